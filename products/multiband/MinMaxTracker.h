#pragma once
// Smallest and largest of a running series (levels or gains) and how many samples went in,
// fed by the audio thread and taken by the editor side without a lock. The two extremes share
// one word, so the audio thread widens them and the reader takes them each in one atomic step:
// a value written while the reader reads is kept for the next read, and a pair is never split
// between two reads (each value reaches exactly one). The count is added after the extremes
// and taken before them: a read that finds samples counted finds their extremes too, unless
// the read before took those while their block ran.

#include <atomic>
#include <cstdint>
#include <cstring>

/** A smallest and a largest value in one atomic word. */
struct MinMaxPair
{
    static_assert (std::atomic<uint64_t>::is_always_lock_free);
    /** Beyond any value kept: the smallest of an empty pair, and minus it the largest. */
    static constexpr float none = 1e30f;

    std::atomic<uint64_t> bits { empty() };

    static uint64_t pack (float lo, float hi)
    {
        uint32_t a = 0, b = 0;
        std::memcpy (&a, &lo, sizeof a);
        std::memcpy (&b, &hi, sizeof b);
        return (uint64_t) a | ((uint64_t) b << 32);
    }
    static void unpack (uint64_t word, float& lo, float& hi)
    {
        const auto a = (uint32_t) word, b = (uint32_t) (word >> 32);
        std::memcpy (&lo, &a, sizeof lo);
        std::memcpy (&hi, &b, sizeof hi);
    }
    static uint64_t empty() { return pack (none, -none); }

    /** Audio thread: lowers the smallest to lo and raises the largest to hi where they lie
        beyond (none and -none leave one alone). Retries only when a reader took the pair
        meanwhile: at most once a read. */
    void widen (float lo, float hi)
    {
        uint64_t old = bits.load (std::memory_order_relaxed);
        uint64_t next;
        do
        {
            float a = 0.0f, b = 0.0f;
            unpack (old, a, b);
            next = pack (lo < a ? lo : a, hi > b ? hi : b);
        } while (next != old && ! bits.compare_exchange_weak (old, next, std::memory_order_relaxed));
    }

    /** Reader: the pair, left empty in the same step; false when it was empty. */
    bool take (float& lo, float& hi)
    {
        const uint64_t word = bits.exchange (empty(), std::memory_order_relaxed);
        if (word == empty())
            return false;
        unpack (word, lo, hi);
        return true;
    }

    /** For the audio thread or while it does not run. */
    void clear() { bits.store (empty(), std::memory_order_relaxed); }
};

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
