// Cost of the gate/compressor module per stereo sample at 48 kHz, for each detector mode
// (0 clean peak, 1 clean RMS, 2 vintage peak, 3 vintage RMS, 4 vintage half-wave), with the
// compressor working all the time on loud material (threshold -30 dB, ratio 4), for a small
// and a usual host block, and with the key through the side-chain filter. "ns/sample" is the
// time per stereo sample frame; "x realtime" is how many 48 kHz stereo modules one core
// could run.

#include "BenchSupport.h"
#include "DynFx.h"

#include <cmath>
#include <random>
#include <vector>

namespace
{
using kvbench::materialLength;
using kvbench::sampleRate;

/** Loud programme-like material: a 110 Hz tone with a slower level swing under noise, so
    the gain keeps moving between about -6 and -20 dB of reduction. */
std::vector<float> loudMaterial (unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> uni (-0.3f, 0.3f);
    std::vector<float> x (materialLength);
    for (size_t i = 0; i < materialLength; ++i)
    {
        const double t = (double) i / sampleRate;
        const double swing = 0.6 + 0.35 * std::sin (2.0 * 3.14159265358979 * 3.0 * t);
        x[i] = (float) (swing * std::sin (2.0 * 3.14159265358979 * 110.0 * t)) + uni (rng);
    }
    return x;
}

void dynFxCost (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    const auto blockSize = (size_t) state.range (1);
    const bool filteredKey = state.range (2) != 0;

    DynFx fx (sampleRate, 2, false);
    fx.findParam ("mode")->setPending ((float) mode);
    fx.findParam ("thresh")->setPending (-30.0f);
    fx.findParam ("ratio")->setPending (4.0f);
    fx.findParam ("attack")->setPending (5.0f);
    fx.findParam ("release")->setPending (80.0f);
    fx.findParam ("scMode")->setPending (filteredKey ? 1.0f : 0.0f);

    auto feed = kvbench::effectFeed (fx, loudMaterial (1), loudMaterial (2), blockSize);
    feed.warmUp();

    kvbench::timeFeed (state, feed, blockSize);
    state.SetLabel (fx.isCleanActive() ? "clean" : "vintage");
}
} // namespace

BENCHMARK (dynFxCost)
    ->ArgsProduct ({ { 0, 1, 2, 3, 4 }, { 64, 512 }, { 0 } })
    ->Args ({ 0, 512, 1 })
    ->Args ({ 2, 512, 1 })
    ->ArgNames ({ "mode", "block", "scFilter" });
