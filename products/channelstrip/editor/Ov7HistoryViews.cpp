/*
 * Draws the scrolling histories of the gate, the compressor and the transient stage. Each time
 * view has a timer that pulls new events from the effect's queue through its reader and asks for a
 * repaint; painting then places each event by its age on the scales of the parent view. The
 * parents own those scales, which belong to their axes, and reset them on a resize or when a range
 * setting changes. In a resize the plot area has to be known before the axes and ranges, since a
 * range keeps the pixel length its scale already has.
 */
#include "Ov7HistoryViews.h"

#include "KvLog.h"
#include "KvProcessor.h"
#include "KvfxC.h"
#include "Ov7Editor.h"

namespace Ov7PanelViews
{
namespace
{
constexpr double historySeconds = 8.0;
constexpr juce::uint32 tickColour = 0xFF535558;
constexpr juce::uint32 labelColour = 0xFF898989;
constexpr float labelHeight = 12.0f;
// One entry for each of the seven ticks that gridLayout puts on the gain axis; the two must change
// together.
const juce::uint32 transientLabelColours[7] = { 0xFF00C6FE, 0xFF00C6FE, 0xFF00C6FE, 0xFF0AE881,
                                                0xFF0AE881, 0xFF0AE881, 0xFF0AE881 };

AxisViewLayout axisLayout (int side, float min, float max, int ticks, int tickLength, const char* format,
                           const juce::uint32* labelColours = nullptr)
{
    // The range and the 100 pixels are starting values. setLinear later replaces the range and
    // keeps the pixel length the scale has by then.
    KvPlotScale s;
    s.set (min, max, false, 100, false);
    return { side,        KvTickScale (s, ticks, nullptr),
             tickLength,  1,
             1,           labelHeight,
             format,      nullptr,
             tickColour,  labelColour,
             false,       false,
             false,       false,
             labelColours };
}

// These ranges hold until the first resize, when the owning view applies its own time and gain
// range.
AxisGridLayout gridLayout (const juce::uint32* gainLabelColours)
{
    return { axisLayout (0, -1.0f, 0.0f, 5, 2, "%.1f"),
             axisLayout (3, -36.0f, 36.0f, 7, 2, "%.0f", gainLabelColours),
             tickColour,
             tickColour,
             1,
             1 };
}

void setAxisFonts (KvEditor& editor, std::initializer_list<AxisView*> axes)
{
    // The typeface belongs to Ov7Editor; with another kind of editor the axes get the default font
    // at the same height.
    auto* e = dynamic_cast<Ov7Editor*> (&editor);
    const auto font =
        e != nullptr ? juce::Font (e->getTextTypeface()).withHeight (labelHeight) : juce::Font (labelHeight);
    for (auto* axis : axes)
        axis->setFont (font);
}

/** The effect container's event queues, or null when it offers none. */
KvfxEventI* eventSource (KvProcessor& processor)
{
    // The cast also yields null when the processor has no effect at all.
    return dynamic_cast<KvfxEventI*> (processor.getEffect());
}

/** The first entry to draw: the last one left of the time axis (so the drawing comes in from
    the edge), or 0. Older entries are kept for a longer range but not drawn. */
int firstShown (const FxTimeEventMgr& reader, double now, const KvPlotScale& time)
{
    // With a range of 1 second and entries aged 1.3, 1.1 and 0.8 seconds, the positions are -0.3,
    // -0.1 and 0.2, so index 1 is returned. Starting at index 2 would leave a gap between the left
    // edge and the first visible entry.
    int first = 0;
    for (int i = 0; i < reader.size(); ++i)
        if (time.valueToPosition ((float) (reader[i].time - now)) < 0.0f)
            first = i;
    return first;
}

/** A linear range on an axis's scale; its pixels stay the axis's (its plot span). */
void setLinear (KvPlotScale& s, float min, float max, bool flip)
{
    s.set (min, max, false, s.pixels, flip);
}
} // namespace

// A view of 300 x 120 with a right margin of 25 gives x 44, y 10, width 231 and height 92. Each
// margin is limited to the space left, so a view 30 wide gets x 30 and width 0 and never a
// negative size.
juce::Rectangle<int> historyPlotRect (int w, int h, int rightMargin)
{
    const int x = juce::jmin (w, 44);
    const int y = juce::jmin (h, 10);
    return { x, y, w - x - juce::jmin (w - x, rightMargin), h - y - juce::jmin (h - y, 18) };
}

// Milliseconds. The limits keep a preference of 0 from flooding the message thread and a huge one
// from freezing the history: 5 becomes 20, and 2000 becomes 500.
int historyTickPeriod (KvProcessor& processor)
{
    return juce::jlimit (20, 500, processor.getIntPref ("MeterUpdateMsec", 50));
}

//==============================================================================
DynTimeView::DynTimeView (KvEditor& e, bool gate, DynView& p)
    : parent (p),
      editor (e),
      processor (*e.getProcessor()),
      isGate (gate),
      gainColour (gate ? DynView::gateColour : DynView::compColour),
      reader (std::make_unique<FxTimeEventMgr> (eventSource (processor), gate ? 0 : 1, gate ? "gate" : "comp",
                                                historySeconds, processor.getContextSampleRate()))
{
    // Clicks pass through to whatever lies beneath this view.
    setInterceptsMouseClicks (false, false);
    editor.addListener (this);
    restartTimer();
}

DynTimeView::~DynTimeView()
{
    // The editor would otherwise go on calling a deleted view.
    editor.removeListener (this);
    reader = nullptr;
    stopTimer();
}

void DynTimeView::editorSettingChanged (juce::String key)
{
    if (key == "MeterUpdateMsec")
        restartTimer();
}

void DynTimeView::restartTimer()
{
    // Starting a running timer again just gives it the new period.
    startTimer (historyTickPeriod (processor));
}

void DynTimeView::timerCallback()
{
    // A host that prepared the effect at another rate moves its events' sample counts.
    reader->setSampleRate (processor.getContextSampleRate());
    // Runs even while the view is hidden, so the history is current when it is shown again. As
    // long as entries remain, each tick repaints, because the curves move with time even without
    // new events.
    reader->update();
    if (! reader->isEmpty() && isShowing())
        repaint();
}

void DynTimeView::paint (juce::Graphics& g)
{
    const int n = reader->size();
    if (n < 1)
        return;
    // Taken once per paint, so that all entries are placed against the same moment.
    const double now = FxTimeEventMgr::now();
    // The component covers exactly the plot area, so positions scale to its size without an
    // offset, and its bounds clip whatever starts left of the edge.
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto& time = parent.getTimeScale();
    const auto& level = parent.getLevelScale();
    const auto& gain = parent.getGainScale();
    auto xOf = [&] (const FxTimedEvent& e) { return time.valueToPosition ((float) (e.time - now)) * w; };

    const int first = firstShown (*reader, now, time);
    juce::Path area, line;
    // The area starts and ends on the bottom edge, which makes the fill reach from the level curve
    // down to the baseline.
    area.startNewSubPath (xOf ((*reader)[first]), h);
    for (int i = first; i < n; ++i)
    {
        const auto& e = (*reader)[i];
        const float x = xOf (e);
        // Pixels count downwards while positions count upwards, hence the inversion: position 0.75
        // lies a quarter of the height below the top.
        area.lineTo (x, (1.0f - level.valueToPosition (e.values[0])) * h);
        const float y = (1.0f - gain.valueToPosition (e.values[1])) * h;
        if (i == first)
            line.startNewSubPath (x, y);
        else
            line.lineTo (x, y);
    }
    area.lineTo (xOf ((*reader)[n - 1]), h);
    area.closeSubPath();
    g.setColour (juce::Colour (levelColour).withAlpha (0.5f));
    g.fillPath (area);
    // One stroke for the gain line between consecutive entries.
    g.setColour (gainColour);
    g.strokePath (line, juce::PathStrokeType (2.0f));
}

//==============================================================================
DynView::DynView (KvEditor& e, bool gate, KvMeterVal* inputMeter, int dotStripIndex, int sliderStripIndex)
    : editor (e),
      processor (*e.getProcessor()),
      isGate (gate),
      grid (gridLayout (nullptr)),
      levelAxis (axisLayout (3, -72.0f, 0.0f, 7, 0, "%.0f")),
      timeView (e, gate, *this),
      kneeView (e, gate, gate ? 79 : 94, inputMeter, dotStripIndex, sliderStripIndex)
{
    setName (gate ? "gateDynView" : "compDynView");
    grid.getSecondAxis().setLabelColour (juce::Colour (gate ? gateColour : compColour));
    setAxisFonts (editor, { &grid.getFirstAxis(), &grid.getSecondAxis(), &levelAxis });
    editor.addListener (this);
    // Later children lie on top: the history covers the grid, and the knee view covers both.
    addAndMakeVisible (grid);
    addAndMakeVisible (levelAxis);
    addAndMakeVisible (timeView);
    addAndMakeVisible (kneeView);
}

DynView::~DynView()
{
    editor.removeListener (this);
}

void DynView::resized()
{
    const int w = getWidth(), h = getHeight();
    // Comes first, because the grid, the level axis and the history are all laid out from it.
    plotRect = historyPlotRect (w, h, 25);
    grid.setBounds (0, 0, w, h);
    grid.setPlotRect (plotRect);
    levelAxis.setBounds (0, 0, 22, h);
    levelAxis.setPlotSpan (plotRect.getY() - 1, plotRect.getHeight());
    // Has to follow setPlotSpan, since setLinear takes over the pixel length found in the scale.
    setLinear (levelAxis.getScale(), -72.0f, 0.0f, true);
    levelAxis.repaint();
    timeView.setBounds (plotRect);
    kneeView.setBounds (0, 0, w, h);
    // Applied again because the grid has just been given a new plot area; both calls reuse the
    // stored ranges.
    setTimeRange (timeRange);
    setGainRange (gainRange);
}

// Takes a positive number: 24 gives an axis from -24 to 0 dB. It does not repaint, which is left
// to the caller.
void DynView::setGainRange (int dB)
{
    gainRange = dB;
    setLinear (getGainScale(), (float) -dB, 0.0f, true);
}

void DynView::setTimeRange (int seconds)
{
    timeRange = seconds;
    // Events are placed by their time minus now, which is negative for the past, so 2 seconds
    // becomes -2..0 with the present at the right edge.
    setLinear (getTimeScale(), (float) -seconds, 0.0f, false);
}

void DynView::editorSettingChanged (juce::String key)
{
    // The gate and compressor views each follow their own gain key, while the time range is common
    // to both. Other keys return before the repaint.
    if (key == (isGate ? "GateGainRange" : "CompGainRange"))
        setGainRange (processor.getIntPref (key, 24));
    else if (key == "TimeRange")
        setTimeRange (processor.getIntPref (key, 1));
    else
        return;
    repaint();
}

//==============================================================================
TransientTimeView::TransientTimeView (KvEditor& e, TransientView& p)
    : parent (p),
      editor (e),
      processor (*e.getProcessor()),
      reader (std::make_unique<FxTimeEventMgr> (eventSource (processor), 2, "trn", historySeconds,
                                                processor.getContextSampleRate()))
{
    setInterceptsMouseClicks (false, false);
    editor.addListener (this);
    restartTimer();
}

TransientTimeView::~TransientTimeView()
{
    // The timer stops first, because its callback uses the reader without testing for null.
    stopTimer();
    editor.removeListener (this);
    reader = nullptr;
}

void TransientTimeView::editorSettingChanged (juce::String key)
{
    if (key == "MeterUpdateMsec")
        restartTimer();
}

void TransientTimeView::restartTimer()
{
    startTimer (historyTickPeriod (processor));
}

void TransientTimeView::timerCallback()
{
    reader->setSampleRate (processor.getContextSampleRate());
    reader->update();
    // It draws inside the plot only: the axes around it stay as they are.
    if (! reader->isEmpty() && isShowing())
        repaint (plotRect);
}

void TransientTimeView::paint (juce::Graphics& g)
{
    const int n = reader->size();
    if (n < 1 || plotRect.isEmpty())
        return;
    juce::Graphics::ScopedSaveState state (g);
    // This component covers the axes as well, and the first entry usually lies left of the plot,
    // so without the clip the curves would run across the labels.
    g.reduceClipRegion (plotRect);
    const double now = FxTimeEventMgr::now();
    const float x0 = (float) plotRect.getX(), y0 = (float) plotRect.getY();
    const float w = (float) plotRect.getWidth(), h = (float) plotRect.getHeight();
    // The gain range is symmetric around 0 dB, so the middle of the plot is the 0 dB line on which
    // the attack and sustain areas rest.
    const float mid = y0 + h * 0.5f, bottom = y0 + h;
    const auto& time = parent.getTimeScale();
    const auto& gain = parent.getGainScale();
    const auto& level = parent.getLevelScale();
    auto xOf = [&] (const FxTimedEvent& e) { return x0 + time.valueToPosition ((float) (e.time - now)) * w; };
    auto yOf = [&] (const KvPlotScale& s, float v) { return y0 + (1.0f - s.valueToPosition (v)) * h; };

    const int first = firstShown (*reader, now, time);
    juce::Path attack, sustain, area, sum;
    for (int i = first; i < n; ++i)
    {
        const auto& e = (*reader)[i];
        const float x = xOf (e);
        // The three filled shapes begin on their baseline before their first value. The sum is a
        // plain line, so it begins at its first value and is never closed.
        if (i == first)
        {
            attack.startNewSubPath (x, mid);
            sustain.startNewSubPath (x, mid);
            area.startNewSubPath (x, bottom);
            sum.startNewSubPath (x, yOf (gain, e.values[4]));
        }
        else
            sum.lineTo (x, yOf (gain, e.values[4]));
        // Limited to the first and last entry and to high log levels, as this loop runs for every
        // entry in each repaint.
        if ((i == first || i == n - 1) && logGetLevel() > 4)
            logDetail ("TransientView", "index %d curTime %.3f plotTime %.3f", i, now, e.time - now);
        attack.lineTo (x, yOf (gain, e.values[2]));
        sustain.lineTo (x, yOf (gain, e.values[3]));
        area.lineTo (x, yOf (level, e.values[1]));
    }
    // Leads the shapes straight back to their baselines below the newest entry; closing them from
    // the last value would cut a slanted edge across the plot.
    const float lastX = xOf ((*reader)[n - 1]);
    attack.lineTo (lastX, mid);
    sustain.lineTo (lastX, mid);
    area.lineTo (lastX, bottom);
    attack.closeSubPath();
    sustain.closeSubPath();
    area.closeSubPath();
    // Painted from back to front: level, attack, sustain, then the sum line. The half-transparent
    // fills leave overlapping areas visible.
    g.setColour (juce::Colour (levelColour).withAlpha (0.5f));
    g.fillPath (area);
    g.setColour (juce::Colour (attackColour).withAlpha (0.5f));
    g.fillPath (attack);
    g.setColour (juce::Colour (sustainColour).withAlpha (0.5f));
    g.fillPath (sustain);
    g.setColour (juce::Colour (attackColour));
    g.strokePath (sum, juce::PathStrokeType (0.5f));
}

//==============================================================================
TransientView::TransientView (KvEditor& e)
    : editor (e),
      timeView (e, *this),
      grid (gridLayout (transientLabelColours)),
      levelAxis (axisLayout (3, -72.0f, 0.0f, 7, 0, "%.0f"))
{
    setName ("transView");
    setAxisFonts (editor, { &grid.getFirstAxis(), &grid.getSecondAxis(), &levelAxis });
    editor.addListener (this);
    addAndMakeVisible (grid);
    addAndMakeVisible (levelAxis);
    addAndMakeVisible (timeView);
}

TransientView::~TransientView()
{
    editor.removeListener (this);
}

void TransientView::resized()
{
    const int w = getWidth(), h = getHeight();
    plotRect = historyPlotRect (w, h, 10);
    // Spans the whole view, unlike the history in DynView, so the plot area must be passed on
    // separately for painting and clipping.
    timeView.setBounds (0, 0, w, h);
    timeView.setPlotRect (plotRect);
    grid.setBounds (0, 0, w, h);
    grid.setPlotRect (plotRect);
    levelAxis.setBounds (0, 0, 22, h);
    levelAxis.setPlotSpan (plotRect.getY() - 1, plotRect.getHeight());
    // The ranges come after the plot area and span are set, because they keep the pixel lengths
    // found in the scales.
    setTimeRange (timeRange);
    setGainRange (gainRange);
    setLinear (getLevelScale(), -72.0f, 0.0f, true);
    levelAxis.repaint();
}

void TransientView::setGainRange (int dB)
{
    gainRange = dB;
    // Symmetric, unlike the dynamics views: 12 gives -12..12 dB. paint relies on this when it puts
    // 0 dB at half the height.
    setLinear (getGainScale(), (float) -dB, (float) dB, true);
}

void TransientView::setTimeRange (int seconds)
{
    timeRange = seconds;
    setLinear (getTimeScale(), (float) -seconds, 0.0f, false);
}

void TransientView::editorSettingChanged (juce::String key)
{
    auto& processor = *editor.getProcessor();
    // The new ranges show with the next repaint (the history's next tick while events arrive).
    if (key == "TransGainRange")
        setGainRange (processor.getIntPref (key, 12));
    else if (key == "TimeRange")
        setTimeRange (processor.getIntPref (key, 1));
}
} // namespace Ov7PanelViews
