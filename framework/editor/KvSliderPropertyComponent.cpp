#include "KvSliderPropertyComponent.h"

KvSliderPropertyComponent::KvSliderPropertyComponent (const juce::Value& value, const juce::String& name,
                                                      double minimum, double maximum, double step)
    : juce::SliderPropertyComponent (value, name, minimum, maximum, step, 1.0, false)
{
    slider.setSliderStyle (juce::Slider::LinearBar);
    slider.setColour (juce::Slider::trackColourId, juce::Colour (trackColour));
}
