#pragma once
// The channel strip's equaliser: ten bands, then a low-pass and a high-pass filter, behind
// one switch that cross-fades the whole EQ in and out. It shows the spectrum analysers the
// signal entering its first band and leaving its last filter.

#include "BiquadKernels.h"
#include "FxParam.h"
#include "InterpFx.h"

#include <cstdint>

class ShufflerBwFx;
class ShufflerEq2Fx;
class SpectTapIFace;
struct GainRamp;

class Ov7EqFx : public InterpFx
{
public:
    static constexpr int numBands = 10;
    static constexpr int highPassIndex = 10;
    static constexpr int lowPassIndex = 11;
    static constexpr int numAddressable = 12;
    static constexpr uint64_t blockLength = 256; // control blocks, interpolation, scratch
    static constexpr uint64_t rampLength = 128;

    Ov7EqFx (float sampleRate, int channels);
    ~Ov7EqFx() override;

    void processSteady (float** in, float** out, uint64_t n) override;
    void processInterp (float** in, float** out, uint64_t n) override;
    void resetState() override;

    /** Tap source 0. */
    void setTap (SpectTapIFace* tapInterface);
    /** Bands 0..9, highPassIndex ("HPF"), lowPassIndex ("LPF"); null for any other index
        or an unknown name. */
    FxParam* findBandParam (int index, const char* paramName);

    ShufflerEq2Fx* getBand (int index) const { return index >= 0 && index < numBands ? bands[index] : nullptr; }
    ShufflerBwFx* getLowPass() const { return lowPass; }
    ShufflerBwFx* getHighPass() const { return highPass; }
    bool isEqOn() const { return enabled; }

    FxParam enable;
    SpectTapIFace* tap = nullptr;
    int32_t tapSource = 0;

    static void onEnableChanged (Fx* owner, FxParam* record);
    static void beginEnableSwitch (Fx* owner);
    static void commitEnableSwitch (Fx* owner);

private:
    void runBandChain (float** out, uint64_t n);
    bool hasMemory() const;

    ShufflerEq2Fx* bands[numBands] = {};
    ShufflerBwFx* lowPass = nullptr;
    ShufflerBwFx* highPass = nullptr;
    Fx* chain[numBands + 2] = {}; // processing order: bands, low-pass, high-pass
    BiquadStereoChain stereoChain;  // steady linked bands, run together in one pass
    GainRamp* dryRamp = nullptr;
    GainRamp* wetRamp = nullptr;
    bool switchingOn = false;
    bool enabled = false;
    int64_t scratchLength = (int64_t) blockLength;
    float* scratch[maxChannels] = {};
};
