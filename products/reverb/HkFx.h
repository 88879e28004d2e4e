#pragma once
// The root of the reverb's DSP graph: dry and wet (pre-)delays, early damping, early
// reflections with their diffuser, the late reverb, the envelope shaper, the ducker, width,
// the mix and output gains and the output meter, with the 28 parameter records the host
// table binds to. Bypass and the envelope enable switch in two steps (4 ms fades, then the
// commit); every gain change ramps over the same 4 ms while audio runs.
//
// Processing is in place on the outputs in control blocks of at most 256 samples, the length
// of the scratch buffers; nothing allocates after construction.

#include "BiquadDesign.h"
#include "EnvelopeShaper.h"
#include "EqObjInterp.h"
#include "FxParam.h"
#include "HkResponse.h"
#include "InterpFx.h"

#include <atomic>
#include <cstdint>

class DynVFx;
class HkDiff;
class HkLateFx;
struct EarlyReflections;
struct GainRamp;
struct HkDampingParams;
struct MidSideGain;
struct MultiChannelDelay;
struct PeakTracker;

class HkFx : public InterpFx
{
public:
    static constexpr uint64_t blockLength = 256;
    static constexpr float silenceDb = -144.0f;
    /** Beats per sync index: "Time" (free), whole, half, 1/4, 1/8 and 1/16 note. */
    static constexpr float syncBeats[6] { 0.0f, 4.0f, 2.0f, 1.0f, 0.5f, 0.25f };

    explicit HkFx (float sampleRate);
    ~HkFx() override;

    void update() override;
    void resetState() override;
    void onInterpLengthChanged (uint64_t samples) override;
    void processInterp (float** in, float** out, uint64_t n) override;
    void processSteady (float** in, float** out, uint64_t n) override;

    /** Audio thread: the host tempo; the envelope (and synced delays) follow at the next block. */
    void setTempo (double bpm);
    double getTempo() const { return tempo; }
    bool isTempoChanged() const { return tempoChanged; }

    // Editor-side reads (the container holds its lock around them).
    bool getOutputMeterDb (float& leftDb, float& rightDb);
    bool getEnvelopeMetersDb (float& inputDb, float& envelopeDb);
    bool getDuckerMetersDb (float& levelDb, float& gainDb);
    /** Taps of pattern clamp(index, 0, 12): times (seconds) times size, then gains; left
        channel first; at most 128 in all. */
    static int getPatternTaps (int patternIndex, float size, float* times, float* gains);
    /** values: loFreq, loGain, midGain, hiFreq, hiGain. */
    void getEarlyDampingDesigns (const float* values, BiquadDesign& low, BiquadDesign& high) const;
    /** response[i] = 10 log10 of both shelves' squared magnitude, -144 where not positive. */
    void computeEarlyDampingResponse (const float* values, float* response, const HkUnitPoint* points, int count) const;
    void getLateDecayCurve (const HkDampingParams& params, float* values, const HkUnitPoint* points, int count);

    /** The delay and envelope time law: free ms for sync 0, else beats of the tempo x scale. */
    static float getSyncedTimeMs (int sync, float freeMs, float scale, double tempo);
    static float getSyncBeats (int sync);

    FxParam* findDuckerParam (const char* name);
    HkLateFx* getLateFx() const { return late; }
    HkDiff* getDiffuser() const { return diff; }
    DynVFx* getDucker() const { return ducker; }
    EarlyReflections* getEarlyReflections() const { return early; }
    EnvelopeShaper& getEnvelope() { return envelope; }
    const EqObjInterp& getEarlyShelf (int k) const { return k == 0 ? lowShelf : highShelf; }
    MultiChannelDelay* getDryDelay() const { return dryLine; }
    MultiChannelDelay* getWetDelay() const { return wetLine; }
    bool isActive() const { return active; }
    bool isEnvelopeActive() const { return envActive; }

    // Records, in registration order.
    FxParam bypass { 0.0f, 1.0f, 0.0f };
    FxParam reflType { 0.0f, 12.0f, 0.0f };
    FxParam reflSize { 0.5f, 1.5f, 1.0f };
    FxParam edLoFreq { 20.0f, 640.0f, 200.0f };
    FxParam edLoGain { -24.0f, 0.0f, 0.0f };
    FxParam edMidGain { -24.0f, 0.0f, -6.0f };
    FxParam edHiFreq { 640.0f, 20000.0f, 2000.0f };
    FxParam edHiGain { -24.0f, 0.0f, -12.0f };
    FxParam envEnable { 0.0f, 1.0f, 0.0f };
    FxParam envThresh { -72.0f, 0.0f, -36.0f };
    FxParam envAttack { 1.0f, 2000.0f, 100.0f };
    FxParam envAttScale { 0.0f, 2.0f, 1.0f };
    FxParam envHold { 1.0f, 2000.0f, 100.0f };
    FxParam envHoldScale { 0.0f, 2.0f, 1.0f };
    FxParam envRelease { 1.0f, 2000.0f, 100.0f };
    FxParam envRelScale { 0.0f, 2.0f, 1.0f };
    FxParam envSync { 0.0f, 5.0f, 3.0f };
    FxParam dryDelay { 0.0f, 500.0f, 0.0f };
    FxParam dryDelaySync { 0.0f, 5.0f, 3.0f };
    FxParam dryDelayScale { 0.5f, 2.0f, 1.0f };
    FxParam wetDelay { 0.0f, 500.0f, 0.0f };
    FxParam wetDelaySync { 0.0f, 5.0f, 3.0f };
    FxParam wetDelayScale { 0.5f, 2.0f, 1.0f };
    FxParam wetMix { 0.0f, 1.0f, 0.5f };
    FxParam lateMix { 0.0f, 1.0f, 0.5f };
    FxParam outputGain { -24.0f, 24.0f, 0.0f };
    FxParam diffusion { 0.0f, 1.0f, 0.5f };
    FxParam width { 0.0f, 1.0f, 0.5f };

    static void onBypassChanged (Fx* owner, FxParam* record);
    static void beginBypassSwitch (Fx* owner);
    static void commitBypassSwitch (Fx* owner);
    static void onReflTypeChanged (Fx* owner, FxParam* record);
    static void onReflSizeChanged (Fx* owner, FxParam* record);
    static void setHkEDampParam (Fx* owner, FxParam* record);
    static void onEnvEnableChanged (Fx* owner, FxParam* record);
    static void beginEnvEnableSwitch (Fx* owner);
    static void commitEnvEnableSwitch (Fx* owner);
    static void onEnvThreshChanged (Fx* owner, FxParam* record);
    static void updateEnvelopeTimes (Fx* owner, FxParam* record);
    static void onDryDelayChanged (Fx* owner, FxParam* record);
    static void onWetDelayChanged (Fx* owner, FxParam* record);
    static void onWetMixChanged (Fx* owner, FxParam* record);
    static void onLateMixChanged (Fx* owner, FxParam* record);
    static void onOutputGainChanged (Fx* owner, FxParam* record);
    static void onDiffusionChanged (Fx* owner, FxParam* record);
    static void onWidthChanged (Fx* owner, FxParam* record);

    /** The law of the wet and late gains: cos((1 - x) pi / 2). */
    static float equalPowerGain (float x);

private:
    void setupDucker();
    void setGain (GainRamp* ramp, float gain);
    void resetStages();
    void applyDelay (MultiChannelDelay* line, const FxParam& freeMs, const FxParam& sync, const FxParam& scale);
    /** Early damping, reflections with diffuser and late reverb on the delayed input in out. */
    void runWetCore (float** out, uint64_t n);
    void runOutputStages (float** out, float** key, float** dry, uint64_t n);
    void meterOutput (float** out, uint64_t n);

    double tempo = 120.0;
    bool tempoChanged = false;
    bool active = true;
    bool envActive = false;
    bool bypassRampAtInput = false;

    HkLateFx* late = nullptr;
    EarlyReflections* early = nullptr;
    HkDiff* diff = nullptr;
    EqObjInterp lowShelf {};
    EqObjInterp highShelf {};
    MultiChannelDelay* wetLine = nullptr;
    MultiChannelDelay* dryLine = nullptr;
    GainRamp* earlyGain = nullptr;
    GainRamp* lateGain = nullptr;
    GainRamp* wetGain = nullptr;
    GainRamp* dryGain = nullptr;
    GainRamp* outGain = nullptr;
    EnvelopeShaper envelope {};
    PeakTracker* meter = nullptr;
    DynVFx* ducker = nullptr;
    MidSideGain* widthStage = nullptr;
    GainRamp* bypassDry = nullptr;
    GainRamp* bypassWet = nullptr;
    GainRamp* envUnshaped = nullptr;
    GainRamp* envShaped = nullptr;
    float* scratch[12] {}; // pairs: early, dry, bypass-dry, envelope curve, key, unshaped
    bool memoryOk = false;

    // Output meter, handed from the audio thread to the editor's read-and-clear.
    std::atomic<float> meterPeak[2] {};
    std::atomic<int64_t> meterCount { 0 };
};
