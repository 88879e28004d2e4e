#pragma once
// Smallest and largest of a running series (levels or gains) and how many samples went in,
// fed by the audio thread and taken by the editor side without a lock. The two extremes share
// one word, so the audio thread widens them and the reader takes them each in one atomic step:
// a value written while the reader reads is kept for the next read, and a pair is never split
// between two reads (each value reaches exactly one). The count is added after the extremes
// and taken before them: a read that finds samples counted finds their extremes too, unless
// the read before took those while their block ran.

#include "MinMaxPair.h"

#include <atomic>
#include <cstdint>

struct MinMaxTracker
{
    MinMaxPair range;
    std::atomic<uint64_t> count { 0 };

    void update (const float* values, uint64_t n)
    {
        float lo = MinMaxPair::none, hi = -MinMaxPair::none;
        for (uint64_t i = 0; i < n; ++i)
        {
            lo = values[i] < lo ? values[i] : lo;
            hi = values[i] > hi ? values[i] : hi;
        }
        range.widen (lo, hi);
        // Released after the extremes: a reader that takes the count sees them.
        count.fetch_add (n, std::memory_order_release);
    }

    /** Reader: the extremes since the last take, reset in the same step; false when no sample
        was counted since (the extremes stay for the next take) or when the last take had
        them. */
    bool take (float& lo, float& hi)
    {
        if (count.exchange (0, std::memory_order_acquire) == 0)
            return false;
        return range.take (lo, hi);
    }

    /** For the audio thread or while it does not run. */
    void reset()
    {
        range.clear();
        count.store (0, std::memory_order_relaxed);
    }
};
