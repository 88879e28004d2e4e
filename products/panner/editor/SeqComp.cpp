/*
 * Builds the sequencer panel, its strip of slot views and its curve display, and keeps them in
 * step with the processor's parameters. A user action arrives in a listener callback, is written
 * to the processor and is then reported through sv7Editor.parameterChanged. In the other
 * direction, parameterChanged refreshes the widget for one index without writing anything back,
 * then passes the index on to the strip. The strip also polls the container on a timer to light
 * the playing slot, and follows the editor's selected slot through editorSettingChanged. Rows of
 * the layout tables, tooltips, button enum and widget arrays correspond by position.
 */
#include "SeqComp.h"

#include "KvParameter.h"
#include "KvProcessor.h"
#include "PanView.h"
#include "SpatialComp.h"
#include "Sv7Editor.h"
#include "Sv7EditorLayout.h"
#include "Sv7ParamTable.h"
#include "Sv7Processor.h"

#include <cmath>

namespace
{
// Row order fixes the positions used later: parameterChanged refreshes knobs[0] and valueBoxes[0]
// for lfoRate, and knobs[1] and valueBoxes[1] for shapeWarp. knobTips follows the same order.
const KvKnobRow knobRows[] = {
    { Sv7Params::lfoRate, 437, 49, 45, 45 },
    { Sv7Params::shapeWarp, 437, 492, 45, 45 },
};
const char* const knobTips[] = {
    "Set the LFO rate.",
    "Warp the position interpolation shape, affecting how the source moves between waypoints.",
};

// The order must match the ButtonRow enum in the header, because buttonClicked turns a button's
// position into that enum and the setters index buttons[] with it. Rows with -1 name no parameter
// here; buttonClicked gives them their action.
const KvButtonRow buttonRows[] = {
    { Sv7Layout::stripToggle, Sv7Params::seqEnable, true, 14, 19, 76, 14, 2 },
    { Sv7Layout::stripArrowLeft, -1, false, 258, 15, 18, 26, 0 },
    { Sv7Layout::stripArrowRight, -1, false, 461, 15, 18, 26, 0 },
    { Sv7Layout::stripBeats, -1, false, 142, 64, 82, 26, 0 },
    { Sv7Layout::stripLfo, -1, false, 223, 64, 82, 26, 0 },
    { Sv7Layout::stripTriplet, -1, false, 100, 120, 41, 26, 0 },
    { Sv7Layout::stripQuarter, -1, false, 140, 120, 41, 26, 0 },
    { Sv7Layout::stripDotted, -1, false, 180, 120, 41, 26, 0 },
    { Sv7Layout::stripToggle, Sv7Params::muteFlyback, true, 378, 126, 92, 14, 2 },
    { Sv7Layout::stripToggle, Sv7Params::spherical, true, 370, 569, 106, 14, 2 },
};
const char* const buttonTips[] = {
    "Enable/disable the position sequencer, i.e. start/stop playback.",
    "Select previous preset.",
    "Select next preset.",
    "Synchronize to beats from the host's musical transport.",
    "Synchronize to a free-running LFO (low frequency oscillator), in beats per minute.",
    "Triplet note modifier: advance 3/2 slot per beat.",
    "Quarter note modifier: advance 1 slot per beat.",
    "Dotted note modifier: advance 2/3 slot per beat.",
    "Mute the audio as source moves from the last slot waypoint to first slot waypoint.",
    "Spherical paths means the source moves along arcs between the waypoints, otherwise the source moves in "
    "straight lines.",
};

// parameterChanged addresses these boxes by fixed position: 0 numSlots, 1 beatMul, 2 seqDir, 3
// interpShape. Moving a row means changing those indices and comboTips as well.
const KvKnobRow comboRows[] = {
    { Sv7Params::numSlots, 13, 65, 64, 24 },
    { Sv7Params::beatMul, 13, 121, 64, 24 },
    { Sv7Params::seqDir, 242, 121, 120, 24 },
    { Sv7Params::interpShape, 365, 435, 113, 24 },
};
const char* const comboTips[] = {
    "Set the number of slots (waypoints) in the sequence.",
    "Sets the beat multipler, e.g., x1 means one slot per beat (quarter note), x1/2 means one slot per half beat "
    "(eighth note), etc.",
    "Sets the sequence direction, see the manual for more detail.",
    "Set the interpolation shape, controlling how quickly the source moves between the waypoints. A straight line "
    "moves at constant speed.",
};

// Upper bound for the views in the strip and for the slot numbers accepted when enabling or
// emptying a slot.
constexpr int maxSlots = 8;
// Pitch minus size leaves 8 pixels between neighbouring views, which is where paint draws their
// frames.
constexpr int slotPitch = 119;
constexpr int slotSize = 111;

// Switch parameters are read as floats; any value other than zero counts as on.
bool on (KvProcessor& p, int index)
{
    return p.getParamValue (index) != 0.0f;
}
} // namespace

//==============================================================================
SeqSlotComp::SeqSlotComp (Sv7Editor& e) : editor (e), processor (e.getSv7Processor())
{
    // Needed for keyPressed to receive Backspace and Delete once a slot is selected.
    setWantsKeyboardFocus (true);
    setOpaque (false);
    editor.addListener (this);
    // The views are created from the current slot count before the timer starts, so the first tick
    // already finds them.
    setNumSlots ((int) processor.getParamValue (Sv7Params::numSlots));
    startTimer (processor.getMeterUpdateMsec());
}

// The timer and the editor's notifications both lead to code that uses the views, so both are cut
// off before the views are deleted.
SeqSlotComp::~SeqSlotComp()
{
    stopTimer();
    editor.removeListener (this);
    views.clear();
}

// Slots run left to right, four to a row. Slot 5 has column 5 % 4 = 1 and row 5 / 4 = 1, so it
// sits at (120, 120) with a size of 111 by 111. The added 1 leaves room for a one-pixel frame at
// the left and top edges.
juce::Rectangle<int> SeqSlotComp::viewBounds (int j)
{
    return { (j % 4) * slotPitch + 1, (j / 4) * slotPitch + 1, slotSize, slotSize };
}

// Adds or removes views at the end only, so the remaining ones keep their slot number and state.
// The count is held to 2..8: a request for 1 gives 2 views, and 12 gives 8. Calling it with the
// present count creates and deletes nothing, but still lays out and repaints.
void SeqSlotComp::setNumSlots (int count)
{
    const int n = juce::jlimit (2, maxSlots, count);
    for (int j = views.size(); j < n; ++j)
    {
        auto* v = views.add (new PanView (editor));
        v->setSlot (j);
        v->setTextColour (juce::Colour (0xFFBFBFBF));
        v->setEnabledFill (juce::Colour (0xFF282B31));
        v->setDisabledFill (juce::Colour (0xFF57616A));
        v->setHighlightColour (juce::Colour (0x4090EE90));
        v->setIconBase (16.0f);
        v->setView (processor.getViewTab());
        addAndMakeVisible (v);
    }
    if (views.size() > n)
    {
        // Valid slots are 0 to n - 1. When shrinking to 4, a selection of 6 would name a view that
        // is about to go, so it is cleared to -1 while the views still exist. litSlot gets the
        // same treatment below.
        if (editor.getSelectedSlot() >= n)
            editor.setSelectedSlot (-1, false);
        views.removeLast (views.size() - n);
        if (litSlot >= n)
            litSlot = -1;
    }
    layoutViews();
    repaint();
}

void SeqSlotComp::refreshNumSlots()
{
    setNumSlots ((int) processor.getParamValue (Sv7Params::numSlots));
}

void SeqSlotComp::layoutViews()
{
    for (int j = 0; j < views.size(); ++j)
    {
        views[j]->setBounds (viewBounds (j));
        views[j]->setIconBase (16.0f);
    }
}

// Takes a zero-based slot, while slotParam counts from 1, hence slot + 1. Field 0 is the enable
// value. Slots outside 0..7, including the -1 that stands for no selection, are ignored. Only the
// parameter is written here; repainting is left to parameterChanged.
void SeqSlotComp::setSlotEnabled (int slot, bool enabled)
{
    if (juce::isPositiveAndBelow (slot, maxSlots))
        processor.setParamValueNotifyingHost (Sv7Params::slotParam (slot + 1, 0), enabled ? 1.0f : 0.0f);
}

void SeqSlotComp::deleteSlot (int slot)
{
    setSlotEnabled (slot, false);
}

// A change of slot count comes first because it can create or delete views, and the loop must run
// over the resulting set.
void SeqSlotComp::parameterChanged (int index)
{
    if (index == Sv7Params::numSlots)
        refreshNumSlots();
    for (auto* v : views)
        if (v->isParameterShown (index))
            v->repaint();
    // The frame of a slot shows whether it is enabled.
    if (index >= Sv7Params::firstSlot && (index - Sv7Params::firstSlot) % 4 == 0)
        repaint();
}

// The first match wins: selected, then hovered, then enabled, and disabled as the fallback. A
// selected slot therefore keeps its green frame even when it is empty or under the mouse.
juce::Colour SeqSlotComp::frameColour (int j) const
{
    if (j == editor.getSelectedSlot())
        return juce::Colour (0xFF90EE90);
    if (views[j] != nullptr && views[j]->isMouseInside())
        return juce::Colour (0xFFBFBFBF);
    if (processor.getParamValue (Sv7Params::slotParam (j + 1, 0)) != 0.0f)
        return juce::Colour (0xFF000000);
    return juce::Colour (0xFF57616A);
}

void SeqSlotComp::paint (juce::Graphics& g)
{
    // Thicker frames where the window is drawn smaller than its artwork.
    const int scale = processor.getInterfaceScale();
    // A scale of zero or below is treated as 100. A scale of 75 gives 2-pixel frames; 100 and
    // above give 1 pixel.
    const int d = (scale > 0 ? scale : 100) < 100 ? 2 : 1;
    for (int j = 0; j < views.size(); ++j)
    {
        const auto r = views[j]->getBounds();
        g.setColour (frameColour (j));
        // The rectangle is grown by d on every side and drawn d thick, so the frame lies just
        // outside the view. Child components paint over their parent, so a frame inside the view's
        // bounds could be covered.
        g.drawRect (r.getX() - d, r.getY() - d, r.getWidth() + 2 * d, r.getHeight() + 2 * d, d);
    }
}

// Returning false leaves the key unused, so JUCE can offer it to parent components. That happens
// when no slot is selected or the key is neither Backspace nor Delete.
bool SeqSlotComp::keyPressed (const juce::KeyPress& key)
{
    const int selected = editor.getSelectedSlot();
    if (selected < 0)
        return false;
    if (key.getKeyCode() != juce::KeyPress::backspaceKey && key.getKeyCode() != juce::KeyPress::deleteKey)
        return false;
    deleteSlot (selected);
    return true;
}

// Polls the sequencer's position. When playback is off or there is no container, current stays at
// -1, which matches no view, so every highlight is cleared.
void SeqSlotComp::timerCallback()
{
    const bool playing = on (processor, Sv7Params::seqEnable);
    int current = -1;
    if (playing)
        if (KvDPanC* c = processor.getContainer())
            current = c->getCurrentSlot();
    litSlot = playing ? current : -1;
    for (int j = 0; j < views.size(); ++j)
        views[j]->setHighlighted (playing && j == current);
}

void SeqSlotComp::editorSettingChanged (juce::String key)
{
    if (key == "numSlots")
        refreshNumSlots();
    else if (key == "selectedSlot")
    {
        repaint();
        // Focus is taken so that the delete keys work straight after selecting a slot. JUCE
        // expects a component to be showing when it grabs focus, hence the isShowing test.
        if (editor.getSelectedSlot() >= 0 && isShowing())
            grabKeyboardFocus();
    }
    else if (key == "slotMouseOver")
        repaint();
    else if (key == "MeterUpdateMsec")
        startTimer (processor.getMeterUpdateMsec());
}

//==============================================================================
ShapeComp::ShapeComp (Sv7Editor& e) : editor (e), processor (e.getSv7Processor())
{
    // Clicks pass through the curve to the panel behind it, where SeqComp::mouseDown leaves focus
    // mode.
    setInterceptsMouseClicks (false, false);
}

// Fills one value per pixel column with a linear ramp and lets the container reshape that buffer
// in place. For a width of 4 the ramp is 0, 0.25, 0.5, 0.75; it stops short of 1. Without a
// container the straight ramp is returned, and a width of zero or less gives an empty vector.
std::vector<float> ShapeComp::curve (int width)
{
    std::vector<float> t ((size_t) juce::jmax (0, width));
    for (int i = 0; i < width; ++i)
        t[(size_t) i] = (float) i / (float) width;
    const int shape = (int) processor.getParamValue (Sv7Params::interpShape);
    const float warp = processor.getParamValue (Sv7Params::shapeWarp);
    if (KvDPanC* c = processor.getContainer(); c != nullptr && width > 0)
        c->applyInterpShape (t.data(), width, shape, warp);
    return t;
}

void ShapeComp::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const float h = (float) getHeight();
    const std::vector<float> t = curve (w);
    juce::Path path;
    for (int i = 1; i < w; ++i)
    {
        // Screen y grows downwards, so heights are subtracted from h: at a height of 162, a value
        // of 0 lands on 162 at the bottom and 0.5 on 81. Each pair of columns is its own sub-path,
        // and a width below 2 draws nothing.
        path.startNewSubPath ((float) (i - 1), h - h * t[(size_t) i - 1]);
        path.lineTo ((float) i, h - h * t[(size_t) i]);
    }
    g.setColour (juce::Colour (0xFF58BA5B));
    g.strokePath (path, juce::PathStrokeType (1.5f));
}

//==============================================================================
SeqComp::SeqComp (Sv7Editor& e) : KvLayoutPanel (&e, &e.getSv7Processor()), sv7Editor (e), sv7 (e.getSv7Processor())
{
    // The widgets are created in table order, which is what lets the loops below use one index for
    // a knob, its value box and its tooltip.
    addKnobsFromLayout (*this, knobRows, (int) std::size (knobRows), Sv7Layout::stripKnob, { -72, 15, 74, 26 });
    for (int i = 0; i < knobs.size(); ++i)
    {
        Sv7Panel::setKnobTooltip (knobs[i], valueBoxes[i], knobTips[i]);
        editor->applyKnobDragMode (*knobs[i]);
    }
    addButtonsFromLayout (*this, buttonRows, (int) std::size (buttonRows));
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setInfoText (buttonTips[i]);

    auto& lf = editor->getWidgetLookAndFeel();
    for (int i = 0; i < (int) std::size (comboRows); ++i)
    {
        const KvKnobRow& row = comboRows[i];
        auto* box = comboBoxes.add (new KvImageComboBox());
        box->setStripImage (editor->getImageStrip (Sv7Layout::stripDropDown));
        // The box is slightly larger than its table row: the slot count row 13, 65, 64, 24 becomes
        // 13, 64, 65, 26.
        box->setComboBounds (row.x, row.y - 1, row.width + 1, row.height + 2);
        box->setFont (editor->getWidgetFont());
        box->setColour (juce::ComboBox::textColourId, editor->getWidgetTextColour());
        // The look-and-feel is borrowed from the editor, so the destructor has to detach it from
        // each box again.
        box->setLookAndFeel (&lf);
        box->setJustificationType (juce::Justification::centredLeft);
        box->setEditableText (false);
        box->setTextWhenNothingSelected ({});
        box->setTextWhenNoChoicesAvailable ("(no choices)");
        box->setParameter (processor, row.param);
        box->setInfoText (comboTips[i]);
        box->addListener (this);
        addAndMakeVisible (box);
    }

    slotStrip = std::make_unique<SeqSlotComp> (sv7Editor);
    slotStrip->setBounds (13, 178, 470, 232);
    addAndMakeVisible (*slotStrip);
    shapeDisplay = std::make_unique<ShapeComp> (sv7Editor);
    shapeDisplay->setBounds (14, 423, 338, 162);
    addAndMakeVisible (*shapeDisplay);

    presetBox = std::make_unique<SecPresetText> (sv7Editor.getSequencerPresetMgr());
    presetBox->setFont (editor->getWidgetFont());
    presetBox->setColour (juce::Label::textColourId, editor->getWidgetTextColour());
    presetBox->setBounds (276, 15, 185, 26);
    addAndMakeVisible (*presetBox);

    viewLabel.setName ("viewLabel");
    viewLabel.setFont (sv7Editor.getTitleFont());
    viewLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    viewLabel.setColour (juce::Label::textColourId, juce::Colour (0xFFCCCCCC));
    viewLabel.setJustificationType (juce::Justification::centredLeft);
    viewLabel.setText (getViewLabelText(), juce::dontSendNotification);
    viewLabel.setBounds (15, 161, 60, 18);
    addAndMakeVisible (viewLabel);

    sv7Editor.applyTextEditorFont (valueBoxes);
    // Registered once the child components exist, so a settings notification finds the panel fully
    // built.
    editor->addListener (this);
    setSize (506, 611);
}

// Notifications are stopped first, then the combo boxes let go of the shared look-and-feel before
// they are deleted. The strip is deleted here while the editor reference is still in use, since
// its own destructor unregisters from the editor.
SeqComp::~SeqComp()
{
    editor->removeListener (this);
    for (auto* box : comboBoxes)
        box->setLookAndFeel (nullptr);
    comboBoxes.clear();
    slotStrip = nullptr;
    shapeDisplay = nullptr;
    presetBox = nullptr;
}

// Every view number other than 1 and 2 reads as "Top:".
juce::String SeqComp::getViewLabelText() const
{
    const int v = sv7.getSeqView();
    return v == 1 ? "Side:" : v == 2 ? "Rear:" : "Top:";
}

// The parameter is inverted relative to the argument: 0 means host beats and 1 means the LFO. With
// write false only the two buttons are updated, which is how parameterChanged calls it, so showing
// a value does not write it again. Toggle states are set without notification, so buttonClicked is
// not triggered.
void SeqComp::setSyncToBeats (bool toBeats, bool write)
{
    if (write)
    {
        processor->setParamValueNotifyingHost (Sv7Params::sync, toBeats ? 0.0f : 1.0f);
        // The poll's cache learns of the write at once.
        sv7Editor.parameterChanged (Sv7Params::sync);
    }
    buttons[beats]->setToggleState (toBeats, juce::dontSendNotification);
    buttons[lfo]->setToggleState (! toBeats, juce::dontSendNotification);
}

// The three buttons act as a radio group driven by one value. Setting 2 lights triplet and clears
// quarter and dotted; a value outside 0..2 leaves all three unlit.
void SeqComp::setBeatMod (int mod, bool write)
{
    if (write)
    {
        processor->setParamValueNotifyingHost (Sv7Params::beatMod, (float) mod);
        // The poll's cache learns of the write at once.
        sv7Editor.parameterChanged (Sv7Params::beatMod);
    }
    buttons[quarter]->setToggleState (mod == 0, juce::dontSendNotification);
    buttons[dotted]->setToggleState (mod == 1, juce::dontSendNotification);
    buttons[triplet]->setToggleState (mod == 2, juce::dontSendNotification);
}

// When called from a click, state is the button's new toggle state, so setting it again at the end
// changes nothing. When called from parameterChanged, that last line is what updates the button.
void SeqComp::setMuteFlyback (bool state, bool write)
{
    if (write)
    {
        processor->setParamValueNotifyingHost (Sv7Params::muteFlyback, state ? 1.0f : 0.0f);
        // The poll's cache learns of the write at once.
        sv7Editor.parameterChanged (Sv7Params::muteFlyback);
    }
    buttons[muteFlyback]->setToggleState (state, juce::dontSendNotification);
}

void SeqComp::setSpherical (bool state, bool write)
{
    if (write)
    {
        processor->setParamValueNotifyingHost (Sv7Params::spherical, state ? 1.0f : 0.0f);
        // The poll's cache learns of the write at once.
        sv7Editor.parameterChanged (Sv7Params::spherical);
    }
    buttons[spherical]->setToggleState (state, juce::dontSendNotification);
}

// Brings the widgets for one parameter up to date. The setters are called with write false, so a
// value coming from the processor is displayed without being written back.
void SeqComp::parameterChanged (int index)
{
    switch (index)
    {
        case Sv7Params::seqEnable:
            buttons[onOff]->setToggleState (on (*processor, index), juce::dontSendNotification);
            break;
        case Sv7Params::spherical:
            setSpherical (on (*processor, index), false);
            break;
        case Sv7Params::sync:
            setSyncToBeats (processor->getParamValue (index) == 0.0f, false);
            break;
        case Sv7Params::lfoRate:
            knobs[0]->refreshFromParameter();
            valueBoxes[0]->refreshFromParameter();
            break;
        case Sv7Params::beatMul:
            comboBoxes[1]->refreshFromParameter();
            break;
        case Sv7Params::beatMod:
            setBeatMod ((int) processor->getParamValue (index), false);
            break;
        case Sv7Params::seqDir:
            comboBoxes[2]->refreshFromParameter();
            break;
        case Sv7Params::muteFlyback:
            setMuteFlyback (on (*processor, index), false);
            break;
        case Sv7Params::numSlots:
            comboBoxes[0]->refreshFromParameter();
            break;
        case Sv7Params::interpShape:
            comboBoxes[3]->refreshFromParameter();
            // The curve depends on both the shape and the warp, so either parameter has to repaint
            // it.
            shapeDisplay->repaint();
            break;
        case Sv7Params::shapeWarp:
            knobs[1]->refreshFromParameter();
            valueBoxes[1]->refreshFromParameter();
            shapeDisplay->repaint();
            break;
        default:
            break;
    }
    // Passed on for every index, including those the switch has no case for: the slot parameters
    // matter only to the strip, and numSlots changes both the combo box and the number of views.
    slotStrip->parameterChanged (index);
}

void SeqComp::refreshPresetName()
{
    presetBox->updateText();
}

//==============================================================================
void SeqComp::sliderValueChanged (juce::Slider* slider)
{
    Sv7Panel::knobValueChanged (sv7Editor, slider);
}

void SeqComp::sliderDragStarted (juce::Slider* slider)
{
    Sv7Panel::knobDragStarted (*processor, slider);
}

// Closes the gesture that knobDragStarted opened. The slider is not needed, because the parameter
// was handed to the processor at the start of the drag.
void SeqComp::sliderDragEnded (juce::Slider*)
{
    processor->endGestures();
}

// Finds the button's row by its position in the array. A button that is not in it gives -1 and
// ends in the default case.
void SeqComp::buttonClicked (juce::Button* button)
{
    const int row = buttons.indexOf (static_cast<KvImageButton*> (button));
    switch (row)
    {
        case onOff:
            Sv7Panel::writeSwitch (*processor, Sv7Params::seqEnable, button);
            sv7Editor.parameterChanged (Sv7Params::seqEnable);
            break;
        case previous:
            presetBox->selectPreviousPreset();
            break;
        case next:
            presetBox->selectNextPreset();
            break;
        case beats:
            // Clicking the source that is already lit does nothing, so no redundant parameter
            // write is made.
            if (! buttons[beats]->getToggleState())
                setSyncToBeats (true, true);
            break;
        case lfo:
            if (! buttons[lfo]->getToggleState())
                setSyncToBeats (false, true);
            break;
        case triplet:
            setBeatMod (2, true);
            break;
        case quarter:
            setBeatMod (0, true);
            break;
        case dotted:
            setBeatMod (1, true);
            break;
        case muteFlyback:
            // JUCE flips a toggling button before it calls the listener, so this reads the state
            // the user has just chosen.
            setMuteFlyback (button->getToggleState(), true);
            break;
        case spherical:
            setSpherical (button->getToggleState(), true);
            break;
        default:
            break;
    }
}

// Writes the chosen value, and when the slot count grows, first disables the slots being added.
// They are written before the count, so they are already empty when the larger count takes effect.
// Lowering the count leaves the slot parameters alone.
void SeqComp::comboBoxChanged (juce::ComboBox* box)
{
    auto* combo = dynamic_cast<KvImageComboBox*> (box);
    const int i = comboBoxes.indexOf (combo);
    // A box of another type casts to null, which is not found in the array, so i is -1 and the
    // test stops before combo is used. JUCE reports an id of 0 when no item is selected.
    if (i < 0 || combo->getParamIndex() < 0 || combo->getSelectedId() <= 0)
        return;
    const int index = combo->getParamIndex();
    auto* param = dynamic_cast<KvParameter*> (processor->getHostParameter (index));
    if (param == nullptr)
        return;
    const float value = combo->getSelectedValue();
    ParamEditIFace* edit = processor->getParamEditIFace();
    bool opened = false;
    if (index == Sv7Params::numSlots)
    {
        // New slots start empty, and the whole change is one undo step.
        const int from = (int) processor->getParamValue (index);
        const int to = (int) value;
        if (to > from)
        {
            // An edit step is opened only if none is in progress; opened remembers this, so that
            // endEdit below closes only a step begun here.
            if (edit != nullptr && ! edit->isEditing())
            {
                edit->beginEdit (true);
                opened = true;
            }
            // s is zero-based and slotParam counts from 1. Going from 3 to 5 slots runs s = 3 and
            // 4, which clears the enable values of slots 4 and 5.
            for (int s = juce::jmax (0, from); s < juce::jmin (to, maxSlots); ++s)
                processor->setParamValueNotifyingHost (Sv7Params::slotParam (s + 1, 0), 0.0f);
        }
    }
    processor->setParamValueNotifyingHost (index, value);
    if (opened)
        edit->endEdit();
    sv7Editor.parameterChanged (index);
}

// Follows two editor settings: a new view tab changes the label above the slots, and a new drag
// mode is applied to both knobs.
void SeqComp::editorSettingChanged (juce::String key)
{
    if (key == "viewTab")
        viewLabel.setText (getViewLabelText(), juce::dontSendNotification);
    else if (key == "KnobDragMode")
        for (auto* k : knobs)
            editor->applyKnobDragMode (*k);
}

// A click on the panel's own background ends the editor's focus mode.
void SeqComp::mouseDown (const juce::MouseEvent&)
{
    editor->exitFocusMode();
}
