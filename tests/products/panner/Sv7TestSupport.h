#pragma once
// Helpers of the panner's DSP tests: synthetic HRTF sets with known data, ear energies and
// magnitude responses of FIR filters.

#include "HrtfSet.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace sv7test
{
/** A full-circle set (no mirroring) whose left filter of every direction is the constant
    azimuth in degrees (unwrapped as k * step) in every tap, whose right filter is the elevation,
    and whose delay is azimuth / 10: interpolation between directions must give the blended
    direction back. */
inline HrtfSet makeLinearSet (int32_t taps = 4)
{
    const int32_t elevs[] = { -20, -10, 0, 10, 20 };
    const int32_t azims[] = { 24, 24, 24, 24, 24 };
    HrtfSet set (HrtfInfo (HrtfInfo::ITD_extracted, 48000, 5, 0, taps, elevs, azims));
    int32_t d = 0;
    for (int32_t r = 0; r < 5; ++r)
        for (int32_t k = 0; k < 24; ++k, ++d)
        {
            for (int32_t t = 0; t < taps; ++t)
            {
                set.coeffs[(size_t) (d * 2 * taps + t)] = (float) (k * 15);
                set.coeffs[(size_t) (d * 2 * taps + taps + t)] = (float) elevs[r];
            }
            set.itd[(size_t) d] = (float) (k * 15) / 10.0f;
        }
    return set;
}

inline double energy (const float* h, int n)
{
    double e = 0.0;
    for (int i = 0; i < n; ++i)
        e += (double) h[i] * h[i];
    return e;
}

/** |H (f)| of an FIR filter at rate. */
inline double magnitudeAt (const float* h, int n, double f, double rate)
{
    std::complex<double> sum = 0.0;
    const double w = -2.0 * M_PI * f / rate;
    for (int i = 0; i < n; ++i)
        sum += (double) h[i] * std::polar (1.0, w * i);
    return std::abs (sum);
}
} // namespace sv7test
