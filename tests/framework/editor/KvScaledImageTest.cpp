// Artwork at artwork scale 2 painted through a copy made once at the screen's pixels: what
// lands on screen is that copy pixel for pixel (the source itself at 200 %), only inside the
// clip, and a strip's frames come from the same kind of copy.

#include "KvScaledImage.h"

#include <gtest/gtest.h>

namespace
{
/** A 2x picture with detail a careless resampling would smear: a checkerboard of 2-pixel cells. */
juce::Image checkerboard (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y, ((x / 2 + y / 2) % 2) == 0 ? juce::Colour (0xFFE0603A) : juce::Colour (0xFF1E2328));
    return image;
}

bool samePixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, juce::Point<int> offsetInB = {})
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x + offsetInB.x, y + offsetInB.y).getARGB())
                return false;
    return true;
}
} // namespace

TEST (KvScaledImage, PaintsAOnceResampledCopyPixelForPixelAndTheSourceItselfAtItsOwnScale)
{
    const juce::Image source = checkerboard (80, 60);
    KvScaledImage scaled;
    scaled.setImage (source);
    for (float scale : { 1.0f, 2.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        const int w = juce::roundToInt (40 * scale), h = juce::roundToInt (30 * scale);
        juce::Image out (juce::Image::ARGB, w, h, true);
        {
            juce::Graphics g (out);
            g.addTransform (juce::AffineTransform::scale (scale));
            scaled.draw (g, { 0, 0, 40, 30 });
        }
        const juce::Image& expected = scale == 2.0f ? source : scaled.getCache();
        ASSERT_EQ (expected.getWidth(), w);
        EXPECT_TRUE (samePixels (out, expected, out.getBounds()));
    }
}

TEST (KvScaledImage, CopiesOnlyInsideTheClip)
{
    KvScaledImage scaled;
    scaled.setImage (checkerboard (200, 100));
    juce::Image out (juce::Image::ARGB, 100, 50, true);
    out.clear (out.getBounds(), juce::Colour (0xFF00FF00));
    {
        juce::Graphics g (out);
        g.reduceClipRegion (30, 10, 20, 15);
        scaled.draw (g, { 0, 0, 100, 50 });
    }
    EXPECT_TRUE (samePixels (out, scaled.getCache(), { 30, 10, 20, 15 }));
    EXPECT_EQ (out.getPixelAt (29, 10), juce::Colour (0xFF00FF00));
    EXPECT_EQ (out.getPixelAt (50, 24), juce::Colour (0xFF00FF00));
    EXPECT_EQ (out.getPixelAt (30, 25), juce::Colour (0xFF00FF00));
}

TEST (KvScaledImage, AStripFrameComesFromTheStripsResampledCopy)
{
    KvImageStrip strip;
    strip.image = checkerboard (52, 156); // 1 x 3 frames of 26 x 26 at artwork scale 2
    strip.setGrid (1, 3);
    strip.scale = 2;
    KvScaledStrip scaled (&strip);
    const juce::Image reference = strip.image.rescaled (26, 78, juce::Graphics::highResamplingQuality);
    juce::Image out (juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g (out);
        scaled.drawFrame (g, 2, 7, 5);
    }
    EXPECT_TRUE (samePixels (out, reference, { 7, 5, 26, 26 }, { -7, 52 - 5 }));
    EXPECT_EQ (out.getPixelAt (6, 5).getAlpha(), 0);
    EXPECT_EQ (out.getPixelAt (33, 31).getAlpha(), 0);
}
