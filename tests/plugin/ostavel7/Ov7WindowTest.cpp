// Ostavel 7's window as a host shows it, with audio playing on a thread of its own: every
// control of the main panel is one host gesture and one undo step and follows automation; the
// twelve-band EQ view selects, drags, wheels and scales several bands in one gesture; the
// display follows the user and keeps its settings; meters read known signals; and the window
// opens and closes many times, even mid-drag, without leaving a gesture open, the next window
// taking its first click.

#include "Ov7WindowSession.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{
// The last argument 0 keeps a value the environment already has, and setenv still returns 0 then.
// Being a namespace-scope initialiser placed above `load`, it runs before `load` is built and
// before any test opens a plugin.
const bool dataNamed = setenv ("KV_COMMON_DATA_DIR", KV_TEST_COMMON_DATA_DIR, 0) == 0;
// Calling `load()` yields a new plugin instance: Session takes one, and the restored-state test
// makes a second one to produce a state.
const kvtest::PluginLoader load { KV_OSTAVEL7_VST3, 256 };
const char* const product = "Ostavel 7";

// Bands count from 0. As the tests use the offsets `k`: 0 is the band's state (0 off, 2 in use), 1
// its type, 3 frequency, 4 width and 5 gain.
int bandParam (int band, int k)
{
    return Ov7Params::eqBandParam (band, k);
}

// One plugin with its window and an audio thread, which plays noise unless a test passes its own
// signal. The references its accessors return belong to the open window, so they must be fetched
// again after closing and reopening.
struct Session : ov7test::Ov7WindowSession
{
    explicit Session (kvhost::AudioThread::Fill fill = kvhost::AudioThread::noise (-18.0f))
        : Ov7WindowSession (load(), ov7test::playing (std::move (fill)))
    {
    }

    EqBandView& bandView() const { return panel().getMainEqView()->getBandView(); }

    /** A band handle's centre on screen (after the view has painted it). */
    juce::Point<int> handleOf (int band) const
    {
        // Band points are stored relative to the plot area, so the plot's origin is added before
        // converting from view to screen. The result is a snapshot: it goes stale once the band
        // moves, so tests ask again before each press.
        auto& view = bandView();
        const auto& p = view.getBandPoints()[(size_t) band];
        return window->toScreen (view, view.getPlotRect().getPosition() + juce::Point<int> (p.x, p.y));
    }
};

/** Several parametric bands in use, well apart; the rest off; the EQ display shown. */
void setBands (Session& s, std::initializer_list<std::tuple<int, float, float, int>> bands)
{
    // Bands are switched off first, so handles from the default state cannot lie under a click or
    // inside a rubber band.
    for (int b = 0; b < Ov7Params::numEqBands; ++b)
        s.setPlain (bandParam (b, 0), 0.0f);
    for (const auto& [band, freq, gain, type] : bands)
    {
        s.setPlain (bandParam (band, 1), (float) type);
        s.setPlain (bandParam (band, 3), freq);
        s.setPlain (bandParam (band, 4), 1.0f);
        s.setPlain (bandParam (band, 5), gain);
        // The state goes last: by the time the view can report the band in use, its type,
        // frequency, width and gain have already been sent.
        s.setPlain (bandParam (band, 0), 2.0f);
    }
    // The view has drawn the new handles once each band's point is where its values put it.
    auto& view = s.bandView();
    // A fatal assertion returns from this helper alone. The calling test goes on unless it checks
    // HasFatalFailure(), as the loop over presses at the end of the file does.
    ASSERT_TRUE (kvhost::waitFor (
        [&]
        {
            for (const auto& [band, freq, gain, type] : bands)
                if (! view.getBandPoints()[(size_t) band].inUse)
                    return false;
            return true;
        }));
    // The wait above polls just the in-use flags, so this extra pumping gives the view time to
    // paint the handles that handleOf() reads. Clearing the log afterwards keeps these setup
    // writes out of what the test later counts as edits.
    kvhost::pump (150);
    s.log->clear();
}

juce::Array<int> selection (Session& s)
{
    // The array keeps the order of selection, which the tests compare as well as the members.
    return s.bandView().getSelectedBands();
}

/** Closes the window while keeping what the host heard. */
std::unique_ptr<kvhost::HostEditLog> closeKeepingLog (Session& s)
{
    // The log is taken out of the session before the window goes, so it is still listening while
    // the window is torn down and records the gesture ends sent then. Afterwards `s.log` is null;
    // a test that goes on with the session calls openWindow() before using it again.
    std::unique_ptr<kvhost::HostEditLog> log (s.log.release());
    s.window = nullptr;
    return log;
}
} // namespace

//==============================================================================
TEST (Ov7Window, EveryControlIsOneHostGestureAndOneUndoStep)
{
    Session s;
    ASSERT_TRUE (s.input.isOpen());
    ASSERT_TRUE (s.window->isOpen());
    auto& panel = s.panel();
    enum Kind
    {
        knob,
        button,
        combo
    };
    // `index` counts within the widget's own kind: knobs, buttons or combos. Rows with an explicit
    // `param` are buttons checked against that parameter instead of getParamIndex(). Buttons 40
    // and 42 share parameter 121, so the second starts from the value the first left and must
    // still change it.
    const struct
    {
        Kind kind;
        int index;
        int param; // -1: the widget's own binding
    } controls[] = {
        { knob, 0, -1 },    { knob, 1, -1 },     { knob, 2, -1 },     { knob, 3, -1 },     { knob, 4, -1 },
        { knob, 5, -1 },    { knob, 6, -1 },     { knob, 7, -1 },     { knob, 8, -1 },     { knob, 10, -1 },
        { knob, 11, -1 },   { knob, 12, -1 },    { knob, 13, -1 },    { knob, 14, -1 },    { knob, 15, -1 },
        { knob, 16, -1 },   { button, 1, -1 },   { button, 2, -1 },   { button, 3, -1 },   { button, 11, -1 },
        { button, 30, -1 }, { button, 31, -1 },  { button, 37, -1 },  { button, 15, 6 },   { button, 17, 66 },
        { button, 18, 72 }, { button, 32, 114 }, { button, 35, 115 }, { button, 40, 121 }, { button, 42, 121 },
        { combo, 0, -1 },   { combo, 1, -1 },    { combo, 2, -1 },    { combo, 3, -1 },    { combo, 4, -1 },
        { combo, 5, -1 },
    };
    for (const auto& c : controls)
    {
        SCOPED_TRACE (testing::Message() << "kind " << c.kind << " index " << c.index);
        // The casts give the three branches a common type, which the conditional operator needs.
        juce::Component* widget = c.kind == knob     ? static_cast<juce::Component*> (panel.knobs[c.index])
                                  : c.kind == button ? static_cast<juce::Component*> (panel.buttons[c.index])
                                                     : static_cast<juce::Component*> (&panel.getCombo (c.index));
        const int param = c.param >= 0       ? c.param
                          : c.kind == knob   ? panel.knobs[c.index]->getParamIndex()
                          : c.kind == button ? panel.buttons[c.index]->getParamIndex()
                                             : panel.getCombo (c.index).getParamIndex();
        // A widget with no binding would otherwise make value() read the parameter list at a
        // negative index.
        ASSERT_GE (param, 0);
        // Input goes to a screen position, not to the widget, so a hidden control would let the
        // click land on whatever is there instead.
        ASSERT_TRUE (kvhost::isShown (*widget));
        // Value, undo depth and log are taken afresh for each control, since the earlier ones in
        // the list have already changed all three.
        const float before = s.value (param);
        const int undo = s.undoDepth();
        s.log->clear();
        const auto centre = s.window->centreOf (*widget);
        // The direction depends on where the value stands, so that the drag has room: a knob at
        // 1.0 is pulled down 30 pixels and one at 0.0 is pushed up. A fixed direction could press
        // against an end and change nothing.
        if (c.kind == knob)
            s.input.drag (centre, centre + juce::Point<int> (0, before > 0.5f ? 30 : -30));
        else if (c.kind == button)
            s.input.click (centre);
        else
        {
            s.input.click (centre);
            auto& box = panel.getCombo (c.index);
            // The keys must wait for the popup, since before that they would not reach its list.
            // One step Up from the upper half or Down from the lower half always has an item to
            // move to, so a combo on its last item goes to the one before it.
            ASSERT_TRUE (kvhost::waitFor ([&] { return box.isPopupActive(); }));
            kvhost::pump (100);
            s.input.key (before > 0.5f ? "Up" : "Down");
            s.input.key ("Return");
        }
        // In the folded history b is a begun gesture, v its values and e its end, with a run of
        // values counted as one v. A drag of many moves thus still reads "bve", while two gestures
        // would not.
        ASSERT_TRUE (kvhost::waitFor ([&] { return s.log->folded (param) == "bve"; })) << s.log->folded (param);
        EXPECT_NE (s.value (param), before);
        // This also catches a control that writes a second parameter. edited() leaves out the
        // meter output, which can move with the audio while nobody touches the window.
        EXPECT_EQ (s.edited(), std::vector<int> { param });
        // The undo step is waited for separately because it may be recorded later than the end of
        // the gesture.
        EXPECT_TRUE (kvhost::waitFor ([&] { return s.undoDepth() == undo + 1; })) << s.undoDepth() - undo;
        EXPECT_EQ (s.log->openGestures(), 0);
        // Let the click's own double-click window pass before the next control.
        kvhost::pump (400);
    }

    // The two threshold sliders beside the dynamics meters, dragged by their thumbs.
    for (auto* slider : { &panel.getGateThreshSlider(), &panel.getCompThreshSlider() })
    {
        const int param = slider->getParamIndex();
        const float before = s.value (param);
        const int undo = s.undoDepth();
        s.log->clear();
        // The press has to land on the thumb, whose height depends on the current value: 4 pixels
        // plus its present offset, at half the slider's width. That is why it is worked out for
        // each slider just before its drag.
        const auto thumb = s.window->toScreen (*slider, { slider->getWidth() / 2, 4 + slider->getThumbOffset() });
        s.input.drag (thumb, thumb + juce::Point<int> (0, before > 0.5f ? 25 : -25));
        ASSERT_TRUE (kvhost::waitFor ([&] { return s.log->folded (param) == "bve"; }))
            << param << ": " << s.log->folded (param);
        EXPECT_NE (s.value (param), before);
        EXPECT_EQ (s.edited(), std::vector<int> { param });
        EXPECT_TRUE (kvhost::waitFor ([&] { return s.undoDepth() == undo + 1; }));
        kvhost::pump (400);
    }
}

// Values are written here with setValue(), as automation does, whereas setPlain() goes through
// setValueNotifyingHost(). The controls therefore have to pick the change up from the parameter
// itself.
TEST (Ov7Window, HostAutomationMovesTheControls)
{
    Session s;
    auto& panel = s.panel();
    for (int k : { 0, 6, 7, 8, 10, 13, 14, 16 })
    {
        const int param = panel.knobs[k]->getParamIndex();
        // Two targets far apart guarantee at least one real move whatever the knob's starting
        // value: if it already stood at 0.2, the step to 0.8 still has to show.
        for (float target : { 0.2f, 0.8f })
        {
            s.param (param).setValue (target);
            // The knob is compared with what the parameter now reports, not with `target`, so a
            // parameter that rounds the written value still passes.
            EXPECT_TRUE (
                kvhost::waitFor ([&] { return std::abs (panel.knobs[k]->getValue() - s.value (param)) < 1e-6; }))
                << "knob " << k << " at " << target;
        }
    }
    for (int b : { 1, 2, 11, 30, 31, 37 })
    {
        const int param = panel.buttons[b]->getParamIndex();
        for (float target : { 1.0f, 0.0f })
        {
            s.param (param).setValue (target);
            EXPECT_TRUE (kvhost::waitFor ([&] { return panel.buttons[b]->getToggleState() == (target > 0.5f); }))
                << "button " << b;
        }
    }
    for (int c : { 0, 3, 4 })
    {
        const int param = panel.getCombo (c).getParamIndex();
        s.param (param).setValue (1.0f);
        // Normalised 1.0 is the top of the range, so the last item must be selected: index 3 in a
        // list of four.
        EXPECT_TRUE (kvhost::waitFor (
            [&] { return panel.getCombo (c).getSelectedItemIndex() == panel.getCombo (c).getNumItems() - 1; }))
            << "combo " << c;
    }
    auto& threshold = panel.getCompThreshSlider();
    // The parameter number is written out rather than read from the slider, so this also checks
    // that the slider is bound to parameter 95.
    s.param (95).setValue (0.25f);
    EXPECT_TRUE (kvhost::waitFor ([&] { return std::abs (threshold.getValue() - 0.25f) < 1e-6f; }));
    // The host heard nothing back from the window: automation is not an edit.
    EXPECT_TRUE (s.edited().empty());
}

//==============================================================================
TEST (Ov7Window, ShiftSelectsARangeCtrlTogglesAndARubberBandCollects)
{
    Session s;
    setBands (s, { { 0, 100.0f, 6.0f, 0 },
                   { 1, 300.0f, -6.0f, 0 },
                   { 2, 1000.0f, 3.0f, 0 },
                   { 3, 3000.0f, 0.0f, 0 },
                   { 4, 8000.0f, -3.0f, 0 } });
    auto& view = s.bandView();

    s.input.click (s.handleOf (3));
    ASSERT_TRUE (kvhost::waitFor ([&] { return view.getCurBand() == 3; }));
    // Shift: the current band first, the bands between by frequency, then the one clicked.
    s.input.click (s.handleOf (0), kvhost::XInput::shift);
    ASSERT_TRUE (kvhost::waitFor ([&] { return selection (s).size() == 4; }));
    // Band 3 was current and band 0 is clicked. Between 3000 Hz and 100 Hz lie band 1 (300 Hz) and
    // band 2 (1000 Hz), added in rising frequency, which gives 3, 1, 2, 0. Band 4 at 8000 Hz is
    // outside the range and stays out.
    EXPECT_EQ (selection (s), (juce::Array<int> { 3, 1, 2, 0 }));
    EXPECT_EQ (view.getCurBand(), 3);
    EXPECT_TRUE (s.panel().isMultiSelect());
    kvhost::pump (400);

    // Ctrl: out and in again; a band toggled in becomes current.
    s.input.click (s.handleOf (1), kvhost::XInput::ctrl);
    ASSERT_TRUE (kvhost::waitFor ([&] { return ! selection (s).contains (1); }));
    kvhost::pump (400);
    s.input.click (s.handleOf (4), kvhost::XInput::ctrl);
    ASSERT_TRUE (kvhost::waitFor ([&] { return selection (s).contains (4); }));
    EXPECT_EQ (view.getCurBand(), 4);
    // Taking band 1 out of 3, 1, 2, 0 leaves the others in their order, and band 4 is appended at
    // the end.
    EXPECT_EQ (selection (s), (juce::Array<int> { 3, 2, 0, 4 }));
    kvhost::pump (400);

    // A click on empty space clears; a rubber band around two handles selects them in band order.
    const auto plot = view.getPlotRect();
    // Five pixels inside the plot's top left corner is clear of the five handles, the nearest in
    // frequency being at 100 Hz.
    const auto empty = s.window->toScreen (view, { plot.getX() + 5, plot.getY() + 5 });
    s.input.click (empty);
    ASSERT_TRUE (kvhost::waitFor ([&] { return selection (s).isEmpty(); }));
    EXPECT_EQ (view.getCurBand(), -1);
    kvhost::pump (400);
    const auto a = s.handleOf (2), b = s.handleOf (1);
    const int top = plot.getY() + 4;
    // withX() replaces the converted x, so the 0 is a placeholder and just the height comes from
    // the view. The band runs nearly the full plot height and 15 pixels past the two handles on
    // each side, so their gains do not matter and bands 0 and 3 stay outside. It is drawn from
    // right to left, so a selection in order of encounter would give 2, 1.
    const auto from = s.window->toScreen (view, { 0, top }).withX (std::max (a.x, b.x) + 15);
    const auto to = s.window->toScreen (view, { 0, plot.getBottom() - 4 }).withX (std::min (a.x, b.x) - 15);
    s.input.drag (from, to);
    ASSERT_TRUE (kvhost::waitFor ([&] { return selection (s).size() == 2; }));
    EXPECT_EQ (selection (s), (juce::Array<int> { 1, 2 }));
    // Selection alone is no edit.
    EXPECT_TRUE (s.edited().empty()) << testing::PrintToString (s.edited());
}

TEST (Ov7Window, DraggingSeveralBandsIsOneGesture)
{
    Session s;
    setBands (s, { { 1, 200.0f, 4.0f, 0 }, { 5, 2000.0f, 2.0f, 0 }, { 8, 6000.0f, -2.0f, 0 } });
    s.input.click (s.handleOf (1));
    kvhost::pump (400);
    s.input.click (s.handleOf (5), kvhost::XInput::ctrl);
    ASSERT_TRUE (kvhost::waitFor ([&] { return selection (s).size() == 2; }));
    kvhost::pump (400);
    const float f1 = s.value (bandParam (1, 3)), f5 = s.value (bandParam (5, 3)), f8 = s.value (bandParam (8, 3));
    const int undo = s.undoDepth();
    s.log->clear();
    const auto from = s.handleOf (5);
    s.input.drag (from, from + juce::Point<int> (40, 0));
    // No gesture is open before the drag has been handled either, so the wait also asks for
    // recorded events on band 5's frequency.
    ASSERT_TRUE (
        kvhost::waitFor ([&] { return s.log->openGestures() == 0 && ! s.log->folded (bandParam (5, 3)).empty(); }));
    // Both frequencies moved by the same normalised step; the third band stayed.
    const float d1 = s.value (bandParam (1, 3)) - f1, d5 = s.value (bandParam (5, 3)) - f5;
    // This lower bound gives the next check its meaning: two bands that had not moved at all would
    // also differ by the same step.
    EXPECT_GT (d5, 0.02f);
    EXPECT_NEAR (d1, d5, 1e-4f);
    EXPECT_EQ (s.value (bandParam (8, 3)), f8);
    // One gesture over the selected bands' frequency, width and gain: each begun and ended once.
    for (int band : { 1, 5 })
        for (int k = 3; k <= 5; ++k)
        {
            const auto events = s.log->folded (bandParam (band, k));
            // "be" is accepted because the drag is purely horizontal: width and gain belong to the
            // gesture but need not change.
            EXPECT_TRUE (events == "bve" || events == "be") << band << " " << k << ": " << events;
        }
    EXPECT_TRUE (s.log->folded (bandParam (8, 3)).empty());
    // Six parameters are held by the gesture, yet undo must gain a single step.
    EXPECT_TRUE (kvhost::waitFor ([&] { return s.undoDepth() == undo + 1; })) << s.undoDepth() - undo;
}

TEST (Ov7Window, TheWheelWidensBandwidthsAndSteepensShelvesOfTheSelection)
{
    Session s;
    setBands (s, { { 2, 400.0f, 5.0f, 0 }, { 6, 4000.0f, 3.0f, 1 } }); // a peak and a low shelf
    s.input.click (s.handleOf (2));
    kvhost::pump (400);
    s.input.click (s.handleOf (6), kvhost::XInput::ctrl);
    ASSERT_TRUE (kvhost::waitFor ([&] { return selection (s).size() == 2; }));
    kvhost::pump (400);
    const float w2 = s.value (bandParam (2, 4)), w6 = s.value (bandParam (6, 4));
    const int undo = s.undoDepth();
    s.log->clear();
    s.input.wheel (s.handleOf (6), 2);
    ASSERT_TRUE (kvhost::waitFor ([&] { return s.value (bandParam (2, 4)) > w2; }));
    EXPECT_LT (s.value (bandParam (6, 4)), w6);
    // The same wheel turn is applied with opposite signs: if the peak's normalised width rises by
    // 0.04, the shelf's value must fall by 0.04.
    EXPECT_NEAR (s.value (bandParam (2, 4)) - w2, w6 - s.value (bandParam (6, 4)), 1e-3f);
    EXPECT_EQ (s.log->openGestures(), 0);
    // Two wheel steps may be recorded as one undo step or as several, so any growth is accepted.
    EXPECT_GT (s.undoDepth(), undo);
}

TEST (Ov7Window, AVerticalDragScalesTheSelectedGainsAroundZero)
{
    Session s;
    setBands (s, { { 3, 500.0f, -6.0f, 0 }, { 7, 5000.0f, 3.0f, 0 } });
    s.input.click (s.handleOf (7));
    kvhost::pump (400);
    s.input.click (s.handleOf (3), kvhost::XInput::ctrl); // the band below 0 dB is current
    // The drag scales by the current band's position, so it matters that band 3, clicked last, has
    // become current.
    ASSERT_TRUE (kvhost::waitFor ([&] { return selection (s).size() == 2 && s.bandView().getCurBand() == 3; }));
    kvhost::pump (400);
    // Up by 20 pixels from a press 100 or fewer pixels from the 0 dB line: both gains scale by
    // (100 - 20) / 100 towards 0 dB and keep their signs.
    const auto from = s.handleOf (3);
    s.input.drag (from, from + juce::Point<int> (0, -20), kvhost::XInput::none, 4);
    // The gain must also have left -6 dB by more than 0.1, since no gesture is open before the
    // drag arrives either.
    ASSERT_TRUE (kvhost::waitFor (
        [&] { return s.log->openGestures() == 0 && std::abs (s.plainOf (bandParam (3, 5)) + 6.0f) > 0.1f; }));
    const float g3 = s.plainOf (bandParam (3, 5)), g7 = s.plainOf (bandParam (7, 5));
    // With a factor of 0.8, -6 dB becomes -4.8 dB and 3 dB becomes 2.4 dB. Their ratio stays -6 /
    // 3 = -2, which adding the same number of dB to both would not preserve.
    EXPECT_NEAR (g3, -4.8f, 0.15f);
    EXPECT_NEAR (g7, 2.4f, 0.1f);
    EXPECT_NEAR (g3 / g7, -2.0f, 0.1f);
}

//==============================================================================
TEST (Ov7Window, DisplaysFollowTheUserAndComeBackWithTheWindow)
{
    Session s;
    auto& panel = s.panel();
    // Gives the first visible display of the six, or -1 when none is. It holds a reference to this
    // window's panel, so it must not be called once the window has been closed below.
    auto shown = [&panel]
    {
        for (int t = 0; t < 6; ++t)
            if (panel.getDisplayView (t)->isVisible())
                return t;
        return -1;
    };
    EXPECT_EQ (shown(), 2);
    // Display 2 is already showing, so it comes last and every click has a change to make. Display
    // t is chosen by button 5 + t, which is why button 8 further down brings up display 3.
    for (int t : { 0, 1, 3, 4, 5, 2 })
    {
        s.input.click (s.window->centreOf (*panel.buttons[5 + t]));
        EXPECT_TRUE (kvhost::waitFor ([&] { return shown() == t; })) << t;
        EXPECT_TRUE (panel.buttons[5 + t]->getToggleState());
        kvhost::pump (300);
    }
    // A section's click area picks its dynamics tab; controls switch to their display.
    s.input.click (s.window->toScreen (panel.getGateTabClick(), { 60, 20 }));
    EXPECT_TRUE (kvhost::waitFor ([&] { return shown() == 0 && panel.getGatePresetBox().isVisible(); }));
    kvhost::pump (300);
    s.input.click (s.window->centreOf (*panel.knobs[11]));
    EXPECT_TRUE (kvhost::waitFor ([&] { return shown() == 5; }));
    kvhost::pump (300);
    s.input.click (s.window->centreOf (*panel.knobs[8]));
    EXPECT_TRUE (kvhost::waitFor ([&] { return shown() == 2; }));
    kvhost::pump (300);
    s.input.click (s.window->toScreen (panel.getCompTabClick(), { 60, 20 }));
    EXPECT_TRUE (kvhost::waitFor ([&] { return shown() == 3 && panel.getCompPresetBox().isVisible(); }));
    kvhost::pump (300);

    // The large EQ shows an EQ display over the dynamics section.
    s.input.click (s.window->centreOf (*panel.buttons[21]));
    EXPECT_TRUE (kvhost::waitFor ([&] { return shown() == 2; }));
    EXPECT_EQ (panel.getDisplayView (2)->getBounds(), juce::Rectangle<int> (19, 55, 918, 469));
    EXPECT_FALSE (panel.knobs[0]->isVisible());
    EXPECT_TRUE (s.editor().isShowingLargeEqBackground());

    // Settings outlive the window.
    s.closeWindow();
    s.openWindow();
    // Closing destroyed the old panel, and `panel` and `shown` refer to it. From here on the new
    // window's panel is asked directly.
    auto& again = s.panel();
    EXPECT_TRUE (again.getDisplayView (2)->isVisible());
    EXPECT_EQ (again.getDisplayView (2)->getBounds(), juce::Rectangle<int> (19, 55, 918, 469));
    s.input.click (s.window->centreOf (*again.buttons[21]));
    EXPECT_TRUE (kvhost::waitFor ([&] { return again.knobs[0]->isVisible(); }));
    // Back in the normal layout the stored compressor dynamics come back with the next reopening.
    s.input.click (s.window->centreOf (*again.buttons[8]));
    EXPECT_TRUE (kvhost::waitFor ([&] { return again.getDisplayView (3)->isVisible(); }));
    s.closeWindow();
    s.openWindow();
    EXPECT_TRUE (s.panel().getDisplayView (3)->isVisible());
    EXPECT_TRUE (s.panel().getCompPresetBox().isVisible());
}

TEST (Ov7Window, WithoutAutomaticSwitchingClicksKeepTheDisplay)
{
    // The preference is written before the session exists, because the session's constructor opens
    // the window that has to find it.
    kvtest::writePrefs (product, { { "AutoDisp", "0" } });
    Session s;
    auto& panel = s.panel();
    ASSERT_TRUE (panel.getDisplayView (2)->isVisible());
    // Knob 11 and the gate's click area are the ones that changed the display in the test above,
    // so they would show a switch if one still happened.
    for (auto* c : { static_cast<juce::Component*> (panel.knobs[11]), static_cast<juce::Component*> (panel.knobs[0]),
                     static_cast<juce::Component*> (&panel.getGateTabClick()) })
    {
        s.input.click (s.window->centreOf (*c));
        // That nothing changes cannot be waited for, so the window gets a fixed time in which it
        // could have switched before the display is checked.
        kvhost::pump (300);
        EXPECT_TRUE (panel.getDisplayView (2)->isVisible());
    }
    // The section click area still picks the gate's controls.
    EXPECT_TRUE (kvhost::waitFor ([&] { return panel.getGatePresetBox().isVisible(); }));
}

//==============================================================================
TEST (Ov7Window, MetersReadASineAtItsLevelAndTheReadoutsReset)
{
    Session s (kvhost::AudioThread::sine (997.0, -20.0f, 48000.0));
    // The strip neutral: every module and the EQ off but a compressor that never reduces.
    for (int enable : { 3, 78, 108, 112, 1 })
        s.param (enable).setValueNotifyingHost (0.0f);
    // A threshold of 0 dB lies 20 dB above the sine, so the compressor can be switched on, keeping
    // its own meters running, without altering the level.
    s.setPlain (Ov7Params::firstComp + 2, 0.0f);
    s.param (Ov7Params::compEnable).setValueNotifyingHost (1.0f);
    s.audio->waitForBlocks (40);
    auto& panel = s.panel();
    s.editor().resetPeakHold (2); // what played before the strip was neutral
    using E = Ov7EditComp;
    // The sine's peak is -20 dB and the strip passes it unchanged, so input and output must read
    // the same.
    for (int v : { E::inPeakL, E::inPeakR, E::outPeakL, E::outPeakR })
        EXPECT_TRUE (kvhost::waitFor ([&] { return std::abs (panel.getMeterValue (v).getValue() + 20.0f) < 0.15f; }))
            << v << " reads " << panel.getMeterValue (v).getValue();
    // A sine's RMS lies 20 log10(√2), about 3.01 dB, below its peak: -20 - 3.01 = -23.01.
    EXPECT_TRUE (
        kvhost::waitFor ([&] { return std::abs (panel.getMeterValue (E::outRmsL).getValue() + 23.01f) < 0.15f; }));
    EXPECT_TRUE (
        kvhost::waitFor ([&] { return std::abs (panel.getReadout (E::outReadoutL).getHeldValue() + 20.0f) < 0.15f; }));

    // With the audio stopped, a click on the output readouts clears them.
    s.audio = nullptr;
    kvhost::pump (200);
    s.input.click (s.window->centreOf (panel.getPeakResetArea (2)));
    EXPECT_TRUE (kvhost::waitFor ([&] { return panel.getReadout (E::outReadoutL).getHeldValue() == -144.0f; }));
    EXPECT_EQ (panel.getReadout (E::outReadoutR).getHeldValue(), -144.0f);
    // A plain click clears its own group alone, so the compressor's input readout must still hold
    // the sine's -20 dB. The Shift click below is judged by this same readout.
    EXPECT_NEAR (panel.getReadout (E::compInReadout).getHeldValue(), -20.0f, 1.0f);
    kvhost::pump (400);
    // Shift clears every group.
    s.input.click (s.window->centreOf (panel.getPeakResetArea (0)), kvhost::XInput::shift);
    EXPECT_TRUE (kvhost::waitFor ([&] { return panel.getReadout (E::compInReadout).getHeldValue() == -144.0f; }));
}

TEST (Ov7Window, TheAttenMeterReportsTheCompressorsReduction)
{
    Session s (kvhost::AudioThread::sine (997.0, -10.0f, 48000.0));
    // The meter output sits one past the module's own parameters, at the index that edited()
    // filters out. The name is asserted so that a shifted list fails here rather than in the
    // readings below.
    const int atten = Ov7Params::numParams;
    ASSERT_EQ (s.param (atten).getName (64), "Atten Meter");
    s.setPlain (Ov7Params::firstComp + 2, -40.0f);
    s.setPlain (Ov7Params::firstComp + 3, 10.0f);
    s.param (Ov7Params::compEnable).setValueNotifyingHost (1.0f);
    // The meter reads 1 - 10^(gain / 20): 0 with no reduction and about 0.5 at -6 dB. Passing 0.5
    // therefore takes a little more than 6 dB of reduction.
    ASSERT_TRUE (kvhost::waitFor ([&] { return s.value (atten) > 0.5f; })) << s.value (atten);
    auto& panel = s.panel();
    // The two readings are taken at different moments while audio runs, hence the wide tolerance.
    EXPECT_NEAR (s.value (atten),
                 1.0f - std::pow (10.0f, panel.getMeterValue (Ov7EditComp::compGain).getValue() / 20.0f), 0.05f);
    // And falls back when the compressor stops reducing.
    s.param (Ov7Params::compEnable).setValueNotifyingHost (0.0f);
    // By the same formula, 0.05 corresponds to less than about 0.45 dB of reduction.
    EXPECT_TRUE (kvhost::waitFor ([&] { return s.value (atten) < 0.05f; })) << s.value (atten);
}

TEST (Ov7Window, FollowsARestoredStateAndANewSampleRate)
{
    Session s;
    auto& panel = s.panel();
    // A state with the gate on, a louder output and band 2 boosted.
    juce::MemoryBlock state;
    {
        // The state comes from a separate instance, so the session's plugin and log see nothing
        // until the restore. That instance is destroyed at the end of the block, while the bytes
        // live on in `state`.
        auto other = load();
        other->getParameters()[Ov7Params::gateEnable]->setValue (1.0f);
        other->getParameters()[2]->setValue (0.75f);
        other->getParameters()[bandParam (2, 5)]->setValue (0.8f);
        other->getStateInformation (state);
    }
    s.plugin->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (kvhost::waitFor ([&] { return panel.buttons[1]->getToggleState(); }));
    EXPECT_TRUE (kvhost::waitFor ([&] { return std::abs (panel.knobs[14]->getValue() - 0.75) < 1e-4; }));
    EXPECT_TRUE (kvhost::waitFor ([&] { return std::abs (s.value (bandParam (2, 5)) - 0.8f) < 1e-4f; }));
    // The restore is no edit of the window's: no gesture reached the host.
    for (int i : s.log->touched())
        EXPECT_EQ (s.log->folded (i).find ('b'), std::string::npos) << i;

    // The host stops, prepares at another rate and block size, and plays again.
    s.audio = nullptr;
    // The audio thread has to be gone before resources are released, as it calls into the plugin.
    // The new thread is then built with the same rate and block size that were just prepared.
    s.plugin->releaseResources();
    s.plugin->prepareToPlay (96000.0, 1024);
    s.audio = std::make_unique<kvhost::AudioThread> (*s.plugin, 1024, 96000.0, kvhost::AudioThread::noise (-18.0f));
    ASSERT_TRUE (s.audio->waitForBlocks (20));
    kvhost::pump (300);
    // Meters and spectra keep reading the rebuilt graph.
    EXPECT_TRUE (kvhost::waitFor ([&] { return panel.getMeterValue (Ov7EditComp::outPeakL).getValue() > -60.0f; }));
    EXPECT_EQ (s.bandView().getGrid().sampleRate, 96000.0f);
    EXPECT_EQ (s.log->openGestures(), 0);
}

//==============================================================================
TEST (Ov7Window, OpensAndClosesManyTimesWithAudioAndAutomationRunning)
{
    kvtest::expectWindowOpensAndClosesWhileAudioAndAutomationRun (load, { 2, 9, 11, 80, 95, 109, 113, 116, 121 }, 12,
                                                                  40);
}

TEST (Ov7Window, ClosingMidDragOverAKnobEndsItsGesture)
{
    Session s;
    s.log->clear();
    auto& knob = *s.panel().knobs[14];
    // The index is copied now because the knob is destroyed with the window, and it is needed
    // afterwards to query the log.
    const int param = knob.getParamIndex();
    const auto centre = s.window->centreOf (knob);
    s.input.press (centre);
    s.input.dragTo (centre + juce::Point<int> (0, -30));
    // "bv" proves that the gesture is really open when the window closes; without this wait the
    // close might come before the drag was handled and the test would show nothing.
    ASSERT_TRUE (kvhost::waitFor ([&] { return s.log->folded (param) == "bv"; })) << s.log->folded (param);
    auto heard = closeKeepingLog (s);
    EXPECT_EQ (heard->openGestures(), 0);
    EXPECT_EQ (heard->folded (param), "bve");
    // The pointer button is still down after the close, so it is let go here to keep the next test
    // from starting with it held.
    s.input.release();
}

TEST (Ov7Window, ClosingMidDragOverAnEqBandEndsItsGesture)
{
    Session s;
    setBands (s, { { 4, 1000.0f, 0.0f, 0 } });
    s.log->clear();
    const auto handle = s.handleOf (4);
    s.input.press (handle);
    // The diagonal move changes frequency and gain together; the frequency parameter stands for
    // the whole gesture in the checks below.
    s.input.dragTo (handle + juce::Point<int> (20, -20));
    ASSERT_TRUE (kvhost::waitFor ([&] { return s.log->folded (bandParam (4, 3)) == "bv"; }))
        << s.log->folded (bandParam (4, 3)) << testing::PrintToString (s.edited());
    auto heard = closeKeepingLog (s);
    EXPECT_EQ (heard->openGestures(), 0);
    EXPECT_EQ (heard->folded (bandParam (4, 3)), "bve");
    s.input.release();
}

TEST (Ov7Window, TheNextWindowTakesItsFirstClickAfterOneClosedMidPress)
{
    // A host closes the window while the mouse button is down; the button comes up where no
    // window hears it.
    const struct
    {
        const char* what;
        // Each function leaves the mouse button down and returns once the window has reacted to
        // the press. They return void, as fatal assertions require.
        std::function<void (Session&)> press;
    } presses[] = {
        { "a knob dragged",
          [] (Session& s)
          {
              auto& knob = *s.panel().knobs[14];
              const auto centre = s.window->centreOf (knob);
              s.input.press (centre);
              s.input.dragTo (centre + juce::Point<int> (0, -30));
              ASSERT_TRUE (kvhost::waitFor ([&] { return s.log->folded (knob.getParamIndex()) == "bv"; }));
          } },
        { "an EQ band dragged",
          [] (Session& s)
          {
              setBands (s, { { 4, 1000.0f, 0.0f, 0 } });
              const auto handle = s.handleOf (4);
              s.input.press (handle);
              s.input.dragTo (handle + juce::Point<int> (20, -20));
              ASSERT_TRUE (kvhost::waitFor ([&] { return s.log->folded (bandParam (4, 3)) == "bv"; }));
          } },
        { "a button held still",
          [] (Session& s)
          {
              auto& button = *s.panel().buttons[2];
              s.input.press (s.window->centreOf (button));
              // A button that is merely held has no value change to look for, so its drawn state
              // shows that the press arrived.
              ASSERT_TRUE (kvhost::waitFor ([&] { return button.getState() == juce::Button::buttonDown; }));
          } },
    };
    for (const auto& p : presses)
    {
        SCOPED_TRACE (p.what);
        Session s;
        p.press (s);
        // A fatal assertion inside `press` leaves just that function, so the test has to stop here
        // itself; otherwise it would go on without the press it is about.
        if (testing::Test::HasFatalFailure())
            return;
        auto heard = closeKeepingLog (s);
        // Let go between the two windows, so neither the closed one nor the next one receives the
        // release.
        s.input.release();
        EXPECT_EQ (heard->openGestures(), 0);

        s.openWindow();
        ASSERT_TRUE (s.window->isOpen());
        auto& gate = *s.panel().buttons[1];
        const int param = gate.getParamIndex();
        const float before = s.value (param);
        s.input.click (s.window->centreOf (gate));
        // There is one click and no retry: a second click would hide a first one that was
        // swallowed as the tail of the earlier press.
        EXPECT_TRUE (kvhost::waitFor ([&] { return s.log->folded (param) == "bve"; })) << s.log->folded (param);
        EXPECT_NE (s.value (param), before);
    }
}
