#pragma once
// Set-up shared by the per-sample cost benchmarks: the rate and length of the test material,
// seeded noise, flush-to-zero as the container sets it, and the per-sample counters.

#include "Fx.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <random>
#include <utility>
#include <vector>

#if defined(__SSE__)
 #include <xmmintrin.h>
#endif

namespace kvbench
{
constexpr float sampleRate = 48000.0f;
constexpr size_t materialLength = 1 << 16; // long enough that the blocks do not sit in one buffer

using Clock = std::chrono::steady_clock;

/** Flush-to-zero and denormals-are-zero for the scope, as the container sets them. */
struct FlushToZero
{
#if defined(__SSE__)
    unsigned int previous = _mm_getcsr();
    FlushToZero() { _mm_setcsr (previous | 0x8040); }
    ~FlushToZero() { _mm_setcsr (previous); }
#endif
};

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
/** Consecutive stereo blocks of the material through a processing call, wrapping at the
    material's end. In place, each block is first copied into a block-sized buffer that is
    processed where it lies, as hosts hand it over (the copy is then part of the timing).
    Process: void (float** in, float** out, size_t n). */
template <typename Process>
class StereoFeed
{
public:
    StereoFeed (std::vector<float> leftIn, std::vector<float> rightIn, size_t block, Process processCall,
                bool processInPlace = false)
        : process (std::move (processCall)), left (std::move (leftIn)), right (std::move (rightIn)),
          blockSize (block), inPlace (processInPlace)
    {
        outLeft.resize (inPlace ? blockSize : materialLength);
        outRight.resize (inPlace ? blockSize : materialLength);
    }

    /** One pass over the whole material, so that the first settings and designs are done. */
    void warmUp()
    {
        for (size_t done = 0; done < materialLength; done += blockSize)
            next();
    }

    void next()
    {
        if (pos + blockSize > materialLength)
            pos = 0;
        if (inPlace)
        {
            std::copy_n (left.begin() + (long) pos, blockSize, outLeft.begin());
            std::copy_n (right.begin() + (long) pos, blockSize, outRight.begin());
            float* io[2] = { outLeft.data(), outRight.data() };
            process (io, io, blockSize);
        }
        else
        {
            float* in[2] = { left.data() + pos, right.data() + pos };
            float* out[2] = { outLeft.data() + pos, outRight.data() + pos };
            process (in, out, blockSize);
        }
        pos += blockSize;
    }

    float* output() { return outLeft.data(); }

private:
    Process process;
    std::vector<float> left, right, outLeft, outRight;
    size_t blockSize;
    bool inPlace;
    size_t pos = 0;
};

/** Feeds an effect's processBlock. */
inline auto effectFeed (Fx& fx, std::vector<float> left, std::vector<float> right, size_t blockSize)
{
    return StereoFeed (std::move (left), std::move (right), blockSize,
                       [&fx] (float** in, float** out, size_t n) { fx.processBlock (in, out, n); });
}

/** Times feed.next() for the benchmark's iterations and reports per stereo sample. */
template <typename Feed>
void timeFeed (benchmark::State& state, Feed& feed, size_t blockSize, bool withRealtime = true)
{
    const auto start = Clock::now();
    for (auto _ : state)
    {
        feed.next();
        benchmark::DoNotOptimize (feed.output());
        benchmark::ClobberMemory();
    }
    reportPerSample (state, start, blockSize, withRealtime);
}
} // namespace kvbench
