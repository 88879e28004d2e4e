#pragma once
// Per-sample gate or compressor ("vintage" engine): a one-pole envelope detector on the key,
// a level-to-gain table lookup (no logarithm per sample), a one-pole gain smoother for attack
// and release, and the gain applied to the look-ahead-delayed signal, then makeup and a
// dry/wet mix. The key is the input or the side-chain input, optionally through a side-chain
// filter, and can be monitored. Enable, monitor and filtered/unfiltered key changes
// cross-fade over the interpolation length.
// At most two channels. Memory comes from the allocation hooks; processing never allocates.

#include "DynEngineFx.h"
#include "FxParam.h"
#include "MinMaxPair.h"

#include <atomic>
#include <cstdint>

class DynEventI;
struct EnvFollower;
struct GainRamp;
struct LogGainTable;

class DynVFx : public DynEngineFx
{
public:
    static constexpr int maxChannels = 2;
    static constexpr float floorDb = -144.0f; // lowest static gain, and the meters' silence

    /** sink may be null. Enabled, not monitoring, internal key, peak detector. */
    DynVFx (float sampleRate, int channels, bool isGate, DynEventI* sink);
    ~DynVFx() override;

    void onControlBlock() override;
    void resetState() override;
    void onInterpLengthChanged (uint64_t samples) override;
    void processInterp (float** in, float** out, uint64_t n) override;
    void processSteady (float** in, float** out, uint64_t n) override;
    /** Lands the switch gains when a ramp is cut short (reset, finishInterp). */
    void endInterp() override;

    /** Largest detector level and smallest gain (dB) since the last successful read, then
        restarts them; false when no control block with data passed since (or the last read
        took its values while it was being counted). Editor side. */
    bool readMeters (float& levelDb, float& gainDb);

    int32_t getScMode() const { return scMode; }

    // enable, mix, look and "SC monitor" are DynEngineFx's.
    FxParam knee;       // dB
    FxParam thresh;     // dB
    FxParam ratio;      // user ratio; a gate's curve uses 1/ratio
    FxParam makeupGain; // dB
    FxParam attack;     // ms, the gain falls
    FxParam release;    // ms, the gain rises
    FxParam peakMode;   // 1 peak, 0 mean square
    FxParam halfMode;   // with peakMode: positive half-wave only
    FxParam scModeParam; // "SC mode": 0 internal, 1 internal filtered, 2 external, 3 external filtered

    static void onEnableChanged (Fx* owner, FxParam* record);
    static void beginEnableSwitch (Fx* owner);
    static void onScModeChanged (Fx* owner, FxParam* record);
    static void beginScModeSwitch (Fx* owner);
    static void commitScModeSwitch (Fx* owner);
    static void onDetectorModeChanged (Fx* owner, FxParam* record);
    static void onCurveChanged (Fx* owner, FxParam* record);
    static void onMakeupChanged (Fx* owner, FxParam* record);
    static void onAttackChanged (Fx* owner, FxParam* record);
    static void onReleaseChanged (Fx* owner, FxParam* record);

private:
    struct Stats
    {
        float minimum;
        float maximum;
        int64_t count;

        void restart() { minimum = 1e10f; maximum = 0.0f; count = 0; }
        void take (const float* x, uint64_t n);
    };

    /** Key channels for this block: the side-chain when selected and present. */
    void selectKey (float* const* in, const float** key) const;
    void processKey (float* const* in, uint64_t n);
    void processGain (const float* const* in, float* const* out, uint64_t n);
    void rebuildTable();

    int32_t scMode = 0;
    float makeupLinear = 1.0f;

    LogGainTable* table = nullptr;
    EnvFollower* detector = nullptr;
    EnvFollower* gainSmoother = nullptr;
    GainRamp* makeup = nullptr;

    float* plainKeyBuf[Fx::maxChannels] = {};
    float* levelBuf = nullptr;
    bool curveDirty = true;

    GainRamp* filteredKey = nullptr;
    GainRamp* plainKey = nullptr;

    Stats levelStats {};
    Stats gainStats {};

    // Taken by the editor side without a lock shared with the audio thread: the smallest gain
    // and the largest level (linear) in one word, and the control blocks counted after them.
    CountedMinMax meterRange;
    // The detector kind of meterRange's level (peak: linear, else mean square), so that the
    // reader does not read the audio thread's parameter record.
    std::atomic<bool> meterLevelIsPeak { true };
};
