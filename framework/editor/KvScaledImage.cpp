/*
 * Draws whole images and strip frames from copies resampled to the pixels they cover, so the
 * costly resampling follows a change of size or scale and not each repaint. A draw reads the
 * physical scale of the graphics context, uses the source directly when the sizes already agree,
 * and otherwise makes or reuses its cached copy. Setting another source empties the cache, which
 * forces a new copy when one is next needed.
 */
#include "KvScaledImage.h"

#include <cmath>

void KvScaledImage::setImage (const juce::Image& s)
{
    // Images compare equal when they share the same pixel data, so setting the current image again
    // keeps the cache.
    if (s == source)
        return;
    source = s;
    cache = {};
}

void KvScaledImage::blit (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> d)
{
    const auto part = d.getIntersection (g.getClipBounds());
    if (part.isEmpty() || ! image.isValid() || d.isEmpty())
        return;
    // Only the part inside the clip: a whole-window image under a small repaint would
    // otherwise cost the whole image's height in clip work.
    const float sx = (float) image.getWidth() / (float) d.getWidth();
    const float sy = (float) image.getHeight() / (float) d.getHeight();
    // Rounded outwards to whole pixels; the transform below starts from the rounded corner, so the
    // piece keeps its place. At 1.5 pixels per unit, a part 11 units into d starts at 16.5: the
    // piece begins at pixel 16 and is drawn 10.67 units in.
    const auto source =
        juce::Rectangle<float> ((float) (part.getX() - d.getX()) * sx, (float) (part.getY() - d.getY()) * sy,
                                (float) part.getWidth() * sx, (float) part.getHeight() * sy)
            .getSmallestIntegerContainer()
            .getIntersection (image.getBounds());
    if (source.isEmpty())
        return;
    const auto piece = image.getClippedImage (source);
    g.drawImageTransformed (piece, juce::AffineTransform::scale (1.0f / sx, 1.0f / sy)
                                       .translated ((float) d.getX() + (float) source.getX() / sx,
                                                    (float) d.getY() + (float) source.getY() / sy));
}

void KvScaledImage::draw (juce::Graphics& g, juce::Rectangle<int> d)
{
    if (! source.isValid() || d.isEmpty())
        return;
    const float physical = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = juce::jmax (1, juce::roundToInt ((float) d.getWidth() * physical));
    const int h = juce::jmax (1, juce::roundToInt ((float) d.getHeight() * physical));
    if (w == source.getWidth() && h == source.getHeight())
    {
        blit (g, source, d);
        return;
    }
    // An emptied cache has width 0 while w is at least 1, so a newly set source is resampled here.
    if (cache.getWidth() != w || cache.getHeight() != h)
        cache = source.rescaled (w, h, juce::Graphics::highResamplingQuality);
    blit (g, cache, d);
}

void KvScaledStrip::setStrip (KvImageStrip* s)
{
    if (s == strip)
        return;
    strip = s;
    cache = {};
    cacheScale = 0.0f;
}

void KvScaledStrip::drawFrame (juce::Graphics& g, int frame, int x, int y)
{
    // A frame the repaint does not reach costs nothing (the renderer would clip the image to
    // every rectangle of the repaint first).
    if (strip == nullptr || ! strip->isValid()
        || ! g.clipRegionIntersects ({ x, y, strip->getWidth(), strip->getHeight() }))
        return;
    const float physical = g.getInternalContext().getPhysicalPixelScaleFactor();
    // A strip of scale 2 at physical scale 1.5 gives 0.75: a 100-pixel frame takes 75 pixels of
    // the copy and, drawn at 1 / 1.5, covers 50 units.
    const float factor = physical / (float) juce::jmax (1, strip->scale);
    if (std::abs (factor - 1.0f) < 1e-4f)
    {
        strip->drawFrame (g, frame, { x, y, strip->getWidth(), strip->getHeight() });
        return;
    }
    if (cacheScale != factor || ! cache.isValid())
    {
        cache = strip->image.rescaled (juce::jmax (1, juce::roundToInt ((float) strip->image.getWidth() * factor)),
                                       juce::jmax (1, juce::roundToInt ((float) strip->image.getHeight() * factor)),
                                       juce::Graphics::highResamplingQuality);
        cacheScale = factor;
    }
    const auto r = strip->frameRect (frame);
    const juce::Rectangle<int> source (
        juce::roundToInt ((float) r.getX() * factor), juce::roundToInt ((float) r.getY() * factor),
        juce::roundToInt ((float) r.getWidth() * factor), juce::roundToInt ((float) r.getHeight() * factor));
    // Corner and size are rounded separately and can pass the edge: at factor 0.5, the second of
    // two stacked 3-pixel frames gets start 2 and height 2 in a copy 3 high, so it is cut.
    const auto piece = cache.getClippedImage (source.getIntersection (cache.getBounds()));
    g.drawImageTransformed (piece, juce::AffineTransform::scale (1.0f / physical).translated ((float) x, (float) y));
}
