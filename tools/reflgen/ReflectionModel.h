#pragma once
// The statistical model behind the reverb's dense early-reflection patterns, and the writer
// of the table source the product compiles (products/reverb/ReflectionPatterns.cpp).
//
// Per channel the pattern must keep fixed statistics: tap count, first and last tap time,
// largest gain magnitude, sum of squared gains and number of negative gains; every time lies
// on the 1/44100 s grid, in ascending order without repeats, and every magnitude is at least
// 0.04. The model:
// - Arrival times: the first and last taps at the grid points nearest the given times; the
//   others drawn from a density proportional to t^k between them (k = 2 for rooms, halls and
//   chambers, the growth of image sources with time in a room; k = 0, uniform, for plates),
//   rounded to the grid, redrawn on a repeat.
// - Magnitudes: an exponential envelope falling 13 dB (e^-1.5) from the first to the last
//   tap, times a uniform factor in [0.4, 1]; the largest drawn value is set to the given
//   largest magnitude, and the rest are scaled by the one factor (found by bisection) that
//   meets the sum of squares once each is limited to [0.04, largest].
// - Signs: the given number of negative gains on taps drawn at random.
// - Fixed taps (the first three left taps of "Hall1") are kept as given.
// Random numbers come from a SplitMix64 generator seeded per pattern and channel, so the
// output is the same on every run.

#include <cstdint>
#include <string>
#include <vector>

namespace reflgen
{
constexpr double gridRate = 44100.0;
constexpr double minMagnitude = 0.04;

struct Tap
{
    int32_t sample; // time in samples of 44100 Hz
    double gain;
};

struct ChannelSpec
{
    int32_t count;
    double firstMs, lastMs;
    double largest, sumSquares;
    int32_t negatives;
    std::vector<Tap> fixed; // taps kept as given (sample, gain)
};

struct PatternSpec
{
    const char* name;
    const char* symbol;   // C++ identifier stem of its arrays
    bool given;           // a short pattern given in full: taps in `fixed`, nothing drawn
    double densityExponent;
    ChannelSpec channels[2];
};

/** The thirteen patterns in table order, with the statistics each channel must keep. */
const std::vector<PatternSpec>& patternSpecs();

/** The taps of one channel of one pattern. */
std::vector<Tap> generateChannel (const PatternSpec& spec, int channel, uint64_t seed);

/** The whole table source, as committed beside the product. */
std::string writeTableSource();
} // namespace reflgen
