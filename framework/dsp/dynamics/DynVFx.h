#pragma once
// Per-sample gate or compressor ("vintage" engine): a one-pole envelope detector on the key,
// a level-to-gain table lookup (no logarithm per sample), a one-pole gain smoother for attack
// and release, and the gain applied to the look-ahead-delayed signal, then makeup and a
// dry/wet mix. The key is the input or the side-chain input, optionally through a side-chain
// filter, and can be monitored. Enable, monitor and filtered/unfiltered key changes
// cross-fade over the interpolation length.
// At most two channels. Memory comes from the allocation hooks; processing never allocates.

#include "FxParam.h"
#include "InterpFx.h"

#include <atomic>
#include <cstdint>

class DynEventI;
class ScBiquadFx;
class SpectTapIFace;
struct EnvFollower;
struct GainRamp;
struct LogGainTable;
struct MultiChannelDelay;

class DynVFx : public InterpFx
{
public:
    static constexpr int maxChannels = 2;
    static constexpr float floorDb = -144.0f; // lowest static gain, and the meters' silence

    /** sink may be null. Enabled, not monitoring, internal key, peak detector. */
    DynVFx (float sampleRate, int channels, bool isGate, DynEventI* sink);
    ~DynVFx() override;

    /** "eqType", "eqFreq", "eqWidth" (any case) are the side-chain filter's "type", "freq"
        and "width"; everything else is looked up in the own table. */
    FxParam* findParam (const char* paramName) override;
    void onControlBlock() override;
    void resetState() override;
    void onInterpLengthChanged (uint64_t samples) override;
    void processInterp (float** in, float** out, uint64_t n) override;
    void processSteady (float** in, float** out, uint64_t n) override;
    /** Lands the switch gains when a ramp is cut short (reset, finishInterp). */
    void endInterp() override;

    /** The key is shown to tap (null: to nobody) under the given source number. */
    void setTap (SpectTapIFace* tap, int32_t source);
    /** Largest detector level and smallest gain (dB) since the last successful read, then
        restarts them; false when no control block with data passed since. Editor side. */
    bool readMeters (float& levelDb, float& gainDb);
    void writeResetEvent();

    bool isGateEngine() const { return isGate; }
    bool isActive() const { return enabled; }
    bool isMonitoring() const { return monitoring; }
    int32_t getScMode() const { return scMode; }
    int64_t getSampleCount() const { return sampleCount; }
    SpectTapIFace* getTap() const { return tap; }
    ScBiquadFx* getScFilter() const { return scFilter; }

    FxParam enable;     // 0..1, two-phase
    FxParam knee;       // dB
    FxParam thresh;     // dB
    FxParam ratio;      // user ratio; a gate's curve uses 1/ratio
    FxParam makeupGain; // dB
    FxParam mix;        // wet share
    FxParam attack;     // ms, the gain falls
    FxParam release;    // ms, the gain rises
    FxParam look;       // ms of look-ahead on the processed and dry-mix signal
    FxParam peakMode;   // 1 peak, 0 mean square
    FxParam halfMode;   // with peakMode: positive half-wave only
    FxParam scModeParam; // "SC mode": 0 internal, 1 internal filtered, 2 external, 3 external filtered
    FxParam scMonitor;   // "SC monitor"

    static void onEnableChanged (Fx* owner, FxParam* record);
    static void beginEnableSwitch (Fx* owner);
    static void commitEnableSwitch (Fx* owner);
    static void onScMonitorChanged (Fx* owner, FxParam* record);
    static void beginScMonitorSwitch (Fx* owner);
    static void commitScMonitorSwitch (Fx* owner);
    static void onScModeChanged (Fx* owner, FxParam* record);
    static void beginScModeSwitch (Fx* owner);
    static void commitScModeSwitch (Fx* owner);
    static void onDetectorModeChanged (Fx* owner, FxParam* record);
    static void onCurveChanged (Fx* owner, FxParam* record);
    static void onMakeupChanged (Fx* owner, FxParam* record);
    static void onMixChanged (Fx* owner, FxParam* record);
    static void onAttackChanged (Fx* owner, FxParam* record);
    static void onReleaseChanged (Fx* owner, FxParam* record);
    static void onLookChanged (Fx* owner, FxParam* record);

private:
    struct Stats
    {
        float minimum;
        float maximum;
        int64_t count;

        void restart() { minimum = 1e10f; maximum = 0.0f; count = 0; }
        void take (const float* x, uint64_t n);
    };

    bool hasMemory() const { return memoryOk; }
    /** Key channels for this block: the side-chain when selected and present. */
    void selectKey (float* const* in, const float** key) const;
    void processKey (float* const* in, uint64_t n);
    void processGain (const float* const* in, float* const* out, uint64_t n);
    void rebuildTable();

    bool isGate;
    bool enabled = true;
    bool monitoring = false;
    int32_t scMode = 0;
    float makeupLinear = 1.0f;
    bool memoryOk = false;
    uint64_t bufferLength = 0;

    LogGainTable* table = nullptr;
    EnvFollower* detector = nullptr;
    EnvFollower* gainSmoother = nullptr;
    ScBiquadFx* scFilter = nullptr;
    MultiChannelDelay* lookDelay = nullptr;
    GainRamp* makeup = nullptr;

    float* dryBuf[Fx::maxChannels] = {};
    float* keyBuf[Fx::maxChannels] = {};
    float* plainKeyBuf[Fx::maxChannels] = {};
    float* dryMixBuf[Fx::maxChannels] = {};
    float* levelBuf = nullptr;
    bool curveDirty = true;

    GainRamp* wetIn = nullptr;
    GainRamp* wetOut = nullptr;
    GainRamp* dry = nullptr;
    GainRamp* monitor = nullptr;
    GainRamp* mixWet = nullptr;
    GainRamp* mixDry = nullptr;
    GainRamp* filteredKey = nullptr;
    GainRamp* plainKey = nullptr;

    Stats levelStats {};
    Stats gainStats {};
    DynEventI* sink;
    int64_t sampleCount = 0;

    // Read and restarted from the editor side without a lock shared with the audio thread.
    std::atomic<float> meterGainMin { 1e10f };
    std::atomic<float> meterLevelMax { 0.0f };
    std::atomic<int32_t> meterCount { 0 };

    SpectTapIFace* tap = nullptr;
    int32_t tapSource = 0;
    bool pendingResetEvent = false;
};
