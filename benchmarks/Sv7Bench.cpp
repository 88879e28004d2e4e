// Selvane 7's DSP blocks, per sample: the binaural synthesis unit (a mono source rendered to two
// ears through the longest filters) at 44.1 and 96 kHz, steady and while every sample lies in a
// direction cross-fade; and at 48 kHz each block of a source and of the engine: propagation
// delay, distance gain, near-head filter, a whole virtual source (direct and reflection filter
// lengths), the late reverb and the crosstalk canceller. "ns/sample" is per sample frame.

#include "BenchSupport.h"
#include "BinSynth.h"
#include "BuiltinHrtf.h"
#include "CrosstalkCanceller.h"
#include "DistanceGain.h"
#include "DopplerDelay.h"
#include "LargeHall.h"
#include "NhmFilter.h"
#include "VirtualSourceFx.h"

#include <memory>
#include <vector>

namespace
{
using kvbench::FlushToZero;

// Times BinSynth::process on one mono stream with two ear outputs. With crossfade set, a new
// direction is requested before each block; otherwise the direction stays where setDirectionNow
// put it. set owns the HRTF data and synth receives only a raw pointer, so set is declared first
// and outlives synth.
void binSynthCost (benchmark::State& state)
{
    const FlushToZero ftz;
    const auto rate = (int32_t) state.range (0);
    const bool crossfade = state.range (1) != 0;
    std::unique_ptr<HrtfSet> set (makeHumanHrtf (rate));
    BinSynth synth {};
    synth.init ("bench", set.get());
    // Truncated to whole samples: 44100 * 0.004 = 176.4 gives 176, and 96000 gives 384. The value
    // is both the interpolation length and the cross-fade case's block size, so the two stay
    // equal.
    const auto fade = (uint64_t) ((float) rate * 0.004f); // the sources' 4 ms
    synth.setInterpLength (fade);
    synth.setFilterLength (BinSynth::maxLength, false);
    synth.setDirectionNow (0.0f, 30.0f);

    // In a cross-fade every block is one fade long and starts the next one.
    const size_t block = crossfade ? (size_t) fade : 256;
    const std::vector<float> in = kvbench::noise (0.5f, 3);
    std::vector<float> left (block), right (block);
    size_t pos = 0;
    int step = 0;
    const auto start = kvbench::Clock::now();
    for (auto _ : state)
    {
        // The angle alternates between 37 and 30, starting with 37 because the setup left it at
        // 30; repeating an angle would leave nothing to fade between. The request itself is part
        // of the measured time.
        if (crossfade)
            synth.setDirection (0.0f, (float) (30 + (++step % 2) * 7), true);
        // Rewinds when less than a whole block is left, so process never reads past the end of the
        // material; a shorter tail is skipped.
        if (pos + block > in.size())
            pos = 0;
        synth.process (in.data() + pos, left.data(), right.data(), block);
        pos += block;
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
    }
    kvbench::reportPerSample (state, start, block, false);
    state.counters["taps"] = synth.filterLength;
    synth.destroy();
}
} // namespace

BENCHMARK (binSynthCost)->ArgNames ({ "rate", "crossfade" })->ArgsProduct ({ { 44100, 96000 }, { 0, 1 } });

namespace
{
// Frames per call for the benchmarks below; binSynthCost picks its own size. The 960-sample ramps
// they set span 3.75 of these blocks.
constexpr size_t block = 256;

/** Times a mono-in, mono-out block over the noise material. */
template <typename Process>
void monoCost (benchmark::State& state, Process process)
{
    // The callable runs once per iteration as (in, out, n), so a new target set inside a caller's
    // lambda counts in the reported time, while the caller's setup before this call does not.
    const FlushToZero ftz;
    const std::vector<float> in = kvbench::noise (0.5f, 4);
    std::vector<float> out (block);
    size_t pos = 0;
    const auto start = kvbench::Clock::now();
    for (auto _ : state)
    {
        if (pos + block > in.size())
            pos = 0;
        process (in.data() + pos, out.data(), block);
        pos += block;
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
    kvbench::reportPerSample (state, start, block, false);
}

// Targets run 500, 600 and so on to 1100, then drop back to 400 on every eighth block. The
// 960-sample ramp outlasts a 256-sample block, so the next target arrives before a ramp of that
// length is over, while the 192-sample cross-fade fits inside one block.
void dopplerDelayCost (benchmark::State& state)
{
    const bool plain = state.range (0) != 0;
    DopplerDelay d {};
    DopplerDelay::init (&d, 12815, 400.0f);
    d.setRampLength (960);
    d.setCrossfadeLength (192);
    d.requestMode (plain, false);
    int step = 0;
    monoCost (state, [&] (const float* in, float* out, size_t n) {
        // A new distance every block: doppler glides all the time; plain mode fades now and then.
        const float target = 400.0f + 100.0f * (float) (++step % 8);
        if (plain)
            d.requestPlainDelay (target, true);
        else
            d.requestDopplerDelay (target, true);
        d.process (in, out, n);
    });
    DopplerDelay::release (&d);
}

void distanceGainCost (benchmark::State& state)
{
    DistanceGain g {};
    DistanceGain::init (&g, 2.0f, 100.0f, 1.0f, 1.0f);
    g.setRampLength (960);
    int step = 0;
    monoCost (state, [&] (const float* in, float* out, size_t n) {
        // Distances run 4, 5 and so on to 52, then return to 3, staying between the 2 and 100
        // passed to init. Changing them every block keeps the gain from settling, as the ramp is
        // longer than a block.
        g.setDistance (3.0f + (float) (++step % 50));
        g.process (in, out, n);
    });
}

void nhmFilterCost (benchmark::State& state)
{
    const bool ramping = state.range (0) != 0;
    NhmFilter f {};
    NhmFilter::init (&f, 48000.0f);
    // When ramping, the ramp is exactly one block long, so each one ends just as the next
    // setParams call starts another.
    f.setRampLength (ramping ? block : 0);
    NhmParams p;
    p.modelOn = 1;
    p.distanceMetres = 0.3f;
    p.earAngle = 30.0f;
    f.setParams (p, false);
    int step = 0;
    monoCost (state, [&] (const float* in, float* out, size_t n) {
        if (ramping)
        {
            // Step 1 gives 5 degrees, step 35 gives 175 and step 36 returns to 0. p is captured by
            // reference, so the model switch and distance from the setup stay in force.
            p.earAngle = (float) (++step % 36) * 5.0f;
            f.setParams (p, true);
        }
        f.process (in, out, n);
    });
}

void virtualSourceCost (benchmark::State& state)
{
    const FlushToZero ftz;
    const auto taps = (float) state.range (0);
    const bool moving = state.range (1) != 0;
    std::unique_ptr<HrtfSet> set (makeHumanHrtf (48000));
    VirtualSourceFx fx ("mono", 48000.0f, set.get(), 300.0f, true);
    fx.setControlRampLength (960);
    fx.filterLen.setPending (taps);
    fx.material.setPending (11.0f);
    fx.azim.setPending (30.0f);
    fx.dist.setPending (12.0f);
    const std::vector<float> in = kvbench::noise (0.5f, 5);
    std::vector<float> left (block), right (block);
    size_t pos = 0;
    int step = 0;
    const auto start = kvbench::Clock::now();
    for (auto _ : state)
    {
        // Four blocks are 1024 samples, the first whole number of blocks to cover the 960-sample
        // ramp. Step 4 gives azimuth -176 and distance 9; the distance then cycles through 13, 17,
        // 21, 5 and 9. When moving is false the && stops early and step stays 0.
        if (moving && ++step % 4 == 0) // a new placement every control block (960 samples)
        {
            fx.azim.setPending ((float) (step % 360) - 180.0f);
            fx.dist.setPending (5.0f + (float) (step % 20));
        }
        if (pos + block > in.size())
            pos = 0;
        // processBlock takes non-const channel pointers, hence the cast. The same material is
        // replayed after each rewind, so the effect must not write to its input.
        float* ins[1] = { const_cast<float*> (in.data()) + pos };
        float* outs[2] = { left.data(), right.data() };
        fx.processBlock (ins, outs, block);
        pos += block;
        benchmark::DoNotOptimize (left.data());
        benchmark::ClobberMemory();
    }
    kvbench::reportPerSample (state, start, block, false);
}

void lateReverbCost (benchmark::State& state)
{
    const FlushToZero ftz;
    LargeHall hall (48000.0f);
    hall.fxMix.setPending (1.0f);
    auto feed = kvbench::effectFeed (hall, kvbench::noise (0.5f, 6), kvbench::noise (0.5f, 7), block);
    // Runs before timeFeed, so the warm-up stays out of the measurement.
    feed.warmUp();
    kvbench::timeFeed (state, feed, block, false);
}

void crosstalkCost (benchmark::State& state)
{
    const FlushToZero ftz;
    CrosstalkCanceller c {};
    CrosstalkCanceller::init (&c, 48000);
    c.setAngle (30);
    // The lambda adapts the feed's channel arrays to the canceller's separate left and right
    // pointers. It refers to c, so destroy may run only after the last timed block.
    kvbench::StereoFeed feed (kvbench::noise (0.5f, 8), kvbench::noise (0.5f, 9), block,
                              [&c] (float** in, float** out, size_t n) { c.process (&c, in[0], in[1], out[0], out[1], n); });
    kvbench::timeFeed (state, feed, block, false);
    CrosstalkCanceller::destroy (&c);
}
} // namespace

BENCHMARK (dopplerDelayCost)->ArgName ("plain")->Arg (0)->Arg (1);
BENCHMARK (distanceGainCost);
BENCHMARK (nhmFilterCost)->ArgName ("ramping")->Arg (0)->Arg (1);
BENCHMARK (virtualSourceCost)->ArgNames ({ "taps", "moving" })->ArgsProduct ({ { 16, 64 }, { 0, 1 } });
BENCHMARK (lateReverbCost);
BENCHMARK (crosstalkCost);
