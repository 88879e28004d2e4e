// The mid/side shuffler: pass-through when bypassed, sum/difference and back, click-free
// switching between the two, and values that must not upset it.

#include "ShufflerFx.h"
#include "KvAlloc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
using Floats = std::vector<float>;
using Blocks = std::vector<uint64_t>;

// The tests expect a switch to take this many samples. ARequestDuringASwitchWaitsForIt, with
// blocks of 50, also needs the value to be above 100 and at most 150, or its second ramp would not
// start at sample 150.
constexpr uint64_t rampLength = ShufflerFx::blockLength;
const float nanF = std::numeric_limits<float>::quiet_NaN();
const float infF = std::numeric_limits<float>::infinity();

int allocCalls = 0;

// Counts the call but still hands out memory, so code that does allocate runs on and the test
// fails on the count instead of on a null pointer.
void* countingAlloc (size_t size)
{
    ++allocCalls;
    return std::malloc (size);
}

// Both vectors must have the same length, as size() looks at l alone.
struct Stereo
{
    Floats l, r;

    size_t size() const { return l.size(); }
};

Stereo noise (size_t n, unsigned seed)
{
    // A fixed seed gives the same signal on each run; drawing left and right in turn makes the
    // channels differ.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    Stereo s { Floats (n), Floats (n) };
    for (size_t i = 0; i < n; ++i)
    {
        s.l[i] = dist (rng);
        s.r[i] = dist (rng);
    }
    return s;
}

Stereo constant (size_t n, float l, float r)
{
    return { Floats (n, l), Floats (n, r) };
}

/** Processes the signal block by block (the last block size repeats until the end), in
    place or into separate buffers; before each block, onBlock (fx, position) may set values. */
template <typename OnBlock>
Stereo run (ShufflerFx& fx, const Stereo& input, const Blocks& blocks, bool inPlace, OnBlock&& onBlock)
{
    // The in-place run writes into this copy, so the caller's input stays intact for the
    // comparison.
    Stereo work = input;
    // -7 lies outside what these signals can produce, so a sample that processBlock leaves
    // unwritten shows up.
    Stereo out { Floats (input.size(), -7.0f), Floats (input.size(), -7.0f) };
    size_t pos = 0;
    for (size_t b = 0; pos < input.size(); ++b)
    {
        uint64_t n = blocks[std::min (b, blocks.size() - 1)];
        // A listed empty block is still passed on once. If the last listed size is 0, the next
        // round takes all the remaining samples: { 200, 0 } gives 200, 0 and then the rest.
        if (n == 0 && b >= blocks.size())
            n = input.size() - pos; // a repeated empty block would never end
        n = std::min<uint64_t> (n, input.size() - pos);

        // Also called before empty blocks, where pos does not move: sizes 1, 0, 127 give positions
        // 0, 1, 1, so a callback that tests for a position can fire twice.
        onBlock (fx, pos);
        float* in[] = { work.l.data() + pos, work.r.data() + pos };
        float* o[] = { out.l.data() + pos, out.r.data() + pos };
        fx.processBlock (in, inPlace ? in : o, n);
        pos += n;
    }
    return inPlace ? work : out;
}

Stereo run (ShufflerFx& fx, const Stereo& input, const Blocks& blocks, bool inPlace = false)
{
    return run (fx, input, blocks, inPlace, [] (ShufflerFx&, size_t) {});
}

/** The matrix output for the gains g00, g01, g10, g11. */
void matrix (const float* g, float l, float r, float& o0, float& o1)
{
    // For l = 0.6 and r = -0.2, the encoder gains 1, 1, 1, -1 give 0.4 and 0.8, and the identity
    // 1, 0, 0, 1 gives the input back.
    o0 = g[0] * l + g[1] * r;
    o1 = g[3] * r + g[2] * l;
}

class ShufflerFxTest : public ::testing::Test
{
protected:
    // A failed ASSERT leaves a test early, so the hooks are restored here as well; otherwise later
    // tests would go on using them.
    void TearDown() override { kvSetAllocHooks (nullptr, nullptr, nullptr); }
};

//==============================================================================
TEST_F (ShufflerFxTest, FreshShufflerPassesTheInputThroughExactly)
{
    const Stereo input = noise (2000, 1);
    // 1 and 0.5 are the gains of encoder and decoder; while bypassed, the gain must not reach the
    // output.
    for (float v : { 1.0f, 0.5f })
    {
        for (bool inPlace : { false, true })
        {
            ShufflerFx fx (48000.0f, v);
            EXPECT_TRUE (fx.isBypassed());
            EXPECT_EQ (fx.bypass.getValue(), 1.0f);
            EXPECT_EQ (fx.getNumIn(), 2);
            EXPECT_EQ (fx.getNumOut(), 2);
            EXPECT_STREQ (fx.getName(), "");

            // Covers empty and one-sample blocks and sizes on either side of 128. The list adds up
            // to 1085, then 700 repeats and the last block is cut to 215.
            const Stereo out = run (fx, input, { 0, 1, 127, 128, 129, 0, 700 }, inPlace);
            EXPECT_EQ (out.l, input.l);
            EXPECT_EQ (out.r, input.r);
        }
    }
}

TEST_F (ShufflerFxTest, EncoderThenDecoderNullsTheInput)
{
    // Switched on before the first block (at once) or while running (after a ramp); in
    // blocks of any size, in place or not.
    struct Case
    {
        bool switchWhileRunning;
        Blocks blocks;
        bool inPlace;
    };
    const std::vector<Case> cases {
        { false, { 4096 }, false },
        { false, { 1, 0, 127, 129, 33, 1000 }, true },
        { true, { 64, 17, 300 }, false },
        { true, { 128 }, true },
    };

    const Stereo input = noise (9000, 2);
    for (const Case& k : cases)
    {
        // With gain 1 the encoder gives l + r and l - r; with 0.5 the decoder gives 0.5 * ((l + r)
        // + (l - r)) = l and, from the difference, r.
        ShufflerFx enc (48000.0f, 1.0f);
        ShufflerFx dec (48000.0f, 0.5f);
        const size_t switchAt = k.switchWhileRunning ? 1000 : 0;
        const auto setOn = [switchAt] (ShufflerFx& fx, size_t pos)
        {
            if (pos == switchAt)
                fx.bypass.setPending (0.0f);
        };
        Blocks blocks (k.blocks);
        // Makes the first block end at sample 1000, so that a block starts exactly at switchAt;
        // setOn tests for equality and would otherwise miss it.
        if (k.switchWhileRunning)
            blocks.insert (blocks.begin(), switchAt);

        const Stereo mid = run (enc, input, blocks, k.inPlace, setOn);
        const Stereo back = run (dec, mid, blocks, k.inPlace, setOn);
        EXPECT_FALSE (enc.isBypassed());
        EXPECT_FALSE (dec.isBypassed());

        // In the running cases both shufflers ramp over the same samples, and their product is not
        // the identity until both ramps are done.
        const size_t settled = switchAt + rampLength;
        double err = 0.0, sig = 0.0;
        for (size_t i = settled; i < input.size(); ++i)
        {
            // Exact, because the gains are 1 and -1 and each output is a single float addition.
            // The way back rounds, so it is judged by its error level.
            ASSERT_EQ (mid.l[i], input.l[i] + input.r[i]) << i;
            ASSERT_EQ (mid.r[i], input.l[i] - input.r[i]) << i;
            err += std::pow (back.l[i] - input.l[i], 2) + std::pow (back.r[i] - input.r[i], 2);
            sig += std::pow (input.l[i], 2) + std::pow (input.r[i], 2);
        }
        // -120 dB is an error power of 1e-12 of the signal, about one millionth in amplitude,
        // which leaves room for float rounding and little else.
        EXPECT_LT (10.0 * std::log10 (err / sig), -120.0) << "switch while running " << k.switchWhileRunning;
    }
}

TEST_F (ShufflerFxTest, SwitchRampsEveryGainLinearlyOverTheInterpLength)
{
    // Constant input, so every output sample shows the four gains of that sample.
    struct Case
    {
        float v;
        bool toActive;
        Blocks blocks;
    };
    const std::vector<Case> cases {
        { 1.0f, true, { 200, 50, 100 } },
        { 0.5f, true, { 200, 1, 3, 128 } },
        { 1.0f, false, { 200, 128 } },
        { 0.5f, false, { 200, 7 } },
    };
    const float l = 0.6f, r = -0.2f;

    for (const Case& k : cases)
    {
        ShufflerFx fx (48000.0f, k.v);
        // Gains in the order g00, g01, g10, g11 that matrix() reads: the full mid/side matrix here
        // and the identity below.
        const float active[] = { k.v, k.v, k.v, -k.v };
        const float through[] = { 1.0f, 0.0f, 0.0f, 1.0f };
        const float* from = k.toActive ? through : active;
        const float* to = k.toActive ? active : through;

        if (! k.toActive)
        {
            fx.bypass.setPending (0.0f);
            run (fx, constant (10, l, r), { 10 }); // settles at once, not yet running
        }
        // The first block of 200 puts a block start at the switch position; the sizes after it cut
        // the ramp in different places, which must not change its shape.
        const Stereo out = run (fx, constant (1000, l, r), k.blocks, false,
                                [&] (ShufflerFx& f, size_t pos)
                                {
                                    if (pos == 200)
                                        f.bypass.setPending (k.toActive ? 0.0f : 1.0f);
                                });

        for (size_t i = 0; i < out.size(); ++i)
        {
            float g[4];
            // Samples since the switch: sample 200 still has the old gains and 200 + rampLength is
            // the first with the new ones. For v = 0.5, g11 goes from 1 to -0.5, so a quarter of
            // the way it is 0.625.
            const size_t t = i < 200 ? 0 : std::min<size_t> (i - 200, rampLength);
            for (int c = 0; c < 4; ++c)
                g[c] = t == rampLength ? to[c] : from[c] + (float) t * (to[c] - from[c]) / (float) rampLength;
            float o0, o1;
            matrix (g, l, r, o0, o1);
            ASSERT_NEAR (out.l[i], o0, 1e-6f) << "v " << k.v << ", sample " << i;
            ASSERT_NEAR (out.r[i], o1, 1e-6f) << "v " << k.v << ", sample " << i;
        }
        EXPECT_EQ (fx.isBypassed(), ! k.toActive);
        if (! k.toActive)
        {
            // Once bypassed again the output must equal the input exactly, not merely within the
            // ramp's tolerance.
            EXPECT_EQ (out.l.back(), l);
            EXPECT_EQ (out.r.back(), r);
        }
    }
}

TEST_F (ShufflerFxTest, RandomSwitchingNeverStepsMoreThanTheRampAllowsNorAllocates)
{
    // Values arrive at random block starts (repeats, NaN and out-of-range ones included);
    // with constant input no output step may exceed the full swing over the ramp length.
    const float l = 0.8f, r = 0.3f;
    // 0.4, NaN, 5 and +infinity must act as bypassed, -3 and -infinity as active; the repeated
    // states check that asking for the current state causes no step.
    const float values[] = { 0.0f, 1.0f, 0.0f, 0.4f, nanF, -3.0f, 0.0f, 5.0f, infF, -infF, 1.0f, 0.0f };

    for (float v : { 1.0f, 0.5f })
    {
        ShufflerFx fx (48000.0f, v);
        const Stereo input = constant (20000, l, r);
        // The swing is the distance between the bypassed and active outputs. For v = 1, left goes
        // from 0.8 to 1.1 and right from 0.3 to 0.5, so the limits are 0.3 and 0.2 divided by
        // rampLength.
        const float maxStep0 = std::abs (v * (l + r) - l) / (float) rampLength;
        const float maxStep1 = std::abs (v * (l - r) - r) / (float) rampLength;

        std::mt19937 rng (3);
        Blocks blocks;
        for (int i = 0; i < 400; ++i)
            blocks.push_back (std::uniform_int_distribution<uint64_t> (0, 200) (rng));

        // Installed after the shuffler and the block list exist, so the count covers switching and
        // processing, not construction.
        kvSetAllocHooks (&countingAlloc, nullptr, nullptr);
        allocCalls = 0;
        size_t next = 0;
        const Stereo out = run (fx, input, blocks, false,
                                [&] (ShufflerFx& f, size_t)
                                {
                                    // Waits until the last value has been taken, so that none is
                                    // overwritten before the shuffler sees it; then about one
                                    // block start in three sets the next.
                                    if (! f.bypass.isPending() && (rng() % 3) == 0)
                                        f.bypass.setPending (values[next++ % std::size (values)]);
                                });
        EXPECT_EQ (allocCalls, 0);
        kvSetAllocHooks (nullptr, nullptr, nullptr);
        // More than 20 requests means that the list of 12 values has been gone through at least
        // once.
        EXPECT_GT (next, 20u);

        bool sawActive = false;
        for (size_t i = 1; i < out.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (out.l[i]) && std::isfinite (out.r[i])) << i;
            ASSERT_LE (std::abs (out.l[i] - out.l[i - 1]), maxStep0 * 1.001f + 1e-6f) << "v " << v << ", sample " << i;
            ASSERT_LE (std::abs (out.r[i] - out.r[i - 1]), maxStep1 * 1.001f + 1e-6f) << "v " << v << ", sample " << i;
            // Without proof that the active state was reached, a shuffler that ignored each
            // request would pass the step limits.
            sawActive = sawActive || out.r[i] == v * (l - r);
        }
        EXPECT_TRUE (sawActive);
    }
}

TEST_F (ShufflerFxTest, ARequestDuringASwitchWaitsForIt)
{
    // On at sample 0 of the running effect, off requested 50 samples later: the first ramp
    // completes, and the second starts at the first block start after it (sample 150).
    const float l = 0.5f, r = 0.125f;
    ShufflerFx fx (48000.0f, 1.0f);
    // Makes the effect a running one, so that the switch at sample 0 below ramps instead of taking
    // effect at once.
    run (fx, constant (64, l, r), { 64 });

    const Stereo out = run (fx, constant (600, l, r), { 50 }, false,
                            [] (ShufflerFx& f, size_t pos)
                            {
                                if (pos == 0)
                                    f.bypass.setPending (0.0f);
                                if (pos == 50)
                                    f.bypass.setPending (1.0f);
                            });
    // The last ramp sample must still fall short of the target, which shows that the ramp uses its
    // full length.
    EXPECT_NE (out.r[rampLength - 1], l - r);
    // The off request is already waiting here, yet the active state must hold until the next block
    // start at 150. Sums of 0.5 and 0.125 are exact in float, so equality is fair.
    for (size_t i = rampLength; i < 150; ++i)
    {
        ASSERT_EQ (out.l[i], l + r) << i;
        ASSERT_EQ (out.r[i], l - r) << i;
    }
    // Had the second ramp begun right at the end of the first, or cut it short, the output would
    // already be back at r here.
    EXPECT_NE (out.r[150 + rampLength - 1], r);
    for (size_t i = 150 + rampLength; i < out.size(); ++i)
    {
        ASSERT_EQ (out.l[i], l) << i;
        ASSERT_EQ (out.r[i], r) << i;
    }
    EXPECT_TRUE (fx.isBypassed());
}

TEST_F (ShufflerFxTest, OddValuesSelectAStateAndKeepTheOutputFinite)
{
    // Any non-zero value (NaN too) bypasses; the range clamps the rest.
    struct Case
    {
        float value;
        bool bypassed;
    };
    // 0.25 lies inside the range and still bypasses, so values are not rounded to the nearest
    // state; -5 and -infinity clamp to 0 and stay active.
    const std::vector<Case> cases {
        { nanF, true }, { infF, true }, { 7.0f, true }, { 0.25f, true }, { -infF, false }, { -5.0f, false }, { 0.0f, false },
    };
    const Stereo input = noise (1000, 4);

    for (const Case& k : cases)
    {
        ShufflerFx fx (48000.0f, 1.0f);
        // Starts from the active state, so the bypassing values must cause a real switch and the
        // others must leave it alone.
        fx.bypass.setPending (0.0f);
        run (fx, input, { 100 });
        const Stereo out = run (fx, input, { 100 }, false,
                                [&] (ShufflerFx& f, size_t pos)
                                {
                                    if (pos == 0)
                                        f.bypass.setPending (k.value);
                                });
        EXPECT_EQ (fx.isBypassed(), k.bypassed) << k.value;
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_TRUE (std::isfinite (out.l[i]) && std::isfinite (out.r[i])) << k.value;
        const size_t last = out.size() - 1;
        // The switch came at sample 0, so at sample 999 the ramp is long over and the output must
        // match one state exactly.
        EXPECT_EQ (out.r[last], k.bypassed ? input.r[last] : input.l[last] - input.r[last]) << k.value;
    }

    // A matrix gain that is not a number acts as the encoder's.
    ShufflerFx odd (48000.0f, nanF);
    EXPECT_EQ (odd.getMatrixGain(), 1.0f);
    odd.bypass.setPending (0.0f);
    const Stereo out = run (odd, input, { 100 });
    // Sample 5 can be checked already, because a switch made before the first block takes effect
    // without a ramp.
    EXPECT_EQ (out.l[5], input.l[5] + input.r[5]);
}

TEST_F (ShufflerFxTest, ResetOrNoInterpolationCompletesASwitchAtOnce)
{
    const float l = 0.7f, r = -0.1f;
    enum Way
    {
        resetMidRamp,
        interpOff,
        zeroInterpLength
    };

    for (Way way : { resetMidRamp, interpOff, zeroInterpLength })
    {
        ShufflerFx fx (48000.0f, 0.5f);
        // Once running, a switch would normally ramp, so an immediate result below is owed to the
        // way under test.
        run (fx, constant (64, l, r), { 64 });
        if (way == interpOff)
            fx.setInterpEnabled (false);
        if (way == zeroInterpLength)
            fx.setInterpLength (0);

        fx.bypass.setPending (0.0f);
        // 40 samples are fewer than a ramp needs, so without one of the two settings the switch is
        // still under way afterwards.
        Stereo out = run (fx, constant (40, l, r), { 40 });
        if (way == resetMidRamp)
        {
            EXPECT_FALSE (fx.isIdle());
            // Must finish the switch at its target, not fall back to the bypassed state; the next
            // run shows this from its first sample.
            fx.reset();
            EXPECT_TRUE (fx.isIdle());
            out = run (fx, constant (40, l, r), { 40 });
        }

        EXPECT_FALSE (fx.isBypassed()) << way;
        // For the two settings this is the first sample after the request itself: 0.5 * (0.7 -
        // 0.1) = 0.3, with no trace of the old 0.7.
        EXPECT_EQ (out.l[0], 0.5f * (l + r)) << way;
        EXPECT_EQ (out.r[0], 0.5f * (l - r)) << way;
        EXPECT_EQ (out.r[39], 0.5f * (l - r)) << way;
    }
}
} // namespace
