#pragma once
// Smallest and largest of a running series (levels or gains) and how many samples went in,
// fed by the audio thread and read and reset by the editor side without a lock: every field
// is a single aligned value accessed as a relaxed atomic, so a read overlapping a block may
// mix old and new values but never sees a partial one.

#include <atomic>
#include <cstdint>

struct MinMaxTracker
{
    std::atomic<float> smallest { 1e10f };
    std::atomic<float> largest { 0.0f };
    std::atomic<uint64_t> count { 0 };

    void update (const float* values, uint64_t n)
    {
        float lo = smallest.load (std::memory_order_relaxed);
        float hi = largest.load (std::memory_order_relaxed);
        for (uint64_t i = 0; i < n; ++i)
        {
            lo = values[i] < lo ? values[i] : lo;
            hi = values[i] > hi ? values[i] : hi;
        }
        smallest.store (lo, std::memory_order_relaxed);
        largest.store (hi, std::memory_order_relaxed);
        count.fetch_add (n, std::memory_order_relaxed);
    }

    void reset (float smallestValue = 1e10f, float largestValue = 0.0f)
    {
        smallest.store (smallestValue, std::memory_order_relaxed);
        largest.store (largestValue, std::memory_order_relaxed);
        count.store (0, std::memory_order_relaxed);
    }
};
