#pragma once
// A 2x2 matrix on a stereo pair that turns left/right into sum/difference (matrix gain 1)
// or back (matrix gain 0.5), without filtering. Mid/side filter and EQ bands put one
// before and one after the band. Switching between the matrix and pass-through ramps all
// four gains over the interpolation length, so it never clicks.

#include "FxParam.h"
#include "InterpFx.h"

#include <cstdint>

struct GainRamp;

class ShufflerFx final : public InterpFx
{
public:
    static constexpr uint64_t blockLength = 128; // control blocks, interpolation length, buffers

    /** matrixGain: 1 for the encoder, 0.5 for the decoder (a non-finite value counts as 1).
        Starts bypassed and settled. */
    ShufflerFx (float sampleRate, float matrixGain);
    ~ShufflerFx() override;

    void onInterpLengthChanged (uint64_t samples) override;
    void processInterp (float** in, float** out, uint64_t n) override;
    void processSteady (float** in, float** out, uint64_t n) override;
    /** Lands the gains on their targets when a ramp is cut short (reset, finishInterp). */
    void endInterp() override;

    bool isBypassed() const { return bypassed; }
    float getMatrixGain() const { return matrixGain; }

    /** 0 applies the matrix; anything else (NaN included) passes the pair through. */
    FxParam bypass;

    static void onBypassChanged (Fx* owner, FxParam* record);
    static void beginBypassSwitch (Fx* owner);
    static void commitBypassSwitch (Fx* owner);

private:
    /** out0 = g00 in0 + g01 in1, out1 = g11 in1 + g10 in0, in place allowed. */
    void processMatrix (const float* in0, const float* in1, float* out0, float* out1, uint64_t n);
    bool hasMemory() const;

    float matrixGain;
    GainRamp* g00 = nullptr;
    GainRamp* g01 = nullptr;
    GainRamp* g10 = nullptr;
    GainRamp* g11 = nullptr;
    float* tmp0 = nullptr;
    float* tmp1 = nullptr;
    bool bypassed = false;
};
