/*
 * Sends every allocation through replaceable hooks, with malloc and free as the defaults. The
 * allocating functions share obtain, which gives the out-of-memory hook a last chance to supply a
 * block. kvFree uses whichever free hook is set at that moment, so install hooks before the first
 * allocation, or a block may reach a deallocator that does not match it.
 */
#include "KvAlloc.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace
{
// Atomic so that installing hooks while other threads allocate is not a data race;
// relaxed is enough because a hook is a free function with no state to publish.
std::atomic<KvAllocHook> allocHook { nullptr };
std::atomic<KvFreeHook> freeHook { nullptr };
std::atomic<KvOutOfMemoryHook> outOfMemoryHook { nullptr };

void* obtain (size_t size)
{
    const KvAllocHook alloc = allocHook.load (std::memory_order_relaxed);
    if (void* memory = alloc != nullptr ? alloc (size) : std::malloc (size))
        return memory;

    const KvOutOfMemoryHook outOfMemory = outOfMemoryHook.load (std::memory_order_relaxed);
    return outOfMemory != nullptr ? outOfMemory (size) : nullptr;
}
} // namespace

// Null restores the default for that hook. The three stores are separate, so a concurrent caller
// can see a mix of old and new hooks.
void kvSetAllocHooks (KvAllocHook alloc, KvFreeHook free, KvOutOfMemoryHook outOfMemory)
{
    allocHook.store (alloc, std::memory_order_relaxed);
    freeHook.store (free, std::memory_order_relaxed);
    outOfMemoryHook.store (outOfMemory, std::memory_order_relaxed);
}

void* kvCalloc (size_t size)
{
    void* memory = obtain (size);
    if (memory != nullptr)
        std::memset (memory, 0, size);
    return memory;
}

void* kvMalloc (size_t size)
{
    return obtain (size);
}

char* kvStrDup (const char* text)
{
    if (text == nullptr)
        return nullptr;

    // Counts the terminator: "abc" takes 4 bytes.
    const size_t size = std::strlen (text) + 1;
    auto* copy = static_cast<char*> (obtain (size));
    if (copy != nullptr)
        std::memcpy (copy, text, size);
    return copy;
}

void kvFree (void* memory)
{
    if (memory == nullptr)
        return;

    if (const KvFreeHook free = freeHook.load (std::memory_order_relaxed))
        free (memory);
    else
        std::free (memory);
}
