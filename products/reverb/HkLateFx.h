#pragma once
// The late-reverb stage: owns a hall and a plate algorithm (48 kHz or 192 kHz variants by the
// sample rate), runs one of them at a time in one shared circular buffer, and switches
// between them with a fade: the old algorithm's output fades out while the plain input fades
// in, the new algorithm starts from an empty buffer, and its input fades in while the plain
// input fades out. The ten late parameters are forwarded by name to the running algorithm.
// The graph's thread switches the running algorithm; the editor learns which one runs (its
// damping and decay displays use only the algorithm's fixed tables) through an atomic pointer.

#include "HkLateClassFx.h"
#include "InterpFx.h"

#include <atomic>

struct GainRamp;

class HkLateFx : public InterpFx, public HkLateParams
{
public:
    explicit HkLateFx (float sampleRate);
    ~HkLateFx() override;

    void resetState() override;
    void onInterpLengthChanged (uint64_t samples) override;
    void processInterp (float** in, float** out, uint64_t n) override;
    void processSteady (float** in, float** out, uint64_t n) override;

    HkLateClassFx* getCurrentAlgorithm() const { return current.load (std::memory_order_acquire); }
    HkLateClassFx* getHall() const { return hall; }
    HkLateClassFx* getPlate() const { return plate; }
    void getDecayCurve (const HkDampingParams& params, float* values, const HkUnitPoint* points, int count);
    int32_t getBufferSize() const { return bufferSize; }
    uint64_t getRampLength() const { return rampLength; }
    bool isFadingIn() const { return fadeIn; }

    static void applyToAlgorithm (Fx* owner, FxParam* record);
    static void onTypeChanged (Fx* owner, FxParam* record);
    static void beginTypeSwitch (Fx* owner);
    static void switchAlgorithm (Fx* owner);
    static void endTypeSwitch (Fx* owner);

    FxParam type;

private:
    HkLateClassFx* hall = nullptr;
    HkLateClassFx* plate = nullptr;
    std::atomic<HkLateClassFx*> current { nullptr };
    float* buffer = nullptr;
    int32_t bufferSize = 0;
    GainRamp* passRamp = nullptr;
    GainRamp* lateRamp = nullptr;
    bool fadeIn = false;
    uint64_t rampLength = 0;
    float* scratch[2] {};
    uint64_t scratchLength = 0;
};
