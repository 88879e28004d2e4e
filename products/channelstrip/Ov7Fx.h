#pragma once
// The channel strip's signal path: polarity, five modules in a user-chosen order (gate,
// tube, EQ, transient shaper, compressor), then pan, width, output gain and an optional
// brick-wall limiter, with meters at both ends. Switching the whole strip or the limiter
// cross-fades over one interpolation; while switched off the input passes through a delay
// equal to the latency the host was told. It also owns the two spectrum analysers the
// modules feed through SpectTapIFace.

#include "Fx.h"
#include "FxParam.h"
#include "InterpFx.h"
#include "LevelMeters.h"
#include "SpectTapIFace.h"

#include <cstdint>

class DynFx;
class EnableMixFx;
class Ov7EqFx;
class PolarityFx;
class Spect;
class TubeSatFx;
struct GainRamp;
struct MidSideGain;
struct MultiChannelDelay;
struct OutputLimiter;
struct StereoWidth;

class Ov7Fx : public InterpFx, public SpectTapIFace
{
public:
    static constexpr int numSlots = 5;
    static constexpr int numModules = 5;

    /** Route codes, as the "routeN" values select them. */
    enum RouteCode : int32_t
    {
        routeGate = 0,
        routeTube = 1,
        routeEq = 2,
        routeTrans = 3,
        routeComp = 4
    };

    /** Tap sources of the analysers. */
    enum TapSource : int32_t
    {
        tapEq = 0,
        tapComp = 1,
        tapGate = 2
    };

    Ov7Fx (float sampleRate, int channels, int outputs);
    ~Ov7Fx() override;

    /** "EQ enable" and "polarity" (any case) reach the EQ's and the polarity effect's
        records; anything else the graph's own table. The five "routeN" records share a
        name: bind them by position (getRouteParam). */
    FxParam* findParam (const char* paramName) override;
    void setBypassLatency (int samples) override;
    void update() override;
    void resetState() override;
    void onSideChainChanged() override;
    void onInterpLengthChanged (uint64_t samples) override;
    void processSteady (float** in, float** out, uint64_t n) override;
    void processInterp (float** in, float** out, uint64_t n) override;

    void tap (int32_t source, int32_t kind, const float* const* chans, int32_t numChannels, int64_t n) override;

    //==============================================================================
    // Reads and settings for the container, which serialises them under its own lock.

    /** Route code -> module; null for any other code. */
    Fx* getModule (int routeCode) const;
    /** EQ band 0..9, 10 "HPF", 11 "LPF". */
    FxParam* findEqParam (int band, const char* paramName);
    /** 0 gate, 1 compressor. */
    FxParam* findDynParam (int which, const char* paramName);
    FxParam* findTubeParam (const char* paramName);
    FxParam* findTransParam (const char* paramName);
    FxParam* getRouteParam (int slot) { return slot >= 0 && slot < numSlots ? &route[slot] : nullptr; }

    Ov7EqFx* getEq() const { return eq; }
    DynFx* getGate() const { return gate; }
    DynFx* getComp() const { return comp; }
    EnableMixFx* getTransientWrapper() const { return transient; }
    TubeSatFx* getTube() const { return tube; }
    PolarityFx* getPolarity() const { return polarityFx; }
    OutputLimiter* getLimiter() const { return limiter; }
    MultiChannelDelay* getBypassDelay() const { return bypassDelay; }

    /** kind 1 pre, 2 post; null for any other kind. */
    Spect* getSpect (int kind) const;
    void setTapSource (int32_t source) { tapSource.store (source, std::memory_order_relaxed); }
    int32_t getTapSource() const { return tapSource.load (std::memory_order_relaxed); }
    void setTapKinds (int32_t kinds) { tapKinds.store (kinds, std::memory_order_relaxed); }
    int32_t getTapKinds() const { return tapKinds.load (std::memory_order_relaxed); }
    void setTapping (bool on) { tapping.store (on, std::memory_order_relaxed); }
    bool isTapping() const { return tapping.load (std::memory_order_relaxed); }

    /** Each read writes its numOut values only when its own meter has something new (false
        otherwise, the values untouched); the peak reads clear with clearPeak. */
    bool readInputPeak (float* peakDb, bool clearPeak);
    bool readInputRms (float* rmsDb);
    bool readOutputPeak (float* peakDb, bool clearPeak);
    bool readOutputRms (float* rmsDb);
    /** Both of one end: true when either is new; each array is written only when its own
        meter is. */
    bool readInputMeters (float* peakDb, float* rmsDb, bool clearPeak);
    bool readOutputMeters (float* peakDb, float* rmsDb, bool clearPeak);

    bool isActive() const { return active; }
    bool isLimiterOn() const { return limiterOn; }
    bool isRouteValid() const { return routeValid; }
    int32_t getResolvedRoute (int slot) const { return slot >= 0 && slot < numSlots ? resolvedRoute[slot] : -1; }
    int64_t getScratchLength() const { return scratchLength; }

    // In registration order.
    FxParam outGain;
    FxParam bypass;
    FxParam limitEnable;
    FxParam limitCeiling;
    FxParam pan;
    FxParam width;
    FxParam route[numSlots];
    FxParam eqEnable;
    FxParam gateEnable;
    FxParam compEnable;
    FxParam transEnable;
    FxParam tubeEnable;

    static void onOutGainChanged (Fx* owner, FxParam* record);
    static void onBypassChanged (Fx* owner, FxParam* record);
    static void onLimitEnableChanged (Fx* owner, FxParam* record);
    static void onLimitCeilingChanged (Fx* owner, FxParam* record);
    static void onPanChanged (Fx* owner, FxParam* record);
    static void onWidthChanged (Fx* owner, FxParam* record);
    static void onRouteChanged (Fx* owner, FxParam* record);
    static void onModuleEnableChanged (Fx* owner, FxParam* record);
    static void beginBypassSwitch (Fx* owner);
    static void commitBypassSwitch (Fx* owner);
    static void beginLimiterSwitch (Fx* owner);
    static void commitLimiterSwitch (Fx* owner);
    static void disableModules (Fx* owner);
    static void applyRoute (Fx* owner);

    void applyModuleEnables();

private:
    /** Module index in the enable order: EQ, gate, compressor, transient, tube. */
    void applyModuleEnable (int index);
    FxParam* moduleEnableRecord (int index) const;
    bool hasMemory() const { return memoryOk; }
    /** Copies the main inputs to the outputs and lists the outputs then the side-chain inputs. */
    void prepareChannels (float** in, float** out, uint64_t n, float** chans);
    void runModulesAndStereo (float** chans, uint64_t n);

    Ov7EqFx* eq = nullptr;
    EnableMixFx* transient = nullptr;
    TubeSatFx* tube = nullptr;
    DynFx* gate = nullptr;
    DynFx* comp = nullptr;
    StereoWidth* panStage = nullptr;
    MidSideGain* widthStage = nullptr;
    PeakMeter inPeak {};
    RmsMeter inRms {};
    PeakMeter outPeak {};
    RmsMeter outRms {};
    GainRamp* outGainRamp = nullptr;
    OutputLimiter* limiter = nullptr;
    MultiChannelDelay* bypassDelay = nullptr;
    PolarityFx* polarityFx = nullptr;
    Spect* preSpect = nullptr;
    Spect* postSpect = nullptr;
    GainRamp* dryRamp = nullptr;
    GainRamp* wetRamp = nullptr;
    GainRamp* unlimitedRamp = nullptr;
    GainRamp* limitedRamp = nullptr;

    // Set under the container lock by the editor, read by tap on the audio thread.
    std::atomic<int32_t> tapSource { 0 };
    std::atomic<int32_t> tapKinds { kindPre };
    std::atomic<bool> tapping { false };
    bool active = true;
    bool limiterOn = true;
    bool switchingOn = false;
    bool limiterSwitchingOn = false;
    bool memoryOk = false;
    bool routeDirty = false;
    bool routeValid = false;
    bool metersOk = false;
    int64_t scratchLength = 0;
    float* scratchA[maxChannels] = {};
    float* scratchB[maxChannels] = {};
    int32_t resolvedRoute[numSlots] = { -1, -1, -1, -1, -1 };
};
