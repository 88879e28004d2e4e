// An EQ band over one or two channels: the band-kind menu, forwarding, the link rule and
// enable switch, disabled pass-through and click-free switching while running.

#include "Eq2Fx.h"
#include "LinkedEq2Fx.h"

#include "FilterTestSupport.h"
#include "LinkedFilterTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace filtertest;

constexpr float rate = 48000.0f;

// Each call builds a new one-channel band, so no filter state passes from one reference to the
// next. The settings are pending until the run takes them, and bypass is set to 0 explicitly
// because the band is to filter from the start.
Floats band (const Floats& x, int designType, float freq, float width, float height, float r = rate)
{
    Eq2Fx fx (r);
    fx.type.setPending ((float) designType);
    fx.freq.setPending (freq);
    fx.width.setPending (width);
    fx.height.setPending (height);
    fx.bypass.setPending (0.0f);
    return runMono (fx, x, 512);
}

TEST (LinkedEq2Fx, BandKindMenuMapsToDesignTypes)
{
    struct Case
    {
        float menu;
        int designType;
    };
    // Fractions go to the nearest kind, with 2.5 giving kind 3 and 2.49 giving kind 2. Values
    // outside 0 to 6 land on the nearer end, and NaN falls back to the first kind.
    const std::vector<Case> cases = {
        { 0, EqParametric }, { 1, EqLowShelf2R }, { 2, EqHighShelf2R }, { 3, EqLowShelf2A }, { 4, EqHighShelf2A },
        { 5, EqNotch },      { 6, EqBandPass },   { 2.5f, EqLowShelf2A }, { 2.49f, EqHighShelf2R },
        { -1, EqParametric }, { 9, EqBandPass },  { std::numeric_limits<float>::quiet_NaN(), EqParametric },
    };
    const char* names[] = { "Parametric", "Low Shelf", "High Shelf", "Vint LS", "Vint HS", "Notch", "Bandpass" };
    for (int i = 0; i < LinkedEq2Fx::bandKindCount; ++i)
        EXPECT_STREQ (LinkedEq2Fx::bandKindName (i), names[i]);
    // Index 7 is one past the last kind and yields an empty string, not a null pointer.
    EXPECT_STREQ (LinkedEq2Fx::bandKindName (7), "");

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.menu);
        EXPECT_EQ (LinkedEq2Fx::designTypeOfKind (tc.menu), tc.designType);

        // Through the parameter (which clamps to 0..6 first) to both children.
        LinkedEq2Fx fx (rate, 2);
        fx.enable.setPending (2);
        fx.type.setPending (tc.menu);
        // A single 64-sample block of silence is enough for both children to take over the pending
        // type and enable values.
        runFx (fx, { Floats (64), Floats (64) }, 64);
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ (fx.getChild (i)->getCurrentType(), tc.designType);
            EXPECT_FALSE (fx.getChild (i)->isBypassed());
        }
    }
}

TEST (LinkedEq2Fx, EveryKindFiltersAsItsDesignAtEveryRate)
{
    for (float r : { 44100.0f, 48000.0f, 96000.0f, 192000.0f })
        for (int kind = 0; kind < LinkedEq2Fx::bandKindCount; ++kind)
        {
            SCOPED_TRACE (testing::Message() << r << " Hz, kind " << kind);
            const int designType = LinkedEq2Fx::designTypeOfKind ((float) kind);
            const float width = (designType == EqLowShelf2A || designType == EqHighShelf2A) ? 1.1f : 1.5f;
            LinkedEq2Fx fx (r, 1);
            fx.type.setPending ((float) kind);
            fx.freq.setPending (800.0f);
            fx.width.setPending (width);
            fx.height.setPending (-7.5f);
            fx.enable.setPending (2);
            // The response to an impulse holds the filter's whole frequency response, so one run
            // per kind and rate serves all the test frequencies below.
            const Floats h = runFx (fx, { impulse (32768) }, 1024)[0];
            const BiquadCoeffs c = designBiquad (designType, { r, 800.0f, width, -7.5f, 1.0f });
            for (double f : { 50.0, 200.0, 500.0, 700.0, 800.0, 900.0, 1500.0, 4000.0, 15000.0 })
            {
                const double designDb = toDb (coeffsMagnitude (c, f, r));
                // Where the design lets almost nothing through, the measured level is mostly
                // rounding noise and cannot be held to 0.05 dB, so those points are left out.
                if (designDb > -90.0)
                {
                    EXPECT_NEAR (toDb (measuredMagnitude (h, f, r)), designDb, 0.05) << f;
                }
            }
        }
}

TEST (LinkedEq2Fx, LinkAndEnableChooseTheFilteredChannels)
{
    // Each row gives the channel count, enable, link, and whether channel 0 and channel 1 are
    // filtered. Only enable 2 filters. Link 1 then leaves channel 1 raw and link 2 leaves channel
    // 0 raw, while a single channel is filtered even with link 2.
    const std::vector<LinkCase> cases = {
        { 2, 2, 0, true, true },   { 2, 2, 1, true, false },  { 2, 2, 2, false, true },
        { 2, 1, 0, false, false }, { 2, 0, 2, false, false }, { 1, 2, 2, true, false },
        { 1, 1, 0, false, false },
    };
    const Channels input { noise (6000, 1), noise (6000, 2) };
    const Floats ref0 = band (input[0], EqParametric, 2000, 1, 9);
    const Floats ref1 = band (input[1], EqParametric, 2000, 1, 9);
    // Type and width stay at their initial values here, so the references above must pass the same
    // ones explicitly: the parametric type and a width of 1.
    const auto make = [] (int channels) {
        auto fx = std::make_unique<LinkedEq2Fx> (rate, channels);
        fx->freq.setPending (2000);
        fx->height.setPending (9);
        return fx;
    };
    expectLinkRule (cases, input, ref0, ref1, make, [] (LinkedEq2Fx& fx) { return fx.isEnabled(); });
}

TEST (LinkedEq2Fx, DisabledBandTakesSettingsWhenEnabled)
{
    LinkedEq2Fx fx (rate, 2);
    const Channels input { noise (2000, 3), noise (2000, 4) };
    EXPECT_EQ (runFx (fx, input, 256), input); // the bands take their initial "bypass" 1
    EXPECT_FALSE (fx.isEnabled());
    EXPECT_EQ (runFx (fx, input, 256), input);

    // Waits on the disabled band; goes with "enable" into one change.
    fx.freq.setPending (300);
    fx.width.setPending (0.5f);
    fx.height.setPending (-12);
    runFx (fx, input, 256);
    // A disabled band leaves its settings pending even though blocks run through it, so the child
    // still reports its initial 1000 Hz.
    EXPECT_TRUE (fx.freq.isPending());
    EXPECT_EQ (fx.getChild (0)->freq.getValue(), 1000.0f);

    fx.enable.setPending (2);
    // The answer changes as soon as enable is pending, before a block has run.
    EXPECT_TRUE (fx.isEnabled());
    runFx (fx, input, 256);
    for (int i = 0; i < 2; ++i)
    {
        Eq2Fx* child = fx.getChild (i);
        EXPECT_EQ (child->freq.getValue(), 300.0f);
        EXPECT_EQ (child->width.getValue(), 0.5f);
        EXPECT_EQ (child->height.getValue(), -12.0f);
        EXPECT_TRUE (child->isCrossfading());
        EXPECT_EQ (child->getCurrentCoeffs().b0, designBiquad (3, { rate, 300, 0.5f, -12, 1 }).b0);
    }
}

TEST (LinkedEq2Fx, EnableAndLinkSwitchClickFree)
{
    const size_t total = 20000;
    const Floats s = sine (total, 500.0, rate, 0.5f);
    LinkedEq2Fx fx (rate, 2);
    fx.freq.setPending (500);
    fx.width.setPending (0.3f);
    fx.height.setPending (24);
    // The callback compares positions for equality, so each switch point has to be a multiple of
    // the 64-sample block, such as 2048 = 32 * 64. Another block size could skip a switch without
    // notice.
    const Channels out = runFx (fx, { s, s }, 64, [&] (size_t pos) {
        if (pos == 2048)
            fx.enable.setPending (2);
        if (pos == 6144)
            fx.link.setPending (2);
        if (pos == 10240)
            fx.enable.setPending (1);
        if (pos == 14336)
            fx.enable.setPending (2);
    });

    // A +24 dB band on the tone: between the raw and the boosted tone, each switch may add
    // no more than a 192-sample linear fade between them.
    const float boosted = 0.5f * 15.85f;
    // The first term is the largest step of the boosted tone itself with 2% to spare. The second
    // spreads the full peak over 192 samples, about 0.041 a sample, so a switch without a fade
    // would exceed the sum.
    const float bound = maxStep (s) * 15.85f * 1.02f + boosted / 192.0f;
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_LE (maxStep (out[ch]), bound) << ch;
        EXPECT_NEAR (maxAbs (out[ch], 5000, 6144), boosted, 0.05f) << ch;
    }
    // Link 2 took effect at 6144 and releases channel 0 to the raw tone, while channel 1 stays
    // boosted until enable 1 turns it off at 10240. The windows begin well after each switch, when
    // fade and filter have settled.
    EXPECT_NEAR (maxAbs (out[0], 9000, 10240), 0.5f, 0.01f);
    EXPECT_NEAR (maxAbs (out[1], 9000, 10240), boosted, 0.05f);
    EXPECT_NEAR (maxAbs (out[1], 13000, 14336), 0.5f, 0.01f);
    EXPECT_NEAR (maxAbs (out[1], 18000, total), boosted, 0.05f);
}
} // namespace

TEST (LinkedEq2Fx, LinkedStereoEqualsTwoBandsThroughRampsFadesAndLinkChanges)
{
    // Linked stereo runs both channels as one section while steady; every change must still
    // reach each channel at the same sample as a band of its own would take it.
    struct Change
    {
        size_t at;
        const char* name;
        float value;
    };
    const std::vector<Change> changes = {
        { 0, "freq", 700 },     { 0, "height", 6 },    { 0, "enable", 2 },   { 2000, "height", 3 },
        { 4100, "freq", 5000 }, { 7000, "type", 1 },   { 9300, "link", 1 },  { 11000, "link", 0 },
        { 13000, "width", 2 },  { 15500, "enable", 0 }, { 17000, "enable", 2 },
    };
    const Channels input { noise (20000, 11), noise (20000, 12) };

    constexpr size_t block = 37; // odd, so changes land inside the steady runs
    LinkedEq2Fx linked (rate, 2);
    const auto applyTo = [&] (size_t pos, auto&& set) {
        // The window is half open, so each change is applied once, at the start of the block that
        // contains it. The change at 2000 goes in at 1998 = 54 * 37, for the linked band and the
        // mono bands alike.
        for (const auto& c : changes)
            if (c.at >= pos && c.at < pos + block)
                set (c);
    };
    const Channels out = runFx (linked, input, block, [&] (size_t pos) {
        applyTo (pos, [&] (const Change& c) { setParam (linked, c.name, c.value); });
    });

    // The same schedule on two mono bands, as the link rule sets them.
    Channels expected;
    for (int ch = 0; ch < 2; ++ch)
    {
        Eq2Fx mono (rate);
        // These start at 0 for each channel, so the second pass replays the schedule from the same
        // disabled state as the first.
        float enable = 0, link = 0;
        const auto setBypass = [&] {
            // The condition covers the whole "or" before the choice of 1 or 0. From 9300 to 11000
            // link is 1, so the band for channel 1 is bypassed and the one for channel 0 keeps
            // filtering.
            mono.bypass.setPending (enable != 2 || (ch == 0 ? link == 2 : link == 1) ? 1.0f : 0.0f);
        };
        expected.push_back (runMono (mono, input[ch], block, [&] (size_t pos) {
            applyTo (pos, [&] (const Change& c) {
                if (std::string (c.name) == "enable")
                    enable = c.value, setBypass();
                else if (std::string (c.name) == "link")
                    link = c.value, setBypass();
                else if (std::string (c.name) == "type")
                    mono.type.setPending ((float) LinkedEq2Fx::designTypeOfKind (c.value));
                else
                    setParam (mono, c.name, c.value);
            });
        }));
    }
    // The comparison is exact, so running both channels as one section must give the same float
    // results as two separate bands, including during ramps and fades.
    EXPECT_EQ (out[0], expected[0]);
    EXPECT_EQ (out[1], expected[1]);
}
