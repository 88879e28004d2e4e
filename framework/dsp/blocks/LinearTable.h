#pragma once
// A piecewise-linear function given by breakpoints, held at its end values outside them.
// The table only points at its breakpoints (usually a constant array); it owns no memory.

#include <cstdint>

struct LinearTable
{
    struct Breakpoint
    {
        float x, y;
    };

    const Breakpoint* points; // x ascending
    int32_t count;            // at least 1

    /** y at x: the first y at or below the first x, the last y at or above the last x,
        linear between neighbouring breakpoints. A NaN x gives NaN; an empty table gives 0. */
    float lookup (float x) const;
};
