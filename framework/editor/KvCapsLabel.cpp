/*
 * Lays out and draws one line of text by the height of its capitals instead of the font's line
 * height. Placing the label fixes the text box and grows the bounds around it; painting finds the
 * same box again inside those bounds and computes the same baseline, so both steps must use the
 * same font and text.
 */
#include "KvCapsLabel.h"

#include <cmath>

KvCapsLabel::KvCapsLabel (const juce::String& text) : juce::Label ({}, text)
{
    setBorderSize ({});
    // The bounds can spread over neighbouring controls, so clicks have to pass through to them.
    setInterceptsMouseClicks (false, false);
}

// Measures the drawn outline of the letter, which leaves out the spacing that a font's ascent may
// include.
float KvCapsLabel::capHeightOf (const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, "H", 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath (outline);
    return outline.getBounds().getHeight();
}

// A box 20 high with capitals of 12 gives a baseline at 16, leaving 4 above and 4 below.
float KvCapsLabel::baselineFor (const juce::Font& font, float boxHeight)
{
    return (boxHeight + capHeightOf (font)) / 2.0f;
}

void KvCapsLabel::setTextBox (juce::Rectangle<int> box)
{
    textBox = box;
    const juce::Font font = getFont();
    const int textWidth = (int) std::ceil (font.getStringWidthFloat (getText())) + 2;
    const auto just = getJustificationType();
    int left = box.getX(), right = box.getRight();
    if (textWidth > box.getWidth())
    {
        if (just.testFlags (juce::Justification::horizontallyCentred))
        {
            // Rounded up so that both sides grow equally: text of 102 in a box of 80 adds 11 to
            // each side.
            const int extra = (textWidth - box.getWidth() + 1) / 2;
            left -= extra;
            right += extra;
        }
        else if (just.testFlags (juce::Justification::right))
            left = box.getRight() - textWidth;
        else
            right = box.getX() + textWidth;
    }
    // Room for the capitals and the descent below the baseline.
    const float baseline = (float) box.getY() + baselineFor (font, (float) box.getHeight());
    const int top = std::min (box.getY(), (int) std::floor (baseline - capHeightOf (font)) - 1);
    const int bottom = std::max (box.getBottom(), (int) std::ceil (baseline + font.getDescent()));
    setBounds (left, top, right - left, bottom - top);
}

void KvCapsLabel::paint (juce::Graphics& g)
{
    const juce::Font font = getFont();
    g.setFont (font);
    g.setColour (findColour (juce::Label::textColourId));
    // The text box in the label's own coordinates (the whole label when no box was set).
    const auto box = textBox.isEmpty() ? getLocalBounds() : textBox.translated (-getX(), -getY());
    const auto just = getJustificationType();
    // The anchor is the box's centre, right or left edge, matching the justification passed on, so
    // text wider than the box overflows to the side that setTextBox enlarged.
    const int x = just.testFlags (juce::Justification::horizontallyCentred) ? box.getCentreX()
                  : just.testFlags (juce::Justification::right)             ? box.getRight()
                                                                            : box.getX();
    const auto horizontal = juce::Justification (just.getOnlyHorizontalFlags());
    const float baseline = (float) box.getY() + baselineFor (font, (float) box.getHeight());
    g.drawSingleLineText (getText(), x, juce::roundToInt (baseline), horizontal);
}
