// Cost of the channel strip's transient shaper per stereo sample at 48 kHz on drum-like
// material (decaying noise bursts), with both gains working, for a small and a usual host
// block. "ns/sample" is the time per stereo sample frame.

#include "BenchSupport.h"
#include "TransientFx.h"

#include <cmath>
#include <random>
#include <vector>

namespace
{
using kvbench::materialLength;
using kvbench::sampleRate;

std::vector<float> drums (unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> uni (-1.0f, 1.0f);
    std::vector<float> x (materialLength);
    const size_t hit = (size_t) (sampleRate * 0.125f);
    for (size_t i = 0; i < materialLength; ++i)
    {
        const size_t k = i / hit, t = i % hit;
        const float level = (k % 2 == 0 ? 0.7f : 0.25f) * std::exp (-(float) t / (sampleRate * 0.04f));
        x[i] = level * uni (rng) + 0.002f * uni (rng);
    }
    return x;
}

void transientCost (benchmark::State& state)
{
    const auto blockSize = (size_t) state.range (0);
    TransientFx fx (sampleRate, 2);
    fx.attGain.setPending (9.0f);
    fx.susGain.setPending (-6.0f);

    auto feed = kvbench::effectFeed (fx, drums (1), drums (2), blockSize);
    feed.warmUp();
    kvbench::timeFeed (state, feed, blockSize);
}
} // namespace

BENCHMARK (transientCost)->Arg (64)->Arg (512);
