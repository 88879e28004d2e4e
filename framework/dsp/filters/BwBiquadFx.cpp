#include "BwBiquadFx.h"

#include "ButterworthTables.h"

#include <cmath>

BwBiquadFx::BwBiquadFx (float rate, int channels, const char* n) : BiquadFx (rate, channels, n)
{
    FxParam::init (&type, this, "type", 0.0f, 3.0f, 0.0f, &BwBiquadFx::onDesignChanged, true);
    FxParam::init (&width, this, "width", 0.01f, 5.0f, 1.0f, &BwBiquadFx::onDesignChanged, true);
    FxParam::init (&slope, this, "slope", 0.0f, 8.0f, 4.0f, &BwBiquadFx::onDesignChanged, true);
    FxParam::init (&freq, this, "freq", 20.0f, 20000.0f, 1000.0f, &BwBiquadFx::onDesignChanged, true);
}

void BwBiquadFx::onDesignChanged (Fx* owner, FxParam*)
{
    static_cast<BwBiquadFx*> (owner)->redesign();
}

void BwBiquadFx::redesign()
{
    const float t = type.getValue();
    const float f = freq.getValue();
    const float w = width.getValue();
    const float s = slope.getValue();

    // A NaN has no nearest grid point, and converting it to an integer is undefined.
    if (std::isnan (t) || std::isnan (f) || std::isnan (w) || std::isnan (s))
        return;

    // The parameter ranges keep t and s small, so the conversions cannot overflow.
    const auto* cascade = lookupBwBiquadCoeffs ((int32_t) t, getSampleRate(), f, w, (int32_t) std::lround (s));
    setDesignedCascade (cascade);
}
