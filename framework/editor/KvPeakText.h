#pragma once
// The highest level reached, shown as a number beside the meters, and the click targets that
// clear the editor's peak holds.

#include "KvInfoBar.h"

class KvEditor;

class KvPeakText : public juce::Label
{
public:
    KvPeakText (float resetValue, bool blankOnReset, bool lowerIsPeak, bool hideNonPositive);

    void update (float v);
    void reset();
    void setOverColour (juce::Colour c) { overColour = c; }
    void setTextColour (juce::Colour c);
    juce::String formatValue (float v) const;
    float getHeldValue() const { return heldValue; }
    void mouseDown (const juce::MouseEvent&) override { reset(); }

    juce::String (*formatter) (float) = nullptr;

protected:
    juce::Colour normalColour { 0xFFFFFFFF };
    juce::Colour overColour { 0xFFFF0000 };
    float resetValue;
    bool blankOnReset, lowerIsPeak, hideNonPositive;
    float heldValue;
};

class KvResetPeakText : public KvPeakText
{
public:
    KvResetPeakText (KvEditor* editor, float resetValue);
    void mouseDown (const juce::MouseEvent&) override;

    int which = 3;

private:
    KvEditor* editor;
};

class KvPeakResetCtl : public juce::Component, public KvSettableInfoClient
{
public:
    KvPeakResetCtl (KvEditor* editor, int which) : editor (editor), which (which) {}
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;

    bool highlighted = false;

private:
    KvEditor* editor;
    int which;
};

/** From the left edge of first to the right edge of last, at first's top and height. */
void setBoundsBetween (juce::Component& c, const juce::Component& first, const juce::Component& last);
