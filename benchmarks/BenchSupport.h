#pragma once
// Set-up shared by the per-sample cost benchmarks: the rate and length of the test material,
// seeded noise, and the per-sample counters.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <random>
#include <vector>

namespace kvbench
{
constexpr float sampleRate = 48000.0f;
constexpr size_t materialLength = 1 << 16; // long enough that the blocks do not sit in one buffer

using Clock = std::chrono::steady_clock;

/** materialLength samples of uniform noise in [-level, level], the same for the same seed. */
inline std::vector<float> noise (float level, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> uni (-level, level);
    std::vector<float> x (materialLength);
    for (float& s : x)
        s = uni (rng);
    return x;
}

/** Plain numbers rather than rate counters, whose printed units would read as seconds.
    "x realtime": how many 48 kHz stereo streams one core could run. */
inline void reportPerSample (benchmark::State& state, Clock::time_point start, size_t blockSize,
                             bool withRealtime = true)
{
    const double seconds = std::chrono::duration<double> (Clock::now() - start).count();
    const double frames = (double) state.iterations() * (double) blockSize;
    if (frames <= 0.0 || seconds <= 0.0)
        return;
    state.counters["ns/sample"] = seconds * 1e9 / frames;
    if (withRealtime)
        state.counters["x realtime"] = frames / (double) sampleRate / seconds;
}
} // namespace kvbench
