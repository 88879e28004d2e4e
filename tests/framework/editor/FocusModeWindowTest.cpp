// The editor in a real window (run under Xvfb), on the desktop as a host shows it: keyboard
// focus moved as the user moves it, and mouse input delivered through the window.

#include "EditorTestSupport.h"
#include "KvParameter.h"
#include "KvProcessor.h"
#include "TpfxC.h"
#include "WaitSupport.h"

// Xlib's one entry we need, declared here: its header's macros clash with JUCE's names.
extern "C" int (*XSetErrorHandler (int (*handler) (void*, void*))) (void*, void*);

namespace
{
/** Without a window manager the server answers some of JUCE's requests with errors that Xlib's
    default handler treats as fatal. */
int lenientXErrors (void*, void*)
{
    return 0;
}
const bool handlerSet = (XSetErrorHandler (lenientXErrors), true);

struct WindowFixture
{
    WindowFixture() : processor (edtest::makeProcessor()), editor (*processor)
    {
        window.setContentNonOwned (editor.editor, true);
        window.setVisible (true);
        settle();
    }
    ~WindowFixture() { window.clearContentComponent(); }
    static void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil (100); }
    /** Focus moves through the X server: runs the message loop until it has. */
    static bool waitFor (const std::function<bool()>& condition) { return kvtest::messagesUntil (condition); }

    std::unique_ptr<TpProcessor> processor;
    edtest::OpenEditor editor;
    juce::DocumentWindow window { "editor", juce::Colours::black, 0, true };
};
} // namespace

TEST (FocusModeWindow, TabFollowsLayoutOrderAndLeavingABoxCommitsIt)
{
    WindowFixture f;
    auto& boxes = f.editor->getPanel().valueBoxes;
    ASSERT_TRUE (boxes[0]->isShowing());
    // Opening gives no widget the keyboard focus.
    for (auto* b : boxes)
        EXPECT_FALSE (b->hasKeyboardFocus (false));

    boxes[0]->mouseDown (edtest::mouseAt (*boxes[0], 5, 5));
    ASSERT_TRUE (WindowFixture::waitFor ([&] { return boxes[0]->hasKeyboardFocus (false); }));
    EXPECT_EQ (boxes[0]->getHighlightedRegion().getLength(), boxes[0]->getText().length()); // all selected
    boxes[0]->setText ("-9", false);
    boxes[0]->moveKeyboardFocusToSibling (true); // Tab
    EXPECT_TRUE (WindowFixture::waitFor ([&] { return boxes[1]->hasKeyboardFocus (false); }));
    EXPECT_FLOAT_EQ (f.processor->getParamValue (TpfxC::outGainIndex), -9.0f);
    boxes[1]->moveKeyboardFocusToSibling (true);
    EXPECT_TRUE (WindowFixture::waitFor ([&] { return boxes[2]->hasKeyboardFocus (false); }));
}

TEST (FocusModeWindow, ReturnAndEscapeLeaveFocusModeAndCommit)
{
    for (auto key : { juce::KeyPress::returnKey, juce::KeyPress::escapeKey })
    {
        WindowFixture f;
        auto* box = f.editor->getPanel().valueBoxes[2]; // Key Mix
        box->mouseDown (edtest::mouseAt (*box, 5, 5));
        ASSERT_TRUE (WindowFixture::waitFor ([&] { return box->hasKeyboardFocus (false); }));
        ASSERT_TRUE (f.editor->isFocusMode());
        box->setText ("0.5", false);
        box->keyPressed (juce::KeyPress (key));
        WindowFixture::waitFor ([&] { return ! box->hasKeyboardFocus (false); });
        EXPECT_FALSE (f.editor->isFocusMode());
        EXPECT_FALSE (box->hasKeyboardFocus (false));
        EXPECT_FALSE (box->getWantsKeyboardFocus());
        EXPECT_FLOAT_EQ (f.processor->getParamValue (TpfxC::keyMixIndex), 0.5f) << key;
        EXPECT_EQ (box->getText(), "0.50");
    }
}

TEST (FocusModeWindow, TypingStaysWhileAutomationMovesTheValueAndCommitsOnLeaving)
{
    WindowFixture f;
    auto* box = f.editor->getPanel().valueBoxes[0]; // Output Gain
    auto* host = f.processor->getHostParameter (TpfxC::outGainIndex);
    box->mouseDown (edtest::mouseAt (*box, 5, 5));
    ASSERT_TRUE (WindowFixture::waitFor ([&] { return box->hasKeyboardFocus (false); }));
    box->insertTextAtCaret ("-7");
    ASSERT_EQ (box->getText(), "-7");

    // The host automates the value while the user types, and the panel polls it.
    for (float v : { 0.2f, 0.8f, 0.4f })
    {
        host->setValueNotifyingHost (v);
        f.editor->pollParameters();
        box->refreshFromParameter();
        EXPECT_EQ (box->getText(), "-7") << v;
    }

    box->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (WindowFixture::waitFor ([&] { return ! box->hasKeyboardFocus (false); }));
    EXPECT_FLOAT_EQ (f.processor->getParamValue (TpfxC::outGainIndex), -7.0f);
    // Out of the box again, automation shows at the next poll.
    host->setValueNotifyingHost (0.8f);
    f.editor->pollParameters();
    EXPECT_EQ (box->getText(), dynamic_cast<KvParameter*> (host)->getTextWithUnit (0.8f));
}

TEST (EditorWindow, AViewDeletedMidDragEndsTheDragsGesture)
{
    // A product may replace a view while the user drags in it: here a second EQ view over the
    // test product's band, dragged through the window and deleted before the release.
    WindowFixture f;
    f.processor->setParamValue (TpfxC::eqEnableIndex, 2.0f);
    auto view = std::make_unique<EqView> (f.editor.editor, f.editor->getEqSection().makeSetup());
    f.editor->addAndMakeVisible (*view);
    view->setBounds (20, 196, 552, 240);
    auto& bands = view->getBandView();
    bands.updateCurves();
    const auto& point = bands.getBandPoints()[0];
    const auto plot = view->getPlotRect();
    const juce::Point<float> handle ((float) (plot.getX() + point.x), (float) (plot.getY() + point.y));
    edtest::ParamRecorder rec (f.processor->getHostParameter (TpfxC::eqFreqIndex));
    auto* peer = f.window.getPeer();
    ASSERT_NE (peer, nullptr);

    // The press and the drag go through the window as the system delivers them.
    const auto at = peer->getComponent().getLocalPoint (&bands, handle);
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    auto send = [&] (juce::Point<float> position, juce::ModifierKeys mods)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
    };
    send (at, left);
    send (at.translated (20.0f, 0.0f), left);
    ASSERT_TRUE (f.processor->isGestureOpen());
    ASSERT_EQ (rec.folded(), "bv");

    view.reset();
    EXPECT_FALSE (f.processor->isGestureOpen());
    EXPECT_EQ (rec.folded(), "bve");
    send (at.translated (20.0f, 0.0f), {});

    // A later edit is a gesture of its own again.
    rec.events.clear();
    f.editor->writeParamNormalizedWithGesture (TpfxC::eqFreqIndex, 0.25f);
    EXPECT_EQ (rec.events, "bve");
}

TEST (EditorWindow, TakenOutOfItsWindowMidDragTheEditorEndsTheDragAndLetsGoOfTheButton)
{
    // A host takes the editor out of its window while a knob is dragged, and the release goes
    // to no window of the process. The events reach the window as the system layer hands them
    // over: it keeps the process's button state, and every event carries that state.
    WindowFixture f;
    auto* peer = f.window.getPeer();
    ASSERT_NE (peer, nullptr);
    enum Button
    {
        move,
        press,
        release
    };
    auto deliver = [&] (juce::Component& c, Button b, float up = 0.0f)
    {
        auto& held = juce::ModifierKeys::currentModifiers;
        if (b == press)
            held = held.withFlags (juce::ModifierKeys::leftButtonModifier);
        else if (b == release)
            held = held.withoutFlags (juce::ModifierKeys::leftButtonModifier);
        const auto at = peer->getComponent().getLocalPoint (&c, c.getLocalBounds().getCentre().toFloat());
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.translated (0.0f, -up), held,
                                juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
    };
    auto* knob = f.editor->getPanel().knobs[0];
    edtest::ParamRecorder rec (f.processor->getHostParameter (TpfxC::outGainIndex));
    deliver (*knob, move);
    deliver (*knob, press);
    deliver (*knob, move, 20.0f);
    ASSERT_TRUE (f.processor->isGestureOpen());
    ASSERT_EQ (rec.folded(), "bv");

    f.window.clearContentComponent();
    EXPECT_FALSE (f.processor->isGestureOpen());
    EXPECT_EQ (rec.folded(), "bve");
    EXPECT_FALSE (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown());

    // Back in a window, its first click acts.
    f.window.setContentNonOwned (f.editor.editor, true);
    auto* bypass = f.editor->getPanel().buttons[0];
    const float before = f.processor->getParamValue (TpfxC::bypassIndex);
    deliver (*bypass, move);
    deliver (*bypass, press);
    deliver (*bypass, release);
    EXPECT_NE (f.processor->getParamValue (TpfxC::bypassIndex), before);
}
