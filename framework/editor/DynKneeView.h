#pragma once
// The static curve of a gate or a compressor (the dynamics effect's own curve model) over the
// output levels -72..0 dB, with three handles that edit the section's threshold, ratio and
// gain by dragging: the ratio handle, the knee (threshold and gain, or with Alt on a
// compressor the ratio and threshold around a fixed output at 0 dB) and the threshold beside
// the plot. The curve is drawn light below the section's current input level and dark from
// it on. The section's four parameters follow each other in the parameter table: knee,
// threshold, ratio, gain. The view has no timer: its owner repaints it when one of them
// changes (isCurveParam). Message thread only.

#include "DynCurve.h"
#include "KvInfoBar.h"
#include "KvPlotScale.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class KvEditor;
class KvProcessor;
class KvMeterVal;
struct KvImageStrip;

class DynKneeView : public juce::Component, public KvSettableInfoClient
{
public:
    enum Handle
    {
        ratioHandle = 0,
        kneeHandle = 1,
        thresholdHandle = 2,
        numHandles = 3,
        noHandle = -1
    };

    static constexpr float minLevel = -72.0f;
    static constexpr float maxGainDb = 24.0f;
    static constexpr float minRatio = 1.0f;
    static constexpr float maxRatio = 50.0f;
    static constexpr float hitRadius = 9.0f;

    /** kneeParam: the section's knee parameter; its threshold, ratio and gain follow it. The
        input meter may be null; the strips are the editor's image strips of the dots and of
        the threshold slider. */
    DynKneeView (KvEditor& editor, bool isGate, int kneeParam, KvMeterVal* inputMeter, int dotStripIndex,
                 int sliderStripIndex);

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    bool isCurveParam (int index) const { return index >= kneeParam && index <= kneeParam + 3; }

    /** The knee width (dB) of a Knee value: 0 Soft, 1 Medium, 2 Hard (truncated, limited). */
    static float kneeWidthOf (float kneeValue);
    /** The curve of the section's current parameters, as the view draws it. */
    DynCurve buildCurve() const;
    /** Recomputes the output level of every plot column (paint does it first). */
    void computeCurve();

    /** The first handle within reach of a point (noHandle for none); sets the information text. */
    int handleAt (juce::Point<float> p);

    float xPixel (float level) const;
    float yPixel (float level) const;
    float xValue (float pixel) const;
    float yValue (float pixel) const;

    juce::Rectangle<int> getPlotRect() const { return plotRect; }
    const KvPlotScale& getXScale() const { return xScale; }
    const KvPlotScale& getYScale() const { return yScale; }
    float getMinX() const { return minX; }
    const std::vector<float>& getCurve() const { return curve; }
    /** Where paint put the handles (handleAt uses these). */
    juce::Point<int> getHandle (int h) const { return handles[h]; }
    /** The column from which the curve is drawn dark (the current input level). */
    int getSplitColumn() const;
    bool isDragging() const { return dragging; }
    int getDragHandle() const { return dragHandle; }
    bool isHoldingOutput() const { return altDrag; }

private:
    float param (int offset) const;
    void write (int offset, float plain);
    /** The handle positions of the current parameters. */
    void placeHandles();
    juce::Point<int> targetOf (const juce::MouseEvent& e) const;
    void drawHandle (juce::Graphics& g, const KvImageStrip* strip, juce::Point<int> at) const;

    KvEditor& editor;
    KvProcessor& processor;
    const bool isGate;
    const int kneeParam;
    KvMeterVal* inputMeter;
    juce::Rectangle<int> plotRect;
    KvPlotScale xScale, yScale;
    std::vector<float> curve;
    KvImageStrip* dotStrip;
    KvImageStrip* sliderStrip;
    juce::Point<int> handles[numHandles];
    bool dragging = false;
    int dragHandle = noHandle;
    juce::Point<int> dragOffset;
    bool altDrag = false;
    float minX = minLevel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynKneeView)
};
