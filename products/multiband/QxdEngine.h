#pragma once
// What the two band engines (Clean and Vintage) share: their nine parameters, the look-ahead
// delay of the band signal, and the enable switch, which cross-fades between the engine and
// the dry band (wetOut x engine (wetIn x in) + dry x in) and resets the engine when it goes
// off. Each engine supplies its processing body. Inputs: n band channels, then n key channels;
// at most 256 samples a call. Memory from the allocation hooks; processing never allocates.

#include "FxParam.h"
#include "InterpFx.h"

#include <cstdint>

struct GainRamp;
struct MultiChannelDelay;

class QxdEngine : public InterpFx
{
public:
    static constexpr int maxChannels = 2;
    static constexpr uint64_t maxBlock = 256;

    QxdEngine (float sampleRate, int channels, const char* name);
    ~QxdEngine() override;

    void onInterpLengthChanged (uint64_t samples) override;
    void processInterp (float** in, float** out, uint64_t n) override;
    void processSteady (float** in, float** out, uint64_t n) override;

    bool isEngineEnabled() const { return enabled; }
    bool hasMemory() const { return memoryOk; }

    // Registered by each engine, in this order, with its own callbacks.
    FxParam enable;
    FxParam knee;
    FxParam thresh;
    FxParam ratio;
    FxParam hiGain;
    FxParam loGain;
    FxParam attack;
    FxParam release;
    FxParam look;

protected:
    /** The engine on the main inputs (and the key) into the outputs; in place allowed. */
    virtual void processBody (float* const* in, float* const* out, uint64_t n) = 0;

    /** The key channels of a call: the side-chain channels, or the band itself without them. */
    void keyChannels (float* const* in, const float** key) const;

    static void onEnableChanged (Fx* owner, FxParam* record);
    static void onLookChanged (Fx* owner, FxParam* record);

    MultiChannelDelay* lookahead = nullptr;
    bool memoryOk = false; // the base's memory; engines add their own
    bool enabled = true;

private:
    static void beginEnableSwitch (Fx* owner);
    static void commitEnableSwitch (Fx* owner);

    float* scratch[maxChannels] = {};
    GainRamp* wetInRamp = nullptr;
    GainRamp* wetOutRamp = nullptr;
    GainRamp* dryRamp = nullptr;
};
