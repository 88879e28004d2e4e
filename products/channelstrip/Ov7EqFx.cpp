/*
 * Runs the equaliser bands, then a low-pass and a high-pass filter, and crossfades when the whole
 * section is switched on or off. In steady state the signal is copied to the output and filtered
 * in place if enabled. A change of enable queues beginEnableSwitch, which sets up the ramps, and
 * then commitEnableSwitch, which stores the new state. During the fade processInterp goes by
 * switchingOn, not enabled. Stages that could not be allocated are null and are skipped.
 */
#include "Ov7EqFx.h"

#include "GainRamp.h"
#include "KvAlloc.h"
#include "ShufflerBwFx.h"
#include "ShufflerEq2Fx.h"
#include "SpectTapIFace.h"

#include <algorithm>
#include <cstring>

Ov7EqFx::Ov7EqFx (float rate, int channels) : InterpFx (rate, channels, channels, "Ov7EqFx")
{
    for (ShufflerEq2Fx*& band : bands)
        band = kvNew<ShufflerEq2Fx> (rate, numOut);
    lowPass = kvNew<ShufflerBwFx> (rate, numOut, "LPF");
    highPass = kvNew<ShufflerBwFx> (rate, numOut, "HPF");
    if (FxParam* type = lowPass != nullptr ? lowPass->findParam ("type") : nullptr)
        type->setValue (0.0f);
    if (FxParam* type = highPass != nullptr ? highPass->findParam ("type") : nullptr)
        type->setValue (1.0f);

    for (int i = 0; i < numBands; ++i)
    {
        chain[i] = bands[i];
        if (bands[i] != nullptr)
            bands[i]->setStereoChain (&stereoChain);
    }
    // The two filters follow the bands, so positions from numBands on are not valid indices into
    // bands.
    chain[numBands] = lowPass;
    chain[numBands + 1] = highPass;

    dryRamp = GainRamp::create (numOut);
    wetRamp = GainRamp::create (numOut);
    for (GainRamp* r : { dryRamp, wetRamp })
        if (r != nullptr)
            r->setRampLength (rampLength);
    for (int c = 0; c < numOut; ++c)
        scratch[c] = kvAllocArray<float> ((size_t) scratchLength);

    setInterpLength (blockLength);
    setControlBlockLength (blockLength);
    // Control blocks keep a block within the scratch buffers, which processInterp depends on.
    useControlBlocks = true;

    FxParam::init (&enable, this, "enable", 0.0f, 1.0f, 1.0f, onEnableChanged, true);
}

Ov7EqFx::~Ov7EqFx()
{
    for (ShufflerEq2Fx* band : bands)
        kvDelete (band);
    kvDelete (lowPass);
    kvDelete (highPass);
    GainRamp::destroy (wetRamp);
    GainRamp::destroy (dryRamp);
    for (float* s : scratch)
        kvFree (s);
}

// The interface is not owned: the destructor leaves it alone. A new tap starts at source 0.
void Ov7EqFx::setTap (SpectTapIFace* tapInterface)
{
    tap = tapInterface;
    tapSource = 0;
}

FxParam* Ov7EqFx::findBandParam (int index, const char* paramName)
{
    Fx* target = nullptr;
    if (index >= 0 && index < numBands)
        target = bands[index];
    else if (index == highPassIndex)
        target = highPass;
    else if (index == lowPassIndex)
        target = lowPass;
    return target != nullptr ? target->findParam (paramName) : nullptr;
}

void Ov7EqFx::runBandChain (float** out, uint64_t n)
{
    if (tap != nullptr)
        tap->tap (tapSource, SpectTapIFace::kindPre, out, numOut, (int64_t) n);
    // Steady linked stereo bands hand their sections to the chain, which runs neighbours in one
    // pass (the same arithmetic, so the same output); anything else flushes it first.
    for (int k = 0; k < numBands + 2; ++k)
    {
        Fx* stage = chain[k];
        if (stage == nullptr)
            continue;
        // Testing k first keeps bands[k] within its array. The filters work on the samples
        // directly, so pending band sections must be applied before them.
        if (k >= numBands)
            stereoChain.flush();
        else if (bands[k]->offerSteady (out, n))
            continue;
        stage->processBlock (out, out, n);
    }
    // Applies sections still pending when no filter stage followed, so the post tap sees finished
    // samples.
    stereoChain.flush();
    if (tap != nullptr)
        tap->tap (tapSource, SpectTapIFace::kindPost, out, numOut, (int64_t) n);
}

void Ov7EqFx::processSteady (float** in, float** out, uint64_t n)
{
    for (int c = 0; c < numOut; ++c)
        if (in[c] != out[c])
            std::memcpy (out[c], in[c], sizeof (float) * n);
    if (enabled)
        runBandChain (out, n);
}

bool Ov7EqFx::hasMemory() const
{
    if (dryRamp == nullptr || wetRamp == nullptr)
        return false;
    for (int c = 0; c < numOut; ++c)
        if (scratch[c] == nullptr)
            return false;
    return true;
}

void Ov7EqFx::processInterp (float** in, float** out, uint64_t n)
{
    // Without ramps or scratch memory the switch happens without a fade.
    if (! hasMemory())
        return processSteady (in, out, n);
    n = std::min (n, (uint64_t) scratchLength); // control blocks guarantee it
    // The dry copy is taken first, because out may be the same buffer as in and is overwritten
    // below.
    dryRamp->process (in, scratch, n);
    if (switchingOn)
    {
        // Switching on fades the chain's input, so the filters start from silence; switching off
        // fades their output instead.
        wetRamp->process (in, out, n);
    }
    else
    {
        for (int c = 0; c < numOut; ++c)
            if (in[c] != out[c])
                std::memcpy (out[c], in[c], sizeof (float) * n);
    }

    runBandChain (out, n);

    if (! switchingOn)
        wetRamp->process (out, out, n);
    for (int c = 0; c < numOut; ++c)
        for (uint64_t i = 0; i < n; ++i)
            out[c][i] += scratch[c][i];
}

void Ov7EqFx::resetState()
{
    for (Fx* stage : chain)
        if (stage != nullptr)
            stage->reset();
    if (hasMemory())
    {
        // Ends any fade in progress, so no partial gain survives the reset.
        dryRamp->finishRamp();
        wetRamp->finishRamp();
    }
}

void Ov7EqFx::onEnableChanged (Fx* owner, FxParam*)
{
    auto* fx = static_cast<Ov7EqFx*> (owner);
    // Order matters: the fade has to be prepared before commitEnableSwitch stores the new state
    // and, on switch-off, clears the filters.
    fx->deferCallback (beginEnableSwitch);
    fx->deferCallback (commitEnableSwitch);
}

void Ov7EqFx::beginEnableSwitch (Fx* owner)
{
    auto* fx = static_cast<Ov7EqFx*> (owner);
    const bool ramped = fx->shouldDeferCallbacks();
    fx->startInterp();
    fx->switchingOn = fx->enable.getValue() != 0.0f;
    if (! fx->hasMemory())
        return;
    // The start gain is set before the target: switching on takes dry from 1 to 0 and wet from 0
    // to 1, switching off the reverse.
    fx->dryRamp->setGain (fx->switchingOn ? 1.0f : 0.0f);
    fx->dryRamp->setTarget (fx->switchingOn ? 0.0f : 1.0f, ramped);
    fx->wetRamp->setGain (fx->switchingOn ? 0.0f : 1.0f);
    fx->wetRamp->setTarget (fx->switchingOn ? 1.0f : 0.0f, ramped);
}

void Ov7EqFx::commitEnableSwitch (Fx* owner)
{
    auto* fx = static_cast<Ov7EqFx*> (owner);
    fx->enabled = fx->enable.getValue() != 0.0f;
    // Clears the filters' history once off, so the next switch-on does not begin with old signal.
    if (! fx->enabled)
        fx->resetState();
}
