#pragma once
// The static input/output level curve shared by every gate and compressor, and by the knee
// display that draws it: two straight segments in the dB plane meeting at the threshold,
// with the corner rounded by a circular arc tangent to both. Plain values; building and
// evaluating never allocate.

#include <cstdint>

struct DynCurve
{
    float kneeX, kneeY;         // the corner: (threshold, threshold + gain)
    float lowerX, lowerY;       // where the arc leaves the lower segment
    float upperX, upperY;       // where the arc joins the upper segment
    float centreX, centreY;     // centre of the arc, below the curve
    float lowerDirX, lowerDirY; // unit direction of the lower segment
    float upperDirX, upperDirY; // unit direction of the upper segment
    float radius;               // 0 for a hard corner

    /** Output level in dB for an input level x in dB; the gain to apply is
        outputDb (x) - x. A vertical lower segment (ratio 0) gives -96 below the knee. */
    float outputDb (float x) const;

    /** outputDb (x) - x. */
    float gainDb (float x) const { return outputDb (x) - x; }
};

/** Filled on the stack by whoever rebuilds a curve; only the curve is kept. */
struct DynCurveSettings
{
    int32_t reserved; // always 0
    /** > 1: compression above the threshold (upper slope 1/ratio, lower slope 1).
        <= 1: expansion below it (lower slope 1/ratio, upper slope 1); gates pass the
        reciprocal of their user ratio. 0: vertical lower segment. 1: identity. */
    float ratio;
    float threshDb;
    /** Added to the output at the corner: 0 for audio, the makeup gain for a display. */
    float gainDb;
    /** Distance along each segment from the corner to where the arc takes over;
        0 gives a hard corner. */
    float kneeDb;

    /** Computes every field of curve. With ratio 1 the segments are parallel: both tangent
        points collapse onto the corner and the centre and radius of curve are left as they
        were (the arc is then never evaluated), so start from a zeroed curve. */
    void buildCurve (DynCurve& curve) const;
};
