#pragma once
// Runs an inner effect at the host rate or at 2, 4 or 8 times it: each block is upsampled
// with polyphase resamplers, processed by the inner effect and downsampled back, in place in
// the caller's buffers. The factor is the record "upsample log factor" (0 none, 1..3 for
// 2x..8x); a change replaces the inner effect by one built for the new rate that takes over
// the old one's settings.
//
// A factor change while streaming fades the old inner effect out over the ramp length,
// swaps it, keeps the output silent until the new chain (resamplers started from silence,
// limiter blocks empty) delivers signal, and fades that in: a short gap without clicks or
// stale audio. Blocks are at most 256 samples (the caller's control blocks).
//
// One inner effect per factor is built with the first one (when the factor record is
// registered, off the audio thread) and kept for the wrapper's life; a factor change renews
// the one it switches to, so it behaves as a new effect, and allocates nothing.
//
// The limiter's wrapper holds the ceiling on the chain's output, not only inside it. The
// downsampler takes away what the upsampler lets through near the host's Nyquist frequency
// (the transition band and the images), so a signal held at the ceiling at the high rate
// comes back up to 0.15 dB over it, in its samples and between them. For a steady gain the
// chain is linear: the wrapper predicts at the host rate what the resamplers make of the
// input (their cascade's response, measured on their own tables: 63 taps, 8 points a sample
// in true-peak mode, the one on the output's samples in sample-peak mode) and hands its peaks
// to the limiter as levels to detect, lined up with the upsampled signal (the upsampler's
// delay leaves the room). A clip at the ceiling after the downsampler keeps every output
// sample at or under it; it only meets what the limiter's gain changes add (on hot noise one
// sample in 50000, by less than 0.001 dB).
//
// In true-peak mode the wrapper ends, at every factor, in a TruePeakGuard: the chain's output
// as meters with other interpolators read it, held at the ceiling with a look-ahead of its own
// (TruePeakGuard::lookahead host samples, part of limiterLatency).

#include "InterpFx.h"
#include "KvTimedCritSec.h"

#include "TruePeakGuard.h"

#include <cstdint>

struct GainRamp;
struct ResFastMC;
struct ResFastTable;
struct BlockLimiterState;

class UpsampledFx : public InterpFx
{
public:
    static constexpr int numFactors = 3;
    static constexpr int maxRatio = 8;
    static constexpr uint64_t maxBlock = 256;

    UpsampledFx (float hostRate, int channels);
    ~UpsampledFx() override;

    /** The record the owner registers: minimum 0, maximum 3, default 0, callback onFactorChanged. */
    FxParam factorParam;
    static void onFactorChanged (Fx* owner, FxParam* record);

    // Operations of the inner effect, in this order.
    virtual int getInnerParamCount() = 0;
    virtual void readInnerParams (float* values) = 0;
    virtual void writeInnerParams (const float* values) = 0;
    virtual Fx* createInner (float rate, int channels) = 0;
    /** Brings a built inner effect back to how createInner left it, without allocating. */
    virtual void renewInner (Fx* fx) { fx->reset(); }

    void processSteady (float** in, float** out, uint64_t n) override;
    void processInterp (float** in, float** out, uint64_t n) override;
    void afterReset() override;
    void onInterpLengthChanged (uint64_t length) override;

    int getFactorIndex() const { return factorIndex; }
    Fx* getInner() const { return inner; }
    /** The inner effect kept for factor index k (0..3); null before the first switch. */
    Fx* getInnerForFactor (int k) const { return k >= 0 && k <= numFactors ? inners[k] : nullptr; }
    /** False when the resamplers, buffers or inner effects could not be built. */
    bool isValid() const { return valid; }
    /** Host samples the output stays silent after a switch before the new chain is faded in. */
    uint64_t getMuteLeft() const { return muteLeft; }

protected:
    /** Processes n samples of the buffers in place through the chain of the current factor. */
    void runInner (float** buffers, uint64_t n);
    /** Oversampled chains only: called with the host-rate input before the inner effect runs
        on its m upsampled samples. */
    virtual void beforeInner (float** /*hostBuffers*/, uint64_t /*n*/, uint64_t /*m*/) {}
    /** Every chain: called with the host-rate output (after the downsampler when oversampled). */
    virtual void afterInner (float** /*hostBuffers*/, uint64_t /*n*/) {}
    /** The chain of the current factor starts from silence (its resamplers were reset). */
    virtual void onChainRestarted() {}
    static void beginFactorSwitch (Fx* self);
    static void commitFactorSwitch (Fx* self);
    /** The delay of the new chain in host samples, rounded up. */
    virtual uint64_t innerLatencyHost() { return 0; }

    int32_t numChannels;
    int32_t factorIndex = 0;
    Fx* inner = nullptr;                  // the one of inners in use
    Fx* inners[numFactors + 1] = {};      // owned, one per factor index, rate hostRate x 2^k
    bool innersBuilt = false;
    ResFastTable* upTables[numFactors] = {};
    ResFastTable* downTables[numFactors] = {};
    ResFastMC* up[numFactors] = {};
    ResFastMC* down[numFactors] = {};
    float* upsampled[Fx::maxChannels] = {};
    GainRamp* processed = nullptr; // the chain's output gain: faded out and in around a switch
    bool switching = false;
    uint64_t muteLeft = 0;
    bool valid = false;
    KvTimedCritSec lock { "critSec" };
};

/** The limiter's wrapper: its inner effect is a TPLimiterFx. */
class UpsampledTPLimiterFx : public UpsampledFx
{
public:
    UpsampledTPLimiterFx (float hostRate, int channels);
    ~UpsampledTPLimiterFx() override;

    /** Threshold, ceiling and input gain (dB), release (ms), auto release, true-peak mode. */
    int getInnerParamCount() override { return 6; }
    void readInnerParams (float* values) override;
    void writeInnerParams (const float* values) override;
    Fx* createInner (float rate, int channels) override;
    void renewInner (Fx* fx) override;
    void afterReset() override;

    /** The inner limiter's state, fetched under the lock; null without an inner limiter. For
        the audio thread (the parameter callbacks), where no factor switch can run meanwhile. */
    BlockLimiterState* getLimiterState();
    /** The editor's gain-reduction read, done under the lock so that a factor switch cannot
        delete the state while it reads: the smallest gain since the last read, or false (g
        untouched) when nothing was processed since (see BlockLimiterState::readGainReduction). */
    bool readGainReduction (float& g);

    /** Host samples for which the output clip keeps the higher of an old and a new ceiling
        after a change: the longest chain's delay and the pre-gain's ramp. */
    uint64_t ceilingHoldLength() const;

    /** Points per host sample of the output prediction, and its taps per point. */
    static constexpr int predictionPoints = 8;
    static constexpr int predictionTaps = 64; // 63 used, the first 0

    /** The prediction's taps for factor index k (1..3) on the inputs t - 63 .. t: in
        true-peak mode 64 x 8, point-minor (taps[b * 8 + p] for the point at input time
        t - 31 + p / 8); in sample-peak mode one row of 64 for the point on the output's
        samples (getSamplePeakPoint). Null for other k. */
    const float* getPredictionTaps (int k, bool truePeak) const;
    /** Which of the 8 points of a host sample lies on an output sample in sample-peak mode. */
    int getSamplePeakPoint (int k) const;
    /** The last true-peak stage (active in true-peak mode). */
    const TruePeakGuard& getGuard() const { return guard; }

protected:
    uint64_t innerLatencyHost() override;
    void beforeInner (float** hostBuffers, uint64_t n, uint64_t m) override;
    void afterInner (float** hostBuffers, uint64_t n) override;
    void onChainRestarted() override;

private:
    static constexpr int predictionTableSize = predictionTaps * (predictionPoints + 1);
    bool buildPrediction();
    BlockLimiterState* innerState() const;

    // The output prediction: per factor its taps for both modes (getPredictionTaps); per
    // channel the last 64 host inputs (a ring stored twice in a row); per host sample of the
    // block its level and per upsampled sample the level handed to the limiter; the level of
    // the previous block's last host sample.
    float* outputPrediction = nullptr;
    float* history[Fx::maxChannels] = {};
    uint32_t historyWrite = 0;
    float* hostLevels = nullptr;
    float* levels = nullptr;
    float levelCarry = 0.0f;

    // The output clip and the guard: the ceiling they hold (0 until the first block), the lower
    // one they go to, and the host samples they still hold the higher one.
    float clipLevel = 0.0f;
    float clipTarget = 0.0f;
    uint64_t clipHoldLeft = 0;

    TruePeakGuard guard {};
    bool guardValid = false;
    bool guardStreaming = false; // audio passed since the chain restarted
};
