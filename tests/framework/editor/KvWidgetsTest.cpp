/*
 * Drives the editor's widgets by calling their mouse, focus and menu handlers directly, then
 * checks the frame, text or value they show and what reaches the processor. Simple widgets stand
 * alone on blank strips built in memory; those that edit a parameter get a fresh processor and
 * mostly an open editor. A recorder on the host parameter writes down the calls it receives, and
 * one complete edit folds to "bve", however many drag steps it had. Notifications that JUCE posts
 * as messages arrive only once the pending messages are delivered, so such checks pump the queue
 * first.
 */
#include "EditorTestSupport.h"
#include "KvComboBox.h"
#include "KvLabelPopupCtl.h"
#include "KvParameter.h"
#include "KvProcessor.h"
#include "TpfxC.h"
#include "WaitSupport.h"

namespace
{
// Makes a cleared strip of square frames; the tests read frame numbers and sizes, never pixels.
// stripOf (2, 128), for example, is an 8 by 512 image with 256 frames.
KvImageStrip stripOf (int columns, int rows, int frameSize = 4)
{
    KvImageStrip s;
    s.image = juce::Image (juce::Image::ARGB, columns * frameSize, rows * frameSize, true);
    s.setGrid (columns, rows);
    s.scale = 1;
    return s;
}
} // namespace

TEST (KvImageKnob, FrameForPositionHighlightAndDisabled)
{
    // The strips are declared before the knobs that are given their addresses, so they are
    // destroyed after them.
    KvImageStrip plain = stripOf (1, 128), twoCol = stripOf (2, 128);
    KvImageKnob knob ("k");
    knob.setStripImage (&plain);
    // The cases fit p * 128 rounded to the nearest frame and held at 127. 0.996 gives 127.49 and
    // so 127, where a scale of 127 would give 126; 1.0 gives 128 and is held at the last frame.
    // The last two cases sit on either side of the first rounding point, 0.5 / 128.
    struct Case
    {
        float p;
        int frame;
    } cases[] = { { 0.0f, 0 }, { 0.5f, 64 }, { 0.996f, 127 }, { 1.0f, 127 }, { 0.5f / 128.0f - 1e-4f, 0 }, { 0.5f / 128.0f, 1 } };
    for (const auto& c : cases)
        EXPECT_EQ (knob.frameFor (c.p), c.frame) << c.p;

    KvImageKnob hover ("h");
    hover.setStripImage (&twoCol);
    hover.enableHighlightFrames();
    EXPECT_EQ (hover.frameFor (0.0f), 0);
    hover.mouseEnter (edtest::mouseAt (hover, 1, 1));
    EXPECT_EQ (hover.frameFor (0.0f), 128); // top of the second column
    hover.mouseExit (edtest::mouseAt (hover, 1, 1));

    KvImageKnob bipolar ("b");
    bipolar.setStripImage (&plain);
    // Frame 0 is left out at the low end only: position 0 shows frame 1, while position 1 still
    // ends at 127.
    bipolar.skipFirstFrame();
    EXPECT_EQ (bipolar.frameFor (0.0f), 1);
    EXPECT_EQ (bipolar.frameFor (1.0f), 127);

    juce::Component parent;
    parent.addChildComponent (knob);
    // Only the parent is disabled. A JUCE component counts as disabled when its parent is, so the
    // knob must fall back to frame 0 whatever its position.
    parent.setEnabled (false);
    EXPECT_EQ (knob.frameFor (0.7f), 0);
    KvImageKnob none ("n");
    // Without a strip there is no frame to name, and -1 says so.
    EXPECT_EQ (none.frameFor (0.5f), -1);
}

TEST (KvImageKnob, DragIsOneGestureAndDoubleClickReturnsToTheDefault)
{
    auto processor = edtest::makeProcessor();
    edtest::OpenEditor editor (*processor);
    auto* knob = editor->getPanel().knobs[0]; // Output Gain
    ASSERT_EQ (knob->getParamIndex(), TpfxC::outGainIndex);
    // Fixed bounds keep the press at (24, 24) in the middle of the knob, whatever layout the panel
    // has.
    knob->setBounds (100, 90, 48, 48);
    edtest::ParamRecorder rec (processor->getHostParameter (TpfxC::outGainIndex));
    const float before = processor->getParamNormalized (TpfxC::outGainIndex);

    knob->mouseDown (edtest::mouseAt (*knob, 24, 24));
    // Eight moves of 5 pixels upwards, each carrying the original press position as its second
    // point. They must fold into a single gesture, not eight.
    for (int dy = 5; dy <= 40; dy += 5)
        knob->mouseDrag (edtest::mouseEvent (*knob, { 24.0f, 24.0f - (float) dy }, { 24.0f, 24.0f }));
    knob->mouseUp (edtest::mouseEvent (*knob, { 24.0f, -16.0f }, { 24.0f, 24.0f }));
    EXPECT_EQ (rec.folded(), "bve");
    EXPECT_GT (processor->getParamNormalized (TpfxC::outGainIndex), before);
    // The knob holds the normalized value, so it can be compared with the parameter without
    // conversion.
    EXPECT_FLOAT_EQ (processor->getParamNormalized (TpfxC::outGainIndex), (float) knob->getValue());

    rec.events.clear();
    knob->mouseDoubleClick (edtest::mouseEvent (*knob, { 24.0f, 24.0f }, { 24.0f, 24.0f }, {}, 2));
    EXPECT_EQ (rec.folded(), "bve");
    EXPECT_FLOAT_EQ (processor->getParamValue (TpfxC::outGainIndex), processor->getParamDefault (TpfxC::outGainIndex));
}

TEST (KvImageKnob, ARebindDuringADragWaitsForItsEnd)
{
    auto processor = edtest::makeProcessor();
    edtest::OpenEditor editor (*processor);
    auto* knob = editor->getPanel().knobs[0]; // Output Gain
    ASSERT_EQ (knob->getParamIndex(), TpfxC::outGainIndex);
    knob->setBounds (100, 90, 48, 48);
    // Set before the recorders exist, so this write does not appear in their strings. 0.8 also
    // leaves room for the downward drag at the end to change the value.
    processor->getHostParameter (TpfxC::keyMixIndex)->setValueNotifyingHost (0.8f);
    edtest::ParamRecorder gain (processor->getHostParameter (TpfxC::outGainIndex));
    edtest::ParamRecorder mix (processor->getHostParameter (TpfxC::keyMixIndex));
    const float mixBefore = processor->getParamNormalized (TpfxC::keyMixIndex);

    knob->mouseDown (edtest::mouseAt (*knob, 24, 24));
    knob->mouseDrag (edtest::mouseEvent (*knob, { 24.0f, 14.0f }, { 24.0f, 24.0f }));
    // Rebound to another parameter and back and forth mid-drag: the drag goes on writing the
    // parameter its gesture began on.
    knob->setParameter (processor.get(), TpfxC::keyMixIndex);
    // Two indices differ while a rebind waits: getParamIndex names the parameter the drag writes,
    // getBoundParamIndex the one that takes over at its end.
    EXPECT_EQ (knob->getParamIndex(), TpfxC::outGainIndex);
    EXPECT_EQ (knob->getBoundParamIndex(), TpfxC::keyMixIndex);
    knob->mouseDrag (edtest::mouseEvent (*knob, { 24.0f, 4.0f }, { 24.0f, 24.0f }));
    // Binding back to the dragged parameter must replace the waiting one, and the next call must
    // replace it again: the last binding before the release counts.
    knob->setParameter (processor.get(), TpfxC::outGainIndex);
    EXPECT_EQ (knob->getBoundParamIndex(), TpfxC::outGainIndex);
    knob->setParameter (processor.get(), TpfxC::keyMixIndex);
    knob->mouseDrag (edtest::mouseEvent (*knob, { 24.0f, -6.0f }, { 24.0f, 24.0f }));
    knob->mouseUp (edtest::mouseEvent (*knob, { 24.0f, -6.0f }, { 24.0f, 24.0f }));
    EXPECT_EQ (gain.folded(), "bve");
    // An empty string means the waiting parameter received neither a value nor an open or closed
    // gesture, even when the binding switched over at the release.
    EXPECT_EQ (mix.folded(), "");
    EXPECT_FLOAT_EQ (processor->getParamNormalized (TpfxC::keyMixIndex), mixBefore);
    EXPECT_FALSE (processor->isGestureOpen());

    // Once the drag ended the knob shows and edits its new parameter.
    EXPECT_EQ (knob->getParamIndex(), TpfxC::keyMixIndex);
    EXPECT_FLOAT_EQ ((float) knob->getValue(), mixBefore);
    knob->mouseDown (edtest::mouseAt (*knob, 24, 24));
    knob->mouseDrag (edtest::mouseEvent (*knob, { 24.0f, 34.0f }, { 24.0f, 24.0f }));
    knob->mouseUp (edtest::mouseEvent (*knob, { 24.0f, 34.0f }, { 24.0f, 24.0f }));
    EXPECT_EQ (mix.folded(), "bve");
    // Still the one gesture of the first drag: the second drag wrote only to the new parameter.
    EXPECT_EQ (gain.folded(), "bve");

    // Out of a drag a binding takes effect at once.
    knob->setParameter (processor.get(), TpfxC::outGainIndex);
    EXPECT_EQ (knob->getParamIndex(), TpfxC::outGainIndex);
}

TEST (KvImageKnob, HostAutomationMovesTheKnobAndItsBox)
{
    auto processor = edtest::makeProcessor();
    edtest::OpenEditor editor (*processor);
    processor->getHostParameter (TpfxC::outGainIndex)->setValueNotifyingHost (0.25f);
    // The host's change reaches the knob and its value box through this poll, so it has to come
    // before the checks.
    editor->pollParameters();
    EXPECT_FLOAT_EQ ((float) editor->getPanel().knobs[0]->getValue(), 0.25f);
    EXPECT_EQ (editor->getPanel().valueBoxes[0]->getText(), "-12.0 dB");
    EXPECT_EQ (editor->getPanel().knobs[0]->getInfoText(), "Output Gain: -12.0 dB");
}

TEST (KvImageSlider, DragsFineModeReversedAndOutsideThumb)
{
    KvImageStrip thumb = stripOf (1, 1, 10);
    // Counts the notifications, so that one drag with a change of fine control in the middle can
    // be told from two drags.
    struct Listener : KvImageSlider::Listener
    {
        void imageSliderValueChanged (KvImageSlider*) override { ++changes; }
        void imageSliderDragStarted (KvImageSlider*) override { ++starts; }
        void imageSliderDragEnded (KvImageSlider*) override { ++ends; }
        int changes = 0, starts = 0, ends = 0;
    } listener;

    KvImageSlider h;
    h.horizontal = true;
    h.setStripImage (&thumb);
    h.setBounds (0, 0, 110, 20); // track of 100 pixels
    h.addListener (&listener);
    // The track is the slider's length less the thumb: 110 - 10. One pixel of drag is therefore
    // 0.01 of the range.
    ASSERT_EQ (h.getTrackLength(), 100);
    h.mouseDown (edtest::mouseAt (h, 5, 10)); // on the thumb at 0
    // The second point is the press position. Moving from x 5 to 55 is 50 of 100 pixels, hence
    // 0.5.
    h.mouseDrag (edtest::mouseEvent (h, { 55, 10 }, { 5, 10 }));
    EXPECT_NEAR (h.getValue(), 0.5f, 1e-6f);
    // Shift re-anchors: 50 more pixels move it by only 0.05.
    h.mouseDrag (edtest::mouseEvent (h, { 55, 10 }, { 5, 10 }, juce::ModifierKeys::shiftModifier));
    // Fine mode on this slider is a tenth of the normal rate: 50 pixels from the new anchor at x
    // 55 give 0.05 on top of 0.5.
    h.mouseDrag (edtest::mouseEvent (h, { 105, 10 }, { 5, 10 }, juce::ModifierKeys::shiftModifier));
    EXPECT_NEAR (h.getValue(), 0.55f, 1e-6f);
    h.mouseUp (edtest::mouseAt (h, 105, 10));
    EXPECT_EQ (listener.starts, 1);
    EXPECT_EQ (listener.ends, 1);

    // A press beside the thumb neither moves it nor reports a drag.
    h.mouseDown (edtest::mouseAt (h, 100, 10));
    h.mouseDrag (edtest::mouseEvent (h, { 0, 10 }, { 100, 10 }));
    EXPECT_NEAR (h.getValue(), 0.55f, 1e-6f);
    EXPECT_EQ (listener.starts, 1);

    // A reversed vertical slider dragged upwards grows.
    KvImageSlider v;
    v.setStripImage (&thumb);
    v.setReversed();
    v.setBounds (0, 0, 20, 110);
    v.setValue (0.2f);
    // Reversed, the offset counts from the far end: (1 - 0.2) * 100 = 80. The press at y 85 thus
    // lands on the thumb, and 30 pixels upwards bring the value to 0.5 and the offset to 50.
    EXPECT_EQ (v.getThumbOffset(), 80);
    v.mouseDown (edtest::mouseAt (v, 10, 85));
    v.mouseDrag (edtest::mouseEvent (v, { 10, 55 }, { 10, 85 }));
    EXPECT_NEAR (v.getValue(), 0.5f, 1e-6f);
    EXPECT_EQ (v.getThumbOffset(), 50);
}

// A button looks up its frame in a table of eight entries, which is filled according to the number
// of frames in its strip. Four frames can be read in two ways, so useToggleLayout chooses between
// them; a count that fits no layout, such as 3, leaves all entries at the first frame.
TEST (KvImageButton, StateFramesByStripSize)
{
    struct Case
    {
        int frames;
        bool toggleLayout;
        int table[8];
    } cases[] = {
        { 2, false, { 0, 0, 1, 0, 1, 1, 1, 1 } },
        { 4, true, { 0, 0, 1, 0, 2, 2, 3, 2 } },
        { 4, false, { 0, 1, 2, 3, 0, 0, 0, 0 } },
        { 8, false, { 0, 1, 2, 3, 4, 5, 6, 7 } },
        { 3, false, { 0, 0, 0, 0, 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        KvImageStrip strip = stripOf (1, c.frames);
        KvImageButton b ("b");
        if (c.toggleLayout)
            b.useToggleLayout();
        // The strip is set after the layout is chosen, and the table is read only then.
        b.setStripImage (&strip);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (b.getStateFrames()[i], c.table[i]) << c.frames << " entry " << i;
    }

    KvImageStrip two = stripOf (1, 2);
    KvImageButton b ("b");
    b.setStripImage (&two);
    EXPECT_EQ (b.frameFor (false, true), 1); // pressed while off shows the on frame
    b.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (b.frameFor (false, false), 1);
    EXPECT_EQ (b.frameFor (true, false), 1);
    // Turns the order of two frames round, so the on state at rest goes from frame 1 to frame 0.
    b.reverseFrames (2);
    EXPECT_EQ (b.frameFor (false, false), 0);
}

TEST (KvImageButton, ClickTogglesBypassInOneGesture)
{
    auto processor = edtest::makeProcessor();
    edtest::OpenEditor editor (*processor);
    auto* bypass = editor->getPanel().buttons[0];
    edtest::ParamRecorder rec (processor->getHostParameter (TpfxC::bypassIndex));
    // triggerClick only posts the click as a message. Without the delivery on the next line the
    // recorder would still be empty.
    bypass->triggerClick();
    kvtest::deliverPendingMessages();
    EXPECT_EQ (rec.folded(), "bve");
    EXPECT_EQ (processor->getParamValue (TpfxC::bypassIndex), 1.0f);
}

TEST (KvComboBox, ItemsFromTheParameterAndChoosingWritesOneGesture)
{
    auto processor = edtest::makeProcessor();
    processor->setParamValue (TpfxC::modeIndex, 2.0f);
    // Offers all values of the parameter. Item ids are the position plus 1, because JUCE keeps id
    // 0 for "nothing selected": value 2 is the third item and has id 3.
    KvComboBox all ("all");
    all.setParameter (processor.get(), TpfxC::modeIndex);
    ASSERT_EQ (all.getNumItems(), 4);
    EXPECT_EQ (all.getItemText (0), "Stereo");
    EXPECT_EQ (all.getItemText (3), "Right");
    EXPECT_EQ (all.getSelectedId(), 3);
    EXPECT_EQ (all.getSelectedValue(), 2.0f);

    KvComboBox some ("some");
    // Limits and orders the choices, and is set before setParameter because that call fills the
    // list. Ids still count positions, so value 3, second in the list, has id 2.
    some.itemValues = { 1, 3 };
    some.setParameter (processor.get(), TpfxC::modeIndex);
    ASSERT_EQ (some.getNumItems(), 2);
    EXPECT_EQ (some.getItemText (0), "Swap");
    EXPECT_EQ (some.getItemId (1), 2);
    // With no item for the value nothing is selected, yet the box still shows the value's own
    // text, "Left", so the user sees the true state.
    EXPECT_EQ (some.getSelectedId(), 0); // the value 2 is not offered
    EXPECT_EQ (some.getText(), "Left");
    processor->setParamValue (TpfxC::modeIndex, 3.0f);
    some.refreshFromParameter();
    EXPECT_EQ (some.getSelectedId(), 2);

    KvComboBox unbound ("u");
    unbound.setParameter (processor.get(), -1);
    EXPECT_EQ (unbound.getNumItems(), 0);

    edtest::OpenEditor editor (*processor);
    edtest::ParamRecorder rec (processor->getHostParameter (TpfxC::modeIndex));
    // The synchronous notification runs the box's listeners inside this call, so no messages have
    // to be delivered before the checks. Id 2 stands for value 1.
    editor->getPanel().modeBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (rec.folded(), "bve");
    EXPECT_EQ (processor->getParamValue (TpfxC::modeIndex), 1.0f);
}

TEST (KvImageComboBox, TextAreaCallbackOnlyOnTheText)
{
    KvImageStrip arrow = stripOf (1, 4, 20);
    KvImageComboBox box;
    box.setStripImage (&arrow);
    box.setInset();
    box.setComboBounds (10, 20, 100, 24);
    // The component is larger than the area asked for: one pixel up, one wider and two taller. The
    // text area starts at y 1 and so keeps the requested height of 24.
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (10, 19, 101, 26));
    EXPECT_EQ (box.textArea(), juce::Rectangle<int> (0, 1, 82, 24)); // width + inset - arrow
    // Static because the lambda below captures nothing; it is set to 0 again so that a repeated
    // run in the same process starts fresh.
    static int calls = 0;
    calls = 0;
    box.textClickCallback = [] (void*) { ++calls; };
    // x 40 lies inside the text area, which ends at 82; x 90 further down lies on the arrow.
    box.mouseDown (edtest::mouseAt (box, 40, 10, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (calls, 1);
    box.mouseDown (edtest::mouseAt (box, 90, 10, juce::ModifierKeys::rightButtonModifier)); // the arrow
    EXPECT_EQ (calls, 1);
    EXPECT_FALSE (box.isPopupActive()); // a right-button press opens no menu
}

TEST (KvLabelPopupCtl, StepsOverDisabledItemsAndTicksTheCurrentOne)
{
    auto processor = edtest::makeProcessor();
    KvLabelPopupCtl ctl;
    ctl.KvParamWidget::setParameter (processor.get(), TpfxC::lookAheadIndex); // plain 0..3
    ctl.enableAllValues();
    ASSERT_EQ (ctl.itemEnabled.size(), 4);
    // With value 1 disabled, stepping up from 0 goes to 2, then 3, then wraps to 0; stepping down
    // from 0 wraps to 3. Each step is a gesture of its own, hence three times "bve".
    ctl.itemEnabled.set (1, false);
    edtest::ParamRecorder rec (processor->getHostParameter (TpfxC::lookAheadIndex));
    std::vector<float> seen;
    for (int i = 0; i < 3; ++i)
    {
        ctl.stepValue (true);
        seen.push_back (processor->getParamValue (TpfxC::lookAheadIndex));
    }
    EXPECT_EQ (seen, (std::vector<float> { 2.0f, 3.0f, 0.0f }));
    EXPECT_EQ (rec.folded(), "bvebvebve");
    ctl.stepValue (false);
    EXPECT_EQ (processor->getParamValue (TpfxC::lookAheadIndex), 3.0f);
    EXPECT_EQ (ctl.getText(), "1024");

    // Unbound over its own texts: itemValues {2, 0, 1}, value 0 sits at position 1.
    KvLabelPopupCtl own;
    own.itemTexts = { "zero", "one", "two" };
    own.hasItemValues = true;
    // Gives the values in menu order, while itemTexts is indexed by value: the second menu entry
    // has value 0 and shows "zero". The tick must follow the value, not the position.
    own.itemValues = { 2, 0, 1 };
    own.itemEnabled = { true, true, true };
    own.selectedValue = 0;
    auto menu = own.buildMenu();
    juce::PopupMenu::MenuItemIterator it (menu);
    std::vector<bool> ticks;
    while (it.next())
        ticks.push_back (it.getItem().isTicked);
    EXPECT_EQ (ticks, (std::vector<bool> { false, true, false }));
    // Choosing the ticked item again still sends a change.
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++n; }
        int n = 0;
    } counter;
    own.addChangeListener (&counter);
    // Menu results count positions from 1, so 2 picks the entry that is already ticked. The change
    // message is posted, so it is counted only after delivery.
    own.applyMenuResult (2);
    kvtest::deliverPendingMessages();
    EXPECT_EQ (counter.n, 1);
    EXPECT_EQ (own.getText(), "zero");
    own.removeChangeListener (&counter);

    // Nothing enabled: the search ends and nothing is written.
    KvLabelPopupCtl none;
    none.KvParamWidget::setParameter (processor.get(), TpfxC::lookAheadIndex);
    none.itemEnabled = { false, false, false, false };
    // With every item disabled the search must stop after going round, or this call would never
    // return. The value remains the 3 from the earlier step.
    none.stepValue (true);
    EXPECT_EQ (processor->getParamValue (TpfxC::lookAheadIndex), 3.0f);
}

TEST (KvTextEditor, TypedValueCommitsInOneGestureAndBadTextChangesNothing)
{
    auto processor = edtest::makeProcessor();
    edtest::OpenEditor editor (*processor);
    auto* box = editor->getPanel().valueBoxes[0]; // Output Gain
    edtest::ParamRecorder rec (processor->getHostParameter (TpfxC::outGainIndex));

    // Focus is simulated by calling the handlers directly. Losing it is what commits the text, and
    // the box then shows the value in its standard form, so "-6" becomes "-6.0 dB".
    box->focusGained (juce::Component::focusChangedByMouseClick);
    box->setText ("-6", false);
    box->focusLost (juce::Component::focusChangedByTabKey);
    EXPECT_EQ (rec.folded(), "bve");
    EXPECT_FLOAT_EQ (processor->getParamValue (TpfxC::outGainIndex), -6.0f);
    EXPECT_EQ (box->getText(), "-6.0 dB");

    // None of these texts can be read as a value. The box must show the old value again and open
    // no gesture; an empty box is not taken as 0.
    struct Case
    {
        const char* text;
    } bad[] = { { "abc" }, { "" }, { "  " }, { "loud" } };
    for (const auto& c : bad)
    {
        rec.events.clear();
        box->focusGained (juce::Component::focusChangedByMouseClick);
        box->setText (c.text, false);
        box->focusLost (juce::Component::focusChangedByTabKey);
        EXPECT_EQ (rec.events, "") << c.text;
        EXPECT_FLOAT_EQ (processor->getParamValue (TpfxC::outGainIndex), -6.0f) << c.text;
        EXPECT_EQ (box->getText(), "-6.0 dB") << c.text;
    }

    // Leaving a box whose text did not change sends nothing.
    rec.events.clear();
    box->focusGained (juce::Component::focusChangedByMouseClick);
    box->focusLost (juce::Component::focusChangedByTabKey);
    EXPECT_EQ (rec.events, "");

    // A word that names a value is read ("Left" of the mode choice).
    KvTextEditor modeBox ("m", editor.editor);
    modeBox.setParameter (processor.get(), TpfxC::modeIndex);
    // Written in lower case on purpose: the value's name is "Left", so the match must ignore case.
    modeBox.setText ("left", false);
    modeBox.commitText();
    EXPECT_EQ (processor->getParamValue (TpfxC::modeIndex), 2.0f);
}

TEST (KvTextEditor, ClickEntersFocusModeOnceAndExitLeavesIt)
{
    auto processor = edtest::makeProcessor();
    edtest::OpenEditor editor (*processor);
    std::vector<std::string> keys;
    // Keeps a reference to the outer vector, so the keys can be read after each click, in order of
    // arrival.
    struct L : KvEditor::Listener
    {
        explicit L (std::vector<std::string>& k) : keys (k) {}
        void editorSettingChanged (juce::String key) override { keys.push_back (key.toStdString()); }
        std::vector<std::string>& keys;
    } listener (keys);
    editor->addListener (&listener);

    auto& boxes = editor->getPanel().valueBoxes;
    ASSERT_EQ (boxes.size(), 3);
    for (int i = 0; i < boxes.size(); ++i)
    {
        // Orders start at 1 because JUCE reads 0 as "no explicit order".
        EXPECT_EQ (boxes[i]->getExplicitFocusOrder(), i + 1);
        EXPECT_FALSE (boxes[i]->getWantsKeyboardFocus());
        EXPECT_EQ (boxes[i]->getName(), juce::String::formatted ("knob %d", i));
    }
    EXPECT_EQ (editor->getFocusWidgets().size(), 3);

    // A click on one box switches the whole editor: all boxes accept the keyboard from then on,
    // not only the clicked one.
    boxes[1]->mouseDown (edtest::mouseAt (*boxes[1], 5, 5));
    EXPECT_TRUE (editor->isFocusMode());
    for (auto* b : boxes)
        EXPECT_TRUE (b->getWantsKeyboardFocus());
    boxes[1]->mouseDown (edtest::mouseAt (*boxes[1], 5, 5)); // already in focus mode
    // Two clicks but one notification: the second click finds the mode already on and must not
    // announce it again.
    EXPECT_EQ (std::count (keys.begin(), keys.end(), "enterFocusMode"), 1);

    // A click on the background leaves focus mode.
    editor->getBackground().mouseDown (edtest::mouseAt (editor->getBackground(), 300, 300));
    EXPECT_FALSE (editor->isFocusMode());
    for (auto* b : boxes)
        EXPECT_FALSE (b->getWantsKeyboardFocus());
    EXPECT_EQ (keys.back(), "exitFocusMode");

    // A disabled box ignores clicks.
    boxes[0]->setEnabled (false);
    boxes[0]->mouseDown (edtest::mouseAt (*boxes[0], 5, 5));
    EXPECT_FALSE (editor->isFocusMode());
    // The listener is declared after the editor and so is destroyed first; it has to be taken off
    // while it still exists.
    editor->removeListener (&listener);
}
