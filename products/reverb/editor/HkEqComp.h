#pragma once
// The two damping displays: "EARLY DAMPING" (the gain of the early reflections' two shelves)
// and "LATE DAMPING" (the factor on the late decay time per frequency). Both curves come from
// the running graph's own filter designs, one value per plot column; three band handles
// (low, mid, high) edit the five damping parameters directly, one host gesture per drag.

#include "AxisHost.h"
#include "HkResponse.h"
#include "KvImageStrip.h"
#include "KvInfoBar.h"
#include "KvPlotScale.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class Hk7Editor;
class Hk7Processor;

/** The host parameters one damping display edits. */
struct HkEqBandConfig
{
    int isEarly;
    int lowFreqParam, lowLevelParam, midLevelParam, highFreqParam, highLevelParam;
};

class HkEqRespFetcher
{
public:
    virtual ~HkEqRespFetcher() = default;
    /** values[0 .. count - 1] at the unit-circle points, under the container lock. */
    virtual void fetch (float* values, const HkUnitPoint* points, int count) = 0;
};

/** The curve, its shaded area and the band handles of one damping display. */
class HkEqResp : public juce::Component, public KvSettableInfoClient
{
public:
    enum Handle
    {
        low,
        mid,
        high,
        numHandles
    };
    static constexpr float fmin = 20.0f;
    static constexpr float fmax = 20000.0f;
    /** The mid handle sits where the low range ends and the high range begins. */
    static constexpr float midFrequency = 640.0f;
    static constexpr juce::uint32 curveColour = 0xFF95FF9C;

    HkEqResp (Hk7Editor& editor, AxisHost& axes, const HkEqBandConfig& config, HkEqRespFetcher& fetcher);

    void setPlotRect (juce::Rectangle<int> r);
    juce::Rectangle<int> getPlotRect() const { return plot; }
    /** Display frequencies for the plot's width at the graph's rate; values back to 1. */
    void updatePoints();
    /** Rebuilds the points when the graph's rate changed, then fetches the curve. */
    void fetchCurve();
    /** Columns drawn: the curve stops at the Nyquist frequency. */
    int visibleColumns() const;
    int getColumnCount() const { return (int) values.size(); }
    float getValue (int column) const { return values[(size_t) column]; }
    /** The frequency of a plot column. */
    float columnFrequency (int column) const;
    /** Pixel y of a curve value (panel coordinates). */
    float valueToY (float value) const;
    float getSampleRate() const { return sampleRate; }

    /** Handle centres from the current parameter values (panel coordinates). */
    void updateHandleCentres();
    juce::Point<int> getHandleCentre (int handle) const { return { handleX[handle], handleY[handle] }; }
    /** The first handle whose 16 x 16 square holds the point, or -1. */
    int handleAt (juce::Point<int> p) const;
    bool isBandParam (int index) const;
    bool isDragging() const { return dragging; }
    int getHoverHandle() const { return hoverOver ? hoverHandle : -1; }
    int getRepaintRequests() const { return repaintRequests; }
    /** Repaint asked by the panel's owner (a parameter of this display changed). */
    void requestRepaint();

    void paint (juce::Graphics& g) override;
    void resized() override {}
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    void hitTestHandle (juce::Point<int> p);
    void updateInfoText (int handle);
    float currentGraphRate() const;
    void gestureParams (int handle, int& first, int& second) const;

    Hk7Editor& editor;
    Hk7Processor& processor;
    AxisHost& axes;
    HkEqBandConfig config;
    HkEqRespFetcher& fetcher;
    std::vector<float> values;
    std::vector<HkUnitPoint> points;
    float sampleRate = 0.0f;
    juce::Rectangle<int> plot;
    bool dragging = false;
    int dragHandle = 0;
    juce::Point<int> grabOffset;
    KvImageStrip* handleStrips[numHandles] {};
    int handleX[numHandles] {}, handleY[numHandles] {};
    bool hoverOver = false;
    int hoverHandle = 0;
    int repaintRequests = 0;
    juce::Path curve;
    juce::RectangleList<int> shade;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HkEqResp)
};

/** One damping panel: title, grid with the frequency and level axes, and the curve. */
class HkEqComp : public juce::Component, public AxisHost
{
public:
    HkEqComp (Hk7Editor& editor, const AxisGridLayout& layout, const HkEqBandConfig& config, HkEqRespFetcher& fetcher);
    ~HkEqComp() override;

    const KvPlotScale& getVerticalScale() override { return vertical; }
    const KvPlotScale& getHorizontalScale() override { return horizontal; }
    bool isBandParam (int index) const { return resp.isBandParam (index); }
    bool isEarly() const { return early; }
    juce::Rectangle<int> getPlotRect() const { return plot; }
    HkEqResp& getResp() { return resp; }
    AxisGridView& getGrid() { return grid; }

    void resized() override;
    void paint (juce::Graphics& g) override;

protected:
    Hk7Editor& editor;
    Hk7Processor& processor;
    juce::Rectangle<int> plot;
    AxisGridView grid;
    KvPlotScale horizontal, vertical;
    HkEqResp resp;
    bool early;
};

class HkEqEarlyResp : public HkEqComp, public HkEqRespFetcher
{
public:
    static const HkEqBandConfig config;
    explicit HkEqEarlyResp (Hk7Editor& editor);
    /** The gain of both early shelves in dB. */
    void fetch (float* values, const HkUnitPoint* points, int count) override;
};

class HkEqLateResp : public HkEqComp, public HkEqRespFetcher
{
public:
    static const HkEqBandConfig config;
    explicit HkEqLateResp (Hk7Editor& editor);
    /** The running late algorithm's factor on the decay time. */
    void fetch (float* values, const HkUnitPoint* points, int count) override;
};
