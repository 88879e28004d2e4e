// Cost of the reverb's graph per stereo sample, at 48, 96 and 192 kHz in blocks of 512: the
// whole chain with the hall and with the plate at the factory defaults, and its stages alone
// (late reverb, early reflections, diffuser). "x realtime" is how many stereo streams of that
// rate one core could run.

#include "BenchSupport.h"
#include "DynVFx.h"
#include "EarlyReflections.h"
#include "Hk7FactoryPresets.h"
#include "HkDiff.h"
#include "HkFx.h"
#include "HkLateFx.h"
#include "HkParamTable.h"
#include "KvHKC.h"

#include <chrono>
#include <memory>

namespace
{
constexpr size_t blockSize = 512;

/** The container at the factory "Default", with the late algorithm given (0 hall, 1 plate). */
std::unique_ptr<KvHKC> defaultChain (float rate, float lateAlg)
{
    auto c = std::make_unique<KvHKC>();
    auto* ctx = new KvfxContext();
    ctx->sampleRate = rate;
    c->createEffect (ctx);
    const std::vector<float>& values = Hk7FactoryPresets::presets[0].params;
    for (int i = 0; i < HkParams::numParams; ++i)
        c->getParam (i)->setValue (values[(size_t) i]);
    c->getParam (HkParams::lateAlg)->setValue (lateAlg);
    return c;
}

template <typename Process>
void timeAtRate (benchmark::State& state, float rate, Process process)
{
    auto feed = kvbench::StereoFeed (kvbench::noise (0.25f, 1), kvbench::noise (0.25f, 2), blockSize, process);
    feed.warmUp();
    const auto start = kvbench::Clock::now();
    for (auto _ : state)
    {
        feed.next();
        benchmark::DoNotOptimize (feed.output());
        benchmark::ClobberMemory();
    }
    kvbench::reportPerSample (state, start, blockSize, false);
    const double seconds = std::chrono::duration<double> (kvbench::Clock::now() - start).count();
    state.counters["x realtime"] = (double) state.iterations() * (double) blockSize / (double) rate / seconds;
}

void chainCost (benchmark::State& state)
{
    const auto rate = (float) state.range (0);
    auto chain = defaultChain (rate, (float) state.range (1));
    timeAtRate (state, rate, [&chain] (float** in, float** out, size_t n) { chain->process (in, out, n); });
    state.SetLabel (state.range (1) == 0 ? "hall" : "plate");
}

void lateCost (benchmark::State& state)
{
    const auto rate = (float) state.range (0);
    HkLateFx late (rate);
    late.type.setPending ((float) state.range (1));
    late.modDepth.setPending (0.2f);
    timeAtRate (state, rate, [&late] (float** in, float** out, size_t n) { late.processBlock (in, out, n); });
    state.SetLabel (state.range (1) == 0 ? "hall" : "plate");
}

void earlyCost (benchmark::State& state)
{
    const auto rate = (float) state.range (0);
    EarlyReflections* er = EarlyReflections::create (rate, 0.5f);
    er->loadPattern (reflectionPatterns[2]); // "Hall2": 40 and 54 taps
    timeAtRate (state, rate, [er] (float** in, float** out, size_t n) {
        // Out of place, as the chain runs it.
        static thread_local std::vector<float> l (blockSize), r (blockSize);
        float* o[2] { l.data(), r.data() };
        er->processCrossfade (in, o, (int64_t) n);
        std::copy_n (l.data(), n, out[0]);
        std::copy_n (r.data(), n, out[1]);
    });
    EarlyReflections::destroy (er);
}

void diffuserCost (benchmark::State& state)
{
    const auto rate = (float) state.range (0);
    HkDiff diff (rate);
    timeAtRate (state, rate, [&diff] (float** in, float** out, size_t n) { diff.processBlock (in, out, n); });
}
} // namespace

BENCHMARK (chainCost)->ArgsProduct ({ { 48000, 96000, 192000 }, { 0, 1 } });
BENCHMARK (lateCost)->ArgsProduct ({ { 48000, 96000, 192000 }, { 0, 1 } });
BENCHMARK (earlyCost)->Arg (48000);
BENCHMARK (diffuserCost)->Arg (48000);
