/*
 * Turns two spectra into a dB correction curve and approximates that curve with peaking bands.
 * computeEqMatchCurve takes the level-matched difference, limits it and fades its ends;
 * fitEqBandsGreedy lays bands on it one after another, and refineEqBands moves them to lower the
 * summed squared dB error. Curve and angle grid are matched by index alone, so both must come from
 * the same settings. The curve and the grid belong to the caller, while the fit's work buffers
 * live only as long as the call. The debug files are state shared between calls and sit behind a
 * mutex.
 */
#include "EqFit.h"

#include "KvAlloc.h"
#include "KvPlatform.h"
#include "KvUtils.h"
#include "SpectFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace
{
constexpr double twoPi = 2.0 * M_PI;
constexpr int numGreedyWidths = 24;
constexpr double minMagSquared = 1e-20; // -200 dB: keeps a zero of the response finite

// Refinement ranges and first steps, per band: position p (20 * 1000^p Hz), width, gain.
constexpr int paramsPerBand = 3;
constexpr double paramLow[paramsPerBand] = { 0.0, 0.05, -24.0 };
constexpr double paramHigh[paramsPerBand] = { 1.0, 4.0, 24.0 };
constexpr double paramStep[paramsPerBand] = { 1.0 / 120.0, 0.05, 1.0 };
constexpr int numRefinePasses = 2;
constexpr double stepShrink = 5.0;

double greedyWidth (int k)
{
    // Widths run evenly from 1/12 octave at k = 0 in steps of 47/288, about 0.163; the last one, k
    // = 23, is about 3.84 octaves.
    return k * (47.0 / 12.0) / numGreedyWidths + 1.0 / 12.0;
}

double positionOf (double freq)
{
    // Maps 20 Hz to 0 and 20 kHz to 1, so equal steps are equal musical intervals; 1 kHz lands at
    // about 0.566, and the first search step of 1/120 is about 1/12 octave.
    return std::log (freq / 20.0) / std::log (1000.0);
}

double freqOfPosition (double p)
{
    return 20.0 * std::pow (1000.0, p);
}

/** |H|^2 from cos w and cos 2w. */
double magSquaredAt (const BiquadCoeffs& c, double cos1, double cos2)
{
    // Multiplying each polynomial by its conjugate leaves only cosine terms, so no complex
    // arithmetic is needed. The denominator starts at 1 because the coefficients are taken as
    // normalised to a0 = 1.
    const double num = c.b0 * c.b0 + c.b1 * c.b1 + c.b2 * c.b2 + 2.0 * (c.b0 * c.b1 + c.b1 * c.b2) * cos1
                       + 2.0 * c.b0 * c.b2 * cos2;
    const double den = 1.0 + c.a1 * c.a1 + c.a2 * c.a2 + 2.0 * (c.a1 + c.a1 * c.a2) * cos1 + 2.0 * c.a2 * cos2;
    return num / den;
}

double magDbAt (const BiquadCoeffs& c, double cos1, double cos2)
{
    const double m = magSquaredAt (c, cos1, cos2);
    // Written so that a NaN fails the comparison and also ends up at the floor.
    return 10.0 * std::log10 (m > minMagSquared ? m : minMagSquared);
}

/** Work memory from the allocation hooks, given back when the scope ends. */
struct HookBuffer
{
    double* values;
    // At least one element is requested, so a null pointer means that the allocation failed, not
    // that n was 0.
    explicit HookBuffer (size_t n) : values (kvAllocArray<double> (n > 0 ? n : 1)) {}
    ~HookBuffer() { kvFree (values); }
    HookBuffer (const HookBuffer&) = delete;
    HookBuffer& operator= (const HookBuffer&) = delete;
};

/** cos w and cos 2w of every point, the fixed part of every response evaluation. */
struct Angles
{
    HookBuffer cos1, cos2;

    Angles (const float* omega, int n) : cos1 ((size_t) n), cos2 ((size_t) n)
    {
        // Either buffer may be missing, so users have to check isValid before reading the cosines.
        if (! isValid())
            return;
        for (int i = 0; i < n; ++i)
        {
            cos1.values[i] = std::cos ((double) omega[i]);
            cos2.values[i] = std::cos (2.0 * omega[i]);
        }
    }

    bool isValid() const { return cos1.values != nullptr && cos2.values != nullptr; }
};

void peakingDb (const Angles& a, int n, const BiquadCoeffs& c, double* out)
{
    for (int i = 0; i < n; ++i)
        out[i] = magDbAt (c, a.cos1.values[i], a.cos2.values[i]);
}

/** The refinement's view of a band: its three parameters clamped into range. */
BiquadCoeffs designClamped (float rate, const double* x)
{
    // Starting values may lie outside the ranges, since greedy gains are not limited; a gain of 30
    // dB is evaluated as 24 dB here.
    const double p = std::clamp (x[0], paramLow[0], paramHigh[0]);
    const double w = std::clamp (x[1], paramLow[1], paramHigh[1]);
    const double g = std::clamp (x[2], paramLow[2], paramHigh[2]);
    return designPeaking (rate, (float) freqOfPosition (p), (float) w, (float) g, 1.0f);
}

// The process-wide table of debug files.
constexpr int numDebugFiles = 32;
constexpr size_t debugNameSize = 128;

struct DebugFile
{
    FILE* file = nullptr;
    char name[debugNameSize] = {};
};

std::mutex debugFilesLock;
DebugFile debugFiles[numDebugFiles];
} // namespace

//==============================================================================
EqMatchSettings::EqMatchSettings (float rate) : sampleRate (rate)
{
    // Keeps the curve below half the sample rate: at 32 kHz fMax becomes 16 kHz and the upper fade
    // starts at 8 kHz, while at 44.1 kHz the defaults stay.
    if (rate / 2.0f < 20000.0f)
    {
        fMax = rate / 2.0f;
        taperHighHz = rate / 4.0f;
    }
}

int EqMatchSettings::pointsForSpacing (float octaves) const
{
    const double n = std::round (std::log ((double) fMax / fMin) / (std::log (2.0) * octaves));
    // The negated comparisons also catch NaN. The upper limit is applied while n is still a
    // double, because converting a value too large for int would be undefined.
    if (! (octaves > 0.0f) || ! (n >= 1.0))
        return 1;
    return n < (double) (1 << 20) ? (int) n : 1 << 20;
}

float* EqMatchSettings::makeOmegaGrid() const
{
    if (numPoints < 1)
        return nullptr;
    float* omega = kvAllocArray<float> ((size_t) numPoints);
    if (omega == nullptr)
        return nullptr;
    const double ratio = (double) fMax / fMin;
    // Dividing by numPoints rather than numPoints - 1 leaves fMax out: with the default 100 points
    // the last one is at about 18.7 kHz.
    for (int i = 0; i < numPoints; ++i)
        omega[i] = (float) (twoPi * fMin * std::pow (ratio, (double) i / numPoints) / sampleRate);
    return omega;
}

//==============================================================================
EqFitSet::EqFitSet (int n) : count (n > 0 ? n : 0), lists ((size_t) count)
{
}

void EqFitSet::setList (int i, const EqFitBandList& list)
{
    if (i >= 0 && i < count)
        lists[(size_t) i] = list;
}

EqFitBandList EqFitSet::getList (int i) const
{
    // Out of range indices are answered with an empty list, so a caller can ask for any band count
    // without checking first.
    if (i >= 0 && i < count)
        return lists[(size_t) i];
    return {};
}

void EqFitSet::print (FILE* f) const
{
    if (f == nullptr)
        return;
    for (const auto& list : lists)
        printEqBands (f, list);
    // f is used up by this call. A handle from openDebugTextFile must not be passed, because its
    // table would go on handing out the closed file.
    std::fclose (f);
}

void printEqBands (FILE* f, const EqFitBandList& bands)
{
    if (f == nullptr)
        return;
    std::fprintf (f, "%d-band EQ:\n", (int) bands.size());
    for (const auto& b : bands)
        std::fprintf (f, "fs %g Hz f0 %g Hz H %g dB W %g oct\n", (double) b.rate, (double) b.freq, (double) b.gainDb,
                      (double) b.width);
}

//==============================================================================
void biquadMagSquared (const BiquadCoeffs& c, const float* omega, float* out, int n)
{
    // Unlike the dB version this has no floor, so a zero of the response gives a value at or near
    // 0.
    for (int i = 0; i < n; ++i)
        out[i] = (float) magSquaredAt (c, std::cos ((double) omega[i]), std::cos (2.0 * omega[i]));
}

void biquadMagDb (const BiquadCoeffs& c, const float* omega, float* outDb, int n)
{
    for (int i = 0; i < n; ++i)
        outDb[i] = (float) magDbAt (c, std::cos ((double) omega[i]), std::cos (2.0 * omega[i]));
}

void eqBandsMagDb (const EqFitBandList& bands, const float* omega, float* outDb, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const double cos1 = std::cos ((double) omega[i]), cos2 = std::cos (2.0 * omega[i]);
        double sum = 0.0;
        // Bands in series multiply their magnitudes, which is a sum in dB.
        for (const auto& b : bands)
            sum += magDbAt (b.design(), cos1, cos2);
        outDb[i] = (float) sum;
    }
}

//==============================================================================
float* computeEqMatchCurve (const SpectFile& source, const SpectFile& reference, const EqMatchSettings& s,
                            bool dumpFiles)
{
    const int n = s.numPoints;
    // Both spectra are read on the same frequency points with the same smoothing, so index i means
    // the same frequency in ref, src and the result.
    float* ref = reference.toLogFreqDb (s.fMin, s.fMax, n, s.smoothOct, false);
    float* src = source.toLogFreqDb (s.fMin, s.fMax, n, s.smoothOct, false);
    float* c = n > 0 ? kvAllocArray<float> ((size_t) n) : nullptr;
    if (ref == nullptr || src == nullptr || c == nullptr)
    {
        kvFree (ref);
        kvFree (src);
        kvFree (c);
        return nullptr;
    }

    if (dumpFiles)
    {
        dumpDebugValues ("refDb.txt", ref, n);
        dumpDebugValues ("srcDb.txt", src, n);
    }

    // Two silent spectra have no level ratio; their shapes are compared as they are.
    double norm = 10.0 * std::log10 ((double) reference.meanLevel() / source.meanLevel());
    if (std::isnan (norm))
        norm = 0.0;
    if (dumpFiles)
        dumpDebugValue ((float) norm);

    const double limit = s.maxCorrectionDb;
    for (int i = 0; i < n; ++i)
    {
        const double d = (double) ref[i] - (norm + src[i]);
        c[i] = (float) (d > limit ? limit : (d < -limit ? -limit : d));
    }

    if (s.taperEdges)
    {
        const double span = std::log ((double) s.fMax / s.fMin);
        // Index nearest to taperHighHz on the log grid. With the defaults it is 90 of 100, so d is
        // 10 and the factors fall from 0.9 at index 90 to 0 at index 99.
        const double g = std::round (std::log ((double) s.taperHighHz / s.fMin) * n / span);
        if (std::isfinite (g) && g < n)
        {
            // Indices below 0 lie outside the curve and are skipped, the factors stay as for d.
            const auto start = (long long) std::max (g, -1e9);
            const long long d = n - start;
            for (long long j = std::max (0LL, -start); j < d; ++j)
                c[start + j] *= (float) (1.0 - (double) (j + 1) / (double) d);
        }

        // The defaults give m = 10: factors i / 11 rise from 0 at index 0 to 10/11 at index 10,
        // and index 11 is the first left untouched.
        const double m = std::round (std::log ((double) s.taperLowHz / s.fMin) * n / span);
        if (m >= 0.0 && std::isfinite (m))
            for (int i = 0; i <= m && i < n; ++i)
                c[i] *= (float) (i / (m + 1.0));
    }

    kvFree (ref);
    kvFree (src);
    return c;
}

//==============================================================================
EqFitBandList fitEqBandsGreedy (const float* targetDb, int n, const float* omega, int numBands, float rate)
{
    EqFitBandList bands;
    if (numBands < 1)
        return bands;

    HookBuffer residual ((size_t) n), response ((size_t) n), best ((size_t) n);
    const Angles angles (omega, n);
    if (n < 1 || residual.values == nullptr || response.values == nullptr || best.values == nullptr
        || ! angles.isValid())
    {
        // Nothing to fit: flat bands keep the promised count.
        bands.assign ((size_t) numBands, EqFitBand { rate, 1000.0f, 1.0f, 0.0f, 1.0f });
        return bands;
    }

    for (int i = 0; i < n; ++i)
        residual.values[i] = targetDb[i];

    for (int b = 0; b < numBands; ++b)
    {
        // The largest error of either sign wins, and among equal ones the lowest frequency, as the
        // comparison is strict.
        int peak = 0;
        for (int i = 1; i < n; ++i)
            if (std::fabs (residual.values[i]) > std::fabs (residual.values[peak]))
                peak = i;

        // The signed error becomes the gain, so a dip in the curve gets a cutting band. The angle
        // is turned back into Hz, which needs the same rate the grid was made with.
        const auto gain = (float) residual.values[peak];
        const auto freq = (float) (rate * omega[peak] / twoPi);

        double bestCost = INFINITY;
        float bestWidth = (float) greedyWidth (0);
        for (int k = 0; k < numGreedyWidths; ++k)
        {
            const auto width = (float) greedyWidth (k);
            peakingDb (angles, n, designPeaking (rate, freq, width, gain, 1.0f), response.values);
            double cost = 0.0;
            for (int i = 0; i < n; ++i)
            {
                const double e = response.values[i] - residual.values[i];
                cost += e * e;
            }
            // The first width is taken whatever its cost, so best holds a response of this band
            // even when no cost compares as smaller, as with NaN.
            if (cost < bestCost || k == 0)
            {
                bestCost = cost;
                bestWidth = width;
                std::memcpy (best.values, response.values, (size_t) n * sizeof (double));
            }
        }

        bands.push_back ({ rate, freq, bestWidth, gain, 1.0f });
        // Later bands see only what this one leaves over, including any error its skirts added
        // elsewhere.
        for (int i = 0; i < n; ++i)
            residual.values[i] -= best.values[i];
    }

    // refineEqBands takes bands from the front, so this order decides which ones a small set gets.
    // A 4 dB band one octave wide (4) goes before a 6 dB band of half an octave (3); ties keep the
    // order of placement.
    std::stable_sort (bands.begin(), bands.end(), [] (const EqFitBand& a, const EqFitBand& b) {
        return std::fabs (a.gainDb) * a.width > std::fabs (b.gainDb) * b.width;
    });
    return bands;
}

EqFitBandList refineEqBands (const float* targetDb, const float* omega, int n, const EqFitBandList& start,
                             int numBands)
{
    // A start list shorter than numBands limits the result, so callers may get fewer bands than
    // they asked for.
    const int k = std::min (numBands, (int) start.size());
    if (k < 1)
        return {};
    const float rate = start[0].rate;

    const int numParams = paramsPerBand * k;
    HookBuffer x ((size_t) numParams), steps ((size_t) numParams);
    HookBuffer responses ((size_t) k * (size_t) std::max (n, 1)); // each band's dB response at x
    HookBuffer others ((size_t) n), trial ((size_t) n);
    const Angles angles (omega, n);

    // Starts as a copy of the unrefined bands, which is what the caller gets when there are no
    // points or a buffer is missing.
    EqFitBandList result (start.begin(), start.begin() + k);
    if (n < 1 || x.values == nullptr || steps.values == nullptr || responses.values == nullptr
        || others.values == nullptr || trial.values == nullptr || ! angles.isValid())
        return result;

    for (int b = 0; b < k; ++b)
    {
        double* p = x.values + paramsPerBand * b;
        p[0] = positionOf (start[(size_t) b].freq);
        p[1] = start[(size_t) b].width;
        p[2] = start[(size_t) b].gainDb;
        for (int j = 0; j < paramsPerBand; ++j)
            steps.values[paramsPerBand * b + j] = paramStep[j];
        // The cached responses must always match the parameters in x; the search below updates
        // both together when it accepts a trial.
        peakingDb (angles, n, designClamped (rate, p), responses.values + (size_t) b * n);
    }

    // Only one band changes per trial, so the cost is the other bands' fixed sum plus its response.
    const auto costWith = [&] (const double* response) {
        double cost = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double e = others.values[i] + response[i] - targetDb[i];
            cost += e * e;
        }
        return cost;
    };

    for (int pass = 0; pass < numRefinePasses; ++pass)
    {
        for (int b = 0; b < k; ++b)
        {
            double* band = x.values + paramsPerBand * b;
            double* bandResponse = responses.values + (size_t) b * n;
            // Summed again for each band, because the bands before it may have moved since.
            for (int i = 0; i < n; ++i)
            {
                double sum = 0.0;
                for (int o = 0; o < k; ++o)
                    if (o != b)
                        sum += responses.values[(size_t) o * n + i];
                others.values[i] = sum;
            }
            double c = costWith (bandResponse);

            for (int j = 0; j < paramsPerBand; ++j)
            {
                // A reference into steps, so a direction found in this pass is where the next pass
                // starts.
                double& step = steps.values[paramsPerBand * b + j];
                // True until a trial has been accepted or the direction reversed, which allows at
                // most one reversal per parameter and pass.
                bool first = true;
                for (;;)
                {
                    double t[paramsPerBand] = { band[0], band[1], band[2] };
                    t[j] = band[j] + step;
                    // A trial beyond a limit is moved onto it and the step turned inward: from a
                    // gain of 23.5 with step 1 the trial is 24 and, if that is accepted, the next
                    // one is 23.
                    if (t[j] < paramLow[j])
                    {
                        t[j] = paramLow[j];
                        step = std::fabs (step);
                    }
                    else if (t[j] > paramHigh[j])
                    {
                        t[j] = paramHigh[j];
                        step = -std::fabs (step);
                    }
                    peakingDb (angles, n, designClamped (rate, t), trial.values);
                    const double f = costWith (trial.values);

                    // Only a strict improvement moves the band, and the search keeps stepping the
                    // same way while that lasts. From gain 3 with step 1, if 4 is worse, 2 better
                    // and 1 worse again, the band stays at 2 and the step at -1. An equal cost
                    // ends the search, so a flat stretch cannot loop forever.
                    if (f < c)
                    {
                        band[j] = t[j];
                        c = f;
                        first = false;
                        std::memcpy (bandResponse, trial.values, (size_t) n * sizeof (double));
                        continue;
                    }
                    if (f > c && first)
                    {
                        step = -step;
                        first = false;
                        continue;
                    }
                    break;
                }
            }
        }
        // The second pass searches around the first result with a fifth of the step: gain 0.2 dB,
        // width 0.01 octave, position 1/600.
        for (int j = 0; j < numParams; ++j)
            steps.values[j] /= stepShrink;
    }

    for (int b = 0; b < k; ++b)
    {
        const double* p = x.values + paramsPerBand * b;
        result[(size_t) b] = { rate, (float) freqOfPosition (p[0]), (float) p[1], (float) p[2], 1.0f };
    }
    return result;
}

void fitEqBandSets (EqFitSet& out, int numBands, const EqFitBandList& greedy, const float* targetDb,
                    const float* omega, int numPoints)
{
    // Assigned before greedy is read, so greedy must not be one of the lists inside out.
    out = EqFitSet (numBands);
    // Each band count starts again from the greedy bands rather than from the previous solution,
    // so the k-band set is tuned for exactly k bands. With numBands below 1 the set stays empty.
    for (int k = 1; k <= numBands; ++k)
        out.setList (k - 1, refineEqBands (targetDb, omega, numPoints, greedy, k));
}

EqFitSet fitEqBandSetsFromCurve (int numBands, const float* targetDb, const float* omega, int numPoints,
                                 float sampleRate)
{
    EqFitSet set;
    fitEqBandSets (set, numBands, fitEqBandsGreedy (targetDb, numPoints, omega, numBands, sampleRate), targetDb,
                   omega, numPoints);
    return set;
}

//==============================================================================
FILE* openDebugTextFile (const char* name)
{
    // A name of 127 characters still fits with its terminator; longer ones are refused, since a
    // shortened copy would never match again.
    if (name == nullptr || std::strlen (name) >= debugNameSize)
        return nullptr;

    // Held across both the search and the opening, so two threads asking for the same new name
    // share one file. Writing to the file happens after the lock is released.
    const std::lock_guard<std::mutex> hold (debugFilesLock);
    for (const auto& entry : debugFiles)
        if (entry.file != nullptr && std::strcmp (entry.name, name) == 0)
            return entry.file;

    for (auto& entry : debugFiles)
    {
        if (entry.file != nullptr)
            continue;
        // On failure file stays null and the slot free, so a later call with this name tries
        // again.
        entry.file = kv::openRegularFileForWriting (name);
        if (entry.file != nullptr)
            kvCopyText (entry.name, sizeof (entry.name), name);
        return entry.file;
    }
    return nullptr;
}

void dumpDebugValues (const char* name, const float* values, int n)
{
    FILE* f = openDebugTextFile (name);
    if (f == nullptr)
        return;
    for (int i = 0; i < n; ++i)
        std::fprintf (f, "%.8g\n", (double) values[i]);
    // These files are not closed after a dump, so flushing is what makes the values readable while
    // the process still runs.
    std::fflush (f);
}

void dumpDebugValue (float value)
{
    dumpDebugValues ("normDb.txt", &value, 1);
}
