#include "TpFx.h"

#include <cmath>
#include <cstring>

TpFx::TpFx (float rate, int numIn, int numOut, const char* n) : Fx (rate, numIn, numOut, n)
{
    FxParam::init (&bypass, this, "bypass", 0.0f, 1.0f, 0.0f, nullptr, false);
    FxParam::init (&outGain, this, "outGain", -24.0f, 24.0f, 0.0f, &TpFx::onGainChanged, true);
}

void TpFx::onGainChanged (Fx* owner, FxParam* record)
{
    static_cast<TpFx*> (owner)->gain = std::pow (10.0f, record->value / 20.0f);
}

void TpFx::process (float** in, float** out, uint64_t n)
{
    const bool bypassed = bypass.value >= 0.5f;
    for (int c = 0; c < numOut; ++c)
    {
        const float* src = in[c < numIn ? c : numIn - 1];
        float* dst = out[c];
        if (bypassed)
        {
            if (dst != src)
                std::memmove (dst, src, sizeof (float) * n);
        }
        else
        {
            for (uint64_t i = 0; i < n; ++i)
                dst[i] = src[i] * gain;
        }
    }
}
