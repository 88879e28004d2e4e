/*
 * Implements a delay line whose three reading kinds sit behind function pointers in the record.
 * init picks one set of operations from the flags, allocates the ring and, for cubic mode, the
 * weights, and then sets the first delay through the installed pointer. process and tick write a
 * sample, read behind it and move a running glide on by one step; read leaves the ring and the
 * glide untouched. setDelay starts a glide of rampLength samples, or acts at once when that length
 * is 0. release clears the pointers, so a record needs init again before further use.
 */
#include "FracDelay.h"

#include "KvAlloc.h"
#include "KvUtils.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// Shared by all delays with flagAltHooks. A ring is freed through whatever hook is set at that
// time, so the pair must not change while such rings exist.
void* (*altAlloc) (size_t) = nullptr;
void (*altFree) (void*) = nullptr;

float* allocRing (int32_t flags, int32_t size)
{
    const size_t bytes = sizeof (float) * (size_t) size;
    if ((flags & FracDelay::flagAltHooks) == 0)
        return static_cast<float*> (kvCalloc (bytes));
    void* memory = altAlloc != nullptr ? altAlloc (bytes) : std::malloc (bytes);
    // malloc does not clear its memory and a hook need not either, but the ring has to start
    // silent.
    if (memory != nullptr)
        std::memset (memory, 0, bytes);
    return static_cast<float*> (memory);
}

void freeRing (int32_t flags, float* ring)
{
    if ((flags & FracDelay::flagAltHooks) == 0)
        kvFree (ring);
    else if (altFree != nullptr)
        altFree (ring);
    else
        std::free (ring);
}

// Keeps writePos in 0..size - 1, pointing at the slot to be filled next, which is also the oldest
// sample.
inline void write (FracDelay* d, float x)
{
    d->buffer[d->writePos] = x;
    if (++d->writePos == d->size)
        d->writePos = 0;
}

/** The sample k samples old, after a write. */
inline float aged (const FracDelay* d, int32_t k)
{
    // k = 0 is the newest sample. With size 8 and writePos 0 the index is -1, which the mask turns
    // into 7.
    return d->buffer[(d->writePos - 1 - k) & d->mask];
}

// The setters keep delays from going negative, so the cast rounds down and frac is the part from 0
// up to 1. To be called after each change of delay, as the reads use only whole and frac.
inline void splitDelay (FracDelay* d)
{
    d->whole = (int32_t) d->delay;
    d->frac = d->delay - (float) d->whole;
}

//==============================================================================
// Integer mode

void intSetDelayNow (FracDelay* d, float value)
{
    // Rounds to the nearest whole sample: 2.4 becomes 2 and 2.5 becomes 3. frac is then 0, so the
    // reads outside a glide can do without interpolation.
    d->delay = value < 0.0f ? 0.0f : std::trunc (value + 0.5f);
    d->whole = (int32_t) d->delay;
    d->frac = 0.0f;
    d->remaining = 0;
}

void intSetDelay (FracDelay* d, float value)
{
    if (d->rampLength == 0)
    {
        intSetDelayNow (d, value);
        return;
    }
    // The target is rounded before the step is derived, so a glide ends on a whole sample. From 10
    // to 14 over 8 samples the step is 0.5, and the positions between are interpolated.
    d->target = value < 0.0f ? 0.0f : std::trunc (value + 0.5f);
    d->remaining = d->rampLength;
    d->step = (d->target - d->delay) / (float) d->rampLength;
}

inline float linearRead (const FracDelay* d)
{
    return (1.0f - d->frac) * aged (d, d->whole) + d->frac * aged (d, d->whole + 1);
}

inline void intAdvanceGlide (FracDelay* d)
{
    // The last step takes the target itself instead of the sum of steps. A sum that came to
    // 13.9999 instead of 14 would be cut to 13, and the reads after the glide look at whole alone.
    if (--d->remaining == 0)
        d->delay = d->target;
    else
        d->delay += d->step;
    splitDelay (d);
}

float intTick (FracDelay* d, float x)
{
    write (d, x);
    if (d->remaining == 0)
        return aged (d, d->whole);
    // Read before the glide advances, so the first sample of a glide still has the old delay.
    // intProcess keeps the same order, so both give the same output.
    const float y = linearRead (d);
    intAdvanceGlide (d);
    return y;
}

void intProcess (FracDelay* d, const float* in, float* out, uint64_t n)
{
    uint64_t i = 0;
    for (; i < n && d->remaining != 0; ++i)
    {
        write (d, in[i]);
        out[i] = linearRead (d);
        intAdvanceGlide (d);
    }
    // whole is fixed once the glide is over, so the rest of the block is a plain copy out of the
    // ring.
    const int32_t whole = d->whole;
    for (; i < n; ++i)
    {
        write (d, in[i]);
        out[i] = aged (d, whole);
    }
}

float intRead (FracDelay* d)
{
    return d->buffer[(d->writePos - d->whole) & d->mask];
}

//==============================================================================
// Linear mode

void linSetDelayNow (FracDelay* d, float value)
{
    d->delay = value < 0.0f ? 0.0f : value;
    splitDelay (d);
    d->remaining = 0;
}

void linSetDelay (FracDelay* d, float value)
{
    if (d->rampLength == 0)
    {
        linSetDelayNow (d, value);
        return;
    }
    d->remaining = d->rampLength;
    // The step starts at the current delay, so a new value in mid-glide bends the glide without a
    // jump and gives it the full rampLength again.
    d->step = ((value < 0.0f ? 0.0f : value) - d->delay) / (float) d->rampLength;
}

float linTick (FracDelay* d, float x)
{
    write (d, x);
    const float y = linearRead (d);
    if (d->remaining != 0)
    {
        --d->remaining;
        d->delay += d->step;
        splitDelay (d);
    }
    return y;
}

void linProcess (FracDelay* d, const float* in, float* out, uint64_t n)
{
    uint64_t i = 0;
    for (; i < n && d->remaining != 0; ++i)
    {
        write (d, in[i]);
        out[i] = linearRead (d);
        --d->remaining;
        d->delay += d->step;
        splitDelay (d);
    }
    // Past the glide the weights are constant and are taken out of the loop.
    const int32_t whole = d->whole;
    const float a = 1.0f - d->frac, b = d->frac;
    for (; i < n; ++i)
    {
        write (d, in[i]);
        out[i] = a * aged (d, whole) + b * aged (d, whole + 1);
    }
}

float linRead (FracDelay* d)
{
    return (1.0f - d->frac) * d->buffer[(d->writePos - d->whole - 1) & d->mask]
           + d->frac * d->buffer[(d->writePos - d->whole - 2) & d->mask];
}

//==============================================================================
// Cubic mode

void cubicUpdate (FracDelay* d)
{
    // The weights depend on frac alone, so they have to be renewed with each change of delay;
    // cubicOut uses them as stored. During a glide that means once per sample.
    splitDelay (d);
    *d->lagrange = FracDelay::lagrangeWeights (d->frac);
}

void cubicSetDelayNow (FracDelay* d, float value)
{
    d->delay = value < 0.0f ? 0.0f : value;
    cubicUpdate (d);
    d->remaining = 0;
}

void cubicSetDelay (FracDelay* d, float value)
{
    if (d->rampLength == 0)
    {
        cubicSetDelayNow (d, value);
        return;
    }
    // Only the step is set here. delay and the weights stay as they are until cubicTick has
    // produced the next sample.
    d->remaining = d->rampLength;
    d->step = ((value < 0.0f ? 0.0f : value) - d->delay) / (float) d->rampLength;
}

inline float cubicOut (const FracDelay* d)
{
    const FracDelay::Lagrange& c = *d->lagrange;
    const int32_t w = d->whole;
    // The four nodes are the samples w to w + 3 old, and frac counts from the first, so the point
    // read lies between the first two. The reach to w + 3 is why ringSize adds a larger margin for
    // this mode.
    return c.c0 * aged (d, w) + c.c1 * aged (d, w + 1) + c.c2 * aged (d, w + 2) + c.c3 * aged (d, w + 3);
}

float cubicTick (FracDelay* d, float x)
{
    write (d, x);
    const float y = cubicOut (d);
    if (d->remaining != 0)
    {
        --d->remaining;
        d->delay += d->step;
        cubicUpdate (d);
    }
    return y;
}

void cubicProcess (FracDelay* d, const float* in, float* out, uint64_t n)
{
    // cubicTick tests for a glide itself, so blocks and single samples give the same result.
    for (uint64_t i = 0; i < n; ++i)
        out[i] = cubicTick (d, in[i]);
}

float cubicRead (FracDelay* d)
{
    const FracDelay::Lagrange& c = *d->lagrange;
    const int32_t base = d->writePos - d->whole;
    return c.c0 * d->buffer[base & d->mask] + c.c1 * d->buffer[(base - 1) & d->mask]
           + c.c2 * d->buffer[(base - 2) & d->mask] + c.c3 * d->buffer[(base - 3) & d->mask];
}
} // namespace

//==============================================================================
void fracDelaySetAltHooks (void* (*allocHook) (size_t), void (*freeHook) (void*))
{
    altAlloc = allocHook;
    altFree = freeHook;
}

FracDelay::Lagrange FracDelay::lagrangeWeights (float f)
{
    // Each weight is 1 at its own node and 0 at the other three, and together they sum to 1. f = 0
    // gives 1, 0, 0, 0, the plain sample; f = 0.5 gives 0.3125, 0.9375, -0.3125, 0.0625.
    return { (f - 1.0f) * (f - 2.0f) * (f - 3.0f) / -6.0f, f * (f - 2.0f) * (f - 3.0f) / 2.0f,
             -f * (f - 1.0f) * (f - 3.0f) / 2.0f, f * (f - 1.0f) * (f - 2.0f) / 6.0f };
}

int32_t FracDelay::ringSize (int32_t flags, int32_t maxDelay)
{
    const int32_t mode = (flags & 4) != 0 ? modeInteger : (flags & modeMask);
    // The margin covers the newest sample and the older neighbours that interpolation reads. For
    // maxDelay 62, linear mode needs 64 and gets 64, while cubic mode needs 66 and gets 128.
    const int32_t margin = mode == modeCubic ? 4 : 2;
    return nextPow2 ((int64_t) (maxDelay > 1 ? maxDelay : 1) + margin);
}

bool FracDelay::init (FracDelay* d, int32_t f, int32_t maxDelay, float initialDelay)
{
    // Overwrites the pointers without freeing them, so a record in use must go through release
    // first. It also leaves the operations null on the early failures below.
    std::memset (d, 0, sizeof (FracDelay));
    d->flags = f;
    // Any value with bit 2 set reads whole samples; 3 names no mode.
    const int32_t mode = (f & 4) != 0 ? modeInteger : (f & modeMask);
    switch (mode)
    {
        case modeInteger:
            d->process = intProcess;
            d->tick = intTick;
            d->read = intRead;
            d->setDelay = intSetDelay;
            d->setDelayNow = intSetDelayNow;
            break;
        case modeLinear:
            d->process = linProcess;
            d->tick = linTick;
            d->read = linRead;
            d->setDelay = linSetDelay;
            d->setDelayNow = linSetDelayNow;
            break;
        case modeCubic:
            d->lagrange = static_cast<Lagrange*> (kvCalloc (sizeof (Lagrange)));
            if (d->lagrange == nullptr)
                return false;
            d->process = cubicProcess;
            d->tick = cubicTick;
            d->read = cubicRead;
            d->setDelay = cubicSetDelay;
            d->setDelayNow = cubicSetDelayNow;
            break;
        default:
            return false;
    }

    d->size = ringSize (f, maxDelay);
    d->mask = d->size - 1;
    d->buffer = allocRing (f, d->size);
    if (d->buffer == nullptr)
    {
        // Frees the weights cubic mode may already hold and takes back the operations installed
        // above.
        release (d);
        return false;
    }
    // Has to come last: in cubic mode it writes through lagrange, and in each mode it goes through
    // the pointer installed above.
    d->setDelayNow (d, initialDelay);
    return true;
}

void FracDelay::release (FracDelay* d)
{
    // flags must still be those given to init, since they decide which heap the ring goes back to.
    if (d->buffer != nullptr)
        freeRing (d->flags, d->buffer);
    kvFree (d->lagrange);
    d->buffer = nullptr;
    d->lagrange = nullptr;
    d->process = nullptr;
    d->tick = nullptr;
    d->read = nullptr;
    d->setDelay = nullptr;
    d->setDelayNow = nullptr;
}

void FracDelay::clear (FracDelay* d)
{
    // Delay, weights and a running glide are kept; only the sound history goes.
    if (d->buffer != nullptr)
        std::memset (d->buffer, 0, sizeof (float) * (size_t) d->size);
    d->writePos = 0;
}
