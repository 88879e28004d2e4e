// Cost of the tube saturation module per stereo sample at 44.1 and 48 kHz (the table rates,
// no resampling) and at 96 kHz with upsampling, for each tube type at the default drive on
// loud noise; and of one tube type's stage pair alone. Reads the tables the build generates.

#include "BenchSupport.h"
#include "TS2TableMgr.h"
#include "TubeSatFx.h"
#include "TubeStage.h"

#include <cstdlib>
#include <vector>

namespace
{
using kvbench::Clock;
using kvbench::materialLength;
using kvbench::reportPerSample;

void useBuildTables()
{
    setenv ("KV_COMMON_DATA_DIR", KV_COMMON_DATA_BUILD_DIR, 0);
}

void tubeSatCost (benchmark::State& state)
{
    useBuildTables();
    const auto rate = (float) state.range (0);
    const bool tubeX = state.range (1) != 0;
    const bool upsample = state.range (2) != 0;
    constexpr size_t blockSize = 512;

    TubeSatFx fx (rate, 2);
    fx.findParam ("EQ enable")->setPending (0.0f); // as the channel strip runs it
    fx.findParam ("tube")->setPending (tubeX ? 1.0f : 0.0f);
    fx.findParam ("upsample")->setPending (upsample ? 1.0f : 0.0f);

    auto feed = kvbench::effectFeed (fx, kvbench::noise (0.5f, 1), kvbench::noise (0.5f, 2), blockSize);
    feed.warmUp();

    kvbench::timeFeed (state, feed, blockSize, rate == kvbench::sampleRate);
    state.SetLabel (fx.hasAllTables() ? (tubeX ? "12AX7" : "12AU7") : "tables missing");
}

void tubeStagePairCost (benchmark::State& state)
{
    useBuildTables();
    TS2TableMgr* mgr = TS2TableMgr::acquire();
    mgr->loadRate (48000);
    TubeTableSet set;
    findTubeTables ("X", 48000, set);
    TubeStagePair* pair = TubeStagePair::create();
    pair->setTables (set);
    pair->resetToRest();

    // At the default drive (-20 dB) a loud signal reaches the first stage at about 0.05.
    const std::vector<float> x = kvbench::noise (0.05f, 3);
    std::vector<float> y (materialLength);
    size_t pos = 0;
    const auto start = Clock::now();
    for (auto _ : state)
    {
        if (pos + 512 > materialLength)
            pos = 0;
        for (size_t i = pos; i < pos + 512; ++i)
            y[i] = pair->processSample (x[i]);
        pos += 512;
        benchmark::DoNotOptimize (y.data());
        benchmark::ClobberMemory();
    }
    reportPerSample (state, start, 512, false);
    state.SetLabel ("one channel");
    TubeStagePair::destroy (pair);
    mgr->release();
}
} // namespace

BENCHMARK (tubeSatCost)
    ->Args ({ 48000, 1, 0 })
    ->Args ({ 48000, 0, 0 })
    ->Args ({ 44100, 1, 0 })
    ->Args ({ 96000, 1, 1 })
    ->ArgNames ({ "rate", "tubeX", "upsample" });
BENCHMARK (tubeStagePairCost);
