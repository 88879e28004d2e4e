// Cost of the rational-ratio resamplers per channel: the oversampling pairs (2x, 4x, 8x up
// and down), a 44.1 <-> 48 kHz pair and the 8000 Hz tube-table ratio, for two host block
// sizes. "ns/input" and "ns/output" are the time per input and per output sample of one
// channel; "x realtime" is how many 48 kHz input streams one core could convert.

#include "ResFast.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

namespace
{
constexpr double inputRate = 48000.0;
constexpr size_t materialLength = 1 << 16;

using Clock = std::chrono::steady_clock;

void resamplerCost (benchmark::State& state)
{
    const auto num = (int32_t) state.range (0);
    const auto den = (int32_t) state.range (1);
    const auto blockSize = (int) state.range (2);

    ResFastSpec spec;
    spec.init (num, den);
    ResFastTable* table = spec.makeTable();
    ResFast* converter = table != nullptr ? ResFast::create (table) : nullptr;
    if (converter == nullptr)
    {
        state.SkipWithError ("no resampler");
        freeResFastTable (table);
        return;
    }

    std::mt19937 rng (1);
    std::uniform_real_distribution<float> uni (-0.5f, 0.5f);
    std::vector<float> input (materialLength);
    for (float& s : input)
        s = uni (rng);
    std::vector<float> output ((size_t) converter->outputsFor (blockSize) + (size_t) num + 1);

    size_t pos = 0;
    double inputs = 0.0, outputs = 0.0;
    const auto start = Clock::now();
    for (auto _ : state)
    {
        if (pos + (size_t) blockSize > materialLength)
            pos = 0;
        outputs += converter->process (input.data() + pos, blockSize, 1, output.data());
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
        inputs += blockSize;
        pos += (size_t) blockSize;
    }

    const double seconds = std::chrono::duration<double> (Clock::now() - start).count();
    if (inputs > 0.0 && outputs > 0.0 && seconds > 0.0)
    {
        state.counters["ns/input"] = seconds * 1e9 / inputs;
        state.counters["ns/output"] = seconds * 1e9 / outputs;
        state.counters["x realtime"] = inputs / inputRate / seconds;
    }
    state.SetLabel (std::to_string (table->tapsPerPhase) + " taps");

    ResFast::destroy (converter);
    freeResFastTable (table);
}

void ratioArgs (benchmark::internal::Benchmark* b)
{
    const int ratios[][2] = { { 2, 1 }, { 1, 2 }, { 4, 1 }, { 1, 4 }, { 8, 1 }, { 1, 8 },
                              { 160, 147 }, { 147, 160 }, { 441, 80 }, { 80, 441 } };
    for (const auto& r : ratios)
        for (int block : { 64, 512 })
            b->Args ({ r[0], r[1], block });
}
} // namespace

BENCHMARK (resamplerCost)->Apply (ratioArgs)->ArgNames ({ "num", "den", "block" });
