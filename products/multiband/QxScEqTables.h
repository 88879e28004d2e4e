#pragma once
// Correction tables of the multiband side-chain EQ (three equal biquads in cascade), which
// make its frequency and width mean what the user sets:
// - low-pass and high-pass: design frequency (normalised angular, semitone grid from 5 Hz at
//   48 kHz) against the frequency where the three-section cascade is 3 dB down; computed once
//   per process from the filter designs;
// - notch and band-pass: design width against the cascade's -3 dB bandwidth in octaves.
// Tables are normalised, so they scale with the sample rate. Read-only after start-up.

#include "BiquadDesign.h"
#include "LinearTable.h"

#include <cstdint>

namespace QxScEq
{
enum Type : int32_t
{
    lowpass = 0,
    highpass = 1,
    notch = 2,
    bandpass = 3
};

constexpr int32_t freqTableSize = 147;
constexpr int32_t widthTableSize = 64;

/** x: the cascade's -3 dB frequency (rad/sample); y: the design frequency (rad/sample). */
const LinearTable& lowpassTable();
const LinearTable& highpassTable();
/** x: the cascade's -3 dB bandwidth (octaves); y: the design width (octaves). */
const LinearTable& notchTable();
const LinearTable& bandpassTable();

/** The corrected request: corner (low-pass, high-pass) or width (notch, band-pass). */
BiquadDesign adjustDesign (int type, const BiquadDesign& request);
/** designBiquad type that the drawn curve uses: 0 -> 0, 1 -> 2, 2 -> 4, anything else -> 5. */
int32_t displayDesignType (int type);
/** designBiquad type that the audio path uses: the low-pass has a double zero (type 1). */
int32_t engineDesignType (int type);
/** The type parameter's value as an index 0..3 (NaN and anything else clamped). */
int typeIndex (float value);
} // namespace QxScEq
