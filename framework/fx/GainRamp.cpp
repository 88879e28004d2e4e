/*
 * Multiplies channels by a gain that is either constant or moving in equal steps. setTarget only
 * works out the step and the sample count; the process calls consume that count over as many
 * blocks as it takes and then use the constant-gain loops. MidSideGain turns a stereo pair into
 * sum and difference, sends each through its own one-channel ramp and turns them back. Both types
 * are built in raw memory without field initialisers, so they have to come from their create
 * functions.
 */
#include "GainRamp.h"

#include "KvAlloc.h"
#include "VectorOps.h"

#include <algorithm>
#include <new>

GainRamp* GainRamp::create (int numChannels)
{
    void* memory = kvMalloc (sizeof (GainRamp));
    if (memory == nullptr)
        return nullptr;

    auto* ramp = new (memory) GainRamp;
    // The placement new leaves every field unset, so this has to run before any other call.
    ramp->init (numChannels);
    return ramp;
}

void GainRamp::destroy (GainRamp* ramp)
{
    kvFree (ramp);
}

void GainRamp::init (int channels)
{
    // processRamped keeps pointer arrays of maxChannels entries on the stack and relies on this
    // limit.
    numChannels = std::clamp (channels, 0, maxChannels);
    gain = 1.0f;
    step = 0.0f;
    // The target is read only while a ramp is running, so 0 beside a gain of 1 has no effect.
    target = 0.0f;
    rampLength = defaultRampLength;
    samplesLeft = 0;
}

void GainRamp::setGain (float g)
{
    gain = g;
    samplesLeft = 0;
}

void GainRamp::setTarget (float g, bool ramped)
{
    if (! ramped)
    {
        samplesLeft = 0;
        gain = g;
    }
    else if (rampLength != 0 && g != gain)
    {
        target = g;
        // Starts from the gain reached so far, so a new target in mid-ramp causes no jump but
        // takes the full length again. From 1 to 0 over 128 samples the step is -0.0078125.
        step = (g - gain) / (float) rampLength;
        samplesLeft = rampLength;
    }
    else
    {
        gain = g;
    }
}

// Ramps as much of the block as the ramp still covers and passes the rest on at constant gain:
// with 50 samples left and a block of 64, 50 are ramped and 14 use the target.
template <bool add>
void GainRamp::processRamped (const float* const* in, float* const* out, uint64_t n)
{
    const uint64_t m = std::min (samplesLeft, n);

    // Every channel accumulates the same sequence of additions, so they stay in step and
    // the last one leaves the gain the ramp has reached.
    float g = gain;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* src = in[ch];
        float* dst = out[ch];
        g = gain;
        for (uint64_t i = 0; i < m; ++i)
        {
            if constexpr (add)
                dst[i] += src[i] * g;
            else
                dst[i] = src[i] * g;
            // Stepped after use, so the first sample still has the old gain. A ramp from 0 to 1
            // over 4 samples applies 0, 0.25, 0.5 and 0.75, and the next sample gets 1.
            g += step;
        }
    }
    // Without channels the loop above never ran, so the gain is advanced here to keep the ramp in
    // time.
    if (numChannels == 0)
        for (uint64_t i = 0; i < m; ++i)
            g += step;

    gain = g;
    samplesLeft -= m;
    if (samplesLeft == 0)
        gain = target; // land exactly, whatever the rounding of the steps

    if (m == n)
        return;

    // The caller's pointer arrays are const, so the advanced pointers need arrays of their own.
    const float* restIn[maxChannels];
    float* restOut[maxChannels];
    for (int ch = 0; ch < numChannels; ++ch)
    {
        restIn[ch] = in[ch] + m;
        restOut[ch] = out[ch] + m;
    }
    if constexpr (add)
        processAddConstant (restIn, restOut, n - m);
    else
        processConstant (restIn, restOut, n - m);
}

void GainRamp::process (const float* const* in, float* const* out, uint64_t n)
{
    if (samplesLeft == 0)
        processConstant (in, out, n);
    else
        processRamped<false> (in, out, n);
}

void GainRamp::processAdd (const float* const* in, float* const* out, uint64_t n)
{
    if (samplesLeft == 0)
        processAddConstant (in, out, n);
    else
        processRamped<true> (in, out, n);
}

void GainRamp::processConstant (const float* const* in, float* const* out, uint64_t n) const
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* src = in[ch];
        float* dst = out[ch];
        // At unity a copy gives the same samples without the multiplication.
        if (gain == 1.0f)
        {
            copyFloats (dst, src, n);
        }
        else
        {
            for (uint64_t i = 0; i < n; ++i)
                dst[i] = src[i] * gain;
        }
    }
}

void GainRamp::processAddConstant (const float* const* in, float* const* out, uint64_t n) const
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* src = in[ch];
        float* dst = out[ch];
        for (uint64_t i = 0; i < n; ++i)
            dst[i] += src[i] * gain;
    }
}

//==============================================================================
MidSideGain* MidSideGain::create()
{
    void* memory = kvMalloc (sizeof (MidSideGain));
    if (memory == nullptr)
        return nullptr;

    auto* stage = new (memory) MidSideGain;
    stage->mid = GainRamp::create (1);
    stage->side = GainRamp::create (1);
    // Tested only after both attempts, because destroy reads both pointers and they are unset
    // until assigned.
    if (stage->mid == nullptr || stage->side == nullptr)
    {
        destroy (stage);
        return nullptr;
    }
    // Here the name means this struct's 256, which replaces the 128 that each GainRamp starts
    // with.
    stage->setRampLength (defaultRampLength);
    return stage;
}

void MidSideGain::destroy (MidSideGain* stage)
{
    if (stage == nullptr)
        return;

    GainRamp::destroy (stage->mid);
    GainRamp::destroy (stage->side);
    kvFree (stage);
}

// A ramp already running keeps its step and count; the new length applies from the next setTarget.
void MidSideGain::setRampLength (uint64_t samples)
{
    mid->setRampLength (samples);
    side->setRampLength (samples);
}

// The two gains add up to 1. This has to be called before the first process: with the initial
// gains of 1 the pair would come out doubled.
void MidSideGain::setWidth (float w, bool ramped)
{
    w = w > 0.0f ? std::min (w, 1.0f) : 0.0f; // NaN counts as 0
    mid->setTarget (1.0f - w, ramped);
    side->setTarget (w, ramped);
}

void MidSideGain::process (float* left, float* right, uint64_t n)
{
    // The sum and difference carry twice the mid and side; the gains 1 - w and w halve
    // them at the centre position, so the way back needs no further scaling.
    sumDiffScaled (left, right, 1.0f, n);
    // The address of the pointer serves as a one-entry channel array. At width 0.5, left 1 and
    // right 0 give sum 1 and difference 1, then 0.5 each, and finally 1 and 0 again.
    mid->process (&left, &left, n);
    side->process (&right, &right, n);
    sumDiffScaled (left, right, 1.0f, n);
}
