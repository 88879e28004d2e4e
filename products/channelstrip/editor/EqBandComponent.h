#pragma once
// The small square beside the EQ band controls that shows the colour of the current band of
// the EQ display on show, so the knobs and boxes next to it can be matched to the band's
// handle. It has no controls of its own.

#include "KvEditor.h"

class Ov7Editor;
class Ov7EditComp;

class EqBandComponent : public juce::Component, public KvEditor::Listener
{
public:
    static constexpr juce::uint32 noBandColour = 0xFF57616A;

    EqBandComponent (Ov7Editor& editor, Ov7EditComp& panel);
    ~EqBandComponent() override;

    void paint (juce::Graphics& g) override;
    void editorSettingChanged (juce::String key) override;

    /** What paint fills the square with. */
    juce::Colour getSwatchColour() const;

private:
    Ov7Editor& editor;
    Ov7EditComp& panel;
};
