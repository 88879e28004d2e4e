/*
 * Builds the pieces that the limiter window's panels share, so that they look and bind alike.
 * Buttons and value boxes take their images, fonts and colours from the editor and are bound to
 * the processor's parameters, while the scale and bar picture are returned for the panel to place.
 */
#include "LmPanelParts.h"

#include "LmEditor.h"
#include "LmEditorLayout.h"
#include "LmProcessor.h"

namespace LmLayout
{
void addButton (juce::Component& panel, juce::OwnedArray<KvImageButton>& buttons, LmEditor& editor,
                const ButtonRow& row, juce::Button::Listener* listener)
{
    // The array owns the button, and its index there is the order of the addButton calls, which a
    // panel can use to tell its buttons apart.
    auto* b = buttons.add (new KvImageButton (row.name));
    b->setStripImage (editor.getImageStrip (row.strip));
    b->setBounds (row.x, row.y, row.w, row.h);
    b->setClickingTogglesState (row.toggles);
    b->KvParamWidget::setParameter (&editor.getLmProcessor(), row.param);
    b->addListener (listener);
    b->setInfoText (row.info);
    panel.addAndMakeVisible (b);
}

void styleValueBox (KvTextEditor& box, LmEditor& editor, int param)
{
    box.setLookAndFeel (&editor.getWidgetLookAndFeel());
    box.setIndents (4, 0);
    box.setJustification (juce::Justification::centredLeft);
    box.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    box.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    box.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
    box.setColour (juce::TextEditor::textColourId, editor.getWidgetTextColour());
    box.setFont (editor.getWidgetFont());
    box.setParameter (&editor.getLmProcessor(), param);
    // In a JUCE text editor the text colour set above applies to text added later, so text already
    // in the box is recoloured here.
    box.applyColourToAllText (editor.getWidgetTextColour());
}

AxisViewLayout levelScaleLayout (int plotLength)
{
    KvTickScale scale;
    scale.set (-36.0f, 0.0f, false, plotLength, true);
    const auto& r = meterRange (36);
    scale.setTicks (7, r.ticks);
    return { 4, scale, 3, 1, 1, 18.0f, "%.0f", r.labels, 0xFF535558, 0xFF898989, false, false, false, false, nullptr };
}

juce::Image barPicture (KvImageStrip* strip, int width, int height)
{
    // A missing strip gives an empty image, not a failure.
    if (strip == nullptr || ! strip->isValid())
        return {};
    return strip->image.rescaled (width, height, juce::Graphics::highResamplingQuality);
}
} // namespace LmLayout
