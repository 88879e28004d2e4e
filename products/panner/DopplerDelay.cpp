/*
 * Delays a signal through one ring, read either at a gliding fractional distance behind the write
 * index or at a whole-sample index that jumps under a fade. Both modes write the same ring, so its
 * history survives a mode change; only the read state has to be rebuilt. Requests fill one slot
 * per kind, a later one replacing an earlier one, and process empties them through applyPending
 * when remaining is 0. remaining counts the glide in one mode and the fade in the other.
 */
#include "DopplerDelay.h"

#include "KvAlloc.h"
#include "KvUtils.h"

#include <cmath>
#include <cstring>

DopplerDelay* DopplerDelay::create (int32_t maxDelay, float initialDelay)
{
    auto* d = static_cast<DopplerDelay*> (kvCalloc (sizeof (DopplerDelay)));
    if (d != nullptr && ! init (d, maxDelay, initialDelay))
    {
        // init fails only for want of the ring, so the record is all there is to give back.
        kvFree (d);
        return nullptr;
    }
    return d;
}

bool DopplerDelay::init (DopplerDelay* d, int32_t maxDelay, float initialDelay)
{
    std::memset (d, 0, sizeof (DopplerDelay));
    d->maxDelay = maxDelay > 1 ? maxDelay : 1;
    // Reading at delay + 1 must stay inside the ring, also at maxDelay.
    d->size = nextPow2 ((int64_t) d->maxDelay + 2);
    // The mask wraps indices because size is a power of two; it also brings negative ones back:
    // with size 8, -1 & 7 is 7.
    d->mask = d->size - 1;
    d->buffer = kvAllocArray<float> ((size_t) d->size);
    d->rampLength = d->xfadeLength = 256;
    // clampDelay reads maxDelay, which therefore has to be set first.
    d->delay = d->clampDelay (initialDelay);
    d->split();
    d->readPos = (d->writePos - (int32_t) d->delay) & d->mask;
    return d->buffer != nullptr;
}

void DopplerDelay::release (DopplerDelay* d)
{
    kvFree (d->buffer);
    d->buffer = nullptr;
}

void DopplerDelay::free (DopplerDelay* d)
{
    if (d == nullptr)
        return;
    release (d);
    kvFree (d);
}

void DopplerDelay::requestDopplerDelay (float d, bool ramped)
{
    pendingDopplerDelay = clampDelay (d);
    pendingDopplerRamped = ramped;
    pendingDopplerSet = true;
}

void DopplerDelay::requestPlainDelay (float d, bool ramped)
{
    pendingPlainDelay = clampDelay (d);
    pendingPlainRamped = ramped;
    pendingPlainSet = true;
}

void DopplerDelay::setModeNow (bool plain)
{
    plainMode = plain ? 1 : 0;
    // readPos does not move in doppler mode, so it is rebuilt here. The fraction is dropped:
    // writePos 10 and delay 3.7 give 7.
    if (plain)
        readPos = (writePos - (int32_t) delay) & mask;
    else
        split();
}

// A deferred request waits for applyPending. An immediate one cuts off a running glide or fade,
// takes over the delay pending for the new mode if there is one, and drops a mode change still
// waiting.
void DopplerDelay::requestMode (bool plain, bool deferred)
{
    if (deferred)
    {
        pendingMode = plain ? 1.0f : 0.0f;
        pendingModeSet = true;
        return;
    }
    if (plain)
    {
        if (pendingPlainSet)
            delay = pendingPlainDelay;
        pendingPlainSet = false;
        remaining = 0;
        xfadeGain = 1.0f;
        readPos = (writePos - (int32_t) delay) & mask;
    }
    else
    {
        if (pendingDopplerSet)
            delay = pendingDopplerDelay;
        pendingDopplerSet = false;
        remaining = 0;
        split();
    }
    plainMode = plain ? 1 : 0;
    pendingModeSet = false;
}

void DopplerDelay::startGlide (float d)
{
    remaining = rampLength;
    // rampLength must not be 0 here; applyPending checks that. Going from 100 to 228 over 256
    // samples gives a step of 0.5, so the read point advances at half speed and the pitch falls an
    // octave.
    step = (d - delay) / (float) rampLength;
}

void DopplerDelay::setDopplerDelayNow (float d)
{
    delay = d;
    split();
}

void DopplerDelay::startCrossfade (float d)
{
    const float current = remaining != 0 ? xfadeTarget : delay;
    if (d == current)
        return;
    xfadeTarget = d;
    // The first half fades out, the second fades in. The middle is found by comparing remaining
    // with xfadeLength, so that length has to stay the same while a fade runs.
    remaining = 2 * xfadeLength;
    xfadeStep = xfadeGain / (float) xfadeLength;
}

void DopplerDelay::setPlainDelayNow (float d)
{
    remaining = 0;
    xfadeGain = 1.0f;
    delay = d;
    // The read loops write before they read, so with d = 0 this index yields the sample just
    // written. d is used as given; the request functions do the clamping.
    readPos = (writePos - (int32_t) d) & mask;
}

void DopplerDelay::applyPending()
{
    // Leaving plain mode with a new doppler delay takes two rounds. This one moves the delay into
    // the plain slot and keeps pendingModeSet; once the fade is over, a later call finds no
    // doppler delay pending and switches the mode.
    if (plainMode != 0 && pendingModeSet && pendingMode == 0.0f && pendingDopplerSet)
    {
        // Reach the new distance by a plain cross-fade first; the mode follows afterwards.
        pendingPlainDelay = pendingDopplerDelay;
        pendingPlainRamped = pendingDopplerRamped;
        pendingPlainSet = true;
        pendingDopplerSet = false;
    }
    else if (pendingModeSet)
    {
        setModeNow (pendingMode != 0.0f);
        pendingModeSet = false;
    }

    // Tested after the mode change, so a delay meant for the mode just entered is taken in the
    // same call. One meant for the other mode stays pending.
    if (plainMode != 0 && pendingPlainSet)
    {
        const float d = pendingPlainDelay;
        if (! pendingPlainRamped)
            setPlainDelayNow (d);
        else if (d != delay)
            startCrossfade (d);
        pendingPlainSet = false;
    }
    else if (plainMode == 0 && pendingDopplerSet)
    {
        const float d = pendingDopplerDelay;
        if (pendingDopplerRamped && rampLength != 0)
            startGlide (d);
        else
            setDopplerDelayNow (d);
        pendingDopplerSet = false;
    }
}

void DopplerDelay::process (const float* in, float* out, uint64_t n)
{
    if (remaining == 0)
        applyPending();
    if (plainMode != 0)
        processPlain (in, out, n);
    else
        processDoppler (in, out, n);
}

void DopplerDelay::processDoppler (const float* in, float* out, uint64_t n)
{
    uint64_t i = 0;
    for (; i < n && remaining != 0; ++i)
    {
        buffer[writePos] = in[i];
        writePos = (writePos + 1) & mask;
        // writePos has already moved on, so writePos - 1 is the newest sample. With delay 3.25 the
        // output is 0.75 of the sample 3 old plus 0.25 of the one 4 old.
        out[i] = (1.0f - frac) * buffer[(writePos - whole - 1) & mask] + frac * buffer[(writePos - whole - 2) & mask];
        delay += step;
        split();
        --remaining;
    }
    // The delay no longer changes in this block, so the split is read once.
    const int32_t w = whole;
    const float a = 1.0f - frac, b = frac;
    for (; i < n; ++i)
    {
        buffer[writePos] = in[i];
        writePos = (writePos + 1) & mask;
        out[i] = a * buffer[(writePos - w - 1) & mask] + b * buffer[(writePos - w - 2) & mask];
    }
}

void DopplerDelay::processPlainWords (const float* in, float* out, uint64_t n)
{
    for (uint64_t i = 0; i < n; ++i)
    {
        buffer[writePos] = in[i];
        writePos = (writePos + 1) & mask;
        out[i] = buffer[readPos];
        readPos = (readPos + 1) & mask;
    }
}

void DopplerDelay::processPlain (const float* in, float* out, uint64_t n)
{
    uint64_t i = 0;
    for (; i < n && remaining > xfadeLength; ++i)
    {
        buffer[writePos] = in[i];
        writePos = (writePos + 1) & mask;
        out[i] = buffer[readPos] * xfadeGain;
        readPos = (readPos + 1) & mask;
        xfadeGain -= xfadeStep;
        --remaining;
    }
    // Also reached when a block ends exactly at the middle. The next call then repeats the jump
    // with the same result, since nothing was written in between.
    if (remaining != 0 && remaining == xfadeLength)
    {
        delay = xfadeTarget;
        readPos = (writePos - (int32_t) xfadeTarget) & mask;
    }
    for (; i < n && remaining > 0; ++i)
    {
        buffer[writePos] = in[i];
        writePos = (writePos + 1) & mask;
        out[i] = buffer[readPos] * xfadeGain;
        readPos = (readPos + 1) & mask;
        xfadeGain += xfadeStep;
        --remaining;
    }
    if (i < n)
        processPlainWords (in + i, out + i, n - i);
}

void DopplerDelay::clear()
{
    // The indices can stay where they are, because a zeroed ring reads the same from any position.
    if (buffer != nullptr)
        std::memset (buffer, 0, sizeof (float) * (size_t) size);
    xfadeGain = 1.0f;
}
