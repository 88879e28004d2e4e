/*
 * Turns a threshold, two plateau gains, a ratio and a knee radius into corner, tangent and arc
 * points, and looks up gains from them. build must run first: gainAt relies on the points being
 * ordered from low to high level, and evaluate applies it to an array. The knees are circles in a
 * plane with dB on both axes, so their radius is in dB too.
 */
#include "QxdGainCurve.h"

#include <cmath>

namespace
{
/** sqrt of a radicand formed in single precision; rounding may leave it a hair below 0 at
    the ends of an arc, where the root is 0. */
float arcRoot (float radicand)
{
    return radicand > 0.0f ? (float) std::sqrt ((double) radicand) : 0.0f;
}
} // namespace

void QxdGainCurve::build (const QxdGainCurveSettings& s, QxdGainCurve& c)
{
    // Fields that a flat or hard-cornered curve does not set stay 0.
    c = {};
    c.downward = s.loGainDb > s.hiGainDb ? 1 : 0;

    double slope;
    double sign;
    if (c.downward != 0)
    {
        c.loCornerX = s.threshDb;
        c.loCornerGain = s.loGainDb;
        // Slope in dB of gain per dB of level: ratio 4 gives -0.75 here and 3 in the rising
        // branch.
        slope = 1.0 / (double) s.ratio - 1.0;
        sign = -1.0;
    }
    else
    {
        c.hiCornerX = s.threshDb;
        c.hiCornerGain = s.hiGainDb;
        slope = (double) s.ratio - 1.0;
        sign = 1.0;
    }

    const double angle = std::atan2 (slope, 1.0);
    c.slopeAngle = (float) angle;
    const double d = ((double) s.hiGainDb - (double) s.loGainDb) / 2.0; // half the gain change
    // Ratio 1 is flat even with unequal plateaus: a falling curve then holds loGain at each level,
    // a rising one hiGain.
    c.flat = (c.slopeAngle == 0.0f || d == 0.0) ? 1 : 0;
    c.kneeRadius = s.kneeDb;
    c.hasKnee = (c.flat == 0 && s.kneeDb > 0.0f) ? 1 : 0;

    if (c.flat != 0)
    {
        // Only the threshold corner is read; the other one equals it.
        if (c.downward != 0)
        {
            c.hiCornerX = c.loCornerX;
            c.hiCornerGain = c.loCornerGain;
        }
        else
        {
            c.loCornerX = c.hiCornerX;
            c.loCornerGain = c.hiCornerGain;
        }
        return;
    }

    // d and the slope share their sign, so h is positive. Threshold -30, loGain 0, hiGain -12 and
    // ratio 4 give d = -6 and h = 8, which puts the high corner at level -14, gain -12.
    const double h = d / std::tan (angle); // half the level span of the slope
    if (c.downward != 0)
    {
        c.hiCornerX = (float) ((double) s.threshDb + 2.0 * h);
        c.hiCornerGain = (float) ((double) s.loGainDb + 2.0 * d);
    }
    else
    {
        c.loCornerX = (float) ((double) s.threshDb - 2.0 * h);
        c.loCornerGain = (float) ((double) s.hiGainDb - 2.0 * d);
    }

    if (c.hasKnee == 0)
        return;

    const double r = (double) s.kneeDb;
    // An arc of radius r turning by the slope angle touches both lines at distance v from the
    // corner. Slope -0.75 and r = 12 give v = 4; with u = 10 the knees stay apart.
    const double v = std::abs (std::tan (angle / 2.0) * r); // corner to the tangent points
    const double u = std::sqrt (h * h + d * d);               // half the slope's length
    if (u > v)
    {
        c.hiKneeEndX = c.hiArcX = (float) ((double) c.hiCornerX + v);
        c.hiPlateau = c.hiCornerGain;
        c.hiKneeStartX = (float) ((double) c.hiCornerX - v * std::cos (angle));
        c.hiKneeStartY = (float) ((double) c.hiCornerGain - v * std::sin (angle));
        c.loKneeEndX = (float) ((double) c.loCornerX + v * std::cos (angle));
        c.loKneeEndY = (float) ((double) c.loCornerGain + v * std::sin (angle));
        c.loKneeStartX = c.loArcX = (float) ((double) c.loCornerX - v);
    }
    else
    {
        // The knees would overlap: both arcs meet in the middle of the slope.
        const double a = ((double) c.loCornerX + (double) c.hiCornerX) / 2.0;
        const double b = ((double) c.loCornerGain + (double) c.hiCornerGain) / 2.0;
        // k is the level distance from the middle to either arc centre: d = -1.5 and r = 12 give
        // the root of 33.75, about 5.81. fmax keeps a negative radicand out of the root.
        const double k = std::sqrt (std::fmax (0.0, 2.0 * std::abs (d) * r - d * d));
        c.loKneeEndX = c.hiKneeStartX = (float) a;
        c.loKneeEndY = c.hiKneeStartY = (float) b;
        c.hiKneeEndX = c.hiArcX = (float) (a + k);
        c.hiPlateau = c.hiCornerGain;
        c.loKneeStartX = c.loArcX = (float) (a - k);
    }
    c.loPlateau = c.loCornerGain;
    // Each centre lies r from its plateau, on the side the curve bends towards: on a falling curve
    // the low centre is r below loGain and the high one r above hiGain.
    c.hiArcY = (float) ((double) c.hiCornerGain - sign * r);
    c.loArcY = (float) ((double) c.loCornerGain + sign * r);
}

float QxdGainCurve::gainAt (const QxdGainCurve& c, float x)
{
    if (c.flat != 0)
        return c.downward != 0 ? c.loCornerGain : c.hiCornerGain;

    const float f = c.downward != 0 ? -1.0f : 1.0f;
    if (c.hasKnee != 0)
    {
        const float r2 = c.kneeRadius * c.kneeRadius;
        // Segments are tested from low to high level, so a boundary belongs to the segment above
        // it. A NaN level fails each comparison and gets the high plateau.
        if (x < c.loKneeStartX)
            return c.loPlateau;
        if (x < c.loKneeEndX)
        {
            const float dx = x - c.loArcX;
            return c.loArcY - f * arcRoot (r2 - dx * dx);
        }
        // When the knees meet in the middle both bounds are equal, so this branch is not entered
        // and the division by their zero difference does not happen.
        if (x < c.hiKneeStartX)
            return c.loKneeEndY + (x - c.loKneeEndX) * (c.hiKneeStartY - c.loKneeEndY) / (c.hiKneeStartX - c.loKneeEndX);
        if (x < c.hiKneeEndX)
        {
            const float dx = x - c.hiArcX;
            return f * arcRoot (r2 - dx * dx) + c.hiArcY;
        }
        return c.hiPlateau;
    }

    if (x < c.loCornerX)
        return c.loCornerGain;
    if (x < c.hiCornerX)
        return c.loCornerGain + (x - c.loCornerX) * (c.hiCornerGain - c.loCornerGain) / (c.hiCornerX - c.loCornerX);
    return c.hiCornerGain;
}

void QxdGainCurve::evaluate (const QxdGainCurve& c, float* values, int count)
{
    for (int i = 0; i < count; ++i)
        values[i] = gainAt (c, values[i]);
}
