#pragma once
// Meter values and the bars that show them. The product's editor timer writes the latest
// levels into the values (dB; -144 is silence) and then asks each bar to refresh; a bar
// repaints only when one of its values reports a change, or, with changed spans on, only the
// pixels whose marks (the bar's end, the peak markers) moved, and nothing when none moved.
// Values hold peaks or fall back on a high-resolution clock that advances only when they are
// read or written.

#include "KvInfoBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Seconds on the high-resolution counter (tests substitute a clock). */
double nowSeconds();
using KvMeterClock = double (*)();
void kvSetMeterClock (KvMeterClock clock);

struct PwlTable
{
    const float* rows = nullptr; // (x, y) pairs, ascending in both columns; null: identity
    int count = 0;

    float lookupOrIdentity (float x) const;
    float lookupInverse (float y) const;
};

class KvMeterVal
{
public:
    KvMeterVal (float resetValue = -144.0f, bool lowerIsPeak = false)
        : value (resetValue), resetValue (resetValue), lowerIsPeak (lowerIsPeak) {}
    virtual ~KvMeterVal() = default;
    virtual float getValue() { return value; }
    virtual void setValue (float v, bool valid);
    virtual void reset();
    bool takeChanged()
    {
        const bool c = changed;
        changed = false;
        return c;
    }
    bool isLowerPeak() const { return lowerIsPeak; }
    void setName (const juce::String& n) { name = n; }

protected:
    void store (float v)
    {
        if (v != value)
            changed = true;
        value = v;
    }

    float value;
    float resetValue;
    bool lowerIsPeak;
    bool changed = false;
    juce::String name;
};

/** Falls back to its reset value holdMs after the last valid value. */
class KvValidMeterVal : public KvMeterVal
{
public:
    using KvMeterVal::KvMeterVal;
    float getValue() override;
    void setValue (float v, bool valid) override;
    void reset() override;
    void checkTimeout();
    bool isHolding() const { return holding; }

    int holdMs = 200;

private:
    double lastValidTime = 0.0;
    bool holding = false;
};

/** Holds a peak for holdMs, then falls at decayRate dB/s to the reset value. */
class KvPeakIndMeterVal : public KvMeterVal
{
public:
    KvPeakIndMeterVal (float resetValue, float decayRate, bool lowerIsPeak = false)
        : KvMeterVal (resetValue, lowerIsPeak), decayRate (decayRate) {}
    float getValue() override;
    void setValue (float v, bool valid) override;
    void reset() override;
    void update();
    int getState() const { return state; }

    int holdMs = 2000;
    bool decayAfterHold = true;
    float decayRate;

private:
    int state = 0; // 0 idle, 1 holding, 2 falling
    double stateTime = 0.0;
    float heldValue = 0.0f;
};

struct KvMeterScaleSpec
{
    bool horizontal;
    bool fromFarEnd;
    const float* rows;
    int rowCount;
    bool rowsArePosValue;
    int peakMarkerLen;
    int indMarkerLen;
};

/** The default multi-meter scale and the centred scale (position, value in dB). */
extern const KvMeterScaleSpec kvDefaultMultiMeterSpec;
extern const KvMeterScaleSpec kvCenteredMeterSpec;

class KvMeterBar : public juce::Component, public KvSettableInfoClient
{
public:
    KvMeterBar (const KvMeterScaleSpec& spec, KvMeterVal* value, KvMeterVal* peak);

    virtual void onScaleChanged() {}
    virtual void setScale (const float* rows, int count, bool rowsArePosValue);
    virtual void refresh();
    void resized() override { invalidateMarks(); }

    void setMeterVal (KvMeterVal* v)
    {
        value = v;
        invalidateMarks();
    }
    void setPeakVal (KvMeterVal* p)
    {
        peak = p;
        showPeak = p != nullptr;
        invalidateMarks();
    }
    void setPeakIndVal (KvMeterVal* p)
    {
        peakInd = p;
        invalidateMarks();
    }
    void setShowPeak (bool b)
    {
        showPeak = b;
        invalidateMarks();
    }
    void setShowPeakInd (bool b)
    {
        showPeakInd = b;
        invalidateMarks();
    }
    bool hasPeak() const { return showPeak; }
    void setDbOffset (float dB)
    {
        dbOffset = dB;
        invalidateMarks();
    }
    /** On: a refresh repaints only the span where the bar's end or a marker moved by a pixel
        (nothing when none did), and paint draws what the last refresh found, so that the
        screen never mixes two readings. */
    void setRepaintChangedSpans (bool on)
    {
        changedSpans = on;
        invalidateMarks();
    }
    /** What the last refresh with changed spans asked to repaint (bar coordinates). */
    juce::Rectangle<int> getLastDirty() const { return lastDirty; }
    void setMarkerColour (juce::Colour c) { indColour = c; }
    void setName (const juce::String& n) { name = n; }
    float valueToPos (float v) const;
    /** Pixels from the near end covered by a marker of markerLen at a value. */
    void markerSpan (float v, int length, int markerLen, int& start, int& end) const;
    float getMinValue() const { return minValue; }
    float getMaxValue() const { return maxValue; }
    int getRepaintRequests() const { return repaintRequests; }

protected:
    /** What a paint draws, in pixels from the near end: [from, to) spans, empty when to <= from. */
    struct Marks
    {
        int barFrom = 0, barTo = 0, peakFrom = 0, peakTo = 0, indFrom = 0, indTo = 0;
        bool valid = false;
        bool operator== (const Marks& o) const;
    };
    /** The marks of the current values (reads them, which runs out their holds). */
    virtual Marks computeMarks();
    /** The marks to paint: those of the last refresh with changed spans on, else the current ones. */
    Marks marksForPaint();
    void invalidateMarks()
    {
        shown.valid = false;
        if (changedSpans)
            repaint();
    }
    void refreshChangedSpans();
    void requestRepaint()
    {
        ++repaintRequests;
        repaint();
    }
    int length() const { return spec.horizontal ? getWidth() : getHeight(); }

    KvMeterVal* value;
    KvMeterVal* peak;
    KvMeterVal* peakInd = nullptr;
    bool showPeak;
    bool showPeakInd = false;
    KvMeterScaleSpec spec;
    PwlTable table;
    float minValue = 0.0f, maxValue = 0.0f;
    juce::Colour indColour { juce::Colours::white };
    float dbOffset = 0.0f;
    juce::String name;
    int repaintRequests = 0;
    bool changedSpans = false;
    Marks shown;
    juce::Rectangle<int> lastDirty;
};

class KvImageMeterBar : public KvMeterBar
{
public:
    using KvMeterBar::KvMeterBar;
    void setBackgroundImage (const juce::Image& i) { backgroundImage = i; }
    void setBarImage (const juce::Image& i) { barImage = i; }
    void paint (juce::Graphics& g) override;

protected:
    Marks computeMarks() override;
    void drawImageSpan (juce::Graphics& g, int a, int b);
    juce::Image backgroundImage, barImage;
};

class KvCenteredMeterBar : public KvImageMeterBar
{
public:
    explicit KvCenteredMeterBar (KvMeterVal* value);
    void paint (juce::Graphics& g) override;

protected:
    Marks computeMarks() override;
};

class KvMultiMeterBar : public KvImageMeterBar
{
public:
    KvMultiMeterBar (KvMeterVal* value1, KvMeterVal* peak1, KvMeterVal* value2, KvMeterVal* peak2);

    void setMode (int m);
    void applyMode() { setMode (mode); }
    int getMode() const { return mode; }
    void loadModeScales();
    void setColours (juce::Colour c1, juce::Colour c2, juce::Colour c3);
    void setAltImage (const juce::Image& image);
    bool isKMode() const { return mode >= 3 && mode <= 5; }
    int getKOffset() const;
    void refresh() override;
    void paint (juce::Graphics& g) override;
    juce::Image renderBarImage (float opacity);

private:
    KvMeterVal *value1, *peak1, *value2, *peak2;
    juce::Image altImage;
    int mode = 0;
    KvMeterScaleSpec baseSpec;
    juce::Colour colours[3] { juce::Colour (0xFF90EE90), juce::Colour (0xFFFFFF00), juce::Colour (0xFFFF0000) };
    bool imagesDirty = false;
    struct ModeScale
    {
        const float* rows = nullptr;
        int count = 0;
    } modeScales[3];
    bool modeRowsArePosValue = true;
};
