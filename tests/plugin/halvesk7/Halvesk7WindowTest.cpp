// Halvesk 7's window as a host shows it, with audio and automation running: knob, band-handle
// and character drags reach the host as one gesture and one undo step each (also a knob that a
// sync change rebinds mid-drag), host automation moves the controls and repaints only the
// displays it concerns, the detailed view lays out its own controls, the view and note menus
// act on the choice and close with the window, and the window opens and closes many times in
// both views.

#include "Hk7EditComp.h"
#include "Hk7Editor.h"
#include "HkParamTable.h"
#include "TestSupport.h"
#include "WindowSessionSupport.h"

#include <gtest/gtest.h>

namespace
{
const char* const product = "Halvesk 7";
const bool artworkNamed = setenv ("KV_COMMON_DATA_DIR", KV_TEST_COMMON_DATA_DIR, 0) == 0;
const kvtest::PluginLoader load { KV_HALVESK7_VST3, 256 };

using namespace HkParams;

/** The module loaded with the normal or the detailed view chosen in the preferences. */
std::unique_ptr<juce::AudioPluginInstance> loadInView (bool detailed)
{
    kvtest::writePrefs (product, { { "DetailedView", detailed ? "1" : "0" } });
    return load();
}

struct Session : kvtest::WindowSession
{
    explicit Session (bool detailed = false) : WindowSession (loadInView (detailed))
    {
        // The window takes the pointer once it is up: the early damping display, shown in both
        // views, finds its low handle under it.
        auto& early = comp().getEarlyDamping().getResp();
        const auto low = window->toScreen (early, early.getHandleCentre (HkEqResp::low));
        EXPECT_TRUE (kvhost::waitFor (
            [&]
            {
                input.moveTo (low);
                kvhost::pump (20);
                return early.getHoverHandle() == HkEqResp::low;
            }))
            << "the window takes no pointer";
    }

    Hk7Editor& editor() const { return *dynamic_cast<Hk7Editor*> (window->moduleEditor()); }
    Hk7EditComp& comp() const { return editor().getEditComp(); }
    juce::AudioProcessorParameter& param (int index) const { return *plugin->getParameters()[index]; }

    /** One drag through the X server, then the host's view of it: one gesture per parameter. */
    void expectOneEdit (juce::Point<int> from, juce::Point<int> to, std::vector<int> params)
    {
        log->clear();
        const int undo = undoDepth();
        ASSERT_GE (undo, 0);
        input.drag (from, to);
        for (int index : params)
            EXPECT_TRUE (kvhost::waitFor ([&] { return log->folded (index) == "bve"; }))
                << index << " " << log->folded (index);
        EXPECT_EQ (log->touched(), params);
        EXPECT_EQ (undoDepth(), undo + 1);
        EXPECT_EQ (log->openGestures(), 0);
    }
};
} // namespace

TEST (Halvesk7Window, AKnobDragIsOneGestureAndOneUndoStep)
{
    Session s;
    ASSERT_TRUE (s.input.isOpen());
    ASSERT_TRUE (s.window->isOpen());
    auto& knob = s.comp().getKnob (3); // Late Decay
    ASSERT_EQ (knob.getParamIndex(), lateDecay);
    const float before = s.param (lateDecay).getValue();
    const auto centre = s.window->centreOf (knob);
    s.expectOneEdit (centre, centre + juce::Point<int> (0, -40), { lateDecay });
    EXPECT_GT (s.param (lateDecay).getValue(), before);
    EXPECT_TRUE (kvhost::waitFor ([&] { return std::abs (knob.getValue() - s.param (lateDecay).getValue()) < 1e-6; }));
}

TEST (Halvesk7Window, AKnobRearmedByASyncChangeMidDragKeepsItsParameterToTheEnd)
{
    // The dry and the wet delay knob show the delay or, synced to a note, its scale; the host
    // switches the sync while the knob is being dragged.
    struct Case
    {
        int row, sync, delay, scale;
    };
    for (const Case& k :
         { Case { 2, dryDelaySync, dryDelay, dryDelayScale }, Case { 5, wetDelaySync, wetDelay, wetDelayScale } })
    {
        Session s;
        auto& knob = s.comp().getKnob (k.row);
        auto& box = s.comp().getValueBox (k.row);
        s.param (k.sync).setValue (0.6f); // "1/4 note"
        ASSERT_TRUE (kvhost::waitFor ([&] { return knob.getParamIndex() == k.scale; })) << k.row;
        ASSERT_TRUE (kvhost::isShown (knob));
        s.log->clear();
        const int undo = s.undoDepth();
        const auto centre = s.window->centreOf (knob);
        s.input.press (centre);
        s.input.dragTo (centre + juce::Point<int> (0, -20));
        ASSERT_TRUE (kvhost::waitFor ([&] { return s.log->folded (k.scale) == "bv"; })) << s.log->folded (k.scale);

        // The host switches the sync off: the window rebinds the knob on its poll, mid-drag.
        s.param (k.sync).setValue (0.0f);
        ASSERT_TRUE (kvhost::waitFor ([&] { return knob.getBoundParamIndex() == k.delay; })) << k.row;
        // The press grabs the pointer: its moves and the release reach the knob in the order made.
        s.input.dragTo (centre + juce::Point<int> (0, -45));
        s.input.release();
        ASSERT_TRUE (kvhost::waitFor ([&] { return s.log->folded (k.scale) == "bve"; })) << s.log->folded (k.scale);
        EXPECT_EQ (s.log->folded (k.delay), "") << k.row;
        EXPECT_EQ (s.log->touched(), std::vector<int> { k.scale });
        EXPECT_EQ (s.log->openGestures(), 0);
        EXPECT_EQ (s.undoDepth(), undo + 1);

        // Once the drag is over the knob and its box show the delay, and the next drag edits it.
        ASSERT_TRUE (kvhost::waitFor ([&] { return knob.getParamIndex() == k.delay; })) << k.row;
        EXPECT_EQ (box.getParamIndex(), k.delay);
        EXPECT_TRUE (
            kvhost::waitFor ([&] { return std::abs (knob.getValue() - s.param (k.delay).getValue()) < 1e-6; }));
        s.expectOneEdit (centre, centre + juce::Point<int> (0, -30), { k.delay });
    }
}

TEST (Halvesk7Window, DampingHandleAndCharacterDragsAreOneGestureEach)
{
    Session s;
    auto& early = s.comp().getEarlyDamping().getResp();
    const auto low = early.getHandleCentre (HkEqResp::low);
    const auto from = s.window->toScreen (early, low);
    s.expectOneEdit (from, from + juce::Point<int> (30, 20), { edLoFreq, edLoGain });

    auto& pad = s.comp().getCharacter();
    const auto rect = pad.getControlRect();
    const auto centre = s.window->toScreen (pad, rect.getCentre());
    s.expectOneEdit (centre, centre + juce::Point<int> (15, -20), { reflSize, lateDecay, lateSize });
    // The dot follows the pointer: up is a longer decay.
    EXPECT_GT (s.param (lateDecay).getValue(), 0.6f);
}

TEST (Halvesk7Window, HostAutomationMovesControlsAndRepaintsOnlyTheDisplaysItConcerns)
{
    Session s;
    auto& c = s.comp();
    struct Counts
    {
        int time, relief, early, late;
    };
    auto counts = [&]
    {
        return Counts { c.getTimeResponse().getResp().getRepaintRequests(), c.getDecayRelief().getRepaintRequests(),
                        c.getEarlyDamping().getResp().getRepaintRequests(),
                        c.getLateDamping().getResp().getRepaintRequests() };
    };
    struct Case
    {
        int index;
        float value;
        bool time, relief, early, late;
    };
    for (const Case& k :
         { Case { ldMidScale, 0.8f, false, true, false, true }, Case { wetMix, 0.2f, true, false, false, false },
           Case { outputGain, 0.7f, false, false, false, false }, Case { edLoGain, 0.3f, false, true, true, false } })
    {
        const Counts before = counts();
        s.param (k.index).setValue (k.value);
        auto* knob = [&]() -> KvImageKnob*
        {
            for (int i = 0; i < Hk7Layout::numKnobs; ++i)
                if (c.getKnob (i).getParamIndex() == k.index && c.getKnob (i).isVisible())
                    return &c.getKnob (i);
            return nullptr;
        }();
        if (knob != nullptr)
            EXPECT_TRUE (kvhost::waitFor ([&] { return std::abs (knob->getValue() - k.value) < 1e-5; })) << k.index;
        else
            kvhost::pump (200);
        // The displays it concerns repaint, however slow the machine...
        kvhost::waitFor (
            [&]
            {
                const Counts now = counts();
                return (now.time > before.time || ! k.time) && (now.relief > before.relief || ! k.relief)
                       && (now.early > before.early || ! k.early) && (now.late > before.late || ! k.late);
            });
        // ...and in two more timer ticks nothing else is repainted on their account.
        kvhost::pump (150);
        const Counts after = counts();
        EXPECT_EQ (after.time > before.time, k.time) << k.index;
        EXPECT_EQ (after.relief > before.relief, k.relief) << k.index;
        EXPECT_EQ (after.early > before.early, k.early) << k.index;
        EXPECT_EQ (after.late > before.late, k.late) << k.index;
    }
    // Automation is not an edit: the host heard nothing back.
    EXPECT_TRUE (s.log->touched().empty());
}

TEST (Halvesk7Window, TheDetailedViewShowsItsOwnControlsAndTheyEditAsOneGesture)
{
    Session s (true);
    auto& c = s.comp();
    auto& knob = c.getKnob (17); // late damping mid scale, detailed view only
    ASSERT_TRUE (kvhost::isShown (knob));
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (759, 332, 36, 36));
    EXPECT_FALSE (kvhost::isShown (c.getCharacter()));
    EXPECT_TRUE (kvhost::isShown (c.getEarlyDamping()));
    const auto centre = s.window->centreOf (knob);
    s.expectOneEdit (centre, centre + juce::Point<int> (0, 30), { ldMidScale });

    // The ducker switch: a click is one edit too.
    auto& duck = c.getButton (Hk7Layout::duckSwitch);
    ASSERT_TRUE (kvhost::isShown (duck));
    s.log->clear();
    const int undo = s.undoDepth();
    s.input.click (s.window->centreOf (duck));
    EXPECT_TRUE (kvhost::waitFor ([&] { return s.log->folded (duckEnable) == "bve"; })) << s.log->folded (duckEnable);
    EXPECT_EQ (s.undoDepth(), undo + 1);

    // A press on the time-response area of the layout brings the time response in.
    s.input.click (s.window->toScreen (c, { 100, 60 }));
    EXPECT_TRUE (kvhost::waitFor ([&] { return kvhost::isShown (c.getTimeResponse()); }));
    EXPECT_FALSE (kvhost::isShown (c.getEarlyDamping()));
}

TEST (Halvesk7Window, OpensAndClosesManyTimesWithAudioAndAutomationRunning)
{
    for (bool detailed : { false, true })
    {
        kvtest::writePrefs (product, { { "DetailedView", detailed ? "1" : "0" } });
        SCOPED_TRACE (detailed ? "detailed" : "plain");
        ASSERT_NO_FATAL_FAILURE (kvtest::expectWindowOpensAndClosesWhileAudioAndAutomationRun (
            load, { 1, 3, 8, 9, 12, 16, 24, 34, 36 }, 10, 40));
    }
}

TEST (Halvesk7Window, TheViewAndNoteMenusActOnTheChoiceAndCloseWithTheWindow)
{
    Session s;
    // A menu is a window of its own on the X server; the keys go to it once it is up.
    const int shown = s.input.shownWindows();
    const auto menuUp = [&] { return s.input.shownWindows() > shown; };

    // The view menu at its button: "Detailed view" chosen with the keyboard.
    s.input.click (s.window->centreOf (s.comp().getButton (Hk7Layout::viewButton)));
    ASSERT_TRUE (kvhost::waitFor (menuUp)) << "no view menu";
    for (const char* key : { "Down", "Down", "Return" })
        s.input.key (key);
    EXPECT_TRUE (kvhost::waitFor ([&] { return kvhost::isShown (s.comp().getKnob (17)); }));
    ASSERT_TRUE (kvhost::waitFor ([&] { return ! menuUp(); })) << "the view menu stayed up";

    // The host closes the window while the note menu (Shift-click) is open: the menu goes with
    // it and its answer reaches nothing; the window opens again.
    s.input.click (s.window->centreOf (s.comp().getButton (Hk7Layout::wetNote)), kvhost::XInput::shift);
    ASSERT_TRUE (kvhost::waitFor (menuUp)) << "no note menu";
    s.closeWindow();
    EXPECT_TRUE (kvhost::waitFor ([&] { return s.input.shownWindows() == shown - 1; }))
        << "the menu or the window stayed up";
    // The server has placed the key before key() returns: with no window of the module up, it
    // reaches none.
    s.input.key ("Return");
    s.openWindow();
    ASSERT_TRUE (s.window->isOpen());
    EXPECT_TRUE (kvhost::isShown (s.comp().getKnob (17)));
}
