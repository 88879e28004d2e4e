#pragma once
// EQ matching: the correction curve between a source and a reference spectrum, and peaking
// bands fitted to it.
//
// The curve lives at numPoints log-spaced frequencies f_i = fMin * (fMax / fMin)^(i / numPoints)
// (fMax itself is not a point); the fit takes them as angles w_i = 2 pi f_i / sampleRate.
// A greedy pass places one band at a time on the largest remaining error; a coordinate search
// then refines the first k of them jointly, for every k up to the band count. The fit is slow
// (thousands of designs) and belongs on a worker thread (EqFitWorker).

#include "BiquadDesign.h"

#include <cstdio>
#include <vector>

struct SpectFile;

struct EqMatchSettings
{
    float fMin = 20.0f;
    float fMax = 20000.0f;         // at most sampleRate / 2
    int numPoints = 100;
    bool taperEdges = true;        // fade the correction out towards both ends
    float taperLowHz = 40.0f;      // fades in from fMin up to here
    float taperHighHz = 10000.0f;  // fades out from here up to fMax; sampleRate / 4 at low rates
    float maxCorrectionDb = 24.0f; // both directions
    float smoothOct = 0.5f;        // smoothing of raw spectra, octaves
    float sampleRate;

    explicit EqMatchSettings (float sampleRate);

    /** Points for a spacing in octaves over fMin .. fMax, at least 1 (1/6 octave gives 60 over
        20 Hz .. 20 kHz); 1 for a spacing that is not positive. */
    int pointsForSpacing (float octaves) const;

    /** The numPoints angles w_i from the allocation hooks (freed with kvFree); null for no points. */
    float* makeOmegaGrid() const;
};

/** A peaking band as a BiquadDesign request: the same five floats in the same order. */
struct EqFitBand
{
    float rate = 0.0f;   // Hz
    float freq = 0.0f;   // centre, Hz
    float width = 1.0f;  // octaves
    float gainDb = 0.0f;
    float scale = 1.0f;

    BiquadCoeffs design() const { return designPeaking (rate, freq, width, gainDb, scale); }
};

using EqFitBandList = std::vector<EqFitBand>;

/** One band list per band count: list k - 1 holds the k-band solution. */
struct EqFitSet
{
    int count = 0;
    std::vector<EqFitBandList> lists;

    EqFitSet() = default;
    /** count empty lists. */
    explicit EqFitSet (int count);

    /** Copies list into slot i; ignored outside 0 .. count - 1. */
    void setList (int i, const EqFitBandList& list);
    /** A copy of list i; empty outside 0 .. count - 1. */
    EqFitBandList getList (int i) const;

    /** printEqBands of every list, then closes f. */
    void print (FILE* f) const;
};

/** The correction in dB that makes the source's shape match the reference's, both brought to
    the same mean power: numPoints values from the allocation hooks (freed with kvFree; null when
    no memory was obtained), limited to +-maxCorrectionDb and faded out at the edges with
    taperEdges. With dumpFiles the curves and the level offset are appended to "refDb.txt",
    "srcDb.txt" and "normDb.txt" in the current directory. */
float* computeEqMatchCurve (const SpectFile& source, const SpectFile& reference, const EqMatchSettings& s,
                            bool dumpFiles);

/** numBands bands, each at the curve point of the largest remaining error with the best of 24
    widths, sorted by |gainDb| * width, largest first. Gains are not limited. */
EqFitBandList fitEqBandsGreedy (const float* targetDb, int numPoints, const float* omega, int numBands,
                                float sampleRate);

/** The first numBands bands of start refined jointly by a coordinate search over position,
    width (0.05 .. 4 octaves) and gain (+-24 dB), frequencies within 20 Hz .. 20 kHz. */
EqFitBandList refineEqBands (const float* targetDb, const float* omega, int numPoints, const EqFitBandList& start,
                             int numBands);

/** out = numBands lists, list k - 1 refined from the first k greedy bands. */
void fitEqBandSets (EqFitSet& out, int numBands, const EqFitBandList& greedy, const float* targetDb,
                    const float* omega, int numPoints);
/** The greedy fit followed by fitEqBandSets. */
EqFitSet fitEqBandSetsFromCurve (int numBands, const float* targetDb, const float* omega, int numPoints,
                                 float sampleRate);

/** 10 log10 |H(e^jw)|^2 at each of the n angles (at least -200 dB). */
void biquadMagDb (const BiquadCoeffs& c, const float* omega, float* outDb, int n);
/** |H(e^jw)|^2 at each of the n angles. */
void biquadMagSquared (const BiquadCoeffs& c, const float* omega, float* out, int n);
/** The summed dB response of the bands at each of the n angles. */
void eqBandsMagDb (const EqFitBandList& bands, const float* omega, float* outDb, int n);

/** "<n>-band EQ:" then one line per band; f stays open. Nothing for a null f. */
void printEqBands (FILE* f, const EqFitBandList& bands);

/** A process-wide table of up to 32 debug files by name (at most 127 characters), each opened
    for writing in the current directory on first use and kept open for the life of the process;
    null when the table is full or the file cannot be created as a regular file (a named pipe
    nobody reads would hold the caller). */
FILE* openDebugTextFile (const char* name);
/** Appends the n values, one "%.8g" line each, to the named debug file when it is available. */
void dumpDebugValues (const char* name, const float* values, int n);
/** Appends one value to "normDb.txt" when it is available. */
void dumpDebugValue (float value);
