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

/** H (f) of an FIR filter at rate, seen from tap `origin` (that many samples of delay taken
    out of its phase). */
inline std::complex<double> responseAt (const float* h, int n, double f, double rate, double origin = 0.0)
{
    std::complex<double> sum = 0.0;
    const double w = -2.0 * M_PI * f / rate;
    for (int i = 0; i < n; ++i)
        sum += (double) h[i] * std::polar (1.0, w * (i - origin));
    return sum;
}

/** |H (f)| of an FIR filter at rate. */
inline double magnitudeAt (const float* h, int n, double f, double rate)
{
    return std::abs (responseAt (h, n, f, rate));
}
/** The pressure at a point of a rigid sphere for a point source r metres from its centre,
    theta radians away from that point, relative to the free-field pressure at the centre
    (Duda and Martens' series), in the e^(-j w t) convention of z-domain filters. */
inline std::complex<double> rigidSphere (double radius, double r, double theta, double f)
{
    using C = std::complex<double>;
    const double x = std::cos (theta), mu = 2.0 * M_PI * f * radius / 343.0, rho = r / radius;
    const C i (0.0, 1.0), zr = 1.0 / (i * mu * rho), za = 1.0 / (i * mu);
    C qr2 = zr, qr1 = zr * (1.0 - zr), qa2 = za, qa1 = za * (1.0 - za);
    double p2 = 1.0, p1 = x, scale = 1.0;
    C sum = zr / (za * (za - 1.0)) + (3.0 * x * zr * (zr - 1.0)) / (za * (2.0 * za * za - 2.0 * za + 1.0));
    int small = 0;
    for (int m = 2; m < 5000 && small < 2; ++m)
    {
        const C qr = -(2.0 * m - 1.0) * zr * qr1 + qr2, qa = -(2.0 * m - 1.0) * za * qa1 + qa2;
        const double p = ((2.0 * m - 1.0) * x * p1 - (m - 1.0) * p2) / m;
        const C term = scale * ((2.0 * m + 1.0) * p * qr) / ((m + 1.0) * za * qa - qa1);
        sum += term;
        qr2 = qr1, qr1 = qr, qa2 = qa1, qa1 = qa, p2 = p1, p1 = p;
        if (std::abs (qr1) > 1e150)
            qr1 *= 1e-150, qr2 *= 1e-150, scale *= 1e150;
        if (std::abs (qa1) > 1e150)
            qa1 *= 1e-150, qa2 *= 1e-150, scale *= 1e-150;
        small = std::abs (term) < 1e-14 * std::abs (sum) ? small + 1 : 0;
    }
    return std::conj (rho * sum / (i * mu));
}

/** DTFT of a signal at f. */
inline std::complex<double> spectrumAt (const std::vector<float>& x, double f, double rate)
{
    std::complex<double> sum = 0.0;
    const std::complex<double> step = std::polar (1.0, -2.0 * M_PI * f / rate);
    std::complex<double> z = 1.0;
    for (float v : x)
    {
        sum += (double) v * z;
        z *= step;
    }
    return sum;
}
} // namespace sv7test
