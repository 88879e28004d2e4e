// Cost of Lumeric 7's graph per stereo sample at 48 kHz: at each oversampling factor with
// true peak, loudness and dither on (the figures the real-time-factor tool lm7_rtf measures
// through the VST3 module), and the limiter alone; then the block limiter at its own rates and
// the dither per noise shape. "x realtime" is how many 48 kHz stereo streams one core could run.

#include "BenchSupport.h"
#include "BlockLimiter.h"
#include "DitherQuantizer.h"
#include "LmFx.h"
#include "UpsampledFx.h"

#include <memory>

namespace
{
using kvbench::noise;
using kvbench::sampleRate;

void graphCost (benchmark::State& state)
{
    const auto factor = (float) state.range (0);
    const bool allStages = state.range (1) != 0;
    auto fx = std::make_unique<LmFx> (sampleRate, 2);
    fx->getWrapper()->factorParam.setPending (factor);
    fx->threshParam.setPending (-9.0f);
    fx->truePeakModeParam.setPending (allStages ? 1.0f : 0.0f);
    fx->loudEnableParam.setPending (allStages ? 1.0f : 0.0f);
    fx->loudSyncParam.setPending (0.0f);
    fx->dithEnableParam.setPending (allStages ? 1.0f : 0.0f);
    fx->dithShapeParam.setPending (3.0f);
    constexpr size_t block = 512;
    auto feed = kvbench::effectFeed (*fx, noise (0.5f, 1), noise (0.5f, 2), block);
    feed.warmUp();
    kvbench::timeFeed (state, feed, block);
    state.SetLabel (allStages ? "TP, loudness, dither" : "limiter only");
}

void blockLimiterCost (benchmark::State& state)
{
    const int factor = 1 << state.range (0);
    const bool truePeak = state.range (1) != 0;
    TPLimiterFx limiter (sampleRate * (float) factor, 2);
    limiter.getState().setThresholdDb (-9.0f, false);
    limiter.getState().setTruePeakMode (truePeak, false);
    const size_t block = 512 * (size_t) factor;
    auto feed = kvbench::effectFeed (limiter, noise (0.5f, 3), noise (0.5f, 4), block);
    feed.warmUp();
    kvbench::timeFeed (state, feed, block, false);
    // Per host sample: the limiter runs factor samples for each.
    state.counters["ns/host sample"] = state.counters["ns/sample"] * factor;
}

void ditherCost (benchmark::State& state)
{
    const int shape = (int) state.range (0);
    DitherQuantizer dither (sampleRate, 2);
    dither.setShapeIndex (shape);
    constexpr size_t block = 512;
    kvbench::StereoFeed feed (noise (0.5f, 5), noise (0.5f, 6), block, [&dither] (float** in, float** out, size_t n) {
        const float* x[2] = { in[0], in[1] };
        dither.process (x, out, n);
    });
    feed.warmUp();
    kvbench::timeFeed (state, feed, block);
    state.SetLabel (noiseShapeByIndex (shape)->name);
}
} // namespace

BENCHMARK (graphCost)->ArgsProduct ({ { 0, 1, 2, 3 }, { 1, 0 } })->ArgNames ({ "factor", "allStages" });
BENCHMARK (blockLimiterCost)->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 } })->ArgNames ({ "logFactor", "truePeak" });
BENCHMARK (ditherCost)->DenseRange (0, 11, 1)->ArgName ("shape");
