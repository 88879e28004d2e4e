// The multichannel envelope detector with attack and release smoothing.

#include "EnvFollower.h"
#include "KvAlloc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using Floats = std::vector<float>;

// Memory from EnvFollower::create must go back through EnvFollower::free, not through delete,
// which is what unique_ptr would otherwise call.
struct FollowerDeleter
{
    void operator() (EnvFollower* follower) const { EnvFollower::free (follower); }
};
using FollowerPtr = std::unique_ptr<EnvFollower, FollowerDeleter>;

// The channel count and rate are passed on unchecked, so tests can also ask for a negative count
// or a rate of 0 and still expect a follower.
FollowerPtr makeFollower (int channels, float rate)
{
    FollowerPtr follower (EnvFollower::create (channels, rate));
    EXPECT_NE (follower, nullptr);
    return follower;
}

/** The envelope of the given channels (all of one length), in blocks of the given sizes. */
Floats run (EnvFollower& follower, const std::vector<Floats>& channels, const std::vector<uint64_t>& blocks,
            float outStart = -99.0f)
{
    // The first channel sets the length for all of them. An empty list gives a length of 0 and no
    // process call, so a follower without channels has to be driven directly.
    const size_t total = channels.empty() ? 0 : channels[0].size();
    Floats out (total, outStart);
    size_t pos = 0;
    // A size of 0 in the list makes an empty process call and the loop goes on, but one size must
    // be above 0 for it to end.
    for (size_t b = 0; pos < total; ++b)
    {
        const uint64_t n = std::min<uint64_t> (blocks[b % blocks.size()], total - pos);
        // The pointers are rebuilt for each block so that every channel starts at pos. The list
        // may hold more channels than the follower was created with, but not fewer.
        std::vector<const float*> ptrs;
        for (const auto& ch : channels)
            ptrs.push_back (ch.data() + pos);
        follower.process (ptrs.data(), out.data() + pos, n);
        pos += n;
    }
    return out;
}

//==============================================================================
TEST (EnvFollowerTest, CreateFollowsAtOnceInPeakMode)
{
    FollowerPtr f = makeFollower (2, 48000.0f);
    EXPECT_EQ (f->numChannels, 2);
    EXPECT_EQ (f->sampleRate, 48000.0f);
    EXPECT_EQ (f->mode, EnvFollower::peak);
    // A coefficient of 1 covers the whole distance to the detector value in one sample, so a new
    // follower does no smoothing.
    EXPECT_EQ (f->attackCoef, 1.0f);
    EXPECT_EQ (f->releaseCoef, 1.0f);
    EXPECT_EQ (f->env, 0.0f);

    const Floats a { 0.5f, -0.9f, 0.1f, 0.0f }, b { -0.2f, 0.3f, -0.4f, 0.0f };
    // Peak takes the largest magnitude over the channels: the third sample is max (0.1, 0.4) =
    // 0.4.
    EXPECT_EQ (run (*f, { a, b }, { 4 }), (Floats { 0.5f, 0.9f, 0.4f, 0.0f }));
}

TEST (EnvFollowerTest, CoefficientIsOneOverTheTimeInSamples)
{
    struct Case
    {
        float rate, ms, coef;
    };
    // The coefficient is 1 / (rate * ms / 1000): 48000 and 10 ms give 480 samples. It is capped at
    // 1, since 0.01 ms is 0.48 samples and its inverse, about 2.08, would overshoot the target.
    // Times or rates that are negative, zero or NaN also give 1.
    const std::vector<Case> cases {
        { 48000.0f, 10.0f, 1.0f / 480.0f },
        { 44100.0f, 1.0f, 1.0f / 44.1f },
        { 96000.0f, 250.0f, 1.0f / 24000.0f },
        { 48000.0f, 0.0f, 1.0f },
        { 48000.0f, 0.01f, 1.0f },  // shorter than one sample
        { 48000.0f, -5.0f, 1.0f },
        { 48000.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f },
        { 0.0f, 10.0f, 1.0f },      // no sample rate: follow at once
        { -48000.0f, 10.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        FollowerPtr f = makeFollower (1, c.rate);
        f->setAttack (c.ms);
        f->setRelease (c.ms);
        EXPECT_FLOAT_EQ (f->attackCoef, c.coef) << c.rate << " " << c.ms;
        EXPECT_FLOAT_EQ (f->releaseCoef, c.coef) << c.rate << " " << c.ms;
        // NaN never compares equal, so it is left out. The stored time is the one requested, not a
        // corrected one: -5 stays -5 although its coefficient is 1.
        if (! std::isnan (c.ms))
        {
            EXPECT_EQ (f->attackMs, c.ms);
        }
    }
}

TEST (EnvFollowerTest, StepResponseFollowsTheTimeConstants)
{
    // Up a step with the attack, down with the release: each sample keeps (1 - coef) of the
    // remaining distance, so 1 - 1/e of a step is covered after one time constant.
    constexpr float rate = 48000.0f;
    FollowerPtr f = makeFollower (1, rate);
    f->setAttack (10.0f);   // 480 samples
    f->setRelease (100.0f); // 4800 samples

    // Each side lasts ten time constants, so the envelope is almost at its target when the side
    // ends.
    const size_t up = 4800, down = 48000;
    Floats x (up + down, 0.0f);
    std::fill (x.begin(), x.begin() + (long) up, 1.0f);
    // The uneven blocks make the envelope carry over many block edges, including blocks of one
    // sample.
    const Floats env = run (*f, { x }, { 100, 1, 33 });

    const double ca = 1.0 / 480.0, cr = 1.0 / 4800.0;
    // After sample n the smoothing has run n + 1 times, hence the exponent. The first output is
    // 1/480, not 0. The tolerance leaves room for float rounding that builds up over the run.
    for (size_t n : { 0u, 1u, 100u, 479u, 1000u, 4799u })
        EXPECT_NEAR (env[n], 1.0 - std::pow (1.0 - ca, (double) n + 1.0), 2e-4) << n;
    EXPECT_NEAR (env[479], 1.0 - std::exp (-1.0), 1e-3);

    // The release starts from the level actually reached, which is just under 1, so the decay is
    // measured relative to it.
    const double top = env[up - 1];
    for (size_t n : { 0u, 10u, 4799u, 20000u })
        EXPECT_NEAR (env[up + n], top * std::pow (1.0 - cr, (double) n + 1.0), 2e-4) << n;
    EXPECT_NEAR (env[up + 4799] / top, std::exp (-1.0), 1e-3);

    // Monotone on each side of the step.
    for (size_t n = 1; n < up; ++n)
        ASSERT_GE (env[n], env[n - 1]) << n;
    // Starts one past the step, so that both samples compared belong to the release.
    for (size_t n = up + 1; n < env.size(); ++n)
        ASSERT_LE (env[n], env[n - 1]) << n;
}

TEST (EnvFollowerTest, DetectorModesOverTheChannels)
{
    const Floats a { 0.5f, -0.9f, -0.1f, 0.0f, 1.0f }, b { -0.7f, 0.3f, -0.4f, 0.0f, 1.0f };
    struct Case
    {
        int mode;
        Floats expected;
    };
    // Without smoothing the output is the detector value. meanSquare averages the squares over the
    // channels, with no root: (0.25 + 0.49) / 2 = 0.37. positivePeak ignores negative samples, so
    // -0.9 and 0.3 give 0.3, and two negative samples give 0.
    const std::vector<Case> cases {
        { EnvFollower::peak, { 0.7f, 0.9f, 0.4f, 0.0f, 1.0f } },
        { EnvFollower::meanSquare, { (0.25f + 0.49f) / 2.0f, (0.81f + 0.09f) / 2.0f, (0.01f + 0.16f) / 2.0f, 0.0f, 1.0f } },
        { EnvFollower::positivePeak, { 0.5f, 0.3f, 0.0f, 0.0f, 1.0f } },
    };
    for (const auto& c : cases)
    {
        FollowerPtr f = makeFollower (2, 48000.0f);
        f->setMode (c.mode);
        const Floats env = run (*f, { a, b }, { 2, 3 });
        for (size_t i = 0; i < env.size(); ++i)
            EXPECT_NEAR (env[i], c.expected[i], 1e-6f) << c.mode << " " << i;
    }

    // A steady sine: the smoothed mean square settles at half the squared amplitude.
    FollowerPtr f = makeFollower (2, 48000.0f);
    f->setMode (EnvFollower::meanSquare);
    // Attack and release are equal because unequal times would pull the average towards the peaks
    // or the dips of the squared sine.
    f->setAttack (50.0f);
    f->setRelease (50.0f);
    Floats s (48000);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = 0.8f * (float) std::sin (2.0 * M_PI * 1000.0 * (double) i / 48000.0);
    const Floats env = run (*f, { s, s }, { 512 });
    // 0.8 * 0.8 / 2 = 0.32. One second is 20 time constants of 50 ms, so only a small ripple is
    // left.
    EXPECT_NEAR (env.back(), 0.32f, 0.01f);
}

TEST (EnvFollowerTest, UnknownModeWritesNothingAndKeepsTheEnvelope)
{
    FollowerPtr f = makeFollower (1, 48000.0f);
    // The envelope starts away from both 0 and the input level of 1. With no smoothing set, a
    // single processed sample would move it visibly.
    f->setEnvelope (0.25f);
    for (int mode : { -1, 3, 99 })
    {
        f->setMode (mode);
        const Floats out = run (*f, { Floats (8, 1.0f) }, { 8 }, -7.0f);
        EXPECT_EQ (out, Floats (8, -7.0f)) << mode;
        EXPECT_EQ (f->env, 0.25f);
    }
}

TEST (EnvFollowerTest, EnvelopeCarriesAcrossBlocksAndSettlesToZero)
{
    FollowerPtr whole = makeFollower (1, 44100.0f), split = makeFollower (1, 44100.0f);
    for (EnvFollower* f : { whole.get(), split.get() })
    {
        f->setAttack (3.0f);
        f->setRelease (20.0f);
    }
    Floats x (5000);
    // The sine stops after 1000 samples, so the comparison covers a long release as well as the
    // attack.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) std::sin ((double) i * 0.05) * (i < 1000 ? 1.0f : 0.0f);

    const Floats a = run (*whole, { x }, { 5000 });
    // The zero-length blocks must leave the envelope as it was, and the results must match
    // exactly, not just closely.
    const Floats b = run (*split, { x }, { 0, 1, 2, 3, 4, 5, 127, 0, 1000 });
    EXPECT_EQ (a, b);

    // A release towards silence reaches exactly 0 instead of drifting through denormals.
    FollowerPtr f = makeFollower (1, 48000.0f);
    // 1 ms is 48 samples, so each step keeps 47/48 of the envelope. It gets down to 1e-16 after
    // about 1750 steps, well within the run.
    f->setRelease (1.0f);
    f->setEnvelope (1.0f);
    const Floats tail = run (*f, { Floats (48000, 0.0f) }, { 4096 });
    EXPECT_EQ (tail.back(), 0.0f);
    // Each value is either exactly 0 or at least 1e-16, far above the float denormal range.
    for (float v : tail)
        ASSERT_TRUE (v == 0.0f || v >= 1e-16f) << v;

    // setEnvelope restarts the envelope.
    f->setEnvelope (0.5f);
    f->setMode (EnvFollower::peak);
    // One release step towards 0 takes off 1/48 of 0.5. The envelope had settled at 0 before, so
    // this value can come only from setEnvelope.
    EXPECT_NEAR (run (*f, { Floats (1, 0.0f) }, { 1 })[0], 0.5f - 0.5f / 48.0f, 1e-6f);
}

TEST (EnvFollowerTest, BadInputNeverLeavesANaNEnvelope)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int mode : { EnvFollower::peak, EnvFollower::meanSquare, EnvFollower::positivePeak })
    {
        FollowerPtr f = makeFollower (2, 48000.0f);
        f->setMode (mode);
        f->setAttack (1.0f);
        f->setRelease (1.0f);
        // Only one sample of one channel is NaN. The envelope feeds back into itself, so a NaN
        // stored once would spread to each later output.
        const Floats a { 0.5f, nan, 0.5f, 0.5f }, b { 0.5f, 0.5f, 0.5f, 0.5f };
        const Floats env = run (*f, { a, b }, { 4 });
        for (float v : env)
            EXPECT_FALSE (std::isnan (v)) << mode;
        // The good samples after the NaN must still be followed; an envelope stuck at 0 would pass
        // the NaN check alone.
        EXPECT_GT (env.back(), 0.0f) << mode;
    }

    // No channels: nothing to detect, the envelope falls to 0.
    FollowerPtr none = makeFollower (-3, 48000.0f);
    EXPECT_EQ (none->numChannels, 0);
    // The mean over zero channels would be 0 / 0, a NaN, which makes this the critical mode for an
    // empty follower. With coefficients of 1 the envelope drops from 0.5 to 0 on the first sample.
    none->setMode (EnvFollower::meanSquare);
    none->setEnvelope (0.5f);
    Floats out (4, -1.0f);
    none->process (nullptr, out.data(), 4);
    EXPECT_EQ (out, Floats (4, 0.0f));
}
} // namespace

// Two followers in one pass write exactly what each writes alone, for every pair of modes,
// with different times, over split blocks (a signal with NaN and tiny values included), and
// a pair over different channel counts falls back to the two single runs.
TEST (EnvFollowerTest, APairInOnePassEqualsEachAlone)
{
    const int modes[] = { EnvFollower::peak, EnvFollower::meanSquare, EnvFollower::positivePeak };
    std::vector<Floats> x (2, Floats (3000));
    for (size_t i = 0; i < x[0].size(); ++i)
    {
        x[0][i] = (float) (std::sin (0.01 * (double) i) * std::exp (-0.001 * (double) i));
        // Mostly tiny values with a larger one every 97 samples, so the followers switch between
        // attack and release. Squared, the tiny ones are at most about 1e-18.
        x[1][i] = (float) ((i % 97 == 0 ? 0.9 : 1e-9) * std::cos (0.3 * (double) i));
    }
    x[1][1234] = std::numeric_limits<float>::quiet_NaN();
    const std::vector<uint64_t> blocks { 1, 7, 240, 3, 512 };

    for (int modeA : modes)
        for (int modeB : modes)
        {
            SCOPED_TRACE (testing::Message() << "modes " << modeA << " " << modeB);
            // Separate followers for the single and the paired runs, since each carries its own
            // envelope from block to block.
            auto soloA = makeFollower (2, 48000.0f), soloB = makeFollower (2, 48000.0f);
            auto pairA = makeFollower (2, 48000.0f), pairB = makeFollower (2, 48000.0f);
            for (EnvFollower* f : { soloA.get(), pairA.get() })
            {
                f->setMode (modeA);
                // Attack 0 follows at once while the other follower takes 50 ms, so settings mixed
                // up between the two would change the output.
                f->setAttack (0.0f);
                f->setRelease (20.0f);
            }
            for (EnvFollower* f : { soloB.get(), pairB.get() })
            {
                f->setMode (modeB);
                f->setAttack (50.0f);
                f->setRelease (250.0f);
            }
            const Floats expectedA = run (*soloA, x, blocks), expectedB = run (*soloB, x, blocks);

            Floats gotA (x[0].size()), gotB (x[0].size());
            size_t pos = 0;
            for (size_t b = 0; pos < x[0].size(); ++b)
            {
                // Splits the signal exactly as run does, so both ways meet the same block edges.
                const uint64_t n = std::min<uint64_t> (blocks[b % blocks.size()], x[0].size() - pos);
                const float* ptrs[2] = { x[0].data() + pos, x[1].data() + pos };
                EnvFollower::processPair (*pairA, *pairB, ptrs, gotA.data() + pos, gotB.data() + pos, n);
                pos += n;
            }
            for (size_t i = 0; i < gotA.size(); ++i)
            {
                // Comparing bytes is stricter than ==, which treats 0.0 and -0.0 as equal.
                ASSERT_EQ (std::memcmp (&gotA[i], &expectedA[i], sizeof (float)), 0) << "first, sample " << i;
                ASSERT_EQ (std::memcmp (&gotB[i], &expectedB[i], sizeof (float)), 0) << "second, sample " << i;
            }
            // Equal end states mean that later blocks would also start from the same envelope.
            EXPECT_EQ (pairA->env, soloA->env);
            EXPECT_EQ (pairB->env, soloB->env);
        }

    // Different channel counts: each runs over its own count, as alone.
    auto mono = makeFollower (1, 48000.0f), stereo = makeFollower (2, 48000.0f);
    auto monoSolo = makeFollower (1, 48000.0f), stereoSolo = makeFollower (2, 48000.0f);
    // run passes both channels to both followers; the mono one reads only the first, as its own
    // count is 1.
    const Floats expectedMono = run (*monoSolo, x, { 3000 }), expectedStereo = run (*stereoSolo, x, { 3000 });
    Floats gotMono (3000), gotStereo (3000);
    const float* ptrs[2] = { x[0].data(), x[1].data() };
    // The pointer list must be long enough for the larger count, here 2.
    EnvFollower::processPair (*mono, *stereo, ptrs, gotMono.data(), gotStereo.data(), 3000);
    EXPECT_EQ (std::memcmp (gotMono.data(), expectedMono.data(), sizeof (float) * 3000), 0);
    EXPECT_EQ (std::memcmp (gotStereo.data(), expectedStereo.data(), sizeof (float) * 3000), 0);
}
