#pragma once
// The test product's graph: a bypass switch and an output gain in dB.

#include "Fx.h"

class TpFx : public Fx
{
public:
    TpFx (float sampleRate, int numIn, int numOut, const char* name);
    ~TpFx() override = default;

    void process (float** in, float** out, uint64_t n) override;
    void setBypassLatency (int samples) override { bypassLatency = samples; }

    FxParam bypass;
    FxParam outGain;
    int bypassLatency = 0;

private:
    float gain = 1.0f;
    static void onGainChanged (Fx* owner, FxParam* record);
};
