// The side-chain filter: it filters from its first block with its defaults, only while
// "enable" is 2, and keeps "mode" and "height" for its owner without acting on them.

#include "ButterworthTables.h"
#include "ScBiquadFx.h"

#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
using namespace filtertest;

// The response to a single impulse gives the filter's real gain at each probe frequency, which
// must lie within 0.05 dB of the gain computed from the table cascade.
TEST (ScBiquadFx, FiltersFromTheFirstBlockWithItsDefaults)
{
    for (float rate : { 44100.0f, 48000.0f, 96000.0f, 192000.0f })
    {
        SCOPED_TRACE (rate);
        ScBiquadFx fx (rate, 1, "sc");
        const Floats h = runMono (fx, impulse (16384), 512);
        const BiquadCascade* c = lookupBwBiquadCoeffs (bwLowPass, rate, 1000.0f, 1.0f, 4);
        // Compares addresses, so the effect must run on the table's own entry and not on a copy of
        // it.
        EXPECT_EQ (fx.getCurrentCascade(), c);
        EXPECT_FALSE (fx.isBypassed());
        for (double f : { 100.0, 500.0, 900.0, 1200.0, 2000.0 })
            EXPECT_NEAR (toDb (measuredMagnitude (h, f, rate)), toDb (cascadeMagnitude (*c, f, rate)), 0.05) << f;
    }
}

TEST (ScBiquadFx, FiltersOnlyWhenEnableIsTwo)
{
    struct Case
    {
        float enable;
        bool filters;
    };
    // 1.999 must count as off, so the value is not rounded up to 2; NaN is off too.
    const std::vector<Case> cases = {
        { 0.0f, false }, { 1.0f, false }, { 1.999f, false }, { 2.0f, true },
        { std::numeric_limits<float>::quiet_NaN(), false },
    };
    const Floats input = noise (8000, 3);

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.enable);
        ScBiquadFx fx (48000.0f, 1, "sc");
        // Set before the first block, so the off cases must be exact copies from sample 0, with no
        // fade out of the filter.
        fx.enable.setPending (tc.enable);
        const Floats out = runMono (fx, input, 512);
        EXPECT_EQ (fx.isBypassed(), ! tc.filters);
        if (tc.filters)
            EXPECT_GT (maxDiff (out, input), 0.1f);
        else
            EXPECT_EQ (out, input);
    }
}

TEST (ScBiquadFx, ParameterOrderAndStoredOnlyValues)
{
    ScBiquadFx fx (48000.0f, 2, "sc");
    const char* names[] = { "bypass", "type", "width", "slope", "freq", "enable", "mode", "height" };
    ASSERT_EQ (fx.getParamTable().getCount(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_STREQ (fx.getParamTable().get (i)->name, names[i]);

    const Channels input { noise (4000, 1), noise (4000, 2) };
    const Channels plain = runFx (fx, input, 256);

    // A second instance starts without filter history, as fx did; running fx again would carry
    // over the state of its first run.
    ScBiquadFx other (48000.0f, 2, "sc");
    other.mode.setPending (3.0f);
    other.height.setPending (-12.0f);
    EXPECT_EQ (runFx (other, input, 256), plain);
    EXPECT_EQ (other.mode.getValue(), 3.0f);
    EXPECT_EQ (other.height.getValue(), -12.0f);
}

TEST (ScBiquadFx, OwnerMayChangeTheInterpolationLength)
{
    ScBiquadFx fx (48000.0f, 1, "sc");
    fx.setInterpLength (2048);
    const Floats input = sine (12000, 200.0, 48000.0, 0.8f);
    std::vector<bool> ramping;
    const Floats out = runMono (fx, input, 512, [&] (size_t pos) {
        if (pos == 1024)
            fx.enable.setPending (0.0f);
        // Read before block pos / 512 is processed, so each entry shows the state that the block
        // before it left behind.
        ramping.push_back (fx.isRamping());
    });
    // enable at 1024 reaches "bypass" one block later; warm-up and fade take 2048 each.
    EXPECT_TRUE (ramping[(1536 + 4096) / 512 - 1]);
    // (1536 + 4096) / 512 is 11: entry 10, read at 5120, must still ramp and entry 12, read at
    // 6144, must not, which leaves a block of play either side of the expected end at 5632.
    EXPECT_FALSE (ramping[(1536 + 4096) / 512 + 1]);
    EXPECT_TRUE (fx.isBypassed());
    EXPECT_LE (maxStep (out), maxStep (input) * 1.05f);
}
} // namespace
