// Cost of Lumeric 7's graph per stereo sample at 48 kHz: at each oversampling factor with
// true peak, loudness and dither on (the figures the real-time-factor tool lm7_rtf measures
// through the VST3 module), and the limiter alone; then the block limiter at its own rates and
// the dither per noise shape. "x realtime" is how many 48 kHz stereo streams one core could run.
//
// ebur128Cost feeds libebur128 alone as the graph does, the same noise, no other work: the
// input and output true-peak meters and the loudness state in chunks of a control block (256)
// with their queries (the integrated loudness when a gating block may have been completed,
// momentary and short-term every 100 ms), and with true peak on the limiter's own detector at the oversampled rate in
// segments cut at its 1.5 ms blocks. It bounds what the graph can reach with these stages on.

#include "BenchSupport.h"
#include "BlockLimiter.h"
#include "DitherQuantizer.h"
#include "LmFx.h"
#include "UpsampledFx.h"

#include <ebur128.h>

#include <algorithm>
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

/** The libebur128 calls of the graph at 48 kHz stereo (see the top). chunk: host frames per
    call of the meters and the loudness state; logFactor -1 leaves the limiter's detector out. */
void ebur128Cost (benchmark::State& state)
{
    const int logFactor = (int) state.range (0);
    const auto chunk = (size_t) state.range (1);
    constexpr unsigned channels = 2;
    const auto rate = (unsigned long) sampleRate;
    ebur128_state* meters[2] = { ebur128_init (channels, rate, EBUR128_MODE_TRUE_PEAK),
                                 ebur128_init (channels, rate, EBUR128_MODE_TRUE_PEAK) };
    constexpr int loudnessMode = EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA
                                 | EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_HISTOGRAM;
    ebur128_state* loudness = ebur128_init (channels, rate, loudnessMode);
    const int ratio = logFactor < 0 ? 0 : 1 << logFactor;
    const unsigned long limiterRate = rate * (unsigned long) std::max (ratio, 1);
    ebur128_state* detector = ratio > 0 ? ebur128_init (channels, limiterRate, EBUR128_MODE_TRUE_PEAK) : nullptr;
    const uint64_t N = limiterBlockLength ((double) limiterRate);

    // Interleaved noise, long enough for the largest upsampled chunk.
    const std::vector<float> left = noise (0.5f, 7), right = noise (0.5f, 8);
    std::vector<float> frames (2 * left.size());
    for (size_t i = 0; i < left.size(); ++i)
    {
        frames[2 * i] = left[i];
        frames[2 * i + 1] = right[i];
    }
    const size_t hostFramesPerPass = 4096;
    uint64_t measured = 0, nextWindowRead = 0, detectorPos = 0;
    const auto windowInterval = (uint64_t) (sampleRate * 0.1f);
    const uint64_t gatingStep = (rate + 5) / 10;
    double value = 0.0, sink = 0.0;
    size_t pos = 0;
    auto pass = [&]
    {
        for (size_t done = 0; done < hostFramesPerPass; done += chunk)
        {
            if (pos + chunk * 8 > left.size())
                pos = 0;
            const float* x = frames.data() + 2 * pos;
            for (ebur128_state* m : meters)
            {
                ebur128_add_frames_float (m, x, chunk);
                for (unsigned c = 0; c < channels; ++c)
                    if (ebur128_prev_true_peak (m, c, &value) == EBUR128_SUCCESS)
                        sink += value;
            }
            ebur128_add_frames_float (loudness, x, chunk);
            measured += chunk;
            if (measured / gatingStep != (measured - chunk) / gatingStep
                && ebur128_loudness_global (loudness, &value) == EBUR128_SUCCESS)
                sink += value;
            if (measured >= nextWindowRead)
            {
                nextWindowRead = measured + windowInterval;
                if (ebur128_loudness_momentary (loudness, &value) == EBUR128_SUCCESS)
                    sink += value;
                if (ebur128_loudness_shortterm (loudness, &value) == EBUR128_SUCCESS)
                    sink += value;
            }
            if (detector != nullptr)
            {
                // The oversampled chunk in segments cut at the limiter's block boundaries.
                uint64_t left8 = chunk * (uint64_t) ratio;
                const float* y = frames.data() + 2 * pos;
                while (left8 > 0)
                {
                    const uint64_t k = std::min (left8, N - detectorPos);
                    ebur128_add_frames_float (detector, y, k);
                    for (unsigned c = 0; c < channels; ++c)
                        if (ebur128_prev_true_peak (detector, c, &value) == EBUR128_SUCCESS)
                            sink += value;
                    y += 2 * k;
                    left8 -= k;
                    detectorPos = (detectorPos + k) % N;
                }
            }
            pos += chunk;
        }
    };
    for (int i = 0; i < 200; ++i) // past the first 3 s
        pass();
    const auto start = kvbench::Clock::now();
    for (auto _ : state)
    {
        pass();
        benchmark::DoNotOptimize (sink);
    }
    kvbench::reportPerSample (state, start, hostFramesPerPass);
    state.SetLabel (ratio == 0 ? "meters and loudness" : "meters, loudness and detector");
    for (ebur128_state* st : { meters[0], meters[1], loudness, detector })
        if (st != nullptr)
            ebur128_destroy (&st);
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
BENCHMARK (ebur128Cost)
    ->ArgsProduct ({ { -1, 0, 1, 2, 3 }, { 256 } })
    ->Args ({ -1, 64 })
    ->Args ({ -1, 512 })
    ->Args ({ -1, 1024 })
    ->ArgNames ({ "logFactor", "chunk" });
BENCHMARK (blockLimiterCost)->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 } })->ArgNames ({ "logFactor", "truePeak" });
BENCHMARK (ditherCost)->DenseRange (0, 11, 1)->ArgName ("shape");
