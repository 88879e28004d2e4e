#pragma once
// Inverts the polarity of the channels selected by a bit mask. A new mask is never switched
// under a signal: the output fades to silence, the mask changes, and the output fades back.

#include "FxParam.h"
#include "InterpFx.h"

#include <cstdint>

struct GainRamp;

class PolarityFx : public InterpFx
{
public:
    static constexpr uint64_t fadeLength = 128;

    PolarityFx (float sampleRate, int channels);
    ~PolarityFx() override;

    void onInterpLengthChanged (uint64_t samples) override;
    void processInterp (float** in, float** out, uint64_t n) override;
    void processSteady (float** in, float** out, uint64_t n) override;

    int getMask() const { return mask; }
    GainRamp* getGainRamp() const { return gainRamp; }

    FxParam polarity; // bit c set inverts channel c

    static void onPolarityChanged (Fx* owner, FxParam* record);
    static void beginPolaritySwitch (Fx* owner);
    static void commitPolaritySwitch (Fx* owner);

private:
    void applyMask (float** in, float** out, uint64_t n) const;

    int32_t mask = 0;
    GainRamp* gainRamp = nullptr;
};
