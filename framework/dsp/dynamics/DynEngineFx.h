#pragma once
// The part the clean (DynCFx) and vintage (DynVFx) gate/compressor engines hold alike: the
// enable, side-chain monitor, mix and look-ahead records with their callbacks, the switch and
// mix gain ramps, the key and dry buffers, the look-ahead delay, the side-chain filter (and
// its parameter aliases), the spectrum tap and the event sink. Each engine allocates these in
// its own constructor and keeps its own detector, gain law, meters and enable cross-fade;
// this base frees them.

#include "FxParam.h"
#include "InterpFx.h"

#include <cstdint>

class DynEventI;
class ScBiquadFx;
class SpectTapIFace;
struct GainRamp;
struct MultiChannelDelay;

class DynEngineFx : public InterpFx
{
public:
    ~DynEngineFx() override;

    /** "eqType", "eqFreq", "eqWidth" (any case) are the side-chain filter's "type", "freq"
        and "width"; everything else is looked up in the own table. */
    FxParam* findParam (const char* paramName) override;

    /** The key is shown to tap (null: to nobody) under the given source number. */
    void setTap (SpectTapIFace* tap, int32_t source);
    void writeResetEvent();

    bool isGateEngine() const { return isGate; }
    bool isActive() const { return enabled; }
    bool isMonitoring() const { return monitoring; }
    int64_t getSampleCount() const { return sampleCount; }
    SpectTapIFace* getTap() const { return tap; }
    ScBiquadFx* getScFilter() const { return scFilter; }

    FxParam enable;    // 0..1, two-phase
    FxParam mix;       // wet share
    FxParam look;      // ms of look-ahead on the processed and dry-mix signal
    FxParam scMonitor; // "SC monitor", two-phase

    static void commitEnableSwitch (Fx* owner);
    static void onScMonitorChanged (Fx* owner, FxParam* record);
    static void beginScMonitorSwitch (Fx* owner);
    static void commitScMonitorSwitch (Fx* owner);
    static void onMixChanged (Fx* owner, FxParam* record);
    static void onLookChanged (Fx* owner, FxParam* record);

protected:
    /** name is also the tag of the reset event's log line. */
    DynEngineFx (float sampleRate, int channels, bool isGate, DynEventI* sink, const char* name);

    bool hasMemory() const { return memoryOk; }

    bool isGate;
    bool enabled = true;
    bool monitoring = false;
    bool memoryOk = false;
    uint64_t bufferLength = 0;

    MultiChannelDelay* lookDelay = nullptr;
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
    bool pendingResetEvent = false;

private:
    const char* tag;
};
