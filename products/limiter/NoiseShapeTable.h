#pragma once
// The dither's noise shapes: per shape and per sample rate the FIR coefficients of the
// error-feedback filter H and the response curve of the noise it shapes, 20 log10 of
// |1 - z^-1 H(z)| at 65 points from 0 Hz to half the rate. The tables are generated source
// (tools/noiseshapegen); "Flat" is a single zero tap, plain TPDF dither.

#include <cstdint>

struct NoiseShapeCurve
{
    const float* points; // count pairs {frequency in Hz, level in dB}
    int32_t count;
};

struct NoiseShapeTable
{
    const char* name;
    int32_t numRates;
    const int32_t* rates; // ascending, shared by all shapes
    const int32_t* taps;  // per rate
    const float* const* coefs;
    const NoiseShapeCurve* curves;

    /** The index of the listed rate nearest to rate (a tie takes the upper one); the first
        index below the list, the last above it; -1 for an empty list. */
    int nearestRateIndex (double rate) const;
};

constexpr int numNoiseShapes = 12;
constexpr int numNoiseShapeRates = 10;
constexpr int noiseShapeCurvePoints = 65;
constexpr int maxNoiseShapeTaps = 64;

/** The generated tables, in "Noise Shape" order. */
extern const NoiseShapeTable noiseShapeTables[numNoiseShapes];

/** The table of index clamped to 0..11. */
const NoiseShapeTable* noiseShapeByIndex (int index);

/** The curve of a shape at the rate nearest to rate, read at count frequencies: the first
    point's level at or below the first point, the last at or above the last, otherwise
    linear in frequency between the enclosing points. */
void noiseShapeResponse (double rate, int shapeIndex, int count, const float* frequencies, float* levels);
