#pragma once
// Value-to-pixel mapping of every plot, and the axis and grid components that label plot
// edges. A scale maps a value range (linear or logarithmic) to a position 0..1 and that to
// pixels; vertical axes flip, so values grow upwards. Axis views are driven by a static layout
// record of the owning view; the owner places them and updates their scales.

#include <juce_gui_basics/juce_gui_basics.h>

struct KvPlotScale
{
    float min = 0.0f;
    float max = 1.0f;
    bool log = false;
    int pixels = 100;
    bool reversed = false; // position p is read as 1 - p
    bool flip = false;     // pixels run from the far end

    float positionToValue (float p) const;
    /** Unclamped: values outside the range give positions outside 0..1. */
    float valueToPosition (float x) const;
    float valueToPixelF (float x) const;
    int valueToPixel (float x) const;
    int positionToPixel (float p) const;
    float pixelToValue (int px) const;

    void set (float newMin, float newMax, bool newLog, int newPixels, bool newFlip);
    void setMin (float v) { min = v; }
    void setMax (float v) { max = v; }
    float getMin() const { return min; }
    float getMax() const { return max; }
    float lower() const { return std::min (min, max); }
    float upper() const { return std::max (min, max); }
    void setLog() { log = true; }
    void setFlip (bool f) { flip = f; }
    void setPixels (int n) { pixels = n; }
};

struct KvTickScale : KvPlotScale
{
    int tickCount = 0;
    const float* tickValues = nullptr; // null: evenly spaced positions

    KvTickScale() = default;
    KvTickScale (const KvPlotScale& s, int count, const float* values) : KvPlotScale (s), tickCount (count), tickValues (values) {}
    void setTicks (int count, const float* values)
    {
        tickCount = count;
        tickValues = values;
    }
    int getTickCount() const { return tickCount; }
    float tickPosition (int i) const;
};

struct AxisViewLayout
{
    int side; // 0 below, 1 above, 2 right, 3 left, 4 vertical both edges, 5 horizontal both edges
    KvTickScale scale;
    int tickLength;
    int tickWidth;
    int labelGap;
    float fontHeight;
    const char* labelFormat;
    const char* const* labels; // fixed texts per tick, or null
    juce::uint32 tickColour;
    juce::uint32 labelColour;
    bool skipFirstTick, skipFirstLabel, skipLastTick, skipLastLabel;
    const juce::uint32* labelColours; // per tick, or null
};

class AxisView : public juce::Component
{
public:
    explicit AxisView (const AxisViewLayout& layout);

    void setValueRange (float min, float max);
    void setScale (const KvPlotScale& s);
    void setTicks (const float* values, const char* const* labels, int count);
    void setPlotSpan (int start, int length);
    void setLabelColour (juce::Colour c);
    void setFont (const juce::Font& f) { font = f; }
    KvTickScale& getScale() { return layout.scale; }
    int getPlotStart() const { return plotStart; }
    int getPlotLength() const { return plotLength; }

    juce::String getLabelText (int i) const;
    juce::Colour getLabelColour (int i) const;
    bool showTick (int i) const;
    bool showLabel (int i) const;

    void paint (juce::Graphics& g) override;
    void resized() override {}

    bool showLabels = true;
    bool showTicks = true;
    bool customJustification = false;
    juce::Justification justification { 36 };
    int labelOffsetX = 0, labelOffsetY = 0;

private:
    bool horizontal;
    int plotStart = 0, plotLength = 0;
    AxisViewLayout layout;
    juce::Font font;
    juce::Colour labelColourOverride;
    bool hasLabelColourOverride = false;
};

struct AxisGridLayout
{
    AxisViewLayout first;  // horizontal axis (side 0 or 1)
    AxisViewLayout second; // vertical axis (side 2 or 3)
    juce::uint32 edgeColour;
    juce::uint32 innerColour;
    int inset;
    int innerWidth;
};

class AxisGridView : public juce::Component
{
public:
    explicit AxisGridView (const AxisGridLayout& layout);

    void setPlotRect (juce::Rectangle<int> r);
    juce::Rectangle<int> getPlotRect() const { return plot; }
    AxisView& getFirstAxis() { return firstAxis; }
    AxisView& getSecondAxis() { return secondAxis; }

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    AxisView firstAxis, secondAxis;
    juce::Rectangle<int> plot;
    AxisGridLayout layout;
};
