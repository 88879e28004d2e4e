// The table-driven filter on left/right or mid/side: what each mode filters, the parameter
// lookup through to the linked filter, disabled pass-through and click-free mode switches.

#include "BwBiquadFx.h"
#include "LinkedBwFx.h"
#include "ShufflerBwFx.h"
#include "ShufflerFx.h"

#include "DspTestSupport.h"
#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
using namespace filtertest;
using kvtest::combine;

constexpr float rate = 48000.0f;

// The reference is a plain one-channel filter with the values that configure() sets. Change type,
// freq or slope in both places, because the tests compare the two outputs sample by sample.
Floats filtered (const Floats& x)
{
    BwBiquadFx fx (rate, 1, "ref");
    fx.type.setPending (1);
    fx.freq.setPending (1500);
    fx.slope.setPending (2);
    fx.bypass.setPending (0.0f);
    return runMono (fx, x, 512);
}

// Sets the values by name, so they also travel through the lookup to the linked filter.
void configure (ShufflerBwFx& fx, float mode)
{
    setParam (fx, "type", 1);
    setParam (fx, "freq", 1500);
    setParam (fx, "slope", 2);
    setParam (fx, "enable", 2);
    setParam (fx, "mode", mode);
}

TEST (ShufflerBwFx, EachModeFiltersItsSignal)
{
    const Channels input { noise (6000, 1, 0.5f), noise (6000, 2, 0.5f) };
    const Floats mid = combine (input[0], input[1], 1.0f);
    const Floats side = combine (input[0], input[1], -1.0f);

    // These count from 0 and double as the mode numbers in the switch, so their order matters:
    // sideOnly is 2, the value passed as "mode" for it.
    enum Expect
    {
        both,
        midOnly,
        sideOnly,
        leftOnly,
        rightOnly
    };
    for (int mode = 0; mode <= 4; ++mode)
    {
        SCOPED_TRACE (mode);
        // A new effect for each mode, set up before its first block, keeps ramps and filter
        // history of the previous mode out of the comparison.
        ShufflerBwFx fx (rate, 2, "HPF");
        configure (fx, (float) mode);
        const Channels out = runFx (fx, input, 512);
        const Floats outMid = combine (out[0], out[1], 1.0f);
        const Floats outSide = combine (out[0], out[1], -1.0f);

        switch (mode)
        {
            case both:
                // The left/right modes must match bit for bit. The mid/side modes below get a
                // tolerance, because forming sum and difference and going back rounds in float.
                EXPECT_EQ (out[0], filtered (input[0]));
                EXPECT_EQ (out[1], filtered (input[1]));
                break;
            case midOnly:
                EXPECT_LE (maxDiff (outSide, side), 1e-6f); // L - R untouched
                // The filter is linear, so the mid of the output must equal the reference run on
                // the mid signal itself.
                EXPECT_LE (maxDiff (outMid, filtered (mid)), 1e-5f);
                break;
            case sideOnly:
                EXPECT_LE (maxDiff (outMid, mid), 1e-6f); // L + R untouched
                EXPECT_LE (maxDiff (outSide, filtered (side)), 1e-5f);
                break;
            case leftOnly:
                EXPECT_EQ (out[0], filtered (input[0]));
                EXPECT_EQ (out[1], input[1]);
                break;
            case rightOnly:
                EXPECT_EQ (out[0], input[0]);
                EXPECT_EQ (out[1], filtered (input[1]));
                break;
        }
    }
}

TEST (ShufflerBwFx, MonoIgnoresModeAndParametersResolveThroughTheLinkedFilter)
{
    ShufflerBwFx fx (rate, 1, "HPF");
    EXPECT_EQ (fx.getEncoder(), nullptr);
    // "mode" and "height" must resolve to the outer effect's own members, while the names in the
    // loop below must lead to the very objects the linked filter returns.
    EXPECT_EQ (fx.findParam ("mode"), &fx.mode);
    EXPECT_EQ (fx.findParam ("height"), &fx.height);
    for (const char* name : { "type", "link", "freq", "width", "slope", "enable" })
        EXPECT_EQ (fx.findParam (name), fx.getLinked()->findParam (name)) << name;
    // The linked filter's bypass is not reachable by name; switching goes through "enable".
    EXPECT_EQ (fx.findParam ("bypass"), nullptr);

    configure (fx, 2.0f); // "Side" on one channel: still the plain filter
    const Floats x = noise (4000, 3);
    EXPECT_EQ (runMono (fx, x, 512), filtered (x));
}

TEST (ShufflerBwFx, DisabledEffectPassesThroughExactly)
{
    // The first block installs the children's identity cascades; from then on, with both
    // bypassed and "enable" not 2, the effect is disabled and copies.
    ShufflerBwFx fx (rate, 2, "HPF");
    const Channels input { noise (3000, 4), noise (3000, 5) };
    EXPECT_EQ (runFx (fx, input, 256), input);
    EXPECT_TRUE (fx.getLinked()->isBypassed());
    EXPECT_FALSE (fx.isEnabled());
    EXPECT_EQ (runFx (fx, input, 256), input);

    setParam (fx, "enable", 2);
    EXPECT_TRUE (fx.isEnabled()); // in the same block
    runFx (fx, input, 256);
    EXPECT_TRUE (fx.isEnabled());
    // Checked after a 3000-sample run, which gives the linked filter time to follow "enable"; the
    // switch back to 0 below is checked in the same way.
    EXPECT_FALSE (fx.getLinked()->isBypassed());

    setParam (fx, "enable", 0);
    runFx (fx, input, 256);
    EXPECT_TRUE (fx.getLinked()->isBypassed());
    EXPECT_FALSE (fx.isEnabled());
}

TEST (ShufflerBwFx, ModeSwitchesWhileRunningAreClickFree)
{
    const size_t total = 40000;
    // Different frequencies on the two channels keep both the sum and the difference non-zero, so
    // each mode has something to filter.
    const Channels input { sine (total, 200.0, rate, 0.45f), sine (total, 310.0, rate, 0.45f, 1.0) };
    ShufflerBwFx fx (rate, 2, "HPF");
    setParam (fx, "type", 0);
    setParam (fx, "freq", 250);
    setParam (fx, "slope", 4);
    setParam (fx, "enable", 2);
    const Channels out = runFx (fx, input, 128, [&] (size_t pos) {
        // 5120 is 40 blocks of 128, so the test hits block starts exactly. The seven switches go
        // through modes 1, 2, 3, 4, 0, 1, 2.
        if (pos % 5120 == 0 && pos > 0)
            setParam (fx, "mode", (float) ((pos / 5120) % 5));
    });

    for (int ch = 0; ch < 2; ++ch)
    {
        // The steeper input, 310 Hz at 0.45, moves by about 0.018 per sample, so the output may
        // move by about 0.037; a hard jump between two modes would stand out.
        const float bound = std::max (maxStep (input[0]), maxStep (input[1])) * 2.0f;
        EXPECT_TRUE (allFinite (out[ch]));
        EXPECT_LE (maxStep (out[ch]), bound) << ch;
    }
}

TEST (ShufflerBwFx, BadValuesKeepTheOutputFiniteAndBounded)
{
    // Starting in mode 1 puts the mid/side matrices and the filter in the path together. "bypass"
    // is not in the list because the lookup does not know that name.
    expectBadValuesKeepOutputFinite ([] (float rate) {
        auto fx = std::make_unique<ShufflerBwFx> (rate, 2, "HPF");
        configure (*fx, 1.0f);
        return fx;
    }, { "mode", "height", "type", "link", "freq", "width", "slope", "enable" });
}
} // namespace
