#pragma once
// Partial repaints held against whole paints: a view that repaints only what it says changed,
// painted there over its previous picture as a window does, must give what a whole paint gives.

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>

namespace kvrepaint
{
/** The component painted whole over an opaque background. */
inline juce::Image paintWhole (juce::Component& c, juce::Colour background = juce::Colours::black)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    g.fillAll (background);
    c.paintEntireComponent (g, true);
    return image;
}

/** Repaints only `region` (component coordinates) of `image`: cleared to the background
    there, then the component painted through that clip. */
inline void paintRegion (juce::Image& image, juce::Component& c, const juce::RectangleList<int>& region,
                         juce::Colour background = juce::Colours::black)
{
    if (region.isEmpty())
        return;
    juce::Graphics g (image);
    g.reduceClipRegion (region);
    g.fillAll (background);
    c.paintEntireComponent (g, true);
}

/** Pixels in which a channel differs by more than `tolerance` levels. Antialiased edges
    painted through a clip of several rectangles can come out a level or two apart from a
    whole paint where the rectangles meet, which no eye sees; stale content differs by far more. */
inline int differingPixels (const juce::Image& a, const juce::Image& b, int tolerance = 0)
{
    if (a.getBounds() != b.getBounds())
        return -1;
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const int d = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                      std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
            n += d > tolerance ? 1 : 0;
        }
    return n;
}

/** The pixels a region covers, counted once. */
inline int areaOf (const juce::RectangleList<int>& region)
{
    juce::RectangleList<int> merged (region);
    merged.consolidate();
    int n = 0;
    for (const auto& r : merged)
        n += r.getWidth() * r.getHeight();
    return n;
}
} // namespace kvrepaint
