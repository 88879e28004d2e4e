#include "CountingMalloc.h"

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KV_COUNT_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KV_COUNT_MALLOC 0
#endif
#endif
#if ! defined(KV_COUNT_MALLOC) && defined(__GLIBC__)
#define KV_COUNT_MALLOC 1
#endif
#ifndef KV_COUNT_MALLOC
#define KV_COUNT_MALLOC 0
#endif

namespace
{
// Per thread: the window counts the calls of the thread that opened it, not those of worker
// threads that allocate meanwhile on purpose.
thread_local bool counting = false;
std::atomic<long> allocationCount { 0 };
std::atomic<long> freeCount { 0 };

inline void countAllocation()
{
    if (counting)
        allocationCount.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

#if KV_COUNT_MALLOC
// glibc's own entry points: replacing malloc, calloc, realloc and free together is what its
// manual allows; the aligned variants stay glibc's and are freed through free as usual.
extern "C"
{
void* __libc_malloc (size_t size);
void* __libc_calloc (size_t count, size_t size);
void* __libc_realloc (void* p, size_t size);
void __libc_free (void* p);

void* malloc (size_t size)
{
    countAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    countAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* p, size_t size)
{
    countAllocation();
    return __libc_realloc (p, size);
}

void free (void* p)
{
    if (p != nullptr && counting)
        freeCount.fetch_add (1, std::memory_order_relaxed);
    __libc_free (p);
}
}
#endif

kvtest::MallocCounter::MallocCounter()
{
    allocationCount = 0;
    freeCount = 0;
    counting = true;
}

kvtest::MallocCounter::~MallocCounter()
{
    counting = false;
}

long kvtest::MallocCounter::allocations() const
{
    return allocationCount.load();
}

long kvtest::MallocCounter::frees() const
{
    return freeCount.load();
}

bool kvtest::MallocCounter::available()
{
    return KV_COUNT_MALLOC != 0;
}
