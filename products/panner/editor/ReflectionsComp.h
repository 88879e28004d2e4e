#pragma once
// The reflections panel: for each of the six walls a switch, a distance (image slider with a
// value box) and a material, the switch of all reflected sound and the "Reflection" preset box.
// A distance drag is one host gesture; switches and materials are written without one.
// Message thread.

#include "KvComboBox.h"
#include "KvEditor.h"
#include "KvLayoutHelpers.h"
#include "SecPresetText.h"

#include <memory>

class Sv7Editor;

class ReflectionsComp : public KvLayoutPanel,
                        public KvImageSlider::Listener,
                        public juce::ComboBox::Listener,
                        public KvEditor::Listener
{
public:
    static constexpr int numWalls = 6;

    explicit ReflectionsComp (Sv7Editor& editor);
    ~ReflectionsComp() override;

    void parameterChanged (int index);
    void refreshPresetName();

    KvImageSlider* getSlider (int wall) const { return sliders[wall]; }
    KvTextEditor* getValueBox (int wall) const { return valueBoxes[wall]; }
    KvImageComboBox* getMaterialBox (int wall) const { return materialBoxes[wall]; }
    KvImageButton* getButton (int row) const { return buttons[row]; }
    SecPresetText& getPresetBox() const { return *presetBox; }

    void imageSliderValueChanged (KvImageSlider* slider) override;
    void imageSliderDragStarted (KvImageSlider* slider) override;
    void imageSliderDragEnded (KvImageSlider* slider) override;
    void sliderValueChanged (juce::Slider*) override {}
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void editorSettingChanged (juce::String key) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics&) override {}

private:
    Sv7Editor& sv7Editor;
    std::unique_ptr<SecPresetText> presetBox;
    juce::OwnedArray<KvImageSlider> sliders;
    juce::OwnedArray<KvImageComboBox> materialBoxes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReflectionsComp)
};
