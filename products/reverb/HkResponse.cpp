/*
 * Evaluates filter curves in two steps, first turning frequencies into unit-circle points and then
 * multiplying each biquad's squared magnitude into the caller's values, which must therefore be
 * initialised first.
 */
#include "HkResponse.h"

#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925;
}

void HkResponse::unitCirclePoints (HkUnitPoint* points, float sampleRate, float fLow, float fHigh, int n)
{
    // The negated comparisons also refuse NaN.
    if (points == nullptr || n <= 0 || ! (sampleRate > 0.0f) || ! (fLow > 0.0f))
        return;
    // fHigh itself is not reached: 20 to 20000 Hz with n = 3 gives about 20, 200 and 2000 Hz.
    const float ratio = std::pow (fHigh / fLow, 1.0f / (float) n);
    float f = fLow;
    for (int i = 0; i < n; ++i)
    {
        points[i] = pointAt (f, sampleRate);
        f *= ratio;
    }
}

HkUnitPoint HkResponse::pointAt (double freq, double sampleRate)
{
    const double w = twoPi * freq / sampleRate;
    return { (float) std::cos (-w), (float) std::sin (-w) };
}

void HkResponse::multiplyMagSquared (const BiquadCoeffs& c, const HkUnitPoint* points, float* values, int count)
{
    for (int i = 0; i < count; ++i)
    {
        // p = z^-1, p^2 = z^-2
        const double pr = points[i].re, pi = points[i].im;
        const double p2r = pr * pr - pi * pi, p2i = 2.0 * pr * pi;
        const double nr = c.b0 + c.b1 * pr + c.b2 * p2r, ni = c.b1 * pi + c.b2 * p2i;
        const double dr = 1.0 + c.a1 * pr + c.a2 * p2r, di = c.a1 * pi + c.a2 * p2i;
        const double den = dr * dr + di * di;
        // A zero denominator yields 0 instead of a division by zero.
        values[i] = (float) (values[i] * (den > 0.0 ? (nr * nr + ni * ni) / den : 0.0));
    }
}
