/*
 * Converts linear values to decibels and keeps events in a fixed ring under one lock. Public
 * methods take the lock before touching head or count, and appendLocked relies on its caller
 * holding it.
 */
#include "DynEvents.h"

#include <cmath>

float DynEvent::toDb (float linear)
{
    return linear > 0.0f ? (float) (20.0 * std::log10 ((double) linear)) : floorDb;
}

DynEventQueue::DynEventQueue() : critSec ("critSec"), ring {}
{
}

void DynEventQueue::appendLocked (const DynEvent& event)
{
    // With head 0 and count 200, head becomes 1 and count 199, so the write below lands in slot 0,
    // where the oldest event was.
    if (count == limit)
    {
        // Full: the oldest event's slot takes the new one.
        head = (head + 1) % limit;
        --count;
        ++dropped;
    }
    // The free slot follows the newest event: head 150 and count 60 give slot 10.
    ring[(head + count) % limit] = event;
    ++count;
}

void DynEventQueue::writeEvent (int64_t sampleCount, bool isReset, float level, float gain)
{
    DynEvent event;
    event.sampleCount = sampleCount;
    event.isReset = isReset;
    event.values[DynEvent::levelIndex] = level;
    event.values[DynEvent::gainIndex] = gain;

    KvTimedLock lock (critSec);
    appendLocked (event);
}

void DynEventQueue::appendEvent (const DynEvent& event)
{
    KvTimedLock lock (critSec);
    appendLocked (event);
}

bool DynEventQueue::readEvent (DynEvent& out)
{
    KvTimedLock lock (critSec);
    if (count == 0)
        return false;

    out = ring[head];
    head = (head + 1) % limit;
    --count;
    return true;
}

int DynEventQueue::readEvents (DynEvent* out, int maxCount)
{
    if (out == nullptr)
        return 0;

    int copied = 0;
    // The lock is released between events, so a producer can append while a long read is under
    // way.
    while (copied < maxCount && readEvent (out[copied]))
        ++copied;
    return copied;
}

int DynEventQueue::size()
{
    KvTimedLock lock (critSec);
    return count;
}

void DynEventQueue::clear()
{
    // The dropped total is kept; only the stored events go.
    KvTimedLock lock (critSec);
    head = 0;
    count = 0;
}

int64_t DynEventQueue::getDroppedCount()
{
    KvTimedLock lock (critSec);
    return dropped;
}
