/*
 * Negates the channels whose bit is set in mask, and hides a change of mask behind a gain ramp. A
 * new parameter value first aims the ramp at 0, and only the deferred commit writes the mask and
 * aims the ramp back at 1. Both processing paths apply the same mask; the interpolating one then
 * runs the ramp over the output.
 */
#include "PolarityFx.h"

#include "GainRamp.h"

#include <cstring>

PolarityFx::PolarityFx (float rate, int channels) : InterpFx (rate, channels, channels, "PolarityFx")
{
    gainRamp = GainRamp::create (numOut);
    setInterpLength (fadeLength);
    // One bit per channel: two channels give a top value of 3, which inverts both.
    const float maxMask = (float) ((1 << numOut) - 1);
    FxParam::init (&polarity, this, "polarity", 0.0f, maxMask, 0.0f, onPolarityChanged, true);
}

PolarityFx::~PolarityFx()
{
    GainRamp::destroy (gainRamp);
}

void PolarityFx::onInterpLengthChanged (uint64_t samples)
{
    if (gainRamp != nullptr)
        gainRamp->setRampLength (samples);
}

void PolarityFx::applyMask (float** in, float** out, uint64_t n) const
{
    // An unselected channel processed in place already holds its output, so only separate buffers
    // need the copy.
    for (int c = 0; c < numOut; ++c)
    {
        if ((mask >> c) & 1)
        {
            // Negation flips only the sign bit, so the inversion is exact (0 becomes -0).
            for (uint64_t i = 0; i < n; ++i)
                out[c][i] = -in[c][i];
        }
        else if (in[c] != out[c])
        {
            std::memcpy (out[c], in[c], sizeof (float) * n);
        }
    }
}

void PolarityFx::processSteady (float** in, float** out, uint64_t n)
{
    applyMask (in, out, n);
}

void PolarityFx::processInterp (float** in, float** out, uint64_t n)
{
    applyMask (in, out, n);
    if (gainRamp != nullptr)
        gainRamp->process (out, out, n);
}

void PolarityFx::onPolarityChanged (Fx* owner, FxParam*)
{
    beginPolaritySwitch (owner);
    static_cast<PolarityFx*> (owner)->deferCallback (commitPolaritySwitch);
}

void PolarityFx::beginPolaritySwitch (Fx* owner)
{
    auto* fx = static_cast<PolarityFx*> (owner);
    if (fx->gainRamp != nullptr)
        fx->gainRamp->setTarget (0.0f, fx->shouldDeferCallbacks());
    fx->startInterp();
}

void PolarityFx::commitPolaritySwitch (Fx* owner)
{
    auto* fx = static_cast<PolarityFx*> (owner);
    const float v = fx->polarity.getValue();
    // Truncation picks the mask (2.7 -> 2); NaN selects nothing.
    const int32_t requested = v >= 1.0f ? (int32_t) v : 0;
    // Bits beyond the channel count are dropped: with two channels, 5 becomes 1.
    fx->mask = requested & ((1 << fx->numOut) - 1);
    if (fx->gainRamp != nullptr)
        fx->gainRamp->setTarget (1.0f, fx->shouldDeferCallbacks());
    fx->startInterp();
}
