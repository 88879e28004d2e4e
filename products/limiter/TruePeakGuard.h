#pragma once
// The last true-peak stage of the limiter's chain, at the host rate, after the limiter (and
// after the downsampler when oversampled), in true-peak mode only.
//
// Meters disagree about the true peak of a limited signal by a few tenths of a dB. A BS.1770
// meter (a Hann-windowed sinc over about 12 samples, 4 or 8 points a sample) rolls off from
// 0.35 of the rate, and the peaks of material held at the ceiling as a longer interpolator sees
// it come up through that; a longer interpolator sees more of what lies near half the rate.
// The block limiter holds one view: libebur128's at the host rate, the resamplers' output
// between its samples when oversampled. This stage reads the signal it is about to play with
// interpolators at 8 points a sample, a Hann-windowed sinc over 12 samples (libebur128's) and
// a Hann-windowed one over 24 when oversampled, a Kaiser-windowed one over 64 at the host rate
// (in place of the block limiter's own), and lowers the gain where one of them passes the
// ceiling, so that the meters a master is checked with agree.
//
// The gain is one for all channels: the smallest required gain over the next rampLength
// samples (each interval's gain applies to the samples at both its ends), averaged over
// rampLength samples, so the gain falls along a straight ramp to what the loudest interval
// needs and stays under it there; it recovers at the end of the ramp and then exponentially.
// The signal is delayed by lookahead samples; switching the stage on or off fades the delay
// (DelayLine). Blocks of any length; processing never allocates.

#include "PeakKernels.h"

#include <cstdint>

struct MultiChannelDelay;

struct TruePeakGuard
{
    static constexpr int maxChannels = 2;
    /** Samples each side of the widest interpolator's points. */
    static constexpr int detectorHalf = 32;
    /** The attack ramp, and the window of the smallest gain (a power of two). */
    static constexpr int rampLength = 32;
    /** The delay in samples: the widest interpolator's future, then the ramp. */
    static constexpr int lookahead = detectorHalf + rampLength - 1;
    static constexpr float releaseMs = 5.0f;
    /** The ceiling is held this much under, for the ramp's own change of the waveform. */
    static constexpr float marginDb = 0.02f;

    int32_t numChannels;
    float rate;
    bool active; // true-peak mode: detecting and delaying
    MultiChannelDelay* delay;
    // The interpolators' points in kernel order (PeakKernels); the sets in use on the
    // detector's window of the last 2 detectorHalf inputs, a ring stored twice in a row. Two
    // channels go through the paired kernel: taps and inputs 16 to a row.
    float* taps;
    PeakPointSet sets[2];
    int32_t numSets;
    float* history;
    float* historyMemory; // history is in it, aligned
    uint32_t historyWrite;
    float* gains; // of the current block

    // The gain pipeline.
    float previousRequired;      // the required gain of the last interval
    float minValues[rampLength]; // the smallest-gain window as a monotonic queue
    uint64_t minIndices[rampLength];
    uint64_t minHead, minTail;
    float deficits[rampLength]; // 1 - the window minimum of the last rampLength samples
    double deficitSum;
    uint64_t count; // intervals detected since the last reset
    float gain;     // after the release
    float releaseCoef;
    float smallestGain; // since the last read, for tests

    /** Sizes everything for the host rate and channels (1 or 2); false without memory. */
    bool init (float rate, int channels, uint64_t maxBlock);
    void free();
    /** Empties the delay and the detector and sets the gain to 1, keeping the mode. */
    void reset();
    /** Switches detection and the delay on or off; the delay's change is faded when fade is
        set, else immediate. */
    void setActive (bool on, bool fade);
    /** True while the stage changes the signal: active, or its delay still fading. */
    bool isRunning() const;
    /** The interpolators for a chain at the host rate (the default: the Kaiser-windowed one
        and the Hann-windowed one over 12 samples) or an oversampled one (the two Hann-windowed
        ones: the chain's output between its samples is held before this stage). */
    void setOversampled (bool oversampled);

    /** n samples of every channel in place (n at most the maxBlock given to init), held at
        ceiling (linear). */
    void process (float* const* buffers, uint64_t n, float ceiling);

private:
    void restartDetector();
    /** Floats per row of taps and per sample of the history: paired for two channels. */
    int tapRowLength() const { return numChannels == 2 ? pairedKernelLanes : peakKernelLanes; }
    int historyRowLength() const { return numChannels == 2 ? pairedKernelLanes : 1; }
};
