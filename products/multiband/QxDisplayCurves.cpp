/*
 * Computes magnitude curves over a logarithmic frequency axis for the crossover bands and the
 * side-chain EQ. A table per slope, built on first use and constant afterwards, holds one low-pass
 * curve, which is shifted along the axis to serve any crossover frequency. Band curves multiply a
 * low-pass and its power complement, and the overall curve sums the bands' power in dB. Axis
 * points are octaves relative to Nyquist, so callers build the axis before asking for band curves.
 */
#include "QxDisplayCurves.h"

#include "BandSplitter.h"
#include "KvAlloc.h"
#include "QxScEqTables.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr float openLow = 20.0f, openHigh = 20000.0f;
// The crossover the tables are measured at: grid point 18 (320 Hz at 48 kHz).
constexpr int tableGridPoint = 18;

struct Tables
{
    QxDisplayCurves::ResponseEntry entries[3][QxDisplayCurves::responseEntries];

    Tables()
    {
        const double fc = (double) CrossoverGrid::pointFrequency (tableGridPoint) / 2.0; // over the rate
        const double tc = std::tan (pi * fc);
        for (int slope = 0; slope < 3; ++slope)
        {
            const int order = CrossoverGrid::orderOf (slope);
            for (int i = 0; i < QxDisplayCurves::responseEntries; ++i)
            {
                const double f = fc * std::pow (2.0, (i - 48) / 12.0);
                const double r = std::tan (pi * f) / tc;
                // Butterworth magnitude over tan-warped frequency. Entry 48 has r = 1 and gives
                // 0.7071 for every order; the 12 entries per octave reach four octaves either way.
                entries[slope][i].value = (float) (1.0 / std::sqrt (1.0 + std::pow (r, 2.0 * order)));
            }
            // A second pass, since each step needs the next value. The last step stays 0, which
            // holds the curve flat beyond the table.
            for (int i = 0; i < QxDisplayCurves::responseEntries; ++i)
                entries[slope][i].step =
                    i + 1 < QxDisplayCurves::responseEntries ? entries[slope][i + 1].value - entries[slope][i].value : 0.0f;
        }
    }
};

const Tables& tables()
{
    static const Tables store;
    return store;
}
} // namespace

namespace QxDisplayCurves
{
const ResponseEntry* crossoverResponse (int slope)
{
    return tables().entries[std::clamp (slope, 0, 2)];
}

float crossoverLowPass (int slope, float t)
{
    // t is in octaves from the crossover: t = 0 gives p = 48.5, halfway between entries 48 and 49,
    // and t = 4 gives 97, past the last entry.
    const ResponseEntry* e = crossoverResponse (slope);
    // 97 entries over the 8-octave span: 12.125 a unit here, not 12 (as the tables are read).
    const float p = (t + 4.0f) * 12.125f;
    const int i = (int) p; // toward zero
    if (! (p == p) || i < 0)
        return e[0].value;
    if (i >= responseEntries)
        return e[responseEntries - 1].value + e[responseEntries - 1].step;
    return e[i].value + (p - (float) i) * e[i].step;
}

void makeLogFrequencyAxis (float sampleRate, float* points, float lowest, float highest, int n)
{
    const float nyquist = sampleRate / 2.0f;
    const float lo = std::log2 (lowest / nyquist), hi = std::log2 (highest / nyquist);
    for (int i = 0; i < n; ++i)
        points[i] = n > 1 ? lo + (float) i * (hi - lo) / (float) (n - 1) : lo;
}

void bandResponse (const float* points, float* magnitudes, int n, float lower, float upper, float sampleRate, int slope)
{
    const float nyquist = sampleRate / 2.0f;
    const float e = std::log2 (lower / nyquist), u = std::log2 (upper / nyquist);
    for (int i = 0; i < n; ++i)
    {
        float m = 1.0f;
        // Exactly 20000 Hz means no upper edge, as exactly 20 Hz means no lower one. Nyquist
        // cancels in the subtraction, leaving octaves.
        if (upper != openHigh)
            m *= crossoverLowPass (slope, points[i] - u);
        if (lower != openLow)
        {
            // Capped at 1 so the root never sees a negative number. Neighbours sharing an edge
            // then sum to unit power, l * l + (1 - l * l).
            const float l = std::min (crossoverLowPass (slope, points[i] - e), 1.0f);
            m *= std::sqrt (1.0f - l * l);
        }
        magnitudes[i] = m;
    }
}

void bandResponseDb (const float* points, float* outDb, const float* gainsDb, int n, const float* bandEnable,
                     const float* bandHi, int slope, float sampleRate)
{
    std::fill (outDb, outDb + n, 0.0f);
    float* work = kvAllocArray<float> ((size_t) std::max (n, 1));
    // Stops at the first band that is off, ignoring later ones. outDb gathers linear power until
    // the last loop converts it; without work memory it ends at -144 dB throughout.
    if (work != nullptr)
        for (int b = 0; b < 6 && bandEnable[b] > 0.0f; ++b)
        {
            const float lower = b == 0 ? openLow : bandHi[b - 1];
            bandResponse (points, work, n, lower, bandHi[b], sampleRate, slope);
            const float power = std::pow (10.0f, gainsDb[b] / 10.0f);
            for (int i = 0; i < n; ++i)
                outDb[i] += work[i] * work[i] * power;
        }
    for (int i = 0; i < n; ++i)
        outDb[i] = outDb[i] > 0.0f ? std::max (10.0f * std::log10 (outDb[i]), -144.0f) : -144.0f;
    kvFree (work);
}

int32_t scEqTypeToDesignType (int type)
{
    return QxScEq::displayDesignType (type);
}

BiquadDesign scEqAdjustDesign (int type, const BiquadDesign& request)
{
    return QxScEq::adjustDesign (type, request);
}

void scEqCurve (int type, const BiquadDesign& request, const Axis& axis, const UnitCirclePoint* points, float* values)
{
    int centre = -1;
    float held = 0.0f;
    const bool centred = type == QxScEq::notch || type == QxScEq::bandpass;
    if (centred && request.freq <= axis.sampleRate / 2.0f && axis.n > 0 && request.freq > 0.0f)
    {
        // Highest maps to n, hence the clamp to n - 1.
        const double position = axis.n * std::log ((double) request.freq / axis.lowest) / std::log ((double) axis.highest / axis.lowest);
        centre = std::clamp ((int) std::lround (position), 0, axis.n - 1);
        // Read before the multiply below overwrites it in place.
        held = values[centre];
    }
    const BiquadCoeffs c = designBiquad (scEqTypeToDesignType (type), scEqAdjustDesign (type, request));
    BiquadSection::multiplyMagSquared (c, points, values, axis.n);
    // Pins the centre point, which the grid could miss: zero for a notch, unchanged for a
    // bandpass.
    if (centre >= 0)
        values[centre] = type == QxScEq::notch ? 0.0f : held;
}
} // namespace QxDisplayCurves
