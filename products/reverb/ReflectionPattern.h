#pragma once
// The early-reflection patterns: per channel a list of taps (time in seconds, signed gain),
// times ascending and on the 1/44100 s grid, at most 63 per channel. The table's order is
// the order of the "ReflType" names.

#include <cstdint>

struct ReflectionChannel
{
    int32_t count;
    const float* times; // seconds
    const float* gains; // signed linear factors
};

struct ReflectionPattern
{
    const char* name;
    ReflectionChannel channels[2]; // left, right
};

constexpr int reflectionPatternCount = 13;
constexpr int reflectionMaxTapsPerChannel = 63;

extern const ReflectionPattern reflectionPatterns[reflectionPatternCount];
