#pragma once
// Curves the multiband editor draws from parameter values rather than from the audio: the
// side-chain EQ's magnitude and the summed power response of the active bands through the
// crossover. Pure functions on values the caller passes; no lock, no engine.

#include "BiquadDesign.h"
#include "BiquadResponse.h"

#include <cstdint>

namespace QxDisplayCurves
{
/** Entries of a crossover response table: -4 .. +4 octaves around the crossover in steps of
    1/12 octave; entry 48 is the crossover itself. */
constexpr int responseEntries = 97;

/** One entry: the crossover low-pass magnitude and the step to the next entry. */
struct ResponseEntry
{
    float value, step;
};

/** The table of a "Crossover Slope" choice (0 6, 1 18, 2 30 dB/oct), computed once from the
    crossover's design (digital Butterworth of order 1, 3, 5 at a 48 kHz grid point). */
const ResponseEntry* crossoverResponse (int slope);

/** The slope's low-pass value t octaves above a crossover, read off its table. */
float crossoverLowPass (int slope, float t);

/** The display's frequency axis: the sample rate, the lowest and highest frequency, and the
    number of points. */
struct Axis
{
    float sampleRate, lowest, highest;
    int32_t n;
};

/** n points in octaves relative to half the sample rate, log-spaced from lowest to highest. */
void makeLogFrequencyAxis (float sampleRate, float* points, float lowest, float highest, int n);

/** Magnitude of one band with the given edges at each axis point (octaves re Nyquist); an
    upper edge of exactly 20000 Hz or a lower edge of exactly 20 Hz means an open end. */
void bandResponse (const float* points, float* magnitudes, int n, float lower, float upper, float sampleRate,
                   int slope);

/** The summed power response of the bands in dB (floor -144): bands 1, 2, ... as long as
    their Enable is above 0 ("Mute", "On", "Solo"), each weighted by its gain in dB. */
void bandResponseDb (const float* points, float* outDb, const float* gainsDb, int n, const float* bandEnable,
                     const float* bandHi, int slope, float sampleRate);

/** designBiquad type the drawn side-chain EQ uses for "SC EQ Type" 0..3. */
int32_t scEqTypeToDesignType (int type);
/** The side-chain EQ request corrected as the audio path corrects it. */
BiquadDesign scEqAdjustDesign (int type, const BiquadDesign& request);

/** values[i] times the squared magnitude of one side-chain EQ section at the axis points; the
    centre point of a notch is set to 0 and of a band-pass back to what it held (the exact
    null and unity there). Callers start from 1 and call it once per section (three). */
void scEqCurve (int type, const BiquadDesign& request, const Axis& axis, const UnitCirclePoint* points, float* values);
} // namespace QxDisplayCurves
