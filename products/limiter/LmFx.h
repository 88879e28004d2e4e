#pragma once
// The limiter's whole audio graph: input meters, input gain and limiting inside the
// oversampling wrapper, cross-fades for "Limiter Enable" and "Bypass", a bypass path delayed
// by the reported latency, word-length reduction with dither, output meters, and loudness and
// true-peak measurement with libebur128. Blocks are at most 256 samples (control blocks).
//
// The bypass delay is fed on every block, so the bypassed signal (and the dry side of a
// bypass cross-fade) is always the input delayed by the reported latency, in step with the
// processed signal.
//
// Threads: the audio thread processes, measures and runs the parameter callbacks; it takes
// only the loudness lock, around adding to the loudness state and around a restart. The
// editor reads meters without a lock (single words, relaxed) and the loudness snapshot under
// the loudness lock.
//
// A restart of the loudness measurement takes a state made ahead of time and hands the old
// one over to be freed (LoudnessStateKeeper, whose thread makes the next state), so it never
// allocates or frees, whichever thread asks for it. Should a second restart come before the
// next state is ready, the measurement starts once it is (a few milliseconds later).

#include "InterpFx.h"
#include "KvTimedCritSec.h"

#include <ebur128.h>

#include <atomic>
#include <cstdint>

class DitherQuantizer;
class LoudnessStateKeeper;
class UpsampledTPLimiterFx;
struct GainRamp;
struct MultiChannelDelay;
struct PeakTracker;

/** What a meter read fills: levels in dB (-200 for none) and whether anything was new. */
struct MeterReading
{
    float leftDb = -200.0f;
    float rightDb = -200.0f;
    bool newData = false;
};

/** The loudness snapshot the editor shows. */
struct LoudnessData
{
    float integrated = -200.0f;
    float maxIntegrated = -200.0f;
    float shortTerm = -200.0f;
    float maxShortTerm = -200.0f;
    float momentary = -200.0f;
    float maxMomentary = -200.0f;
    float truePeakDb = -200.0f;
    float loudnessRange = -200.0f;
    int32_t resetCount = 0;
};

class LmFx : public InterpFx
{
public:
    static constexpr int maxChannels = 2;
    static constexpr uint64_t controlBlock = 256;

    LmFx (float sampleRate, int channels);
    ~LmFx() override;

    bool isValid() const { return valid; }

    // Parameter records, in registration (host) order.
    FxParam bypassParam, limitEnableParam, threshParam, releaseParam, outLevelParam;
    FxParam dithEnableParam, dithNumBitsParam, dithShapeParam, dithMuteParam;
    FxParam autoReleaseParam, truePeakModeParam, loudEnableParam, loudSyncParam;
    FxParam loudTargetParam, truePeakTargetParam, inGainParam;

    void setBypassLatency (int samples) override;
    void resetState() override;
    void onInterpLengthChanged (uint64_t length) override;
    void processInterp (float** in, float** out, uint64_t n) override;
    void processSteady (float** in, float** out, uint64_t n) override;

    /** Restarts the loudness measurement (nothing when the current one holds no audio yet). */
    void lufsInit();
    /** The editor's restart (message thread). */
    void resetLoudness();
    bool getEbur128Data (LoudnessData& data);
    bool getNamedValue (const char* name, double* out);
    bool readInputMeter (MeterReading& reading);
    bool readOutputMeter (MeterReading& reading);
    bool readGainReduction (MeterReading& reading);
    bool isLoudnessActive() const;
    /** Transport state from the container: a backward jump while playing restarts the
        loudness measurement when "loudness sync" is on. */
    void setPlayState (bool playing, bool jumped);

    UpsampledTPLimiterFx* getWrapper() const { return wrapper; }
    DitherQuantizer* getDither() const { return dither; }
    bool isActive() const { return active; }
    bool isLimiterOn() const { return limiterOn; }
    bool isPlaying() const { return playing; }
    int32_t getResetCount() const { return resetCount.load (std::memory_order_relaxed); }
    uint64_t getLoudnessSamples() const { return loudSamples.load (std::memory_order_relaxed); }
    KvTimedCritSec& getLoudnessLock() { return lock; }
    LoudnessStateKeeper* getLoudnessKeeper() const { return keeper; }

private:
    static void onBypassChanged (Fx* owner, FxParam* record);
    static void onLimitEnableChanged (Fx* owner, FxParam* record);
    static void beginBypassSwitch (Fx* owner);
    static void commitBypassSwitch (Fx* owner);
    static void beginLimitEnableSwitch (Fx* owner);
    static void commitLimitEnableSwitch (Fx* owner);
    static void onLimiterLevel (Fx* owner, FxParam* record);
    static void onRelease (Fx* owner, FxParam* record);
    static void onAutoRelease (Fx* owner, FxParam* record);
    static void onTruePeakMode (Fx* owner, FxParam* record);
    static void onDither (Fx* owner, FxParam* record);

    struct MeterSide
    {
        PeakTracker* tracker = nullptr;
        ebur128_state* tpState = nullptr;
        std::atomic<uint64_t> samples { 0 }; // since the last read
        std::atomic<float> maxima[8] = {};   // per channel, linear, since the last read
    };

    void measure (MeterSide& side, float** buffers, uint64_t n);
    void measureInput (float** in, uint64_t n) { measure (inputSide, in, n); }
    void measureOutput (float** out, uint64_t n);
    void clearMeters();
    bool readMeter (MeterSide& side, MeterReading& reading);
    /** Everything of resetState but the bypass delay. */
    void resetProcessing();
    void freeAll();

    int32_t numChannels;
    uint64_t blockN; // the limiter block at the host rate
    bool valid = false;

    bool active = true;
    bool limiterOn = true;
    bool limitSwitchOff = false;
    bool playing = true;

    UpsampledTPLimiterFx* wrapper = nullptr;
    DitherQuantizer* dither = nullptr;
    GainRamp* dry = nullptr;
    GainRamp* wet = nullptr;
    GainRamp* wetOut = nullptr; // the wet ramp again, applied after the limiter
    GainRamp* unlimited = nullptr;
    GainRamp* limited = nullptr;
    MultiChannelDelay* bypassDelay = nullptr;
    uint64_t bypassCapacity = 0;

    MeterSide inputSide, outputSide;
    // Which of a side's measurements the meters report: the true-peak mode as the audio thread
    // applied it, handed to the window's reads (the parameter's own value is the audio thread's).
    std::atomic<bool> truePeakMeters { false };
    ebur128_state* loudState = nullptr;  // guarded by the loudness lock
    bool restartPending = false;         // a restart found no state ready: the next one starts it
    LoudnessStateKeeper* keeper = nullptr;

    std::atomic<uint64_t> loudSamples { 0 };
    uint64_t windowReadInterval;  // 100 ms: how often the momentary and short-term maxima are read
    uint64_t nextWindowRead = 0;  // loudness samples at the next read
    uint64_t gatingStep;          // frames between the loudness state's gating blocks
    std::atomic<bool> hasNewData { false };
    std::atomic<int32_t> resetCount { 0 };
    std::atomic<double> maxIntegrated { -200.0 };
    std::atomic<double> maxMomentary { -200.0 };
    std::atomic<double> maxShortTerm { -200.0 };

    float* interleave = nullptr; // channels x 256
    uint64_t scratchSize = 0;
    float* scratchA[maxChannels] = {};
    float* scratchB[maxChannels] = {};
    float* scratchDry[maxChannels] = {};

    KvTimedCritSec lock { "critSec" };
};
