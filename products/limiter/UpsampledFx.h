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

#include "InterpFx.h"
#include "KvTimedCritSec.h"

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

    void processSteady (float** in, float** out, uint64_t n) override;
    void processInterp (float** in, float** out, uint64_t n) override;
    void afterReset() override;
    void onInterpLengthChanged (uint64_t length) override;

    int getFactorIndex() const { return factorIndex; }
    Fx* getInner() const { return inner; }
    bool isValid() const { return valid; }
    /** Host samples the output stays silent after a switch before the new chain is faded in. */
    uint64_t getMuteLeft() const { return muteLeft; }

protected:
    /** Processes n samples of the buffers in place through the chain of the current factor. */
    void runInner (float** buffers, uint64_t n);
    static void beginFactorSwitch (Fx* self);
    static void commitFactorSwitch (Fx* self);
    /** The delay of the new chain in host samples, rounded up. */
    virtual uint64_t innerLatencyHost() { return 0; }

    int32_t numChannels;
    int32_t factorIndex = 0;
    Fx* inner = nullptr;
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
    UpsampledTPLimiterFx (float hostRate, int channels) : UpsampledFx (hostRate, channels) {}
    ~UpsampledTPLimiterFx() override;

    /** Threshold, ceiling and input gain (dB), release (ms), auto release, true-peak mode. */
    int getInnerParamCount() override { return 6; }
    void readInnerParams (float* values) override;
    void writeInnerParams (const float* values) override;
    Fx* createInner (float rate, int channels) override;
    void afterReset() override;

    /** The inner limiter's state, fetched under the lock; null without an inner limiter. For
        the audio thread (the parameter callbacks), where no factor switch can run meanwhile. */
    BlockLimiterState* getLimiterState();
    /** The editor's gain-reduction read, done under the lock so that a factor switch cannot
        delete the state while it reads: the smallest gain since the last read (set back to 1),
        or false (g untouched) when nothing was processed since. */
    bool readGainReduction (float& g);

protected:
    uint64_t innerLatencyHost() override;
};
