// The transient shaper: its gain rule against an independent model of the two envelopes,
// known answers, the silence rule, the event queue and its bound, the gain summary and
// finiteness under extreme or invalid settings.

#include "TransientFx.h"
#include "EnvFollower.h"
#include "HandoverTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
using Floats = std::vector<float>;
using Channels = std::vector<Floats>;

constexpr double pi = 3.14159265358979323846;

Channels run (TransientFx& fx, const Channels& input, size_t blockSize)
{
    Channels out (input.size(), Floats (input[0].size(), 0.0f));
    for (size_t pos = 0; pos < input[0].size();)
    {
        const size_t n = std::min (blockSize, input[0].size() - pos);
        std::vector<float*> in, o;
        for (size_t c = 0; c < input.size(); ++c)
        {
            in.push_back (const_cast<float*> (input[c].data()) + pos);
            o.push_back (out[c].data() + pos);
        }
        fx.processBlock (in.data(), o.data(), n);
        pos += n;
    }
    return out;
}

/** Silence, then a tone that decays exponentially, then silence; the second channel is
    the first at a lower level and another phase. */
Channels decayingBurst (float rate, size_t total, size_t start, size_t length, float amplitude, double freq)
{
    Channels x (2, Floats (total, 0.0f));
    for (size_t i = start; i < std::min (total, start + length); ++i)
    {
        const double t = (double) (i - start) / rate;
        const double env = amplitude * std::exp (-t / 0.08);
        x[0][i] = (float) (env * std::sin (2.0 * pi * freq * t));
        x[1][i] = (float) (0.5 * env * std::sin (2.0 * pi * freq * t + 1.0));
    }
    return x;
}

struct Settings
{
    float attGain, susGain, normDb, peakMode, fastDec, slowInc, slowDec;
};

void apply (TransientFx& fx, const Settings& s)
{
    fx.attGain.setPending (s.attGain);
    fx.susGain.setPending (s.susGain);
    fx.normDb.setPending (s.normDb);
    fx.peakMode.setPending (s.peakMode);
    fx.fastDecTime.setPending (s.fastDec);
    fx.slowIncTime.setPending (s.slowInc);
    fx.slowDecTime.setPending (s.slowDec);
}

/** The gain rule written out plainly, in double precision, for blocks of one control
    block each: the expected gain in dB per sample. */
std::vector<double> modelGainDb (const Channels& x, float rate, const Settings& s)
{
    const double period = 1.0 / rate;
    auto coef = [period] (double t) { return period / std::max (period, t); };
    const double fastRel = coef (s.fastDec), slowAtt = coef (s.slowInc), slowRel = coef (s.slowDec);
    const size_t L = (size_t) (rate * 0.005f);
    auto toDb = [] (double v) { return v <= 1.58489319e-5 ? -96.0 : 20.0 * std::log10 (v); };

    double fast = 0.0, slow = 0.0;
    std::vector<double> gain (x[0].size());
    for (size_t block = 0; block < x[0].size(); block += L)
    {
        const size_t end = std::min (block + L, x[0].size());
        double peak = 0.0;
        for (size_t i = block; i < end; ++i)
            for (const Floats& ch : x)
                peak = std::max (peak, (double) std::abs (ch[i]));
        const bool silent = peak < 1.58489319e-5;
        for (size_t i = block; i < end; ++i)
        {
            double dPeak = 0.0, dSquare = 0.0;
            for (const Floats& ch : x)
            {
                dPeak = std::max (dPeak, (double) std::abs (ch[i]));
                dSquare += (double) ch[i] * ch[i];
            }
            dSquare /= (double) x.size();
            const double dFast = s.peakMode != 0.0f ? dPeak : dSquare;
            fast += (dFast - fast) * (dFast > fast ? 1.0 : fastRel);
            slow += (dPeak - slow) * (dPeak > slow ? slowAtt : slowRel);
            if (fast < 1e-16)
                fast = 0.0;
            if (slow < 1e-16)
                slow = 0.0;
            const double F = toDb (fast), S = toDb (slow);
            const double a = std::max (0.0, F - S) * s.attGain / s.normDb;
            const double su = silent ? 0.0 : std::max (0.0, S - F) * s.susGain / s.normDb;
            gain[i] = a + su;
        }
    }
    return gain;
}

/** The shaper's former per-sample path, kept as the reference of the faster one: both
    envelopes converted to dB with log10 (floored at -96 dB), the two curves, and the gain as
    10^(dB / 20) with powf. It runs whole control blocks (the shaper's process sees one control
    block per call when fed in blocks of its length). Returns the output and, per control
    block, the attack and sustain extremes. */
struct FormerPathResult
{
    Channels out;
    std::vector<float> attackExtremes, sustainExtremes;
};

FormerPathResult formerPath (const Channels& input, float rate, const Settings& s)
{
    const size_t L = (size_t) (rate * 0.005f);
    const size_t total = input[0].size();
    const int channels = (int) input.size();
    EnvFollower* fastF = EnvFollower::create (channels, rate);
    EnvFollower* slowF = EnvFollower::create (channels, rate);
    fastF->setMode (s.peakMode != 0.0f ? EnvFollower::peak : EnvFollower::meanSquare);
    fastF->setAttack (0.0f);
    fastF->setRelease (s.fastDec * 1000.0f);
    slowF->setAttack (s.slowInc * 1000.0f);
    slowF->setRelease (s.slowDec * 1000.0f);
    const float attScale = s.attGain / s.normDb, susScale = s.susGain / s.normDb;
    auto toEnvDb = [] (float v) { return v <= 1.58489319e-5f ? -96.0f : 20.0f * std::log10 (v); };

    FormerPathResult r;
    r.out = input;
    Floats fast (L), slow (L);
    for (size_t pos = 0; pos < total; pos += L)
    {
        const size_t n = std::min (L, total - pos);
        std::vector<const float*> in;
        for (const Floats& ch : r.out)
            in.push_back (ch.data() + pos);
        float peak = 0.0f;
        for (const Floats& ch : r.out)
            for (size_t i = 0; i < n; ++i)
                peak = std::max (peak, std::abs (ch[pos + i]));
        fastF->process (in.data(), fast.data(), n);
        slowF->process (in.data(), slow.data(), n);
        const bool silent = peak < 1.58489319e-5f;
        float attExtreme = 0.0f, susExtreme = 0.0f;
        for (size_t i = 0; i < n; ++i)
        {
            const float F = toEnvDb (fast[i]), S = toEnvDb (slow[i]);
            const float a = std::max (0.0f, F - S) * attScale;
            const float su = silent ? 0.0f : std::max (0.0f, S - F) * susScale;
            attExtreme = i == 0 ? a : (s.attGain >= 0.0f ? std::max (attExtreme, a) : std::min (attExtreme, a));
            susExtreme = i == 0 ? su : (s.susGain >= 0.0f ? std::max (susExtreme, su) : std::min (susExtreme, su));
            const float gainDb = std::min (a + su, TransientFx::maxAppliedGainDb);
            if (gainDb == 0.0f)
                continue;
            const float g = std::pow (10.0f, gainDb * 0.05f);
            for (Floats& ch : r.out)
                ch[pos + i] *= g;
        }
        r.attackExtremes.push_back (attExtreme);
        r.sustainExtremes.push_back (susExtreme);
    }
    EnvFollower::free (fastF);
    EnvFollower::free (slowF);
    return r;
}

/** A drum-like loop: decaying noise bursts of different levels on a quiet bed. */
Channels drumLoop (float rate, size_t total, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    Channels x (2, Floats (total, 0.0f));
    const size_t hit = (size_t) (rate * 0.125);
    for (size_t i = 0; i < total; ++i)
    {
        const size_t k = i / hit, t = i % hit;
        const float level = (k % 4 == 0 ? 0.8f : (k % 2 == 0 ? 0.4f : 0.15f)) * std::exp (-(float) t / (rate * 0.03f));
        x[0][i] = level * u (rng) + 0.001f * u (rng);
        x[1][i] = 0.7f * x[0][i] + 0.3f * level * u (rng);
    }
    return x;
}

// The per-sample path takes one logarithm of the envelopes' ratio and one power of two
// instead of two log10 and a powf: the output stays within -120 dB of the former path's (the
// difference is float rounding), over settings and signals; the extremes agree to 1e-4 dB.
TEST (TransientFx, NullAgainstTheFormerPerSamplePath)
{
    constexpr float rate = 48000.0f;
    const size_t total = 48000;
    const std::vector<Settings> settings = {
        { 12.0f, -12.0f, 30.0f, 1.0f, 0.02f, 0.05f, 0.25f },  // the strip's defaults, both gains
        { 36.0f, 36.0f, 30.0f, 1.0f, 0.02f, 0.05f, 0.25f },   // the strip's largest
        { -36.0f, -36.0f, 30.0f, 1.0f, 0.02f, 0.05f, 0.25f }, // and smallest
        { 6.0f, 0.0f, 30.0f, 0.0f, 0.02f, 0.05f, 0.25f },     // mean-square detector
        { 0.0f, 9.0f, 10.0f, 1.0f, 0.005f, 0.1f, 0.5f },      // other times, a smaller norm
    };
    const std::vector<Channels> signals = {
        decayingBurst (rate, total, 4800, 24000, 0.8f, 220.0),
        drumLoop (rate, total, 5),
        decayingBurst (rate, total, 100, 40000, 0.05f, 3000.0),
    };
    for (size_t si = 0; si < signals.size(); ++si)
        for (size_t k = 0; k < settings.size(); ++k)
        {
            SCOPED_TRACE (testing::Message() << "signal " << si << " setting " << k);
            const Settings& st = settings[k];
            const FormerPathResult expected = formerPath (signals[si], rate, st);

            TransientFx fx (rate, 2);
            apply (fx, st);
            const size_t L = (size_t) fx.getControlBlockLength();
            Channels got (2, Floats (total));
            std::vector<float> attack, sustain;
            for (size_t pos = 0; pos < total; pos += L)
            {
                const size_t n = std::min (L, total - pos);
                float* in[2] = { const_cast<float*> (signals[si][0].data()) + pos,
                                 const_cast<float*> (signals[si][1].data()) + pos };
                float* out[2] = { got[0].data() + pos, got[1].data() + pos };
                fx.processBlock (in, out, n);
                if (pos > 0)
                {
                    // the summary of the control block that ended when this one began
                    float a = 0.0f, su = 0.0f;
                    ASSERT_TRUE (fx.readGainSummary (a, su));
                    attack.push_back (a);
                    sustain.push_back (su);
                }
            }

            double peak = 0.0, worst = 0.0;
            for (int c = 0; c < 2; ++c)
                for (size_t i = 0; i < total; ++i)
                {
                    peak = std::max (peak, (double) std::abs (expected.out[(size_t) c][i]));
                    worst = std::max (worst, (double) std::abs (got[(size_t) c][i] - expected.out[(size_t) c][i]));
                }
            ASSERT_GT (peak, 0.0);
            EXPECT_LT (20.0 * std::log10 (std::max (worst, 1e-30) / peak), -120.0);
            for (size_t b = 0; b < attack.size(); ++b)
            {
                EXPECT_NEAR (attack[b], expected.attackExtremes[b], 1e-4f) << "block " << b;
                EXPECT_NEAR (sustain[b], expected.sustainExtremes[b], 1e-4f) << "block " << b;
            }
        }
}

TEST (TransientFx, ZeroGainsPassTheSignalUnchangedInAnySplit)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    Channels x (2, Floats (5000));
    for (Floats& ch : x)
        for (float& v : ch)
            v = dist (rng);
    for (size_t block : { (size_t) 1, (size_t) 97, (size_t) 240, (size_t) 4096 })
    {
        TransientFx fx (48000.0f, 2);
        EXPECT_EQ (run (fx, x, block), x) << block;
    }
}

TEST (TransientFx, GainFollowsTheEnvelopeRuleOnADecayingBurst)
{
    struct Case
    {
        float rate;
        Settings s;
    };
    const std::vector<Case> cases = {
        { 48000.0f, { 6.0f, 0.0f, 30.0f, 1.0f, 0.02f, 0.05f, 0.25f } },
        { 48000.0f, { 0.0f, -9.0f, 30.0f, 1.0f, 0.02f, 0.05f, 0.25f } },
        { 44100.0f, { -12.0f, 6.0f, 20.0f, 1.0f, 0.02f, 0.05f, 0.25f } },
        { 96000.0f, { 12.0f, 12.0f, 10.0f, 0.0f, 0.005f, 0.01f, 0.1f } }, // mean-square fast envelope
        { 44100.0f, { 3.0f, -3.0f, 60.0f, 1.0f, 0.0f, 0.0f, 0.5f } },     // instant envelopes
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, att " << c.s.attGain << " sus " << c.s.susGain << " norm "
                                         << c.s.normDb << " peakMode " << c.s.peakMode);
        const size_t total = (size_t) (c.rate * 0.6f);
        const Channels x =
            decayingBurst (c.rate, total, (size_t) (c.rate * 0.05f), (size_t) (c.rate * 0.4f), 0.8f, 997.0);
        TransientFx fx (c.rate, 2);
        apply (fx, c.s);
        const size_t L = (size_t) fx.getControlBlockLength();
        const Channels y = run (fx, x, L);
        const std::vector<double> expected = modelGainDb (x, c.rate, c.s);

        double worst = 0.0, largestGain = 0.0;
        for (size_t i = 0; i < total; ++i)
            if (std::abs (x[0][i]) > 1e-3f)
            {
                const double measured = 20.0 * std::log10 (std::abs ((double) y[0][i] / x[0][i]));
                worst = std::max (worst, std::abs (measured - expected[i]));
                largestGain = std::max (largestGain, std::abs (expected[i]));
                // Both channels get the same gain.
                ASSERT_NEAR (y[1][i] / x[1][i], y[0][i] / x[0][i], 1e-4 * std::abs (y[0][i] / x[0][i]) + 1e-6) << i;
            }
        EXPECT_LT (worst, 0.01) << "dB";
        EXPECT_GT (largestGain, 0.5) << "the case must exercise the gain";
    }
}

TEST (TransientFx, KnownAnswers)
{
    // A step from silence to a constant -36 dB: at the first sample the fast envelope is at
    // -36 dB and the slow one still at the -96 dB floor, a difference of 60 dB. With "normDb"
    // 30 that gives twice "attGain": the gain is not limited to it.
    struct Case
    {
        float attGain;
        float normDb;
        double expectedDb;
    };
    const std::vector<Case> cases = {
        { 6.0f, 30.0f, 12.0 }, { -6.0f, 30.0f, -12.0 }, { 6.0f, 60.0f, 6.0 }, { 36.0f, 60.0f, 36.0 }
    };
    const float level = std::pow (10.0f, -36.0f / 20.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "att " << c.attGain << " norm " << c.normDb);
        TransientFx fx (48000.0f, 1);
        fx.attGain.setPending (c.attGain);
        fx.normDb.setPending (c.normDb);
        Channels x (1, Floats (48000, 0.0f));
        std::fill (x[0].begin() + 1000, x[0].end(), level);
        const Channels y = run (fx, x, 512);
        EXPECT_EQ (y[0][999], 0.0f);
        EXPECT_NEAR (20.0 * std::log10 (y[0][1000] / level), c.expectedDb, 1e-3);
        // The slow envelope catches up: the attack gain falls back towards 0 dB.
        EXPECT_NEAR (y[0].back(), level, level * 0.01f);
    }
}

TEST (TransientFx, SustainGainNeedsInputAboveMinus96DbInTheControlBlock)
{
    // A loud tone leaves the slow envelope far above the fast one; the quiet tail that
    // follows gets the sustain gain only when it is above the silence threshold.
    struct Case
    {
        float tailLevel;
        bool expectGain;
    };
    const std::vector<Case> cases = { { 1e-5f, false }, { 1.5e-5f, false }, { 1e-4f, true }, { 1e-3f, true } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.tailLevel);
        TransientFx fx (48000.0f, 1);
        fx.susGain.setPending (12.0f);
        const size_t L = 240;
        Channels x (1, Floats (L * 40, c.tailLevel));
        std::fill (x[0].begin(), x[0].begin() + L * 20, 0.9f);
        const Channels y = run (fx, x, L);
        const size_t probe = L * 25 + 10;
        if (c.expectGain)
            EXPECT_GT (y[0][probe] / x[0][probe], 1.2f);
        else
            EXPECT_EQ (y[0][probe], x[0][probe]);
    }
}

TEST (TransientFx, ControlBlockAndEventDelayFollowTheRate)
{
    struct Case
    {
        float rate;
        uint64_t length;
    };
    for (const Case& c : std::vector<Case> { { 44100.0f, 220 }, { 48000.0f, 240 }, { 96000.0f, 480 }, { 100.0f, 1 } })
    {
        TransientFx fx (c.rate, 2);
        EXPECT_EQ (fx.getControlBlockLength(), c.length) << c.rate;
        if (c.length > 1)
        {
            EXPECT_EQ ((uint64_t) fx.getEventDelay(), c.length) << c.rate;
        }
    }
}

TEST (TransientFx, EventsDescribeEachControlBlock)
{
    const float rate = 48000.0f;
    TransientFx fx (rate, 2);
    fx.attGain.setPending (6.0f);
    fx.susGain.setPending (-3.0f);
    const size_t L = 240, blocks = 30;
    Channels x (2, Floats (L * blocks, 0.0f));
    for (size_t i = L * 10; i < x[0].size(); ++i)
        x[0][i] = 0.5f * (float) std::sin (2.0 * pi * 1000.0 * (double) i / rate);
    run (fx, x, 100); // blocks that do not line up with the control blocks

    std::vector<TransientEvent> ev (100);
    const int count = fx.readEvents (ev.data(), (int) ev.size());
    // A reset event and one event per control block begun, the first for no samples yet.
    ASSERT_EQ (count, (int) blocks + 1);
    EXPECT_TRUE (ev[0].isReset);
    EXPECT_EQ (ev[0].sampleCount, 0);
    EXPECT_EQ (ev[0].values[0], 0.0f);
    EXPECT_EQ (ev[0].values[1], -200.0f);
    for (int i = 1; i < count; ++i)
    {
        SCOPED_TRACE (i);
        const TransientEvent& e = ev[(size_t) i];
        EXPECT_FALSE (e.isReset);
        EXPECT_EQ (e.sampleCount, (int64_t) ((size_t) (i - 1) * L));
        EXPECT_NEAR (e.values[4], e.values[2] + e.values[3], 1e-5f);
        EXPECT_NEAR (e.values[0], std::pow (10.0f, e.values[1] / 20.0f), 1e-6f);
        // Event i describes control block i - 2 (the one that just ended).
        const int block = i - 2;
        if (block >= 0 && block < 10)
        {
            EXPECT_EQ (e.values[1], -200.0f);
        }
        else if (block >= 11)
        {
            EXPECT_NEAR (e.values[1], -6.02f, 0.05f);
        }
    }
    EXPECT_GT (ev[12].values[2], 3.0f) << "the onset's block has a large attack gain";
    EXPECT_EQ (fx.readEvents (ev.data(), 10), 0);

    float att = 0.0f, sus = 0.0f;
    EXPECT_TRUE (fx.readGainSummary (att, sus));
    EXPECT_GT (att, 3.0f);
    EXPECT_LE (sus, 0.0f);
    EXPECT_FALSE (fx.readGainSummary (att, sus));

    // Reset: an unflagged event with the reset values now, a flagged one at the next block.
    fx.reset();
    ASSERT_EQ (fx.readEvents (ev.data(), 10), 1);
    EXPECT_FALSE (ev[0].isReset);
    EXPECT_EQ (ev[0].values[1], -200.0f);
    EXPECT_EQ (ev[0].sampleCount, (int64_t) (L * blocks));
    EXPECT_EQ (fx.getSampleClock(), 0);
    run (fx, Channels (2, Floats (10, 0.1f)), 10);
    ASSERT_EQ (fx.readEvents (ev.data(), 10), 2);
    EXPECT_TRUE (ev[0].isReset);
    EXPECT_EQ (ev[0].sampleCount, 0);
    EXPECT_FALSE (fx.readGainSummary (att, sus) && att != 0.0f) << "the summary restarted";
}

TEST (TransientFx, AGainSummaryWrittenWhileTheEditorReadsItIsReportedOnce)
{
    // The audio thread plays 64 samples with a one-sample burst at a time; the editor's reads
    // on another thread take the summary without pause. With an instant fast envelope only the
    // burst's control block has an attack extreme (near 30 dB against a slow envelope some
    // 70 dB below; 0 dB in the others), and that block reaches exactly one read, however the
    // two threads interleave. Control blocks of 4 samples put the audio thread's merges close
    // together, so that the two threads meet often.
    TransientFx fx (48000.0f, 1);
    ASSERT_TRUE (fx.setControlBlockLength (4));
    fx.attGain.setPending (12.0f);
    fx.susGain.setPending (-6.0f);
    fx.fastDecTime.setPending (0.0f);
    fx.slowDecTime.setPending (0.01f);
    Channels block (1, Floats (64, 0.0f));
    block[0][30] = 0.5f;
    run (fx, Channels (1, Floats (480, 0.0f)), 64);
    const int marks = 3000;
    const int reads = kvtest::marksReported (
        marks, [&] { run (fx, block, 64); },
        [&]
        {
            float attackDb = 0.0f, sustainDb = 0.0f;
            return fx.readGainSummary (attackDb, sustainDb) && attackDb > 10.0f;
        });
    EXPECT_EQ (reads, marks);
}

TEST (TransientFx, UnreadEventsKeepTheNewestForty)
{
    TransientFx fx (48000.0f, 1);
    const size_t L = 240, blocks = 100;
    run (fx, Channels (1, Floats (L * blocks, 0.25f)), 333);
    EXPECT_EQ (fx.getQueuedEventCount(), TransientFx::eventLimit);
    std::vector<TransientEvent> ev (64);
    ASSERT_EQ (fx.readEvents (ev.data(), 64), TransientFx::eventLimit);
    for (int i = 0; i < TransientFx::eventLimit; ++i)
        EXPECT_EQ (ev[(size_t) i].sampleCount, (int64_t) ((blocks - 40 + (size_t) i) * L)) << i;
    // A reader with less room takes the oldest first and leaves the rest.
    run (fx, Channels (1, Floats (L * 5, 0.25f)), L);
    ASSERT_EQ (fx.readEvents (ev.data(), 2), 2);
    EXPECT_EQ (ev[0].sampleCount, (int64_t) (blocks * L));
    EXPECT_EQ (fx.readEvents (ev.data(), 64), 3);
    EXPECT_EQ (fx.readEvents (nullptr, 5), 0);
}

TEST (TransientFx, ExtremeAndInvalidSettingsStayFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Settings> cases = {
        { 36.0f, 36.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f },  { 36.0f, -36.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f },
        { -36.0f, 36.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f }, { 1e9f, -1e9f, -5.0f, 7.0f, -1.0f, 9.0f, 9.0f },
        { nan, nan, nan, nan, nan, nan, nan },           { inf, -inf, inf, -inf, inf, inf, -inf },
        { 36.0f, 36.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f },
    };
    const Channels burst = decayingBurst (48000.0f, 30000, 1000, 20000, 1.0f, 3000.0);
    for (size_t k = 0; k < cases.size(); ++k)
    {
        SCOPED_TRACE (k);
        TransientFx fx (48000.0f, 2);
        apply (fx, cases[k]);
        const Channels y = run (fx, burst, 113);
        for (const Floats& ch : y)
            ASSERT_TRUE (std::all_of (ch.begin(), ch.end(), [] (float v) { return std::isfinite (v); }));
        std::vector<TransientEvent> ev (64);
        const int count = fx.readEvents (ev.data(), 64);
        for (int i = 0; i < count; ++i)
            for (float v : ev[(size_t) i].values)
                ASSERT_FALSE (std::isnan (v)) << "event " << i;
    }
}
} // namespace
