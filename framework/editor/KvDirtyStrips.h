#pragma once
// Where a curve drawn with one point per pixel column changed between two frames, as a few
// rectangles to repaint instead of the whole plot. A live curve (a spectrum, a gain curve
// following a compressor) moves by a few pixels at a time, so the strips of columns around it
// cover a small part of the plot. A fill under the curve changes only between the two curves,
// so the same strips serve a filled curve.

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

namespace kvdirty
{
/** Adds to `out` one rectangle for each strip of `stripWidth` columns in which the curve moved
    from `oldY` to `newY` (n points at x = 0 .. n-1, drawn on to x = n), covering both curves
    and `margin` pixels around them (half the line, its joins and antialiasing). A null curve
    was or is not drawn: it stands at `bottom`. The rectangles do not overlap. */
inline void addChangedStrips (const float* oldY, const float* newY, int n, float bottom, float margin,
                              int stripWidth, juce::RectangleList<int>& out)
{
    if (n < 1 || (oldY == nullptr && newY == nullptr))
        return;
    stripWidth = std::max (1, stripWidth);
    const int reach = (int) std::ceil (margin) + 1; // columns whose drawing reaches into a strip
    auto at = [bottom] (const float* y, int i) { return y != nullptr ? y[i] : bottom; };
    for (int s = 0; s < n; s += stripWidth)
    {
        const int e = std::min (n, s + stripWidth);
        const int from = std::max (0, s - reach), to = std::min (n, e + reach);
        bool moved = false;
        float lo = bottom, hi = bottom;
        bool first = true;
        for (int i = from; i < to; ++i)
        {
            const float a = at (oldY, i), b = at (newY, i);
            moved = moved || ! (a == b);
            const float l = std::min (a, b), h = std::max (a, b);
            lo = first ? l : std::min (lo, l);
            hi = first ? h : std::max (hi, h);
            first = false;
        }
        if (! moved || ! std::isfinite (lo) || ! std::isfinite (hi))
        {
            if (moved) // a non-finite point: the strip's whole height
                out.add ({ s, -reach, (e == n ? e + reach : e) - s, (int) bottom + 2 * reach });
            continue;
        }
        const int top = (int) std::floor (lo - margin), bot = (int) std::ceil (hi + margin) + 1;
        out.add ({ s, top, (e == n ? e + reach : e) - s, bot - top });
    }
}
} // namespace kvdirty
