/*
 * Builds the reverb controls from layout tables and ties them to their parameters. Knobs, value
 * boxes and buttons are addressed by table row, and the tip arrays run parallel to the tables.
 * Knob moves go through the shared Sv7Panel helpers, the switch is written and announced here, and
 * the arrows only step the preset box. Changes from outside come in through parameterChanged,
 * which finds the knob by its parameter index.
 */
#include "ReverbComp.h"

#include "KvProcessor.h"
#include "SpatialComp.h"
#include "Sv7Editor.h"
#include "Sv7EditorLayout.h"
#include "Sv7ParamTable.h"

namespace
{
// The delay sits third in the top row although its index follows the damping filters.
const KvKnobRow knobRows[] = {
    { Sv7Params::rvbTime, 85, 50, 45, 45 },    { Sv7Params::rvbSize, 261, 50, 45, 45 },
    { Sv7Params::rvbDelay, 437, 50, 45, 45 },  { Sv7Params::rvbEDamp, 85, 105, 45, 45 },
    { Sv7Params::rvbLDamp, 261, 105, 45, 45 },
};
// One tip per row of knobRows, in the same order. The constructor indexes this array by knob
// number, so a knob row added without a tip would read past the end.
const char* const knobTips[] = {
    "Set the reverb decay time.",
    "Set the room size.",
    "Set the reverb delay time. This delays the reverb with respect to the direct sound and reflections.",
    "Set the cutoff of a lowpass filter that processes the input to the reverb.",
    "Set the cutoff of a lowpass filter in the feedback loop of the reverb.",
};
const KvButtonRow buttonRows[] = {
    { Sv7Layout::stripToggle, Sv7Params::reverbEnable, true, 14, 20, 56, 14, 2 },
    { Sv7Layout::stripArrowLeft, -1, false, 258, 14, 18, 26, 0 },
    { Sv7Layout::stripArrowRight, -1, false, 461, 14, 18, 26, 0 },
};
const char* const buttonTips[] = { "Enable/disable reverberation.", "Select previous preset.", "Select next preset." };
} // namespace

ReverbComp::ReverbComp (Sv7Editor& e) : KvLayoutPanel (&e, &e.getSv7Processor()), sv7Editor (e)
{
    presetBox = std::make_unique<SecPresetText> (sv7Editor.getReverbPresetMgr());
    // Has to fill knobs and valueBoxes in step, because the loop below and parameterChanged take
    // entry i of both as one pair.
    addKnobsFromLayout (*this, knobRows, (int) std::size (knobRows), Sv7Layout::stripKnob, { -72, 15, 74, 26 });
    for (int i = 0; i < knobs.size(); ++i)
    {
        Sv7Panel::setKnobTooltip (knobs[i], valueBoxes[i], knobTips[i]);
        editor->applyKnobDragMode (*knobs[i]);
    }
    sv7Editor.applyTextEditorFont (valueBoxes);
    editor->addListener (this);
    addButtonsFromLayout (*this, buttonRows, (int) std::size (buttonRows));
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setInfoText (buttonTips[i]);
    presetBox->setFont (editor->getWidgetFont());
    presetBox->setColour (juce::Label::textColourId, editor->getWidgetTextColour());
    presetBox->setBounds (276, 12, 185, 26);
    addAndMakeVisible (*presetBox);
    setSize (506, 157);
}

ReverbComp::~ReverbComp()
{
    editor->removeListener (this);
    presetBox = nullptr;
}

void ReverbComp::parameterChanged (int index)
{
    // Set without notification, so that showing a value does not come back through buttonClicked
    // as a new write.
    if (index == Sv7Params::reverbEnable)
        buttons[0]->setToggleState (processor->getParamValue (index) != 0.0f, juce::dontSendNotification);
    // Searches by parameter instead of subtracting a first index, because the table order is not
    // the index order: the delay is knob 2 but its index comes after both damping filters.
    for (int i = 0; i < knobs.size(); ++i)
        if (knobs[i]->getParamIndex() == index)
        {
            knobs[i]->refreshFromParameter();
            valueBoxes[i]->refreshFromParameter();
        }
}

void ReverbComp::refreshPresetName()
{
    presetBox->updateText();
}

void ReverbComp::sliderValueChanged (juce::Slider* slider)
{
    Sv7Panel::knobValueChanged (sv7Editor, slider);
}

void ReverbComp::sliderDragStarted (juce::Slider* slider)
{
    Sv7Panel::knobDragStarted (*processor, slider);
}

void ReverbComp::sliderDragEnded (juce::Slider*)
{
    processor->endGestures();
}

void ReverbComp::buttonClicked (juce::Button* button)
{
    // Rows follow buttonRows: 0 is the switch, 1 and 2 the arrows. A button not in the array gives
    // -1 and is ignored.
    const int row = buttons.indexOf (static_cast<KvImageButton*> (button));
    if (row == 0)
    {
        Sv7Panel::writeSwitch (*processor, Sv7Params::reverbEnable, button);
        sv7Editor.parameterChanged (Sv7Params::reverbEnable);
    }
    else if (row == 1)
        presetBox->selectPreviousPreset();
    else if (row == 2)
        presetBox->selectNextPreset();
}

void ReverbComp::editorSettingChanged (juce::String key)
{
    // The constructor applied the mode to each knob once, so a later change has to be pushed to
    // the existing knobs again.
    if (key == "KnobDragMode")
        for (auto* k : knobs)
            editor->applyKnobDragMode (*k);
}

void ReverbComp::mouseDown (const juce::MouseEvent&)
{
    editor->exitFocusMode();
}
