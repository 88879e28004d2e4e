// The block look-ahead limiter: geometry, the gain trajectory of an attack, hold and release,
// the ceiling in sample-peak and true-peak mode at every rate, automatic release, the
// true-peak delay, levels handed in from outside, and reset.

#include "BlockLimiter.h"

#include "LimiterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace lmtest;

float dbToGain (float dB)
{
    return std::pow (10.0f, dB / 20.0f);
}

/** The state over one channel in blocks that repeat the given sizes. */
Floats runState (BlockLimiterState& s, const Floats& x, const std::vector<size_t>& blocks = { 256 })
{
    Floats y (x.size());
    size_t pos = 0;
    for (size_t b = 0; pos < x.size(); ++b)
    {
        const size_t n = std::min (blocks[b % blocks.size()], x.size() - pos);
        const float* in[1] = { x.data() + pos };
        float* out[1] = { y.data() + pos };
        s.processBlock (in, out, n);
        pos += n;
    }
    return y;
}

TEST (BlockLimiterTest, BlockLengthsAndLatencies)
{
    struct Case
    {
        double rate;
        uint64_t n;
        int plain, oversampled, truePeak;
    };
    // Two blocks; 63 more for the resamplers; in true-peak mode the true-peak delay of 6 (12
    // from 96 kHz) and the last stage's look-ahead of 63 on top.
    const std::vector<Case> cases {
        { 44100.0, 66, 132, 195, 201 },
        { 48000.0, 72, 144, 207, 213 },
        { 96000.0, 144, 288, 351, 363 },
        { 192000.0, 288, 576, 639, 651 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        EXPECT_EQ (limiterBlockLength (c.rate), c.n);
        EXPECT_EQ (limiterLatency (c.rate, 0, false), c.plain);
        for (int k = 1; k <= 3; ++k)
            EXPECT_EQ (limiterLatency (c.rate, k, false), c.oversampled) << k;
        EXPECT_EQ (limiterLatency (c.rate, 0, true), c.truePeak);
    }
    // Oversampled, the true-peak delay is a fraction of a host sample: 2 x 576 + 12 at 384 kHz
    // is 145.5 host samples, plus 63 - 1/8 for the resamplers and 63.
    EXPECT_EQ (limiterLatency (48000.0, 3, true), 271);
    EXPECT_EQ (limiterBlockLength (384000.0), 576u);
    EXPECT_EQ (truePeakDelayLength (88200.0), 6);
    EXPECT_EQ (truePeakDelayLength (96000.0), 12);
}

TEST (BlockLimiterTest, ClickSixDbOverTheCeilingFollowsAttackHoldAndRelease)
{
    // A probe of 0.01 shows the gain on every sample; the click makes the block's peak twice
    // the ceiling (threshold 0 dB: the pre-gain is the ceiling itself).
    constexpr double rate = 48000.0;
    constexpr size_t N = 72, clickAt = 100; // the click sits in block 1
    TPLimiterFx fx ((float) rate, 1);
    BlockLimiterState& s = fx.getState();
    s.setThresholdDb (0.0f, false);
    s.setCeilingDb (-0.1f, false);
    s.setRelease (30.0f);
    const double ceiling = dbToGain (-0.1f);
    const double c = 1.0 - 1.5 / 30.0;

    Floats x (20 * N, 0.01f);
    x[clickAt] = 2.0f;
    const Floats y = runState (s, x, { 37 });

    // Gain expected on output sample i (content written 2N earlier), from the description.
    const auto expectedGain = [&] (size_t i) -> double {
        const size_t block = i / N, p = i % N;
        if (block < 2)
            return 1.0; // two empty blocks come out first, scaled by 1
        if (block == 2) // raised cosine from 1 to 0.5 over the block before the click's
        {
            const double w = (std::cos ((double) p * pi / N) + 1.0) / 2.0;
            return (1.0 - w) * 0.5 + w * 1.0;
        }
        if (block == 3)
            return 0.5; // held over the click's block
        // Release: each block removes the fraction 1 - c of the distance to 1, linearly.
        const double from = 1.0 - 0.5 * std::pow (c, (double) (block - 4));
        const double to = 1.0 - 0.5 * std::pow (c, (double) (block - 3));
        return from + (to - from) * (double) p / N;
    };
    for (size_t i = 2 * N; i < y.size(); ++i)
    {
        const double in = x[i - 2 * N] * ceiling;
        ASSERT_NEAR (y[i], in * expectedGain (i), 2e-6) << "sample " << i;
    }
    EXPECT_NEAR (y[clickAt + 2 * N], ceiling, 1e-6) << "the click leaves at the ceiling";
    float g = 0.0f;
    ASSERT_TRUE (s.readGainReduction (g));
    EXPECT_FLOAT_EQ (g, 0.5f);
    EXPECT_EQ (s.getMeterCount(), 0u);
    EXPECT_FALSE (s.readGainReduction (g)) << "the read took it";
    runState (s, Floats (N, 0.01f));
    ASSERT_TRUE (s.readGainReduction (g));
    EXPECT_GT (g, 0.75f) << "the read set it back: only the release since counts";
    EXPECT_LT (g, 1.0f);
}

TEST (BlockLimiterTest, ReleaseTimeIsAtLeastThreeMilliseconds)
{
    struct Case
    {
        float ms, time, coefficient;
    };
    const std::vector<Case> cases { { 1.0f, 3.0f, 0.5f }, { 3.0f, 3.0f, 0.5f }, { 100.0f, 100.0f, 0.985f }, { 1000.0f, 1000.0f, 0.9985f } };
    TPLimiterFx fx (48000.0f, 2);
    for (const auto& c : cases)
    {
        fx.getState().setRelease (c.ms);
        EXPECT_FLOAT_EQ (fx.getState().getReleaseMs(), c.time) << c.ms;
        EXPECT_NEAR (fx.getState().releaseCoef, c.coefficient, 1e-6) << c.ms;
    }
}

TEST (BlockLimiterTest, SteadySineSettlesAtTheCeiling)
{
    // Threshold -6 dB and ceiling -0.1 dB give a pre-gain of +5.9 dB.
    TPLimiterFx fx (48000.0f, 1);
    BlockLimiterState& s = fx.getState();
    s.setThresholdDb (-6.0f, false);
    s.setCeilingDb (-0.1f, false);
    EXPECT_NEAR (20.0 * std::log10 (s.preGain), 5.9, 1e-4);

    const Floats y = runState (s, sine (48000, 1000.0, 48000.0, 0.9));
    const double peak = samplePeak (y, 24000);
    EXPECT_LE (peak, dbToGain (-0.1f) * (1.0 + 1e-6));
    EXPECT_NEAR (toDb (peak), -0.1, 0.01);
}

TEST (BlockLimiterTest, SamplePeaksNeverPassTheCeilingInAnyBlocking)
{
    // Loud noise with clicks, driven 12 dB into a -3 dB ceiling; blocks continue across calls,
    // so every way of cutting the input gives the same output.
    Floats x = noise (30000, 1.0, 7);
    for (size_t i = 500; i < x.size(); i += 1733)
        x[i] = (i % 2 != 0) ? 3.0f : -3.0f;
    const float ceiling = dbToGain (-3.0f);
    Floats reference;
    for (const std::vector<size_t>& blocks : std::vector<std::vector<size_t>> { { 30000 }, { 1 }, { 7, 256, 1, 71 } })
    {
        TPLimiterFx fx (44100.0f, 1);
        BlockLimiterState& s = fx.getState();
        s.setThresholdDb (-12.0f, false);
        s.setCeilingDb (-3.0f, false);
        s.setRelease (10.0f);
        const Floats y = runState (s, x, blocks);
        EXPECT_LE (samplePeak (y), ceiling * (1.0 + 1e-6)) << blocks[0];
        if (reference.empty())
            reference = y;
        else
            EXPECT_EQ (y, reference) << "first block " << blocks[0];
    }
}

TEST (BlockLimiterTest, TruePeakModeHoldsTheCeilingAtEveryRate)
{
    // A tone at 0.4 of the rate, 5 dB into a -1 dB ceiling, with its peaks an eighth of a
    // sample after a sample: between the points of libebur128's interpolator (4 a sample
    // below 96 kHz, 2 below 192 kHz, none from there on). Clicks just before the ends of
    // blocks are stored in the next block. The samples never pass the ceiling and the tone's
    // true peak settles on it.
    constexpr float ceilingDb = -1.0f;
    const double ceiling = dbToGain (ceilingDb);
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        const auto n = (size_t) (rate * 0.3);
        const uint64_t N = limiterBlockLength (rate);
        Floats clicks (n, 0.0f);
        for (size_t i = 4 * N, q = 1; i + N < n; i += 7 * N, q = q % 14 + 1)
            clicks[i - q] = (q % 2 != 0) ? 1.0f : -1.0f; // 1 to 14 samples before a block end
        for (const bool tone : { true, false })
        {
            TPLimiterFx fx ((float) rate, 1);
            BlockLimiterState& s = fx.getState();
            s.setThresholdDb (-6.0f, false);
            s.setCeilingDb (ceilingDb, false);
            s.setTruePeakMode (true, false);
            Floats x = clicks;
            if (tone)
            {
                // Faded in over 20 ms: an abrupt start would overshoot and leave the gain
                // lower for as long as the release takes.
                x = sine (n, 0.4 * rate, rate, 0.9, 0.4 * pi); // peaks at 1/8 + 5 k / 4
                const auto fade = (size_t) (rate * 0.02);
                for (size_t i = 0; i < fade; ++i)
                    x[i] *= (float) (0.5 - 0.5 * std::cos (pi * (double) i / (double) fade));
            }
            const Floats y = runState (s, x);
            EXPECT_LE (samplePeak (y), ceiling * (1.0 + 1e-6)) << (tone ? "tone" : "clicks");
            if (tone)
            {
                EXPECT_NEAR (toDb (truePeak8x (y, n / 2)), ceilingDb, 0.03);
            }
        }
    }
}

TEST (BlockLimiterTest, ExternalLevelsCountWhereTheirSampleIsStored)
{
    // A level handed in with input sample i counts for the stored sample i, which true-peak
    // mode stores its delay later: the gain is the one a click in the signal at that stored
    // place gives in sample-peak mode (no delay), sample for sample. Places on both sides of
    // a block boundary.
    for (const double rate : { 48000.0, 96000.0 })
    {
        const auto N = (size_t) limiterBlockLength (rate);
        const auto delay = (size_t) truePeakDelayLength (rate);
        for (const size_t place : { 5 * N - 1, 5 * N, 5 * N + 1, 6 * N - delay - 1, 6 * N - delay })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, stored at " << place);
            const size_t n = 12 * N;
            Floats click (n, 0.02f);
            click[place] = 1.5f;
            Floats levels (n, 0.02f);
            levels[place - delay] = 1.5f;

            TPLimiterFx a ((float) rate, 1), b ((float) rate, 1);
            for (BlockLimiterState* s : { &a.getState(), &b.getState() })
            {
                s->setThresholdDb (0.0f, false);
                s->setCeilingDb (-1.0f, false);
                s->setRelease (10.0f);
            }
            b.getState().setTruePeakMode (true, false);
            const Floats ya = runState (a.getState(), click, { 100 });
            const Floats steady (n, 0.02f);
            Floats yb (n);
            for (size_t pos = 0; pos < n; pos += 100)
            {
                const size_t k = std::min<size_t> (100, n - pos);
                b.getState().setExternalLevels (levels.data() + pos, k);
                const float* in[1] = { steady.data() + pos };
                float* out[1] = { yb.data() + pos };
                b.getState().processBlock (in, out, k);
            }
            // The same gain on every stored sample (both play the steady input there).
            for (size_t j = 2 * N + delay; j < n; ++j)
            {
                if (j == place + 2 * N)
                    continue; // a's click itself
                ASSERT_EQ (yb[j], ya[j]) << j;
            }
            // The click took the gain to ceiling / click (2/3) around it.
            EXPECT_NEAR (ya[place + 2 * N - 1] / ya[2 * N], 2.0 / 3.0, 0.01) << "the click was limited";
        }
    }
}

TEST (BlockLimiterTest, AutoReleaseFollowsTheCrestFactor)
{
    struct Case
    {
        const char* what;
        bool peaky;
        float low, high; // the automatic release time it settles in (ms)
    };
    // Dense material (crest below 6 dB) keeps the 100 ms reference; clicks 30 dB above a
    // quiet floor pull it towards 20 ms.
    const std::vector<Case> cases { { "square wave", false, 95.0f, 100.0f }, { "clicks", true, 19.0f, 30.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TPLimiterFx fx (48000.0f, 1);
        BlockLimiterState& s = fx.getState();
        s.setAutoRelease (true);
        s.setThresholdDb (-6.0f, false);
        Floats x (48000 * 2);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = c.peaky ? (i % 288 == 10 ? 1.0f : 0.03f * (float) std::sin ((double) i)) : ((i / 24) % 2 == 0 ? 0.8f : -0.8f);
        runState (s, x);
        EXPECT_GE (s.autoReleaseMs, c.low);
        EXPECT_LE (s.autoReleaseMs, c.high);
    }
    // Switching it off restores the set release time.
    TPLimiterFx fx (48000.0f, 1);
    fx.getState().setRelease (40.0f);
    fx.getState().setAutoRelease (true);
    fx.getState().releaseCoef = 0.5f;
    fx.getState().setAutoRelease (false);
    EXPECT_NEAR (fx.getState().releaseCoef, 1.0f - 1.5f / 40.0f, 1e-7f);
}

TEST (BlockLimiterTest, TruePeakModeDelaysTheStoredSignal)
{
    struct Case
    {
        float rate;
        size_t delay; // two blocks plus the true-peak delay
    };
    const std::vector<Case> cases { { 44100.0f, 132 + 6 }, { 88200.0f, 264 + 6 }, { 96000.0f, 288 + 12 }, { 192000.0f, 576 + 12 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        for (bool on : { false, true })
        {
            TPLimiterFx fx (c.rate, 1);
            BlockLimiterState& s = fx.getState();
            s.setThresholdDb (0.0f, false);
            s.setCeilingDb (-0.01f, false);
            s.setTruePeakMode (on, false);
            Floats x (4000, 0.0f);
            x[1000] = 0.25f;
            const Floats y = runState (s, x);
            const size_t expected = 1000 + (on ? c.delay : c.delay - (size_t) truePeakDelayLength (c.rate));
            EXPECT_NEAR (y[expected], 0.25f * dbToGain (-0.01f), 1e-6f) << on;
            EXPECT_NEAR (samplePeak (y), 0.25f * dbToGain (-0.01f), 1e-6f) << "only there";
        }
    }
}

TEST (BlockLimiterTest, ResetAfterHeavyLimitingStartsClean)
{
    TPLimiterFx fx (48000.0f, 2);
    BlockLimiterState& s = fx.getState();
    s.setThresholdDb (-24.0f, false);
    Floats loud = noise (10000, 1.0, 3);
    std::vector<float> l = loud, r = loud;
    const float* in[2] = { l.data(), r.data() };
    float* out[2] = { l.data(), r.data() };
    s.processBlock (in, out, l.size());
    ASSERT_LT (s.gain, 0.5f);

    fx.reset();
    EXPECT_EQ (s.gain, 1.0f);
    EXPECT_EQ (s.targetGain, 1.0f);
    EXPECT_EQ (s.state, BlockLimiterState::steady);
    EXPECT_EQ (s.pos, 0u);
    std::vector<float> a (200, 0.0f), b (200, 0.0f);
    float* silent[2] = { a.data(), b.data() };
    s.processBlock (silent, silent, 200);
    EXPECT_EQ (samplePeak (a), 0.0);
    EXPECT_EQ (samplePeak (b), 0.0);
}

TEST (BlockLimiterTest, RenewedStateBehavesAsANewOne)
{
    // A state left deep in a release with automatic release, true-peak detection (its
    // interpolating detector holds history below 192 kHz), a true-peak delay fading and its
    // meter unread, then renewed, gives bit for bit what a new state gives with the same
    // settings: output, gain trajectory and meter.
    const Floats loud = noise (30000, 1.0, 21);
    const Floats material = noise (20000, 0.7, 22);
    for (float rate : { 48000.0f, 96000.0f, 192000.0f })
    {
        SCOPED_TRACE (rate);
        TPLimiterFx used (rate, 1);
        BlockLimiterState& s = used.getState();
        s.setThresholdDb (-20.0f, false);
        s.setAutoRelease (true);
        s.setTruePeakMode (true, false);
        runState (s, loud, { 100 });
        s.setTruePeakMode (false, true); // the delay's fade is running when renewed
        runState (s, Floats (10, 0.9f));
        ASSERT_LT (s.gain, 0.5f);

        used.reset();
        s.renew();
        TPLimiterFx fresh (rate, 1);
        for (BlockLimiterState* st : { &s, &fresh.getState() })
        {
            st->setThresholdDb (-8.0f, false);
            st->setCeilingDb (-1.0f, false);
            st->setRelease (40.0f);
            st->setAutoRelease (true);
            st->setTruePeakMode (true, false);
        }
        const Floats a = runState (s, material, { 256, 31 });
        const Floats b = runState (fresh.getState(), material, { 256, 31 });
        EXPECT_EQ (a, b);
        EXPECT_EQ (s.gain, fresh.getState().gain);
        EXPECT_EQ (s.autoReleaseMs, fresh.getState().autoReleaseMs);
        EXPECT_EQ (s.getMeterCount(), fresh.getState().getMeterCount());
        float ga = 0.0f, gb = 0.0f;
        EXPECT_TRUE (s.readGainReduction (ga));
        EXPECT_TRUE (fresh.getState().readGainReduction (gb));
        EXPECT_EQ (ga, gb);
    }
}
} // namespace
