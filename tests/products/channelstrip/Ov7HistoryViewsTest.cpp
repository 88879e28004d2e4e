// The channel strip's dynamics and transient views in process: their layout and ranges, the
// history timers, the static curve against what the gate and the compressor do to a steady
// sine, the handles' drags (parameters, gestures, limits, the compressor's output-holding
// drag), the stroked curve against the curve at every column, a burst in the audio drawn where
// it happened on the history's time axis, and each value an event carries drawn where it belongs.

#include "Ov7HistoryViews.h"
#include "KvOv7C.h"
#include "Ov7EditorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ov7test;
using Ov7PanelViews::DynTimeView;
using Ov7PanelViews::DynView;
using Ov7PanelViews::TransientTimeView;
using Ov7PanelViews::TransientView;

namespace
{
// Display 0 is the gate's view and 3 the compressor's. The cast is to a reference, so a display of
// another type throws std::bad_cast and the test fails there, where a pointer cast would hand back
// null.
DynView& dynView (OpenEditor& editor, bool gate)
{
    return dynamic_cast<DynView&> (*editor.panel().getDisplayView (gate ? 0 : 3));
}

// The transient view is display 5, fetched with the same throwing cast as the dynamics views.
TransientView& transientView (OpenEditor& editor)
{
    return dynamic_cast<TransientView&> (*editor.panel().getDisplayView (5));
}

// Switches the listed sections off so that a level measured later comes only from the section
// under test. It has to run before that section is enabled, since it would switch it off again.
void isolate (Ov7Processor& p)
{
    for (int enable : { Ov7Params::gateEnable, Ov7Params::compEnable, Ov7Params::transEnable, Ov7Params::tubeEnable,
                        Ov7Params::limiterEnable, 3 })
        setPlain (p, enable, 0.0f);
}

/** Paints a component as the window would (the handles are placed by painting). */
juce::Image paintOf (juce::Component& c)
{
    // An image needs at least one pixel a side, so a view squeezed to nothing still gets a valid
    // one. The last argument clears it to transparent, which lets the pixel tests take alpha above
    // zero as painted ink.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    // Children are painted too, so painting a dynamics view also places the handles of the knee
    // view inside it.
    c.paintEntireComponent (g, false);
    return image;
}

// Turns a handle's whole-pixel position into a mouse position, with an optional offset in pixels;
// a positive dy goes down the screen.
juce::Point<float> at (juce::Point<int> p, float dx = 0.0f, float dy = 0.0f)
{
    return { (float) p.x + dx, (float) p.y + dy };
}

/** A press at one point, moves to others, and the release, as the mouse gives them. */
void drag (juce::Component& c, juce::Point<float> from, std::initializer_list<juce::Point<float>> path,
           juce::ModifierKeys mods = {})
{
    // The press point goes into each event next to the current point, so a path is given as
    // absolute positions and its steps do not add up.
    c.mouseDown (mouseAt (c, from, from, mods));
    juce::Point<float> last = from;
    for (auto p : path)
    {
        c.mouseDrag (mouseAt (c, p, from, mods));
        last = p;
    }
    // The release comes at the last point of the path, or at the press point when the path is
    // empty, so letting go adds no movement of its own.
    c.mouseUp (mouseAt (c, last, from, mods));
}

// The time in seconds that the views read while a ClockScope lives. The tests advance it by the
// length of the audio they have played, which makes the age of an event independent of how fast
// the test runs.
double clockNow = 0.0;
double testClock()
{
    return clockNow;
}

// Puts the test clock in place of the event manager's own for one scope. The destructor takes it
// out again even when an ASSERT leaves the test early, so later tests do not read a clock that
// stands still. Declare it before the processor and the editor, so that it is destroyed after
// them.
struct ClockScope
{
    explicit ClockScope (double start)
    {
        clockNow = start;
        FxTimeEventMgr::setClock (&testClock);
    }
    ~ClockScope() { FxTimeEventMgr::setClock (nullptr); }
};

/** Stereo blocks through the processor: a function of the sample index from the start. */
template <typename Signal>
void play (Ov7Processor& p, int64_t& position, int samples, Signal signal, juce::AudioBuffer<float>* out = nullptr)
{
    // Audio goes through in whole blocks of 256, so a count that is no multiple is rounded up:
    // 48000 samples become 188 blocks, or 48128 samples. Callers must read the new place from
    // position and not work it out from the count.
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int done = 0; done < samples; done += 256)
    {
        // The processor writes its output over its input, so both channels are filled afresh for
        // each block.
        for (int i = 0; i < 256; ++i)
        {
            const float s = signal (position + i);
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, s);
        }
        p.processBlock (buffer, midi);
        // Each block replaces the one before, so after the call out holds only the last 256
        // samples, when the processor has had the longest time to settle.
        if (out != nullptr)
            out->makeCopyOf (buffer);
        position += 256;
    }
}
} // namespace

//==============================================================================
TEST (Ov7HistoryViews, TheViewsLayOutTheirPlotsAndAxes)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    // The plot is what the margins leave: 44 left, 10 above, 18 below and 25 or 10 on the right.
    // For 556 x 306 that gives 487 or 502 by 278. Views too small for their margins must end with
    // a size of zero, not a negative one: 60 - 44 - 25 is -9 and becomes 0, while 40 - 28 leaves a
    // height of 12. At a width of 30 the plot's left edge stops at the view's own right edge.
    const struct
    {
        // The right margin also picks the view to test: 25 stands for the compressor's dynamics
        // view, 10 for the transient view.
        int w, h, right;
        juce::Rectangle<int> plot;
    } cases[] = { { 556, 306, 25, { 44, 10, 487, 278 } },
                  { 556, 306, 10, { 44, 10, 502, 278 } },
                  { 30, 20, 25, { 30, 10, 0, 0 } },
                  { 60, 40, 25, { 44, 10, 0, 12 } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.w << " x " << c.h);
        // The two views have different types, so both pointers are cast to their common base for
        // the conditional expression to have a type.
        juce::Component* view = c.right == 25 ? static_cast<juce::Component*> (&dynView (editor, false))
                                              : static_cast<juce::Component*> (&transientView (editor));
        view->setBounds (0, 0, c.w, c.h);
        if (c.right == 25)
        {
            auto& v = dynView (editor, false);
            EXPECT_EQ (v.getPlotRect(), c.plot);
            // The knee view spans the whole dynamics view, because its threshold handle sits in
            // the margin, whereas the history beside it covers the plot alone. In the transient
            // view the history spans the whole view and keeps its own plot rectangle.
            EXPECT_EQ (v.getKneeView().getBounds(), juce::Rectangle<int> (0, 0, c.w, c.h));
            EXPECT_EQ (v.getKneeView().getPlotRect(), c.plot);
            EXPECT_EQ (v.getTimeView().getBounds(), c.plot);
            EXPECT_EQ (v.getLevelAxis().getBounds(), juce::Rectangle<int> (0, 0, 22, c.h));
            EXPECT_EQ (v.getLevelAxis().getPlotStart(), c.plot.getY() - 1);
        }
        else
        {
            auto& v = transientView (editor);
            EXPECT_EQ (v.getPlotRect(), c.plot);
            EXPECT_EQ (v.getTimeView().getBounds(), juce::Rectangle<int> (0, 0, c.w, c.h));
            EXPECT_EQ (v.getGrid().getPlotRect(), c.plot);
        }
    }
    // The knee view's input axis has as many dB per pixel as its output axis.
    auto& knee = dynView (editor, true).getKneeView();
    // The input range depends on the plot's shape and so is read after the resize. 72 dB over 278
    // pixels is about 0.259 dB a pixel, and 487 pixels of that reach down to about -126.1 dB.
    dynView (editor, true).setBounds (0, 0, 556, 306);
    EXPECT_NEAR (knee.getMinX(), -72.0f * 487.0f / 278.0f, 1e-3f);
    EXPECT_NEAR (knee.getMinX(), -126.1f, 0.05f);
}

TEST (Ov7HistoryViews, RangesFollowTheirOwnKeys)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& gate = dynView (editor, true);
    auto& comp = dynView (editor, false);
    auto& trans = transientView (editor);
    // All four ranges are stored first and announced one at a time below. A view that read the
    // processor's values on a key other than its own would show up as a range that changes too
    // early.
    p->setGateGainRange (6);
    p->setCompGainRange (36);
    p->setTransGainRange (12);
    p->setTimeRange (4);
    editor->sendSettingChanged ("GateGainRange");
    EXPECT_EQ (gate.getGainRange(), 6);
    // The processor already holds 36 here, but the compressor's view must stay at 24 until its own
    // key arrives.
    EXPECT_EQ (comp.getGainRange(), 24);
    editor->sendSettingChanged ("CompGainRange");
    EXPECT_EQ (gate.getGainRange(), 6);
    EXPECT_EQ (comp.getGainRange(), 36);
    EXPECT_EQ (comp.getGainScale().min, -36.0f);
    EXPECT_EQ (comp.getGainScale().max, 0.0f);
    // The time range is the one setting all three views share, so a single key has to reach them
    // all.
    editor->sendSettingChanged ("TimeRange");
    for (auto* v : { &gate, &comp })
    {
        EXPECT_EQ (v->getTimeRange(), 4);
        EXPECT_EQ (v->getTimeScale().min, -4.0f);
    }
    EXPECT_EQ (trans.getTimeScale().min, -4.0f);
    editor->sendSettingChanged ("TransGainRange");
    EXPECT_EQ (trans.getGainScale().min, -12.0f);
    EXPECT_EQ (trans.getGainScale().max, 12.0f);
    // Gain labels -12 .. 12 in sevens, the lower three blue, the others green.
    auto& axis = trans.getGrid().getSecondAxis();
    const char* const labels[7] = { "-12", "-8", "-4", "0", "4", "8", "12" };
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (axis.getLabelText (i), labels[i]);
        EXPECT_EQ (axis.getLabelColour (i), juce::Colour (i < 3 ? 0xFF00C6FEu : 0xFF0AE881u)) << i;
    }
    // Unlike the transient view's axis, a dynamics view's gain axis is not split by sign; one
    // label of each is compared with its section's colour.
    EXPECT_EQ (gate.getGrid().getSecondAxis().getLabelColour (0), juce::Colour (DynView::gateColour));
    EXPECT_EQ (comp.getGrid().getSecondAxis().getLabelColour (6), juce::Colour (DynView::compColour));
    EXPECT_EQ (gate.getGrid().getFirstAxis().getLabelText (0), "-4.0");
}

TEST (Ov7HistoryViews, HistoryTimersRunAtTheMeterPeriodWithinLimits)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    // Each pair is the meter period set and the tick period expected, in milliseconds. Values from
    // 20 to 500 pass unchanged; 10 is raised to 20 and 1000 lowered to 500.
    const int cases[][2] = { { 10, 20 }, { 20, 20 }, { 50, 50 }, { 333, 333 }, { 1000, 500 } };
    for (const auto& c : cases)
    {
        p->setMeterUpdateMsec (c[0]);
        editor->sendSettingChanged ("MeterUpdateMsec");
        EXPECT_EQ (dynView (editor, true).getTimeView().getTickPeriod(), c[1]) << c[0];
        EXPECT_EQ (dynView (editor, false).getTimeView().getTickPeriod(), c[1]) << c[0];
        EXPECT_EQ (transientView (editor).getTimeView().getTickPeriod(), c[1]) << c[0];
    }
}

TEST (Ov7HistoryViews, KneeValuesTruncateToTheEffectsWidths)
{
    // Each pair is a knee value and the width it gives. The fraction is dropped towards zero
    // before the width is chosen, so 1.7 counts as 1 and gives 6, and -0.5 counts as 0 and gives
    // 12. Values of 2 and above give a hard knee of width 0.
    const float cases[][2] = { { 0.0f, 12.0f }, { 1.7f, 6.0f }, { -0.5f, 12.0f }, { 2.0f, 0.0f }, { 5.0f, 0.0f } };
    for (const auto& c : cases)
        EXPECT_EQ (DynKneeView::kneeWidthOf (c[0]), c[1]) << c[0];
}

TEST (Ov7HistoryViews, TheDrawnCurveIsWhatTheSectionDoesToASteadySine)
{
    const struct
    {
        bool gate;
        float thresh, ratio, gain, knee;
    } sections[] = { { false, -30.0f, 4.0f, 3.0f, 2.0f },
                     { false, -24.0f, 2.5f, 0.0f, 0.0f },
                     { true, -40.0f, 3.0f, 0.0f, 2.0f } };
    for (const auto& s : sections)
    {
        SCOPED_TRACE (testing::Message() << (s.gate ? "gate" : "compressor") << " knee " << s.knee);
        auto p = makeProcessor();
        isolate (*p);
        // Counted from the section's first parameter, 1 is the knee, 2 the threshold, 3 the ratio
        // and 4 the gain, in the same order for gate and compressor.
        const int first = s.gate ? Ov7Params::firstGate : Ov7Params::firstComp;
        setPlain (*p, first + 1, s.knee);
        setPlain (*p, first + 2, s.thresh);
        setPlain (*p, first + 3, s.ratio);
        setPlain (*p, first + 4, s.gain);
        setPlain (*p, first + 8, 0.0f); // clean, peak detector
        // Switches the section back on after isolate has switched it off, once its settings are in
        // place.
        setPlain (*p, first, 1.0f);
        OpenEditor editor (*p);
        auto& view = dynView (editor, s.gate);
        view.setBounds (0, 0, 556, 306);
        auto& knee = view.getKneeView();
        // Nothing has been painted yet, so the curve is computed here by hand, after the bounds
        // and the parameters it depends on have been set.
        knee.computeCurve();
        const auto& curve = knee.getCurve();

        // Columns below, inside and above the knee.
        for (float level : { -60.0f, -45.0f, s.thresh - 8.0f, s.thresh, s.thresh + 5.0f, -6.0f })
        {
            int column = 0;
            // Finds the last column whose input does not exceed the wanted level, stopping at the
            // end of the curve. A level below the axis would give column 0.
            while (column + 1 < (int) curve.size() && knee.getXScale().pixelToValue (column + 1) <= level)
                ++column;
            // The sine is played at the column's own input level and not at the wanted one, so
            // that the measured output and the curve's entry belong to the same input and no
            // rounding to a column enters the comparison.
            const float input = knee.getXScale().pixelToValue (column);
            const float amplitude = std::pow (10.0f, input / 20.0f);
            int64_t position = 0;
            juce::AudioBuffer<float> last;
            // The phase step is 2 pi / 96, so a period is exactly 96 samples and one of them falls
            // on the crest. A block of 256 holds more than two periods, so its largest sample is
            // the sine's true amplitude.
            auto sine = [amplitude] (int64_t n) { return amplitude * (float) std::sin (0.0654498 * (double) n); };
            // The first run lets the detector and the gain settle and its output is dropped; the
            // second keeps its final block for the measurement.
            play (*p, position, 48000, sine);
            play (*p, position, 4096, sine, &last);
            const float out = 20.0f * std::log10 (last.getMagnitude (0, 0, last.getNumSamples()));
            EXPECT_NEAR (out, curve[(size_t) column], 0.5f) << "input " << input << " dB";
        }
    }
}

//==============================================================================
TEST (Ov7HistoryViews, EachHandleWritesItsParametersInOneGesture)
{
    // Handle drags in pixels with the parameters each may touch. The knee handle opens a gesture
    // on threshold, gain and ratio alike, but a plain drag writes only the first two, so the ratio
    // is listed as held only.
    const struct
    {
        bool gate;
        int handle;
        float dx, dy;
        std::vector<int> written; // offsets from the knee parameter
        std::vector<int> heldOnly;
    } cases[] = {
        { false, DynKneeView::thresholdHandle, 0.0f, -40.0f, { 1 }, {} },
        { true, DynKneeView::thresholdHandle, 0.0f, 30.0f, { 1 }, {} },
        { false, DynKneeView::kneeHandle, -20.0f, 15.0f, { 1, 3 }, { 2 } },
        { true, DynKneeView::kneeHandle, 25.0f, -10.0f, { 1, 3 }, { 2 } },
        { false, DynKneeView::ratioHandle, 0.0f, 20.0f, { 2 }, {} },
        { true, DynKneeView::ratioHandle, 30.0f, 0.0f, { 2 }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.gate ? "gate" : "compressor") << " handle " << c.handle);
        auto p = makeProcessor();
        // 79 and 94 are the knee parameters of gate and compressor; 1, 2 and 3 above them lie
        // threshold, ratio and gain.
        const int kneeParam = c.gate ? 79 : 94;
        setPlain (*p, kneeParam + 1, c.gate ? -40.0f : -30.0f);
        setPlain (*p, kneeParam + 2, 3.0f);
        setPlain (*p, kneeParam + 3, 2.0f);
        OpenEditor editor (*p);
        auto& view = dynView (editor, c.gate);
        view.setBounds (0, 0, 556, 306);
        auto& knee = view.getKneeView();
        // Paint comes after the bounds and the parameters and before getHandle, or the press would
        // aim at positions that do not belong to these settings.
        paintOf (view);
        const auto h = knee.getHandle (c.handle);
        const float t = p->getParamValue (kneeParam + 1), r = p->getParamValue (kneeParam + 2),
                    g = p->getParamValue (kneeParam + 3);
        const float dbPerPixel = 72.0f / (float) knee.getPlotRect().getHeight();
        auto& presets = editor->getPluginPresetMgr();
        // The undo depth and the host log start here, after the setup, so that the setPlain calls
        // above are not counted as part of the drag.
        const int undo = presets.getUndoDepth();
        HostLog log (*p);

        // Two moves in one drag must still make a single undo step and leave no gesture open.
        drag (knee, at (h), { at (h, c.dx * 0.5f, c.dy * 0.5f), at (h, c.dx, c.dy) });
        EXPECT_EQ (presets.getUndoDepth(), undo + 1);
        EXPECT_FALSE (p->isGestureOpen());
        // A written parameter has to show begin, value and end in that order. One that is only
        // held shows begin and end with no value between them.
        for (int k : c.written)
            EXPECT_EQ (log.of (kneeParam + k), "bve") << k;
        for (int k : c.heldOnly)
            EXPECT_EQ (log.of (kneeParam + k), "be") << k;
        auto touched = log.touched();
        // Entries under numParams belong to none of the handles' parameters and are dropped. What
        // is left must match the lists in number, so touching one parameter too many fails as
        // well.
        touched.erase (std::remove (touched.begin(), touched.end(), Ov7Params::numParams), touched.end());
        EXPECT_EQ (touched.size(), c.written.size() + c.heldOnly.size());

        // For the compressor's ratio handle, the output at 0 dB input is gain + threshold -
        // threshold / ratio, which is solved for the ratio below. With -30, 3 and 2 it starts at
        // -18 dB; 20 pixels down make it about -23.2, and 30 / (-23.2 + 28) gives a ratio of about
        // 6.2.
        const float t2 = p->getParamValue (kneeParam + 1), r2 = p->getParamValue (kneeParam + 2),
                    g2 = p->getParamValue (kneeParam + 3);
        // Handles stand on whole pixels, so a value may be off by one pixel, about 0.26 dB, with
        // one percent on top for float rounding.
        const float tol = 1.01f * dbPerPixel;
        // Screen y grows downwards, hence the minus sign: 40 pixels up raise the compressor's
        // threshold by about 10.4 dB, from -30 to about -19.6.
        if (c.handle == DynKneeView::thresholdHandle)
            EXPECT_NEAR (t2, t - c.dy * dbPerPixel, tol);
        else if (c.handle == DynKneeView::kneeHandle)
        {
            // Sideways movement is input level, so 20 pixels to the left lower the threshold by
            // about 5.2 dB.
            EXPECT_NEAR (t2, t + c.dx * dbPerPixel, tol);
            // The knee's output moved with the mouse: gain = output - threshold.
            EXPECT_NEAR (t2 + g2, t + g - c.dy * dbPerPixel, 2.0f * tol);
        }
        else if (c.gate)
        {
            // The lower segment through the knee and the mouse: its slope is the ratio.
            const float x = knee.xValue ((float) h.x + c.dx), y = knee.yValue ((float) h.y);
            // The gate's handle starts where its lower segment meets the bottom, at -72 dB out and
            // about -51.3 dB in. 30 pixels to the right bring it to about -43.6, and the slope
            // from there up to the knee at (-40, -38) is about 34 / 3.6, a ratio near 9.5.
            const float kneeY = knee.yValue ((float) knee.getHandle (DynKneeView::kneeHandle).y);
            EXPECT_NEAR (r2, juce::jlimit (1.0f, 50.0f, (kneeY - y) / (t - x)), 0.01f);
        }
        else
            EXPECT_NEAR (r2, juce::jlimit (1.0f, 50.0f, -t / (knee.yValue ((float) h.y + c.dy) - (g + t))), 0.01f);
        (void) r;
    }
}

TEST (Ov7HistoryViews, HandleDragsKeepTheirLimits)
{
    auto p = makeProcessor();
    setPlain (*p, 95, -30.0f);
    setPlain (*p, 96, 4.0f);
    setPlain (*p, 97, 2.0f);
    OpenEditor editor (*p);
    auto& view = dynView (editor, false);
    view.setBounds (0, 0, 556, 306);
    auto& knee = view.getKneeView();
    // Repaints before reading a handle, because each drag changes parameters and the handle
    // follows them only when painted.
    auto handle = [&] (int h)
    {
        paintOf (view);
        return knee.getHandle (h);
    };
    // The compressor's ratio handle: at the output G of 0 dB input the ratio is 1, below the
    // knee's output it is 50.
    auto h = handle (DynKneeView::ratioHandle);
    // With threshold -30 and gain 2 the ratio is 30 / (output + 28). At an output of 2 dB, equal
    // to the gain, that is 30 / 30, or 1.
    drag (knee, at (h), { { (float) h.x, knee.yPixel (2.0f) } });
    EXPECT_NEAR (p->getParamValue (96), 1.0f, 0.05f);
    h = handle (DynKneeView::ratioHandle);
    // An output of -40 lies under the knee's -28, where the same division gives 30 / -12. Limiting
    // that negative number to 1..50 would end at 1, so this side needs its own answer, the
    // steepest ratio.
    drag (knee, at (h), { { (float) h.x, knee.yPixel (-40.0f) } });
    EXPECT_EQ (p->getParamValue (96), 50.0f);
    // The threshold stays within -72..0, the gain within -24..24.
    h = handle (DynKneeView::thresholdHandle);
    // 1000 pixels are about 259 dB, far past either end of the range, so the result shows the
    // limit and not the distance.
    drag (knee, at (h), { at (h, 0.0f, -1000.0f) });
    EXPECT_EQ (p->getParamValue (95), 0.0f);
    // No paint has moved the handle since the last drag, so the press at its old position still
    // takes hold of it.
    drag (knee, at (h), { at (h, 0.0f, 2000.0f) });
    EXPECT_EQ (p->getParamValue (95), -72.0f);
    // The threshold goes back to -30 so that the knee handle lies inside the plot for the gain's
    // upper limit. The drag is purely vertical and aims at the gain alone.
    setPlain (*p, 95, -30.0f);
    h = handle (DynKneeView::kneeHandle);
    drag (knee, at (h), { at (h, 0.0f, -1000.0f) });
    EXPECT_EQ (p->getParamValue (97), 24.0f);
    // A press away from the handles does nothing.
    HostLog log (*p);
    // The log starts after the drags above, so anything a missed press wrote to a parameter would
    // stand out in it.
    drag (knee, { 5.0f, 5.0f }, { { 100.0f, 100.0f } });
    for (int index : log.touched())
        EXPECT_EQ (index, Ov7Params::numParams);
}

TEST (Ov7HistoryViews, ADragThatHasNotMovedLeavesTheKneeWhereItIs)
{
    // These values do not fall on whole pixels, so the painted handle differs slightly from the
    // exact knee, which is where a drag without movement could shift the parameters.
    auto p = makeProcessor();
    setPlain (*p, 95, -27.3f);
    setPlain (*p, 97, 1.7f);
    OpenEditor editor (*p);
    auto& view = dynView (editor, false);
    view.setBounds (0, 0, 556, 306);
    auto& knee = view.getKneeView();
    paintOf (view);
    const auto h = knee.getHandle (DynKneeView::kneeHandle);
    const float dbPerPixel = 72.0f / (float) knee.getPlotRect().getHeight();
    // The press is 5 pixels off the handle's centre. If the handle jumped to the mouse, the
    // threshold would change by about 1.3 dB, five times the tolerance.
    drag (knee, at (h, -5.0f), { at (h, -5.0f) });
    // One pixel of rounding is allowed for the threshold. The gain gets two, since it is the
    // output minus the threshold and both are rounded.
    EXPECT_NEAR (p->getParamValue (95), -27.3f, dbPerPixel);
    EXPECT_NEAR (p->getParamValue (97), 1.7f, 2.0f * dbPerPixel);
}

TEST (Ov7HistoryViews, AltHoldsTheCompressorsOutputAtZeroDbAndLetsGoWithoutAJump)
{
    auto p = makeProcessor();
    setPlain (*p, 95, -30.0f);
    setPlain (*p, 96, 4.0f);
    setPlain (*p, 97, 0.0f);
    OpenEditor editor (*p);
    auto& view = dynView (editor, false);
    view.setBounds (0, 0, 556, 306);
    auto& knee = view.getKneeView();
    paintOf (view);
    // The static output at 0 dB input when the threshold is below zero: gain + threshold -
    // threshold / ratio. At the start it is 0 - 30 + 7.5, or -22.5 dB, and this is the number Alt
    // has to hold.
    auto outputAt0 = [&]
    { return p->getParamValue (97) + p->getParamValue (95) - p->getParamValue (95) / p->getParamValue (96); };
    const float y0 = outputAt0();
    const auto h = knee.getHandle (DynKneeView::kneeHandle);
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    const auto from = at (h);
    knee.mouseDown (mouseAt (knee, from, from, alt));
    // The offsets count from the press point and follow each other within one gesture. They cross
    // from the left of the press to its right, so the hold is tried with the threshold lowered and
    // raised.
    for (auto d :
         { juce::Point<float> (-10.0f, 0.0f), juce::Point<float> (-25.0f, 8.0f), juce::Point<float> (15.0f, -6.0f) })
    {
        knee.mouseDrag (mouseAt (knee, from + d, from, alt));
        EXPECT_TRUE (knee.isHoldingOutput());
        EXPECT_NEAR (outputAt0(), y0, 0.05f) << d.x << ", " << d.y;
        // Holding the output may not push the ratio out of its own range.
        EXPECT_GE (p->getParamValue (96), 1.0f);
        EXPECT_LE (p->getParamValue (96), 50.0f);
    }
    // Alt let go: the drag goes on from where the handle is now.
    const float t = p->getParamValue (95), g = p->getParamValue (97);
    // The paint moves the handle to where the Alt drag left the knee, which is where the drag
    // without Alt has to take over.
    paintOf (view);
    // The mouse stays where it was and only Alt is released, so any change beyond pixel rounding
    // is a jump.
    knee.mouseDrag (mouseAt (knee, from + juce::Point<float> (15.0f, -6.0f), from));
    EXPECT_FALSE (knee.isHoldingOutput());
    const float dbPerPixel = 72.0f / (float) knee.getPlotRect().getHeight();
    EXPECT_NEAR (p->getParamValue (95), t, dbPerPixel);
    EXPECT_NEAR (p->getParamValue (97) + p->getParamValue (95), g + t, 2.0f * dbPerPixel);
    knee.mouseUp (mouseAt (knee, from, from));
    EXPECT_FALSE (p->isGestureOpen());
}

TEST (Ov7HistoryViews, HandlesAndInformationTexts)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    for (bool gate : { true, false })
    {
        auto& view = dynView (editor, gate);
        view.setBounds (0, 0, 556, 306);
        auto& knee = view.getKneeView();
        paintOf (view);
        const juce::String name = gate ? "gate" : "compressor";
        // The hints differ by section in the ratio handle alone: the gate's moves along the input
        // axis, the compressor's along the output axis.
        const struct
        {
            int handle;
            juce::String text;
        } cases[] = {
            { DynKneeView::ratioHandle,
              "Drag " + juce::String (gate ? "left-right" : "up-down") + " to change the " + name + " ratio." },
            { DynKneeView::kneeHandle,
              "Drag left-right to change the " + name + " threshold. Drag up-down to change the gain." },
            { DynKneeView::thresholdHandle, "Drag up-down to change the " + name + " threshold." },
        };
        for (const auto& c : cases)
        {
            // The pointer is 3 pixels off the centre both ways, so the handle must answer to an
            // area around it and not to a single point.
            knee.mouseMove (mouseAt (knee, at (knee.getHandle (c.handle), 3.0f, -3.0f), {}));
            EXPECT_EQ (knee.getInfoText(), c.text);
        }
        // Away from the handles the text must become empty again, not keep the hint of the handle
        // visited last.
        knee.mouseMove (mouseAt (knee, { 1.0f, 300.0f }, {}));
        EXPECT_EQ (knee.getInfoText(), "");
        // The threshold handle sits in the right margin, level with the threshold.
        const auto t = knee.getHandle (DynKneeView::thresholdHandle);
        // The input axis ends at 0 dB on the plot's right edge, so 10 pixels beyond it lie in the
        // 25 pixel margin.
        EXPECT_EQ (t.x, (int) knee.xPixel (0.0f) + 10);
        EXPECT_EQ (t.y, (int) knee.yPixel (p->getParamValue (gate ? 80 : 95)));
    }
}

TEST (Ov7HistoryViews, TheGatesRatioHandleLeavesThroughTheLeftEdgeOrTheBottom)
{
    // A narrow plot (its input axis from about -23.6 dB) lets the lower segment leave either way.
    const struct
    {
        // With gain 0 the knee lies at (threshold, threshold), and the segment's output at the
        // left edge decides the exit. For -20 and 1.5 it is -20 - 3.6 * 1.5, about -25 dB, still
        // inside the plot, so it leaves on the left. With ratio 20 it would be about -91 dB, below
        // the floor of -72, so it leaves through the bottom first.
        float thresh, ratio;
        bool bottom;
    } cases[] = { { -20.0f, 1.5f, false }, { -20.0f, 20.0f, true }, { -10.0f, 3.0f, false }, { -10.0f, 6.0f, true } };
    for (const auto& c : cases)
    {
        auto p = makeProcessor();
        setPlain (*p, 80, c.thresh);
        setPlain (*p, 81, c.ratio);
        setPlain (*p, 82, 0.0f);
        OpenEditor editor (*p);
        auto& view = dynView (editor, true);
        view.setBounds (0, 0, 160, 306);
        auto& knee = view.getKneeView();
        paintOf (view);
        const auto h = knee.getHandle (DynKneeView::ratioHandle);
        const auto plot = knee.getPlotRect();
        if (c.bottom)
        {
            EXPECT_EQ (h.y, plot.getBottom()) << c.ratio;
            // The input at which the segment reaches -72 dB; for threshold -20 and ratio 20 that
            // is -52 / 20 - 20, or -22.6 dB.
            EXPECT_NEAR ((float) h.x, knee.xPixel ((-72.0f - c.thresh) / c.ratio + c.thresh), 1.0f);
        }
        else
        {
            EXPECT_EQ (h.x, plot.getX()) << c.ratio;
            EXPECT_NEAR ((float) h.y, knee.yPixel ((knee.getMinX() - c.thresh) * c.ratio + c.thresh), 1.0f);
        }
    }
}

TEST (Ov7HistoryViews, TheCurveTurnsDarkAtTheInputLevel)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& view = dynView (editor, false);
    view.setBounds (0, 0, 556, 306);
    auto& knee = view.getKneeView();
    auto& meter = editor.panel().getMeterValue (Ov7EditComp::compIn);
    const int n = knee.getPlotRect().getWidth();
    // Levels outside the axis are held to its ends: -144 gives column 0, and both 0 and 6 dB give
    // the last column. Between them the column is the level's x less the plot's left edge at 44,
    // so -30 dB falls at about column 371 of 487.
    const struct
    {
        float level;
        int column;
    } cases[] = { { -144.0f, 0 }, { 0.0f, n - 1 }, { 6.0f, n - 1 }, { -30.0f, (int) knee.xPixel (-30.0f) - 44 } };
    for (const auto& c : cases)
    {
        meter.setValue (c.level, true);
        EXPECT_EQ (knee.getSplitColumn(), c.column) << c.level;
    }
    // Paint shows it: light green left of the split, dark green from it on.
    meter.setValue (-30.0f, true);
    const auto image = paintOf (view);
    // Adding 44 turns a column of the curve into an x of the image; curveY takes it off again to
    // look up the level.
    const int split = knee.getSplitColumn() + 44;
    knee.computeCurve();
    auto curveY = [&] (int x) { return (int) std::round (knee.yPixel (knee.getCurve()[(size_t) (x - 44)])); };
    // The samples lie 40 pixels either side of the split, well clear of the pixels where the two
    // greens meet.
    const auto lightPixel = image.getPixelAt (split - 40, curveY (split - 40));
    const auto darkPixel = image.getPixelAt (split + 40, curveY (split + 40));
    EXPECT_GT (lightPixel.getGreen(), 200) << lightPixel.toDisplayString (true);
    EXPECT_LT (darkPixel.getGreen(), 160) << darkPixel.toDisplayString (true);
    EXPECT_GT (darkPixel.getGreen(), 80) << darkPixel.toDisplayString (true);
}

TEST (Ov7HistoryViews, TheDrawnLinePassesThroughEveryColumnOfTheCurve)
{
    // The view leaves out the columns of straight stretches; what it strokes must still be the
    // line through every column's output level, within a pixel: gentle and sharp knees, a
    // gate that leaves through the bottom, a narrow and a double-size plot.
    const struct
    {
        bool gate;
        float knee, thresh, ratio, gain;
        int w, h;
    } cases[] = { { false, 0.0f, -40.0f, 1.3f, 4.0f, 556, 306 },  { false, 2.0f, -20.0f, 50.0f, -6.0f, 556, 306 },
                  { false, 1.0f, -30.0f, 4.0f, 0.0f, 1112, 612 }, { true, 0.0f, -30.0f, 3.0f, 0.0f, 556, 306 },
                  { true, 2.0f, -20.0f, 50.0f, 5.0f, 556, 306 },  { true, 1.0f, -10.0f, 6.0f, 0.0f, 160, 306 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.gate ? "gate" : "compressor") << " ratio " << c.ratio << " " << c.w
                                         << " x " << c.h);
        auto p = makeProcessor();
        const int kneeParam = c.gate ? 79 : 94;
        setPlain (*p, kneeParam, c.knee);
        setPlain (*p, kneeParam + 1, c.thresh);
        setPlain (*p, kneeParam + 2, c.ratio);
        setPlain (*p, kneeParam + 3, c.gain);
        OpenEditor editor (*p);
        // In the wide plots an input of -25 dB puts the change of colour inside the curve, so the
        // line is also checked where its two parts join. In the narrow plot it lies left of the
        // axis.
        editor.panel().getMeterValue (c.gate ? Ov7EditComp::gateIn : Ov7EditComp::compIn).setValue (-25.0f, true);
        auto& view = dynView (editor, c.gate);
        view.setBounds (0, 0, c.w, c.h);
        auto& knee = view.getKneeView();
        // Only the knee view is painted, without its parent, so the history and the level axis
        // cannot add pixels to the comparison.
        const auto drawn = paintOf (knee);

        // The line through every column, stroked as the view strokes it.
        knee.computeCurve();
        const auto& curve = knee.getCurve();
        const auto plot = knee.getPlotRect();
        const int n = (int) curve.size();
        // The line's last point is worked out from the two final columns, so a shorter curve has
        // to stop the test before they are read.
        ASSERT_GT (n, 1);
        auto yOf = [&] (int i) {
            return (float) plot.getBottom()
                   - knee.getYScale().valueToPosition (curve[(size_t) i]) * (float) plot.getHeight();
        };
        juce::Path line;
        line.startNewSubPath ((float) plot.getX(), yOf (0));
        for (int i = 1; i < n; ++i)
            line.lineTo ((float) (plot.getX() + i), yOf (i));
        // Carries the line one column past the end at its last slope, so that the stroke reaches
        // the plot's right edge: after heights of 100 and 99 the added point is at 98.
        line.lineTo ((float) (plot.getX() + n), 2.0f * yOf (n - 1) - yOf (n - 2));
        juce::Image expected (juce::Image::ARGB, drawn.getWidth(), drawn.getHeight(), true);
        {
            juce::Graphics g (expected);
            // Clipping to the plot cuts off the parts of the curve that run below the floor or
            // above the top, which would otherwise count as expected ink in the margins.
            g.reduceClipRegion (plot);
            g.setColour (juce::Colours::black);
            g.strokePath (line, juce::PathStrokeType (2.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        }

        // The handles' artwork covers the line around them.
        auto nearHandle = [&] (int x, int y)
        {
            for (int h = 0; h < DynKneeView::numHandles; ++h)
                if (std::abs (x - knee.getHandle (h).x) <= 12 && std::abs (y - knee.getHandle (h).y) <= 12)
                    return true;
            return false;
        };
        // The stroke is opaque green; the area below it is a quarter opaque and the threshold white.
        auto stroked = [&] (int x, int y)
        {
            const auto px = drawn.getPixelAt (x, y);
            return px.getFloatAlpha() >= 0.75f && px.getRed() < 0xC0;
        };
        // Tries a pixel and its eight neighbours, which is the one pixel of freedom the comparison
        // allows in each direction.
        auto within1 = [] (int x, int y, auto&& test)
        {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (test (x + dx, y + dy))
                        return true;
            return false;
        };
        // The images are compared both ways. Missing counts solid pixels of the full line with no
        // stroke near them, and extra counts stroked pixels far from the full line. Either check
        // alone would pass a line that is too short or one with stray pieces.
        int missing = 0, extra = 0, strokedPixels = 0;
        // The outermost pixel on each side is left out so that the neighbours looked at stay
        // inside the plot.
        for (int y = plot.getY() + 1; y < plot.getBottom() - 1; ++y)
            for (int x = plot.getX() + 1; x < plot.getRight() - 1; ++x)
            {
                if (nearHandle (x, y))
                    continue;
                if (expected.getPixelAt (x, y).getFloatAlpha() >= 0.75f)
                {
                    ++strokedPixels;
                    missing += within1 (x, y, stroked) ? 0 : 1;
                }
                // A drawn pixel needs only a quarter of full alpha near it in the expected image,
                // so softened edges do not count as extra.
                if (stroked (x, y))
                    extra += within1 (x, y, [&] (int u, int v) { return expected.getPixelAt (u, v).getAlpha() > 64; })
                                 ? 0
                                 : 1;
            }
        // Guards against an empty comparison: if hardly any solid pixels were found, zero missing
        // ones would prove nothing.
        EXPECT_GT (strokedPixels, plot.getWidth());
        EXPECT_EQ (missing, 0);
        EXPECT_EQ (extra, 0);
    }
}

//==============================================================================
TEST (Ov7HistoryViews, ABurstIsDrawnWhereItHappened)
{
    const struct
    {
        const char* name;
        int display;
        int enable;
        std::vector<std::pair<int, float>> settings;
        double rate; // the host prepares anew at this rate once the window is open
    } cases[] = {
        { "comp", 3, Ov7Params::compEnable, { { 95, -30.0f }, { 96, 10.0f }, { 99, 0.1f } }, 48000.0 },
        { "gate", 0, Ov7Params::gateEnable, { { 80, -30.0f }, { 81, 10.0f } }, 48000.0 },
        { "transient", 5, Ov7Params::transEnable, { { 109, 12.0f } }, 48000.0 },
        { "transient at 96 kHz", 5, Ov7Params::transEnable, { { 109, 12.0f } }, 96000.0 },
        { "comp at 44.1 kHz", 3, Ov7Params::compEnable, { { 95, -30.0f }, { 96, 10.0f }, { 99, 0.1f } }, 44100.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ClockScope clock (1000.0);
        auto p = makeProcessor();
        isolate (*p);
        for (const auto& [index, plain] : c.settings)
            setPlain (*p, index, plain);
        setPlain (*p, c.enable, 1.0f);
        OpenEditor editor (*p);
        // The rate changes with the editor already open, so the event times have to follow the new
        // rate and not the one the window was opened with.
        if (c.rate != 48000.0)
            p->prepareToPlay (c.rate, 256);
        auto& panel = editor.panel();
        auto* view = panel.getDisplayView (c.display);
        view->setBounds (0, 0, 556, 306);
        view->setVisible (true);
        // The views are ticked by hand, which is when they take in new events, so the test decides
        // at what clock time that happens.
        auto tick = [&]
        {
            if (c.display == 5)
                transientView (editor).getTimeView().tick();
            else
                dynView (editor, c.display == 0).getTimeView().tick();
        };
        auto& reader = c.display == 5 ? transientView (editor).getTimeView().getReader()
                                      : dynView (editor, c.display == 0).getTimeView().getReader();

        // Quiet, then at 0.6 s a loud 997 Hz burst of 50 ms, then quiet again for a little over
        // 0.4 s; the editor's clock runs on with the audio.
        int64_t position = 0;
        const auto burstStart = (int64_t) (0.6 * c.rate);
        auto signal = [&] (int64_t n)
        {
            const bool burst = n >= burstStart && n < burstStart + (int64_t) (0.05 * c.rate);
            // The quiet level is about -54 dB and the burst about -1 dB, on either side of the -30
            // dB thresholds and of the -10 dB test used below. The phase step is per sample, so
            // 997 Hz holds at 48 kHz and the tone is twice as high at 96 kHz; only its level
            // matters here.
            return (burst ? 0.9f : 0.002f) * (float) std::sin (0.130497 * (double) n);
        };
        // Runs in steps of ten blocks and stops at the first one past a second. At 48 kHz that is
        // 19 steps, 48640 samples, so the burst's start at 28800 lies about 0.413 s before the
        // end.
        while (position < (int64_t) c.rate)
        {
            play (*p, position, 2560, signal);
            // The clock moves on after the audio and before the tick, so that now means the end of
            // the audio played when the view takes in its events.
            clockNow += 2560.0 / c.rate;
            tick();
        }
        ASSERT_GT (reader.size(), 100);
        // The first event that saw the burst lies as far back from now as the burst from the
        // audio's end.
        int found = -1;
        for (int i = 0; i < reader.size() && found < 0; ++i)
        {
            const auto& e = reader[i];
            // A dynamics event has its level in values[0]. A transient event has it in values[1],
            // and its attack gain in values[2] must have risen too, so a loud level alone is not
            // enough.
            const bool loud = c.display == 5 ? e.values[1] > -10.0f && e.values[2] > 3.0f : e.values[0] > -10.0f;
            if (loud)
                found = i;
        }
        ASSERT_GE (found, 0);
        const double age = reader[found].time - clockNow;
        // The allowance of 0.011 s is about 5 pixels on a plot 487 wide with a 1 s axis.
        EXPECT_NEAR (age, -(double) (position - burstStart) / c.rate, 0.011);

        // On a 1 s time axis that is the same share of the plot's width left of its right edge.
        p->setTimeRange (1);
        editor->sendSettingChanged ("TimeRange");
        const auto image = paintOf (*view);
        juce::Rectangle<int> plot =
            c.display == 5 ? transientView (editor).getPlotRect() : dynView (editor, c.display == 0).getPlotRect();
        // The left edge is one second ago and the right edge is now. An age of -0.413 s at 48 kHz
        // puts the burst about 286 of 487 pixels in, at x 330.
        const int xBurst = plot.getX() + (int) std::round ((1.0 + age) * plot.getWidth());
        // Counts the painted pixels of a column that are bright enough to be part of the history,
        // leaving out transparent and dark ones.
        auto columnInk = [&] (int x)
        {
            int count = 0;
            for (int y = plot.getY(); y < plot.getBottom(); ++y)
                count +=
                    image.getPixelAt (x, y).getAlpha() > 0 && image.getPixelAt (x, y).getBrightness() > 0.3f ? 1 : 0;
            return count;
        };
        // The burst is about 24 pixels wide, so 3 pixels past its start is inside it, and 20
        // pixels before lies in the quiet part. Time running the wrong way or a wrong offset would
        // lose the difference of 20 pixels.
        EXPECT_GT (columnInk (xBurst + 3), columnInk (xBurst - 20) + 20) << "x " << xBurst;
    }
}

TEST (Ov7HistoryViews, TheHistoriesDrawTheValuesTheirEventsCarry)
{
    // Level steps through a section, then every column of the history against the events the
    // view read: a dynamics event's level (values[0]) as the grey area on the level scale and
    // its gain (values[1]) as the line on the gain scale; a transient event's level in dB
    // (values[1]), its attack and sustain gains (values[2], values[3]) as the green and blue
    // areas from the middle line and their sum (values[4]) as the thin line. The areas are half
    // opaque, so a pixel shows which of them cover it; the rows next to an edge are left out.
    struct Area
    {
        // Vertical span in pixels: from is the fixed edge, the bottom or the middle line, and to
        // is the edge that follows the event's value. Either may be the higher one, so readers
        // take the smaller and the larger of the two.
        float from, to;
        juce::uint32 colour;
    };
    struct Drawn
    {
        std::vector<Area> areas; // in painting order
        float line;
        juce::uint32 lineColour;
    };
    const struct
    {
        const char* name;
        int display;
        int enable;
        std::vector<std::pair<int, float>> settings;
    } cases[] = {
        { "comp", 3, Ov7Params::compEnable, { { 95, -30.0f }, { 96, 4.0f }, { 97, 0.0f }, { 99, 0.1f } } },
        { "gate", 0, Ov7Params::gateEnable, { { 80, -25.0f }, { 81, 3.0f } } },
        { "transient", 5, Ov7Params::transEnable, { { 109, 9.0f }, { 110, 6.0f } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ClockScope clock (1000.0);
        auto p = makeProcessor();
        isolate (*p);
        for (const auto& [index, plain] : c.settings)
            setPlain (*p, index, plain);
        setPlain (*p, c.enable, 1.0f);
        // The ranges are set before the editor opens, so the views start with them and no setting
        // key has to be sent.
        p->setTimeRange (1);
        p->setTransGainRange (24);
        p->setCompGainRange (24);
        p->setGateGainRange (36);
        OpenEditor editor (*p);
        auto* view = editor.panel().getDisplayView (c.display);
        view->setBounds (0, 0, 556, 306);
        view->setVisible (true);
        const bool transient = c.display == 5;
        juce::Component& history = transient ? static_cast<juce::Component&> (transientView (editor).getTimeView())
                                             : dynView (editor, c.display == 0).getTimeView();
        auto tick = [&]
        {
            if (transient)
                transientView (editor).getTimeView().tick();
            else
                dynView (editor, c.display == 0).getTimeView().tick();
        };
        const auto& reader = transient ? transientView (editor).getTimeView().getReader()
                                       : dynView (editor, c.display == 0).getTimeView().getReader();

        // A 997 Hz tone stepping through five levels, 0.25 s each.
        int64_t position = 0;
        auto signal = [] (int64_t n)
        {
            // Each step lasts 12000 samples. The loop plays 24 ticks, or 61440 samples, so the
            // modulo brings the first level back for the last 1440. On the 1 s axis the oldest
            // 0.28 s has already left on the left side.
            static constexpr float steps[] = { 0.02f, 0.7f, 0.1f, 0.9f, 0.04f };
            return steps[(n / 12000) % 5] * (float) std::sin (0.130497 * (double) n);
        };
        while (position < 60000)
        {
            play (*p, position, 2560, signal);
            clockNow += 2560.0 / 48000.0;
            tick();
        }
        ASSERT_GT (reader.size(), 100);

        // Where the view puts an event, in the history's own pixels.
        juce::Rectangle<float> plot =
            transient ? transientView (editor).getPlotRect().toFloat() : history.getLocalBounds().toFloat();
        // The compressor's time scale also serves the gate, because the two follow the same time
        // range; the gain and level scales are taken from the view under test.
        auto& timeScale = transient ? transientView (editor).getTimeScale() : dynView (editor, false).getTimeScale();
        auto& gainScale =
            transient ? transientView (editor).getGainScale() : dynView (editor, c.display == 0).getGainScale();
        auto& levelScale =
            transient ? transientView (editor).getLevelScale() : dynView (editor, c.display == 0).getLevelScale();
        ASSERT_EQ (timeScale.min, -1.0f);
        auto xOf = [&] (const FxTimedEvent& e)
        { return plot.getX() + timeScale.valueToPosition ((float) (e.time - clockNow)) * plot.getWidth(); };
        // The scale gives 0 for its lowest value and 1 for its highest, and is turned over because
        // y grows downwards.
        auto yOf = [&] (const KvPlotScale& s, float v)
        { return plot.getY() + (1.0f - s.valueToPosition (v)) * plot.getHeight(); };
        const float mid = plot.getCentreY(), bottom = plot.getBottom();
        auto drawnOf = [&] (const FxTimedEvent& e) -> Drawn
        {
            if (! transient)
                return { { { bottom, yOf (levelScale, e.values[0]), DynTimeView::levelColour } },
                         yOf (gainScale, e.values[1]),
                         c.display == 0 ? DynView::gateColour : DynView::compColour };
            return { { { bottom, yOf (levelScale, e.values[1]), TransientTimeView::levelColour },
                       { mid, yOf (gainScale, e.values[2]), TransientTimeView::attackColour },
                       { mid, yOf (gainScale, e.values[3]), TransientTimeView::sustainColour } },
                     yOf (gainScale, e.values[4]),
                     TransientTimeView::attackColour };
        };

        const auto image = paintOf (history);
        int checked = 0, wrong = 0, lines = 0, missingLines = 0;
        for (int x = (int) plot.getX() + 2; x < (int) plot.getRight() - 2; ++x)
        {
            // The events whose segments cross this column, and the span each edge covers there.
            int lo = -1, hi = -1;
            // Takes the last event more than a pixel left of the column and the first one clearly
            // to its right, so the events from lo to hi include all whose segments can colour this
            // column, softened edges included.
            for (int i = 0; i < reader.size(); ++i)
            {
                const float xi = xOf (reader[i]);
                if (xi < (float) x - 1.0f)
                    lo = i;
                else if (xi > (float) x + 2.0f && hi < 0)
                    hi = i;
            }
            // Without an event on both sides the drawing here is not defined by the data, so the
            // column is skipped.
            if (lo < 0 || hi < 0)
                continue;
            const Drawn first = drawnOf (reader[lo]);
            // Per area its moving edge's span over these events, then its fixed edge.
            std::vector<juce::Range<float>> edges;
            for (const auto& a : first.areas)
                edges.insert (edges.end(), { { a.to, a.to }, { a.from, a.from } });
            juce::Range<float> line (first.line, first.line);
            // On a level step the edge runs steeply through the column, so the whole height it
            // covers between these events is collected and left out of the comparison.
            for (int i = lo; i <= hi; ++i)
            {
                const Drawn d = drawnOf (reader[i]);
                for (size_t k = 0; k < d.areas.size(); ++k)
                    edges[2 * k] = edges[2 * k].getUnionWith (d.areas[k].to);
                line = line.getUnionWith (d.line);
            }
            auto nearEdge = [&] (float y, float margin)
            {
                for (const auto& r : edges)
                    if (y > r.getStart() - margin && y < r.getEnd() + margin)
                        return true;
                return false;
            };
            // Only the first event's areas are used. That is enough because rows near an edge's
            // span are skipped, and at the remaining rows the events from lo to hi agree on which
            // areas cover them.
            auto expectedAt = [&] (float y)
            {
                juce::Colour expected (0x00000000u);
                // The areas are laid over each other in painting order at half opacity; another
                // order would give other colours where they overlap.
                for (const auto& a : first.areas)
                    if (y > juce::jmin (a.from, a.to) && y < juce::jmax (a.from, a.to))
                        expected = expected.overlaidWith (juce::Colour (a.colour).withAlpha (0.5f));
                return expected;
            };
            for (int y = (int) plot.getY(); y < (int) bottom; ++y)
            {
                // Compares at the pixel's centre, since the edges are fractions of a pixel.
                const float yc = (float) y + 0.5f;
                if (nearEdge (yc, 1.5f) || (yc > line.getStart() - 2.0f && yc < line.getEnd() + 2.0f))
                    continue;
                const auto expected = expectedAt (yc);
                const auto px = image.getPixelAt (x, y);
                ++checked;
                // Colours are compared only where something is expected, because a transparent
                // pixel's red, green and blue carry no meaning.
                const bool same = std::abs (px.getAlpha() - expected.getAlpha()) <= 10
                                  && (expected.getAlpha() == 0
                                      || (std::abs (px.getRed() - expected.getRed()) <= 12
                                          && std::abs (px.getGreen() - expected.getGreen()) <= 12
                                          && std::abs (px.getBlue() - expected.getBlue()) <= 12));
                // Differences are all counted, but only the first five are printed, so one shifted
                // area does not flood the log with thousands of lines.
                if (! same && ++wrong <= 5)
                    ADD_FAILURE() << "x " << x << " y " << y << ": " << px.toDisplayString (true) << ", expected "
                                  << expected.toDisplayString (true);
            }
            // The line, where it can be told from the areas' edges: a dynamics gain line away from
            // the level's edge adds opaque ink; the transient sum, while the attack gain is 0, lies
            // on the blue sustain edge and is green.
            auto edgeWithin = [&] (juce::Range<float> r, size_t skip)
            {
                for (size_t k = 0; k < edges.size(); ++k)
                    if (k != skip && edges[k].intersects (r.expanded (2.5f)))
                        return true;
                return false;
            };
            // The sustain gain must be at least 1 dB as well, which keeps its edge, and the line
            // on it, away from the middle line.
            bool attackOff = true;
            for (int i = lo; i <= hi; ++i)
                attackOff = attackOff && reader[i].values[2] == 0.0f && reader[i].values[3] >= 1.0f;
            // Index 4 is the moving edge of the third area, sustain, on which the sum lies when
            // the attack gain is 0, so that edge is allowed. A dynamics line passes the size of
            // the list, which matches no index, so no edge is allowed.
            const bool lineAlone = transient ? attackOff && ! edgeWithin (line, 4) : ! edgeWithin (line, edges.size());
            if (lineAlone && line.getStart() > plot.getY() + 2.0f && line.getEnd() < bottom - 2.0f)
            {
                ++lines;
                bool shown = false;
                // The line may stand anywhere in its span, so one matching pixel in the column is
                // enough.
                for (int y = (int) (line.getStart() - 1.0f); y <= (int) (line.getEnd() + 1.0f) && ! shown; ++y)
                {
                    const auto px = image.getPixelAt (x, y);
                    // The transient line is told by being greener than the blue area's edge. A
                    // dynamics line must add at least 25 of alpha to the area behind it, be
                    // bright, and have the section's hue within 0.05.
                    shown = transient
                                ? px.getGreen() - px.getBlue() >= 20
                                : px.getAlpha() >= expectedAt ((float) y + 0.5f).getAlpha() + 25
                                      && px.getBrightness() > 0.5f
                                      && std::abs (px.getHue() - juce::Colour (first.lineColour).getHue()) < 0.05f;
                }
                missingLines += shown ? 0 : 1;
            }
        }
        // The two lower bounds keep the zero counts from passing on next to nothing: over a third
        // of the plot's pixels and more than an eighth of its columns must really have been
        // compared.
        EXPECT_GT (checked, plot.getWidth() * plot.getHeight() / 3);
        EXPECT_EQ (wrong, 0);
        EXPECT_GT (lines, plot.getWidth() / 8);
        EXPECT_EQ (missingLines, 0);
    }
}
