// The cached background picture: drawn from a copy at the size its pixels have on the screen,
// made once per size, and the same picture as a stretched drawing of the original.

#include "KvCachedImageComponent.h"

#include <gtest/gtest.h>

namespace
{
/** A picture at twice the component's size: a gradient with a sharp edge. */
juce::Image makePicture (int w, int h)
{
    juce::Image image (juce::Image::RGB, w, h, true);
    juce::Graphics g (image);
    g.setGradientFill (
        juce::ColourGradient (juce::Colours::darkblue, 0.0f, 0.0f, juce::Colours::orange, (float) w, (float) h, false));
    g.fillAll();
    g.setColour (juce::Colours::white);
    g.fillRect (w / 4, h / 4, w / 2, h / 8);
    return image;
}

int maxDifference (const juce::Image& a, const juce::Image& b)
{
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            worst = std::max ({ worst, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                std::abs (p.getBlue() - q.getBlue()) });
        }
    return worst;
}
} // namespace

TEST (KvCachedImageComponent, DrawsACopyAtTheScreensPixelSizeThatLooksLikeTheStretchedPicture)
{
    KvCachedImageComponent c (nullptr);
    c.setBounds (0, 0, 120, 80);
    const juce::Image picture = makePicture (240, 160);
    c.setPicture (picture);
    for (float scale : { 1.0f, 2.0f, 1.5f })
    {
        const juce::Image shot = c.createComponentSnapshot (c.getLocalBounds(), true, scale);
        EXPECT_EQ (c.getCachedCopy().getWidth(), juce::roundToInt (120 * scale)) << scale;
        EXPECT_EQ (c.getCachedCopy().getHeight(), juce::roundToInt (80 * scale)) << scale;
        // At the picture's own size the copy is the picture itself.
        if (scale == 2.0f)
        {
            EXPECT_EQ (c.getCachedCopy().getPixelData(), picture.getPixelData());
        }
        juce::Image reference (juce::Image::RGB, shot.getWidth(), shot.getHeight(), true);
        {
            juce::Graphics g (reference);
            g.drawImage (picture, reference.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
        }
        EXPECT_LE (maxDifference (shot, reference), 24) << scale;
    }
    // The copy is kept while the size stays.
    const auto* kept = c.getCachedCopy().getPixelData();
    c.createComponentSnapshot (c.getLocalBounds(), true, 1.5f);
    EXPECT_EQ (c.getCachedCopy().getPixelData(), kept);
    // A new picture is taken at the next paint.
    c.setPicture (makePicture (60, 40));
    c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (c.getCachedCopy().getWidth(), 120);
}
