/*
 * Evaluates the table by holding the end values outside it and bisecting to the segment around x
 * inside it.
 */
#include "LinearTable.h"

#include <cmath>
#include <limits>

float LinearTable::lookup (float x) const
{
    if (count <= 0 || points == nullptr)
        return 0.0f;

    if (x <= points[0].x)
        return points[0].y;
    if (x >= points[count - 1].x)
        return points[count - 1].y;
    if (std::isnan (x))
        return std::numeric_limits<float>::quiet_NaN();

    // Here count >= 2 and points[0].x < x < points[count - 1].x.
    int32_t lo = 0, hi = count - 1;
    // Each step keeps points[lo].x <= x < points[hi].x, so the divisor below stays positive even
    // with repeated x values.
    while (lo + 1 < hi)
    {
        const int32_t mid = (lo + hi) / 2;
        if (x >= points[mid].x)
            lo = mid;
        else
            hi = mid;
    }

    const Breakpoint& a = points[lo];
    const Breakpoint& b = points[hi];
    return a.y + (b.y - a.y) / (b.x - a.x) * (x - a.x);
}
