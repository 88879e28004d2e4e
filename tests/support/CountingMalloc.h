#pragma once
// Counts calls of malloc, calloc, realloc and free (C code such as libebur128 allocates
// there, past operator new and the allocation hooks) made by the thread that opened a window
// while it is open. The replacement
// functions live in CountingMalloc.cpp and forward to the C library's own; link that file only
// into a binary that holds nothing but allocation tests. Under a sanitizer, which brings its
// own allocator, nothing is replaced and available() is false.

namespace kvtest
{
class MallocCounter
{
public:
    MallocCounter();
    ~MallocCounter();
    /** Allocations (malloc, calloc, realloc) and frees of a non-null pointer in the window. */
    long allocations() const;
    long frees() const;
    static bool available();

    MallocCounter (const MallocCounter&) = delete;
    MallocCounter& operator= (const MallocCounter&) = delete;
};
} // namespace kvtest
