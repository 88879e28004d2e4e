#pragma once
// A slider row of a property panel (the preferences dialog) bound to a value: a linear bar over
// a range and step, in the dialog's track colour unless a product gives its own.

#include <juce_gui_basics/juce_gui_basics.h>

class KvSliderPropertyComponent : public juce::SliderPropertyComponent
{
public:
    static constexpr juce::uint32 trackColour = 0xFF42A2C8;

    KvSliderPropertyComponent (const juce::Value& value, const juce::String& name, double minimum, double maximum,
                               double step, double skew = 1.0, juce::Colour track = juce::Colour (trackColour));

    juce::Slider& getSlider() { return slider; }
};
