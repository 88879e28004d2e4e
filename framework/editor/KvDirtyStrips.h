#pragma once
// Where a curve drawn with one point per pixel column changed between two frames, as a few
// rectangles to repaint instead of the whole plot. A live curve (a spectrum, a gain curve
// following a compressor) moves by a few pixels at a time, so the strips of columns around it
// cover a small part of the plot. A fill under the curve changes only between the two curves,
// so the same strips serve a filled curve. Painting such a repaint goes strip by strip too
// (paintByStrips).

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

namespace kvdirty
{
/** Adds to `out` one rectangle for each strip of `stripWidth` columns in which the curve moved
    from `oldY` to `newY` (n points at x = 0 .. n-1, drawn on to x = n), covering both curves
    and `margin` pixels around them (half the line, its joins and antialiasing). A null curve
    was or is not drawn: it stands at `bottom`. The rectangles do not overlap. */
inline void addChangedStrips (const float* oldY, const float* newY, int n, float bottom, float margin, int stripWidth,
                              juce::RectangleList<int>& out)
{
    if (n < 1 || (oldY == nullptr && newY == nullptr))
        return;
    stripWidth = std::max (1, stripWidth);
    const int reach = (int) std::ceil (margin) + 1; // columns whose drawing reaches into a strip
    // Points far off the plot are drawn clipped to it; one that is not a number may be anywhere.
    const float top = -margin - 1.0f, end = bottom + margin + 1.0f;
    auto at = [&] (const float* y, int i)
    {
        const float v = y != nullptr ? y[i] : bottom;
        return std::isnan (v) ? v : std::max (top, std::min (end, v));
    };
    for (int s = 0; s < n; s += stripWidth)
    {
        const int e = std::min (n, s + stripWidth);
        const int from = std::max (0, s - reach), to = std::min (n, e + reach);
        bool moved = false;
        float lo = end, hi = top;
        for (int i = from; i < to; ++i)
        {
            const float a = at (oldY, i), b = at (newY, i);
            if (a == b)
                continue;
            moved = true;
            lo = std::isnan (a) || std::isnan (b) ? top : std::min (lo, std::min (a, b));
            hi = std::isnan (a) || std::isnan (b) ? end : std::max (hi, std::max (a, b));
        }
        if (! moved)
            continue;
        // Unmoved neighbours within reach are drawn the same both times: only the moved points
        // and the margin around them change, and their segments reach to the neighbours' rows.
        for (int i = from; i < to; ++i)
        {
            const float a = at (oldY, i), b = at (newY, i);
            const bool movedBefore = i > from && ! (at (oldY, i - 1) == at (newY, i - 1));
            const bool movedAfter = i + 1 < to && ! (at (oldY, i + 1) == at (newY, i + 1));
            if (! std::isnan (a) && ! std::isnan (b) && (movedBefore || movedAfter))
            {
                lo = std::min (lo, std::min (a, b));
                hi = std::max (hi, std::max (a, b));
            }
        }
        const int y0 = (int) std::floor (lo - margin), y1 = (int) std::ceil (hi + margin) + 1;
        out.add ({ s, y0, (e == n ? e + reach : e) - s, y1 - y0 });
    }
}

/** Whether the graphics draw at a whole number of device pixels per unit (100 %, 200 %), where
    clips of neighbouring strips or areas meet on a pixel edge and never share a pixel. */
inline bool onWholePixels (juce::Graphics& g)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    return scale >= 1.0f && std::abs (scale - std::round (scale)) <= 1.0e-4f;
}

/** Paints a view strip by strip: for each strip of `stripWidth` columns (from x = 0) that the
    clip reaches, `paintStrip (k)` with the clip reduced to strip k (the strips at the ends reach
    on to the clip's edges). A shape filled through a clip of many rectangles (the strips of a
    repaint, each of its own height) is clipped to every one of them over the shape's whole
    bounds, which costs far more than its pixels; a strip's own shape meets only the few
    rectangles within the strip. Returns false, painting nothing, where the strips would not meet
    on whole pixels (onWholePixels): the pixel column where two strips meet would be painted by
    both. */
template <typename PaintStrip>
bool paintByStrips (juce::Graphics& g, int numStrips, int stripWidth, PaintStrip&& paintStrip)
{
    if (numStrips < 1 || stripWidth < 1 || ! onWholePixels (g))
        return false;
    const auto clip = g.getClipBounds();
    if (clip.isEmpty())
        return true;
    auto stripAt = [&] (int x) { return std::min (numStrips - 1, std::max (0, x) / stripWidth); };
    const int first = stripAt (clip.getX()), last = stripAt (clip.getRight() - 1);
    for (int k = first; k <= last; ++k)
    {
        const int x0 = k == first ? clip.getX() : k * stripWidth;
        const int x1 = k == last ? clip.getRight() : (k + 1) * stripWidth;
        juce::Graphics::ScopedSaveState save (g);
        if (x1 > x0 && g.reduceClipRegion (juce::Rectangle<int> (x0, clip.getY(), x1 - x0, clip.getHeight())))
            paintStrip (k);
    }
    return true;
}
} // namespace kvdirty
