/*
 * Owns one effect together with its context and parameter descriptors, and runs it block by block.
 * process first applies a pending latency request, then cleans the input, runs the effect, checks
 * the output and finally adds the block to the timing statistics. The context supplies the channel
 * counts for both checks and the rate for the time limit, so it has to describe the effect that is
 * running. Replacing an effect means deleting it with its context and then creating the next one,
 * both under the lock.
 */
#include "KvfxC.h"

#include "Fx.h"
#include "KvLog.h"
#include "VectorOps.h"

#include <cstring>

bool KvfxContext::equals (const KvfxContext* other) const
{
    return other != nullptr && numIn == other->numIn && numSc == other->numSc && numOut == other->numOut
           && sampleRate == other->sampleRate;
}

// The tempo is left as it was; isReset stays 1 until the first advance.
void KvfxPlayPosition::reset (double rate)
{
    sampleRate = rate;
    samplePos = 0;
    seconds = 0.0;
    beats = 0.0;
    nextSamplePos = 0;
    isPlaying = 1;
    isReset = 1;
}

void KvfxPlayPosition::advanceBySamplesAbsolute (int64_t n)
{
    samplePos += n;
    nextSamplePos = samplePos;
    isReset = 0;
    // Time and beats are worked out from the total sample count rather than added up, so no
    // rounding error builds up. At 48000 Hz and tempo 120, sample 48000 is 1 second and 2 beats.
    // The rate must not be 0.
    seconds = (double) samplePos / sampleRate;
    beats = seconds * tempo / 60.0;
    if (logGetLevel() > 4)
        logDetail ("KvfxC", "advanceBySamplesAbsolute %d: timeInSeconds %g timeInBeats %g", (int) n, seconds, beats);
}

// A negative count gives an empty array, and the loops and getParam, which compare with numParams,
// then find no parameter.
KvfxC::KvfxC (int n) : numParams (n), params (new FxUIParam[(size_t) (n > 0 ? n : 0)])
{
    blockTimes.clear();
    blockLengths.clearStats();
    if (logGetLevel() > 2)
        logInfo ("KvfxC", "KvfxC constructor");
}

KvfxC::~KvfxC()
{
    if (logGetLevel() > 2)
    {
        logInfo ("KvfxC", "~KvfxC()");
        logInfo ("KvfxC", "buffer lengths: count %d min %g max %g avg %g", blockLengths.getCount(),
                 blockLengths.getMin(), blockLengths.getMax(), blockLengths.getAverage());
        const KvStats& t = blockTimes.stats;
        logInfo ("KvfxC", "buffer times: count %d min %g max %g avg %g ms numOver %d", t.getCount(),
                 t.getMin() * 1000.0, t.getMax() * 1000.0, t.getAverage() * 1000.0, numOver);
    }
    if (effect != nullptr)
        deleteEffect();
    delete[] params;
    // deleteEffect has already set this to null; the line matters for a context that was stored
    // without an effect.
    delete context;
}

KvfxContext* KvfxC::createDefaultContext()
{
    return new KvfxContext();
}

bool KvfxC::isNewContext (const KvfxContext* ctx)
{
    // Also true while no context is held, because equals rejects null.
    return ctx == nullptr || ! ctx->equals (context);
}

bool KvfxC::isContextSupported (const KvfxContext* ctx)
{
    // Side-chain inputs are not part of this test.
    return ctx != nullptr && ctx->numIn <= 2 && ctx->numOut <= 2 && ctx->sampleRate <= 192000.0f;
}

void KvfxC::deleteEffect()
{
    if (logGetLevel() > 2)
        logInfo ("KvfxC", "deleteEffect()");
    delete effect;
    effect = nullptr;
    // Frees only what the descriptors own; the array remains, so the next effect can initialise
    // the same descriptors.
    for (int i = 0; i < numParams; ++i)
        params[i].release();
    delete context;
    context = nullptr;
}

// ctx must not be the context held now, since deleteEffect frees that one before createEffect
// receives ctx.
bool KvfxC::recreateEffect (KvfxContext* ctx)
{
    KvTimedLock guard (lock);
    deleteEffect();
    return createEffect (ctx);
}

void KvfxC::process (float** in, float** out, uint64_t n)
{
    KvScopedFtzDaz ftz;
    const int64_t start = KvHighResTimer::getTicks();
    if (effect == nullptr)
        return;

    // Reads and clears the flag in one operation: several requests merge into one, and a request
    // that arrives after this point waits for the next block. The latency thus changes between
    // blocks, not within one.
    if (bypassLatencyPending.exchange (false, std::memory_order_relaxed))
    {
        const int latency = getLatency();
        if (logGetLevel() > 2)
            logInfo ("KvfxC", "setBypassLatency: %d samples", latency);
        effect->setBypassLatency (latency);
    }

    silenceNonFiniteInput (in, n);
    processUntimed (in, out, n);
    clearAfterNonFiniteOutput (out, n);

    const double elapsed = KvHighResTimer::ticksToSeconds (KvHighResTimer::getTicks() - start);
    blockTimes.stats.addSample (elapsed);
    const float rate = context != nullptr ? context->sampleRate : 48000.0f;
    // The time the block lasts when played: 480 samples at 48000 Hz allow 10 ms, and a block that
    // took longer counts as an overrun.
    const float expected = (float) n / rate;
    if (elapsed > expected)
    {
        if (logGetLevel() > 4)
            logDetail ("KvfxC", "overrun detected: %d samps took %g ms, expected < %g ms", (int) n, elapsed * 1000.0,
                       ((double) n * 1000.0) / rate);
        ++numOver;
    }
    blockLengths.addSample ((double) n);
}

void KvfxC::silenceNonFiniteInput (float** in, uint64_t n)
{
    // A NaN or an infinity from upstream (another plug-in, a damaged file) would stay in every
    // filter, delay line and follower it reached and silence the track until a reload. Zeroed
    // here, before the graph runs, no state ever takes one: one vectorised pass per channel
    // and block, the repair only in the rare block that needs it. Side-chain inputs included.
    if (context == nullptr)
        return;
    const int channels = context->numIn + context->numSc;
    // Side-chain channels follow the main inputs in the same array; a null channel is skipped.
    for (int c = 0; c < channels; ++c)
        if (in[c] != nullptr && ! allFinite (in[c], n))
            numNonFiniteInput += zeroNonFinite (in[c], n);
}

void KvfxC::clearAfterNonFiniteOutput (float** out, uint64_t n)
{
    // Finite input that is far out of range (near the largest float) can still overflow on
    // its way through the graph. Its states are then cleared and the block is silence, so the
    // next block starts clean instead of repeating the overflow for good.
    if (context == nullptr)
        return;
    bool finite = true;
    // Once one channel has failed, the others are not scanned.
    for (int c = 0; c < context->numOut; ++c)
        finite = finite && allFinite (out[c], n);
    if (finite)
        return;
    effect->reset();
    // Silences every channel, even those that were finite, because the reset has cut all of them
    // off from their history.
    for (int c = 0; c < context->numOut; ++c)
        std::memset (out[c], 0, sizeof (float) * n);
    ++numNonFiniteResets;
}

// Needs an effect; process has checked for one before it gets here.
void KvfxC::processUntimed (float** in, float** out, uint64_t n)
{
    effect->processBlock (in, out, n);
}

void KvfxC::reset()
{
    if (logGetLevel() > 2)
        logInfo ("KvfxC", "reset()");
    if (effect != nullptr)
        effect->reset();
}

// The context is updated as well because the input check takes its channel count from there.
void KvfxC::setNumSideChain (int n)
{
    if (context != nullptr)
        context->numSc = n;
    if (effect != nullptr)
        effect->setNumSideChain (n);
}

// The pointer leads into the array that lives as long as this object; recreating the effect does
// not move it.
FxUIParam* KvfxC::getParam (int index)
{
    return (index < 0 || index >= numParams) ? nullptr : &params[index];
}

void KvfxC::setPlayPosition (const KvfxPlayPosition& position)
{
    playPosition = position;
    if (logGetLevel() > 4)
        logDetail ("KvfxC", "setPlayPosition: isReset %d isPlaying %d samples %ld seconds %g beats %g",
                   (int) position.isReset, (int) position.isPlaying, (long) position.samplePos, position.seconds,
                   position.beats);
    // Called after the copy, so an override finds the new position in playPosition.
    onSetPlayPosition();
}

// The container is the context pointer registered with the callback and must be a KvfxC. Only a
// flag is set here, so the thread that writes the parameter does not touch the effect; process
// does the work at the start of its next block.
void KvfxC::bypassLatencyCallback (FxUIParam*, void* container)
{
    if (container != nullptr)
        static_cast<KvfxC*> (container)->setBypassLatencyPending();
}
