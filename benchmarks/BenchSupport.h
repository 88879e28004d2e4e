#pragma once
// Set-up shared by the per-sample cost benchmarks: the rate and length of the test material,
// seeded noise, and the per-sample counters.

#include "Fx.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <random>
#include <utility>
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
/** Consecutive stereo blocks of the material through an effect, wrapping at its end. */
class StereoFeed
{
public:
    StereoFeed (Fx& effect, std::vector<float> leftIn, std::vector<float> rightIn, size_t block)
        : fx (effect), left (std::move (leftIn)), right (std::move (rightIn)), blockSize (block)
    {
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
        float* in[2] = { left.data() + pos, right.data() + pos };
        float* out[2] = { outLeft.data() + pos, outRight.data() + pos };
        fx.processBlock (in, out, blockSize);
        pos += blockSize;
    }

    float* output() { return outLeft.data(); }

private:
    Fx& fx;
    std::vector<float> left, right;
    std::vector<float> outLeft = std::vector<float> (materialLength);
    std::vector<float> outRight = std::vector<float> (materialLength);
    size_t blockSize;
    size_t pos = 0;
};
} // namespace kvbench
