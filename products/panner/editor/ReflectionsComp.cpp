/*
 * Builds the wall reflection controls and keeps them in step with the processor. Nearly everything
 * is addressed by position: wall i owns slider, value box, material box and button i, and its
 * parameters are a first index plus i, so tables, arrays and parameters must share one wall order.
 * User edits arrive in the listener callbacks, are written to the processor and then announced
 * through the editor's parameterChanged. The panel's own parameterChanged runs the other way and
 * reads the processor back into the widgets. The preset arrows write no parameter themselves and
 * step the preset box instead.
 */
#include "ReflectionsComp.h"

#include "KvParameter.h"
#include "KvProcessor.h"
#include "SpatialComp.h"
#include "Sv7Editor.h"
#include "Sv7EditorLayout.h"
#include "Sv7ParamTable.h"

namespace
{
const char* const wallNames[ReflectionsComp::numWalls] = { "left", "right", "front", "rear", "top", "bottom" };

// The row number doubles as the button index: rows 0 to 5 are the walls in wallNames order, at y =
// 72 + 25 * wall, so the buttons can be indexed by wall. The arrows carry parameter -1 because
// they write none.
const KvButtonRow buttonRows[] = {
    { Sv7Layout::stripToggle, Sv7Params::firstWallEnable + 0, true, 14, 72, 56, 14, 2 },
    { Sv7Layout::stripToggle, Sv7Params::firstWallEnable + 1, true, 14, 97, 56, 14, 2 },
    { Sv7Layout::stripToggle, Sv7Params::firstWallEnable + 2, true, 14, 122, 56, 14, 2 },
    { Sv7Layout::stripToggle, Sv7Params::firstWallEnable + 3, true, 14, 147, 56, 14, 2 },
    { Sv7Layout::stripToggle, Sv7Params::firstWallEnable + 4, true, 14, 172, 56, 14, 2 },
    { Sv7Layout::stripToggle, Sv7Params::firstWallEnable + 5, true, 14, 197, 56, 14, 2 },
    { Sv7Layout::stripToggle, Sv7Params::reflectEnable, true, 14, 19, 84, 14, 2 },
    { Sv7Layout::stripArrowLeft, -1, false, 258, 15, 18, 26, 0 },
    { Sv7Layout::stripArrowRight, -1, false, 461, 15, 18, 26, 0 },
};
// These have to follow the table above: a row inserted before them shifts the buttons they stand
// for.
constexpr int reflectRow = 6, previousRow = 7, nextRow = 8;

// The first letter of the word picks the preposition: "distance" gives "Set distance to left
// wall." and "material" gives "Set material of left wall." Another word starting with d would also
// get "to".
juce::String wallSentence (const char* verb, int wall)
{
    return juce::String ("Set ") + verb + (verb[0] == 'd' ? " to " : " of ") + wallNames[wall] + " wall.";
}
} // namespace

ReflectionsComp::ReflectionsComp (Sv7Editor& e) : KvLayoutPanel (&e, &e.getSv7Processor()), sv7Editor (e)
{
    presetBox = std::make_unique<SecPresetText> (sv7Editor.getReflectionPresetMgr());

    // One row per wall, 25 pixels apart, so wall 5 has its slider at y = 67 + 125 = 192. The value
    // and material boxes below use the same step, which keeps each row aligned.
    for (int i = 0; i < numWalls; ++i)
    {
        const int index = Sv7Params::firstWallDist + i;
        auto* s = sliders.add (new KvImageSlider());
        s->setParameter (processor, index);
        s->setDoubleClickValue (processor->getParamDefaultNormalized (index));
        s->setStripImage (editor->getImageStrip (Sv7Layout::stripSliderCap));
        s->setThumbCentre (10, 9);
        s->fillStrip = editor->getImageStrip (Sv7Layout::stripSliderFill);
        s->fillPosition = { 11, 10 };
        s->jumpToClick = true;
        s->horizontal = true;
        s->setBounds (99, 67 + 25 * i, 131, 26);
        s->refreshFromParameter();
        addAndMakeVisible (s);
        s->addListener (this);
        s->setInfoText (wallSentence ("distance", i) + " Hold Shift for fine tune.");
    }

    auto& lf = editor->getWidgetLookAndFeel();
    for (int i = 0; i < numWalls; ++i)
    {
        auto* box = valueBoxes.add (new KvTextEditor ("refl text " + juce::String (i), editor));
        box->setBounds (259, 67 + 25 * i, 64, 25);
        box->setLookAndFeel (&lf);
        box->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
        box->setColour (juce::TextEditor::textColourId, editor->getWidgetTextColour());
        box->applyColourToAllText (editor->getWidgetTextColour());
        box->setParameter (processor, Sv7Params::firstWallDist + i);
        // Starts at 1 because JUCE reads 0 as "no explicit order"; the Tab key then walks the
        // distances in wall order.
        box->setExplicitFocusOrder (i + 1);
        box->setInfoText (wallSentence ("distance", i));
        addAndMakeVisible (box);
    }
    sv7Editor.applyTextEditorFont (valueBoxes);

    // The buttons have to be added before the texts below are set, and in table order, since from
    // here on they are found by row number.
    addButtonsFromLayout (*this, buttonRows, (int) std::size (buttonRows));
    for (int i = 0; i < numWalls; ++i)
        buttons[i]->setInfoText ("Enable/disable " + juce::String (wallNames[i]) + " wall reflection.");
    buttons[reflectRow]->setInfoText ("Enable/disable reflected sound.");
    buttons[previousRow]->setInfoText ("Select previous preset.");
    buttons[nextRow]->setInfoText ("Select next preset.");

    for (int i = 0; i < numWalls; ++i)
    {
        auto* box = materialBoxes.add (new KvImageComboBox());
        box->setStripImage (editor->getImageStrip (Sv7Layout::stripDropDown));
        box->setComboBounds (341, 67 + 25 * i - 1, 137 + 1, 24 + 2);
        box->setFont (editor->getWidgetFont());
        box->setColour (juce::ComboBox::textColourId, editor->getWidgetTextColour());
        box->setLookAndFeel (&lf);
        addAndMakeVisible (box);
        box->setEditableText (false);
        box->setJustificationType (juce::Justification::centredLeft);
        box->setTextWhenNothingSelected ({});
        box->setTextWhenNoChoicesAvailable ("(no choices)");
        box->addListener (this);
        box->setParameter (processor, Sv7Params::firstWallMaterial + i);
        box->setInfoText (wallSentence ("material", i));
    }

    editor->addListener (this);
    presetBox->setFont (editor->getWidgetFont());
    presetBox->setBounds (276, 15, 185, 26);
    presetBox->setColour (juce::Label::textColourId, editor->getWidgetTextColour());
    addAndMakeVisible (*presetBox);
    setSize (506, 228);
}

// Unregisters first, so that no setting change reaches a panel being taken apart. The material and
// value boxes were given a look-and-feel that belongs to the editor, so they are detached from it
// before they go.
ReflectionsComp::~ReflectionsComp()
{
    editor->removeListener (this);
    kvReleaseLookAndFeels (materialBoxes, valueBoxes);
    materialBoxes.clear();
    sliders.clear();
    presetBox = nullptr;
}

// Turns a parameter index into a wall by subtracting the first index of its range: firstWallDist +
// 2 refreshes slider and value box 2, the front wall. Switches are set without notification,
// otherwise buttonClicked would answer a change from outside with a write of its own. An index
// outside these ranges does nothing.
void ReflectionsComp::parameterChanged (int index)
{
    if (index == Sv7Params::reflectEnable)
        buttons[reflectRow]->setToggleState (processor->getParamValue (index) != 0.0f, juce::dontSendNotification);
    else if (index >= Sv7Params::firstWallEnable && index < Sv7Params::firstWallEnable + numWalls)
        buttons[index - Sv7Params::firstWallEnable]->setToggleState (processor->getParamValue (index) != 0.0f,
                                                                     juce::dontSendNotification);
    else if (index >= Sv7Params::firstWallDist && index < Sv7Params::firstWallDist + numWalls)
    {
        sliders[index - Sv7Params::firstWallDist]->refreshFromParameter();
        valueBoxes[index - Sv7Params::firstWallDist]->refreshFromParameter();
    }
    else if (index >= Sv7Params::firstWallMaterial && index < Sv7Params::firstWallMaterial + numWalls)
        materialBoxes[index - Sv7Params::firstWallMaterial]->refreshFromParameter();
}

void ReflectionsComp::refreshPresetName()
{
    presetBox->updateText();
}

//==============================================================================
void ReflectionsComp::imageSliderDragStarted (KvImageSlider* slider)
{
    if (slider->getParamIndex() < 0)
        return;
    // The parameter is queued before beginGestures, which takes no index of its own;
    // imageSliderDragEnded closes the gesture.
    processor->addGestureParam (slider->getParamIndex());
    processor->beginGestures();
}

void ReflectionsComp::imageSliderValueChanged (KvImageSlider* slider)
{
    const int index = slider->getParamIndex();
    if (index < 0)
        return;
    // getValue already answers 1 - position for a reversed slider.
    processor->setParamNormalizedNotifyingHost (index, slider->getValue());
    sv7Editor.parameterChanged (index);
}

void ReflectionsComp::imageSliderDragEnded (KvImageSlider*)
{
    processor->endGestures();
}

void ReflectionsComp::buttonClicked (juce::Button* button)
{
    // The cast only serves a pointer comparison. A button that is not in the array gives -1 and
    // falls through every branch. The arrows are tested before the general branch because their
    // table parameter is -1 and must not be written.
    const int row = buttons.indexOf (static_cast<KvImageButton*> (button));
    if (row == previousRow)
        presetBox->selectPreviousPreset();
    else if (row == nextRow)
        presetBox->selectNextPreset();
    else if (row >= 0)
    {
        Sv7Panel::writeSwitch (*processor, buttonRows[row].param, button);
        sv7Editor.parameterChanged (buttonRows[row].param);
    }
}

void ReflectionsComp::comboBoxChanged (juce::ComboBox* box)
{
    Sv7Panel::writeComboBox (*processor, box);
    // Announced after the write, so that a widget refreshed by it reads the new material. A box of
    // another type, or one without a parameter, is not announced.
    if (auto* combo = dynamic_cast<KvComboBox*> (box); combo != nullptr && combo->getParamIndex() >= 0)
        sv7Editor.parameterChanged (combo->getParamIndex());
}

void ReflectionsComp::editorSettingChanged (juce::String key)
{
    // The distance unit follows the processor's distance display.
    if (key == "isMetric")
        for (auto* box : valueBoxes)
            box->refreshFromParameter();
}

void ReflectionsComp::mouseDown (const juce::MouseEvent&)
{
    editor->exitFocusMode();
}
