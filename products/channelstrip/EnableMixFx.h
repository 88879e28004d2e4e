#pragma once
// Wraps an effect with a click-free on/off switch and a dry/wet mix. Switching on fades the
// child's input in from silence while the dry signal fades to 1 - mix; switching off fades
// to the dry signal and then resets the child, so it restarts clean.

#include "FxParam.h"
#include "InterpFx.h"

#include <cstdint>

struct GainRamp;

class EnableMixFx : public InterpFx
{
public:
    static constexpr uint64_t blockLength = 256;
    static constexpr uint64_t rampLength = 128;

    /** Takes ownership of child (not null), which must come from kvNew. */
    explicit EnableMixFx (Fx* child);
    ~EnableMixFx() override;

    /** Its own parameters first, then the child's. */
    FxParam* findParam (const char* paramName) override;
    void processInterp (float** in, float** out, uint64_t n) override;
    void processSteady (float** in, float** out, uint64_t n) override;
    /** Resets the child and lands the ramps on their targets. */
    void resetState() override;

    Fx* child() const { return childFx; }
    bool isSwitchedOn() const { return enabled; }

    FxParam mix;
    FxParam enable;

    static void onMixChanged (Fx* owner, FxParam* record);
    static void onEnableChanged (Fx* owner, FxParam* record);
    static void beginEnableSwitch (Fx* owner);
    static void commitEnableSwitch (Fx* owner);

private:
    void runChild (float** in, float** out, uint64_t n);
    bool hasMemory() const;
    float currentMix() const;

    Fx* childFx;
    bool enabled = false;
    GainRamp* dryRamp = nullptr;
    GainRamp* inputFadeRamp = nullptr;
    GainRamp* wetRamp = nullptr;
    float* dryBuffers[maxChannels] = {};
};
