#pragma once
// One spectrum drawn as a curve over a logarithmic frequency axis, one point per pixel column.
// A live view polls a SpectFetcher every 50 ms on the message thread, converts the newest
// power spectrum to dB at its points (optionally smoothed over a fraction of an octave), lets
// the curve fall no faster than its decay rate and clears it when no new data came for a
// while. A static view is given a finished dB curve by its owner. All buffers are allocated
// when the size, key, rate or frequency range change, never while polling. A new curve
// repaints only the strips of columns where it moved, and is painted strip by strip from
// outlines made once per curve for the strips a paint reaches, not once per paint.

#include "FreqSegments.h"
#include "KvDirtyStrips.h"
#include "KvPlotScale.h"
#include "Spect.h"

#include <vector>

struct SpectViewStyle
{
    bool drawFill = true;
    juce::uint32 fillColour = 0xFF808080;
    juce::uint32 lineColour = 0xFFD3D3D3;
    juce::uint32 textColour = 0xFFD3D3D3;
    float opacity = 0.5f;
    float lineThickness = 2.0f; // 0 draws no line
    float fontHeight = 18.0f;
    int idleClearMs = 250;
};

/** The held curve for the decay limit. */
struct DecayHold
{
    bool on = false;
    float dbPerSec = 0.0f;
    bool restart = true;
    std::vector<float> values;

    void set (bool newOn, float newDbPerSec);
    void restartHold() { restart = true; }
    void setSize (int n);
    void apply (const float* db, int elapsedMs);
    void setValues (const float* db);
    const float* getValues() const { return values.data(); }
    bool isOn() const { return on; }
};

class SpectView : public juce::Component, private juce::Timer
{
public:
    explicit SpectView (const juce::String& name);
    ~SpectView() override;

    void paint (juce::Graphics& g) override;
    void paintCurves (juce::Graphics& g);
    void resized() override;

    void setStyle (const SpectViewStyle& s);
    const SpectViewStyle& getStyle() const { return style; }
    void setSampleRate (float rate);
    void setKey (SpectKey newKey);
    SpectKey getKey() const { return key; }
    void setFreqRange (float fMin, float fMax);
    void setLevelRange (float minDb, float maxDb);
    const KvPlotScale& getFreqRange() const { return freqScale; }
    const KvPlotScale& getLevelScale() const { return levelScale; }
    void setFetcher (SpectFetcher* f) { fetcher = f; }
    void setChannel (int c) { channel = c; }
    void setEnabled (bool on);
    bool isViewEnabled() const { return enabled; }
    void setSmoothing (float octaves, int mode);
    float getSmoothing() const { return smoothOct; }
    int getSmoothMode() const { return smoothMode; }
    void setDecay (bool on, float dbPerSec);
    void setIdleClearMsec (int ms);
    /** The poll period: 50 ms unless the owner follows a preference of its own. */
    void setPollIntervalMsec (int ms) { startTimer (juce::jmax (1, ms)); }
    int getPollIntervalMsec() const { return getTimerInterval(); }
    int getIdleClearMsec() const { return style.idleClearMs; }
    int getNumBins() const { return key.fftLen / 2 + 1; }
    void setLabel (const juce::String& text, juce::Rectangle<int> area);

    void addSpectrum (const float* power, int elapsedMs);
    void setSpectrumDb (const float* db);
    void updatePlot();
    void clear();
    void toPixels (const float* db, float* y);

    void allocateBuffers();
    void freeBuffers();
    int getState() const;
    bool updateState();

    bool isInitialized() const { return initialized; }
    bool hasCurve() const { return curveShown; }
    const float* getShownDb() const { return shown; }
    const float* getPlotY() const { return yBuf.data(); }
    int getFetchCount() const { return fetchCount; }
    /** What the last new curve asked to repaint (view coordinates): strips of stripWidth
        columns, the strips it is painted by. */
    const juce::RectangleList<int>& getLastDirty() const { return lastDirty; }
    /** Wide enough that a strip's own outlines cost little beyond their pixels, narrow enough
        that a new curve repaints a small part of the plot. */
    static constexpr int stripWidth = 128;

    /** One poll (the timer's tick), for tests. */
    void poll() { timerCallback(); }
    /** Wall-clock milliseconds; tests substitute a clock of their own. */
    using Clock = juce::int64 (*)();
    static void setClock (Clock clock);

protected:
    /** Polling happens only while the view is on screen: visible up to its window, and the
        window not minimised. Whether the window is minimised is a round trip to the window
        system, asked at most twice a second. */
    virtual bool isOnScreen() const;

private:
    /** The outlines of the fill and the line within one strip of columns. */
    struct StripPaths
    {
        juce::Path fill, stroke;
        bool valid = false;
    };

    void timerCallback() override;
    void makePaths();
    void makeStripPaths (int strip);
    void invalidatePaths();
    void paintPaths (juce::Graphics& g, const juce::Path& fill, const juce::Path& stroke);

    float sampleRate = 0.0f;
    SpectViewStyle style;
    KvPlotScale levelScale;
    KvPlotScale freqScale;
    SpectKey key;
    FreqSegments points;
    DecayHold decay;
    std::vector<std::vector<float>> spectrum;
    std::vector<float*> spectrumPtrs;
    std::vector<float> dbBuf, yBuf, shownY; // shownY: the curve as last repainted
    const float* shown = nullptr;
    juce::Path fillPath, linePath, lineStroke; // the whole curve's, for fractional pixel scales
    std::vector<StripPaths> strips;
    float strokeThickness = -1.0f;
    bool pathsValid = false;
    juce::RectangleList<int> lastDirty;
    bool curveShown = false;
    bool initialized = false;
    SpectFetcher* fetcher = nullptr;
    int channel = 0;
    juce::int64 lastFetchMs = 0;
    bool enabled = false;
    juce::Rectangle<int> labelArea;
    juce::String label;
    int smoothMode = 1;
    float smoothOct = 0.0f;
    juce::Font font;
    int lastState = -1;
    int fetchCount = 0;
    mutable juce::int64 minimisedAskedMs = 0;
    mutable bool minimisedKnown = false, minimised = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectView)
};
