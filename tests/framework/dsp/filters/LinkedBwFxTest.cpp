// One table-driven filter per channel with shared settings: forwarding, the link rule, the
// enable switch, and click-free switching while running.

#include "BwBiquadFx.h"
#include "ButterworthTables.h"
#include "LinkedBwFx.h"

#include "FilterTestSupport.h"
#include "LinkedFilterTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace filtertest;

constexpr float rate = 48000.0f;

/** A mono filter with the same settings, for reference. */
Floats filtered (const Floats& x, float type, float freq, float width, float slope)
{
    BwBiquadFx fx (rate, 1, "ref");
    fx.type.setPending (type);
    fx.freq.setPending (freq);
    fx.width.setPending (width);
    fx.slope.setPending (slope);
    fx.bypass.setPending (0.0f);
    return runMono (fx, x, 512);
}

TEST (LinkedBwFx, LinkAndEnableChooseTheFilteredChannels)
{
    const std::vector<LinkCase> cases = {
        { 2, 2, 0, true, true },  { 2, 2, 1, true, false },  { 2, 2, 2, false, true },
        { 2, 1, 0, false, false }, { 2, 0, 1, false, false }, { 1, 2, 2, true, false }, // mono ignores link
        { 1, 0, 0, false, false },
    };

    const Channels input { noise (8000, 1), noise (8000, 2) };
    const Floats ref0 = filtered (input[0], 1, 2000, 1, 3);
    const Floats ref1 = filtered (input[1], 1, 2000, 1, 3);
    const auto make = [] (int channels) {
        auto fx = std::make_unique<LinkedBwFx> (rate, channels, "linked");
        fx->type.setPending (1);
        fx->freq.setPending (2000);
        fx->slope.setPending (3);
        return fx;
    };
    expectLinkRule (cases, input, ref0, ref1, make, [] (LinkedBwFx& fx) { return ! fx.isBypassed(); });
}

TEST (LinkedBwFx, SettingsAreForwardedToEveryChild)
{
    LinkedBwFx fx (rate, 2, "linked");
    fx.type.setPending (2);
    fx.freq.setPending (3000);
    fx.width.setPending (2.5f);
    fx.slope.setPending (6);
    fx.enable.setPending (2);
    runFx (fx, { Floats (64), Floats (64) }, 64);

    for (int i = 0; i < 2; ++i)
    {
        BwBiquadFx* child = fx.getChild (i);
        ASSERT_NE (child, nullptr);
        EXPECT_EQ (child->type.getValue(), 2.0f);
        EXPECT_EQ (child->freq.getValue(), 3000.0f);
        EXPECT_EQ (child->width.getValue(), 2.5f);
        EXPECT_EQ (child->slope.getValue(), 6.0f);
        EXPECT_EQ (child->getCurrentCascade(), lookupBwBiquadCoeffs (2, rate, 3000, 2.5f, 6));
    }
    EXPECT_EQ (fx.getChild (2), nullptr);
}

TEST (LinkedBwFx, EnableAndLinkSwitchClickFree)
{
    const size_t total = 30000;
    const Floats s = sine (total, 300.0, rate, 0.9f);
    const Channels input { s, s };
    LinkedBwFx fx (rate, 2, "linked");
    fx.type.setPending (1);
    fx.freq.setPending (1000);

    const Channels out = runFx (fx, input, 256, [&] (size_t pos) {
        if (pos == 2048)
            fx.enable.setPending (2);
        if (pos == 8192)
            fx.link.setPending (1);
        if (pos == 14336)
            fx.enable.setPending (0);
        if (pos == 20480)
            fx.enable.setPending (2);
    });

    // The filter removes the 300 Hz tone; no switch may step further than the tone does,
    // plus what a 512-sample linear fade adds.
    const float bound = maxStep (s) * 1.02f + 0.9f / 512.0f;
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_LE (maxStep (out[ch]), bound) << ch;
        EXPECT_LT (maxAbs (out[ch], 6000, 8192), 0.001f) << ch; // filtered while enabled
    }
    EXPECT_GT (maxAbs (out[1], 12000, 14336), 0.8f); // link 1 leaves channel 1 alone
    EXPECT_LT (maxAbs (out[0], 12000, 14336), 0.001f);
    EXPECT_GT (maxAbs (out[0], 17000, 20480), 0.8f); // disabled
    EXPECT_LT (maxAbs (out[0], 24000, total), 0.001f);
}

// Linked stereo in its steady state runs both channels in one pass: bit for bit what a mono
// filter with the same settings gives on each channel, through changes of frequency, slope and
// type (each a cross-fade cycle), switching off and on, in blocks of any length.
TEST (LinkedBwFx, SteadyStereoEqualsAMonoFilterPerChannelBitForBit)
{
    const size_t total = 20000;
    const Channels input { noise (total, 5, 0.7f), noise (total, 6, 0.7f) };
    struct Change
    {
        size_t at;
        const char* name;
        float value;
    };
    const std::vector<Change> changes = {
        { 0, "type", 1 }, { 0, "freq", 700 }, { 0, "slope", 7 }, { 0, "enable", 2 },
        { 3000, "freq", 1500 }, { 6000, "slope", 2 }, { 9000, "enable", 0 }, { 11000, "enable", 2 },
        { 14000, "type", 0 },
    };
    for (size_t block : { size_t { 512 }, size_t { 1 }, size_t { 37 }, size_t { 700 } })
    {
        SCOPED_TRACE (testing::Message() << "block " << block);
        LinkedBwFx fx (rate, 2, "linked");
        BwBiquadFx left (rate, 1, "left"), right (rate, 1, "right");
        auto changesAt = [&] (size_t pos, const std::function<void (const Change&)>& apply) {
            for (const auto& c : changes)
                if ((c.at / block) * block == pos)
                    apply (c);
        };
        const Channels out = runFx (fx, input, block, [&] (size_t pos) {
            changesAt (pos, [&] (const Change& c) { fx.findParam (c.name)->setPending (c.value); });
        });
        Floats ref[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            BwBiquadFx& mono = ch == 0 ? left : right;
            ref[ch] = runMono (mono, input[(size_t) ch], block, [&] (size_t pos) {
                changesAt (pos, [&] (const Change& c) {
                    if (std::string (c.name) == "enable")
                        mono.bypass.setPending (c.value == 2 ? 0.0f : 1.0f);
                    else
                        mono.findParam (c.name)->setPending (c.value);
                });
            });
        }
        const Floats& refLeft = ref[0];
        const Floats& refRight = ref[1];
        EXPECT_EQ (out[0], refLeft);
        EXPECT_EQ (out[1], refRight);
        EXPECT_GT (maxDiff (out[0], input[0]), 0.1f);
    }
}
} // namespace
