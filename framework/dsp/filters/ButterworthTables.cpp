#include "ButterworthTables.h"

#include "KvUtils.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
using Complex = std::complex<double>;

constexpr double pi = 3.14159265358979323846;
constexpr int32_t pairsPerCascade = 2 * BiquadCascade::maxSections;
constexpr double bandEdgeLimit = 0.9999; // upper band edge, relative to the Nyquist frequency

const char* const bwTableNames[bwTableCount] = {
    "12 dB/oct, 2d order Butterworth",  "18 dB/oct, 3d order Butterworth",  "24 dB/oct, 4th order Butterworth",
    "30 dB/oct, 5th order Butterworth", "36 dB/oct, 6th order Butterworth", "42 dB/oct, 7th order Butterworth",
    "48 dB/oct, 8th order Butterworth", "54 dB/oct, 9th order Butterworth", "60 dB/oct, 10th order Butterworth"
};

// The grids in double precision: entries are designed from these, then stored as floats.
double bwKeyAt (int32_t i) { return 5.0 * std::pow (2.0, i / 12.0) / 24000.0; }
double bandFreqKeyAt (int32_t i) { return 0.9999 * std::pow (2.0, (i - 147) / 12.0); }
double bandWidthKeyAt (int32_t j) { return (j + 1) / 6.0; }

/** Bilinear transform s = (1 - z^-1) / (1 + z^-1), pole by pole. */
Complex toZ (Complex s) { return (1.0 + s) / (1.0 - s); }

/** (a1, a2) of the section whose poles are z and its conjugate. */
void setConjugatePair (double* a, Complex z)
{
    a[0] = -2.0 * z.real();
    a[1] = std::norm (z);
}

/** (a1, a2) of the section whose poles are z1 and z2, a conjugate or a real pair. */
void setPolePair (double* a, Complex z1, Complex z2)
{
    a[0] = -(z1 + z2).real();
    a[1] = (z1 * z2).real();
}

/** Both roots of s^2 - c s + q = 0, the larger one without cancellation and the smaller
    from the product, smaller first. */
void solveQuadratic (Complex c, double q, Complex* small, Complex* large)
{
    const Complex d = std::sqrt (c * c - 4.0 * q);
    const Complex big = std::abs (c + d) >= std::abs (c - d) ? 0.5 * (c + d) : 0.5 * (c - d);
    *large = big;
    *small = q / big;
}

/** The section's gain at the unit-circle point z^-1 = zInv. */
Complex sectionResponse (const double* b, const double* a, Complex zInv)
{
    return (1.0 + zInv * (b[0] + zInv * b[1])) / (1.0 + zInv * (a[0] + zInv * a[1]));
}

/** Denominators of a Butterworth cascade of the given order and normalised cut-off: the
    conjugate pairs by falling Q, then for odd orders the real pole as a first-order
    section. The high-pass (Omega/s for s) has the same poles, since Omega/p = Omega * conj (p)
    on the unit circle. */
void designBwPoles (int32_t order, double key, double* a)
{
    const double omega = std::tan (0.5 * pi * key);
    int32_t k = 0;
    for (int32_t m = 0; m < order / 2; ++m, ++k)
        setConjugatePair (a + 2 * k, toZ (omega * std::polar (1.0, pi * (2 * m + order + 1) / (2.0 * order))));

    if (order % 2 != 0)
    {
        a[2 * k] = -toZ (Complex (-omega, 0.0)).real();
        a[2 * k + 1] = 0.0;
    }
}

/** The factor that makes the cascade's gain exactly 1 at z = zAt (1 or -1). */
double unityGainAt (int32_t sections, const double* b, const double* a, double zAt)
{
    double g = 1.0;
    for (int32_t k = 0; k < sections; ++k)
        g *= (1.0 + zAt * a[2 * k] + a[2 * k + 1]) / (1.0 + zAt * b[2 * k] + b[2 * k + 1]);
    return g;
}

/** Poles of the third-order Butterworth band filter, shared by band-pass (s -> (s^2 + W0^2)/(B s))
    and band-stop (s -> B s/(s^2 + W0^2)): with |p| = 1 both map each prototype pole p to the
    roots of s^2 - p B s + W0^2 (the band-stop with conj (p), which only swaps the pairs).
    Order: the complex prototype pole's lower and upper pair, then the real pole's pair.
    Returns W0. */
double designBandPoles (double key, double width, double* a)
{
    const double w0 = pi * key;
    const double wLo = w0 * std::pow (2.0, -0.5 * width);
    const double wHi = std::min (w0 * std::pow (2.0, 0.5 * width), bandEdgeLimit * pi);
    const double omegaLo = std::tan (0.5 * wLo);
    const double omegaHi = std::tan (0.5 * wHi);
    const double omega0Sq = omegaLo * omegaHi;
    const double bandwidth = omegaHi - omegaLo;

    Complex lower, upper;
    solveQuadratic (std::polar (bandwidth, 2.0 * pi / 3.0), omega0Sq, &lower, &upper);
    setConjugatePair (a, toZ (lower));
    setConjugatePair (a + 2, toZ (upper));

    Complex first, second;
    solveQuadratic (Complex (-bandwidth, 0.0), omega0Sq, &first, &second);
    setPolePair (a + 4, toZ (first), toZ (second));
    return std::sqrt (omega0Sq);
}

//==============================================================================
/** Every table and its storage. Numerators that depend only on the filter kind are shared,
    and low-pass and high-pass (band-pass and band-stop) entries share their denominators. */
struct TableStore
{
    float bwKeys[bwKeyCount];
    float bandFreqKeys[bandFreqKeyCount];
    float bandWidthKeys[bandWidthKeyCount];

    double bwLowNum[bwTableCount][pairsPerCascade];
    double bwHighNum[bwTableCount][pairsPerCascade];
    double bwDen[bwTableCount][bwKeyCount][pairsPerCascade];
    BiquadCascade bwLow[bwTableCount][bwKeyCount];
    BiquadCascade bwHigh[bwTableCount][bwKeyCount];
    const BiquadCascade* bwLowPtr[bwTableCount][bwKeyCount];
    const BiquadCascade* bwHighPtr[bwTableCount][bwKeyCount];
    BwFilterTable bwTables[bwTableCount];
    BwFilterTableEntry bwEntries[bwTableCount];

    double bandPassNum[2 * bandSections];
    double bandStopNum[bandFreqKeyCount][bandWidthKeyCount][2 * bandSections];
    double bandDen[bandFreqKeyCount][bandWidthKeyCount][2 * bandSections];
    BiquadCascade bandPass[bandFreqKeyCount][bandWidthKeyCount];
    BiquadCascade bandStop[bandFreqKeyCount][bandWidthKeyCount];
    const BiquadCascade* bandPassCells[bandFreqKeyCount][bandWidthKeyCount];
    const BiquadCascade* bandStopCells[bandFreqKeyCount][bandWidthKeyCount];
    const BiquadCascade* const* bandPassRows[bandFreqKeyCount];
    const BiquadCascade* const* bandStopRows[bandFreqKeyCount];
    BandFilterTable bandPassTable;
    BandFilterTable bandStopTable;

    TableStore()
    {
        for (int32_t i = 0; i < bwKeyCount; ++i)
            bwKeys[i] = (float) bwKeyAt (i);
        for (int32_t i = 0; i < bandFreqKeyCount; ++i)
            bandFreqKeys[i] = (float) bandFreqKeyAt (i);
        for (int32_t j = 0; j < bandWidthKeyCount; ++j)
            bandWidthKeys[j] = (float) bandWidthKeyAt (j);

        for (int32_t t = 0; t < bwTableCount; ++t)
            buildBwTable (t);
        buildBandTables();
    }

    void buildBwTable (int32_t t)
    {
        const int32_t order = bwMinOrder + t;
        const int32_t sections = (order + 1) / 2;

        // (1 + z^-1)^2 and (1 - z^-1)^2; the odd order's last section (1 +- z^-1).
        for (int32_t k = 0; k < sections; ++k)
        {
            const bool firstOrder = order % 2 != 0 && k == sections - 1;
            bwLowNum[t][2 * k] = firstOrder ? 1.0 : 2.0;
            bwHighNum[t][2 * k] = firstOrder ? -1.0 : -2.0;
            bwLowNum[t][2 * k + 1] = bwHighNum[t][2 * k + 1] = firstOrder ? 0.0 : 1.0;
        }

        for (int32_t i = 0; i < bwKeyCount; ++i)
        {
            double* den = bwDen[t][i];
            designBwPoles (order, bwKeyAt (i), den);
            bwLow[t][i] = { sections, bwLowNum[t], den, unityGainAt (sections, bwLowNum[t], den, 1.0) };
            bwHigh[t][i] = { sections, bwHighNum[t], den, unityGainAt (sections, bwHighNum[t], den, -1.0) };
            bwLowPtr[t][i] = &bwLow[t][i];
            bwHighPtr[t][i] = &bwHigh[t][i];
        }

        bwTables[t] = { sections, bwKeyCount, bwKeys, bwLowPtr[t], bwHighPtr[t] };
        bwEntries[t] = { bwTableNames[t], &bwTables[t] };
    }

    void buildBandTables()
    {
        // (1 - z^-1)^2, (1 - z^-2), (1 + z^-1)^2: zeros at 0 Hz and at the Nyquist frequency.
        const double passNum[2 * bandSections] = { -2.0, 1.0, 0.0, -1.0, 2.0, 1.0 };
        std::copy (passNum, passNum + 2 * bandSections, bandPassNum);

        for (int32_t i = 0; i < bandFreqKeyCount; ++i)
        {
            for (int32_t j = 0; j < bandWidthKeyCount; ++j)
            {
                double* den = bandDen[i][j];
                double* stopNum = bandStopNum[i][j];
                const double omega0 = designBandPoles (bandFreqKeyAt (i), bandWidthKeyAt (j), den);

                // Zeros at s = +-j W0 land on the unit circle at w_z, tan (w_z/2) = W0.
                const double omega0Sq = omega0 * omega0;
                const double cosZero = (1.0 - omega0Sq) / (1.0 + omega0Sq);
                for (int32_t k = 0; k < bandSections; ++k)
                {
                    stopNum[2 * k] = -2.0 * cosZero;
                    stopNum[2 * k + 1] = 1.0;
                }

                // The prototype's 0 Hz, its peak, maps to w_z.
                const Complex zInv (cosZero, -2.0 * omega0 / (1.0 + omega0Sq));
                Complex peak = 1.0;
                for (int32_t k = 0; k < bandSections; ++k)
                    peak *= sectionResponse (bandPassNum + 2 * k, den + 2 * k, zInv);

                bandPass[i][j] = { bandSections, bandPassNum, den, 1.0 / std::abs (peak) };
                bandStop[i][j] = { bandSections, stopNum, den, unityGainAt (bandSections, stopNum, den, 1.0) };
                bandPassCells[i][j] = &bandPass[i][j];
                bandStopCells[i][j] = &bandStop[i][j];
            }
            bandPassRows[i] = bandPassCells[i];
            bandStopRows[i] = bandStopCells[i];
        }

        bandPassTable = { bandSections, bandFreqKeyCount, bandFreqKeys, bandWidthKeyCount, bandWidthKeys, bandPassRows };
        bandStopTable = { bandSections, bandFreqKeyCount, bandFreqKeys, bandWidthKeyCount, bandWidthKeys, bandStopRows };
    }
};

/** Built on first use; thread-safe by the language's rules for local statics. */
const TableStore& getStore()
{
    static const TableStore store;
    return store;
}

// Build at load, so that the first lookup (which may come from an audio thread) only reads.
[[maybe_unused]] const bool builtAtLoad = (getStore(), true);
} // namespace

const BwFilterTableEntry* getBwFilterTables()
{
    return getStore().bwEntries;
}

const BandFilterTable* getBandPassTable()
{
    return &getStore().bandPassTable;
}

const BandFilterTable* getBandStopTable()
{
    return &getStore().bandStopTable;
}

const BiquadCascade* lookupBwBiquadCoeffs (int32_t type, float rate, float freq, float width, int32_t slopeIndex)
{
    if (type < bwLowPass || type > bwBandStop)
        return nullptr;

    const TableStore& store = getStore();
    const float key = (freq + freq) / rate;

    if (type == bwLowPass || type == bwHighPass)
    {
        const int32_t t = std::clamp (slopeIndex, 0, bwTableCount - 1);
        const int32_t i = findNearestIndex (key, store.bwKeys, bwKeyCount);
        return type == bwLowPass ? store.bwLowPtr[t][i] : store.bwHighPtr[t][i];
    }

    const int32_t j = findNearestIndex (width, store.bandWidthKeys, bandWidthKeyCount);
    const int32_t i = findNearestIndex (key, store.bandFreqKeys, bandFreqKeyCount);
    return type == bwBandPass ? store.bandPassCells[i][j] : store.bandStopCells[i][j];
}
