#pragma once
// Block-rate gate or compressor ("clean" engine): the key goes through the half-wave
// LevelDetector, and a BlockGainComputer turns the level over the last four blocks of 1.5 ms
// into a gain with attack/release ballistics, ramped linearly across each block of the
// look-ahead-delayed signal; makeup and a dry/wet mix follow. Measuring whole half-waves
// keeps the gain free of low-frequency ripple. Key selection, side-chain filter, monitor and
// spectrum tap work as in DynVFx, except that a key-source change takes effect at the next
// block without a cross-fade.
// At most two channels. Memory comes from the allocation hooks; processing never allocates.

#include "FxParam.h"
#include "InterpFx.h"

#include <atomic>
#include <cstdint>

class DynEventI;
class ScBiquadFx;
class SpectTapIFace;
struct BlockGainComputer;
struct GainRamp;
struct LevelDetector;
struct MultiChannelDelay;

class DynCFx : public InterpFx
{
public:
    static constexpr int maxChannels = 2;
    static constexpr float floorDb = -144.0f;
    static constexpr float blockMs = 1.5f;

    /** sink may be null. Enabled, not monitoring, internal key, peak detector. */
    DynCFx (float sampleRate, int channels, bool isGate, DynEventI* sink);
    ~DynCFx() override;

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

    /** The wet path of one block (at most one control block): key, detector, look-ahead,
        block gain and makeup, mix. in holds the main channels followed by the side-chain. */
    virtual void processWet (float** in, float** out, uint64_t n);

    /** The key is shown to tap (null: to nobody) under the given source number. */
    void setTap (SpectTapIFace* tap, int32_t source);
    /** Largest level and smallest gain (dB) since the last successful read, then restarts
        them; false when no control block with data passed since. Editor side. */
    bool readMeters (float& levelDb, float& gainDb);
    void writeResetEvent();

    bool isGateEngine() const { return isGate; }
    bool isActive() const { return enabled; }
    bool isMonitoring() const { return monitoring; }
    int32_t getBlockLength() const { return blockLen; }
    int64_t getSampleCount() const { return sampleCount; }
    SpectTapIFace* getTap() const { return tap; }
    ScBiquadFx* getScFilter() const { return scFilter; }
    BlockGainComputer* getGainComputer() const { return gainComputer; }

    FxParam enable;    // 0..1, two-phase
    FxParam knee;      // dB
    FxParam thresh;    // dB
    FxParam ratio;     // user ratio; a gate's gain computer gets 1/ratio
    FxParam gain;      // makeup dB
    FxParam mix;       // wet share
    FxParam attack;    // ms
    FxParam release;   // ms
    FxParam look;      // ms of look-ahead on the processed and dry-mix signal
    FxParam mode;      // 1 peak, 0 mean square
    FxParam scMode;    // "SC mode", read at every block
    FxParam scMonitor; // "SC monitor", two-phase

    static void onEnableChanged (Fx* owner, FxParam* record);
    static void beginEnableSwitch (Fx* owner);
    static void commitEnableSwitch (Fx* owner);
    static void onScMonitorChanged (Fx* owner, FxParam* record);
    static void beginScMonitorSwitch (Fx* owner);
    static void commitScMonitorSwitch (Fx* owner);
    static void onKneeChanged (Fx* owner, FxParam* record);
    static void onThreshChanged (Fx* owner, FxParam* record);
    static void onRatioChanged (Fx* owner, FxParam* record);
    static void onGainChanged (Fx* owner, FxParam* record);
    static void onMixChanged (Fx* owner, FxParam* record);
    static void onAttackChanged (Fx* owner, FxParam* record);
    static void onReleaseChanged (Fx* owner, FxParam* record);
    static void onLookChanged (Fx* owner, FxParam* record);
    static void onModeChanged (Fx* owner, FxParam* record);

private:
    bool hasMemory() const { return memoryOk; }
    void selectKey (float* const* in, const float** key) const;
    /** processWet with the key given apart from the audio (the ramp keeps it unscaled). */
    void runWet (const float* const* in, const float* const* key, float* const* out, uint64_t n);
    /** The key alone into the key buffers (monitoring while disabled). */
    void processKeyOnly (float* const* in, uint64_t n);

    bool isGate;
    bool enabled = true;
    bool monitoring = false;
    bool memoryOk = false;
    int32_t blockLen;
    uint64_t bufferLength = 0;

    LevelDetector* detector = nullptr;
    MultiChannelDelay* lookDelay = nullptr;
    BlockGainComputer* gainComputer = nullptr;
    ScBiquadFx* scFilter = nullptr;

    float* keyBuf[Fx::maxChannels] = {};
    float* dryBuf[Fx::maxChannels] = {};
    float* dryMixBuf[Fx::maxChannels] = {};

    GainRamp* wetIn = nullptr;
    GainRamp* wetOut = nullptr;
    GainRamp* dry = nullptr;
    GainRamp* monitor = nullptr;
    GainRamp* mixWet = nullptr;
    GainRamp* mixDry = nullptr;

    SpectTapIFace* tap = nullptr;
    int32_t tapSource = 0;
    DynEventI* sink;
    int64_t sampleCount = 0;

    // Read and restarted from the editor side without a lock shared with the audio thread.
    std::atomic<float> meterMinGainDb { 0.0f };
    std::atomic<float> meterMaxLevel { floorDb };
    std::atomic<int32_t> meterCount { 0 };

    bool pendingResetEvent = false;
};
