#include "BiquadResponse.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
} // namespace

UnitCirclePoint unitCirclePointOf (float sampleRate, float frequency)
{
    const double w = twoPi * (double) frequency / (double) sampleRate;
    return { std::cos (w), std::cos (2.0 * w) };
}

void computeUnitCirclePoints (float sampleRate, float lowest, float highest, UnitCirclePoint* points, int n)
{
    const double ratio = (double) highest / (double) lowest;
    for (int i = 0; i < n; ++i)
        points[i] = unitCirclePointOf (sampleRate, (float) ((double) lowest * std::pow (ratio, (double) i / n)));
}

namespace BiquadSection
{
double magSquared (const BiquadCoeffs& c, const UnitCirclePoint& p)
{
    // |x0 + x1 z^-1 + x2 z^-2|^2 = x0^2 + x1^2 + x2^2 + 2 (x0 x1 + x1 x2) cos w + 2 x0 x2 cos 2w
    const double num = c.b0 * c.b0 + c.b1 * c.b1 + c.b2 * c.b2 + 2.0 * (c.b0 * c.b1 + c.b1 * c.b2) * p.cosW
                       + 2.0 * c.b0 * c.b2 * p.cos2W;
    const double den = 1.0 + c.a1 * c.a1 + c.a2 * c.a2 + 2.0 * (c.a1 + c.a1 * c.a2) * p.cosW + 2.0 * c.a2 * p.cos2W;
    return den > 0.0 ? std::max (num, 0.0) / den : 0.0;
}

void multiplyMagSquared (const BiquadCoeffs& c, const UnitCirclePoint* points, float* values, int n)
{
    for (int i = 0; i < n; ++i)
        values[i] = (float) ((double) values[i] * magSquared (c, points[i]));
}
} // namespace BiquadSection
