/*
 * Stores fixed-size items in a circular byte buffer, copying them in and out with memcpy. push
 * writes at writeIndex and pop reads at readIndex; the two are equal both when the list is empty
 * and when it is full, so count tells these states apart. A push into a full list first tries grow
 * and falls back on dropOldest. Nothing here locks, so callers sharing a list between threads must
 * serialise their calls.
 */
#include "ArrayList.h"

#include "KvAlloc.h"
#include "KvLog.h"

#include <cstring>

ArrayList::ArrayList() : ArrayList (8, 4, true)
{
}

ArrayList::ArrayList (int64_t size, uint32_t slots, bool canGrow)
    : itemSize (size), capacity (slots), growable (canGrow)
{
    buffer = static_cast<unsigned char*> (kvMalloc ((size_t) capacity * (size_t) itemSize));
    // With capacity 0 the list counts as full, so a growable one tries to allocate again on the
    // next push.
    if (buffer == nullptr)
        capacity = 0;
}

ArrayList::~ArrayList()
{
    kvFree (buffer);
}

bool ArrayList::grow()
{
    const uint32_t oldCapacity = capacity;
    const uint32_t newCapacity = oldCapacity == 0 ? 1u : oldCapacity * 2;
    // Doubling 2^31 slots wraps to 0, which this comparison catches.
    if (newCapacity <= oldCapacity)
        return false; // the slot count would overflow

    if (logGetLevel() > 3)
        logDebug ("ArrayList", "growing array from %d to %d items", (int) oldCapacity, (int) newCapacity);

    auto* bigger = static_cast<unsigned char*> (kvMalloc ((size_t) newCapacity * (size_t) itemSize));
    if (bigger == nullptr)
        return false;

    // The list is full, so the oldest items run from readIndex to the end and then wrap.
    const size_t bytesPerItem = (size_t) itemSize;
    // With 4 slots and readIndex 3, slot 3 moves to slot 0 and slots 0 to 2 follow as 1 to 3,
    // leaving writeIndex at 4.
    const size_t tailItems = oldCapacity - readIndex;
    if (oldCapacity > 0)
    {
        std::memcpy (bigger, buffer + readIndex * bytesPerItem, tailItems * bytesPerItem);
        std::memcpy (bigger + tailItems * bytesPerItem, buffer, readIndex * bytesPerItem);
    }

    kvFree (buffer);
    buffer = bigger;
    capacity = newCapacity;
    readIndex = 0;
    writeIndex = oldCapacity;
    return true;
}

void ArrayList::dropOldest()
{
    if (logGetLevel() > 3)
        logDebug ("ArrayList", "array full (%d items), discarding oldest", (int) count);

    if (++readIndex == capacity)
        readIndex = 0;
    --count;
}

bool ArrayList::push (const void* item)
{
    if ((uint32_t) count == capacity)
    {
        // A list that cannot grow keeps the newest items.
        if (! (growable && grow()))
        {
            // Without a buffer there is nothing to drop; going on would make count negative and
            // copy to null.
            if (capacity == 0)
                return false;
            dropOldest();
        }
    }

    std::memcpy (buffer + (size_t) writeIndex * (size_t) itemSize, item, (size_t) itemSize);
    if (++writeIndex == capacity)
        writeIndex = 0;
    ++count;
    return true;
}

bool ArrayList::pop (void* out)
{
    if (count == 0)
        return false;

    std::memcpy (out, buffer + (size_t) readIndex * (size_t) itemSize, (size_t) itemSize);
    if (++readIndex == capacity)
        readIndex = 0;
    --count;
    return true;
}
