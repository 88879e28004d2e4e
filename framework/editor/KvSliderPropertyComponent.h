#pragma once
// A slider row of the preferences dialog: a linear bar slider over a range and step, bound to
// the row's value, in the dialog's track colour.

#include <juce_gui_basics/juce_gui_basics.h>

class KvSliderPropertyComponent : public juce::SliderPropertyComponent
{
public:
    static constexpr juce::uint32 trackColour = 0xFF42A2C8;

    KvSliderPropertyComponent (const juce::Value& value, const juce::String& name, double minimum, double maximum,
                               double step);

    juce::Slider& getSlider() { return slider; }
};
