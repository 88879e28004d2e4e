#pragma once
// The spatialization panel: the switches of direct sound, reflections and reverb, their three
// mix gains and distance roll-offs, and the HRIR filter lengths of the direct sound and the
// reflections. Built from layout tables; refreshes only the widgets of a changed parameter.

#include "KvComboBox.h"
#include "KvEditor.h"
#include "KvLayoutHelpers.h"

class Sv7Editor;

class SpatialComp : public KvLayoutPanel, public juce::ComboBox::Listener, public KvEditor::Listener
{
public:
    explicit SpatialComp (Sv7Editor& editor);
    ~SpatialComp() override;

    void parameterChanged (int index);
    void setComboBoxesEditable (bool editable);
    KvImageComboBox* getComboBox (int i) const { return comboBoxes[i]; }

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void editorSettingChanged (juce::String key) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    Sv7Editor& sv7Editor;
    juce::OwnedArray<KvImageComboBox> comboBoxes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpatialComp)
};

/** What every section panel does with its widgets (the table conventions of the right-hand
    column): a knob drag is one gesture, a knob value is written with host notification and
    passed to the window at once, a switch writes 1 or 0 without a gesture. */
namespace Sv7Panel
{
void knobDragStarted (KvProcessor& p, juce::Slider* slider);
void knobValueChanged (Sv7Editor& editor, juce::Slider* slider);
void writeSwitch (KvProcessor& p, int index, juce::Button* button);
/** A combo box's choice as the normalised value of its parameter. */
void writeComboBox (KvProcessor& p, juce::ComboBox* box);
/** The knob's sentence plus " Hold Shift for fine tune.", the box's alone. */
void setKnobTooltip (KvImageKnob* knob, KvTextEditor* box, const juce::String& sentence);
} // namespace Sv7Panel
