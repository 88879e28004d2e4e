#include "VirtualSourceFx.h"

#include "BuiltinHrtf.h"
#include "DspTestSupport.h"
#include "Sv7TestSupport.h"
#include "WallMaterials.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

using namespace sv7test;

namespace
{
constexpr float feetPerMetre = 3.280839895f;

/** Runs a source over x (mono) and returns its two added outputs. */
struct Runner
{
    VirtualSourceFx& fx;
    std::vector<float> left, right;

    void run (const std::vector<float>& x, size_t block = 512)
    {
        const size_t start = left.size();
        left.resize (start + x.size(), 0.0f);
        right.resize (start + x.size(), 0.0f);
        for (size_t i = 0; i < x.size(); i += block)
        {
            const size_t n = std::min (block, x.size() - i);
            float* in[1] = { const_cast<float*> (x.data()) + i };
            float* out[2] = { left.data() + start + i, right.data() + start + i };
            fx.processBlock (in, out, n);
        }
    }
};

void put (FxParam& p, float v)
{
    p.setPending (v);
}

std::vector<float> silence (size_t n)
{
    return std::vector<float> (n, 0.0f);
}

/** The alpha octave bands (125 Hz .. 4 kHz) of the materials, as tabled by the public sources
    the designs name, and sqrt (1 - alpha) between them over log frequency. */
const double materialAlpha[wallMaterialCount][6] = {
    { 0, 0, 0, 0, 0, 0 },                          { 0.01, 0.01, 0.02, 0.02, 0.02, 0.03 },
    { 0.013, 0.015, 0.02, 0.03, 0.04, 0.05 },      { 0.10, 0.05, 0.06, 0.07, 0.09, 0.08 },
    { 0.15, 0.11, 0.10, 0.07, 0.06, 0.07 },        { 0.35, 0.30, 0.20, 0.15, 0.10, 0.04 },
    { 0.14, 0.10, 0.06, 0.04, 0.04, 0.03 },        { 0.35, 0.25, 0.18, 0.12, 0.07, 0.04 },
    { 0.40, 0.30, 0.20, 0.20, 0.15, 0.10 },        { 0.36, 0.44, 0.31, 0.29, 0.39, 0.25 },
    { 0.20, 0.40, 0.60, 0.70, 0.60, 0.60 },        { 0.02, 0.06, 0.14, 0.37, 0.60, 0.65 },
    { 0.07, 0.31, 0.49, 0.75, 0.70, 0.60 },        { 0.08, 0.24, 0.57, 0.69, 0.71, 0.73 },
    { 0.20, 0.40, 0.70, 0.80, 0.60, 0.40 },        { 0.17, 0.55, 0.80, 0.90, 0.85, 0.80 },
    { 0.22, 0.82, 0.99, 0.99, 0.99, 0.99 },        { 0.49, 0.66, 0.80, 0.88, 0.82, 0.70 },
    { 0.60, 0.74, 0.88, 0.96, 0.93, 0.85 },
};
} // namespace

TEST (VirtualSourceFxTest, FreshSourceAtItsDefaults)
{
    const float rate = 44100.0f;
    std::unique_ptr<HrtfSet> set (makeHumanHrtf (44100));
    VirtualSourceFx fx ("mono", rate, set.get(), 100.0f, true);
    EXPECT_EQ (fx.getMaxDelay(), 12815); // 100 ft * 3.28 * 44100 / 1129
    EXPECT_FLOAT_EQ (fx.getDistGain().gain, 1.0f);
    EXPECT_EQ (fx.getMaterialFilter().gain, 1.0);
    EXPECT_EQ (fx.getBinSynth().filterLength, 16);
    EXPECT_TRUE (fx.isSwitchedOn());
    const NhmFilter& nl = fx.getNhm (false);
    EXPECT_EQ (nl.currentParams.modelOn, 1);
    EXPECT_FLOAT_EQ (nl.currentParams.distanceMetres, 1.0f / feetPerMetre);
    EXPECT_NEAR (nl.currentParams.earAngle, 100.0f, 1e-4f);

    Runner r { fx, {}, {} };
    r.run (silence (16));
    EXPECT_NEAR (fx.getDelay().delay, rate / 1129.0f, 1e-3f);

    put (fx.dist, 100.0f); // while running the delay glides there over 256 samples
    r.run (silence (512));
    EXPECT_NEAR (fx.getDelay().delay, 100.0f * rate / 1129.0f, 1e-2f); // 3906.1 samples
}

TEST (VirtualSourceFxTest, DistanceGainFollowsSlopeAndFloor)
{
    struct Case
    {
        float distance, nhm, expectDb;
    };
    // -6 dB per doubling from 2 ft; with the near-head model on, the law stops at 1.5 m
    // (4.92 ft) and the near-head filters supply the rise.
    const float floorDb = (float) (std::log2 (1.5 * feetPerMetre / 2.0) * -6.0);
    for (auto c : { Case { 2, 0, 0 }, Case { 4, 0, -6 }, Case { 8, 0, -12 }, Case { 1, 0, 0 }, Case { 1, 1, floorDb },
                    Case { 4, 1, floorDb }, Case { 8, 1, -12 } })
    {
        std::unique_ptr<HrtfSet> set (makeStereoPanHrtf (48000));
        VirtualSourceFx fx ("s", 48000.0f, set.get(), 100.0f, true);
        Runner r { fx, {}, {} };
        // The near-head switch first: the gain's floor follows at the next distance-gain update.
        put (fx.nhmEnable, c.nhm);
        r.run (silence (16));
        put (fx.distSlopeDb, -6.0f);
        put (fx.dist, c.distance);
        r.run (silence (2048));
        EXPECT_NEAR (20.0f * std::log10 (fx.getDistGain().gain), c.expectDb, 1e-3f) << c.distance << " " << c.nhm;
    }
    EXPECT_NEAR (floorDb, -7.79f, 0.01f);
}

TEST (VirtualSourceFxTest, MaterialsChooseTheirDesignRateAndIndex)
{
    struct Case
    {
        float rate;
        int rateIndex;
    };
    for (auto c : { Case { 50000, 3 }, Case { 46050, 3 }, Case { 192000, 5 }, Case { 16000, 0 }, Case { 44100, 2 },
                    Case { 22050, 0 }, Case { 88200, 4 } })
        EXPECT_EQ (wallMaterialRateIndex (c.rate), c.rateIndex) << c.rate;

    std::unique_ptr<HrtfSet> set (makeStereoPanHrtf (48000));
    VirtualSourceFx fx ("s", 48000.0f, set.get(), 300.0f, true); // a disabled source does not run its filters
    Runner r { fx, {}, {} };
    for (auto [value, index] : { std::make_pair (7.9f, 7), std::make_pair (25.0f, 18), std::make_pair (-3.0f, 0) })
    {
        put (fx.material, value);
        r.run (silence (256)); // past the 4 ms ramp to the new design
        EXPECT_EQ (fx.getMaterialFilter().gain, (double) wallMaterialDesigns[index][3].gain) << value;
    }
}

TEST (VirtualSourceFxTest, MaterialTablesHoldTheGivenValuesAndFollowTheirAbsorption)
{
    const float gains44[] = { 1.0f, 0.971123f, 0.942019f, 0.923678f, 0.918718f, 0.925573f, 0.922644f, 0.963752f, 0.718529f, 0.727892f,
                              0.584805f, 0.458795f, 0.463795f, 0.371367f, 0.371367f, 0.261941f, 0.263638f, 0.389685f, 0.21584f };
    const float gains48[] = { 1.0f, 0.971031f, 0.941446f, 0.923785f, 0.918417f, 0.925119f, 0.922453f, 0.965483f, 0.715725f, 0.729266f,
                              0.589043f, 0.459621f, 0.467396f, 0.372882f, 0.372882f, 0.264915f, 0.266494f, 0.394931f, 0.219497f };
    const char* const names[] = { "Perfect reflector", "Poured concrete", "Plaster on brick", "Concrete block, painted", "Wooden floor",
                                  "Damped plaster on brick", "Plaster on lath", "Glass window", "Wooden platform",
                                  "Concrete block, unpainted", "Leather seating", "Heavy carpet on concrete", "Curtain",
                                  "Heavy carpet on padding", "Acoustic tile", "Thick padding", "Thick padding, extended",
                                  "Plush seating", "Audience" };
    for (int i = 0; i < wallMaterialCount; ++i)
    {
        EXPECT_STREQ (wallMaterialNames[i], names[i]);
        EXPECT_EQ (wallMaterialDesigns[i][2].gain, gains44[i]) << i;
        EXPECT_EQ (wallMaterialDesigns[i][3].gain, gains48[i]) << i;
        for (int r = 0; r < wallMaterialNumRates; ++r)
            EXPECT_EQ (wallMaterialDesigns[i][r].sections, 2);
    }
    for (int r = 0; r < wallMaterialNumRates; ++r)
    {
        const WallMaterialDesign& p = wallMaterialDesigns[0][r];
        EXPECT_EQ (p.gain, 1.0f);
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE (p.num[k] == 0.0f && p.den[k] == 0.0f);
    }
    struct Given
    {
        int index;
        WallMaterialDesign design;
    };
    for (const auto& g : { Given { 1, { 2, { -1.86444f, 0.869429f, -1.36219f, 0.463011f }, { -1.86397f, 0.868944f, -1.3647f, 0.464015f }, 0.971031f } },
                           Given { 11, { 2, { -1.79938f, 0.835156f, -1.20712f, 0.361269f }, { -1.79856f, 0.833959f, -1.16141f, 0.234593f }, 0.459621f } },
                           Given { 18, { 2, { -1.85315f, 0.874023f, -1.56765f, 0.608179f }, { -1.92674f, 0.928465f, -1.1318f, 0.299022f }, 0.219497f } } })
    {
        const WallMaterialDesign& d = wallMaterialDesigns[g.index][3];
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ (d.num[k], g.design.num[k]) << g.index;
            EXPECT_EQ (d.den[k], g.design.den[k]) << g.index;
        }
    }

    // Every generated design, run by a source (through the one-tap "Stereo Pan" set straight
    // ahead, near-head model off, no delay), follows the shape of sqrt (1 - alpha) at the octave
    // centres once the overall level is taken out: within 1 dB, or an eighth of the material's
    // range where that is larger (two sections cannot follow the 19 dB fall between 125 and
    // 500 Hz of the thickest padding any closer).
    for (float rate : { 44100.0f, 96000.0f, 22050.0f })
    {
        std::unique_ptr<HrtfSet> set (makeStereoPanHrtf ((int32_t) rate));
        for (int i = 1; i < wallMaterialCount; ++i)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << wallMaterialNames[i]);
            VirtualSourceFx fx ("refl0", rate, set.get(), 300.0f, true);
            put (fx.material, (float) i);
            put (fx.nhmEnable, 0.0f);
            put (fx.doppEnable, 0.0f);
            put (fx.distNoDopp, 0.0f);
            put (fx.dist, 2.0f);
            Runner r { fx, {}, {} };
            r.run (silence (64));
            std::vector<float> x (16384, 0.0f);
            x[0] = 1.0f;
            Runner h { fx, {}, {} };
            h.run (x);
            double diffs[6], mean = 0.0, lowest = 0.0;
            for (int b = 0; b < 6; ++b)
            {
                lowest = std::min (lowest, 10.0 * std::log10 (1.0 - materialAlpha[i][b]));
                const double f = 125.0 * std::pow (2.0, b);
                const double measured = 20.0 * std::log10 (magnitudeAt (h.left.data(), 16384, f, rate) / 0.70710678);
                diffs[b] = measured - 10.0 * std::log10 (1.0 - materialAlpha[i][b]);
                mean += diffs[b] / 6.0;
            }
            const double tolerance = std::max (1.0, -0.125 * lowest);
            for (int b = 0; b < 6; ++b)
                EXPECT_NEAR (diffs[b], mean, tolerance) << 125 * (1 << b) << " Hz";
        }
    }
}

TEST (VirtualSourceFxTest, PerfectReflectorIsTheDirectPathDelayedAndAttenuated)
{
    // Two sources in the same direction, 480 and 1440 samples away at 48 kHz; the far one is a
    // reflection off a perfect reflector. Its output is the near one's, 960 samples later and
    // lower by the distance law (-6 dB per doubling) between the two distances.
    const float rate = 48000.0f;
    std::unique_ptr<HrtfSet> set (makeHumanHrtf (48000));
    const float nearFt = 480.0f * 1129.0f / rate, farFt = 1440.0f * 1129.0f / rate;
    VirtualSourceFx direct ("mono", rate, set.get(), 100.0f, true);
    VirtualSourceFx reflection ("refl0", rate, set.get(), 300.0f, true);
    for (VirtualSourceFx* fx : { &direct, &reflection })
    {
        put (fx->azim, 40.0f);
        put (fx->elev, 10.0f);
        put (fx->distSlopeDb, -6.0f);
        put (fx->nhmEnable, 0.0f);
        put (fx->material, 0.0f);
        put (fx->filterLen, 64.0f);
    }
    put (direct.dist, nearFt);
    put (reflection.dist, farFt);
    Runner a { direct, {}, {} }, b { reflection, {}, {} };
    a.run (silence (64));
    b.run (silence (64));
    std::vector<float> x (4096, 0.0f);
    x[0] = 1.0f;
    a.left.clear();
    a.right.clear();
    b.left.clear();
    b.right.clear();
    a.run (x);
    b.run (x);
    const float ratio = (float) std::pow (10.0, -6.0 * std::log2 (farFt / nearFt) / 20.0);
    for (size_t i = 0; i + 960 < x.size(); ++i)
    {
        ASSERT_NEAR (b.left[i + 960], ratio * a.left[i], 2e-6f) << i;
        ASSERT_NEAR (b.right[i + 960], ratio * a.right[i], 2e-6f) << i;
    }
}

TEST (VirtualSourceFxTest, MovingSourceIsClickFree)
{
    // A 300 Hz tone while the source circles the head, comes close and goes away again, one
    // placement per 20 ms control block as the engine does, doppler on: no output step beyond
    // what a 300 Hz tone at the largest gain and the doppler pitch allows.
    const float rate = 48000.0f;
    std::unique_ptr<HrtfSet> set (makeHumanHrtf (48000));
    VirtualSourceFx fx ("mono", rate, set.get(), 100.0f, true);
    fx.setControlRampLength (960);
    put (fx.filterLen, 64.0f);
    put (fx.distSlopeDb, -6.0f);
    Runner r { fx, {}, {} };
    r.run (silence (960));
    r.left.clear();
    r.right.clear();
    const double w = 2.0 * M_PI * 300.0 / rate;
    std::vector<float> block (960);
    size_t t = 0;
    float peak = 0.0f;
    for (int b = 0; b < 200; ++b)
    {
        const double phase = b * 2.0 * M_PI / 100.0;
        put (fx.azim, (float) std::fmod (b * 7.0, 360.0) - 180.0f);
        put (fx.elev, (float) (20.0 * std::sin (phase)));
        put (fx.dist, (float) (6.0 + 4.0 * std::cos (phase)));
        for (auto& s : block)
            s = (float) std::sin (w * (double) t++);
        r.run (block, 960);
    }
    for (size_t i = 0; i < r.left.size(); ++i)
        peak = std::max ({ peak, std::fabs (r.left[i]), std::fabs (r.right[i]) });
    // The tone's own slope at the peak level, with room for the doppler shift of a source
    // moving a few feet per block and the filters' cross-fades.
    const float allowed = peak * (float) w * 1.6f;
    EXPECT_LT (kvtest::maxStep (r.left), allowed);
    EXPECT_LT (kvtest::maxStep (r.right), allowed);
}

TEST (VirtualSourceFxTest, SwitchingFadesAndADisabledSourceAddsNothing)
{
    const float rate = 48000.0f;
    std::unique_ptr<HrtfSet> set (makeStereoPanHrtf (48000));
    VirtualSourceFx fx ("refl0", rate, set.get(), 300.0f, false);
    put (fx.doppEnable, 0.0f);
    put (fx.distNoDopp, 0.0f);
    put (fx.nhmEnable, 0.0f);
    EXPECT_FALSE (fx.isSwitchedOn());

    // Disabled: the outputs keep what they hold.
    std::vector<float> ones (256, 1.0f), outL (256, 0.25f), outR (256, -0.5f);
    float* in[1] = { ones.data() };
    float* out[2] = { outL.data(), outR.data() };
    fx.processBlock (in, out, 256);
    EXPECT_EQ (outL, std::vector<float> (256, 0.25f));
    EXPECT_EQ (outR, std::vector<float> (256, -0.5f));

    // On while running: the input fades in over 4 ms (192 samples) from silence.
    Runner r { fx, {}, {} };
    put (fx.enable, 1.0f);
    r.run (std::vector<float> (1024, 1.0f), 64);
    EXPECT_TRUE (fx.isSwitchedOn());
    EXPECT_NEAR (r.left[0], 0.0f, 1e-6f);
    EXPECT_NEAR (r.left[96], 0.70710678f * 0.5f, 1e-3f);
    EXPECT_NEAR (r.left[500], 0.70710678f, 1e-5f);
    EXPECT_LT (kvtest::maxStep (r.left), 0.70710678f / 192.0f + 1e-5f);

    // Off while running: the ear signals fade to 0 over 4 ms, then nothing is added.
    put (fx.enable, 0.0f);
    r.left.clear();
    r.right.clear();
    r.run (std::vector<float> (1024, 1.0f), 64);
    EXPECT_FALSE (fx.isSwitchedOn());
    EXPECT_NEAR (r.left[0], 0.70710678f, 1e-5f);
    EXPECT_NEAR (r.left[191], 0.70710678f / 192.0f, 1e-4f);
    for (size_t i = 192; i < r.left.size(); ++i)
        ASSERT_EQ (r.left[i], 0.0f) << i;
}
