// Selvane 7's DSP blocks, per output sample: the binaural synthesis unit (a mono source
// rendered to two ears through the longest filters) at 44.1 and 96 kHz, steady and while every
// sample lies in a direction cross-fade. "ns/sample" is per output sample frame (both ears).

#include "BenchSupport.h"
#include "BinSynth.h"
#include "BuiltinHrtf.h"

#include <memory>
#include <vector>

#if defined(__SSE__)
 #include <xmmintrin.h>
#endif

namespace
{
struct FlushToZero
{
#if defined(__SSE__)
    unsigned int previous = _mm_getcsr();
    FlushToZero() { _mm_setcsr (previous | 0x8040); }
    ~FlushToZero() { _mm_setcsr (previous); }
#endif
};

void binSynthCost (benchmark::State& state)
{
    const FlushToZero ftz;
    const auto rate = (int32_t) state.range (0);
    const bool crossfade = state.range (1) != 0;
    std::unique_ptr<HrtfSet> set (makeHumanHrtf (rate));
    BinSynth synth {};
    synth.init ("bench", set.get());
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
        if (crossfade)
            synth.setDirection (0.0f, (float) (30 + (++step % 2) * 7), true);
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
