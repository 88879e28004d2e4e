/*
 * Replaces the global allocation operators with ones built on malloc and free, and counts calls
 * through countedAlloc while a window is open. The flag and the count are shared by the whole
 * process, so other threads' calls count too. Windows must not overlap: opening one resets the
 * count, and closing one stops counting for all.
 */
#include "CountingNew.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<bool> counting { false };
std::atomic<long> allocations { 0 };

void* countedAlloc (std::size_t size)
{
    if (counting.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
    // malloc (0) may return null, which would be mistaken for exhausted memory.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

kvtest::NewCounter::NewCounter()
{
    allocations = 0;
    counting = true;
}

kvtest::NewCounter::~NewCounter()
{
    counting = false;
}

long kvtest::NewCounter::count() const
{
    return allocations.load();
}

void* operator new (std::size_t size) { return countedAlloc (size); }
void* operator new[] (std::size_t size) { return countedAlloc (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
