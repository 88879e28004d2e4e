// The change cycle of the precomputed-cascade effect: warm-up with the old output, cross-fade,
// swap; its timing, independence of the block size, values waiting while a change runs,
// and reset in the middle of a change.

#include "BiquadBank.h"
#include "BiquadFx.h"
#include "ButterworthTables.h"

#include "DspTestSupport.h"
#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace filtertest;

constexpr float rate = 48000.0f;
constexpr size_t cycle = 2 * BiquadFx::blockLength; // warm-up plus cross-fade

const BiquadCascade* lowPass1k()
{
    return lookupBwBiquadCoeffs (bwLowPass, rate, 1000.0f, 1.0f, 4);
}

/** The cascade run by a bank from the start of the signal: what the filter's output is once
    a change to it has completed, since the new bank starts on the same samples. */
Channels bankOutput (const BiquadCascade* c, const Channels& input)
{
    kvtest::DestroyPtr<BiquadBank> bank (BiquadBank::create ((int) input.size(), 5));
    bank->loadCascade (c);
    Channels out = input;
    std::vector<float*> p;
    for (auto& ch : out)
        p.push_back (ch.data());
    bank->process (p.data(), p.data(), out[0].size());
    return out;
}

TEST (BiquadFx, FreshEffectIsBypassedAndCopiesExactly)
{
    BiquadFx fx (rate, 2, "bq");
    const Channels input { noise (3000, 1), noise (3000, 2) };
    EXPECT_EQ (runFx (fx, input, 256), input);
    EXPECT_TRUE (fx.isBypassed());
    EXPECT_EQ (fx.getCurrentCascade(), getIdentityCascade());
    EXPECT_FALSE (fx.isRamping());
}

TEST (BiquadFx, ChangeWarmsUpThenCrossfadesThenSwaps)
{
    // Blocks of any size, 3000-sample ones included, give the same output: the effect cuts
    // them into control blocks itself.
    const std::vector<size_t> blockSizes = { 1, 7, 64, 333, 512, 3000 };
    const size_t requestedAt = 1024, total = 5000;
    const Channels input { noise (total, 3), noise (total, 4) };

    Channels before (2), after (2);
    for (size_t ch = 0; ch < 2; ++ch)
    {
        before[ch].assign (input[ch].begin(), input[ch].begin() + (long) requestedAt);
        after[ch].assign (input[ch].begin() + (long) requestedAt, input[ch].end());
    }
    const Channels filtered = bankOutput (lowPass1k(), after);

    Channels reference;
    for (size_t blockSize : blockSizes)
    {
        SCOPED_TRACE (testing::Message() << "block size " << blockSize);
        BiquadFx fx (rate, 2, "bq");
        fx.setDesignedCascade (lowPass1k());
        EXPECT_EQ (runFx (fx, before, 256), before);
        fx.bypass.setPending (0.0f);
        const Channels out = runFx (fx, after, blockSize);

        // Through the warm-up the output is the input untouched.
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < BiquadFx::blockLength; ++i)
                ASSERT_EQ (out[ch][i], after[ch][i]) << "sample " << i;

        // From the swap on it is the new cascade run from the request: the warm-up settled it.
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = cycle; i < after[ch].size(); ++i)
                ASSERT_EQ (out[ch][i], filtered[ch][i]) << "sample " << i;

        // The cross-fade moves between the two linearly.
        for (size_t k : { (size_t) 1, (size_t) 128, (size_t) 256, (size_t) 511 })
        {
            const size_t i = BiquadFx::blockLength + k;
            const float t = (float) k / (float) BiquadFx::blockLength;
            EXPECT_NEAR (out[1][i], (1.0f - t) * after[1][i] + t * filtered[1][i], 1e-5f) << "sample " << i;
        }

        EXPECT_FALSE (fx.isBypassed());
        EXPECT_EQ (fx.getCurrentCascade(), lowPass1k());
        if (reference.empty())
            reference = out;
        else
            EXPECT_EQ (out, reference);
    }
}

TEST (BiquadFx, ValuesWaitWhileAChangeRunsAndBypassCopiesAfterTheSwap)
{
    BiquadFx fx (rate, 1, "bq");
    fx.setDesignedCascade (lowPass1k());
    const Floats input = noise (6000, 5);
    std::vector<bool> bypassed;
    std::vector<bool> idle;
    const Floats out = runMono (fx, input, 64, [&] (size_t pos) {
        if (pos == 640)
            fx.bypass.setPending (0.0f);
        if (pos == 704) // arrives during the change, is taken when it has ended
            fx.bypass.setPending (1.0f);
        bypassed.push_back (fx.isBypassed());
        idle.push_back (fx.isIdle());
    });

    // Request at 640: swap in the block that starts at 640 + 1024. The second value is taken
    // in the block after that one (the swap step was still queued when the first one began).
    const size_t second = 640 + cycle + 64;
    EXPECT_TRUE (bypassed[(640 + cycle) / 64 - 1]);
    EXPECT_FALSE (bypassed[(640 + cycle) / 64 + 1]);
    EXPECT_FALSE (bypassed[(second + cycle) / 64]);
    EXPECT_TRUE (bypassed[(second + cycle) / 64 + 1]);
    EXPECT_FALSE (idle[704 / 64 + 1]);

    // After the swap a bypassed filter copies its input exactly.
    for (size_t i = second + cycle; i < input.size(); ++i)
        ASSERT_EQ (out[i], input[i]) << i;
}

TEST (BiquadFx, ResetInTheMiddleOfAChangeCompletesIt)
{
    for (size_t at : { (size_t) 100, (size_t) 700 }) // in the warm-up, in the cross-fade
    {
        SCOPED_TRACE (at);
        BiquadFx fx (rate, 1, "bq");
        fx.setDesignedCascade (lowPass1k());
        const Floats input = noise (4000, 6);
        runMono (fx, Floats (input.begin(), input.begin() + 64), 64);
        fx.bypass.setPending (0.0f);
        runMono (fx, Floats (input.begin(), input.begin() + (long) at), 50);
        EXPECT_TRUE (fx.isRamping());

        fx.reset();
        EXPECT_FALSE (fx.isRamping());
        EXPECT_FALSE (fx.isBypassed());
        EXPECT_EQ (fx.getCurrentCascade(), lowPass1k());

        // States were cleared: the output is the cascade from silence.
        const Floats out = runMono (fx, input, 128);
        EXPECT_EQ (out, bankOutput (lowPass1k(), { input })[0]);
    }
}

TEST (BiquadFx, ShorterInterpolationShortensBothPhases)
{
    BiquadFx fx (rate, 1, "bq");
    fx.setInterpLength (100);
    fx.setDesignedCascade (lowPass1k());
    const Floats input = noise (1000, 7);
    runMono (fx, Floats (64, 0.0f), 64);
    fx.bypass.setPending (0.0f);
    const Floats out = runMono (fx, input, 512);
    EXPECT_FALSE (fx.isRamping());
    const Floats filtered = bankOutput (lowPass1k(), { input })[0];
    for (size_t i = 200; i < input.size(); ++i)
        ASSERT_EQ (out[i], filtered[i]) << i;
    EXPECT_EQ (out[99], input[99]);
}
} // namespace
