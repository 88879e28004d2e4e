/*
 * Turns linear-frequency power bins into dB values at log-spaced points. init must run first: it
 * fixes the geometry and builds a table whose extra entry closes the last band. Two const mappers
 * then share that state: one reads the prepared entries, the other only checks that a table exists
 * and works out each point's band from the requested width. Both use the same dB conversion and
 * fill the points from numValid on with the floor, so all numPoints outputs are written.
 */
#include "FreqSegments.h"

#include "KvAlloc.h"

#include <cmath>

namespace
{
constexpr float floorDb = -160.0f;

/** Ratio between neighbouring points; 0 when the range cannot be spaced. */
double pointRatio (float fMin, float fMax, int numPoints)
{
    // The negated comparisons also reject NaN limits.
    if (! (fMin > 0.0f) || ! (fMax > fMin) || numPoints < 1)
        return 0.0;
    const double r = std::pow ((double) fMax / fMin, 1.0 / numPoints);
    // A range so narrow that r rounds to 1 is refused too, because callers divide by log (r).
    return std::isfinite (r) && r > 1.0 ? r : 0.0;
}

// x is the bin's offset from the band centre in half widths, -1 to 1. At x = 0.25 the triangle
// gives 0.75 and the raised cosine about 0.854; both fall to 0 at the edges.
double kernelWeight (int kernel, double x)
{
    if (kernel == 0)
        return 1.0;
    if (kernel == 1)
        return 1.0 - std::fabs (x);
    return (std::cos (M_PI * x) + 1.0) * 0.5;
}
} // namespace

float spectPowerToDb (double power)
{
    // 1e-16 is itself -160 dB, so the curve has no jump at the floor; NaN fails the comparison and
    // gets the floor as well.
    return power > 1e-16 ? (float) (10.0 * std::log10 (power)) : floorDb;
}

FreqSegments::FreqSegments (float rate, float low, float high, int points, int len, float s)
{
    init (rate, low, high, points, len, s);
}

FreqSegments::~FreqSegments()
{
    freeTable();
}

void FreqSegments::freeTable()
{
    kvFree (table);
    table = nullptr;
}

void FreqSegments::init (float rate, float low, float high, int points, int len, float s)
{
    if (! (rate > 0.0f))
        return;

    sampleRate = rate;
    fMin = low;
    fMax = high;
    numPoints = points;
    fftLen = len;
    scale = s;
    numBins = (len > 0 ? len : 0) / 2 + 1;
    mode = 2;
    freeTable();
    table = kvAllocArray<Point> ((size_t) (points > 0 ? points : 0) + 1);

    // Cleared before the early return, so a failed allocation or unusable range makes the mappers
    // write only the floor.
    numValid = 0;
    const double r = pointRatio (low, high, points);
    if (table == nullptr || r == 0.0)
        return;

    // Solves low * r^k = rate / 2 for k. With low 20, r 2 and rate 8000, k is 7.64, so points 0 to
    // 6 (up to 1280 Hz) are valid and entry 7 (2560 Hz) serves as the upper edge of point 6.
    const double below = std::log ((double) rate / (2.0 * low)) / std::log (r);
    numValid = below >= points ? points : (below > 0.0 ? (int) below : 0);

    for (int i = 0; i <= numValid; ++i)
    {
        const double f = low * std::pow (r, i);
        const double v = (double) fftLen * f / rate;
        const double lo = std::floor (v);
        Point& p = table[i];
        p.hiBin = (int) std::fmin (std::round (v), numBins - 1);
        p.loBin = (int) std::fmin (lo, numBins - 1);
        p.frac = lo < numBins ? (float) (v - lo) : 0.0f;
        p.interp = false;
    }
    // A second pass, since each decision needs the next entry's hiBin.
    for (int i = 0; i < numValid; ++i)
        table[i].interp = table[i + 1].hiBin - table[i].hiBin < 2;
}

void FreqSegments::mapSpectrum (float* outDb, const float* power) const
{
    const int valid = table != nullptr ? numValid : 0;
    const int last = numBins - 1;

    for (int i = 0; i < valid; ++i)
    {
        const Point& p = table[i];
        double a = 0.0;
        if (p.interp)
        {
            // At the last bin both ends are the same value, so frac cancels out and nothing past
            // the array is read.
            const float above = p.loBin < last ? power[p.loBin + 1] : power[p.loBin];
            a = (double) p.frac * above + (1.0 - p.frac) * power[p.loBin];
        }
        else
        {
            const int s = p.hiBin < last ? p.hiBin : last;
            const int e = table[i + 1].hiBin < last ? table[i + 1].hiBin : last;
            if (mode == 0)
            {
                if (e <= s)
                {
                    outDb[i] = floorDb;
                    continue;
                }
                double total = 0.0;
                // Bin e is left to the next point, so neighbouring bands share no bin.
                for (int k = s; k < e; ++k)
                    total += power[k];
                a = total / (e - s);
            }
            else
            {
                float m = power[s];
                for (int k = s + 1; k < e; ++k)
                    m = mode == 1 ? std::fmin (m, power[k]) : std::fmax (m, power[k]);
                a = m;
            }
        }
        outDb[i] = spectPowerToDb (a * scale);
    }

    for (int i = valid; i < numPoints; ++i)
        outDb[i] = floorDb;
}

void FreqSegments::mapPowerToDb (float* outDb, const float* power, int kernel, float widthOct) const
{
    const double r = pointRatio (fMin, fMax, numPoints);
    const int valid = table != nullptr && r != 0.0 && fftLen > 0 ? numValid : 0;
    const int last = numBins - 1;

    const double c = std::pow (2.0, widthOct / 2.0);
    const double d = std::pow (2.0, -widthOct / 2.0);
    const double span = c - d;
    const double binHz = valid > 0 ? (double) sampleRate / fftLen : 1.0;

    // The first point whose band covers two bins; a zero width never does.
    const double kb = span > 0.0 ? std::ceil (std::log (2.0 * binHz / span / fMin) / std::log (r)) : INFINITY;
    // kb is the index at which f * span reaches 2 * binHz. With binHz 11.72, a one-octave width
    // (span 0.707), fMin 20 and r 2, that happens at 33.15 Hz, so kb = ceil (0.73) = 1.
    int nb = valid - 1;
    if (kb < 0.0)
        nb = 0;
    else if (kb < nb)
        nb = (int) kb;
    if (nb < 0)
        nb = 0;

    for (int i = 0; i < valid; ++i)
    {
        const double f = fMin * std::pow (r, i);
        double a = 0.0;
        if (i < nb)
        {
            const double x = f / binHz;
            const int b = x < last ? (int) x : last;
            const double t = x - b;
            const float above = b < last ? power[b + 1] : power[b];
            a = (t * above + (1.0 - t) * power[b]) * scale;
        }
        else
        {
            const double h = f * span / 2.0;
            // Rounding inwards keeps only bins centred inside the band: 25.86 to 54.14 Hz at 11.72
            // Hz per bin gives bins 3 and 4.
            const double lowest = std::ceil ((f - h) / binHz);
            int k = lowest > 0.0 ? (int) lowest : 0;
            const double highest = std::floor ((f + h) / binHz);
            const int end = highest < last ? (int) highest : last;
            double weighted = 0.0, weights = 0.0;
            for (; k <= end; ++k)
            {
                const double g = kernelWeight (kernel, h > 0.0 ? (k * binHz - f) / h : 0.0);
                weighted += g * power[k];
                weights += g;
            }
            if (! (weights > 0.0))
            {
                outDb[i] = floorDb;
                continue;
            }
            // Dividing by the summed weights keeps a flat spectrum at its level whatever the
            // kernel or bin count.
            a = scale * weighted / weights;
        }
        outDb[i] = spectPowerToDb (a);
    }

    for (int i = valid; i < numPoints; ++i)
        outDb[i] = floorDb;
}
