#pragma once
// Process-wide allocation hooks through which DSP memory is obtained and released.
// While a hook is null the C heap is used; no deliverable installs hooks.

#include <cstddef>

using KvAllocHook = void* (*) (size_t size);
using KvFreeHook = void (*) (void* memory);
using KvOutOfMemoryHook = void* (*) (size_t size);

void kvSetAllocHooks (KvAllocHook alloc, KvFreeHook free, KvOutOfMemoryHook outOfMemory);

/** Zero-filled memory of size bytes (null only when even the out-of-memory hook fails). */
void* kvAllocZero (size_t size);
/** Uninitialised memory of size bytes. */
void* kvAlloc (size_t size);
void kvFree (void* memory);

template <typename T>
T* kvAllocArray (size_t count)
{
    return static_cast<T*> (kvAllocZero (count * sizeof (T)));
}
