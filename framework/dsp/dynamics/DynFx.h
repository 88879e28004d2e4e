#pragma once
// The gate or compressor module a product graph inserts as one effect. It owns both
// dynamics engines (DynCFx, clean: block-rate gain from whole half-waves; DynVFx, vintage:
// per-sample gain) and runs one of them; every user parameter is forwarded to both, so the
// idle engine is always up to date, and a detector-mode change that needs the other engine
// cross-fades from one to the other. It adds a click-free enable, keeps the engines' level
// and gain history for the editor (bounded queue, its own lock), hands out meter readings
// and routes the side-chain key's spectrum tap to the running engine.
//
// A gate is a downward expander: below the threshold its level falls by the user ratio,
// with a soft knee and the gain floored at -144 dB; it always runs the clean engine.
// Main channels (at most two) come first in the input array, side-chain channels after.

#include "DynEvents.h"
#include "FxParam.h"
#include "InterpFx.h"

#include <atomic>
#include <cstdint>

class DynCFx;
class DynVFx;
class SpectTapIFace;
struct GainRamp;

class DynFx : public InterpFx, public DynEventI
{
public:
    static constexpr int maxChannels = 2;
    static constexpr int numKneeChoices = 3;
    static constexpr int numLookChoices = 7;

    /** Named "DynFxGate" or "DynFxComp"; enabled, clean engine, peak detector. The owner
        sets the side-chain channel count afterwards (setNumSideChain). */
    DynFx (float sampleRate, int channels, bool isGate);
    ~DynFx() override;

    void afterReset() override;
    void onSideChainChanged() override;
    void onInterpLengthChanged (uint64_t samples) override;
    void processInterp (float** in, float** out, uint64_t n) override;
    void processSteady (float** in, float** out, uint64_t n) override;
    /** Lands the cross-fade gains when a ramp is cut short (reset, finishInterp). */
    void endInterp() override;

    /** From the engines (audio thread, or the resetting thread for reset events). */
    void writeEvent (int64_t sampleCount, bool isReset, float level, float gain) override;

    /** The spectrum tap of the side-chain key; only the running engine holds it. */
    void setTap (SpectTapIFace* tap, int32_t source);
    void routeTap();

    /** Editor side, under the product container's lock: the running engine's largest level
        and smallest gain (dB) since the last successful read; false when no control block
        with data passed since. */
    bool readMeters (float& levelDb, float& gainDb);
    /** Moves up to maxCount of the oldest events to out; returns the number moved. */
    int readEvents (DynEvent* out, int maxCount);
    bool readEvent (DynEvent& out);
    void appendEvent (const DynEvent& event);
    /** Samples by which the history displays delay this module's events. */
    int32_t getEventDelay() const;

    static float kneeDbFromIndex (int index);
    static float lookaheadMsFromIndex (int index);

    bool isGateModule() const { return isGate; }
    bool isModuleEnabled() const { return enabled; }
    bool isCleanActive() const { return cleanActive; }
    DynCFx* getCleanEngine() const { return clean; }
    DynVFx* getVintageEngine() const { return vintage; }
    DynEventQueue& getEventQueue() { return events; }

    // In table order.
    FxParam cleanMode; // derived from "mode": the engine
    FxParam peakMode;  // derived from "mode": 1 peak, 0 mean square
    FxParam halfMode;  // derived from "mode": positive half-wave (vintage only)
    FxParam enable;    // two-phase
    FxParam mode;      // gate 0..1, compressor 0..4
    FxParam knee;      // choice 0..2: 12, 6, 0 dB
    FxParam thresh;    // dB
    FxParam ratio;     // user ratio
    FxParam gain;      // makeup dB
    FxParam mix;       // wet share
    FxParam attack;    // ms
    FxParam release;   // ms
    FxParam look;      // choice 0..6: 0, 1, 2, 5, 10, 20, 50 ms
    FxParam scMode;    // 0 internal, 1 internal filtered, 2 external, 3 external filtered
    FxParam scMon;     // side-chain monitor
    FxParam eqType;    // side-chain filter type
    FxParam eqFreq;    // Hz
    FxParam eqWidth;   // octaves

    static void onCleanModeChanged (Fx* owner, FxParam* record);
    static void beginEngineSwitch (Fx* owner);
    static void commitEngineSwitch (Fx* owner);
    static void onEnableChanged (Fx* owner, FxParam* record);
    static void beginEnableSwitch (Fx* owner);
    static void commitEnableSwitch (Fx* owner);
    static void onModeChanged (Fx* owner, FxParam* record);
    static void onPeakModeChanged (Fx* owner, FxParam* record);
    static void onHalfModeChanged (Fx* owner, FxParam* record);
    static void onKneeChanged (Fx* owner, FxParam* record);
    static void onLookChanged (Fx* owner, FxParam* record);
    static void onGainChanged (Fx* owner, FxParam* record);
    static void onEqTypeChanged (Fx* owner, FxParam* record);
    /** Forwards the record's value under its own name; eqFreq and eqWidth through the
        engines' filter lookup. */
    static void onForwardedChanged (Fx* owner, FxParam* record);

private:
    bool hasMemory() const { return memoryOk; }
    /** The engine the "mode" value asks for: clean for modes 0 and 1. */
    bool wantsClean() const;
    Fx* activeEngine() const;
    Fx* inactiveEngine() const;
    void forward (const char* cleanName, const char* vintageName, float value);
    void resetEngine (bool cleanOne);
    void switchEngineAtOnce();

    DynEventQueue events; // before the engines, which write reset events while constructed
    DynCFx* clean = nullptr;
    DynVFx* vintage = nullptr;
    bool isGate;
    bool enabled = true;
    std::atomic<bool> cleanActive { true }; // switched on the audio thread, read by meter readers
    bool switchingEnable = false;
    bool enableTarget = true;
    bool memoryOk = false;
    uint64_t scratchLength = 0;
    float* scratch[Fx::maxChannels] = {};
    GainRamp* fadeOutRamp = nullptr;
    GainRamp* fadeInRamp = nullptr;
    SpectTapIFace* tap = nullptr;
    int32_t tapSource = 0;
};
