#pragma once
// Conversion of an HRTF set to another sample rate: every FIR filter goes through the
// framework's rational resampler and every interaural delay is scaled by the rate ratio.
// Runs once per set and rate, on the thread that builds the set.
//
// The resampler's own latency (about 31 input samples) is taken out of every filter: a
// resampled response starts where the original did, so the first taps that the binaural
// synthesis uses still hold the response and not the resampler's lead-in.

#include "HrtfSet.h"

#include <cstdint>

struct ResFast;

/** A new set at newRate (the caller owns it), or null on failure; set is not changed. */
HrtfSet* ResampleHrtf (const HrtfSet& set, int32_t newRate);

/** Reduces num / den and, when either exceeds 1000, replaces them by the nearest convergent
    of the continued fraction; true when it had to approximate. */
bool simplifyRatio (int32_t& num, int32_t& den);

/** Resamples one filter of inputLength taps into outputLength outputs with skip leading
    outputs (the resampler's latency) dropped; flush zeros follow the input as needed. The
    converter is reset first. scratch holds at least resampleScratchSize floats. Returns the
    outputs written (outputLength unless the converter gave fewer). */
int resampleFilter (ResFast& resampler, const float* input, int inputLength, int skip, int outputLength,
                    float* output, float* scratch, int scratchSize);
