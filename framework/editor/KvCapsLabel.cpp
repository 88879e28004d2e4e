#include "KvCapsLabel.h"

KvCapsLabel::KvCapsLabel (const juce::String& text) : juce::Label ({}, text)
{
    setBorderSize ({});
    setInterceptsMouseClicks (false, false);
    // A heading longer than its box runs on past it rather than being cut.
    setPaintingIsUnclipped (true);
}

float KvCapsLabel::capHeightOf (const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, "H", 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath (outline);
    return outline.getBounds().getHeight();
}

float KvCapsLabel::baselineFor (const juce::Font& font, float boxHeight)
{
    return (boxHeight + capHeightOf (font)) / 2.0f;
}

void KvCapsLabel::paint (juce::Graphics& g)
{
    const juce::Font font = getFont();
    g.setFont (font);
    g.setColour (findColour (juce::Label::textColourId));
    const auto just = getJustificationType();
    const int w = getWidth();
    const int x = just.testFlags (juce::Justification::horizontallyCentred) ? w / 2
                  : just.testFlags (juce::Justification::right)             ? w
                                                                            : 0;
    const auto horizontal = juce::Justification (just.getOnlyHorizontalFlags());
    g.drawSingleLineText (getText(), x, juce::roundToInt (baselineFor (font, (float) getHeight())), horizontal);
}
