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

#include "Fx.h"

#include <ebur128.h>

#include <atomic>
#include <cstdint>

struct GainRamp;
struct MultiChannelDelay;

/** round (rate x 1.5 ms): 66 at 44.1 kHz, 72 at 48 kHz, 576 at 384 kHz. */
uint64_t limiterBlockLength (double rate);
/** The samples the limiter delays at a host rate, rounded: two limiter blocks, the true-peak
    delay when on, and the oversampling resamplers (about 63) when oversampled. */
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

    // Meter, read and cleared by the editor's thread.
    std::atomic<float> minGain;
    std::atomic<uint64_t> meterCount;

    /** Sizes everything for rate and channels (1 or 2) and resets; false without memory. */
    bool init (float rate, int channels);
    void free();
    void reset();

    /** n samples of every channel; blocks continue across calls. in and out may be the same. */
    void processBlock (const float* const* in, float* const* out, uint64_t n);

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

    /** The smallest gain since the last read; sets it back to 1 and the count to 0. */
    float readGainReduction();
    uint64_t getMeterCount() const { return meterCount.load (std::memory_order_relaxed); }

private:
    void decideNextBlock();
    void applyGain (float* const* out, uint64_t k);
    void detectAndStore (uint64_t k);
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
