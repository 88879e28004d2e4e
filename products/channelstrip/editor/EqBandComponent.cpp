/*
 * Paints a square in the current band's colour, asking the panel for the view type and band at
 * each paint.
 */
#include "EqBandComponent.h"

#include "Ov7EditComp.h"
#include "Ov7Editor.h"

EqBandComponent::EqBandComponent (Ov7Editor& e, Ov7EditComp& p) : editor (e), panel (p)
{
    editor.addListener (this);
}

EqBandComponent::~EqBandComponent()
{
    editor.removeListener (this);
}

juce::Colour EqBandComponent::getSwatchColour() const
{
    const int type = panel.getEqViewType();
    const int band = panel.getCurrentBand();
    if (type != 0 && band >= 0)
        return panel.getBandColour (type, band);
    return juce::Colour (noBandColour);
}

void EqBandComponent::paint (juce::Graphics& g)
{
    g.fillAll (getSwatchColour());
}

void EqBandComponent::editorSettingChanged (juce::String key)
{
    // Only these three keys cause a repaint; the colour itself is looked up again in paint.
    if (key == "EqCurBand" || key == "EqSelectedBands" || key == "DispTab")
        repaint();
}
