#pragma once
// The time-response display: what the reverb does to an impulse over time, drawn from the
// current parameters: the dry spike, the early reflections at the graph's own tap times,
// the late region (a 20 ms rise, then a 60 dB fall over the decay time) and, with the
// envelope on, the envelope's attack, hold and release. Tempo-synced times follow the host
// tempo, checked every 100 ms. The panel adds the title, the grid and the zoom buttons.

#include "AxisHost.h"
#include "KvEditor.h"
#include "KvInfoBar.h"
#include "KvPlotScale.h"
#include "KvWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class Hk7Editor;
class Hk7Processor;

/** Where each part of the time response lies in a plot of a given size. */
struct Hk7TimeGeometry
{
    bool envelopeOn = false;
    float wetDelaySec = 0.0f, drySec = 0.0f, decaySec = 0.0f;
    float lateDb = 0.0f, earlyDb = 0.0f, dryDb = 0.0f;
    float xw = 0.0f, rise = 0.0f, xd = 0.0f;
    /** Envelope attack, hold and release as x spans (0 without the envelope). */
    float envA = 0.0f, envH = 0.0f, envR = 0.0f;
    /** The shaded path: the late region, and the envelope shape when on. */
    juce::Path region;
    /** Early spikes that reach into the plot: (x, top y); each runs down to the bottom. */
    std::vector<juce::Point<float>> spikes;
    bool dryVisible = false;
    juce::Point<float> dryTop;
};

class Hk7TimeResp : public juce::Component, private juce::Timer, public KvSettableInfoClient
{
public:
    static constexpr juce::uint32 lateColour = 0xFF95FF9C;
    static constexpr juce::uint32 envelopeColour = 0xFF95CDFF;

    Hk7TimeResp (Hk7Editor& editor, AxisHost& axes);
    ~Hk7TimeResp() override;

    /** The effective time of a time, sync and scale parameter triple in seconds at the
        stored tempo, limited to the time parameter's maximum. */
    float effectiveTimeSec (int timeParam, int syncParam, int scaleParam) const;
    /** dB of a plain gain; -96 for 0 and below. */
    static float gainDb (float g);
    float timeToX (float seconds) const;
    float levelToY (float dB) const;
    /** Everything paint draws, for a W x H plot. */
    void computeGeometry (Hk7TimeGeometry& out) const;

    double getTempo() const { return tempo; }
    /** One tempo check (the timer's tick). */
    void checkTempo();
    int getRepaintRequests() const { return repaintRequests; }
    void requestRepaint();

    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override { checkTempo(); }

    Hk7Editor& editor;
    Hk7Processor& processor;
    AxisHost& axes;
    double tempo = 120.0;
    int repaintRequests = 0;
    mutable std::vector<float> tapTimes, tapGains;
    Hk7TimeGeometry geometry;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Hk7TimeResp)
};

class Hk7TimeComp : public juce::Component, public juce::Button::Listener, public AxisHost, public KvEditor::Listener
{
public:
    static constexpr int numRanges = 5;
    static const int rangesMs[numRanges];

    explicit Hk7TimeComp (Hk7Editor& editor);
    ~Hk7TimeComp() override;

    const KvPlotScale& getVerticalScale() override { return vertical; }
    const KvPlotScale& getHorizontalScale() override { return horizontal; }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void editorSettingChanged (juce::String key) override;
    void buttonClicked (juce::Button* b) override;

    /** The time axis spans ms; ticks and zoom index from its row (the 250 ms row when ms is
        not a zoom step). */
    void setMaxTime (int ms);
    /** One zoom step in or out; writes the range to the preferences. */
    void zoom (bool in);
    int getMaxTimeMs() const { return maxTimeMs; }
    int getZoomIndex() const { return zoomIndex; }
    juce::Rectangle<int> getPlotRect() const { return plot; }
    Hk7TimeResp& getResp() { return resp; }
    AxisGridView& getGrid() { return grid; }
    KvImageButton& getZoomIn() { return zoomIn; }
    KvImageButton& getZoomOut() { return zoomOut; }

private:
    Hk7Editor& editor;
    Hk7Processor& processor;
    AxisGridView grid;
    KvPlotScale horizontal, vertical;
    Hk7TimeResp resp;
    KvImageButton zoomIn { "zoomIn" }, zoomOut { "zoomOut" };
    juce::Rectangle<int> plot;
    int maxTimeMs = 250;
    int zoomIndex = 0;
};
