#pragma once
// The limiter proper: a brick-wall peak limiter that decides its gain once per block of
// 1.5 ms and looks one block ahead. A block whose peak would pass the ceiling gets its gain
// from a raised-cosine attack across the block before it, holds it for its own block and
// then releases one step per block towards 1, optionally with an automatic release time
// taken from the material's crest factor. Detection is on the samples, or on their true
// peak (libebur128's interpolating meter) with the stored signal delayed to line up with it.
//
// Threshold, ceiling and input gain form one pre-gain (input gain x ceiling / threshold), so
// lowering the threshold drives the signal into a fixed ceiling. Output lags input by two
// blocks (plus the true-peak delay in true-peak mode). At most two channels; processing
// never allocates.
//
// libebur128's meter alone does not hold a true-peak ceiling: its interpolator (4 points a
// sample below 96 kHz, 2 below 192 kHz, 12 taps a point) misses up to 0.9 dB of the peaks of
// hot broadband material, and from 192 kHz on it does not interpolate at all and reports
// the undelayed sample peak, while the stored signal lags by the true-peak delay. So every
// block also counts the stored samples themselves, and true-peak mode an interpolator of its
// own (48 taps, 8 points a sample). That one needs more of the future than the true-peak
// delay holds: its points for the last samples of a block count towards the next block,
// whose attack ends on the gain those samples are played with; their own block has them
// through the samples and libebur128's points.
//
// Oversampled, the wrapper hands in the levels its output will reach (setExternalLevels);
// they stand in for the own interpolator. At the host rate inside the wrapper, the wrapper's
// last true-peak stage (TruePeakGuard) reads the output with a longer one, and the own
// interpolator is off (ownInterpolator).

#include "Fx.h"

#include <ebur128.h>

#include <atomic>
#include <cstdint>

struct GainRamp;
struct MultiChannelDelay;

/** round (rate x 1.5 ms): 66 at 44.1 kHz, 72 at 48 kHz, 576 at 384 kHz. */
uint64_t limiterBlockLength (double rate);
/** The samples the limiter delays at a host rate, rounded: two limiter blocks, the true-peak
    delay when on, the oversampling resamplers (about 63) when oversampled, and in true-peak
    mode the look-ahead of the last true-peak stage (TruePeakGuard, 63). */
int limiterLatency (double hostRate, int logFactor, bool truePeak);
/** The true-peak delay at the limiter's own rate, the lag of libebur128's interpolating
    true-peak meter: 6 samples below 96 kHz (4x interpolation), else 12. */
int truePeakDelayLength (double limiterRate);

struct BlockLimiterState
{
    static constexpr int maxChannels = 2;
    enum State : int32_t
    {
        steady = 0,
        attack = 1,
        hold = 2,
        release = 3
    };

    static constexpr float autoReleaseRefMs = 100.0f;
    static constexpr float autoReleaseSmoothing = 0.985f;
    static constexpr float minReleaseMs = 3.0f;
    static constexpr float blockMs = 1.5f;

    // Geometry.
    float rate;
    int32_t numChannels;
    uint64_t N;   // block length
    uint64_t pos; // position within the current block, 0..N

    float* blocks[2][maxChannels]; // ping-pong pair per channel, N floats each
    int32_t bufferIndex;           // the buffer in use
    float* scratch[maxChannels];   // pre-gained input of the current segment, N floats
    float* interleave;             // channels x N
    float* attackTable;            // w[i] = (cos (i pi / N) + 1) / 2

    // Gain trajectory.
    float gain;         // g, the current gain
    float startGain;
    float targetGain;
    float releaseSlope; // per sample, during a release block
    float nextGain;
    int32_t state;
    float blockPeak; // largest detected level written into the current block

    float preGain;
    GainRamp* preGainRamp; // one gain for all channels, ramp length N

    // Settings, in dB and linear.
    float ceilingDb, ceiling;
    float thresholdDb, threshold;
    float inputGainDb, inputGain;
    float releaseMs, releaseCoef;
    bool autoRelease;
    bool truePeak;

    // Automatic release.
    float autoReleaseMs;  // current automatic release time
    float meanSquare;     // smoothed mean square of the pre-gained input
    float sumSquares;     // of the current block, all channels
    float meanSquareCoef; // one block against 100 ms: N x 1000 / (rate x 100)
    float crest;          // peak^2 / mean square of the last decided block

    // True-peak detection.
    ebur128_state* tpState;
    MultiChannelDelay* tpDelay;
    int32_t tpDelayLength;
    // The own interpolator: the pre-gained input's reconstruction at interpPoints points per
    // sample (the sample itself and 7 between it and the next, lanes of the peak kernel). Fed
    // in both modes, so that switching true-peak mode on finds its history current.
    static constexpr int interpHalf = 24; // taps each side of a point
    static constexpr float interpKaiserBeta = 5.0f;
    static constexpr int interpPoints = 8;
    float* interpTaps;                 // 2 interpHalf x 8 kernel lanes, oldest sample first
    float* interpHistory[maxChannels]; // the last 2 interpHalf inputs, stored twice in a row
    uint32_t interpWrite;              // where the next input goes, 0..2 interpHalf - 1
    // Off where a later stage reads the output with an interpolator of its own (the
    // oversampling wrapper's guard at the host rate); kept over renew and reset.
    bool ownInterpolator;

    // Levels from outside (per input sample, all channels), lined up with the stored signal
    // through their own short delay; consumed by processBlock.
    static constexpr uint32_t externalRingLength = 32; // more than any true-peak delay
    const float* externalLevels;
    uint64_t externalLeft;
    float externalRing[externalRingLength];
    uint32_t externalWrite;

    // Meter, taken by the editor's thread: the smallest gain (noMeterGain when none since the
    // last read) and the samples counted after it.
    static constexpr float noMeterGain = 1e30f;
    std::atomic<float> minGain;
    std::atomic<uint64_t> meterCount;

    /** Sizes everything for rate and channels (1 or 2) and resets; false without memory. */
    bool init (float rate, int channels);
    void free();
    void reset();
    /** Back to how init left it, without allocating: settings, gains, automatic release,
        meter, true-peak delay and detector history, so that it behaves as a new state. */
    void renew();

    /** n samples of every channel; blocks continue across calls. in and out may be the same. */
    void processBlock (const float* const* in, float* const* out, uint64_t n);
    /** Levels (before the pre-gain) to detect along with the next count input samples, one
        per sample for all channels, in place of the own interpolator; the array must last
        until they are processed. */
    void setExternalLevels (const float* levels, uint64_t count)
    {
        externalLevels = levels;
        externalLeft = levels != nullptr ? count : 0;
    }

    void setThresholdDb (float dB, bool ramp);
    void setCeilingDb (float dB, bool ramp);
    void setInputGainDb (float dB, bool ramp);
    void updatePreGain (bool ramp);
    void setRelease (float ms);
    void setAutoRelease (bool on);
    void setTruePeakMode (bool on, bool fade);

    float getThresholdDb() const { return thresholdDb; }
    float getCeilingDb() const { return ceilingDb; }
    float getInputGainDb() const { return inputGainDb; }
    float getReleaseMs() const { return releaseMs; }
    bool getAutoRelease() const { return autoRelease; }
    bool getTruePeakMode() const { return truePeak; }

    /** For the editor's thread: the smallest gain since the last read, taken with the count;
        false (g untouched) when nothing was processed since, or the last read took the gain
        while it was being counted. */
    bool readGainReduction (float& g);
    uint64_t getMeterCount() const { return meterCount.load (std::memory_order_relaxed); }

private:
    /** Silence fed to the detector by renew: more than its interpolator's history. */
    static constexpr uint64_t detectorFlushFrames = 64;

    void setInitialValues();
    void decideNextBlock();
    void applyGain (float* const* out, uint64_t k);
    void detectAndStore (uint64_t k, bool external);
    /** Feeds k pre-gained inputs of channel c to the own interpolator, starting at ring
        position w; returns the largest |point| between them when measuring, else 0. */
    float feedInterpolator (int c, const float* x, uint64_t k, uint32_t w, bool measure);
    void lowerMinGain (float g);
};

/** The limiter as an effect: an Fx with an empty name whose state is set directly. */
class TPLimiterFx : public Fx
{
public:
    TPLimiterFx (float rate, int channels);
    ~TPLimiterFx() override;

    bool isValid() const { return valid; }
    BlockLimiterState& getState() { return state; }

    void process (float** in, float** out, uint64_t n) override;
    void afterReset() override;

private:
    BlockLimiterState state;
    bool valid = false;
};
