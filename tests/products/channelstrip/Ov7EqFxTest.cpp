// The channel-strip EQ: every band and filter against its design's magnitude at the
// supported rates, pass-through while off, the enable cross-fade (known answer and null test
// against a fresh EQ), click-free changes while running, band addressing, the analyser taps
// and finite output for invalid settings.

#include "Ov7EqFx.h"

#include "FilterTestSupport.h"

#include "ButterworthTables.h"
#include "LinkedEq2Fx.h"
#include "ShufflerBwFx.h"
#include "ShufflerEq2Fx.h"
#include "SpectTapIFace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace filtertest;

struct BandSetting
{
    int index;
    float type; // menu index (bands) or filter type (0 low-pass, 1 high-pass)
    float freq;
    float width; // bands only
    float height;
    float slope; // filters only
};

// One setting per addressable band: every menu kind and both filters.
const std::vector<BandSetting> bandSettings = {
    { 0, 0, 100.0f, 1.0f, 9.0f, 0 },    // Parametric
    { 1, 1, 200.0f, 0.7f, -6.0f, 0 },   // Low Shelf, width is Q
    { 2, 2, 5000.0f, 1.0f, 6.0f, 0 },   // High Shelf
    { 3, 3, 150.0f, 1.0f, 8.0f, 0 },    // Vint LS, width is the slope
    { 4, 4, 8000.0f, 1.2f, -7.0f, 0 },  // Vint HS
    { 5, 5, 1000.0f, 0.5f, 0.0f, 0 },   // Notch
    { 6, 6, 2000.0f, 2.0f, 0.0f, 0 },   // Bandpass
    { 7, 0, 3000.0f, 0.3f, -12.0f, 0 }, // narrow cut
    { 8, 0, 12000.0f, 1.5f, 4.0f, 0 },  // near the top at 44.1 kHz
    { 9, 1, 60.0f, 2.0f, 10.0f, 0 },    // resonant low shelf
    { 10, 1, 80.0f, 0.0f, 0.0f, 4 },    // HPF
    { 11, 0, 9000.0f, 0.0f, 0.0f, 2 },  // LPF
};

void setBand (Ov7EqFx& fx, const BandSetting& b, float enable = 2.0f)
{
    fx.findBandParam (b.index, "type")->setPending (b.type);
    fx.findBandParam (b.index, "freq")->setPending (b.freq);
    if (b.index < Ov7EqFx::numBands)
    {
        fx.findBandParam (b.index, "width")->setPending (b.width);
        fx.findBandParam (b.index, "height")->setPending (b.height);
    }
    else
    {
        fx.findBandParam (b.index, "slope")->setPending (b.slope);
    }
    fx.findBandParam (b.index, "enable")->setPending (enable);
}

/** |H| of the design the band's settings ask for, from the design functions themselves. */
double designMagnitude (Ov7EqFx& fx, const BandSetting& b, float rate, double f)
{
    if (b.index < Ov7EqFx::numBands)
    {
        const BiquadDesign d { rate, b.freq, b.width, b.height, 1.0f };
        return coeffsMagnitude (designBiquad (LinkedEq2Fx::designTypeOfKind (b.type), d), f, rate);
    }
    const float width = fx.findBandParam (b.index, "width")->getValue();
    const BiquadCascade* c = lookupBwBiquadCoeffs ((int32_t) b.type, rate, b.freq, width, (int32_t) b.slope);
    return c != nullptr ? cascadeMagnitude (*c, f, rate) : 0.0;
}

Channels stereo (const Floats& x)
{
    return { x, x };
}

TEST (Ov7EqFx, EveryBandMatchesItsDesignAtEveryRate)
{
    for (float rate : { 44100.0f, 48000.0f, 96000.0f, 192000.0f })
        for (const BandSetting& b : bandSettings)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, band " << b.index);
            Ov7EqFx fx (rate, 2);
            setBand (fx, b);
            const Channels out = runFx (fx, stereo (impulse ((size_t) (rate / 2))), 1000);
            ASSERT_EQ (out[0], out[1]);

            int checked = 0;
            for (int k = 0; k < 40; ++k)
            {
                const double f = 25.0 * std::pow (0.45 * rate / 25.0, k / 39.0);
                const double wantDb = toDb (designMagnitude (fx, b, rate, f));
                const double gotDb = toDb (measuredMagnitude (out[0], f, rate));
                if (wantDb > -60.0)
                {
                    ASSERT_NEAR (gotDb, wantDb, 0.05) << f << " Hz";
                    ++checked;
                }
                else
                {
                    ASSERT_LT (gotDb, -55.0) << f << " Hz";
                }
            }
            EXPECT_GT (checked, 10);
        }
}

TEST (Ov7EqFx, BandEnableZeroAndOnePassThroughTwoFilters)
{
    const Channels x { noise (4000, 11, 0.5f), noise (4000, 12, 0.5f) };
    for (const BandSetting& b : bandSettings)
        for (float enable : { 0.0f, 1.0f, 2.0f })
        {
            SCOPED_TRACE (testing::Message() << "band " << b.index << ", enable " << enable);
            Ov7EqFx fx (48000.0f, 2);
            setBand (fx, b, enable);
            const Channels y = runFx (fx, x, 333);
            if (enable < 2.0f)
            {
                EXPECT_EQ (y, x);
            }
            else
            {
                EXPECT_GT (maxDiff (y[0], x[0]), 0.01f);
            }
        }

    // The EQ's own switch off from the start: the input unchanged, whatever the bands do.
    Ov7EqFx fx (48000.0f, 2);
    for (const BandSetting& b : bandSettings)
        setBand (fx, b);
    fx.enable.setPending (0.0f);
    EXPECT_EQ (runFx (fx, x, 256), x);
    EXPECT_EQ (runFx (fx, x, 1, nullptr, true), x);
    EXPECT_FALSE (fx.isEqOn());
}

TEST (Ov7EqFx, SwitchingOffCrossFadesToTheInputThenPassesIt)
{
    // For 128 samples the output moves linearly from the equalised signal to the input; for
    // the rest of the interpolation and after it, it is the input.
    struct Case
    {
        float rate;
        uint64_t interpLength; // 0: as built
        size_t blockSize;
    };
    const std::vector<Case> cases = {
        { 48000.0f, 0, 512 }, { 48000.0f, 192, 100 }, { 44100.0f, 176, 1 }, { 96000.0f, 384, 1000 }
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, interp " << c.interpLength << ", block " << c.blockSize);
        const size_t changeAt = 4096, total = 8192;
        const Channels x { sine (total, 440.0, c.rate, 0.5f), sine (total, 660.0, c.rate, 0.3f) };
        auto make = [&c]
        {
            auto fx = std::make_unique<Ov7EqFx> (c.rate, 2);
            setBand (*fx, { 0, 0, 440.0f, 1.0f, 12.0f, 0 });
            setBand (*fx, { 10, 1, 300.0f, 0.0f, 0.0f, 4 });
            if (c.interpLength != 0)
                fx->setInterpLength (c.interpLength);
            return fx;
        };
        auto reference = make();
        const Channels eq = runFx (*reference, x, c.blockSize);
        auto fx = make();
        const Channels y = runFx (*fx, x, c.blockSize,
                                  [&] (size_t pos)
                                  {
                                      if (pos <= changeAt && changeAt < pos + c.blockSize)
                                          fx->enable.setPending (0.0f);
                                  });
        const size_t start = changeAt - changeAt % c.blockSize; // values apply at block start
        for (int ch = 0; ch < 2; ++ch)
        {
            ASSERT_EQ (maxDiff (y[(size_t) ch], eq[(size_t) ch], 0, start), 0.0f);
            for (size_t k = 0; k < 128; ++k)
            {
                const float r = (float) k / 128.0f;
                const size_t i = start + k;
                ASSERT_NEAR (y[(size_t) ch][i], (1.0f - r) * eq[(size_t) ch][i] + r * x[(size_t) ch][i], 1e-5f) << k;
            }
            ASSERT_EQ (maxDiff (y[(size_t) ch], x[(size_t) ch], start + 128, total), 0.0f);
        }
        EXPECT_FALSE (fx->isEqOn());
    }
}

TEST (Ov7EqFx, SwitchingOnStartsTheBandsFromReset)
{
    // An EQ switched off and on again must sound exactly like one that was off from the start
    // and switched on at the same moment: switching off reset every band and filter.
    const float rate = 48000.0f;
    const size_t total = 12000;
    const Channels x { noise (total, 21, 0.5f), noise (total, 22, 0.5f) };
    auto make = [rate]
    {
        auto fx = std::make_unique<Ov7EqFx> (rate, 2);
        for (const BandSetting& b : bandSettings)
            setBand (*fx, b);
        return fx;
    };
    auto a = make();
    auto b = make();
    b->enable.setPending (0.0f);
    const Channels ya = runFx (*a, x, 256,
                               [&] (size_t pos)
                               {
                                   if (pos == 2048)
                                       a->enable.setPending (0.0f);
                                   if (pos == 6144)
                                       a->enable.setPending (1.0f);
                               });
    const Channels yb = runFx (*b, x, 256,
                               [&] (size_t pos)
                               {
                                   if (pos == 6144)
                                       b->enable.setPending (1.0f);
                               });
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (maxDiff (ya[(size_t) ch], x[(size_t) ch], 2048 + 256, 6144), 0.0f);
        EXPECT_LE (maxDiff (ya[(size_t) ch], yb[(size_t) ch], 6144, total), 1e-6f);
        EXPECT_GT (maxDiff (ya[(size_t) ch], x[(size_t) ch], 7000, total), 0.05f) << "the EQ filters again";
    }
    EXPECT_TRUE (a->isEqOn());
}

TEST (Ov7EqFx, ChangesWhileRunningAreClickFree)
{
    // Output steps stay within the larger step of the steady signals before and after the
    // change, plus the difference between them spread over one 128-sample ramp.
    struct Change
    {
        const char* what;
        int index; // -1: the EQ's own "enable"
        const char* name;
        float from, to;
    };
    const std::vector<Change> changes = {
        { "EQ off", -1, "enable", 1, 0 },       { "EQ on", -1, "enable", 0, 1 },  { "band off", 0, "enable", 2, 0 },
        { "band on", 0, "enable", 0, 2 },       { "band type", 0, "type", 0, 2 }, { "band route", 0, "mode", 0, 1 },
        { "band route side", 0, "mode", 0, 2 }, { "HPF on", 10, "enable", 0, 2 }, { "LPF off", 11, "enable", 2, 0 },
        { "HPF type", 10, "type", 1, 0 },
    };
    const float rate = 48000.0f;
    const size_t total = 9600, changeAt = 4800;
    const Channels x { sine (total, 440.0, rate, 0.5f), sine (total, 440.0, rate, 0.3f, 1.0) };
    for (const Change& c : changes)
    {
        SCOPED_TRACE (c.what);
        auto make = [&] (float value)
        {
            auto fx = std::make_unique<Ov7EqFx> (rate, 2);
            setBand (*fx, { 0, 0, 440.0f, 1.0f, 12.0f, 0 });
            setBand (*fx, { 10, 1, 200.0f, 0.0f, 0.0f, 6 });
            setBand (*fx, { 11, 0, 600.0f, 0.0f, 0.0f, 2 });
            FxParam* p = c.index < 0 ? &fx->enable : fx->findBandParam (c.index, c.name);
            p->setPending (value);
            return fx;
        };
        auto before = make (c.from);
        auto after = make (c.to);
        const Channels yBefore = runFx (*before, x, 480);
        const Channels yAfter = runFx (*after, x, 480);
        auto fx = make (c.from);
        FxParam* p = c.index < 0 ? &fx->enable : fx->findBandParam (c.index, c.name);
        const Channels y = runFx (*fx, x, 480,
                                  [&] (size_t pos)
                                  {
                                      if (pos == changeAt)
                                          p->setPending (c.to);
                                  });
        for (int ch = 0; ch < 2; ++ch)
        {
            const size_t k = (size_t) ch;
            const float settled = 2000; // skip the start-up transients of the references
            const float allowance =
                std::max (maxStep (yBefore[k], (size_t) settled), maxStep (yAfter[k], (size_t) settled))
                + maxDiff (yBefore[k], yAfter[k], (size_t) settled) / 128.0f + 1e-4f;
            EXPECT_LE (maxStep (y[k], (size_t) settled), allowance) << "channel " << ch;
            EXPECT_GT (maxDiff (yBefore[k], yAfter[k], (size_t) settled), 0.01f) << "the change must be audible";
            EXPECT_TRUE (allFinite (y[k]));
        }
    }
}

TEST (Ov7EqFx, BandAddressingAndFilterTypes)
{
    Ov7EqFx fx (48000.0f, 2);
    for (int i = 0; i < Ov7EqFx::numBands; ++i)
        EXPECT_EQ (fx.findBandParam (i, "freq"), fx.getBand (i)->findParam ("freq")) << i;
    EXPECT_EQ (fx.findBandParam (10, "slope"), fx.getHighPass()->findParam ("slope"));
    EXPECT_EQ (fx.findBandParam (11, "slope"), fx.getLowPass()->findParam ("slope"));
    EXPECT_STREQ (fx.getHighPass()->getName(), "HPF");
    EXPECT_STREQ (fx.getLowPass()->getName(), "LPF");
    EXPECT_EQ (fx.findBandParam (10, "type")->getValue(), 1.0f);
    EXPECT_EQ (fx.findBandParam (11, "type")->getValue(), 0.0f);
    EXPECT_NE (fx.findBandParam (0, "mode"), nullptr);
    EXPECT_NE (fx.findBandParam (10, "height"), nullptr);
    for (int bad : { -1, 12, 100 })
        EXPECT_EQ (fx.findBandParam (bad, "freq"), nullptr) << bad;
    EXPECT_EQ (fx.findBandParam (3, "nothing"), nullptr);
    EXPECT_EQ (fx.findParam ("enable"), &fx.enable);
    EXPECT_TRUE (fx.isEqOn());
    EXPECT_EQ (fx.getInterpLength(), 256u);
}

struct TapRecord
{
    int32_t source, kind;
    int64_t n;
    float first;
};

class RecordingTap : public SpectTapIFace
{
public:
    void tap (int32_t source, int32_t kind, const float* const* chans, int32_t numChannels, int64_t n) override
    {
        EXPECT_EQ (numChannels, 2);
        calls.push_back ({ source, kind, n, n > 0 ? chans[0][0] : 0.0f });
    }
    std::vector<TapRecord> calls;
};

TEST (Ov7EqFx, TapsTheInputAndOutputOnlyWhileTheEqRuns)
{
    Ov7EqFx fx (48000.0f, 2);
    RecordingTap tap;
    fx.tapSource = 5;
    fx.setTap (&tap);
    EXPECT_EQ (fx.tapSource, 0);
    setBand (fx, { 0, 0, 1000.0f, 1.0f, 12.0f, 0 });
    Channels x { Floats (512, 0.25f), Floats (512, 0.25f) };
    const Channels y = runFx (fx, x, 512);
    ASSERT_EQ (tap.calls.size(), 4u); // two control blocks, pre and post each
    EXPECT_EQ (tap.calls[0].kind, SpectTapIFace::kindPre);
    EXPECT_EQ (tap.calls[0].first, 0.25f);
    EXPECT_EQ (tap.calls[1].kind, SpectTapIFace::kindPost);
    EXPECT_EQ (tap.calls[1].first, y[0][0]);
    EXPECT_EQ (tap.calls[0].n, 256);
    for (const TapRecord& r : tap.calls)
        EXPECT_EQ (r.source, 0);

    tap.calls.clear();
    fx.enable.setPending (0.0f);
    runFx (fx, x, 512); // the cross-fade still taps
    EXPECT_FALSE (tap.calls.empty());
    tap.calls.clear();
    runFx (fx, x, 512);
    EXPECT_TRUE (tap.calls.empty());
}

TEST (Ov7EqFx, InvalidValuesKeepTheOutputFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        int index; // -1: the EQ's own "enable"
        const char* name;
    };
    const std::vector<Case> targets = { { -1, "enable" }, { 0, "type" },   { 0, "freq" },   { 0, "width" },
                                        { 0, "height" },  { 0, "mode" },   { 0, "enable" }, { 9, "type" },
                                        { 10, "freq" },   { 10, "slope" }, { 10, "type" },  { 11, "freq" },
                                        { 11, "mode" },   { 11, "enable" } };
    const Channels x { noise (6000, 31, 0.5f), noise (6000, 32, 0.5f) };
    for (const Case& t : targets)
        for (float bad : { nan, inf, -inf, 1e30f, -1e30f })
        {
            SCOPED_TRACE (testing::Message() << t.index << " " << t.name << " = " << bad);
            Ov7EqFx fx (48000.0f, 2);
            for (const BandSetting& b : bandSettings)
                setBand (fx, b);
            FxParam* p = t.index < 0 ? &fx.enable : fx.findBandParam (t.index, t.name);
            ASSERT_NE (p, nullptr);
            const Channels y = runFx (fx, x, 700,
                                      [&] (size_t pos)
                                      {
                                          if (pos == 2100)
                                              p->setPending (bad);
                                      });
            for (const Floats& ch : y)
            {
                ASSERT_TRUE (allFinite (ch));
                EXPECT_LT (maxAbs (ch), 100.0f);
            }
        }
}
} // namespace

// Steady linked stereo bands run together in one pass over the samples: the same arithmetic
// in another order, so the output is bit for bit that of each band running on its own (the
// reference: the same EQ with the bands' chain taken away). Covered: all bands steady, some
// ramping or cross-fading after changes, a band switched to mid/side and back, bands switched
// off and on, odd block lengths, in place and not.
TEST (Ov7EqFx, BandsRunTogetherGiveExactlyTheBandByBandOutput)
{
    constexpr float rate = 48000.0f;
    const size_t total = 24000;
    const Channels input { noise (total, 11, 0.5f), noise (total, 12, 0.5f) };

    struct Change
    {
        size_t at;
        int band;
        const char* name;
        float value;
    };
    const std::vector<Change> changes = {
        { 3000, 2, "freq", 6000.0f }, // a small move: ramps
        { 5000, 4, "height", 18.0f }, // a large move: cross-fades
        { 7000, 6, "mode", 1.0f },    // mid only: the matrix switches in
        { 12000, 6, "mode", 0.0f },   // and back to linked
        { 9000, 8, "enable", 1.0f },  // bypassed
        { 15000, 8, "enable", 2.0f }, // and on again
        { 17000, 1, "type", 0.0f },   // a type change
    };
    for (bool inPlace : { false, true })
        for (size_t block : { size_t { 512 }, size_t { 37 }, size_t { 256 } })
        {
            SCOPED_TRACE (testing::Message() << "block " << block << (inPlace ? " in place" : ""));
            Ov7EqFx together (rate, 2), alone (rate, 2);
            for (int i = 0; i < Ov7EqFx::numBands; ++i)
                alone.getBand (i)->setStereoChain (nullptr);
            for (Ov7EqFx* fx : { &together, &alone })
                for (const auto& b : bandSettings)
                    setBand (*fx, b);

            // Changes land on block starts: round each to the block grid of this run.
            std::vector<Change> onGrid = changes;
            for (auto& c : onGrid)
                c.at = (c.at / block) * block;
            auto hook = [&onGrid] (Ov7EqFx& fx)
            {
                return [&fx, &onGrid] (size_t pos)
                {
                    for (const auto& c : onGrid)
                        if (c.at == pos)
                            fx.findBandParam (c.band, c.name)->setPending (c.value);
                };
            };
            const Channels a = runFx (together, input, block, hook (together), inPlace);
            const Channels b = runFx (alone, input, block, hook (alone), inPlace);
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (std::memcmp (a[(size_t) c].data(), b[(size_t) c].data(), sizeof (float) * total), 0)
                    << "channel " << c;
            EXPECT_GT (maxDiff (a[0], input[0]), 0.01f); // the EQ did work
        }
}

// Steady mid/side bands run in the chain too: the sum and difference are made once before the
// bands that follow one another and turned back once after them, where each band on its own
// turns them back and makes them again. The difference is float rounding: the output stays
// within -120 dB of the band-by-band output (the reference: the same EQ with the chain taken
// away), bit for bit for a lone mid/side band. Covered: all mid, all side, mid and side in
// turn, every mode mixed, with ramps, cross-fades, mode and enable switches, over independent,
// identical and opposite channels, odd block lengths.
TEST (Ov7EqFx, MidSideBandsTogetherStayWithin120DbOfTheBandByBandOutput)
{
    constexpr float rate = 48000.0f;
    const size_t total = 24000;
    const Floats a = noise (total, 21, 0.5f), b = noise (total, 22, 0.5f);
    Floats opposite = a;
    for (float& v : opposite)
        v = -v;
    struct Signal
    {
        const char* name;
        Channels x;
    };
    const std::vector<Signal> signals = { { "independent", { a, b } },
                                          { "identical", { a, a } },
                                          { "opposite", { a, opposite } } };

    struct Modes
    {
        const char* name;
        float mode[Ov7EqFx::numBands];
        bool lone; // at most one mid/side band between any two others: bit for bit
    };
    const std::vector<Modes> modes = {
        { "all mid", { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 }, false },
        { "all side", { 2, 2, 2, 2, 2, 2, 2, 2, 2, 2 }, false },
        { "mid and side in turn", { 1, 2, 1, 2, 1, 2, 1, 2, 1, 2 }, false },
        { "every mode", { 0, 1, 2, 3, 4, 1, 1, 0, 2, 4 }, false },
        { "lone mid/side bands", { 0, 1, 0, 3, 2, 4, 0, 1, 4, 0 }, true },
    };
    struct Change
    {
        size_t at;
        int band;
        const char* name;
        float value;
    };
    const std::vector<Change> changes = {
        { 3000, 2, "freq", 5500.0f }, // ramps
        { 5000, 4, "height", 18.0f }, // cross-fades
        { 7000, 6, "mode", 2.0f },    // mid/side switch
        { 9000, 8, "enable", 1.0f },  // off
        { 12000, 3, "mode", 0.0f },   // to linked
        { 15000, 8, "enable", 2.0f }, // on again
        { 17000, 1, "type", 0.0f },   // type change
        { 19000, 5, "mode", 1.0f },   // to mid
    };

    double worstDb = -400.0;
    for (const auto& m : modes)
        for (const auto& sig : signals)
            for (size_t block : { size_t { 512 }, size_t { 37 }, size_t { 256 } })
            {
                SCOPED_TRACE (testing::Message() << m.name << ", " << sig.name << ", block " << block);
                Ov7EqFx together (rate, 2), alone (rate, 2);
                for (int i = 0; i < Ov7EqFx::numBands; ++i)
                    alone.getBand (i)->setStereoChain (nullptr);
                for (Ov7EqFx* fx : { &together, &alone })
                {
                    for (const auto& s : bandSettings)
                        setBand (*fx, s);
                    for (int i = 0; i < Ov7EqFx::numBands; ++i)
                        fx->findBandParam (i, "mode")->setPending (m.mode[i]);
                }
                std::vector<Change> onGrid = changes;
                for (auto& c : onGrid)
                    c.at = (c.at / block) * block;
                auto hook = [&onGrid] (Ov7EqFx& fx)
                {
                    return [&fx, &onGrid] (size_t pos)
                    {
                        for (const auto& c : onGrid)
                            if (c.at == pos)
                                fx.findBandParam (c.band, c.name)->setPending (c.value);
                    };
                };
                const Channels got = runFx (together, sig.x, block, hook (together));
                const Channels want = runFx (alone, sig.x, block, hook (alone));

                double peak = 0.0, worst = 0.0;
                for (size_t c = 0; c < 2; ++c)
                    for (size_t i = 0; i < total; ++i)
                    {
                        peak = std::max (peak, (double) std::abs (want[c][i]));
                        worst = std::max (worst, (double) std::abs (got[c][i] - want[c][i]));
                    }
                ASSERT_GT (peak, 0.1);
                const double db = 20.0 * std::log10 (std::max (worst, 1e-30) / peak);
                EXPECT_LT (db, -120.0);
                worstDb = std::max (worstDb, db);
                if (m.lone)
                {
                    // Up to the first change that puts two mid/side bands next to each other.
                    const size_t upTo = (size_t) (7000 / block) * block;
                    for (size_t c = 0; c < 2; ++c)
                        ASSERT_EQ (std::memcmp (got[c].data(), want[c].data(), sizeof (float) * upTo), 0);
                }
            }
    std::printf ("mid/side bands together: worst difference %.1f dB below the peak\n", -worstDb);
}
