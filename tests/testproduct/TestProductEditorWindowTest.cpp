// The test product's window as a host shows it, with audio and automation
// running: the user's edits reach the host as one gesture and one undo step
// each (a drag through an undo too), automation moves the controls, and the
// window opens and closes many times without an open gesture.

#include "KvWidgets.h"
#include "MenuBarComp.h"
#include "TestSupport.h"
#include "WindowSessionSupport.h"

#include <gtest/gtest.h>

namespace
{
const bool artworkNamed = setenv ("KV_COMMON_DATA_DIR", KV_TEST_COMMON_DATA_DIR, 0) == 0;
const kvtest::PluginLoader load { KV_TESTPRODUCT_VST3, 256 };

struct Session : kvtest::WindowSession
{
    Session() : WindowSession (load()) {}

    int param (const char* name) const { return findParameterIndex (*plugin, name); }
};
} // namespace

TEST (TestProductEditorWindow, AKnobDragIsOneHostGestureAndOneUndoStep)
{
    Session s;
    ASSERT_TRUE (s.input.isOpen());
    ASSERT_TRUE (s.window->isOpen());
    const int gain = s.param ("Output Gain");
    auto* knob = s.boundTo<KvImageKnob> (gain);
    ASSERT_NE (knob, nullptr);
    const float before = s.plugin->getParameters()[gain]->getValue();
    const int undoBefore = s.undoDepth();
    ASSERT_GE (undoBefore, 0);

    const auto centre = s.window->centreOf (*knob);
    s.input.drag (centre, centre + juce::Point<int> (0, -40));
    ASSERT_TRUE (kvhost::waitFor ([&] { return s.log->folded (gain) == "bve"; })) << s.log->folded (gain);
    EXPECT_EQ (s.log->touched(), std::vector<int> { gain });
    EXPECT_GT (s.plugin->getParameters()[gain]->getValue(), before);
    EXPECT_EQ (s.undoDepth(), undoBefore + 1);
    EXPECT_EQ (s.log->openGestures(), 0);
}

TEST (TestProductEditorWindow, UndoDuringAKnobDragLeavesTheRestOfTheDragOneUndoStep)
{
    // The menu bar's undo runs while the knob is dragged: it takes back the drag so far, and
    // what the drag writes from there is one undo step, whose undo gives back the state the
    // first undo left. The host sees one gesture throughout.
    Session s;
    const int gain = s.param ("Output Gain");
    auto* knob = s.boundTo<KvImageKnob> (gain);
    ASSERT_NE (knob, nullptr);
    const auto bars = kvhost::findAll<MenuBarComp> (*s.window->moduleEditor());
    ASSERT_EQ (bars.size(), 1u);
    const auto menu = [bar = bars[0]] (MenuBarComp::Control c) { bar->buttonClicked (&bar->getButton (c)); };
    juce::AudioProcessorParameter* p = s.plugin->getParameters()[gain];
    const float before = p->getValue();
    const auto reaches = [p] (float value)
    { return kvhost::waitFor ([&] { return std::abs (p->getValue() - value) < 1e-5f; }); };
    const int undoBefore = s.undoDepth();
    ASSERT_GE (undoBefore, 0);

    s.log->clear();
    const auto centre = s.window->centreOf (*knob);
    s.input.press (centre);
    s.input.dragTo (centre + juce::Point<int> (0, -20));
    ASSERT_TRUE (kvhost::waitFor ([&] { return p->getValue() > before + 0.01f; }));
    EXPECT_EQ (s.undoDepth(), undoBefore + 1);
    menu (MenuBarComp::undo);
    ASSERT_TRUE (reaches (before));
    // The rest of the drag, written in several moves.
    float last = before;
    for (int dy : { -30, -40, -50 })
    {
        s.input.dragTo (centre + juce::Point<int> (0, dy));
        ASSERT_TRUE (kvhost::waitFor ([&] { return p->getValue() > last + 0.01f; })) << dy;
        kvhost::pump (30);
        last = p->getValue();
    }
    s.input.release();
    ASSERT_TRUE (kvhost::waitFor ([&] { return s.log->openGestures() == 0; }));
    kvhost::pump (30);
    const float end = p->getValue();
    EXPECT_GE (end, last);
    EXPECT_EQ (s.log->folded (gain), "bve");
    for (int index : s.log->touched())
        EXPECT_TRUE (index == gain || s.log->folded (index) == "v") << "the undo's write of " << index;
    EXPECT_EQ (s.undoDepth(), undoBefore + 1) << "the rest of the drag is one step";

    menu (MenuBarComp::undo);
    EXPECT_TRUE (reaches (before)) << "the state before the rest of the drag";
    EXPECT_EQ (s.undoDepth(), undoBefore);
    menu (MenuBarComp::redo);
    EXPECT_TRUE (reaches (end));
    EXPECT_EQ (s.log->openGestures(), 0);
}

TEST (TestProductEditorWindow, AButtonClickIsOneEditAndOneUndoStep)
{
    Session s;
    const int bypass = s.param ("Bypass");
    auto* button = s.boundTo<KvImageButton> (bypass);
    ASSERT_NE (button, nullptr);
    const int undoBefore = s.undoDepth();
    const bool wasOn = button->getToggleState();
    s.input.click (s.window->centreOf (*button));
    ASSERT_TRUE (kvhost::waitFor ([&] { return button->getToggleState() != wasOn; }));
    EXPECT_TRUE (kvhost::waitFor ([&] { return s.log->folded (bypass).find ('v') != std::string::npos; }));
    EXPECT_EQ (s.undoDepth(), undoBefore + 1);
    EXPECT_EQ (s.log->openGestures(), 0);
}

TEST (TestProductEditorWindow, HostAutomationMovesTheControl)
{
    Session s;
    const int gain = s.param ("Output Gain");
    auto* knob = s.boundTo<KvImageKnob> (gain);
    ASSERT_NE (knob, nullptr);
    for (float target : { 0.2f, 0.8f, 0.5f })
    {
        s.plugin->getParameters()[gain]->setValue (target);
        EXPECT_TRUE (kvhost::waitFor (
            [&] { return std::abs (knob->valueToProportionOfLength (knob->getValue()) - target) < 1e-3; }))
            << target << " shows " << knob->valueToProportionOfLength (knob->getValue());
    }
    // The host heard nothing back from the window: automation is not an edit.
    EXPECT_TRUE (s.log->touched().empty());
}

TEST (TestProductEditorWindow, OpensAndClosesManyTimesWithAudioAndAutomationRunning)
{
    kvtest::expectWindowOpensAndClosesWhileAudioAndAutomationRun (load, { 1, 2, 4 }, 12, 30);
}
