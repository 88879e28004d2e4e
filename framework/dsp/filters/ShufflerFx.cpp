/*
 * Mixes two channels through a 2x2 matrix of ramped gains, or copies them while bypassed. A bypass
 * change queues two callbacks: the first retargets the gains and starts interpolation, the second
 * records the state that steady blocks go by. Interpolated blocks run through the matrix in both
 * switching directions, and the end of interpolation lands the gains on their targets.
 */
#include "ShufflerFx.h"

#include "GainRamp.h"
#include "KvAlloc.h"
#include "VectorOps.h"

#include <algorithm>
#include <cmath>

ShufflerFx::ShufflerFx (float rate, float v)
    : InterpFx (rate, 2, 2, ""), matrixGain (std::isfinite (v) ? v : 1.0f)
{
    g00 = GainRamp::create (1);
    g01 = GainRamp::create (1);
    g10 = GainRamp::create (1);
    g11 = GainRamp::create (1);
    tmp0 = kvAllocArray<float> (blockLength);
    tmp1 = kvAllocArray<float> (blockLength);

    // Control blocks are as long as the scratch buffers, so one block fits them in a single pass.
    setControlBlockLength (blockLength);
    useControlBlocks = true;
    setInterpLength (blockLength);

    // The callback runs now, before the effect is running, so the switch settles at once.
    FxParam::init (&bypass, this, "bypass", 0.0f, 1.0f, 1.0f, &ShufflerFx::onBypassChanged, true);
}

ShufflerFx::~ShufflerFx()
{
    GainRamp::destroy (g00);
    GainRamp::destroy (g01);
    GainRamp::destroy (g10);
    GainRamp::destroy (g11);
    kvFree (tmp0);
    kvFree (tmp1);
}

bool ShufflerFx::hasMemory() const
{
    // One missing gain or buffer rules out the matrix altogether; the pair is then copied.
    return g00 != nullptr && g01 != nullptr && g10 != nullptr && g11 != nullptr && tmp0 != nullptr && tmp1 != nullptr;
}

void ShufflerFx::onInterpLengthChanged (uint64_t samples)
{
    for (GainRamp* g : { g00, g01, g10, g11 })
        if (g != nullptr)
            g->setRampLength (samples);
}

void ShufflerFx::onBypassChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<ShufflerFx*> (owner);
    self->deferCallback (&ShufflerFx::beginBypassSwitch);
    self->deferCallback (&ShufflerFx::commitBypassSwitch);
}

void ShufflerFx::beginBypassSwitch (Fx* owner)
{
    auto* self = static_cast<ShufflerFx*> (owner);
    if (self->hasMemory())
    {
        const bool ramped = self->shouldDeferCallbacks();
        const bool through = self->bypass.getValue() != 0.0f;
        const float v = self->matrixGain;
        // Pass-through is the identity 1, 0, 0, 1 and the matrix is v, v, v, -v. The encoder's g11
        // therefore travels from 1 to -1 when the matrix comes in.
        self->g00->setTarget (through ? 1.0f : v, ramped);
        self->g01->setTarget (through ? 0.0f : v, ramped);
        self->g10->setTarget (through ? 0.0f : v, ramped);
        self->g11->setTarget (through ? 1.0f : -v, ramped);
    }
    // Started even without memory, when processInterp just copies.
    self->startInterp();
}

void ShufflerFx::commitBypassSwitch (Fx* owner)
{
    auto* self = static_cast<ShufflerFx*> (owner);
    self->bypassed = self->bypass.getValue() != 0.0f;
}

void ShufflerFx::endInterp()
{
    for (GainRamp* g : { g00, g01, g10, g11 })
        if (g != nullptr)
            g->finishRamp();
}

void ShufflerFx::processMatrix (const float* in0, const float* in1, float* out0, float* out1, uint64_t n)
{
    // Control blocks keep n within the buffers; the loop only guards direct callers.
    for (uint64_t done = 0; done < n;)
    {
        // A direct call with n = 300 runs as 128, 128 and 44 samples.
        const uint64_t m = std::min (n - done, blockLength);
        const float* x0[] = { in0 + done };
        const float* x1[] = { in1 + done };
        float* t0[] = { tmp0 };
        float* t1[] = { tmp1 };
        // Both sums are built in scratch, because in place a write to out0 would destroy the in0
        // that g10 still needs. The plain process call overwrites the scratch, so it has to come
        // before processAdd.
        g00->process (x0, t0, m);
        g01->processAdd (x1, t0, m);
        g11->process (x1, t1, m);
        g10->processAdd (x0, t1, m);
        copyFloats (out0 + done, tmp0, m);
        copyFloats (out1 + done, tmp1, m);
        done += m;
    }
}

void ShufflerFx::processInterp (float** in, float** out, uint64_t n)
{
    if (hasMemory())
        processMatrix (in[0], in[1], out[0], out[1], n);
    else
        copyChannels (out, in, 2, n);
}

void ShufflerFx::processSteady (float** in, float** out, uint64_t n)
{
    // Goes by the committed flag, as the parameter can already hold a value whose switch is still
    // queued.
    if (bypassed || ! hasMemory())
        copyChannels (out, in, 2, n);
    else
        processMatrix (in[0], in[1], out[0], out[1], n);
}
