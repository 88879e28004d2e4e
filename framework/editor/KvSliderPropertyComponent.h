#pragma once
// A slider row of a property panel (the preferences dialog) bound to a value, drawn as a
// linear bar in the product's colour.

#include <juce_gui_basics/juce_gui_basics.h>

class KvSliderPropertyComponent : public juce::SliderPropertyComponent
{
public:
    KvSliderPropertyComponent (const juce::Value& value, const juce::String& name, double minimum, double maximum,
                               double interval, double skew, juce::Colour trackColour)
        : juce::SliderPropertyComponent (value, name, minimum, maximum, interval, skew, false)
    {
        slider.setSliderStyle (juce::Slider::LinearBar);
        slider.setColour (juce::Slider::trackColourId, trackColour);
    }

    juce::Slider& getSlider() { return slider; }
};
