#pragma once
// A smallest and a largest value (levels or gains) in one atomic word, for meters that the
// audio thread feeds and a reader on another thread takes without a lock: the audio thread
// widens the pair and the reader takes it, each in one atomic step, so a value written while
// the reader reads is kept for the next read and a pair is never split between two reads.
// Whoever counts what went in adds the count after widening and takes it before the pair: a
// read that finds something counted finds its values too, unless the read before took them.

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

/** A MinMaxPair with the count of what went into it: added after the pair is widened and
    taken before the pair, so a read that finds something counted finds its values too. */
struct CountedMinMax
{
    MinMaxPair range;
    std::atomic<uint64_t> count { 0 };

    /** Audio thread: widens the pair to lo and hi, then counts n more values. */
    void add (float lo, float hi, uint64_t n)
    {
        range.widen (lo, hi);
        // Released after the pair: a reader that takes the count sees it.
        count.fetch_add (n, std::memory_order_release);
    }

    /** Reader: the pair since the last take, reset in the same step; false when nothing was
        counted since (the pair stays for the next take) or when the last take had it. */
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
