#include "BinSynth.h"

#include "BuiltinHrtf.h"
#include "DspTestSupport.h"
#include "Sv7TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace sv7test;

namespace
{
struct Synth
{
    BinSynth s {};
    explicit Synth (HrtfSet* set) { EXPECT_TRUE (s.init ("test", set)); }
    ~Synth() { s.destroy(); }
    BinSynth* operator->() { return &s; }

    void run (const std::vector<float>& in, std::vector<float>& l, std::vector<float>& r, size_t block = 64)
    {
        l.resize (in.size());
        r.resize (in.size());
        for (size_t i = 0; i < in.size(); i += block)
        {
            const size_t n = std::min (block, in.size() - i);
            s.process (in.data() + i, l.data() + i, r.data() + i, n);
        }
    }
};

std::vector<float> impulse (size_t n)
{
    std::vector<float> x (n, 0.0f);
    x[0] = 1.0f;
    return x;
}
} // namespace

TEST (BinSynthTest, SideSourcesGetTheSetsFiltersAndDelay)
{
    // At +-90 degrees on a measured direction: the near ear's output is its filter; the far
    // ear's is its filter behind the interaural delay (a linear-interpolation fractional delay,
    // computed here directly).
    for (int32_t rate : { 44100, 48000 })
    {
        std::unique_ptr<HrtfSet> set (makeHumanHrtf (rate));
        const int taps = std::min (set->info.numBCoeff, 256);
        for (float az : { 90.0f, -90.0f })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, azimuth " << az);
            Synth synth (set.get());
            synth->setFilterLength (taps, false);
            synth->setDirectionNow (0.0f, az);

            HrtfGridPos p;
            p.init (set.get());
            p.setDirection (0.0f, az);
            const float* fl;
            const float* fr;
            p.filters (fl, fr);
            const float itd = p.itd();
            ASSERT_EQ (synth->itd, itd);
            EXPECT_EQ (itd > 0.0f, az > 0.0f); // the far ear lags

            std::vector<float> l, r;
            synth.run (impulse (512), l, r);
            const std::vector<float>& near = az > 0 ? r : l;
            const std::vector<float>& far = az > 0 ? l : r;
            const float* nearFilter = az > 0 ? fr : fl;
            const float* farFilter = az > 0 ? fl : fr;
            const int whole = (int) std::fabs (itd);
            const float frac = std::fabs (itd) - (float) whole;
            for (int i = 0; i < 512; ++i)
            {
                const float expectNear = i < taps ? nearFilter[i] : 0.0f;
                auto tap = [&] (int k) { return k >= 0 && k < taps ? farFilter[k] : 0.0f; };
                const float expectFar = (1.0f - frac) * tap (i - whole) + frac * tap (i - whole - 1);
                ASSERT_NEAR (near[(size_t) i], expectNear, 1e-6f) << i;
                ASSERT_NEAR (far[(size_t) i], expectFar, 1e-6f) << i;
            }
            const double ild = 10.0 * std::log10 (energy (near.data(), 512) / energy (far.data(), 512));
            // The filters' level difference, less what the linear interpolation of a fractional
            // delay takes from the far ear's highs.
            EXPECT_NEAR (ild, 10.0 * std::log10 (energy (nearFilter, taps) / energy (farFilter, taps)), 0.3);
            EXPECT_GT (ild, 6.0);
        }
    }
}

TEST (BinSynthTest, DelayChangingSidesGlidesThroughZero)
{
    // +8 to -4 samples over 192: the left ear's delay glides to 0 in 128 samples, then the
    // right ear's grows to 4 in the remaining 64. 0 to -4 is a single glide.
    const int32_t elev = 0, azims = 2;
    HrtfSet set (HrtfInfo (HrtfInfo::ITD_extracted, 48000, 1, 0, 1, &elev, &azims));
    set.coeffs = { 1, 1, 1, 1 };
    set.itd = { 8.0f, -4.0f };
    Synth synth (&set);
    synth->setInterpLength (192);
    synth->setDirectionNow (0.0f, 0.0f);
    ASSERT_EQ (synth->itd, 8.0f);

    synth->setDirection (0.0f, 180.0f, true);
    EXPECT_EQ (synth->phaseLeft, 128u);
    EXPECT_EQ (synth->phase2Length, 64u);

    std::vector<float> in (64, 0.0f), l (64), r (64);
    synth->process (in.data(), l.data(), r.data(), 64);
    EXPECT_NEAR (synth->itdDelay.delay, 8.0f - 8.0f * 64.0f / 128.0f, 1e-4f);
    EXPECT_EQ (synth->itd, 8.0f); // still the left ear
    synth->process (in.data(), l.data(), r.data(), 64);
    EXPECT_NEAR (synth->itdDelay.delay, 0.0f, 1e-4f);
    EXPECT_EQ (synth->itd, -4.0f); // now the right ear
    synth->process (in.data(), l.data(), r.data(), 64);
    EXPECT_NEAR (synth->itdDelay.delay, 4.0f, 1e-4f);
    EXPECT_EQ (synth->itdDelay.rampLength, 192u);

    set.itd = { 0.0f, -4.0f };
    synth->setDirectionNow (0.0f, 0.0f);
    synth->setDirection (0.0f, 180.0f, true);
    EXPECT_EQ (synth->phaseLeft, 0u);
    EXPECT_EQ (synth->itdDelay.remaining, 192u);
}

TEST (BinSynthTest, TheDelayedEarChangesOnlyWhereTheDelayIsZero)
{
    // One-tap filters of gain 1: the ear that is not delayed carries the input exactly.
    // Directions at 0, 120 and 240 degrees with delays +8 (left ear), 0 and -4 (right ear).
    const int32_t elev = 0, azims = 3;
    HrtfSet set (HrtfInfo (HrtfInfo::ITD_extracted, 48000, 1, 0, 1, &elev, &azims));
    set.coeffs.assign (6, 1.0f);
    set.itd = { 8.0f, 0.0f, -4.0f };
    std::vector<float> in (64);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = (float) std::sin (0.3 * (double) (i + 1));
    std::vector<float> l (64), r (64);

    // -4 to 0: the right ear's delay glides to 0; the left ear is never delayed meanwhile.
    {
        Synth synth (&set);
        synth->setInterpLength (192);
        synth->setDirectionNow (0.0f, 240.0f);
        ASSERT_EQ (synth->itd, -4.0f);
        synth->setDirection (0.0f, 120.0f, true);
        for (int block = 0; block < 5; ++block)
        {
            synth->process (in.data(), l.data(), r.data(), 64);
            for (size_t i = 0; i < 64; ++i)
                ASSERT_EQ (l[i], in[i]) << block << " " << i;
        }
        EXPECT_NEAR (synth->itdDelay.delay, 0.0f, 1e-4f);
    }

    // +8 towards 0, then -4 while the glide runs: the left ear stays delayed until its delay
    // reaches 0, and only then does the right ear's grow.
    {
        Synth synth (&set);
        synth->setInterpLength (192);
        synth->setDirectionNow (0.0f, 0.0f);
        synth->setDirection (0.0f, 120.0f, true);
        synth->process (in.data(), l.data(), r.data(), 64); // left delay now 8 * 128 / 192
        synth->setDirection (0.0f, 240.0f, true);
        bool switched = false;
        for (int block = 0; block < 8; ++block)
            for (size_t i = 0; i < 64; ++i)
            {
                if (! switched && synth->itd < 0.0f)
                {
                    switched = true;
                    EXPECT_NEAR (synth->itdDelay.delay, 0.0f, 1e-4f);
                }
                synth->process (in.data() + i, l.data() + i, r.data() + i, 1);
                if (switched)
                    ASSERT_EQ (l[i], in[i]) << block << " " << i;
                else
                    ASSERT_EQ (r[i], in[i]) << block << " " << i;
            }
        EXPECT_TRUE (switched);
        EXPECT_NEAR (synth->itdDelay.delay, 4.0f, 1e-4f);
    }
}

TEST (BinSynthTest, DirectionSweepIsClickFreeAndCrossesZeroDelay)
{
    // A 200 Hz sine while the direction sweeps twice around the head in 1-degree steps every
    // 5 ms. A sample step may not exceed what the filters and the fades allow: the sine's own
    // slope through the largest filter gain, plus each tap's change spread over the cross-fade.
    const int32_t rate = 48000;
    std::unique_ptr<HrtfSet> set (makeHumanHrtf (rate));
    Synth synth (set.get());
    const uint64_t fade = 192;
    synth->setInterpLength (fade);
    synth->setFilterLength (64, false);
    synth->setDirectionNow (10.0f, 0.0f);

    const double w = 2.0 * M_PI * 200.0 / rate;
    const size_t perStep = 240;
    std::vector<float> left, right;
    float gain = 0.0f, coefChange = 0.0f, prevItd = synth->itd;
    float prevL[64], prevR[64], l[64], r[64], scratch[256], itd;
    HrtfGridPos cursor;
    cursor.init (set.get());
    interpolateHrtf (cursor, 10.0f, 0.0f, prevL, prevR, 64, itd, scratch);
    int sideChanges = 0;
    size_t t = 0;
    for (int step = 1; step <= 720; ++step)
    {
        const float az = (float) (step % 360);
        synth->setDirection (10.0f, az, true);
        interpolateHrtf (cursor, 10.0f, az, l, r, 64, itd, scratch);
        float gl = 0, gr = 0, cl = 0, cr = 0;
        for (int k = 0; k < 64; ++k)
        {
            gl += std::fabs (l[k]);
            gr += std::fabs (r[k]);
            cl += std::fabs (l[k] - prevL[k]);
            cr += std::fabs (r[k] - prevR[k]);
            prevL[k] = l[k];
            prevR[k] = r[k];
        }
        gain = std::max ({ gain, gl, gr });
        coefChange = std::max ({ coefChange, cl, cr });

        for (size_t i = 0; i < perStep; i += 16)
        {
            float x[16], yl[16], yr[16];
            for (int k = 0; k < 16; ++k, ++t)
                x[k] = (float) std::sin (w * (double) t);
            synth->process (x, yl, yr, 16);
            left.insert (left.end(), yl, yl + 16);
            right.insert (right.end(), yr, yr + 16);
            if ((synth->itd < 0.0f) != (prevItd < 0.0f) && synth->itd != 0.0f && prevItd != 0.0f)
            {
                ++sideChanges;
                EXPECT_LT (synth->itdDelay.delay, 0.5f) << "ear changed away from zero delay at azimuth " << az;
            }
            prevItd = synth->itd;
        }
    }
    EXPECT_GE (sideChanges, 2);
    const float allowed = gain * (float) w * 1.1f + coefChange / (float) fade;
    EXPECT_LT (kvtest::maxStep (left), allowed);
    EXPECT_LT (kvtest::maxStep (right), allowed);
}

TEST (BinSynthTest, FilterLengthAndSetChanges)
{
    std::unique_ptr<HrtfSet> human (makeHumanHrtf (44100));
    std::unique_ptr<HrtfSet> pan (makeStereoPanHrtf (44100));
    Synth synth (human.get());
    EXPECT_EQ (synth->filterLength, 128);
    synth->setFilterLength (300, false);
    EXPECT_EQ (synth->requestedLength, 256);
    EXPECT_EQ (synth->filterLength, 128);
    synth->setFilterLength (200, false);
    EXPECT_EQ (synth->filterLength, 128); // the set has 128 taps: nothing to hear
    synth->setFilterLength (16, false);
    EXPECT_EQ (synth->filterLength, 16);
    EXPECT_EQ (synth->firLeft.length, 16);

    // A one-tap set at 90 degrees routes to the right ear; going back to the measured set
    // restores the requested length.
    synth->setDirectionNow (0.0f, 90.0f);
    synth->setHrtfSet (pan.get(), false);
    EXPECT_EQ (synth->filterLength, 1);
    EXPECT_EQ (synth->itd, 0.0f);
    std::vector<float> l, r;
    synth.run (std::vector<float> (32, 0.5f), l, r);
    EXPECT_NEAR (l[31], 0.0f, 1e-7f); // cos (pi / 2) as a float
    EXPECT_FLOAT_EQ (r[31], 0.5f);
    synth->setHrtfSet (human.get(), false);
    EXPECT_EQ (synth->filterLength, 16);
}
