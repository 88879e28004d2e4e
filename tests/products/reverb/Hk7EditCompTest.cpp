// Halvesk 7's main edit component in process: the normal and the detailed layout, the
// damping-view choice, every control as one host gesture and one undo step, the tempo-sync
// pairs with their note memory and menu, the lock and view menu, host automation reaching the
// controls and repainting only the displays it concerns, and the meters.

#include "Hk7EditorTestSupport.h"

using namespace hk7test;
using namespace HkParams;

namespace
{
// The member order matters: gui is built first and destroyed last, and the editor is declared
// after the processor it refers to, so the window closes before its processor goes and JUCE is
// still running for both.
struct Fixture
{
    explicit Fixture (bool detailed = false, bool dampingView = true)
    {
        p = makeProcessor();
        // Both preferences are written before the window opens, so the fixture tests the layout
        // the constructor builds from them, with no later switch involved.
        p->setDetailedView (detailed);
        p->setViewFlag (dampingView);
        editor = std::make_unique<OpenEditor> (*p);
    }
    Hk7EditComp& comp() { return editor->comp(); }
    Hk7Editor& window() { return **editor; }

    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<Hk7Processor> p;
    std::unique_ptr<OpenEditor> editor;
};

// The layout tables keep just the top left corner of a knob, since the knobs share one size. Two
// views of the same knob differ in position alone.
juce::Rectangle<int> knobRect (juce::Point<int> at)
{
    return { at.x, at.y, Hk7Layout::knobSize, Hk7Layout::knobSize };
}

/** What one view shows, checked against every table of the layout. */
void expectLayout (Hk7EditComp& c, bool detailed, bool dampingView)
{
    using namespace Hk7Layout;
    // Rows below numNormalKnobs must show in both views, the later ones in the detailed view
    // alone. A hidden row ends at the continue, so its bounds are not compared with a table entry
    // that does not apply to the view.
    for (int i = 0; i < numKnobs; ++i)
    {
        const bool shown = i < numNormalKnobs || detailed;
        EXPECT_EQ (c.getKnob (i).isVisible(), shown) << "knob " << i;
        EXPECT_EQ (c.getValueBox (i).isVisible(), shown) << "box " << i;
        EXPECT_EQ (c.getKnobLabel (i).isVisible(), shown) << "label " << i;
        if (! shown)
            continue;
        const auto at = detailed ? knobs[i].detailed : knobs[i].normal;
        EXPECT_EQ (c.getKnob (i).getBounds(), knobRect (at)) << "knob " << i;
        // Box and label hang off the knob's corner. For a knob at (100, 200) the box is (36, 206,
        // 64, 24), its right edge touching the knob at x = 100, and the label's text box is (36,
        // 193, 64, 13), ending at y = 206 where the box starts. Moving a knob in the table
        // therefore moves its box and label too.
        EXPECT_EQ (c.getValueBox (i).getBounds(), juce::Rectangle<int> (at.x - 64, at.y + 6, 64, 24)) << i;
        EXPECT_EQ (c.getKnobLabel (i).getTextBox(), juce::Rectangle<int> (at.x - 64, at.y - 7, 64, 13)) << i;
        // The label holds its whole text: the box grown where the text is wider or taller.
        EXPECT_TRUE (c.getKnobLabel (i).getBounds().contains (c.getKnobLabel (i).getTextBox())) << i;
    }
    for (int i = 0; i < numButtons; ++i)
    {
        // The envelope's sync pair is the one pair of buttons that the normal view hides. The
        // other rows must be visible in both views.
        const bool shown = detailed || (i != envClock && i != envNote);
        EXPECT_EQ (c.getButton (i).isVisible(), shown) << "button " << i;
        if (shown)
        {
            EXPECT_EQ (c.getButton (i).getBounds(), detailed ? buttons[i].detailed : buttons[i].normal) << i;
        }
    }
    for (int i = 0; i < numCombos; ++i)
        EXPECT_EQ (c.getCombo (i).getBounds(), detailed ? combos[i].detailed : combos[i].normal) << "combo " << i;
    for (int i = 0; i < numSectionLabels; ++i)
    {
        const auto& b = detailed ? sectionLabels[i].detailed : sectionLabels[i].normal;
        // The first five section labels belong to both views. Visibility is checked for each row,
        // but an empty rectangle in the table means there is no position to compare, so the text
        // box check is skipped.
        EXPECT_EQ (c.getSectionLabel (i).isVisible(), i < 5 || detailed) << "section " << i;
        if (! b.isEmpty())
        {
            EXPECT_EQ (c.getSectionLabel (i).getTextBox(), b) << "section " << i;
        }
    }
    // In the normal view the damping choice has no effect here and the five entries are all true.
    // In the detailed view panels 0 and 1 share space with panel 2 by choice: detailed with
    // dampingView false gives false, false, true, true, false.
    const bool panelShown[numPanels] = { ! detailed || dampingView, ! detailed || dampingView,
                                         ! detailed || ! dampingView, true, ! detailed };
    for (int k = 0; k < numPanels; ++k)
    {
        EXPECT_EQ (c.getPanel (k).isVisible(), panelShown[k]) << "panel " << k;
        if (panelShown[k])
        {
            EXPECT_EQ (c.getPanel (k).getBounds(), detailed ? panelDetailed[k] : panelNormal[k]) << "panel " << k;
        }
    }
    for (int m = 0; m < numMeters; ++m)
    {
        const auto& b = detailed ? meters[m].detailed : meters[m].normal;
        // An empty rectangle is how the table says that a view has no such meter, so the meter
        // must then be hidden as well as unplaced.
        EXPECT_EQ (c.getMeter (m).isVisible(), ! b.isEmpty()) << "meter " << m;
        if (! b.isEmpty())
        {
            EXPECT_EQ (c.getMeter (m).getBounds(), b) << "meter " << m;
        }
    }
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (c.getMeterAxis (k).isVisible(), detailed);
    EXPECT_EQ (c.getEnvThreshSlider().isVisible(), detailed);
    EXPECT_EQ (c.getDuckThreshSlider().isVisible(), detailed);
    // The read-outs sit centred 23 pixels above their bars, the axis between them.
    const int y = detailed ? 98 : 174;
    EXPECT_EQ (c.getPeakText (0).getBounds(), juce::Rectangle<int> (886, y, 30, 17));
    EXPECT_EQ (c.getPeakText (1).getBounds(), juce::Rectangle<int> (934, y, 30, 17));
    // The reset area covers both read-outs in one piece: it runs from 886 to 964, which is where
    // the second read-out ends (934 + 30).
    EXPECT_EQ (c.getPeakReset().getBounds(), juce::Rectangle<int> (886, y, 78, 17));
    const auto out = c.getMeter (outLeft).getBounds();
    // The axis is placed relative to the left output bar, reaching 6 pixels past it at the top and
    // at the bottom, hence the 12 added to the height. This holds in both views because the bar's
    // bounds are read from the component.
    EXPECT_EQ (c.getOutputAxis().getBounds(), juce::Rectangle<int> (910, out.getY() - 6, 30, out.getHeight() + 12));
}
} // namespace

// Windows opened in a view and one window switched between views go through the same expectLayout
// checks, so a layout that is right on opening but leaves something stale after a switch would
// fail.
TEST (Hk7EditCompLayout, NormalAndDetailedViewsPlaceEveryPart)
{
    {
        Fixture f;
        expectLayout (f.comp(), false, true);
    }
    for (bool damping : { true, false })
    {
        Fixture f (true, damping);
        expectLayout (f.comp(), true, damping);
    }
    // Switching the view through its menu lays the window out again in place.
    Fixture f;
    // Choice 2 asks for the detailed view and choice 1 for the normal one. The damping flag keeps
    // the fixture's default of true throughout, which is why both later calls to expectLayout pass
    // true.
    f.comp().applyViewChoice (2);
    EXPECT_TRUE (f.p->getDetailedView());
    EXPECT_TRUE (f.window().showsDetailedBackground());
    expectLayout (f.comp(), true, true);
    f.comp().applyViewChoice (1);
    EXPECT_FALSE (f.window().showsDetailedBackground());
    expectLayout (f.comp(), false, true);
}

// Presses on the component's areas, clicks reported by its widgets and a real slider drag are the
// three ways in which the choice between time response and damping is tested here.
TEST (Hk7EditCompLayout, DetailedViewAreasAndWidgetsChooseTimeResponseOrDamping)
{
    Fixture f (true, true);
    auto& c = f.comp();
    struct Press
    {
        juce::Point<int> at;
        // The flag expected after the press: true for the damping displays, false for the time
        // response.
        bool damping;
    };
    // Inside each area, in the order of the table; the edges are [x, x + w).
    for (const Press& press : { Press { { 15, 52 }, false }, Press { { 15, 229 }, true }, Press { { 252, 226 }, false },
                                Press { { 625, 300 }, true }, Press { { 700, 100 }, false },
                                Press { { 862, 434 }, true }, Press { { 392, 600 }, false } })
    {
        clickOn (c, press.at);
        // The table alternates, starting from the fixture's true: false, true, false and so on.
        // Each press therefore has to flip the flag, and a press that did nothing could not pass
        // by luck.
        EXPECT_EQ (f.p->getViewFlag(), press.damping) << press.at.toString();
        EXPECT_EQ (c.getTimeResponse().isVisible(), ! press.damping);
        EXPECT_EQ (c.getEarlyDamping().isVisible(), press.damping);
    }
    // A press outside every area leaves the choice.
    clickOn (c, { 900, 600 });
    // The last press in the table left the flag at false, so false here means unchanged.
    EXPECT_FALSE (f.p->getViewFlag());

    struct Widget
    {
        juce::Component* widget;
        int choice; // -1 leaves it
    };
    const Widget widgets[] = {
        { &c.getButton (Hk7Layout::dryClock), 0 },
        { &c.getButton (Hk7Layout::wetNote), -1 },
        { &c.getButton (Hk7Layout::envSwitch), 0 },
        { &c.getButton (Hk7Layout::duckSwitch), -1 },
        { &c.getKnob (3), 0 },
        { &c.getKnob (12), 1 },
        { &c.getKnob (21), 0 },
        { &c.getKnob (25), -1 },
        { &c.getValueBox (17), -1 },
        { &c.getValueBox (5), 0 },
        { &c.getCombo (1), 0 },
    };
    // Each widget is tried from both starting values, since one start could not tell a widget that
    // leaves the flag from one that sets it to the value it already had. With choice 0, a start of
    // true must end as false; with -1, both starts must survive.
    for (const Widget& w : widgets)
        for (bool before : { false, true })
        {
            f.p->setViewFlag (before);
            // The notification is called directly instead of clicking the widget, so the outcome
            // depends on which widget is reported and not on where a press would land.
            c.widgetClicked (w.widget);
            EXPECT_EQ (f.p->getViewFlag(), w.choice < 0 ? before : w.choice == 1) << w.widget->getName();
        }

    // The envelope threshold slider asks for the time response as its drag starts.
    f.p->setViewFlag (true);
    auto& slider = c.getEnvThreshSlider();
    // The press has to land on the thumb, so the point is taken from the current thumb offset plus
    // 5 pixels and not from a fixed position. The flag was set to true just before, which makes
    // the change to false visible.
    const auto centre = juce::Point<int> (slider.getWidth() / 2, slider.getThumbOffset() + 5);
    dragOn (slider, centre, centre + juce::Point<int> (0, 10));
    EXPECT_FALSE (f.p->getViewFlag());
    EXPECT_TRUE (c.getTimeResponse().isVisible());
}

// The choice is kept by the processor and not by the window. The first window is closed at the end
// of the inner block, and a second one opened on the same processor must show what the first one
// chose.
TEST (Hk7EditCompLayout, TheDampingViewChoiceOutlivesTheWindow)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto p = makeProcessor();
    p->setDetailedView (true);
    EXPECT_TRUE (p->getViewFlag());
    {
        OpenEditor e (*p);
        e.comp().setDampingView (false);
    }
    OpenEditor e (*p);
    EXPECT_TRUE (e.comp().getTimeResponse().isVisible());
    EXPECT_FALSE (e.comp().getLateDamping().isVisible());
}

//==============================================================================
TEST (Hk7EditCompEdits, EveryControlWritesInOneGestureAndOneUndoStep)
{
    // Controls hidden in a view are skipped below, so the run in the normal view covers a part of
    // them and the detailed run adds the rest. Each run gets a fresh processor and window.
    for (bool detailed : { false, true })
    {
        Fixture f (detailed);
        auto& c = f.comp();
        auto& window = f.window();
        HostLog log (*f.p);

        // Runs one edit and checks its whole trace: the log for the parameter reads "bve", a
        // gesture opened, one value sent and the gesture closed; no other parameter is touched;
        // the value really changed; and the undo history grew by exactly one step.
        auto expectOneEdit = [&] (const std::string& what, int index, const std::function<void()>& edit)
        {
            // Whatever the preparation before the edit sent to the host is dropped here, so the
            // log holds the traces of this edit alone.
            log.clear();
            const int undo = undoDepth (window);
            const float before = f.p->getParamNormalized (index);
            edit();
            EXPECT_EQ (log.of (index), "bve") << what;
            EXPECT_EQ (log.touched(), std::vector<int> { index }) << what;
            EXPECT_NE (f.p->getParamNormalized (index), before) << what;
            EXPECT_EQ (undoDepth (window), undo + 1) << what;
            EXPECT_FALSE (f.p->isGestureOpen()) << what;
        };

        for (int i = 0; i < Hk7Layout::numKnobs; ++i)
        {
            auto& knob = c.getKnob (i);
            if (! knob.isVisible())
                continue;
            const int index = knob.getParamIndex();
            // The drag needs room to move: from a value at the end of the range it might change
            // nothing and the check for a new value would fail. The knob is refreshed by hand
            // because no poll runs between this write and the drag.
            f.p->setParamNormalized (index, 0.5f);
            knob.refreshFromParameter();
            const auto centre = knob.getLocalBounds().getCentre();
            expectOneEdit ("knob " + std::to_string (i), index,
                           [&] { dragOn (knob, centre, centre + juce::Point<int> (0, -40)); });
            EXPECT_NEAR (knob.getValue(), f.p->getParamNormalized (index), 1e-6) << i;

            auto& box = c.getValueBox (i);
            auto& hostParam = param (*f.p, index);
            // The text is put in before the measured edit starts. The write to the parameter, its
            // gesture and its undo step must therefore all come from commitText().
            box.setText (hostParam.getTextWithUnit (0.2f), false);
            expectOneEdit ("value box " + std::to_string (i), index, [&] { box.commitText(); });
        }
        for (int i = 0; i < Hk7Layout::numCombos; ++i)
        {
            auto& box = c.getCombo (i);
            const int index = box.getParamIndex();
            // Picks an entry that differs from the present one, since selecting the same id again
            // would change nothing: 1 becomes 2, and any other id becomes 1. The synchronous
            // notification makes the write happen before the log is read.
            const int other = box.getSelectedId() == 1 ? 2 : 1;
            expectOneEdit ("combo " + std::to_string (i), index,
                           [&] { box.setSelectedId (other, juce::sendNotificationSync); });
        }
        // These two buttons toggle a parameter of their own. The sync buttons need different
        // handling, because two of them share one parameter, and follow further down.
        for (int row : { (int) Hk7Layout::envSwitch, (int) Hk7Layout::duckSwitch })
        {
            auto& button = c.getButton (row);
            const int index = button.getParamIndex();
            expectOneEdit ("switch " + std::to_string (row), index,
                           [&] { clickOn (button, button.getLocalBounds().getCentre()); });
            EXPECT_EQ (button.getToggleState(), f.p->getParamValue (index) != 0.0f);
        }
        // The threshold sliders are visible in the detailed view alone.
        if (detailed)
            for (auto* slider : { &c.getEnvThreshSlider(), &c.getDuckThreshSlider() })
            {
                const juce::Point<int> thumb (slider->getWidth() / 2, slider->getThumbOffset() + 5);
                expectOneEdit ("threshold slider", slider->getParamIndex(),
                               [&] { dragOn (*slider, thumb, thumb + juce::Point<int> (0, 15)); });
                EXPECT_NEAR (slider->getValue(), f.p->getParamNormalized (slider->getParamIndex()), 1e-6);
            }
        // The sync pairs' buttons and note menu: each a step of its own.
        const Hk7EditComp::SyncPair pairs[] = { Hk7EditComp::dryPair, Hk7EditComp::wetPair, Hk7EditComp::envPair };
        // The three arrays run in parallel: index k names the same pair in each, so a new pair has
        // to be added to all of them in the same place.
        const int notes[] = { Hk7Layout::dryNote, Hk7Layout::wetNote, Hk7Layout::envNote };
        const int clocks[] = { Hk7Layout::dryClock, Hk7Layout::wetClock, Hk7Layout::envClock };
        for (int k = 0; k < 3; ++k)
        {
            // In the normal view this skips the envelope pair, whose buttons are hidden there.
            if (! c.getButton (notes[k]).isVisible())
                continue;
            const int sync = Hk7EditComp::syncParamOf (pairs[k]);
            auto& note = c.getButton (notes[k]);
            auto& clock = c.getButton (clocks[k]);
            // The order of these three edits matters, because each must change the value to count
            // as one. From free time the sync parameter goes 0 to 3 (the remembered note), then 3
            // to 5 through the menu, then 5 back to 0 with the clock. Clicking the clock first
            // would find 0 already set.
            expectOneEdit ("note " + std::to_string (k), sync, [&] { clickOn (note, { 5, 5 }); });
            expectOneEdit ("note menu " + std::to_string (k), sync, [&] { c.applyNoteChoice (pairs[k], 5); });
            expectOneEdit ("clock " + std::to_string (k), sync, [&] { clickOn (clock, { 5, 5 }); });
        }
    }
}

// Each pair has a clock button for free time, a note button, and one or more knobs that switch
// between a free parameter and a synced one. The loop takes a pair from free time through notes 3
// and 4 and back, checking the bindings on the way.
TEST (Hk7EditCompEdits, SyncPairsRememberTheirNoteAndRebindTheirTimeKnobs)
{
    // The detailed view is needed because the normal one hides the envelope's buttons.
    Fixture f (true);
    auto& c = f.comp();
    struct Pair
    {
        Hk7EditComp::SyncPair pair;
        int clock, note;
        std::vector<std::pair<int, std::pair<int, int>>> rows; // knob row: (free, synced) parameter
    };
    const Pair pairs[] = {
        { Hk7EditComp::dryPair, Hk7Layout::dryClock, Hk7Layout::dryNote, { { 2, { dryDelay, dryDelayScale } } } },
        { Hk7EditComp::wetPair, Hk7Layout::wetClock, Hk7Layout::wetNote, { { 5, { wetDelay, wetDelayScale } } } },
        { Hk7EditComp::envPair,
          Hk7Layout::envClock,
          Hk7Layout::envNote,
          { { 21, { envHold, envHoldScale } },
            { 22, { envAttack, envAttScale } },
            { 23, { envRelease, envRelScale } } } },
    };
    for (const Pair& pr : pairs)
    {
        const int sync = Hk7EditComp::syncParamOf (pr.pair);
        // The steps below count on starting from free time, so a different start ends the test at
        // once instead of failing in many places.
        ASSERT_EQ (f.p->getParamValue (sync), 0.0f); // Default's free time
        EXPECT_EQ (c.getNoteMemory (pr.pair), 3);
        EXPECT_TRUE (c.getButton (pr.clock).getToggleState());
        for (const auto& r : pr.rows)
            EXPECT_EQ (c.getKnob (r.first).getParamIndex(), r.second.first);

        // A plain click of the note button takes the remembered 1/4 note.
        clickOn (c.getButton (pr.note), { 5, 5 });
        EXPECT_EQ (f.p->getParamValue (sync), 3.0f);
        EXPECT_TRUE (c.getButton (pr.note).getToggleState());
        EXPECT_FALSE (c.getButton (pr.clock).getToggleState());
        for (const auto& r : pr.rows)
        {
            // Knob and value box must switch together. If one kept the free parameter, the two
            // would show and edit different things.
            EXPECT_EQ (c.getKnob (r.first).getParamIndex(), r.second.second);
            EXPECT_EQ (c.getValueBox (r.first).getParamIndex(), r.second.second);
            // The double click value has to follow the new binding as well; otherwise a double
            // click would write the free parameter's default into the synced parameter.
            EXPECT_NEAR (c.getKnob (r.first).getDoubleClickReturnValue(),
                         f.p->getParamDefaultNormalized (r.second.second), 1e-6);
        }

        // Shift or the right button opens the note menu instead, the current note ticked.
        for (auto mods :
             { juce::ModifierKeys (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier),
               juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier) })
        {
            juce::PopupMenu shown;
            std::function<void (int)> reply;
            // Replaces the display of the menu, so nothing opens on screen: the menu is kept for
            // inspection and the reply is kept for the test to call. It is set anew in each pass
            // because it stores into that pass's own variables.
            c.showMenu = [&] (const juce::PopupMenu& m, juce::Component&, std::function<void (int)> done)
            {
                shown = m;
                reply = std::move (done);
            };
            clickOn (c.getButton (pr.note), { 5, 5 }, mods);
            // Without a reply the press did not ask for a menu, and calling the empty function
            // further down would throw, so the test stops here.
            ASSERT_TRUE (reply != nullptr);
            juce::PopupMenu::MenuItemIterator items (shown);
            int ticked = 0, count = 0;
            while (items.next())
            {
                ++count;
                if (items.getItem().isTicked)
                    ticked = items.getItem().itemID;
            }
            EXPECT_EQ (count, 5);
            // Item ids equal the parameter's value: the note button set 3, so item 3 of the five
            // carries the tick.
            EXPECT_EQ (ticked, 3);
            EXPECT_EQ (f.p->getParamValue (sync), 3.0f); // the press itself wrote nothing
            reply (0);                                   // dismissed: nothing changes
            EXPECT_EQ (f.p->getParamValue (sync), 3.0f);
        }
        // A choice from the menu must do three things at once: write the parameter, replace the
        // remembered note, and swap the button's image so that it shows the new note.
        c.applyNoteChoice (pr.pair, 4);
        EXPECT_EQ (f.p->getParamValue (sync), 4.0f);
        EXPECT_EQ (c.getNoteMemory (pr.pair), 4);
        EXPECT_EQ (c.getButton (pr.note).getStripImage(), f.window().getImageStrip (hkStripEighthNote));

        // The clock returns to free time; the note remembers 1/8 for the next click.
        clickOn (c.getButton (pr.clock), { 5, 5 });
        EXPECT_EQ (f.p->getParamValue (sync), 0.0f);
        for (const auto& r : pr.rows)
            EXPECT_EQ (c.getKnob (r.first).getParamIndex(), r.second.first);
        clickOn (c.getButton (pr.note), { 5, 5 });
        EXPECT_EQ (f.p->getParamValue (sync), 4.0f);
        // With free time nothing is ticked.
        clickOn (c.getButton (pr.clock), { 5, 5 });
        // The memory still holds 4 at this point while the parameter is 0. The tick must follow
        // the parameter, so the remembered note is not shown as the current one.
        const juce::PopupMenu menu = c.buildNoteMenu (pr.pair);
        juce::PopupMenu::MenuItemIterator items (menu);
        while (items.next())
            EXPECT_FALSE (items.getItem().isTicked);
    }
}

// The log runs over the whole test and is read once at the end, so a parameter touched by any
// step, the lock clicks or the menu choices, would show up there.
TEST (Hk7EditCompEdits, LockButtonAndViewMenuWritePreferencesNotParameters)
{
    Fixture f;
    auto& c = f.comp();
    HostLog log (*f.p);
    auto& lock = c.getButton (Hk7Layout::lockButton);
    EXPECT_FALSE (lock.getToggleState());
    clickOn (lock, { 5, 5 });
    EXPECT_TRUE (f.p->getLockMix());
    EXPECT_TRUE (lock.getToggleState());
    clickOn (lock, { 5, 5 });
    EXPECT_FALSE (f.p->getLockMix());
    EXPECT_FALSE (lock.getToggleState());

    // Collects the ids of the ticked items. The menu is built afresh on each call, since its ticks
    // reflect the preferences at the time it is built.
    auto ticks = [&]
    {
        std::vector<int> t;
        const juce::PopupMenu menu = c.buildViewMenu();
        juce::PopupMenu::MenuItemIterator items (menu);
        while (items.next())
            if (items.getItem().isTicked)
                t.push_back (items.getItem().itemID);
        return t;
    };
    // Ids 1 and 2 are the two views and exclude each other; id 3 is the information bar and
    // toggles by itself. The list goes from 1 and 3 to just 2 once the bar is off and the detailed
    // view is chosen.
    EXPECT_EQ (ticks(), (std::vector<int> { 1, 3 }));
    c.applyViewChoice (3);
    EXPECT_FALSE (f.p->getBoolPref ("ViewInfo", true));
    // Without the bar the window is 50 pixels shorter: 621 against 671.
    EXPECT_EQ (f.window().getHeight(), 621);
    EXPECT_FALSE (f.window().getInfoBar()->isVisible());
    c.applyViewChoice (2);
    EXPECT_EQ (ticks(), (std::vector<int> { 2 }));
    c.applyViewChoice (3);
    EXPECT_EQ (f.window().getHeight(), 671);
    EXPECT_TRUE (f.window().getInfoBar()->isVisible());
    EXPECT_TRUE (log.touched().empty());
}

//==============================================================================
TEST (Hk7EditCompAutomation, MovesTheControlsAndRepaintsOnlyTheDisplaysItConcerns)
{
    Fixture f;
    auto& c = f.comp();
    auto& window = f.window();
    struct Counts
    {
        // The order of these fields is the order of the figures in the braces of the case table
        // below.
        int time, relief, early, late, character;
    };
    auto counts = [&]
    {
        return Counts { c.getTimeResponse().getResp().getRepaintRequests(), c.getDecayRelief().getRepaintRequests(),
                        c.getEarlyDamping().getResp().getRepaintRequests(),
                        c.getLateDamping().getResp().getRepaintRequests(), c.getCharacter().getRepaintRequests() };
    };
    struct Case
    {
        int index;
        float normalized;
        Counts repainted; // 1 where that display must repaint, 0 where it must not
    };
    // The cases run on one window, so the values add up, and no parameter appears twice.
    // Parameters starting with ed repaint the early damping and those with ld the late one, both
    // along with the decay relief, while lateDecay reaches the time response, the relief and the
    // character pad.
    const Case cases[] = {
        { reflType, 0.75f, { 1, 0, 0, 0, 0 } },    { reflSize, 0.8f, { 1, 0, 0, 0, 1 } },
        { edLoFreq, 0.3f, { 0, 1, 1, 0, 0 } },     { edHiGain, 0.2f, { 0, 1, 1, 0, 0 } },
        { lateAlg, 1.0f, { 0, 1, 0, 0, 0 } },      { lateDecay, 0.7f, { 1, 1, 0, 0, 1 } },
        { lateSize, 0.2f, { 0, 1, 0, 0, 1 } },     { ldLoScale, 0.9f, { 0, 1, 0, 1, 0 } },
        { ldHiFreq, 0.6f, { 0, 1, 0, 1, 0 } },     { envEnable, 1.0f, { 1, 0, 0, 0, 0 } },
        { envThresh, 0.3f, { 0, 0, 0, 0, 0 } },    { envRelScale, 0.3f, { 1, 0, 0, 0, 0 } },
        { duckRatio, 0.5f, { 0, 0, 0, 0, 0 } },    { dryDelay, 0.4f, { 1, 0, 0, 0, 0 } },
        { wetDelaySync, 0.6f, { 1, 0, 0, 0, 0 } }, { wetMix, 0.9f, { 1, 0, 0, 0, 0 } },
        { lateMix, 0.1f, { 1, 0, 0, 0, 0 } },      { outputGain, 0.7f, { 0, 0, 0, 0, 0 } },
        { modDepth, 0.9f, { 0, 0, 0, 0, 0 } },     { HkParams::width, 0.1f, { 0, 0, 0, 0, 0 } },
    };
    for (const Case& k : cases)
    {
        const Counts before = counts();
        setNormalized (*f.p, k.index, k.normalized);
        // The poll is called by hand in place of the window's timer; it is the step that carries
        // the host's value to controls and displays.
        window.pollParameters();
        const Counts after = counts();
        // Counts are compared as differences with an exact result, so a display that repaints
        // twice for one change fails just like one that does not repaint.
        EXPECT_EQ (after.time - before.time, k.repainted.time) << k.index;
        EXPECT_EQ (after.relief - before.relief, k.repainted.relief) << k.index;
        EXPECT_EQ (after.early - before.early, k.repainted.early) << k.index;
        EXPECT_EQ (after.late - before.late, k.repainted.late) << k.index;
        EXPECT_EQ (after.character - before.character, k.repainted.character) << k.index;
        // The control bound to it shows the new value.
        for (int i = 0; i < Hk7Layout::numKnobs; ++i)
            if (c.getKnob (i).getParamIndex() == k.index)
            {
                // Reached when a knob is bound to the parameter. Others are covered by the repaint
                // counts alone, for instance envRelScale, whose knob is bound to envRelease while
                // the envelope runs in free time.
                EXPECT_NEAR (c.getKnob (i).getValue(), f.p->getParamNormalized (k.index), 1e-6) << k.index;
                EXPECT_EQ (c.getValueBox (i).getText(),
                           param (*f.p, k.index).getTextWithUnit (f.p->getParamNormalized (k.index)));
            }
        // A tick that finds nothing new repaints nothing.
        window.pollParameters();
        const Counts idle = counts();
        EXPECT_EQ (idle.time + idle.relief + idle.early + idle.late + idle.character,
                   after.time + after.relief + after.early + after.late + after.character)
            << k.index;
    }
    // Combo ids start at 1 and the parameter's choices at 0, hence the subtraction. The late
    // algorithm was set to 1.0 above, the top of its range, which is choice 1 in the second combo.
    EXPECT_EQ (c.getCombo (0).getSelectedId() - 1, (int) f.p->getParamValue (reflType));
    EXPECT_EQ (c.getCombo (1).getSelectedId() - 1, 1);
    EXPECT_TRUE (c.getButton (Hk7Layout::envSwitch).getToggleState());
    EXPECT_NEAR (c.getEnvThreshSlider().getValue(), f.p->getParamNormalized (envThresh), 1e-6);
    // Every parameter the host moved leaves the preset marked as changed.
    EXPECT_TRUE (window.getMainList().isModified());
}

// Bad values are written as a host would write them, and poll and meters are run after each. The
// five parameters cover a choice, plain values and two sync switches, which also rebind knobs.
TEST (Hk7EditCompAutomation, OutOfRangeAndNonsenseValuesNeverReachTheControlsUnchecked)
{
    Fixture f (true);
    auto& c = f.comp();
    // The host may write anything through a parameter: the parameter limits it, and the
    // window's poll shows the limited value.
    for (int index : { reflType, lateDecay, wetDelaySync, envSync, duckThresh })
        for (float v : { -3.0f, 7.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        {
            f.p->getHostParameter (index)->setValue (v);
            f.window().pollParameters();
            c.readMeters();
            // The knob is looked up again after each write because a sync value can change which
            // parameter a knob is bound to. A parameter without a knob, such as reflType, still
            // goes through the poll.
            for (int i = 0; i < Hk7Layout::numKnobs; ++i)
                if (c.getKnob (i).getParamIndex() == index)
                {
                    const double shown = c.getKnob (i).getValue();
                    // Both comparisons are false for NaN, so a knob showing NaN fails here too;
                    // testing for a value below 0 or above 1 would let it through.
                    EXPECT_TRUE (shown >= 0.0 && shown <= 1.0) << index << " " << v << " shows " << shown;
                }
        }
    // The character dot stays inside its pad.
    EXPECT_GE (c.getCharacter().getSizePosition(), 0.0f);
    EXPECT_LE (c.getCharacter().getTimePosition(), 1.0f);
}

//==============================================================================
TEST (Hk7EditCompMeters, OutputLevelsReadOutsAndGainRanges)
{
    Fixture f (true);
    auto& c = f.comp();
    // Dry only: the output is the input, a sine at -6 dBFS.
    setNormalized (*f.p, wetMix, 0.0f);
    processBlocks (*f.p, 40, 0.5f);
    processBlocks (*f.p, 20, 0.5f);
    c.readMeters();
    // An amplitude of 0.5 is 20 * log10 (0.5) = -6.02 dB, which the read-out shows with one
    // decimal as -6.0.
    EXPECT_NEAR (c.getPeakText (0).getHeldValue(), -6.02f, 0.1f);
    EXPECT_NEAR (c.getPeakText (1).getHeldValue(), -6.02f, 0.1f);
    EXPECT_EQ (c.getPeakText (0).getText(), "-6.0");
    const int requests = c.getMeter (Hk7Layout::outLeft).getRepaintRequests();
    EXPECT_GT (requests, 0);
    // Nothing new: the bars ask for no repaint.
    c.readMeters();
    c.readMeters();
    EXPECT_EQ (c.getMeter (Hk7Layout::outLeft).getRepaintRequests(), requests);
    // The read-outs keep the highest level until the reset area is clicked.
    processBlocks (*f.p, 20, 0.05f);
    c.readMeters();
    // An amplitude of 0.05 is about -26 dB, far outside the tolerance, so a read-out that followed
    // the present level instead of holding the peak would fail.
    EXPECT_NEAR (c.getPeakText (0).getHeldValue(), -6.02f, 0.1f);
    clickOn (c.getPeakReset(), { 3, 3 });
    EXPECT_EQ (c.getPeakText (0).getText(), "-Inf");

    // Meter ranges from the preferences: bars and their axes.
    struct Range
    {
        bool ducker;
        int range;
        float barMin;
        const char* lowest;
        const char* second;
    };
    // The axis has seven labels, 0 to 6, so one step is a sixth of the range: 48 gives steps of 8
    // and a second label of -40, and 72 gives 12 and -60. A range of 13 gives 2.1667 and -10.8333,
    // and there the bars start at -6 while the axis still reaches -13.
    for (const Range& r : { Range { true, 48, -48.0f, "-48", "-40" }, Range { false, 72, -72.0f, "-72", "-60" },
                            Range { false, 24, -24.0f, "-24", "-20" }, Range { true, 13, -6.0f, "-13", "-10.8333" } })
    {
        if (r.ducker)
            f.p->setDuckGainRange (r.range);
        else
            f.p->setEnvGainRange (r.range);
        // The new range is announced under its preference key; the bars and the axis are checked
        // after this message, not after the setter alone.
        f.window().sendSettingChanged (r.ducker ? "DuckGainRange" : "EnvGainRange");
        // The large bar and the small one show the same gain and must share one range, so both are
        // looked up for the preference under test.
        const int bar = r.ducker ? Hk7Layout::duckGain : Hk7Layout::envGain;
        const int small = r.ducker ? Hk7Layout::duckGainSmall : Hk7Layout::envGainSmall;
        EXPECT_FLOAT_EQ (c.getMeter (bar).getMinValue(), r.barMin) << r.range;
        EXPECT_FLOAT_EQ (c.getMeter (small).getMinValue(), r.barMin) << r.range;
        EXPECT_FLOAT_EQ (c.getMeter (bar).getMaxValue(), 0.0f);
        auto& axis = c.getMeterAxis (r.ducker ? 3 : 1);
        EXPECT_EQ (axis.getLabelText (0), r.lowest) << r.range;
        EXPECT_EQ (axis.getLabelText (1), r.second) << r.range;
        EXPECT_EQ (axis.getLabelText (6), "0");
    }
    // The input meters read -72 to 0 dB.
    EXPECT_EQ (c.getMeterAxis (0).getLabelText (0), "-72");
    EXPECT_EQ (c.getOutputAxis().getLabelText (0), "-96");
    EXPECT_EQ (c.getOutputAxis().getLabelText (7), "3");
}
