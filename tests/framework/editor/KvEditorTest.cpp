/*
 * Opens the test product's editor on a real processor and checks what the two do together: setting
 * broadcasts, named integers, interface scale, display fit, parameter lookup and the gestures the
 * host sees. The processor is always created before its editor, so that scope exit closes the
 * editor while the processor still lives. Edits go in through the editor or its widgets and are
 * read back from the processor or from an event recorder on the host parameter. The tooltip
 * window, the desktop scale and the display area source are shared by the whole process, so tests
 * that change the latter two put them back at their end.
 */
#include "EditorTestSupport.h"
#include "KvLabelPopupCtl.h"
#include "KvProcessor.h"
#include "TestSupport.h"
#include "TpfxC.h"
#include "WaitSupport.h"

namespace
{
// Writes "name:key" for a broadcast into a log that several recorders share, which makes the order
// between listeners visible. With key X, recorder b adds "b:X".
struct Recorder : KvEditor::Listener
{
    Recorder (std::vector<std::string>& log, const char* name) : log (log), name (name) {}
    void editorSettingChanged (juce::String key) override
    {
        log.push_back (name + ":" + key.toStdString());
        // The hook runs after the entry is logged and still inside the broadcast, so a test can
        // change the listener list at that moment without losing the entry.
        if (onCall)
            onCall();
    }
    // Held by reference, so the vector must outlive the recorder.
    std::vector<std::string>& log;
    std::string name;
    std::function<void()> onCall;
};

juce::Rectangle<int> fullHd (const juce::Component&)
{
    return { 0, 0, 1920, 1040 };
}

juce::Rectangle<int> noDisplay (const juce::Component&)
{
    return {};
}
} // namespace

TEST (KvEditor, BroadcastRunsLastAddedFirstAndSurvivesRemovalInside)
{
    auto processor = edtest::makeProcessor();
    edtest::OpenEditor editor (*processor);
    std::vector<std::string> log;
    // Declared after the editor and so destroyed before it. The recorders therefore have to be
    // removed from the editor before the test ends, or it would keep dangling pointers.
    Recorder a (log, "a"), b (log, "b"), c (log, "c"), late (log, "late");
    editor->addListener (&a);
    editor->addListener (&b);
    editor->addListener (&b); // once only
    editor->addListener (nullptr);
    editor->addListener (&c);
    // b removes itself and adds another listener while it is called.
    b.onCall = [&] {
        editor->removeListener (&b);
        editor->addListener (&late);
    };
    log.clear();
    editor->sendSettingChanged ("X");
    // Three entries show that the second add of b and the null add had no effect. That a is still
    // called proves b's removal skips nobody, and late, added during the broadcast, waits for the
    // next one.
    EXPECT_EQ (log, (std::vector<std::string> { "c:X", "b:X", "a:X" }));
    log.clear();
    editor->sendSettingChanged ("Y");
    // Having been added last, late is now called first.
    EXPECT_EQ (log, (std::vector<std::string> { "late:Y", "c:Y", "a:Y" }));
    editor->removeListener (&a);
    editor->removeListener (&c);
    editor->removeListener (&late);
}

TEST (KvEditor, StateLoadBroadcastsPresetLoad)
{
    auto processor = edtest::makeProcessor();
    edtest::OpenEditor editor (*processor);
    std::vector<std::string> log;
    Recorder r (log, "r");
    editor->addListener (&r);
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    processor->setStateInformation (state.getData(), (int) state.getSize());
    // Runs the message loop until the broadcast has arrived, or the wait gives up. The log is
    // searched rather than compared whole, so other settings broadcast on the way do not matter.
    kvtest::messagesUntil ([&] { return std::find (log.begin(), log.end(), "r:PresetLoad") != log.end(); });
    EXPECT_NE (std::find (log.begin(), log.end(), "r:PresetLoad"), log.end());
    editor->removeListener (&r);
}

TEST (KvEditor, OneTooltipWindowForAllOpenEditors)
{
    auto p1 = edtest::makeProcessor();
    auto p2 = edtest::makeProcessor();
    // Holds only if no editor from an earlier test is still open.
    EXPECT_EQ (KvEditor::getSharedTooltipWindow(), nullptr);
    auto first = std::make_unique<edtest::OpenEditor> (*p1);
    juce::TooltipWindow* shared = KvEditor::getSharedTooltipWindow();
    ASSERT_NE (shared, nullptr);
    {
        edtest::OpenEditor second (*p2);
        EXPECT_EQ (KvEditor::getSharedTooltipWindow(), shared);
    }
    EXPECT_EQ (KvEditor::getSharedTooltipWindow(), shared); // the first still holds it
    first.reset();
    EXPECT_EQ (KvEditor::getSharedTooltipWindow(), nullptr);
}

TEST (KvEditor, NamedIntegers)
{
    auto processor = edtest::makeProcessor();
    edtest::OpenEditor editor (*processor);
    // A name that was never set reads as -1, which keeps it distinct from the stored 0 checked
    // below.
    EXPECT_EQ (editor->getStateInt ("DispTab"), -1);
    editor->setStateInt ("DispTab", 2);
    editor->setStateInt ("DynTab", 0);
    editor->setStateInt ("DispTab", 5);
    EXPECT_EQ (editor->getStateInt ("DispTab"), 5);
    EXPECT_EQ (editor->getStateInt ("DynTab"), 0);
}

TEST (KvEditor, InterfaceScaleSizesAndPreviousScale)
{
    auto processor = edtest::makeProcessor();
    for (int percent : { 50, 75, 100, 125, 150, 200 })
    {
        // Set before the editor is created, because the desktop scale is expected to be right as
        // soon as it opens.
        processor->setInterfaceScale (percent);
        edtest::OpenEditor editor (*processor);
        // The editor keeps its unscaled size; the desktop scale makes it percent % on screen.
        EXPECT_EQ (editor->getWidth(), TpEditor::width);
        EXPECT_EQ (editor->getHeight(), TpEditor::height);
        EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), (float) percent / 100.0f);
        // Same frames at every scale: a knob at 0.5 shows frame 64 of 128.
        auto* knob = editor->getPanel().knobs[0];
        EXPECT_EQ (knob->frameFor (0.5f), 64);
        const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds(), true, (float) percent / 100.0f);
        EXPECT_EQ (snapshot.getWidth(), juce::roundToInt ((float) TpEditor::width * (float) percent / 100.0f));
        EXPECT_EQ (snapshot.getHeight(), juce::roundToInt ((float) TpEditor::height * (float) percent / 100.0f));
    }

    // previousInterfaceScale: what was stored before the last call.
    processor->setIntPref ("InterfaceScale", 0); // missing or below 1 reads as 100
    edtest::OpenEditor editor (*processor);
    EXPECT_EQ (editor->getPreviousInterfaceScale(), 100);
    editor->setGlobalScaleFactor (125);
    editor->setGlobalScaleFactor (150);
    // The stored scale went from 100 to 125 to 150, so the value before the last call is 125.
    EXPECT_EQ (editor->getPreviousInterfaceScale(), 125);
    EXPECT_EQ (processor->getInterfaceScale(), 150);
    // The desktop scale outlives this editor, so it goes back to 100 for the tests that follow.
    editor->setGlobalScaleFactor (100);
}

TEST (KvEditor, FitsDisplayComparesStrictly)
{
    auto processor = edtest::makeProcessor();
    processor->setInterfaceScale (100);
    edtest::OpenEditor editor (*processor);
    KvEditor::setDisplayAreaSource (fullHd);
    editor->setUnscaledSize (1078, 647);
    EXPECT_TRUE (editor->fitsDisplay (150));  // 1617 < 1920, 970 < 1040
    EXPECT_FALSE (editor->fitsDisplay (200)); // 2156, 1294
    EXPECT_EQ (editor->getDisplayArea(), juce::Rectangle<int> (0, 0, 1920, 1040));
    KvEditor::setDisplayAreaSource (noDisplay);
    // With no display area nothing fits: even at 50 percent the width of 539 is not below 0.
    EXPECT_FALSE (editor->fitsDisplay (50));
    EXPECT_TRUE (editor->getDisplayArea().isEmpty());
    // The source is static and would otherwise keep answering for editors in later tests.
    KvEditor::setDisplayAreaSource (nullptr);
}

TEST (KvEditor, HostAsksForTheParameterUnderTheMouse)
{
    auto processor = edtest::makeProcessor();
    edtest::OpenEditor editor (*processor);
    juce::Component plain;
    KvImageKnob unbound ("u");
    KvLabelPopupCtl popup;
    // Binds the popup through the base class's own setParameter. The popup thus has a parameter,
    // and the -1 expected below comes from the kind of widget, not from a missing binding.
    popup.KvParamWidget::setParameter (processor.get(), TpfxC::lookAheadIndex);
    EXPECT_EQ (editor->getControlParameterIndex (plain), -1);
    EXPECT_EQ (editor->getControlParameterIndex (unbound), -1);
    EXPECT_EQ (editor->getControlParameterIndex (popup), -1);
    EXPECT_EQ (editor->getControlParameterIndex (*editor->getPanel().knobs[1]), TpfxC::toneFreqIndex);
}

TEST (KvEditor, SetParameterPlainNotifiesTheHostWithoutAGesture)
{
    auto processor = edtest::makeProcessor();
    edtest::OpenEditor editor (*processor);
    edtest::ParamRecorder rec (processor->getHostParameter (TpfxC::outGainIndex));
    editor->setParameterPlain (TpfxC::outGainIndex, -12.0f);
    editor->setParameterPlain (-1, 1.0f);
    editor->setParameterPlain (99, 1.0f);
    // The single "v" is the write of -12. It has no "b" or "e" around it, and the indices -1 and
    // 99 left no trace on this parameter.
    EXPECT_EQ (rec.events, "v");
    EXPECT_FLOAT_EQ (processor->getParamValue (TpfxC::outGainIndex), -12.0f);
}

TEST (KvEditor, ManyOpeningsAndSeveralInstancesLeaveNothingBehind)
{
    // JUCE's leak detector (on in every test build) fails the test on anything left over.
    auto a = edtest::makeProcessor();
    auto b = edtest::makeProcessor();
    for (int i = 0; i < 20; ++i)
    {
        edtest::OpenEditor ea (*a);
        edtest::OpenEditor eb (*b);
        EXPECT_EQ (a->getActiveEditor(), ea.editor);
        EXPECT_EQ (b->getActiveEditor(), eb.editor);
    }
    EXPECT_EQ (a->getActiveEditor(), nullptr);
}

TEST (KvEditor, ClosingTheWindowMidDragEndsTheDragsGesture)
{
    struct Drag
    {
        const char* what;
        int param;
        // Presses and drags but never releases, so the gesture is still open when the editor is
        // destroyed.
        std::function<void (TpEditor&)> start;
    };
    const Drag drags[] = {
        { "knob", TpfxC::outGainIndex,
          [] (TpEditor& e)
          {
              auto* knob = e.getPanel().knobs[0];
              knob->setBounds (100, 90, 48, 48);
              knob->mouseDown (edtest::mouseAt (*knob, 24, 24));
              // The pointer is now 20 pixels above the press at (24, 24), which changes the value
              // and not just the press state.
              knob->mouseDrag (edtest::mouseEvent (*knob, { 24.0f, 4.0f }, { 24.0f, 24.0f }));
          } },
        { "EQ band", TpfxC::eqFreqIndex,
          [] (TpEditor& e)
          {
              auto& view = e.getEqView();
              view.setSize (560, 240);
              auto& bands = view.getBandView();
              const auto plot = view.getPlotRect();
              const float x = (float) (plot.getX() + plot.getWidth() / 2);
              // The height of zero gain, moved from the plot's coordinates into those of the band
              // view that receives the press.
              const float y = (float) plot.getY() + bands.gainToY (0.0f);
              bands.mouseDown (edtest::mouseAt (bands, x, y)); // creates the band under the press
              bands.mouseDrag (edtest::mouseEvent (bands, { x + 20.0f, y - 20.0f }, { x, y }));
          } },
    };
    for (const auto& drag : drags)
    {
        auto processor = edtest::makeProcessor();
        edtest::ParamRecorder rec (processor->getHostParameter (drag.param));
        // Held by pointer so the editor can be destroyed mid-drag while the processor and the
        // recorder live on to see the gesture end.
        auto editor = std::make_unique<edtest::OpenEditor> (*processor);
        drag.start (**editor);
        // Without an open gesture here, the check after the reset would pass without proving
        // anything.
        ASSERT_TRUE (processor->isGestureOpen()) << drag.what;
        editor.reset();
        EXPECT_FALSE (processor->isGestureOpen()) << drag.what;
        // (Creating the EQ band writes its values before the drag's gesture begins.)
        const auto events = rec.folded();
        ASSERT_NE (events.find ('b'), std::string::npos) << drag.what;
        // Cuts off value writes made before the first "b", so "vbve" is compared as "bve".
        EXPECT_EQ (events.substr (events.find ('b')), "bve") << drag.what;

        // The next window's edits are gestures of their own again.
        edtest::OpenEditor next (*processor);
        edtest::ParamRecorder later (processor->getHostParameter (TpfxC::keyMixIndex));
        next->writeParamNormalizedWithGesture (TpfxC::keyMixIndex, 0.25f);
        EXPECT_EQ (later.events, "bve") << drag.what;
    }
}
