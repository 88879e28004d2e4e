#pragma once
// Magnitude responses for the reverb's curve getters: points on the unit circle for a set of
// display frequencies and the squared magnitude of one biquad at those points.

#include "BiquadDesign.h"

#include <cstdint>

/** z^-1 = e^(-jw) of one display frequency: (cos(-w), sin(-w)). */
struct HkUnitPoint
{
    float re, im;
};

namespace HkResponse
{
/** Point i at f_i = fLow (fHigh / fLow)^(i / n), stepped by repeated multiplication in
    single precision, w = 2 pi f_i / sampleRate. */
void unitCirclePoints (HkUnitPoint* points, float sampleRate, float fLow, float fHigh, int n);

/** values[i] *= |H(z_i)|^2 of one biquad. */
void multiplyMagSquared (const BiquadCoeffs& c, const HkUnitPoint* points, float* values, int count);

/** The point of one frequency. */
HkUnitPoint pointAt (double freq, double sampleRate);
} // namespace HkResponse
