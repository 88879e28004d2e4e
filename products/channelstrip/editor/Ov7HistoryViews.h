#pragma once
// The main panel's history displays: a dynamics view each for the gate and the compressor
// (the section's input level and gain scrolling beneath its static curve and handles) and the
// transient view (the shaper's input level, attack and sustain gains and their sum). Each
// history reads its section's events through an event-time reader on a timer of its own,
// shown or not, so the queue never fills; it repaints only while it holds events and is on
// screen. Message thread only.

#include "DynKneeView.h"
#include "FxTimeEventMgr.h"
#include "KvEditor.h"
#include "KvPlotScale.h"
#include "Ov7PanelViews.h"

#include <memory>

class KvProcessor;
class KvMeterVal;

namespace Ov7PanelViews
{
/** The margins of a history view's plot: left, top, right, bottom (shrunk to fit). */
juce::Rectangle<int> historyPlotRect (int width, int height, int rightMargin);

/** The history readers' timer period: the meter period limited to 20..500 ms. */
int historyTickPeriod (KvProcessor& processor);

class DynView;

/** The section's input level (grey area) and gain (a line in the section's colour). */
class DynTimeView : public juce::Component, private juce::Timer, public KvEditor::Listener
{
public:
    DynTimeView (KvEditor& editor, bool isGate, DynView& parent);
    ~DynTimeView() override;

    void paint (juce::Graphics& g) override;
    void editorSettingChanged (juce::String key) override;
    void restartTimer();
    int numEvents() const { return reader->size(); }
    const FxTimeEventMgr& getReader() const { return *reader; }
    /** One timer tick (tests call it directly). */
    void tick() { timerCallback(); }
    int getTickPeriod() const { return getTimerInterval(); }

    static constexpr juce::uint32 levelColour = 0xFF808080;

private:
    void timerCallback() override;

    DynView& parent;
    KvEditor& editor;
    KvProcessor& processor;
    bool isGate;
    juce::Colour gainColour;
    std::unique_ptr<FxTimeEventMgr> reader;
};

class DynView : public Ov7DynViewBase, public KvEditor::Listener
{
public:
    static constexpr juce::uint32 gateColour = 0xFF00C6FE;
    static constexpr juce::uint32 compColour = 0xFFFFA500;

    DynView (KvEditor& editor, bool isGate, KvMeterVal* inputMeter, int dotStripIndex, int sliderStripIndex);
    ~DynView() override;

    void resized() override;
    void paint (juce::Graphics&) override {}
    void editorSettingChanged (juce::String key) override;
    bool isCurveParam (int index) const override { return kneeView.isCurveParam (index); }

    void setGainRange (int dB);
    void setTimeRange (int seconds);
    int getGainRange() const { return gainRange; }
    int getTimeRange() const { return timeRange; }

    KvPlotScale& getTimeScale() { return grid.getFirstAxis().getScale(); }
    KvPlotScale& getGainScale() { return grid.getSecondAxis().getScale(); }
    KvPlotScale& getLevelScale() { return levelAxis.getScale(); }
    juce::Rectangle<int> getPlotRect() const { return plotRect; }
    AxisGridView& getGrid() { return grid; }
    AxisView& getLevelAxis() { return levelAxis; }
    DynTimeView& getTimeView() { return timeView; }
    DynKneeView& getKneeView() { return kneeView; }

private:
    KvEditor& editor;
    KvProcessor& processor;
    bool isGate;
    juce::Rectangle<int> plotRect;
    AxisGridView grid;
    AxisView levelAxis;
    DynTimeView timeView;
    DynKneeView kneeView;
    int gainRange = 24;
    int timeRange = 2;
};

class TransientView;

/** The shaper's input level from the bottom, its attack (green) and sustain (blue) gains from
    the middle line and their sum as a thin line. */
class TransientTimeView : public juce::Component, private juce::Timer, public KvEditor::Listener
{
public:
    static constexpr juce::uint32 levelColour = 0xFF808080;
    static constexpr juce::uint32 attackColour = 0xFF0AE881;
    static constexpr juce::uint32 sustainColour = 0xFF00C6FE;

    TransientTimeView (KvEditor& editor, TransientView& parent);
    ~TransientTimeView() override;

    void paint (juce::Graphics& g) override;
    void editorSettingChanged (juce::String key) override;
    void restartTimer();
    void setPlotRect (juce::Rectangle<int> r) { plotRect = r; }
    int numEvents() const { return reader->size(); }
    const FxTimeEventMgr& getReader() const { return *reader; }
    void tick() { timerCallback(); }
    int getTickPeriod() const { return getTimerInterval(); }

private:
    void timerCallback() override;

    TransientView& parent;
    KvEditor& editor;
    KvProcessor& processor;
    juce::Rectangle<int> plotRect;
    std::unique_ptr<FxTimeEventMgr> reader;
};

class TransientView : public Ov7TransientViewBase, public KvEditor::Listener
{
public:
    explicit TransientView (KvEditor& editor);
    ~TransientView() override;

    void resized() override;
    void editorSettingChanged (juce::String key) override;
    void setGainRange (int dB);
    void setTimeRange (int seconds);
    int getGainRange() const { return gainRange; }
    int getTimeRange() const { return timeRange; }

    KvPlotScale& getTimeScale() { return grid.getFirstAxis().getScale(); }
    KvPlotScale& getGainScale() { return grid.getSecondAxis().getScale(); }
    KvPlotScale& getLevelScale() { return levelAxis.getScale(); }
    juce::Rectangle<int> getPlotRect() const { return plotRect; }
    AxisGridView& getGrid() { return grid; }
    AxisView& getLevelAxis() { return levelAxis; }
    TransientTimeView& getTimeView() { return timeView; }

private:
    KvEditor& editor;
    juce::Rectangle<int> plotRect;
    TransientTimeView timeView;
    AxisGridView grid;
    AxisView levelAxis;
    int gainRange = 24;
    int timeRange = 2;
};
} // namespace Ov7PanelViews
