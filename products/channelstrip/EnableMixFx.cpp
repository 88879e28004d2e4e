/*
 * Wraps another effect and sums its output with the dry input, each through its own gain ramp. A
 * change of mix only moves the two ramp targets. A change of enable has two stages:
 * beginEnableSwitch aims the ramps and starts interpolation, then the deferred commitEnableSwitch
 * flips the enabled flag. That flag decides whether processSteady mixes or just passes the input
 * through.
 */
#include "EnableMixFx.h"

#include "GainRamp.h"
#include "KvAlloc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Takes ownership of child, which the destructor deletes; it must not be null, since its format is
// read before anything else.
EnableMixFx::EnableMixFx (Fx* child)
    : InterpFx (child->getSampleRate(), child->getNumIn(), child->getNumOut(), "EnableMixFx"), childFx (child)
{
    dryRamp = GainRamp::create (numOut);
    inputFadeRamp = GainRamp::create (numOut);
    wetRamp = GainRamp::create (numOut);
    for (GainRamp* r : { dryRamp, inputFadeRamp, wetRamp })
        if (r != nullptr)
            r->setRampLength (rampLength);
    for (int c = 0; c < numOut; ++c)
        dryBuffers[c] = kvAllocArray<float> (blockLength);

    // The graph sets its own interpolation length; until then one control block.
    setInterpLength (blockLength);
    setControlBlockLength (blockLength);
    useControlBlocks = true;

    FxParam::init (&mix, this, "mix", 0.0f, 1.0f, 1.0f, onMixChanged, true);
    FxParam::init (&enable, this, "enable", 0.0f, 1.0f, 1.0f, onEnableChanged, true);
}

EnableMixFx::~EnableMixFx()
{
    kvDelete (childFx);
    GainRamp::destroy (dryRamp);
    GainRamp::destroy (inputFadeRamp);
    GainRamp::destroy (wetRamp);
    for (float* b : dryBuffers)
        kvFree (b);
}

FxParam* EnableMixFx::findParam (const char* paramName)
{
    // Own names come first, so a child parameter called "mix" or "enable" cannot be reached
    // through here.
    if (FxParam* own = Fx::findParam (paramName))
        return own;
    return childFx->findParam (paramName);
}

float EnableMixFx::currentMix() const
{
    const float m = mix.getValue();
    // A NaN or infinite mix counts as fully wet; finite values are clamped, so 1.7 gives 1.
    return std::isfinite (m) ? std::min (std::max (m, 0.0f), 1.0f) : 1.0f;
}

void EnableMixFx::runChild (float** in, float** out, uint64_t n)
{
    childFx->processBlock (in, out, n);
}

bool EnableMixFx::hasMemory() const
{
    if (dryRamp == nullptr || inputFadeRamp == nullptr || wetRamp == nullptr)
        return false;
    for (int c = 0; c < numOut; ++c)
        if (dryBuffers[c] == nullptr)
            return false;
    return true;
}

void EnableMixFx::resetState()
{
    // A reset of the graph restarts every module clean, the wrapped one included.
    childFx->reset();
    if (hasMemory())
        for (GainRamp* r : { dryRamp, inputFadeRamp, wetRamp })
            r->finishRamp();
}

void EnableMixFx::processSteady (float** in, float** out, uint64_t n)
{
    // Bypass, also used when an allocation failed. Channels processed in place are skipped,
    // because memcpy must not get overlapping buffers.
    if (! enabled || ! hasMemory())
    {
        for (int c = 0; c < numOut; ++c)
            if (in[c] != out[c])
                std::memcpy (out[c], in[c], sizeof (float) * n);
        return;
    }

    n = std::min (n, blockLength); // control blocks guarantee it; the dry buffers rely on it
    // The dry copy has to be taken before the child runs: in and out may be the same buffers, and
    // the child would overwrite the input. With mix at 0.25 the sum is 0.75 of the input plus 0.25
    // of the child's output.
    dryRamp->process (in, dryBuffers, n);
    runChild (in, out, n);
    wetRamp->process (out, out, n);
    for (int c = 0; c < numOut; ++c)
        for (uint64_t i = 0; i < n; ++i)
            out[c][i] += dryBuffers[c][i];
}

// Runs the child whatever the enabled flag says, because a fade in either direction needs its
// output while the flag may still hold the old state.
void EnableMixFx::processInterp (float** in, float** out, uint64_t n)
{
    if (! hasMemory())
        return processSteady (in, out, n);
    n = std::min (n, blockLength);
    dryRamp->process (in, dryBuffers, n);
    // The faded input goes through the output buffers, so the caller's input stays untouched.
    inputFadeRamp->process (in, out, n);
    runChild (out, out, n);
    wetRamp->process (out, out, n);
    for (int c = 0; c < numOut; ++c)
        for (uint64_t i = 0; i < n; ++i)
            out[c][i] += dryBuffers[c][i];
}

void EnableMixFx::onMixChanged (Fx* owner, FxParam*)
{
    auto* fx = static_cast<EnableMixFx*> (owner);
    // While switched off the ramps must stay at full dry; the new mix is picked up by
    // beginEnableSwitch on the next enable.
    if (! fx->enabled || fx->dryRamp == nullptr || fx->wetRamp == nullptr)
        return;
    const bool ramped = fx->isRunning();
    const float m = fx->currentMix();
    fx->dryRamp->setTarget (1.0f - m, ramped);
    fx->wetRamp->setTarget (m, ramped);
}

void EnableMixFx::onEnableChanged (Fx* owner, FxParam*)
{
    auto* fx = static_cast<EnableMixFx*> (owner);
    beginEnableSwitch (owner);
    fx->deferCallback (commitEnableSwitch);
}

void EnableMixFx::beginEnableSwitch (Fx* owner)
{
    auto* fx = static_cast<EnableMixFx*> (owner);
    if (fx->dryRamp == nullptr || fx->wetRamp == nullptr || fx->inputFadeRamp == nullptr)
        return;
    const bool ramped = fx->shouldDeferCallbacks();
    if (fx->enable.getValue() != 0.0f)
    {
        // Switching on fades the child's input from 0 to 1 instead of its output, so the wet gain
        // can be set at once. With mix at 0.3, dry heads for 0.7 and wet is 0.3 from the start.
        const float m = fx->currentMix();
        fx->dryRamp->setTarget (1.0f - m, ramped);
        fx->wetRamp->setGain (m);
        fx->inputFadeRamp->setGain (0.0f);
        fx->inputFadeRamp->setTarget (1.0f, ramped);
    }
    else
    {
        // Switching off crossfades the outputs and leaves the input ramp alone, so the child keeps
        // getting signal while it fades out.
        fx->dryRamp->setTarget (1.0f, ramped);
        fx->wetRamp->setTarget (0.0f, ramped);
    }
    fx->startInterp();
}

void EnableMixFx::commitEnableSwitch (Fx* owner)
{
    auto* fx = static_cast<EnableMixFx*> (owner);
    fx->enabled = fx->enable.getValue() != 0.0f;
    // Cleared only once the flag is off, so that old delay or filter state does not sound at the
    // next enable; doing it in beginEnableSwitch would cut into the fade-out.
    if (! fx->enabled)
        fx->childFx->reset();
}
