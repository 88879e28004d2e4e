/*
 * Runs each channel through a short ring delay and, for a while after a trigger, smooths the
 * delayed signal with a one-pole filter whose coefficient climbs and then falls. Deglitch hands
 * triggers and blocks on to its channels. A channel's process cuts the block into runs that end
 * where the phase changes or the block does, taking the next queued trigger whenever a cycle is
 * over. init has to come first, as it sets the ring positions.
 */
#include "Deglitch.h"

#include "KvAlloc.h"
#include "KvLog.h"

#include <algorithm>
#include <cstring>

void DeglitchChannel::init (float maxSmoothing)
{
    std::memset (static_cast<void*> (this), 0, sizeof (DeglitchChannel));
    mask = ringSize - 1;
    frameLength = frame;
    // With writePos at 0 this is (0 - 32) & 63 = 32, so a sample written at position 0 is read
    // back 32 samples later.
    readPos = (writePos - frameLength) & mask;
    kmax = maxSmoothing;
    step = maxSmoothing * (1.0f / (float) frame);
}

void DeglitchChannel::reset()
{
    // The positions stay as they are: only the distance between them makes the delay, and the ring
    // is now all zeros.
    std::memset (ring, 0, sizeof (ring));
    remaining = 0;
    std::memset (queue, 0, sizeof (queue));
    queueCount = 0;
    k = 0.0f;
    y = 0.0f;
}

void DeglitchChannel::trigger (int32_t count)
{
    if (remaining <= 0)
    {
        remaining = count;
        // With k at 0 the first output is the delayed sample itself, so the cleared y causes no
        // jump.
        k = 0.0f;
        y = 0.0f;
        return;
    }
    if (queueCount < maxQueued)
    {
        queue[queueCount++] = count;
        return;
    }
    if (logGetLevel() > 2)
        logInfo ("Deglitch", "error: %s queue exceeded, expect click!", name);
}

void DeglitchChannel::process (const float* in, float* out, uint64_t n)
{
    uint64_t i = 0;
    auto delayed = [&] (float x) {
        ring[writePos] = x;
        writePos = (writePos + 1) & mask;
        const float d = ring[readPos];
        readPos = (readPos + 1) & mask;
        return d;
    };
    auto countDown = [&] (int32_t done) {
        // Queued counts run down with the active cycle: a trigger of 64 that arrives with 24
        // samples left comes up for its turn holding 40.
        remaining -= done;
        for (int q = 0; q < queueCount; ++q)
            queue[q] -= done;
    };

    while (i < n)
    {
        if (remaining <= 0 && queueCount > 0)
        {
            int32_t c = queue[0];
            for (int q = 1; q < queueCount; ++q)
                queue[q - 1] = queue[q];
            --queueCount;
            if (c < 1)
            {
                if (logGetLevel() > 2)
                    logInfo ("Deglitch", "%s dequeuing unexpected trigger count %d", name, (int) c);
                c = 0;
            }
            remaining = c;
            k = 0.0f;
            y = 0.0f;
            continue;
        }

        // Capped so that the count fits int32_t in a very long block; later rounds of the loop
        // take the rest.
        const int32_t left = (int32_t) std::min<uint64_t> (n - i, 1u << 30);
        if (remaining <= 0)
        {
            for (; i < n; ++i)
                out[i] = delayed (in[i]);
            break;
        }

        int32_t m;
        if (remaining > 2 * frameLength)
        {
            m = std::min (left, remaining - 2 * frameLength);
            for (int32_t j = 0; j < m; ++j, ++i)
                out[i] = delayed (in[i]);
        }
        else if (remaining > frameLength)
        {
            // The run stops at the turning point: a count of 64 gives 32 steps up, so k stands at
            // kmax just as the first sample after the trigger leaves the ring.
            m = std::min (left, remaining - frameLength);
            for (int32_t j = 0; j < m; ++j, ++i)
            {
                y = (1.0f - k) * delayed (in[i]) + k * y;
                out[i] = y;
                k += step;
            }
        }
        else
        {
            m = std::min (left, remaining);
            for (int32_t j = 0; j < m; ++j, ++i)
            {
                y = (1.0f - k) * delayed (in[i]) + k * y;
                out[i] = y;
                k -= step;
            }
        }
        countDown (m);
    }
}

//==============================================================================
Deglitch* Deglitch::create (int numChannels, float maxSmoothing)
{
    auto* d = static_cast<Deglitch*> (kvCalloc (sizeof (Deglitch)));
    if (d == nullptr)
        return nullptr;
    d->numChannels = std::clamp (numChannels, 0, maxChannels);
    if (d->numChannels > 0)
    {
        d->channels = kvAllocArray<DeglitchChannel> ((size_t) d->numChannels);
        if (d->channels == nullptr)
        {
            kvFree (d);
            return nullptr;
        }
        for (int c = 0; c < d->numChannels; ++c)
            d->channels[c].init (maxSmoothing);
    }
    return d;
}

void Deglitch::destroy (Deglitch* d)
{
    if (d == nullptr)
        return;
    kvFree (d->channels);
    kvFree (d);
}

void Deglitch::reset()
{
    for (int c = 0; c < numChannels; ++c)
        channels[c].reset();
}

void Deglitch::queueTrigger()
{
    for (int c = 0; c < numChannels; ++c)
        channels[c].trigger (2 * channels[c].frameLength);
}

void Deglitch::process (const float* const* in, float* const* out, uint64_t n)
{
    for (int c = 0; c < numChannels; ++c)
        channels[c].process (in[c], out[c], n);
}
