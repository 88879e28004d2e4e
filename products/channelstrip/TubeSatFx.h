#pragma once
// The channel strip's tube saturation: two table-driven triode stages and a circuit-model
// tone stack per channel, with drive and level compensation, dry/wet mix and output gain.
// The tube tables exist only for a few rates, so the tubes run at the table rate of the host
// rate's row (or twice it when "upsample" is on) and polyphase resamplers take the signal
// there and back. Every switch cross-fades in two phases: fade out, change, fade in.

#include "FxParam.h"
#include "InterpFx.h"
#include "TS2TableMgr.h"

#include <cstdint>

struct GainRamp;
struct ResFastMC;
struct ResFastTable;
struct ToneStackCircuit;
struct TubeStagePair;

/** One row of the host-rate table: where the tubes run for a host rate and how to get there. */
struct TubeRateRow
{
    int32_t hostRate;
    float tableRate;
    float upsampledRate;
    int32_t num, den;    // table rate / host rate, reduced
    bool upsampling;     // whether "upsample" may be switched on

    /** The first row whose host rate is not below the truncated rate; the last row beyond. */
    static const TubeRateRow& find (float hostRate);
    static const TubeRateRow* table (int* count);
};

/** Fades a channel to silence once its envelope stays below -60 dB, and restores unity gain
    at the first sample back above it. Keeps the tubes' idle residue out of the output. */
struct SilenceGate
{
    static constexpr float threshold = 0.001f;
    static constexpr float time = 0.02f;

    float env;
    float g;
    float k; // per-sample decay of the envelope and of the gain

    void init (float rate);
    void clear() { env = 0.0f; g = 0.0f; }
    void process (float* x, int n);
};

/** A ring of floats that evens out the +-1 sample wobble of a fractional resampling round
    trip; it is primed with one sample, which becomes one sample of delay. */
struct SampleFifo
{
    float* data;
    int32_t capacity;
    int32_t readPos;
    int32_t writePos;
    int32_t count;

    /** Null when no memory was obtained. */
    static SampleFifo* create (int32_t capacity);
    static void destroy (SampleFifo* fifo);

    void clear() { readPos = writePos = count = 0; }
    /** Stores what fits; returns the number stored. */
    int32_t write (const float* src, int32_t n);
    /** Takes what is there, up to n; returns the number taken. */
    int32_t read (float* dst, int32_t n);
};

class TubeSatFx : public InterpFx
{
public:
    static constexpr int maxTubeChannels = 2;

    /** One or two channels are processed; further ones pass unchanged. */
    TubeSatFx (float sampleRate, int channels);
    ~TubeSatFx() override;

    void onControlBlock() override;
    void resetState() override;
    void onInterpLengthChanged (uint64_t samples) override;
    void processInterp (float** in, float** out, uint64_t n) override;
    void processSteady (float** in, float** out, uint64_t n) override;

    // In registration order.
    FxParam enable;
    FxParam drive;
    FxParam outputGain;
    FxParam bass;
    FxParam mid;
    FxParam treble;
    FxParam upsample;
    FxParam eqEnable;
    FxParam satEnable;
    FxParam eqPre;
    FxParam mix;
    FxParam tube;

    //==============================================================================
    const TubeRateRow& getRateRow() const { return *row; }
    float getTableRate() const { return tableRate; }
    float getUpsampledRate() const { return upsampledRate; }
    bool needsResampling() const { return resampling; }
    bool canUpsample() const { return upsamplingAllowed; }
    bool isFractional() const { return fractional; }
    bool isUpsampled() const { return upsampled; }
    bool isActive() const { return enabled; }
    bool isEqOn() const { return eqOn; }
    bool isSatOn() const { return satOn; }
    bool isTubeX() const { return tubeX; }
    /** Samples per control block: 10 ms of the host rate. */
    uint64_t getControlBlockLength() const { return controlBlockLength; }
    /** The delay the signal path adds in host samples: the resamplers' and, at fractional
        ratios, the FIFO's sample. Only the 63 samples of upsampling are reported to hosts. */
    double getPathDelay() const;
    /** The drive gains in dB (input gain, compensation) for a drive knob value and type. */
    static void driveGainsDb (float driveValue, bool tubeX, double* inputDb, double* compensationDb);
    GainRamp* getDriveInputRamp() const { return driveInRamp; }
    GainRamp* getDriveCompRamp() const { return driveCompRamp; }
    ToneStackCircuit* getToneStack (int channel) const;
    /** Whether every table of both tube types was found at the rates this effect uses. */
    bool hasAllTables() const { return tablesOk; }

    static void onEnableChanged (Fx* owner, FxParam* record);
    static void commitEnable (Fx* owner);
    static void onDriveChanged (Fx* owner, FxParam* record);
    static void onOutputGainChanged (Fx* owner, FxParam* record);
    static void onToneChanged (Fx* owner, FxParam* record);
    static void onUpsampleChanged (Fx* owner, FxParam* record);
    static void commitUpsample (Fx* owner);
    static void onEqEnableChanged (Fx* owner, FxParam* record);
    static void commitEqEnable (Fx* owner);
    static void onSatEnableChanged (Fx* owner, FxParam* record);
    static void commitSatEnable (Fx* owner);
    static void onEqPreChanged (Fx* owner, FxParam* record);
    static void commitEqPre (Fx* owner);
    static void onMixChanged (Fx* owner, FxParam* record);
    static void onTubeChanged (Fx* owner, FxParam* record);
    static void commitTube (Fx* owner);

private:
    struct DcCoefs
    {
        double b0, b1, a1;
    };
    static DcCoefs designDcBlocker (float rate, float fc);

    bool ramped() const { return shouldDeferCallbacks(); }
    /** Ramps fadeIn from 0 to 1 and fadeOut from 1 to 0 while running, else jumps there. */
    void fade (GainRamp* fadeIn, GainRamp* fadeOut);
    /** Starts a switch ramp fading a section's wet path in, its wet ramp ahead of the section,
        or out, its wet ramp after the section (the tone stack; the tube stages). */
    void fadeEq (bool in);
    void fadeSat (bool in);
    void applyDrive (bool withRamp);
    void applyToneControls();
    void selectTables();
    void resetToneStacks();
    void stagesToRest();

    /** Takes A (n samples) to the rate the tubes run at; returns the work buffers and count. */
    float** toTubeRate (int n, int* m);
    /** Brings the work buffers back into A as n samples. */
    void fromTubeRate (float** work, int m, int n);
    void runToneStack (float** work, int m);
    void runSaturation (float** work, int m);
    void steadyChain (float** work, int m);
    void crossfadeChain (float** work, int m);
    void copyToA (float** in, int n);
    void passExtraChannels (float** in, float** out, int n);
    static void flushTiny (float** out, int channels, int n);

    const TubeRateRow* row = nullptr;
    float tableRate = 0.0f;
    float upsampledRate = 0.0f;
    bool resampling = false;
    bool upsamplingAllowed = false;
    bool fractional = false;
    bool memoryOk = false;
    bool tablesOk = false;
    int32_t tubeChannels = 0;
    int32_t blockLength = 0;   // G
    int32_t lengthA = 0;
    int32_t lengthWork = 0;    // B, C and D

    float* bufA[maxTubeChannels] = {};
    float* bufB[maxTubeChannels] = {};
    float* bufC[maxTubeChannels] = {};
    float* bufD[maxTubeChannels] = {};

    ResFastTable* upTable = nullptr;
    ResFastTable* downTable = nullptr;
    ResFastTable* up2Table = nullptr;
    ResFastTable* down2Table = nullptr;
    ResFastMC* up = nullptr;
    ResFastMC* down = nullptr;
    ResFastMC* up2 = nullptr;
    ResFastMC* down2 = nullptr;

    ToneStackCircuit* toneStacks[maxTubeChannels] = {};
    TubeStagePair* stages[maxTubeChannels] = {};
    SilenceGate gates[maxTubeChannels] = {};
    SampleFifo* fifos[maxTubeChannels] = {};
    double dcState[maxTubeChannels] = {};

    TubeTableSet setX, setU, setXUp, setUUp;

    DcCoefs dc {};
    DcCoefs dcHost {};
    DcCoefs dcTwice {};

    GainRamp* driveInRamp = nullptr;
    GainRamp* driveCompRamp = nullptr;
    GainRamp* outRamp = nullptr;
    GainRamp* enableDry = nullptr;
    GainRamp* enableWet = nullptr;
    GainRamp* eqDry = nullptr;
    GainRamp* eqWet = nullptr;
    GainRamp* satDry = nullptr;
    GainRamp* satWet = nullptr;
    GainRamp* mixDry = nullptr;
    GainRamp* mixWet = nullptr;

    bool enabled = false;
    bool upsampled = false;
    bool satOn = false;
    bool eqOn = false;
    bool eqPreOn = false;
    bool eqWetBefore = false;
    bool satWetBefore = false;
    bool tubeX = false;
    float toneValues[3] = {};
    bool tonePending = false;

    TS2TableMgr* tables = nullptr;
};
