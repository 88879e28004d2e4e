#pragma once
// Block-rate gate or compressor ("clean" engine): the key goes through the half-wave
// LevelDetector, and a BlockGainComputer turns the level over the last four blocks of 1.5 ms
// into a gain with attack/release ballistics, ramped linearly across each block of the
// look-ahead-delayed signal; makeup and a dry/wet mix follow. Measuring whole half-waves
// keeps the gain free of low-frequency ripple. Key selection, side-chain filter, monitor and
// spectrum tap work as in DynVFx, except that a key-source change takes effect at the next
// block without a cross-fade.
// At most two channels. Memory comes from the allocation hooks; processing never allocates.

#include "DynEngineFx.h"
#include "FxParam.h"
#include "MinMaxPair.h"

#include <atomic>
#include <cstdint>

class DynEventI;
struct BlockGainComputer;
struct LevelDetector;

class DynCFx : public DynEngineFx
{
public:
    static constexpr int maxChannels = 2;
    static constexpr float floorDb = -144.0f;
    static constexpr float blockMs = 1.5f;

    /** sink may be null. Enabled, not monitoring, internal key, peak detector. */
    DynCFx (float sampleRate, int channels, bool isGate, DynEventI* sink);
    ~DynCFx() override;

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

    /** Largest level and smallest gain (dB) since the last successful read, then restarts
        them; false when no control block with data passed since (or the last read took its
        values while it was being counted). Editor side. */
    bool readMeters (float& levelDb, float& gainDb);

    int32_t getBlockLength() const { return blockLen; }
    BlockGainComputer* getGainComputer() const { return gainComputer; }

    // enable, mix, look and "SC monitor" are DynEngineFx's.
    FxParam knee;      // dB
    FxParam thresh;    // dB
    FxParam ratio;     // user ratio; a gate's gain computer gets 1/ratio
    FxParam gain;      // makeup dB
    FxParam attack;    // ms
    FxParam release;   // ms
    FxParam mode;      // 1 peak, 0 mean square
    FxParam scMode;    // "SC mode", read at every block

    static void onEnableChanged (Fx* owner, FxParam* record);
    static void beginEnableSwitch (Fx* owner);
    static void onKneeChanged (Fx* owner, FxParam* record);
    static void onThreshChanged (Fx* owner, FxParam* record);
    static void onRatioChanged (Fx* owner, FxParam* record);
    static void onGainChanged (Fx* owner, FxParam* record);
    static void onAttackChanged (Fx* owner, FxParam* record);
    static void onReleaseChanged (Fx* owner, FxParam* record);
    static void onModeChanged (Fx* owner, FxParam* record);

private:
    void selectKey (float* const* in, const float** key) const;
    /** processWet with the key given apart from the audio (the ramp keeps it unscaled). */
    void runWet (const float* const* in, const float* const* key, float* const* out, uint64_t n);
    /** The key alone into the key buffers (monitoring while disabled). */
    void processKeyOnly (float* const* in, uint64_t n);

    int32_t blockLen;

    LevelDetector* detector = nullptr;
    BlockGainComputer* gainComputer = nullptr;

    // Taken by the editor side without a lock shared with the audio thread: the smallest gain
    // and the largest level (dB) in one word, and the control blocks counted after them.
    CountedMinMax meterRange;
};
