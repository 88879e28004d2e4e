// Cost of the Quorvex 7 six-band engine per stereo sample at 48 kHz, 512-sample blocks: all
// six bands active with their dynamics working (threshold -30 dB, loGain 0, hiGain -12 dB,
// ratio 4) on programme-like noise, for each band engine (0 Clean, 1 Vintage), keyed on the
// bands themselves or on a stereo external side-chain split into its own six bands.
// "x realtime" is how many 48 kHz stereo engines one core could run.

#include "BenchSupport.h"
#include "QuorvFx.h"
#include "QxdFx.h"

#include <memory>
#include <vector>

namespace
{
using kvbench::materialLength;
using kvbench::sampleRate;

void quorvEngineCost (benchmark::State& state)
{
    const float mode = (float) state.range (0);
    const bool externalKey = state.range (1) != 0;
    constexpr size_t blockSize = 512;

    auto fx = std::make_unique<QuorvFx> (sampleRate, 2);
    fx->setNumSideChain (externalKey ? 2 : 0);
    fx->qxdMode.setPending (mode);
    for (int b = 0; b < QuorvFx::numBands; ++b)
    {
        fx->bandEnable[b].setPending (2.0f);
        fx->bandSC[b].setPending (externalKey ? 3.0f : 0.0f);
        QxdFx& band = *fx->getBand (b);
        band.thresh.setPending (-30.0f);
        band.loGain.setPending (0.0f);
        band.hiGain.setPending (-12.0f);
        band.ratio.setPending (4.0f);
        band.attack.setPending (2.0f);
        band.release.setPending (80.0f);
    }

    std::vector<std::vector<float>> material;
    for (unsigned seed = 1; seed <= 4; ++seed)
        material.push_back (kvbench::noise (0.5f, seed));
    std::vector<float> outL (blockSize), outR (blockSize);
    size_t pos = 0;
    auto next = [&] {
        if (pos + blockSize > materialLength)
            pos = 0;
        float* in[4] = { material[0].data() + pos, material[1].data() + pos, material[2].data() + pos,
                         material[3].data() + pos };
        float* out[2] = { outL.data(), outR.data() };
        fx->processBlock (in, out, blockSize);
        pos += blockSize;
    };
    for (size_t done = 0; done < materialLength; done += blockSize)
        next();

    const auto start = kvbench::Clock::now();
    for (auto _ : state)
    {
        next();
        benchmark::DoNotOptimize (outL.data());
        benchmark::ClobberMemory();
    }
    kvbench::reportPerSample (state, start, blockSize);
    state.SetLabel (std::string (mode == 0.0f ? "Clean" : "Vintage") + (externalKey ? ", external key" : ", own key"));
}
} // namespace

BENCHMARK (quorvEngineCost)->ArgsProduct ({ { 0, 1 }, { 0, 1 } });
