#pragma once
// The panner's late-reverb panel: its switch, decay time, room size, pre-delay and the two
// damping filters, with the "Reverb" preset box. Built from layout tables; a knob drag is one
// host gesture. Message thread.

#include "KvEditor.h"
#include "KvLayoutHelpers.h"
#include "SecPresetText.h"

#include <memory>

class Sv7Editor;

class ReverbComp : public KvLayoutPanel, public KvEditor::Listener
{
public:
    explicit ReverbComp (Sv7Editor& editor);
    ~ReverbComp() override;

    void parameterChanged (int index);
    void refreshPresetName();
    SecPresetText& getPresetBox() const { return *presetBox; }

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void editorSettingChanged (juce::String key) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics&) override {}

private:
    Sv7Editor& sv7Editor;
    std::unique_ptr<SecPresetText> presetBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbComp)
};
