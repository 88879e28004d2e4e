#pragma once
// Smallest and largest of a running series (levels or gains) and how many samples went in,
// fed by the audio thread and taken by the editor side without a lock (CountedMinMax): a value
// written while the reader reads is kept for the next read, and each value reaches exactly
// one read.

#include "MinMaxPair.h"

#include <cstdint>

struct MinMaxTracker : CountedMinMax
{
    void update (const float* values, uint64_t n)
    {
        float lo = MinMaxPair::none, hi = -MinMaxPair::none;
        for (uint64_t i = 0; i < n; ++i)
        {
            lo = values[i] < lo ? values[i] : lo;
            hi = values[i] > hi ? values[i] : hi;
        }
        add (lo, hi, n);
    }
};
