#pragma once
// The dynamics stage of one band: owns both band engines (Clean and Vintage) and a plain
// look-ahead delay for the band with its dynamics off, chooses which of the three is heard,
// silences the band when muted, and cross-fades between paths whenever the engine kind, the
// dynamics switch or the mute changes. Curve and timing parameters go to both engines, so
// either is ready when selected. Inputs: n band channels, then n key channels.
// At most 256 samples a call. Memory comes from the allocation hooks; processing never
// allocates. readGain and readLevel are the editor side's meters, taken without a lock.

#include "FxParam.h"
#include "InterpFx.h"

#include <atomic>
#include <cstdint>

class QxdCFx;
class QxdVFx;
struct GainRamp;
struct MultiChannelDelay;

/** Knee choices of a band: radius in dB and display name. */
struct QxdKneeType
{
    float radiusDb;
    const char* name;
};
constexpr int qxdKneeTypeCount = 3;
extern const QxdKneeType qxdKneeTypes[qxdKneeTypeCount];

class QxdFx : public InterpFx
{
public:
    static constexpr int maxChannels = 2;
    static constexpr uint64_t maxBlock = 256;

    /** Which pair of paths a transition cross-fades. */
    enum Routing : int32_t
    {
        cleanToVintage = 0,
        vintageToClean = 1,
        cleanToDelay = 2,
        delayToClean = 3,
        vintageToDelay = 4,
        delayToVintage = 5,
        cleanToSilence = 6,
        silenceToClean = 7,
        vintageToSilence = 8,
        silenceToVintage = 9,
        delayToSilence = 10,
        silenceToDelay = 11
    };

    QxdFx (float sampleRate, int channels, int band);
    ~QxdFx() override;

    void resetState() override;
    void onSideChainChanged() override;
    void onInterpLengthChanged (uint64_t samples) override;
    void processInterp (float** in, float** out, uint64_t n) override;
    void processSteady (float** in, float** out, uint64_t n) override;

    /** Midpoint (dB) of the selected engine's smallest and largest gain since the last read;
        false (outDb untouched) when nothing was processed since. Resets the trackers. */
    bool readGain (float& outDb);
    /** The selected engine's largest detector level (dB, floor -144) since the last read. */
    bool readLevel (float& outDb);

    int getBand() const { return band; }
    bool isMuted() const { return muted; }
    bool isDynEnabled() const { return enabled; }
    bool isClean() const { return clean.load (std::memory_order_relaxed); }
    int getRouting() const { return routing; }
    QxdCFx* getCleanFx() const { return cleanFx; }
    QxdVFx* getVintageFx() const { return vintageFx; }
    bool hasMemory() const { return memoryOk; }

    FxParam dynCMode;
    FxParam peakMode;
    FxParam mute;
    FxParam enable;
    FxParam mode;
    FxParam kneeType;
    FxParam thresh;
    FxParam ratio;
    FxParam hiGain;
    FxParam loGain;
    FxParam attack;
    FxParam release;
    FxParam look;

    static void onModeChanged (Fx* owner, FxParam* record);
    static void onKneeTypeChanged (Fx* owner, FxParam* record);
    static void onLookChanged (Fx* owner, FxParam* record);
    static void onForwarded (Fx* owner, FxParam* record);
    static void onDynCModeChanged (Fx* owner, FxParam* record);
    static void onMuteChanged (Fx* owner, FxParam* record);
    static void onEnableChanged (Fx* owner, FxParam* record);
    static void beginEngineSwitch (Fx* owner);
    static void commitEngineSwitch (Fx* owner);
    static void beginMuteSwitch (Fx* owner);
    static void commitMuteSwitch (Fx* owner);
    static void beginEnableSwitch (Fx* owner);
    static void commitEnableSwitch (Fx* owner);

private:
    void startTransition();
    void forward (const char* name, float value);
    /** Runs path 0 Clean, 1 Vintage, 2 plain delay from in to out (in place allowed). */
    void runPath (int path, float** in, float** out, uint64_t n);

    int32_t band;
    QxdCFx* cleanFx = nullptr;
    QxdVFx* vintageFx = nullptr;
    bool muted = false;
    bool enabled = true;
    std::atomic<bool> clean { false };
    int32_t routing = 0;
    MultiChannelDelay* plainDelay = nullptr;
    float* scratch[maxChannels] = {};
    GainRamp* oldPathRamp = nullptr;
    GainRamp* newPathRamp = nullptr;
    bool memoryOk = false;
};
