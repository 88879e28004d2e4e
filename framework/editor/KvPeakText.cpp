/*
 * Keeps the most extreme level seen since the last reset and shows it as label text. Levels enter
 * through update, which ignores those that do not beat the held value; reset restores value,
 * colour and text together. A click resets the label itself, asks the editor to drop its peak
 * holds, or does both.
 */
#include "KvPeakText.h"

#include "KvEditor.h"

KvPeakText::KvPeakText (float reset, bool blank, bool lower, bool hide)
    : juce::Label ({}, {}), resetValue (reset), blankOnReset (blank), lowerIsPeak (lower), hideNonPositive (hide),
      heldValue (reset)
{
    setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    // Qualified because the constructor's parameter reset hides the method of that name.
    KvPeakText::reset();
}

juce::String KvPeakText::formatValue (float v) const
{
    if (formatter != nullptr)
        return formatter (v);
    if (v <= -144.0f)
        return "-Inf";
    if (v <= -10.0f || v >= 10.0f)
        return juce::String::formatted ("%.0f", (double) v);
    return juce::String::formatted ("%.1f", (double) v);
}

void KvPeakText::update (float v)
{
    if (! (lowerIsPeak ? v < heldValue : v > heldValue))
        return;
    // Held even when the text stays hidden: with hideNonPositive on, -3 is kept but not shown, and
    // a later 0.5 appears as "0.5".
    heldValue = v;
    if (v > 0.0f)
        setColour (juce::Label::textColourId, overColour);
    if (v <= 0.0f && hideNonPositive)
        return;
    setText (formatValue (v), juce::dontSendNotification);
}

void KvPeakText::reset()
{
    heldValue = resetValue;
    setColour (juce::Label::textColourId, normalColour);
    setText (blankOnReset ? juce::String() : formatValue (resetValue), juce::dontSendNotification);
}

void KvPeakText::setTextColour (juce::Colour c)
{
    normalColour = c;
    // Replaces the over colour at once, until the next new peak above 0.
    setColour (juce::Label::textColourId, c);
}

KvResetPeakText::KvResetPeakText (KvEditor* e, float reset) : KvPeakText (reset, true, false, true), editor (e)
{
}

void KvResetPeakText::mouseDown (const juce::MouseEvent&)
{
    if (editor != nullptr)
        editor->resetPeakHold (which);
    reset();
}

void KvPeakResetCtl::mouseDown (const juce::MouseEvent&)
{
    if (editor != nullptr)
        editor->resetPeakHold (which);
}

void KvPeakResetCtl::paint (juce::Graphics& g)
{
    if (highlighted)
        g.fillAll (juce::Colour (0xFF008000).withMultipliedAlpha (0.6f));
}

void setBoundsBetween (juce::Component& c, const juce::Component& first, const juce::Component& last)
{
    c.setBounds (first.getX(), first.getY(), last.getX() + last.getWidth() - first.getX(), first.getHeight());
}
