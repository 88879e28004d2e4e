#pragma once
// The current band's static dynamics curve: gain over input level for every active band (the
// current one bright, the others faint), computed with the band engines' own curve from the
// host parameters, with drag handles for the low gain, the high gain and the threshold (which
// also moves both gains). Below the plot a level meter of the current band with a threshold
// slider above it and an input-level axis under it.

#include "KvEditor.h"
#include "KvInfoBar.h"
#include "KvMeters.h"
#include "KvPlotScale.h"
#include "KvScaledImage.h"
#include "KvWidgets.h"

#include <vector>

class QxEditor;
class QxProcessor;

class DynView : public juce::Component, private juce::Timer, public KvEditor::Listener, public KvSettableInfoClient
{
public:
    struct Handle
    {
        int x = 0, y = 0;
        bool visible = false;
    };
    enum Mode
    {
        loGainMode = 0,
        hiGainMode = 1,
        threshMode = 2
    };

    DynView (QxEditor& editor, AxisGridView& grid);
    ~DynView() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void editorSettingChanged (juce::String key) override;

    /** The mode of the handle under a point of the view, or -1. */
    int hitTestHandles (juce::Point<int> p);
    juce::Rectangle<int> getPlotArea() const { return plotArea; }
    const Handle& getLoHandle() const { return loHandle; }
    const Handle& getHiHandle() const { return hiHandle; }
    const Handle& getThreshHandle() const { return threshHandle; }
    KvPlotScale& getInputScale() { return inputScale; }
    KvPlotScale& getGainScale() { return gainScale; }
    bool isDragging() const { return dragging; }
    int getDragBand() const { return dragBand; }
    /** The gains of one band's curve at each pixel column (filled by paint). */
    const std::vector<float>& getColumnGains (int band) const { return columnGains[(size_t) band]; }

private:
    void timerCallback() override {}
    void paintCurve (juce::Graphics& g, int band);
    void computeHandles();
    float param (int band, int offset);
    int yOf (float gainDb) const;
    int xOf (float levelDb) const;

    QxEditor& editor;
    QxProcessor& processor;
    AxisGridView& grid;
    juce::Rectangle<int> plotArea;
    Handle loHandle, hiHandle, threshHandle;
    bool dragging = false;
    int dragBand = -1;
    int dragMode = 0;
    juce::Point<int> dragStart, downPos;
    float dragLoGain = 0.0f, dragHiGain = 0.0f;
    std::vector<float> columnLevels;
    std::vector<float> columnGains[6];
    KvPlotScale inputScale, gainScale;
    KvScaledStrip upArrow, downArrow, thresholdPoint;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynView)
};

class DynViewComp : public juce::Component, public KvEditor::Listener, public KvImageSlider::Listener
{
public:
    explicit DynViewComp (QxEditor& editor);
    ~DynViewComp() override;

    void resized() override;
    void paint (juce::Graphics& g) override;
    void editorSettingChanged (juce::String key) override;
    void imageSliderValueChanged (KvImageSlider* slider) override;
    void imageSliderDragStarted (KvImageSlider* slider) override;
    void imageSliderDragEnded (KvImageSlider* slider) override;

    void parameterChanged (int index);
    void updateThresholdSlider();
    /** The current band's level value, shown by the meter. */
    void setLevelValue (KvMeterVal* value);
    /** The meter repaints the pixels the level moved, if any. */
    void refreshLevel() { levelMeter.refresh(); }
    /** A band's curve parameters moved: only the curves repaint. */
    void repaintCurves() { curveView.repaint(); }

    DynView& getCurveView() { return curveView; }
    KvImageMeterBar& getLevelMeter() { return levelMeter; }
    KvImageSlider& getThresholdSlider() { return thresholdSlider; }
    AxisView& getMeterAxis() { return meterAxis; }
    AxisGridView& getGrid() { return grid; }
    /** The grid drawn once into an image over which the panel paints (made again after a
        change of its scales or size). */
    const juce::Image& getGridLayer() const { return gridLayer; }

private:
    void invalidateGridLayer();

    QxEditor& editor;
    AxisGridView grid;
    DynView curveView;
    juce::ImageComponent meterBackground;
    KvImageMeterBar levelMeter;
    AxisView meterAxis;
    KvImageSlider thresholdSlider;
    juce::Image meterImage, meterBackgroundImage, gridLayer;
    bool gridLayerDirty = true;
    float meterRows[4] = { 0.0f, -72.0f, 1.0f, 0.0f };
    bool sliderGroup = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynViewComp)
};
