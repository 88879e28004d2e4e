/*
 * Delays one channel through a power-of-two ring buffer, with delay changes made at once or
 * through a fade. The setters only note a request; process picks it up when no fade is running,
 * plays the old delay down, moves the read position at the midpoint and brings the new delay up. A
 * delay of 0 bypasses the ring outside a fade. Lines come from create and go back through destroy,
 * which also frees the ring.
 */
#include "DelayLine.h"

#include "KvAlloc.h"
#include "SampleLoop.h"
#include "VectorOps.h"

#include <cstring>
#include <new>

namespace
{
constexpr uint64_t maxRingSize = uint64_t { 1 } << 30; // size and mask are 32-bit
} // namespace

uint64_t nextPowerOfTwo (uint64_t n)
{
    uint64_t p = 1;
    // For n above 2^63 the shift runs out of bits and the result is 0; without the test on p the
    // loop would not end.
    while (p < n && p != 0)
        p <<= 1;
    return p;
}

DelayLine* DelayLine::create (uint64_t maxDelay)
{
    void* memory = kvMalloc (sizeof (DelayLine));
    if (memory == nullptr)
        return nullptr;

    auto* line = new (memory) DelayLine;
    if (! line->init (maxDelay))
    {
        kvFree (line);
        return nullptr;
    }
    return line;
}

void DelayLine::destroy (DelayLine* line)
{
    if (line == nullptr)
        return;

    line->freeRing();
    kvFree (line);
}

bool DelayLine::init (uint64_t maximum)
{
    // Zeroing has to come before the assignments below; it also leaves ring null if init fails.
    std::memset (static_cast<void*> (this), 0, sizeof (DelayLine));
    maxDelay = maximum > 1 ? maximum : 1;
    fadeLen = defaultFadeLength;

    if (maxDelay >= maxRingSize)
        return false;

    // The extra slot keeps the longest delay apart from the write position: 1000 needs 1024 slots,
    // but 1024 needs 2048.
    const uint64_t slots = nextPowerOfTwo (maxDelay + 1);
    ring = kvAllocArray<float> ((size_t) slots);
    if (ring == nullptr)
        return false;

    size = (int32_t) slots;
    mask = size - 1;
    return true;
}

void DelayLine::freeRing()
{
    kvFree (ring);
    ring = nullptr;
}

void DelayLine::setDelay (uint64_t d)
{
    requestedDelay = clampDelay (d);
    changePending = 1;
    fadeOnChange = 0;
}

void DelayLine::setDelayFaded (uint64_t d)
{
    requestedDelay = clampDelay (d);
    changePending = 1;
    fadeOnChange = 1;
}

void DelayLine::clear()
{
    if (ring != nullptr)
        std::memset (ring, 0, (size_t) size * sizeof (float));
}

void DelayLine::restart()
{
    delay = fadeTarget = requestedDelay = 0;
    writePos = readPos = 0;
    fadeGain = fadeStep = 0.0f;
    fadeFromZero = changePending = fadeOnChange = 0;
    fadeRemaining = 0;
    clear();
}

void DelayLine::applyPending()
{
    // A request made during a fade waits here, and a later one replaces it.
    if (fadeRemaining != 0 || changePending == 0)
        return;

    changePending = 0;
    if (requestedDelay == delay)
        return;

    if (fadeOnChange != 0 && fadeLen != 0)
    {
        fadeTarget = requestedDelay;
        fadeGain = 1.0f;
        fadeStep = 1.0f / (float) fadeLen;
        fadeFromZero = delay == 0 ? 1 : 0;
        // Half the samples fade out and half fade in: a fadeLen of 4 gives steps of 0.25 over 8
        // samples.
        fadeRemaining = 2 * fadeLen;
    }
    else
    {
        delay = requestedDelay;
        // The mask wraps the unsigned difference into the ring: write position 10, delay 50 and
        // 1024 slots give 984.
        readPos = (writePos - delay) & (uint64_t) mask;
    }
}

void DelayLine::process (const float* in, float* out, uint64_t n)
{
    applyPending();

    uint64_t done = 0;
    while (fadeRemaining != 0 && done < n)
    {
        if (fadeRemaining > fadeLen)
        {
            // Stops exactly at the midpoint. With a fadeLen of 64 and n of 100, a new fade runs 64
            // samples down and 36 up, leaving 28 for the next call.
            const uint64_t outPart = fadeRemaining - fadeLen;
            const uint64_t m = outPart < n - done ? outPart : n - done;
            processReadRampDown (in + done, out + done, m);
            done += m;
            fadeRemaining -= m;

            if (fadeRemaining == fadeLen)
            {
                delay = fadeTarget;
                readPos = (writePos - delay) & (uint64_t) mask;
                // From a delay of 0 the ring holds no history (the signal bypassed it), so
                // the new delay must start from silence.
                if (fadeFromZero != 0)
                    clear();
            }
        }
        else
        {
            const uint64_t m = fadeRemaining < n - done ? fadeRemaining : n - done;
            if (fadeFromZero != 0)
                processWriteRamp (in + done, out + done, m);
            else
                processReadRampUp (in + done, out + done, m);
            done += m;
            fadeRemaining -= m;
        }
    }

    if (done == n)
        return;

    if (delay != 0)
        processPlain (in + done, out + done, n - done);
    else
        copyFloats (out + done, in + done, n - done);
}

void DelayLine::processPlain (const float* in, float* out, uint64_t n)
{
    const uint64_t m = (uint64_t) mask;
    forEachSample (n, [&] (uint64_t i) {
        ring[writePos] = in[i];
        out[i] = ring[readPos];
        writePos = (writePos + 1) & m;
        readPos = (readPos + 1) & m;
    });
}

void DelayLine::processReadRampDown (const float* in, float* out, uint64_t n)
{
    const uint64_t m = (uint64_t) mask;
    forEachSample (n, [&] (uint64_t i) {
        // Written before it is read, so that a delay of 0, where both positions are equal, returns
        // the current sample.
        ring[writePos] = in[i];
        out[i] = ring[readPos] * fadeGain;
        fadeGain -= fadeStep;
        writePos = (writePos + 1) & m;
        readPos = (readPos + 1) & m;
    });
}

void DelayLine::processReadRampUp (const float* in, float* out, uint64_t n)
{
    const uint64_t m = (uint64_t) mask;
    forEachSample (n, [&] (uint64_t i) {
        ring[writePos] = in[i];
        out[i] = ring[readPos] * fadeGain;
        fadeGain += fadeStep;
        writePos = (writePos + 1) & m;
        readPos = (readPos + 1) & m;
    });
}

void DelayLine::processWriteRamp (const float* in, float* out, uint64_t n)
{
    const uint64_t m = (uint64_t) mask;
    forEachSample (n, [&] (uint64_t i) {
        // The fade is stored with the sample and heard one delay later, so reading needs no gain;
        // the cleared slots give silence until then.
        ring[writePos] = in[i] * fadeGain;
        out[i] = ring[readPos];
        fadeGain += fadeStep;
        writePos = (writePos + 1) & m;
        readPos = (readPos + 1) & m;
    });
}
