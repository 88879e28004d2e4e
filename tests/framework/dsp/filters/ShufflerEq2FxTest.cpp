// An EQ band on left/right or mid/side: what each mode filters, mono behaviour, the
// parameter lookup through to the linked band and click-free mode switches.

#include "Eq2Fx.h"
#include "LinkedEq2Fx.h"
#include "ShufflerEq2Fx.h"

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

// The reference is a plain band with the same values as configure(). The type is given here as
// EqHighShelf2R and there as choice 2, so the comparison also checks that the choice maps to this
// filter type.
Floats band (const Floats& x)
{
    Eq2Fx fx (rate);
    fx.type.setPending ((float) EqHighShelf2R);
    fx.freq.setPending (2500);
    fx.width.setPending (0.8f);
    fx.height.setPending (-9);
    fx.bypass.setPending (0.0f);
    return runMono (fx, x, 512);
}

// Keep freq, width and height equal to those in band(), or the exact comparisons below fail.
void configure (Fx& fx, float mode)
{
    setParam (fx, "type", 2); // "High Shelf"
    setParam (fx, "freq", 2500);
    setParam (fx, "width", 0.8f);
    setParam (fx, "height", -9);
    setParam (fx, "enable", 2);
    setParam (fx, "mode", mode);
}

TEST (ShufflerEq2Fx, EachModeFiltersItsSignal)
{
    // Two different seeds make the channels unrelated, so a swapped channel or a mix-up of sum and
    // difference shows in the comparison.
    const Channels input { noise (6000, 1, 0.5f), noise (6000, 2, 0.5f) };
    const Floats mid = combine (input[0], input[1], 1.0f);
    const Floats side = combine (input[0], input[1], -1.0f);

    for (int mode = 0; mode <= 4; ++mode)
    {
        SCOPED_TRACE (mode);
        ShufflerEq2Fx fx (rate, 2);
        configure (fx, (float) mode);
        const Channels out = runFx (fx, input, 512);
        const Floats outMid = combine (out[0], out[1], 1.0f);
        const Floats outSide = combine (out[0], out[1], -1.0f);

        switch (mode)
        {
            case 0: // Linked
                EXPECT_EQ (out[0], band (input[0]));
                EXPECT_EQ (out[1], band (input[1]));
                break;
            case 1: // Mid: L - R untouched
                EXPECT_LE (maxDiff (outSide, side), 1e-6f);
                EXPECT_LE (maxDiff (outMid, band (mid)), 1e-5f);
                // Shows that the band really changes this signal; without it, a band that did
                // nothing in both the effect and the reference would pass.
                EXPECT_GT (maxDiff (outMid, mid), 0.1f);
                break;
            case 2: // Side: L + R untouched
                EXPECT_LE (maxDiff (outMid, mid), 1e-6f);
                EXPECT_LE (maxDiff (outSide, band (side)), 1e-5f);
                EXPECT_GT (maxDiff (outSide, side), 0.1f);
                break;
            case 3: // Left
                // One-channel modes must match exactly on both sides: the filtered channel equals
                // the reference and the other equals its input bit for bit.
                EXPECT_EQ (out[0], band (input[0]));
                EXPECT_EQ (out[1], input[1]);
                break;
            case 4: // Right
                EXPECT_EQ (out[0], input[0]);
                EXPECT_EQ (out[1], band (input[1]));
                break;
        }
    }
}

TEST (ShufflerEq2Fx, MonoIgnoresModeAndParametersResolveThroughTheLinkedBand)
{
    ShufflerEq2Fx fx (rate, 1);
    EXPECT_EQ (fx.getEncoder(), nullptr);
    EXPECT_EQ (fx.findParam ("mode"), &fx.mode);
    // Compares the pointers, so setting a value through the outer effect must reach the linked
    // band's own parameter.
    for (const char* name : { "type", "link", "freq", "width", "height", "enable" })
        EXPECT_EQ (fx.findParam (name), fx.getLinked()->findParam (name)) << name;
    EXPECT_EQ (fx.findParam ("bypass"), nullptr);

    // Mode 1 would filter the mid signal on two channels; with one channel and no encoder the
    // result must still be the plain band.
    configure (fx, 1.0f);
    const Floats x = noise (3000, 3);
    EXPECT_EQ (runMono (fx, x, 512), band (x));
}

TEST (ShufflerEq2Fx, DisabledBandPassesThrough)
{
    // The first block lets the bands take their initial bypass values (and the matrices their
    // mode); from then on the effect is disabled and copies.
    ShufflerEq2Fx fx (rate, 2);
    const Channels input { noise (3000, 4), noise (3000, 5) };
    // Chosen while the band is off, so the first run may pass through the matrices; that is why it
    // is compared within 1e-6 and the second run exactly.
    setParam (fx, "mode", 1);
    const Channels first = runFx (fx, input, 256);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LE (maxDiff (first[ch], input[ch]), 1e-6f);
    EXPECT_FALSE (fx.isEnabled());
    EXPECT_EQ (runFx (fx, input, 256), input);

    setParam (fx, "enable", 2);
    // No block runs in between: the parameter alone must enable the effect, or it would go on
    // copying and the band would not get to start.
    EXPECT_TRUE (fx.isEnabled());
}

TEST (ShufflerEq2Fx, ModeSwitchesWhileRunningAreClickFree)
{
    for (float r : { 22050.0f, 48000.0f }) // at 22.05 kHz the band's change is shorter than the matrix's
    {
        SCOPED_TRACE (r);
        const size_t total = 40000;
        const Channels input { sine (total, 150.0, r, 0.45f), sine (total, 230.0, r, 0.45f, 2.0) };
        ShufflerEq2Fx fx (r, 2);
        setParam (fx, "freq", 200);
        setParam (fx, "height", 12);
        setParam (fx, "enable", 2);
        // Both 4096 and the two positions below are multiples of the block size 64, so each test
        // meets a block start. Mode switches fall at 4096, 8192 and so on up to 36864.
        const Channels out = runFx (fx, input, 64, [&] (size_t pos) {
            if (pos % 4096 == 0 && pos > 0)
                setParam (fx, "mode", (float) ((pos / 4096) % 5));
            // The band goes off halfway through mode 2 and comes back at 33792. The switch to mode
            // 3 at 32768 therefore arrives while it is off.
            if (pos == 30720)
                setParam (fx, "enable", 0);
            if (pos == 33792)
                setParam (fx, "enable", 2);
        });

        // The +12 dB band scales steps by up to 4; switches may not add clicks on top.
        const float bound = std::max (maxStep (input[0]), maxStep (input[1])) * 4.0f * 1.5f;
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_TRUE (allFinite (out[ch]));
            // With the steeper input, 230 Hz at 0.45, the bound is about 0.08 at 48 kHz and about
            // 0.18 at 22.05 kHz, since the same tone moves further per sample at the lower rate.
            EXPECT_LE (maxStep (out[ch]), bound) << ch;
        }
    }
}

TEST (ShufflerEq2Fx, BadValuesKeepTheOutputFiniteAndBounded)
{
    // Built anew from the rate it is given, already on and in mode 1, so the bad values meet
    // running matrices as well as the band.
    expectBadValuesKeepOutputFinite ([] (float rate) {
        auto fx = std::make_unique<ShufflerEq2Fx> (rate, 2);
        configure (*fx, 1.0f);
        return fx;
    }, { "mode", "type", "link", "freq", "width", "height", "enable" });
}
} // namespace
