// Cost of the output limiter per stereo sample at 48 kHz, on material it leaves alone (the
// steady path) and on material it limits all the time (attack, hold and release blocks),
// for several host block sizes. "ns/sample" is the time per stereo sample frame; "x realtime"
// is how many 48 kHz stereo streams one core could limit.

#include "BenchSupport.h"
#include "OutputLimiter.h"

#include <vector>

namespace
{
using kvbench::noise;
using kvbench::sampleRate;

void limiterCost (benchmark::State& state)
{
    const auto blockSize = (size_t) state.range (0);
    const float level = state.range (1) != 0 ? 4.0f : 0.25f; // +12 dB over or well below the ceiling

    OutputLimiter* limiter = OutputLimiter::create (sampleRate, 2);
    kvbench::StereoFeed feed (noise (level, 1), noise (level, 2), blockSize, [limiter] (float** in, float** out, size_t n) {
        const float* x[2] = { in[0], in[1] };
        limiter->process (x, out, n);
    });
    kvbench::timeFeed (state, feed, blockSize);
    state.SetLabel (state.range (1) != 0 ? "limiting" : "steady");
    OutputLimiter::destroy (limiter);
}

void limiterInPlaceCost (benchmark::State& state)
{
    // Hosts usually hand the limiter its output buffers to work on in place: the input is
    // then copied aside first. (The timing includes refilling the two buffers.)
    const auto blockSize = (size_t) state.range (0);
    OutputLimiter* limiter = OutputLimiter::create (sampleRate, 2);
    kvbench::StereoFeed feed (
        noise (4.0f, 3), noise (4.0f, 4), blockSize,
        [limiter] (float** io, float**, size_t n) {
            const float* x[2] = { io[0], io[1] };
            limiter->process (x, io, n);
        },
        true);
    kvbench::timeFeed (state, feed, blockSize);
    OutputLimiter::destroy (limiter);
}
} // namespace

BENCHMARK (limiterCost)->ArgsProduct ({ { 1, 64, 512, 4096 }, { 0, 1 } })->ArgNames ({ "block", "loud" });
BENCHMARK (limiterInPlaceCost)->Arg (512)->ArgName ("block");
