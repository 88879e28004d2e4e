// Heading labels: capitals centred in a text box shorter than the font's line, and a heading
// wider than its box held whole by the label's bounds.

#include "KvCapsLabel.h"
#include "KvFonts.h"

#include <gtest/gtest.h>

namespace
{
/** The rows and columns a painted label inks, in its own coordinates. */
juce::Rectangle<int> inkOf (KvCapsLabel& label)
{
    const juce::Image image = label.createComponentSnapshot (label.getLocalBounds(), true, 1.0f);
    int top = image.getHeight(), bottom = -1, left = image.getWidth(), right = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 64)
            {
                top = std::min (top, y);
                bottom = std::max (bottom, y);
                left = std::min (left, x);
                right = std::max (right, x);
            }
    return bottom < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (left, top, right - left + 1, bottom - top + 1);
}
} // namespace

TEST (KvCapsLabel, CapitalsSitCentredInTheBoxAndAWideHeadingIsHeldWhole)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::Font font = juce::Font (kvBebasNeue()).withHeight (18.0f).withHorizontalScale (1.2f);
    struct Case
    {
        const char* text;
        juce::Justification justification;
        juce::Rectangle<int> box;
    };
    for (const Case& c : { Case { "EARLY REFLECT", juce::Justification::centredLeft, { 43, 517, 80, 13 } },
                           Case { "DIFFUSION", juce::Justification::centred, { 43, 560, 64, 13 } },
                           Case { "ENV", juce::Justification::centredLeft, { 897, 64, 64, 13 } } })
    {
        KvCapsLabel label (c.text);
        label.setFont (font);
        label.setColour (juce::Label::textColourId, juce::Colours::white);
        label.setJustificationType (c.justification);
        label.setTextBox (c.box);
        EXPECT_EQ (label.getTextBox(), c.box);
        ASSERT_TRUE (label.getBounds().contains (c.box)) << c.text;
        // The ink lies inside the bounds with room to spare (nothing cut at an edge) ...
        const auto ink = inkOf (label).translated (label.getX(), label.getY());
        ASSERT_FALSE (ink.isEmpty()) << c.text;
        EXPECT_GT (ink.getX(), label.getX()) << c.text;
        EXPECT_LT (ink.getRight(), label.getRight()) << c.text;
        EXPECT_GT (ink.getY(), label.getY() - 1) << c.text;
        EXPECT_LE (ink.getBottom(), label.getBottom()) << c.text;
        // ... the capitals centred on the box's middle, and laid out as the box says.
        EXPECT_NEAR (ink.toFloat().getCentreY(), c.box.toFloat().getCentreY(), 1.0f) << c.text;
        const float expectedX =
            c.justification == juce::Justification::centred ? c.box.toFloat().getCentreX() : (float) c.box.getX();
        const float inkX =
            c.justification == juce::Justification::centred ? ink.toFloat().getCentreX() : (float) ink.getX();
        EXPECT_NEAR (inkX, expectedX, 2.0f) << c.text;
    }
}
