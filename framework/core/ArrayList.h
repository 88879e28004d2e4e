#pragma once
// A FIFO ring of fixed-size items. A growable list doubles its capacity when full; a fixed
// one drops its oldest item to make room. The buffer comes from the allocation hooks.

#include <cstdint>

struct ArrayList
{
    uint32_t writeIndex = 0; // slot of the next item to add
    uint32_t readIndex = 0;  // slot of the oldest item
    int32_t count = 0;
    int64_t itemSize = 0;
    uint32_t capacity = 0;   // 0 when the buffer could not be obtained
    bool growable = true;
    unsigned char* buffer = nullptr; // capacity * itemSize bytes, not zero-filled

    /** The framework's list: 8-byte items, capacity 4, growable. */
    ArrayList();
    ArrayList (int64_t itemSize, uint32_t capacity, bool growable);
    ~ArrayList();

    /** Copies itemSize bytes from item to the back. When a growable list cannot grow it
        drops its oldest item instead; false only when there is no buffer to hold the item. */
    bool push (const void* item);

    /** Moves the oldest item to out; false when the list is empty. */
    bool pop (void* out);

    ArrayList (const ArrayList&) = delete;
    ArrayList& operator= (const ArrayList&) = delete;

private:
    bool grow();
    void dropOldest();
};
