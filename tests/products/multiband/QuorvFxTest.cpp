// The six-band engine: the band sum is flat at every slope and layout; band changes under
// running audio fade without a step, land exactly one interpolation length later and never
// glitch however fast they arrive; key sources route as chosen and the side-chain EQ shapes
// only the key; the monitor, the deglitcher, learn statistics, meters, bypass and limiter.

#include "QuorvFx.h"

#include "BandSplitter.h"
#include "EqObjInterp.h"
#include "OutputLimiter.h"
#include "QxTestSupport.h"
#include "QxdFx.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>

namespace
{
using namespace qxtest;
using filtertest::maxAbs;
using filtertest::maxDiff;
using filtertest::maxStep;

constexpr float rate = 48000.0f;
constexpr size_t hostBlock = 256;
constexpr uint64_t fadeLength = 480; // 10 ms at 48 kHz

struct Setting
{
    const char* name;
    float value;
};

/** An engine with n main and s side-chain channels, set up before its first block. */
struct Engine
{
    std::unique_ptr<QuorvFx> fx;

    Engine (int n, int s, const std::vector<Setting>& settings = {}, float r = rate)
        : fx (std::make_unique<QuorvFx> (r, n))
    {
        fx->setNumSideChain (s);
        for (const auto& st : settings)
            set (st.name, st.value);
    }

    void set (const char* name, float value) { setParam (*fx, name, value); }
    /** A parameter of band b's dynamics container. */
    void band (int b, const char* name, float value) { setParam (*fx->getBand (b), name, value); }
    void curve (int b, float thresh, float lo, float hi, float ratio)
    {
        band (b, "thresh", thresh);
        band (b, "loGain", lo);
        band (b, "hiGain", hi);
        band (b, "ratio", ratio);
    }

    Channels run (const Channels& main, const Channels& sc = {}, size_t block = hostBlock,
                  const std::function<void (size_t)>& hook = nullptr)
    {
        return runFx (*fx, main, sc, block, hook);
    }
};

std::vector<Setting> layout (int count, int slope, std::vector<float> edges)
{
    static const char* const hi[] = { "bandHi_0", "bandHi_1", "bandHi_2", "bandHi_3", "bandHi_4" };
    static const char* const en[] = { "bandEnable_0", "bandEnable_1", "bandEnable_2",
                                      "bandEnable_3", "bandEnable_4", "bandEnable_5" };
    std::vector<Setting> s { { "qxdXover", (float) slope } };
    for (int k = 0; k < 5; ++k)
        s.push_back ({ hi[k], edges[(size_t) k] });
    for (int b = 0; b < 6; ++b)
        s.push_back ({ en[b], b < count ? 2.0f : 0.0f });
    return s;
}

Floats music (size_t n, unsigned seed)
{
    // Two tones and a little noise, well below full scale.
    return add (add (sine (n, 310.0, rate, 0.4f), sine (n, 2900.0, rate, 0.25f)), filtertest::noise (n, seed, 0.005f));
}

TEST (QuorvFx, BandSumIsFlatAtEverySlopeAndLayout)
{
    // With flat band curves the engine is its crossover: the summed bands are an allpass copy
    // of the input, flat within 0.01 dB from 20 Hz to 20 kHz.
    const std::vector<std::vector<float>> edgeSets = { { 250.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f },
                                                       { 49.7f, 155.0f, 454.0f, 1604.0f, 6027.0f },
                                                       { 80.6f, 305.0f, 1000.0f, 3011.0f, 8006.0f } };
    double worst = 0.0;
    for (int slope = 0; slope < 3; ++slope)
        for (int count : { 1, 2, 3, 4, 5, 6 })
            for (const auto& edges : edgeSets)
            {
                SCOPED_TRACE (testing::Message() << "slope " << slope << ", " << count << " bands, first edge " << edges[0]);
                Engine e (1, 0, layout (count, slope, edges));
                const Floats h = e.run ({ filtertest::impulse (1 << 16) })[0];
                for (int i = 0; i <= 60; ++i)
                {
                    const double f = 20.0 * std::pow (1000.0, i / 60.0);
                    const double dB = filtertest::toDb (filtertest::measuredMagnitude (h, f, rate));
                    worst = std::max (worst, std::abs (dB));
                    EXPECT_NEAR (dB, 0.0, 0.01) << f;
                }
            }
    std::printf ("largest deviation of the band sum from flat, 20 Hz - 20 kHz: %.5f dB\n", worst);
}

TEST (QuorvFx, BandChangesFadeAndLandAfterOneInterpolationLength)
{
    // A change taken at the block starting at t0 fades over exactly 480 samples; from t0 + 480
    // on the output is that of the new layout alone, started from rest at t0 (a fresh engine
    // with the new layout fed the input from t0). No step exceeds the steady signal's own
    // plus the fade's share of the difference.
    struct Case
    {
        const char* what;
        std::vector<Setting> before;
        Setting change;
        std::vector<Setting> after;
    };
    const std::vector<float> edges { 250.0f, 1000.0f, 3000.0f, 8000.0f, 12000.0f };
    auto with = [] (std::vector<Setting> s, Setting extra) {
        s.push_back (extra);
        return s;
    };
    const std::vector<Case> cases = {
        { "crossover moved", layout (4, 1, edges), { "bandHi_0", 800.0f },
          layout (4, 1, { 800.0f, 1000.0f, 3000.0f, 8000.0f, 12000.0f }) },
        { "band on", layout (3, 1, edges), { "bandEnable_3", 2.0f }, layout (4, 1, edges) },
        { "top band off", layout (4, 1, edges), { "bandEnable_3", 0.0f }, layout (3, 1, edges) },
        { "slope 18 to 30 dB/oct", layout (4, 1, edges), { "qxdXover", 2.0f }, layout (4, 2, edges) },
        { "slope 18 to 6 dB/oct", layout (4, 1, edges), { "qxdXover", 0.0f }, layout (4, 0, edges) },
        { "middle band off", layout (4, 1, edges), { "bandEnable_1", 0.0f }, with (layout (4, 1, edges), { "bandEnable_1", 0.0f }) },
    };
    const size_t t0 = 48 * hostBlock;
    const Floats x = music (t0 + 6000, 4);
    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.what);
        Engine e (1, 0, tc.before);
        const Floats y = e.run ({ x }, {}, hostBlock, [&] (size_t pos) {
            if (pos == t0)
                e.set (tc.change.name, tc.change.value);
        })[0];

        Engine old (1, 0, tc.before);
        const Floats yOld = old.run ({ x })[0];
        Engine fresh (1, 0, tc.after);
        const Floats yNew = fresh.run ({ Floats (x.begin() + (long) t0, x.end()) })[0];

        EXPECT_LT (maxDiff (y, yOld, 0, t0), 1e-6f);
        float tail = 0.0f;
        for (size_t i = t0 + fadeLength; i < y.size(); ++i)
            tail = std::max (tail, std::abs (y[i] - yNew[i - t0]));
        EXPECT_LT (tail, 1e-5f);
        // One sample earlier the old path still sounds (at 1/480 of its level).
        EXPECT_GT (std::abs (y[t0 + fadeLength - 1] - yNew[fadeLength - 1]), 0.0f);

        const float steady = std::max (maxStep (yOld, 1000), maxStep (yNew, 1000));
        EXPECT_LT (maxStep (y, t0 - 10, t0 + fadeLength + 10), steady + 2.0f * 0.7f / (float) fadeLength);
    }
}

TEST (QuorvFx, ChangesFasterThanAFadeQueueAndNeverGlitch)
{
    // Crossovers and slope moved every host block (faster than a fade lasts): each change
    // waits for the fade before it; the output stays bounded and steps no more than the fades
    // allow, and the engine ends on the last values asked.
    const std::vector<float> edges { 250.0f, 1000.0f, 3000.0f, 8000.0f, 12000.0f };
    Engine e (2, 0, layout (5, 1, edges));
    const Floats x = music (96000, 5);
    std::mt19937 rng (9);
    std::uniform_real_distribution<float> freq (100.0f, 2000.0f);
    float lastEdge = 0.0f;
    int lastSlope = 1;
    const Channels y = e.run ({ x, x }, {}, hostBlock, [&] (size_t pos) {
        if (pos >= 24000 && pos < 48000)
        {
            lastEdge = freq (rng);
            e.set ("bandHi_0", lastEdge);
            if (pos % 1024 == 0)
                e.set ("qxdXover", (float) (lastSlope = (lastSlope + 1) % 3));
        }
    });
    float steadyStep = 0.0f;
    for (int slope = 0; slope < 3; ++slope)
    {
        Engine steady (1, 0, layout (5, slope, edges));
        steadyStep = std::max (steadyStep, maxStep (steady.run ({ x })[0], 1000));
    }
    for (const auto& ch : y)
    {
        EXPECT_TRUE (filtertest::allFinite (ch));
        EXPECT_LT (maxAbs (ch), 1.0f);
        EXPECT_LT (maxStep (ch, 1000), steadyStep + 2.0f * 0.7f / (float) fadeLength + 0.002f);
    }
    EXPECT_FLOAT_EQ (e.fx->getMainSplitter()->crossoverFreq[0], lastEdge);
    EXPECT_EQ (e.fx->getMainSplitter()->slope, lastSlope);

    // Five crossovers moved in one host block take five successive fades.
    Engine five (1, 0, layout (6, 1, { 100.0f, 300.0f, 900.0f, 2700.0f, 8100.0f }));
    std::vector<size_t> changedAt;
    float previous[5] = {};
    five.run ({ x }, {}, 64, [&] (size_t pos) {
        if (pos == 6400)
            for (const char* name : { "bandHi_0", "bandHi_1", "bandHi_2", "bandHi_3", "bandHi_4" })
                five.set (name, 5000.0f);
        for (int k = 0; k < 5; ++k)
        {
            const float f = five.fx->getMainSplitter()->crossoverFreq[k];
            if (pos > 6400 && f != previous[k])
                changedAt.push_back (pos);
            previous[k] = f;
        }
    });
    ASSERT_EQ (changedAt.size(), 5u);
    for (size_t i = 1; i < changedAt.size(); ++i)
        EXPECT_GE (changedAt[i] - changedAt[i - 1], fadeLength);
}

TEST (QuorvFx, KeySourcesRouteAsChosen)
{
    // Two bands split at 1 kHz, stereo. Main: 200 Hz at 0.5 and 5 kHz at 0.25; side-chain:
    // 100 Hz at 0.1 and 8 kHz at 0.05. Band 1's learned key (mean squares summed over both
    // channels, so twice one channel's) shows which signal each choice routes to it.
    const size_t n = 72000, learnFrom = 24000;
    const Floats mainSig = add (sine (n, 200.0, rate, 0.5f), sine (n, 5000.0, rate, 0.25f));
    const Floats scSig = add (sine (n, 100.0, rate, 0.1f), sine (n, 8000.0, rate, 0.05f));
    auto twice = [] (double amplitude) { return 10.0 * std::log10 (amplitude * amplitude); }; // 2 x A^2 / 2
    struct Case
    {
        const char* what;
        float source, eqFreq;
        int scChannels;
        double rmsDb; // -200: silent
    };
    const std::vector<Case> cases = {
        { "Int: the band itself", 0.0f, 1000.0f, 2, twice (0.5) },
        { "Int Wide: the whole input", 1.0f, 1000.0f, 2, 10.0 * std::log10 (0.25 + 0.0625) },
        { "Int EQ: the input through the band-pass at 5 kHz", 2.0f, 5000.0f, 2, twice (0.25) },
        { "Ext: band 1 of the side-chain", 3.0f, 1000.0f, 2, twice (0.1) },
        { "Ext Wide: the whole side-chain", 4.0f, 1000.0f, 2, 10.0 * std::log10 (0.01 + 0.0025) },
        { "Ext EQ: the side-chain through the band-pass at 8 kHz", 5.0f, 8000.0f, 2, twice (0.05) },
        { "Ext Wide, mono side-chain keys both channels", 4.0f, 1000.0f, 1, 10.0 * std::log10 (0.01 + 0.0025) },
        { "Ext without side-chain: silence", 3.0f, 1000.0f, 0, -200.0 },
        { "Ext Wide without side-chain: silence", 4.0f, 1000.0f, 0, -200.0 },
        { "Ext EQ without side-chain: silence", 5.0f, 8000.0f, 0, -200.0 },
    };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.what);
        Engine e (2, tc.scChannels, layout (2, 1, { 1000.0f, 20000.0f, 20000.0f, 20000.0f, 20000.0f }));
        e.set ("bandSC_0", tc.source);
        e.set ("scEqFreq", tc.eqFreq);
        Channels sc;
        for (int c = 0; c < tc.scChannels; ++c)
            sc.push_back (scSig);
        e.run ({ mainSig, mainSig }, sc, hostBlock, [&] (size_t pos) {
            if (pos >= learnFrom && ! e.fx->isLearning())
                e.fx->setLearning (true);
        });
        float peak[6], rms[6];
        ASSERT_TRUE (e.fx->readLearnLevels (peak, rms));
        EXPECT_NEAR (rms[0], tc.rmsDb, tc.rmsDb == -200.0 ? 0.0 : 0.15);
        // Band 2 keys on itself: the 5 kHz tone.
        EXPECT_NEAR (rms[1], twice (0.25), 0.15);
        EXPECT_EQ (rms[2], -200.0f); // beyond the count: silence
        EXPECT_EQ (peak[2], -200.0f);
        EXPECT_EQ (e.fx->needsExtKeySplit(), tc.source == 3.0f);
        EXPECT_EQ (e.fx->needsIntScEq(), tc.source == 2.0f);
        EXPECT_EQ (e.fx->needsExtScEq(), tc.source == 5.0f);
    }

    // A mono engine with two side-chain channels reads only the first.
    Engine mono (1, 2, layout (1, 1, { 1000.0f, 20000.0f, 20000.0f, 20000.0f, 20000.0f }));
    mono.set ("bandSC_0", 4.0f);
    mono.run ({ mainSig }, { scSig, Floats (n, 0.9f) }, hostBlock, [&] (size_t pos) {
        if (pos >= learnFrom && ! mono.fx->isLearning())
            mono.fx->setLearning (true);
    });
    float peak[6], rms[6];
    ASSERT_TRUE (mono.fx->readLearnLevels (peak, rms));
    EXPECT_NEAR (rms[0], 10.0 * std::log10 (0.005 + 0.00125), 0.15);
}

TEST (QuorvFx, SideChainEqShapesTheKeyNotTheAudio)
{
    // The same band compressed on its own signal (Int) and on the input through the EQ set
    // to pass everything the band holds: the audio is the same, only the gain differs; with
    // a flat curve the outputs are identical sample for sample.
    const Floats x = music (24000, 6);
    Channels flat[2];
    for (int source : { 0, 2 })
    {
        Engine e (1, 0, layout (1, 1, { 1000.0f, 20000.0f, 20000.0f, 20000.0f, 20000.0f }));
        e.set ("bandSC_0", (float) source);
        e.set ("scEqType", 1.0f); // high-pass at 1 kHz: the key is mostly the 2.9 kHz tone
        flat[source / 2] = e.run ({ x });
    }
    EXPECT_EQ (flat[0][0], flat[1][0]);

    // The Lowpass key at 10 kHz and 48 kHz (double-zero design): 9.0 dB down at 10 kHz and
    // 3 dB down near 6540 Hz, against the 1 kHz reference through the same filter.
    auto keyDb = [] (double f) {
        Engine e (1, 0, layout (1, 1, { 1000.0f, 20000.0f, 20000.0f, 20000.0f, 20000.0f }));
        e.set ("bandSC_0", 2.0f);
        e.set ("scEqType", 0.0f);
        e.set ("scEqFreq", 10000.0f);
        e.run ({ sine (24000, f, rate, 0.5f) }, {}, hostBlock, [&] (size_t pos) {
            if (pos >= 4800 && ! e.fx->isLearning())
                e.fx->setLearning (true);
        });
        float peak[6], rms[6];
        e.fx->readLearnLevels (peak, rms);
        return (double) rms[0] - 20.0 * std::log10 (0.5 / std::sqrt (2.0));
    };
    EXPECT_NEAR (keyDb (10000.0), -9.0, 0.15);
    EXPECT_NEAR (keyDb (6540.0), -3.0, 0.15);
    EXPECT_NEAR (keyDb (1000.0), -0.1, 0.1);
}

TEST (QuorvFx, ExternalKeyDucksTheBandAndCurvesSettleInTheEngine)
{
    // One band, compressor to -20 dB (threshold -30, ratio 50) keyed on the side-chain: a
    // loud side-chain pulls the music down by the curve's gain, a silent one leaves it.
    for (float mode : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (mode == 0.0f ? "Clean" : "Vintage");
        const Floats x = sine (48000, 1000.0, rate, 0.1f);
        for (float scLevel : { 0.0f, 0.5f })
        {
            Engine e (1, 1, layout (1, 1, { 1000.0f, 20000.0f, 20000.0f, 20000.0f, 20000.0f }));
            e.set ("qxdMode", mode);
            e.set ("bandSC_0", 4.0f);
            e.curve (0, -30.0f, 0.0f, -20.0f, 50.0f);
            const Floats y = e.run ({ x }, { sine (48000, 3000.0, rate, scLevel) })[0];
            const double gain = peakDb (y, 40000, 48000) + 20.0; // over the -20 dB input
            EXPECT_NEAR (gain, scLevel > 0.0f ? -20.0 : 0.0, 0.3);
        }

        // Keyed on itself: a -6 dB sine over threshold -30 with ratio 2 and hiGain -12 settles
        // on the curve (gain -12 dB: the slope ends at -6 dB).
        Engine self (1, 0, layout (1, 1, { 1000.0f, 20000.0f, 20000.0f, 20000.0f, 20000.0f }));
        self.set ("qxdMode", mode);
        self.curve (0, -30.0f, 0.0f, -12.0f, 2.0f);
        self.band (0, "kneeType", 2.0f);
        const Floats y = self.run ({ sine (48000, 4000.0, rate, 0.5f) })[0];
        EXPECT_NEAR (peakDb (y, 40000, 48000) + 6.02, -12.0, mode == 0.0f ? 0.05 : 0.35);
    }
}

TEST (QuorvFx, MonitorPlaysTheKeyAndTheDeglitcherSmoothsASourceSwitch)
{
    // SC Monitor on band 1: the output is band 1's key 32 samples late (the deglitcher), here
    // the side-chain (Ext Wide). Switching the band's key to the whole input (Int Wide) jumps
    // between two unrelated signals; the deglitcher turns the jump into a short glide.
    const size_t n = 24000, at = 60 * hostBlock; // a whole number of 300 Hz periods
    const Floats mainSig = sine (n, 300.0, rate, 0.5f, pi / 2.0);  // at its peak at the switch
    const Floats scSig = sine (n, 300.0, rate, 0.5f, -pi / 2.0);
    Engine e (1, 1, layout (1, 1, { 1000.0f, 20000.0f, 20000.0f, 20000.0f, 20000.0f }));
    e.set ("bandSC_0", 4.0f);
    e.set ("qxdScMon", 1.0f);
    const Floats y = e.run ({ mainSig }, { scSig }, hostBlock, [&] (size_t pos) {
        if (pos == at)
            e.set ("bandSC_0", 1.0f);
    })[0];
    EXPECT_TRUE (e.fx->isMonitorActive());
    EXPECT_EQ (e.fx->getMonitoredBand(), 0);
    for (size_t i = 2000; i < at; ++i)
        ASSERT_NEAR (y[i], scSig[i - 32], 1e-6f) << i;
    for (size_t i = at + 200; i < n; ++i)
        ASSERT_NEAR (y[i], mainSig[i - 32], 1e-6f) << i;
    const float rawJump = std::abs (mainSig[at] - scSig[at - 1]);
    EXPECT_GT (rawJump, 0.3f);
    EXPECT_LT (maxStep (y, at, at + 200), 0.35f * rawJump);

    // Monitor off keeps the band; the output is the band sum again.
    e.set ("qxdScMon", 0.0f);
    e.run ({ mainSig }, { scSig });
    EXPECT_FALSE (e.fx->isMonitorActive());
    EXPECT_EQ (e.fx->getMonitoredBand(), 0);
}

TEST (QuorvFx, LearnStatisticsPerBandAndTheirReset)
{
    Engine e (2, 0, layout (3, 1, { 300.0f, 3000.0f, 20000.0f, 20000.0f, 20000.0f }));
    const size_t n = 48000;
    const Floats x = add (sine (n, 100.0, rate, 0.5f), sine (n, 9000.0, rate, 0.1f));
    float peak[6], rms[6];
    EXPECT_FALSE (e.fx->readLearnLevels (peak, rms)); // nothing learned yet
    e.run ({ x, x }, {}, hostBlock, [&] (size_t pos) {
        if (pos >= 9600 && ! e.fx->isLearning())
            e.fx->setLearning (true);
    });
    ASSERT_TRUE (e.fx->readLearnLevels (peak, rms));
    EXPECT_NEAR (peak[0], 20.0 * std::log10 (0.5), 0.1);
    EXPECT_NEAR (rms[0], 10.0 * std::log10 (0.25), 0.1); // two channels of 0.5^2 / 2
    EXPECT_LT (rms[1], -30.0f);                           // between the tones
    EXPECT_NEAR (peak[2], 20.0 * std::log10 (0.1), 0.1);
    EXPECT_EQ (rms[3], -200.0f);
    EXPECT_FALSE (e.fx->readLearnLevels (peak, rms)); // nothing new since

    // On while on keeps everything; off then on starts again.
    e.fx->setLearning (true);
    e.run ({ Floats (512, 0.0f), Floats (512, 0.0f) });
    ASSERT_TRUE (e.fx->readLearnLevels (peak, rms));
    EXPECT_NEAR (peak[0], 20.0 * std::log10 (0.5), 0.1);
    e.fx->setLearning (false);
    e.fx->setLearning (true);
    EXPECT_FALSE (e.fx->readLearnLevels (peak, rms));
    e.run ({ Floats (512, 0.0f), Floats (512, 0.0f) });
    ASSERT_TRUE (e.fx->readLearnLevels (peak, rms));
    EXPECT_LT (peak[0], -100.0f); // only the crossover's fading tail since the new start
    EXPECT_LT (rms[0], -100.0f);
}

TEST (QuorvFx, ReadingsWhileProcessingNeverTear)
{
    // One thread processes, another reads meters, learn levels and band meters as the editor
    // does: every value read is a whole value from one block or another.
    Engine e (2, 0, layout (6, 1, { 100.0f, 300.0f, 1000.0f, 3000.0f, 8000.0f }));
    e.set ("limiter", 1.0f);
    e.fx->setLearning (true);
    std::atomic<bool> done { false };
    std::atomic<int> bad { 0 }, reads { 0 };
    std::thread reader ([&] {
        auto check = [&] (float v, float lo, float hi) {
            if (! (v >= lo && v <= hi))
                ++bad;
        };
        while (! done.load())
        {
            float p[6], r[6], a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
            if (e.fx->readLearnLevels (p, r))
                for (int i = 0; i < 6; ++i)
                {
                    check (p[i], -200.0f, 3.0f);
                    check (r[i], -200.0f, 3.0f);
                }
            if (e.fx->readOutputPeak (a, b))
            {
                check (a, -200.0f, 6.0f);
                check (b, -200.0f, 6.0f);
            }
            if (e.fx->readLimiterReduction (a, b, c, d))
                check (d, -144.0f, 0.0f);
            for (int band = 0; band < 6; ++band)
                if (e.fx->getBand (band)->readGain (a))
                    check (a, -30.0f, 30.0f);
            ++reads;
        }
    });
    const Floats x = music (48000, 7);
    for (int pass = 0; pass < 4; ++pass)
        e.run ({ x, x }, {}, 128);
    done = true;
    reader.join();
    EXPECT_GT (reads.load(), 0);
    EXPECT_EQ (bad.load(), 0);
}

TEST (QuorvFx, BypassPlaysTheDelayedInputAndSwitchesCleanly)
{
    // One band with a flat curve, 2 ms of look-ahead and the limiter on (the signal stays
    // under its ceiling): the processed path is the input 96 + 144 samples late, and so is
    // the bypass path once the container hands it the latency. Going into bypass while
    // streaming therefore changes nothing at all in the output. Coming out, the processing
    // path starts from rest: no audio from before the bypass comes back (the loud part of the
    // input), and one fade later the output is the delayed input again.
    const uint64_t latency = 96 + 144;
    const size_t on = 40 * hostBlock, off = 120 * hostBlock;
    Engine e (2, 0, layout (1, 1, { 1000.0f, 20000.0f, 20000.0f, 20000.0f, 20000.0f }));
    e.set ("qxdLookahead", 2.0f);
    e.set ("limiter", 1.0f);
    e.fx->setBypassLatency ((int) latency);
    Floats x = music (48000, 8);
    for (size_t i = on + 2000; i < x.size(); ++i)
        x[i] *= 0.1f;
    float inL = 0.0f, inR = 0.0f;
    const Channels y = e.run ({ x, x }, {}, hostBlock, [&] (size_t pos) {
        if (pos == on)
            e.set ("qxdBypass", 1.0f);
        if (pos == 80 * hostBlock)
        {
            EXPECT_FALSE (e.fx->isProcessing());
            e.fx->readInputPeak (inL, inR); // clears: nothing may arrive while bypassed
            e.fx->setLearning (true);
        }
        if (pos == off)
        {
            EXPECT_FALSE (e.fx->readInputPeak (inL, inR));
            float p[6], r[6];
            EXPECT_FALSE (e.fx->readLearnLevels (p, r));
            e.set ("qxdBypass", 0.0f);
        }
    });
    EXPECT_EQ (e.fx->getBypassDelay(), latency);
    EXPECT_TRUE (e.fx->isProcessing());
    for (const size_t from : { (size_t) latency, off + fadeLength })
    {
        float worst = 0.0f;
        for (size_t i = from; i < (from == latency ? off : x.size()); ++i)
            worst = std::max (worst, std::abs (y[0][i] - x[i - latency]));
        EXPECT_LT (worst, 1e-5f) << "from " << from; // the fade rounds (1 - r) x + r x
    }
    EXPECT_LE (maxAbs (y[0], off, off + fadeLength), maxAbs (x, off - latency, off + fadeLength) + 1e-6f);
}

TEST (QuorvFx, LimiterHoldsItsCeilingAndItsSwitchesFade)
{
    // Output gain +12 dB into a -3 dB ceiling: peaks stay at the ceiling; switching the limiter
    // off fades to the unlimited sum, switching it on while bypassed fades nothing and the
    // way back out of bypass is click-free.
    Engine e (1, 0, layout (1, 1, { 1000.0f, 20000.0f, 20000.0f, 20000.0f, 20000.0f }));
    e.set ("qxdOut", 12.0f);
    e.set ("limiter", 1.0f);
    e.set ("limiter ceil", -3.0f);
    const Floats x = sine (48000, 500.0, rate, 0.5f);
    const Floats y = e.run ({ x })[0];
    EXPECT_LT (maxAbs (y, 1000), dbToGain (-3.0) + 1e-4);
    EXPECT_GT (maxAbs (y, 1000), dbToGain (-3.0) - 0.01);
    float peakDbRead = 0.0f, c0 = 0.0f, c1 = 0.0f, minGain = 0.0f;
    ASSERT_TRUE (e.fx->readLimiterReduction (peakDbRead, c0, c1, minGain));
    EXPECT_EQ (c0, c1); // mono repeats
    EXPECT_LT (minGain, -7.0f); // 0.5 * 4 = 2 (+6 dB) down to -3 dB: at least 9 dB
    EXPECT_FALSE (e.fx->readLimiterReduction (peakDbRead, c0, c1, minGain));

    e.set ("qxdOut", 0.0f);
    e.set ("qxdBypass", 1.0f);
    e.run ({ x });
    e.set ("limiter", 0.0f); // while bypassed: no fade, the flag only
    e.run ({ Floats (hostBlock, 0.0f) });
    EXPECT_FALSE (e.fx->isLimiterOn());
    e.set ("qxdBypass", 0.0f);
    const Floats back = e.run ({ x })[0];
    EXPECT_LT (maxStep (back, 0), 0.5f * (float) (2.0 * pi * 500.0 / rate) + 0.002f);
}

TEST (QuorvFx, GainsMetersAndMonoTaps)
{
    // +6 dB in, -6 dB out through one flat band: the output is the input; the input meter
    // reads 6 dB above it; a mono engine's meters repeat the left channel.
    Engine e (1, 0, layout (1, 1, { 1000.0f, 20000.0f, 20000.0f, 20000.0f, 20000.0f }));
    e.set ("qxdIn", 6.0f);
    e.set ("qxdOut", -6.0f);
    const Floats x = sine (24000, 1000.0, rate, 0.25f);
    const Floats y = e.run ({ x })[0];
    EXPECT_LT (maxDiff (y, x), 1e-6f);
    float l = 0.0f, r = 1.0f;
    ASSERT_TRUE (e.fx->readInputPeak (l, r));
    EXPECT_NEAR (l, 20.0 * std::log10 (0.25) + 6.0, 0.02);
    EXPECT_EQ (l, r);
    ASSERT_TRUE (e.fx->readOutputRms (l, r));
    EXPECT_NEAR (l, 20.0 * std::log10 (0.25 / std::sqrt (2.0)), 0.05);
    ASSERT_TRUE (e.fx->readOutputPeak (l, r));
    EXPECT_FALSE (e.fx->readOutputPeak (l, r)); // nothing new since the last read
}

TEST (QuorvFx, StructureAfterConstruction)
{
    // Six bands at 250, 500, 1000, 2000, 5000 Hz, 18 dB/oct, the side-chain EQ designed
    // (band-pass at 1 kHz), the limiter off, processing on; the side-chain hook sizes the
    // external EQ by the key channels.
    QuorvFx fx (rate, 2);
    EXPECT_EQ (fx.activeBandCount(), 6);
    const BandSplitter* s = fx.getMainSplitter();
    EXPECT_EQ (s->bandCount, 6);
    EXPECT_EQ (s->slope, 1);
    const float expected[5] = { 250.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f };
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (s->crossoverFreq[k], expected[k]);
    EXPECT_TRUE (fx.isProcessing());
    EXPECT_FALSE (fx.isLimiterOn());
    EXPECT_EQ (fx.getIntScEq()->sections[0].currentType, EqBandPass);
    EXPECT_EQ (fx.getExtScEq()->getNumChannels(), 0);
    fx.setNumSideChain (1);
    EXPECT_EQ (fx.getKeyChannels(), 1);
    EXPECT_EQ (fx.getExtScEq()->getNumChannels(), 1);
    EXPECT_EQ (fx.getExtScEq()->sections[2].currentType, EqBandPass);
    fx.setNumSideChain (2);
    EXPECT_EQ (fx.getExtScEq()->getNumChannels(), 2);

    // Moving an unused crossover changes the splitter at once, with no fade.
    Engine e (1, 0, layout (2, 1, { 1000.0f, 2000.0f, 3000.0f, 4000.0f, 5000.0f }));
    e.run ({ Floats (512, 0.0f) });
    e.set ("bandHi_3", 7000.0f);
    e.run ({ Floats (hostBlock, 0.0f) });
    EXPECT_EQ (e.fx->getMainSplitter()->crossoverFreq[3], 7000.0f);
    EXPECT_TRUE (e.fx->isIdle());
}
} // namespace

namespace
{
TEST (QuorvFx, SpectrumTapsShowTheChosenSignal)
{
    // Input 3 kHz, side-chain 750 Hz, and an output gain of -18 dB so that the output's
    // spectrum is 18 dB below the input's: each tap's strongest bin and level tell it apart.
    const int fftLen = 1024;
    auto strongest = [&] (int tap, int scChannels, double& levelDb) {
        Engine e (2, scChannels, layout (1, 1, { 1000.0f, 20000.0f, 20000.0f, 20000.0f, 20000.0f }));
        e.set ("qxdOut", -18.0f);
        SpectParams p;
        p.setLength (fftLen, 2);
        e.fx->setSpectParams (p);
        e.fx->setSpectEnable (true);
        e.fx->setSpectTap (tap);
        const Floats x = sine (8192, 3000.0, rate, 0.5f), sc = sine (8192, 750.0, rate, 0.5f);
        Channels side;
        for (int c = 0; c < scChannels; ++c)
            side.push_back (sc);
        e.run ({ x, x }, side);
        std::vector<Floats> spectra (2, Floats ((size_t) fftLen / 2 + 1, 0.0f));
        float* dst[2] = { spectra[0].data(), spectra[1].data() };
        EXPECT_FALSE (e.fx->readSpect (SpectKey (2048, 2), dst)); // a reader with another length
        if (! e.fx->readSpect (SpectKey (fftLen, 2), dst))
            return -1;
        const auto top = std::max_element (spectra[0].begin(), spectra[0].end());
        levelDb = 10.0 * std::log10 (std::max (1e-30, (double) *top));
        return (int) (top - spectra[0].begin());
    };
    const int bin3k = 3000 * fftLen / 48000, bin750 = 750 * fftLen / 48000;
    double inDb = 0.0, outDb = 0.0, scDb = 0.0, silentDb = 0.0;
    EXPECT_EQ (strongest (QuorvFx::tapInput, 2, inDb), bin3k);
    EXPECT_EQ (strongest (QuorvFx::tapOutput, 2, outDb), bin3k);
    EXPECT_NEAR (inDb - outDb, 18.0, 0.1); // the input tap is after the input gain
    EXPECT_EQ (strongest (QuorvFx::tapSideChain, 2, scDb), bin750);
    strongest (QuorvFx::tapSideChain, 0, silentDb); // no side-chain: the tap analyses silence
    EXPECT_LT (silentDb, scDb - 100.0);
}

TEST (QuorvFx, LongHostBlocksRunInControlBlocks)
{
    // Host blocks longer than 256 samples give the same output as 256-sample blocks (with
    // the Vintage engine: the Clean one reads its level at its own block starts, which sees
    // as much of the new block as the call reaches).
    const Floats x = music (20000, 12);
    auto render = [&] (size_t block) {
        Engine e (2, 0, layout (6, 2, { 100.0f, 300.0f, 900.0f, 2700.0f, 8100.0f }));
        e.set ("qxdMode", 1.0f);
        for (int b = 0; b < 6; ++b)
            e.curve (b, -30.0f, 0.0f, -12.0f, 3.0f);
        return e.run ({ x, x }, {}, block);
    };
    const Channels a = render (256), b = render (1000);
    size_t first = 0;
    while (first < x.size() && a[0][first] == b[0][first])
        ++first;
    EXPECT_EQ (first, x.size());
}
} // namespace
