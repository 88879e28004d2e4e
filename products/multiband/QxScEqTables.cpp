/*
 * Finds the single-section setting that makes three equal cascaded biquads reach the wanted
 * frequency or width. Each table pairs a cascade result as x with the design value that produced
 * it as y, so looking up the wanted result yields the design value directly. adjustDesign does
 * that lookup, and the two design-type functions name the filter to build from the corrected
 * request. The four tables are built together on first use and only read afterwards.
 */
#include "QxScEqTables.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr float designRate = 48000.0f;
constexpr int sections = 3;

// -3 dB bandwidths (octaves) of the three-section notch and band-pass, measured for the design
// widths 0.1 * 2^(k/12) (notch) and 0.1 * 2^(k/10) (band-pass).
constexpr float notchWidths[QxScEq::widthTableSize] = {
    0.2061f, 0.2178f, 0.2286f, 0.2386f, 0.248f,  0.2657f, 0.284f,  0.3008f, 0.3162f, 0.3305f, 0.3527f,
    0.3753f, 0.396f,  0.415f,  0.4431f, 0.4696f, 0.4939f, 0.5249f, 0.556f,  0.5851f, 0.6228f, 0.6571f,
    0.6969f, 0.7365f, 0.7802f, 0.8242f, 0.8735f, 0.922f,  0.9768f, 1.033f,  1.091f,  1.154f,  1.221f,
    1.29f,   1.363f,  1.439f,  1.519f,  1.604f,  1.692f,  1.785f,  1.882f,  1.983f,  2.089f,  2.201f,
    2.316f,  2.436f,  2.561f,  2.692f,  2.827f,  2.968f,  3.114f,  3.265f,  3.421f,  3.584f,  3.752f,
    3.928f,  4.109f,  4.297f,  4.492f,  4.694f,  4.904f,  5.123f,  5.35f,   5.587f,
};
// At k = 10 a design width of 0.2 pairs with 0.09768 octaves, so the cascaded band-pass is
// narrower than its sections' design. The notch goes the other way: 0.2, at k = 12, pairs with
// 0.396.
constexpr float bandpassWidths[QxScEq::widthTableSize] = {
    0.05005f, 0.05311f, 0.05636f, 0.05985f, 0.06366f, 0.06784f, 0.07249f, 0.07769f, 0.08354f, 0.09016f, 0.09768f,
    0.1062f,  0.116f,   0.1253f,  0.1337f,  0.1428f,  0.1526f,  0.1634f,  0.1755f,  0.1891f,  0.2044f,  0.2183f,
    0.2335f,  0.2503f,  0.269f,   0.2897f,  0.3098f,  0.332f,   0.3568f,  0.3832f,  0.4106f,  0.4413f,  0.4736f,
    0.5084f,  0.5467f,  0.5868f,  0.6312f,  0.6782f,  0.7296f,  0.7858f,  0.8454f,  0.9108f,  0.9821f,  1.06f,
    1.144f,   1.237f,   1.338f,   1.45f,    1.572f,   1.708f,   1.857f,   2.022f,   2.205f,   2.407f,   2.632f,
    2.88f,    3.155f,   3.459f,   3.794f,   4.162f,   4.567f,   5.011f,   5.496f,   6.029f,
};

double magnitudeSquared (const BiquadCoeffs& c, double w)
{
    // This is the unit delay, z^-1 in the usual notation, so the nested products below evaluate
    // both polynomials with a0 taken as 1.
    const std::complex<double> z = std::polar (1.0, -w);
    const std::complex<double> h = (c.b0 + z * (c.b1 + z * c.b2)) / (1.0 + z * (c.a1 + z * c.a2));
    return std::norm (h);
}

/** The angle where a section's squared magnitude crosses 10^-0.1 (1 dB down, 3 dB for the
    cascade), found by halving; `rising` for a high-pass. */
double oneDbPoint (const BiquadCoeffs& c, bool rising)
{
    const double target = std::pow (10.0, -0.1);
    double lo = 1e-7, hi = pi - 1e-9;
    for (int i = 0; i < 200; ++i)
    {
        const double mid = std::sqrt (lo * hi); // geometric: the grid spans 12 octaves
        const bool above = magnitudeSquared (c, mid) > target;
        // In a high-pass, a midpoint above the target lies past the crossing, so the upper bound
        // comes down; in a low-pass it lies before the crossing, so the lower bound goes up. The
        // search relies on a single crossing.
        if (above == rising)
            hi = mid;
        else
            lo = mid;
    }
    return std::sqrt (lo * hi);
}

struct Tables
{
    LinearTable::Breakpoint lowpass[QxScEq::freqTableSize];
    LinearTable::Breakpoint highpass[QxScEq::freqTableSize];
    LinearTable::Breakpoint notch[QxScEq::widthTableSize];
    LinearTable::Breakpoint bandpass[QxScEq::widthTableSize];
    LinearTable lowpassTable, highpassTable, notchTable, bandpassTable;

    Tables()
    {
        for (int k = 0; k < QxScEq::freqTableSize; ++k)
        {
            // Semitones from 5 Hz: k = 12 is 10 Hz, and the last, k = 146, is about 22988 Hz; one
            // step more would pass half of the design rate.
            const double y = 2.0 * pi * 5.0 * std::pow (2.0, k / 12.0) / (double) designRate;
            const BiquadDesign d { designRate, (float) (y * designRate / (2.0 * pi)), 1.0f, 0.0f, 1.0f };
            lowpass[k] = { (float) oneDbPoint (designBiquad (Eq2P1ZLowPass, d), false), (float) y };
            highpass[k] = { (float) oneDbPoint (designBiquad (Eq2P2ZHighPass, d), true), (float) y };
        }
        for (int k = 0; k < QxScEq::widthTableSize; ++k)
        {
            notch[k] = { notchWidths[k], (float) (0.1 * std::pow (2.0, k / 12.0)) };
            bandpass[k] = { bandpassWidths[k], (float) (0.1 * std::pow (2.0, k / 10.0)) };
        }
        lowpassTable = { lowpass, QxScEq::freqTableSize };
        highpassTable = { highpass, QxScEq::freqTableSize };
        notchTable = { notch, QxScEq::widthTableSize };
        bandpassTable = { bandpass, QxScEq::widthTableSize };
    }
};

const Tables& tables()
{
    // The first call of any accessor pays for the whole build, 2 x 147 searches of 200 steps. C++
    // runs this initialisation once even when threads race for it.
    static const Tables store;
    return store;
}
} // namespace

namespace QxScEq
{
const LinearTable& lowpassTable() { return tables().lowpassTable; }
const LinearTable& highpassTable() { return tables().highpassTable; }
const LinearTable& notchTable() { return tables().notchTable; }
const LinearTable& bandpassTable() { return tables().bandpassTable; }

int typeIndex (float value)
{
    // NaN is caught first because clamp would let it through to an undefined cast. The cast
    // truncates: 2.9 gives 2, while 7 gives 3 and -5 gives 0.
    return std::isnan (value) ? (int) bandpass : (int) std::clamp (value, 0.0f, 3.0f);
}

BiquadDesign adjustDesign (int type, const BiquadDesign& request)
{
    BiquadDesign d = request;
    switch (type)
    {
        case lowpass:
        case highpass:
        {
            // Radians per sample let the 48 kHz table serve other rates: 1000 Hz at 96 kHz and 500
            // Hz at 48 kHz both look up 0.06545.
            const float w = (float) (2.0 * pi * (double) d.freq / (double) d.rate);
            const float corrected = (type == lowpass ? lowpassTable() : highpassTable()).lookup (w);
            d.freq = (float) ((double) d.rate * (double) corrected / (2.0 * pi));
            break;
        }
        case notch: d.width = notchTable().lookup (d.width); break;
        // Unknown types count as band-pass here and in displayDesignType, so width correction and
        // filter type agree.
        default: d.width = bandpassTable().lookup (d.width); break;
    }
    return d;
}

int32_t displayDesignType (int type)
{
    switch (type)
    {
        case lowpass: return Eq2P1ZLowPass;
        case highpass: return Eq2P2ZHighPass;
        case notch: return EqNotch;
        default: return EqBandPass;
    }
}

int32_t engineDesignType (int type)
{
    return type == lowpass ? (int32_t) Eq2P2ZLowPass : displayDesignType (type);
}
} // namespace QxScEq
