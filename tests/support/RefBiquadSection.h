#pragma once
// A plain reference for the filter tests: one biquad section as the textbook direct form II,
// one sample at a time with a double state.

#include "BiquadDesign.h"

namespace filtertest
{
struct RefSection
{
    double w1 = 0.0, w2 = 0.0;

    float run (const BiquadCoeffs& c, float x)
    {
        const double w = (double) x - c.a1 * w1 - c.a2 * w2;
        const double y = c.b0 * w + c.b1 * w1 + c.b2 * w2;
        w2 = w1;
        w1 = w;
        return (float) y;
    }
};
} // namespace filtertest
