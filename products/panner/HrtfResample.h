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
#include <functional>

struct ResFast;

/** Why ResampleHrtf gave no set. */
enum class HrtfResampleStatus
{
    done,
    badRatio,  // no usable ratio, or no converter for it
    tooLarge,  // the converted set would hold more than HrtfFileLimits::maxTotalFloats
    notFinite, // a converted filter or delay overflowed
    failed,    // the converter gave another number of outputs than expected
    cancelled, // the stop check asked to abandon the conversion
};

/** A new set at newRate (the caller owns it), or null on failure; set is not changed. The
    converted set is bounded as a user file is (its size is known before anything is
    allocated), and a set whose converted filters are not all finite is refused. stopRequested,
    when given, is asked before each stored direction; when it answers true the conversion is
    abandoned. status (when given) tells why no set came back. */
HrtfSet* ResampleHrtf (const HrtfSet& set, int32_t newRate, HrtfResampleStatus* status = nullptr,
                       const std::function<bool()>& stopRequested = {});

/** Reduces num / den and, when either exceeds 1000, replaces them by the nearest convergent
    of the continued fraction; true when it had to approximate. */
bool simplifyRatio (int32_t& num, int32_t& den);

/** The rates the panner's engine runs at (a host's rate is taken to the nearest of them); a
    set at another rate is resampled to the engine's when it loads. */
constexpr int32_t hrtfEngineRates[] = { 8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000 };

/** The ratio newRate / oldRate that ResampleHrtf converts by, reduced (and approximated as
    simplifyRatio does); false when there is none. */
bool hrtfResampleRatio (int32_t oldRate, int32_t newRate, int32_t& num, int32_t& den);

/** The taps per ear that ResampleHrtf makes of numBCoeff taps from oldRate to newRate (the
    converter's outputs for the filter and its lead-in), 0 when there is no ratio. Arithmetic
    only, so that a writer of sets can check them as the panner will size them. */
int32_t hrtfResampledTaps (int32_t oldRate, int32_t newRate, int32_t numBCoeff);

/** The floats a set of numHrtf directions holds once ResampleHrtf has taken it from oldRate to
    newRate; a set above HrtfFileLimits::maxTotalFloats there is refused (tooLarge). */
int64_t hrtfResampledTotal (int64_t numHrtf, int32_t numACoeff, int32_t numBCoeff, int32_t oldRate, int32_t newRate);

/** Resamples one filter of inputLength taps into outputLength outputs with skip leading
    outputs (the resampler's latency) dropped; flush zeros follow the input as needed. The
    converter is reset first. scratch holds at least resampleScratchSize floats. Returns the
    outputs written (outputLength unless the converter gave fewer). */
int resampleFilter (ResFast& resampler, const float* input, int inputLength, int skip, int outputLength,
                    float* output, float* scratch, int scratchSize);
