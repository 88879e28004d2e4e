#pragma once
// The "Clean" dynamics engine of one band: its gain is decided once per 1.5 ms gain block
// from the peak of the key's half-wave segments (decisions on zero crossings), smoothed with
// attack and release, and ramped linearly across each block onto the band signal, which can
// be delayed by a look-ahead of up to 5 ms. Inputs: n band channels, then n key channels
// (the band itself serves as key when there is no side-chain). At most 256 samples a call.
// Memory comes from the allocation hooks; processing never allocates.

#include "FxParam.h"
#include "InterpFx.h"

#include <cstdint>

struct GainRamp;
struct LevelDetector;
struct MultiChannelDelay;
struct QxdBlockGain;

class QxdCFx : public InterpFx
{
public:
    static constexpr int maxChannels = 2;
    static constexpr uint64_t maxBlock = 256;

    QxdCFx (float sampleRate, int channels);
    ~QxdCFx() override;

    void resetState() override;
    void onInterpLengthChanged (uint64_t samples) override;
    void processInterp (float** in, float** out, uint64_t n) override;
    void processSteady (float** in, float** out, uint64_t n) override;

    /** Smallest and largest block gain (dB) since the last read; false when none. Resets. */
    bool readGainRange (float& minDb, float& maxDb);
    /** Smallest (above the floor) and largest block level (dB) since the last read; false when
        nothing was processed. Resets. */
    bool readLevelRange (float& minDb, float& maxDb);
    /** The band container's meters: the same trackers, read as the container needs them. */
    QxdBlockGain* getBlockGain() const { return blockGain; }
    uint64_t getBlockLength() const { return blockLength; }
    bool isEngineEnabled() const { return enabled; }
    bool hasMemory() const { return memoryOk; }

    FxParam enable;
    FxParam knee;
    FxParam thresh;
    FxParam ratio;
    FxParam hiGain;
    FxParam loGain;
    FxParam attack;
    FxParam release;
    FxParam look;

private:
    static void onEnableChanged (Fx* owner, FxParam* record);
    static void beginEnableSwitch (Fx* owner);
    static void commitEnableSwitch (Fx* owner);
    static void onCurveChanged (Fx* owner, FxParam* record);
    static void onAttackChanged (Fx* owner, FxParam* record);
    static void onReleaseChanged (Fx* owner, FxParam* record);
    static void onLookChanged (Fx* owner, FxParam* record);

    void processBody (float* const* in, float* const* out, uint64_t n);

    bool enabled = true;
    bool memoryOk = false;
    uint64_t blockLength;
    LevelDetector* detector = nullptr;
    MultiChannelDelay* lookahead = nullptr;
    QxdBlockGain* blockGain = nullptr;
    float* scratch[maxChannels] = {};
    GainRamp* wetInRamp = nullptr;
    GainRamp* wetOutRamp = nullptr;
    GainRamp* dryRamp = nullptr;
};
