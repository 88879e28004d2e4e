/*
 * Passes value, range and skew to JUCE's slider row, then styles the slider that base class has
 * already built as a bar in the given track colour.
 */
#include "KvSliderPropertyComponent.h"

KvSliderPropertyComponent::KvSliderPropertyComponent (const juce::Value& value, const juce::String& name,
                                                      double minimum, double maximum, double step, double skew,
                                                      juce::Colour track)
    : juce::SliderPropertyComponent (value, name, minimum, maximum, step, skew, false)
{
    slider.setSliderStyle (juce::Slider::LinearBar);
    slider.setColour (juce::Slider::trackColourId, track);
}
