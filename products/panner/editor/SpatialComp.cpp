/*
 * Builds the panel that sets gain, rolloff, on/off state and filter length for the direct,
 * reflected and reverberant sound, and supplies the Sv7Panel helpers that SeqComp uses too.
 * Widgets find their parameter through the index they carry: listener callbacks pass the widget to
 * a helper, which writes a normalized value to the processor. parameterChanged goes the other way,
 * refreshing the widgets whose index matches. Focus mode decides whether the filter length boxes
 * accept typed text.
 */
#include "SpatialComp.h"

#include "KvParameter.h"
#include "KvProcessor.h"
#include "Sv7Editor.h"
#include "Sv7EditorLayout.h"
#include "Sv7ParamTable.h"

namespace
{
// The three gains come first, then the three rolloffs, although each source line holds one of
// both. knobTips must keep this order, since tooltips are assigned by position.
const KvKnobRow knobRows[] = {
    { Sv7Params::directGain, 188, 49, 45, 45 },      { Sv7Params::reflectGain, 188, 104, 45, 45 },
    { Sv7Params::reverbGain, 188, 159, 45, 45 },     { Sv7Params::directRolloff, 336, 49, 45, 45 },
    { Sv7Params::reflectRolloff, 336, 104, 45, 45 }, { Sv7Params::reverbRolloff, 336, 159, 45, 45 },
};
const char* const knobTips[] = {
    "Set the mix gain of the direct sound.",
    "Set the mix gain of the reflections.",
    "Set the mix gain of the reverb.",
    "Set the amount of direct sound attenuation per doubling of distance to the source.",
    "Set the amount of reflected sound attenuation per doubling of distance to each reflected source.",
    "Set the amount of reverb attenuation per doubling of distance to the source.",
};
// buttonClicked reads the parameter from this table by the button's position, so the buttons must
// be created in exactly this order.
const KvButtonRow buttonRows[] = {
    { Sv7Layout::stripToggle, Sv7Params::directEnable, true, 14, 70, 54, 14, 2 },
    { Sv7Layout::stripToggle, Sv7Params::reflectEnable, true, 14, 125, 82, 14, 2 },
    { Sv7Layout::stripToggle, Sv7Params::reverbEnable, true, 14, 180, 54, 14, 2 },
};
const char* const buttonTips[] = {
    "Enable/disable direct sound.",
    "Enable/disable reflected sound.",
    "Enable/disable reverberation.",
};
const KvKnobRow comboRows[] = {
    { Sv7Params::directFiltLen, 414, 64, 64, 24 },
    { Sv7Params::reflectFiltLen, 414, 119, 64, 24 },
};
const char* const comboTips[] = {
    "Set the HRIR filter length for spatializing the direct sound.",
    "Set the HRIR filter length for spatializing reflections.",
};

// Plain function with a void pointer, to fit the combo box's click callback. It casts straight to
// KvEditor, so the context stored next to it must be a KvEditor pointer.
void enterFocusMode (void* editor)
{
    static_cast<KvEditor*> (editor)->enterFocusMode();
}
} // namespace

//==============================================================================
namespace Sv7Panel
{
// Opens a gesture for the knob's parameter, which the panels close with endGestures when the drag
// ends. Sliders of another type or without a parameter are ignored.
void knobDragStarted (KvProcessor& p, juce::Slider* slider)
{
    auto* knob = dynamic_cast<KvSlider*> (slider);
    if (knob == nullptr || knob->getParamIndex() < 0)
        return;
    p.addGestureParam (knob->getParamIndex());
    p.beginGestures();
}

// The knob's value is passed on unconverted, so it has to be in normalized form already. The
// editor is then told of the change directly.
void knobValueChanged (Sv7Editor& editor, juce::Slider* slider)
{
    auto* knob = dynamic_cast<KvSlider*> (slider);
    if (knob == nullptr || knob->getParamIndex() < 0)
        return;
    editor.getSv7Processor().setParamNormalizedNotifyingHost (knob->getParamIndex(), (float) knob->getValue());
    editor.parameterChanged (knob->getParamIndex());
}

// Expects the button to have its new state already, as it does when JUCE calls buttonClicked. Only
// the parameter is written here; SeqComp informs the editor itself afterwards.
void writeSwitch (KvProcessor& p, int index, juce::Button* button)
{
    p.setParamNormalizedNotifyingHost (index, button->getToggleState() ? 1.0f : 0.0f);
}

// The box holds plain values such as 64, while the processor call wants a normalized one, so the
// parameter object does the conversion. Nothing is written if the box has no parameter or the
// lookup does not yield a KvParameter.
void writeComboBox (KvProcessor& p, juce::ComboBox* box)
{
    auto* combo = dynamic_cast<KvComboBox*> (box);
    if (combo == nullptr || combo->getParamIndex() < 0)
        return;
    if (auto* param = dynamic_cast<KvParameter*> (p.getHostParameter (combo->getParamIndex())))
        p.setParamNormalizedNotifyingHost (combo->getParamIndex(), param->toNormalized (combo->getSelectedValue()));
}

// Either pointer may be null. The hint about Shift goes to the knob only, as it concerns dragging.
void setKnobTooltip (KvImageKnob* knob, KvTextEditor* box, const juce::String& sentence)
{
    if (knob != nullptr)
        knob->setInfoText (sentence + " Hold Shift for fine tune.");
    if (box != nullptr)
        box->setInfoText (sentence);
}
} // namespace Sv7Panel

//==============================================================================
SpatialComp::SpatialComp (Sv7Editor& e) : KvLayoutPanel (&e, &e.getSv7Processor()), sv7Editor (e)
{
    addKnobsFromLayout (*this, knobRows, 6, Sv7Layout::stripKnob, { -72, 15, 74, 26 });
    for (int i = 0; i < knobs.size(); ++i)
    {
        Sv7Panel::setKnobTooltip (knobs[i], valueBoxes[i], knobTips[i]);
        editor->applyKnobDragMode (*knobs[i]);
    }
    addButtonsFromLayout (*this, buttonRows, 3);
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setInfoText (buttonTips[i]);
    for (int i = 0; i < 2; ++i)
    {
        const KvKnobRow& row = comboRows[i];
        auto* box = comboBoxes.add (new KvImageComboBox());
        box->setStripImage (editor->getImageStrip (Sv7Layout::stripDropDown));
        box->setFont (editor->getWidgetFont());
        box->setColour (juce::ComboBox::textColourId, editor->getWidgetTextColour());
        box->setLookAndFeel (&editor->getWidgetLookAndFeel());
        box->setJustificationType (juce::Justification::centredLeft);
        box->setTextWhenNothingSelected ({});
        box->setTextWhenNoChoicesAvailable ("(no choices)");
        // Filter lengths on offer, as plain values that writeComboBox normalizes later. They are
        // filled in before setParameter attaches the box to its parameter.
        box->itemValues = { 8, 16, 32, 64, 128, 256 };
        // Clicking the text asks the editor for focus mode; the box itself becomes editable when
        // editorSettingChanged receives "enterFocusMode".
        box->textClickCallback = enterFocusMode;
        box->textClickContext = editor;
        box->setComboBounds (row.x, row.y - 1, row.width + 1, row.height + 2);
        box->setParameter (processor, row.param);
        box->setInfoText (comboTips[i]);
        box->addListener (this);
        addAndMakeVisible (box);
    }
    setComboBoxesEditable (true);
    sv7Editor.applyTextEditorFont (valueBoxes);
    editor->addListener (this);
    setSize (506, 226);
}

// The boxes outlive this body as members, so they are detached from the editor's look-and-feel
// here, before their own destruction.
SpatialComp::~SpatialComp()
{
    editor->removeListener (this);
    for (auto* box : comboBoxes)
        box->setLookAndFeel (nullptr);
}

void SpatialComp::setComboBoxesEditable (bool editable)
{
    for (auto* box : comboBoxes)
        box->setEditableText (editable);
}

// Searches by parameter index instead of by fixed position, so an index this panel does not show
// changes nothing. Buttons are set without notification, which keeps buttonClicked from writing
// the value back.
void SpatialComp::parameterChanged (int index)
{
    for (auto* b : buttons)
        if (b->getParamIndex() == index)
            b->setToggleState (processor->getParamValue (index) != 0.0f, juce::dontSendNotification);
    for (int i = 0; i < knobs.size(); ++i)
        if (knobs[i]->getParamIndex() == index)
        {
            // A knob and its value box share one position and are refreshed together, so that they
            // show the same value.
            knobs[i]->refreshFromParameter();
            valueBoxes[i]->refreshFromParameter();
        }
    for (auto* box : comboBoxes)
        if (box->getParamIndex() == index)
            box->refreshFromParameter();
}

void SpatialComp::sliderValueChanged (juce::Slider* slider)
{
    Sv7Panel::knobValueChanged (sv7Editor, slider);
}

void SpatialComp::sliderDragStarted (juce::Slider* slider)
{
    Sv7Panel::knobDragStarted (*processor, slider);
}

// Ends the gesture begun in sliderDragStarted.
void SpatialComp::sliderDragEnded (juce::Slider*)
{
    processor->endGestures();
}

void SpatialComp::buttonClicked (juce::Button* button)
{
    const int row = buttons.indexOf (static_cast<KvImageButton*> (button));
    // A button that is not in the array gives -1, which must not be used to index the table.
    if (row >= 0)
        Sv7Panel::writeSwitch (*processor, buttonRows[row].param, button);
}

void SpatialComp::comboBoxChanged (juce::ComboBox* box)
{
    Sv7Panel::writeComboBox (*processor, box);
}

// Typing into the filter length boxes is allowed in focus mode and switched off on leaving it.
void SpatialComp::editorSettingChanged (juce::String key)
{
    if (key == "KnobDragMode")
        for (auto* k : knobs)
            editor->applyKnobDragMode (*k);
    else if (key == "enterFocusMode")
        setComboBoxesEditable (true);
    else if (key == "exitFocusMode")
        setComboBoxesEditable (false);
}

// Clicking the panel's background leaves focus mode.
void SpatialComp::mouseDown (const juce::MouseEvent&)
{
    editor->exitFocusMode();
}
