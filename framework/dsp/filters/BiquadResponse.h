#pragma once
// Magnitude responses of biquad sections and cascades at many frequencies, for displays that
// draw what a filter does from the very coefficients the audio path runs (the products'
// display curves and the editors' EQ views alike). A frequency is given as its point on the
// unit circle, kept as cos w and cos 2w, with which a section's squared magnitude needs no
// complex arithmetic. Pure functions; any thread; no allocation.

#include "BiquadCascade.h"
#include "BiquadDesign.h"

struct UnitCirclePoint
{
    double cosW;  // cos (2 pi f / rate)
    double cos2W; // cos (4 pi f / rate)
};

/** The points of n log-spaced frequencies f_i = lowest (highest / lowest)^(i / n), i = 0..n-1
    (highest itself is not reached). */
void computeUnitCirclePoints (float sampleRate, float lowest, float highest, UnitCirclePoint* points, int n);

/** The point of one frequency. */
UnitCirclePoint unitCirclePointOf (float sampleRate, float frequency);

namespace BiquadSection
{
/** |H|^2 of the section at the point. */
double magSquared (const BiquadCoeffs& c, const UnitCirclePoint& point);

/** values[i] *= |H|^2 at points[i], for i = 0..n-1. */
void multiplyMagSquared (const BiquadCoeffs& c, const UnitCirclePoint* points, float* values, int n);
} // namespace BiquadSection

/** values[i] *= |H|^2 of the whole cascade (gain included) at points[i], for i = 0..n-1. */
void multiplyCascadeMagSquared (const BiquadCascade& cascade, const UnitCirclePoint* points, float* values, int n);
