// Cost per stereo sample at 48 kHz of the filter building blocks: a five-section cascade
// bank (the steepest table filter) and a twelve-band EQ made of two-pole bands, all
// enabled, for several host block sizes. "ns/sample" is the time per stereo sample frame.
// Processing runs with flush-to-zero set, as inside the effect container.

#include "BenchSupport.h"
#include "BiquadBank.h"
#include "BiquadKernels.h"
#include "ButterworthTables.h"
#include "FxParam.h"
#include "ShufflerEq2Fx.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using kvbench::FlushToZero;
using kvbench::noise;
using kvbench::sampleRate;

void cascadeCost (benchmark::State& state)
{
    const FlushToZero ftz;
    const auto blockSize = (size_t) state.range (0);
    BiquadBank* bank = BiquadBank::create (2, 5);
    bank->loadCascade (getBwFilterTables()[8].table->lowPass[100]); // 10th order: 5 sections

    kvbench::StereoFeed feed (noise (0.5f, 1), noise (0.5f, 2), blockSize,
                              [bank] (float** in, float** out, size_t n) { bank->process (in, out, n); });
    kvbench::timeFeed (state, feed, blockSize, false);
    BiquadBank::destroy (bank);
}

void eqCost (benchmark::State& state)
{
    const FlushToZero ftz;
    const auto blockSize = (size_t) state.range (0);
    const float mode = (float) state.range (1); // 0 linked, 1 mid
    const bool together = state.range (2) != 0; // steady linked bands in one pass, as the strip runs them

    // Twelve bands of every kind spread over the spectrum, all enabled.
    std::vector<std::unique_ptr<ShufflerEq2Fx>> bands;
    for (int i = 0; i < 12; ++i)
    {
        auto band = std::make_unique<ShufflerEq2Fx> (sampleRate, 2);
        band->findParam ("type")->setPending ((float) (i % 7));
        band->findParam ("freq")->setPending (40.0f * std::pow (2.0f, (float) i * 0.75f));
        band->findParam ("width")->setPending (1.0f);
        band->findParam ("height")->setPending (i % 2 != 0 ? 6.0f : -6.0f);
        band->findParam ("enable")->setPending (2.0f);
        band->findParam ("mode")->setPending (mode);
        bands.push_back (std::move (band));
    }
    BiquadStereoChain chain;
    if (together)
        for (auto& band : bands)
            band->setStereoChain (&chain);

    // Each block is refilled from the source, so the bands never re-filter their own output
    // (the timing includes two copies of the block).
    kvbench::StereoFeed feed (
        noise (0.5f, 3), noise (0.5f, 4), blockSize,
        [&bands, &chain, together] (float** io, float**, size_t n) {
            for (auto& band : bands)
                if (! (together && band->offerSteady (io, n)))
                    band->processBlock (io, io, n);
            chain.flush();
        },
        true);
    kvbench::timeFeed (state, feed, blockSize, false);
    state.SetLabel (std::string (mode != 0.0f ? "mid/side" : "linked") + (together ? ", bands together" : ""));
}

/** eqCost with the steady sections run by the given lane kernel (args as eqCost, then the
    kernel as in laneKernelCost) instead of the widest this processor has. */
void eqCostWithKernel (benchmark::State& state)
{
    const auto kernel = (BiquadLaneKernel) state.range (3);
    if (! biquadLaneKernelAvailable (kernel))
    {
        state.SkipWithError ("kernel not available on this processor");
        return;
    }
    biquadUseLaneKernel (kernel);
    eqCost (state);
    // Back to the widest (the first available of these, as chosen at load).
    if (! biquadUseLaneKernel (BiquadLaneKernel::avx512) && ! biquadUseLaneKernel (BiquadLaneKernel::avx2))
        biquadUseLaneKernel (BiquadLaneKernel::portable);
}

/** The lane cascade kernels alone: twelve stages on both lanes (as twelve linked bands), or
    on one lane (as twelve mid bands), per stereo sample; args: kernel (0 portable, 1 AVX-512, 2 AVX2),
    block size, one lane. Divide by twelve for the cost of a section. */
void laneKernelCost (benchmark::State& state)
{
    const FlushToZero ftz;
    const auto kernel = (BiquadLaneKernel) state.range (0);
    const auto blockSize = (size_t) state.range (1);
    const bool oneLane = state.range (2) != 0;
    if (! biquadLaneKernelAvailable (kernel))
    {
        state.SkipWithError ("kernel not available on this processor");
        return;
    }
    constexpr int stages = 12;
    std::vector<BiquadCoeffs> coeffs;
    for (int k = 0; k < stages; ++k)
        coeffs.push_back (designPeaking (sampleRate, 40.0f * std::pow (2.0f, (float) k * 0.75f), 1.0f,
                                         k % 2 != 0 ? 6.0f : -6.0f, 1.0f));
    std::vector<double> states (4 * stages, 0.0);
    std::vector<BiquadLaneStage> lanes ((size_t) stages);
    for (int k = 0; k < stages; ++k)
    {
        const BiquadCoeffs* other = oneLane ? nullptr : &coeffs[(size_t) k];
        lanes[(size_t) k] = { { &coeffs[(size_t) k], other }, { &states[(size_t) (4 * k)], &states[(size_t) (4 * k + 2)] } };
    }
    kvbench::StereoFeed feed (noise (0.5f, 5), noise (0.5f, 6), blockSize,
                              [&] (float** io, float**, size_t n) {
                                  biquadCascadeLanesWith (kernel, stages, lanes.data(), io[0], io[1], n);
                              },
                              true);
    kvbench::timeFeed (state, feed, blockSize, false);
}
} // namespace

BENCHMARK (laneKernelCost)
    ->Args ({ 0, 64, 0 })
    ->Args ({ 1, 64, 0 })
    ->Args ({ 0, 512, 0 })
    ->Args ({ 1, 512, 0 })
    ->Args ({ 0, 512, 1 })
    ->Args ({ 1, 512, 1 })
    ->Args ({ 2, 64, 0 })
    ->Args ({ 2, 512, 0 })
    ->Args ({ 2, 512, 1 });
BENCHMARK (cascadeCost)->Arg (64)->Arg (512);
BENCHMARK (eqCost)
    ->Args ({ 64, 0, 0 })
    ->Args ({ 512, 0, 0 })
    ->Args ({ 512, 1, 0 })
    ->Args ({ 64, 0, 1 })
    ->Args ({ 512, 0, 1 })
    ->Args ({ 64, 1, 1 })
    ->Args ({ 512, 1, 1 });
BENCHMARK (eqCostWithKernel)
    ->Args ({ 64, 0, 1, 2 })
    ->Args ({ 512, 0, 1, 2 })
    ->Args ({ 64, 1, 1, 2 })
    ->Args ({ 512, 1, 1, 2 });
