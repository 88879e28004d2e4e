#pragma once
// Process-wide allocation hooks through which DSP memory is obtained and released.
// While a hook is null the C heap is used; no deliverable installs hooks.

#include <cstddef>
#include <new>
#include <utility>

using KvAllocHook = void* (*) (size_t size);
using KvFreeHook = void (*) (void* memory);
using KvOutOfMemoryHook = void* (*) (size_t size);

void kvSetAllocHooks (KvAllocHook alloc, KvFreeHook free, KvOutOfMemoryHook outOfMemory);

/** Zero-filled memory of size bytes (null only when even the out-of-memory hook fails). */
void* kvCalloc (size_t size);
/** Uninitialised memory of size bytes. */
void* kvMalloc (size_t size);
void kvFree (void* memory);
/** A copy of text (length + 1 bytes) from the hooks; null for null text or when no memory was obtained. */
char* kvStrDup (const char* text);

// Earlier names of the same two helpers.
inline void* kvAllocZero (size_t size) { return kvCalloc (size); }
inline void* kvAlloc (size_t size) { return kvMalloc (size); }

template <typename T>
T* kvAllocArray (size_t count)
{
    return static_cast<T*> (kvCalloc (count * sizeof (T)));
}

/** An object constructed in memory from the hooks (child effects of a graph); null when no
    memory was obtained. Released with kvDelete. */
template <typename T, typename... Args>
T* kvNew (Args&&... args)
{
    void* memory = kvMalloc (sizeof (T));
    return memory != nullptr ? new (memory) T (std::forward<Args> (args)...) : nullptr;
}

template <typename T>
void kvDelete (T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    kvFree (object);
}
