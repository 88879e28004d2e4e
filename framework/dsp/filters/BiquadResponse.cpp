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
    // In phi = sin^2 (w/2) rather than cos w and cos 2w: the cos form loses the response
    // near poles or zeros close to the unit circle at low frequencies (a narrow bass peak or
    // notch at 96 kHz came out several dB off, or as no signal at all).
    // |x0 + x1 z^-1 + x2 z^-2|^2 = (x0 + x1 + x2)^2 - 4 (x0 x1 + 4 x0 x2 + x1 x2) phi + 16 x0 x2 phi^2
    const double phi = 0.5 * (1.0 - p.cosW);
    const double sumB = c.b0 + c.b1 + c.b2;
    const double sumA = 1.0 + c.a1 + c.a2;
    const double num =
        sumB * sumB - 4.0 * (c.b0 * c.b1 + 4.0 * c.b0 * c.b2 + c.b1 * c.b2) * phi + 16.0 * c.b0 * c.b2 * phi * phi;
    const double den = sumA * sumA - 4.0 * (c.a1 + 4.0 * c.a2 + c.a1 * c.a2) * phi + 16.0 * c.a2 * phi * phi;
    return den > 0.0 ? std::max (num, 0.0) / den : 0.0;
}

void multiplyMagSquared (const BiquadCoeffs& c, const UnitCirclePoint* points, float* values, int n)
{
    for (int i = 0; i < n; ++i)
        values[i] = (float) ((double) values[i] * magSquared (c, points[i]));
}
} // namespace BiquadSection

void multiplyCascadeMagSquared (const BiquadCascade& cascade, const UnitCirclePoint* points, float* values, int n)
{
    for (int s = 0; s < cascade.sections; ++s)
    {
        const BiquadCoeffs section { 1.0, cascade.b[2 * s], cascade.b[2 * s + 1], cascade.a[2 * s],
                                     cascade.a[2 * s + 1] };
        BiquadSection::multiplyMagSquared (section, points, values, n);
    }
    const float g2 = (float) (cascade.gain * cascade.gain);
    for (int i = 0; i < n; ++i)
        values[i] *= g2;
}
