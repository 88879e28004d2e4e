#pragma once
// The per-sample loop of the DSP blocks' hot paths, unrolled by four.

#include <cstdint>

/** Runs body (i) for i in 0..n-1 in order, four at a time with a tail. */
template <typename Body>
inline void forEachSample (uint64_t n, Body&& body)
{
    uint64_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        body (i);
        body (i + 1);
        body (i + 2);
        body (i + 3);
    }
    for (; i < n; ++i)
        body (i);
}
