// Cost of the output limiter per stereo sample at 48 kHz, on material it leaves alone (the
// steady path) and on material it limits all the time (attack, hold and release blocks),
// for several host block sizes. "ns/sample" is the time per stereo sample frame; "x realtime"
// is how many 48 kHz stereo streams one core could limit.

#include "BenchSupport.h"
#include "OutputLimiter.h"

#include <algorithm>
#include <vector>

namespace
{
using kvbench::Clock;
using kvbench::materialLength;
using kvbench::noise;
using kvbench::reportPerSample;
using kvbench::sampleRate;

void limiterCost (benchmark::State& state)
{
    const auto blockSize = (size_t) state.range (0);
    const float level = state.range (1) != 0 ? 4.0f : 0.25f; // +12 dB over or well below the ceiling

    OutputLimiter* limiter = OutputLimiter::create (sampleRate, 2);
    const std::vector<float> left = noise (level, 1), right = noise (level, 2);
    std::vector<float> outLeft (materialLength), outRight (materialLength);

    size_t pos = 0;
    const auto start = Clock::now();
    for (auto _ : state)
    {
        if (pos + blockSize > materialLength)
            pos = 0;
        const float* in[2] = { left.data() + pos, right.data() + pos };
        float* out[2] = { outLeft.data() + pos, outRight.data() + pos };
        limiter->process (in, out, blockSize);
        benchmark::DoNotOptimize (outLeft.data());
        benchmark::ClobberMemory();
        pos += blockSize;
    }

    reportPerSample (state, start, blockSize);
    state.SetLabel (state.range (1) != 0 ? "limiting" : "steady");
    OutputLimiter::destroy (limiter);
}

void limiterInPlaceCost (benchmark::State& state)
{
    // Hosts usually hand the limiter its output buffers to work on in place: the input is
    // then copied aside first. (The timing includes refilling the two buffers.)
    const auto blockSize = (size_t) state.range (0);
    OutputLimiter* limiter = OutputLimiter::create (sampleRate, 2);
    const std::vector<float> left = noise (4.0f, 3), right = noise (4.0f, 4);
    std::vector<float> bufLeft (blockSize), bufRight (blockSize);

    size_t pos = 0;
    const auto start = Clock::now();
    for (auto _ : state)
    {
        if (pos + blockSize > materialLength)
            pos = 0;
        std::copy (left.begin() + (long) pos, left.begin() + (long) (pos + blockSize), bufLeft.begin());
        std::copy (right.begin() + (long) pos, right.begin() + (long) (pos + blockSize), bufRight.begin());
        float* io[2] = { bufLeft.data(), bufRight.data() };
        limiter->process (io, io, blockSize);
        benchmark::DoNotOptimize (bufLeft.data());
        benchmark::ClobberMemory();
        pos += blockSize;
    }

    reportPerSample (state, start, blockSize);
    OutputLimiter::destroy (limiter);
}
} // namespace

BENCHMARK (limiterCost)->ArgsProduct ({ { 1, 64, 512, 4096 }, { 0, 1 } })->ArgNames ({ "block", "loud" });
BENCHMARK (limiterInPlaceCost)->Arg (512)->ArgName ("block");
