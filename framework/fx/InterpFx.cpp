/*
 * Plays each block as a sequence of ramp stretches, queued callbacks and one steady remainder.
 * startInterp only arms a ramp; process calls beginInterp at its first sample, carries it across
 * blocks and calls endInterp after its last one, before the next callback is taken from the queue.
 * completeAll reaches the same end state without audio. InterpTabFx fills in the two hooks with a
 * table of variables: setTarget enters them, beginInterp copies their steps and endInterp puts
 * them on their targets.
 */
#include "InterpFx.h"

#include "KvAlloc.h"

#include <algorithm>

// The list is handed the address of a function pointer, so the sizes must match; a build with
// 4-byte pointers stops here.
static_assert (sizeof (InterpCallback) == 8, "the queue holds 8-byte entries");

InterpFx::InterpFx (float rate, int in, int out, const char* n) : Fx (rate, in, out, n)
{
}

// The queue's storage goes back through the free hook with the ArrayList member.
InterpFx::~InterpFx() = default;

void InterpFx::setInterpLength (uint64_t samples)
{
    interpLength = samples;
    // Length 0 gives an inverse of 0 instead of a division by zero; 256 gives 0.00390625.
    invInterpLength = samples != 0 ? 1.0f / (float) samples : 0.0f;
    onInterpLengthChanged (samples);
}

void InterpFx::startInterp()
{
    if (! shouldDeferCallbacks())
        return;

    // A call during a ramp restarts it at full length, and beginInterp runs again with no
    // endInterp in between.
    rampRemaining = interpLength;
    beginPending = true;
}

void InterpFx::deferCallback (InterpCallback fn)
{
    if (shouldDeferCallbacks())
        deferred.push (&fn);
    else
        fn (this);
}

void InterpFx::completeAll()
{
    const bool wasEnabled = interpEnabled;
    interpEnabled = false;
    // Runs before the queue, since queued steps expect the ramp to be over. It is also called when
    // no ramp is running, so overrides must cope with that.
    endInterp();
    rampRemaining = 0;

    InterpCallback fn = nullptr;
    while (deferred.pop (&fn))
        fn (this);

    // Restores the earlier setting, so interpolation that was already off stays off.
    interpEnabled = wasEnabled;
}

void InterpFx::finishInterp()
{
    completeAll();
}

void InterpFx::process (float** in, float** out, uint64_t n)
{
    // Same bound as Fx::processBlock, so side-chain inputs of a four-channel effect survive.
    float* localIn[maxChannels * 2] = {};
    // Copies of the channel pointers, because they are moved forward as the block is split and the
    // caller's arrays must stay as they are.
    float* localOut[maxChannels] = {};
    const int inCount = std::min (numIn + numSc, maxChannels * 2);
    const int outCount = std::min (numOut, maxChannels);
    for (int c = 0; c < inCount; ++c)
        localIn[c] = in[c];
    for (int c = 0; c < outCount; ++c)
        localOut[c] = out[c];

    uint64_t remaining = n;
    while (remaining > 0)
    {
        if (rampRemaining != 0)
        {
            if (beginPending)
            {
                beginInterp();
                beginPending = false;
            }

            // A ramp of 256 in blocks of 100 takes 100, 100 and 56; the other 44 samples of the
            // third block go on to the queue and the steady part.
            const uint64_t m = std::min (rampRemaining, remaining);
            processInterp (localIn, localOut, m);
            for (int c = 0; c < inCount; ++c)
                localIn[c] += m;
            for (int c = 0; c < outCount; ++c)
                localOut[c] += m;
            rampRemaining -= m;
            remaining -= m;
            sampleCounter += m;
            if (rampRemaining == 0)
                endInterp();
            continue;
        }

        // One step at a time: each may start the next ramp, which then begins here.
        InterpCallback fn = nullptr;
        if (deferred.pop (&fn))
        {
            fn (this);
            continue;
        }

        // Reached only with no ramp and an empty queue, so the whole remainder can go in one call.
        processSteady (localIn, localOut, remaining);
        sampleCounter += remaining;
        break;
    }
}

void InterpFx::reset()
{
    if (isRamping())
        completeAll();

    sampleCounter = 0;
    beginPending = false;
    Fx::reset();
}

//==============================================================================
InterpTabFx::InterpTabFx (float rate, int in, int out, const char* n, int capacity)
    : InterpFx (rate, in, out, n)
{
    const size_t slots = (size_t) std::max (capacity, 0);
    changed = kvAllocArray<InterpVar*> (slots);
    rampValues = kvAllocArray<float*> (slots);
    rampSteps = kvAllocArray<float> (slots);
    // If one allocation fails the capacity stays 0, and setTarget then never touches the arrays
    // but makes each change a jump.
    if (slots != 0 && changed != nullptr && rampValues != nullptr && rampSteps != nullptr)
        varCapacity = (int32_t) slots;
}

InterpTabFx::~InterpTabFx()
{
    kvFree (changed);
    kvFree (rampValues);
    kvFree (rampSteps);
}

void InterpTabFx::setTarget (InterpVar* var, float value)
{
    var->target = value;

    // Without a ramp length no ramp would ever end to land the value, so it lands now.
    if (! shouldDeferCallbacks() || interpLength == 0)
    {
        var->current = value;
        return;
    }

    var->step = (value - var->current) * invInterpLength;

    // A second entry for the same variable would add its step twice per sample; the existing entry
    // picks up the new step.
    for (int32_t i = 0; i < changedCount; ++i)
        if (changed[i] == var)
            return;

    if (changedCount < varCapacity)
        changed[changedCount++] = var;
    else
        var->current = value; // no room to ramp it: a jump beats a value that never arrives
}

void InterpTabFx::beginInterp()
{
    rampVarCount = changedCount;
    for (int32_t i = 0; i < changedCount; ++i)
    {
        // Points into the variable itself, which must therefore stay at its address until the ramp
        // ends.
        rampValues[i] = &changed[i]->current;
        rampSteps[i] = changed[i]->step;
    }
}

void InterpTabFx::endInterp()
{
    // Covers all changed variables, including those entered after the ramp began, and replaces the
    // sum of steps with the exact target.
    for (int32_t i = 0; i < changedCount; ++i)
        changed[i]->current = changed[i]->target;

    changedCount = 0;
    rampVarCount = 0;
}
