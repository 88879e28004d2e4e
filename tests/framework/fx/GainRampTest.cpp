// The linear gain ramp and the mid/side width stage built on it.

#include "GainRamp.h"

#include "DspTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using Floats = std::vector<float>;

using RampPtr = kvtest::DestroyPtr<GainRamp>;
using StagePtr = kvtest::DestroyPtr<MidSideGain>;
using kvtest::hookCounts;

/** One channel through process, in blocks of the given sizes. */
Floats processMono (GainRamp& ramp, const Floats& input, const std::vector<uint64_t>& blocks, bool add = false,
                    float outStart = 0.0f)
{
    // The fill value shows which call ran: process overwrites it, while processAdd leaves it in
    // the sum. With the default 0, both give the same samples.
    Floats out (input.size(), outStart);
    uint64_t pos = 0;
    // The block sizes must add up to no more than the input length, since pos is not checked.
    // State carries from block to block inside the ramp itself, and a size of 0 is a legal block
    // that leaves pos where it was.
    for (uint64_t n : blocks)
    {
        const float* in[] = { input.data() + pos };
        float* o[] = { out.data() + pos };
        if (add)
            ramp.processAdd (in, o, n);
        else
            ramp.process (in, o, n);
        pos += n;
    }
    return out;
}

/** The ramp's values by repeated addition, as the record defines them. */
Floats expectedRamp (float from, float to, uint64_t length, uint64_t total)
{
    const float step = (to - from) / (float) length;
    Floats values;
    float g = from;
    for (uint64_t i = 0; i < total; ++i)
    {
        // The first value is the starting gain, not the start plus one step, so the target first
        // appears at index length. From there the exact target is used, because the rounded sum in
        // g may miss it by a few bits.
        values.push_back (i < length ? g : to);
        g += step;
    }
    return values;
}

//==============================================================================
TEST (GainRampTest, CreateSetsTheInitialValuesFromTheHooks)
{
    {
        kvtest::ScopedCountingHooks hooks;
        GainRamp* ramp = GainRamp::create (2);
        ASSERT_NE (ramp, nullptr);
        // A ramp costs a single allocation whatever its channel count, which the allocation count
        // for MidSideGain relies on.
        EXPECT_EQ (hookCounts.allocs, 1);
        EXPECT_EQ (ramp->numChannels, 2);
        EXPECT_EQ (ramp->gain, 1.0f);
        EXPECT_EQ (ramp->step, 0.0f);
        // The target of a fresh ramp differs from its gain of 1, but this has no effect while
        // samplesLeft is 0.
        EXPECT_EQ (ramp->target, 0.0f);
        EXPECT_EQ (ramp->rampLength, 128u);
        EXPECT_EQ (ramp->samplesLeft, 0u);
        GainRamp::destroy (ramp);
        EXPECT_EQ (hookCounts.frees, 1);
    }

    // A channel count above the limit is clamped rather than refused, so create still returns a
    // ramp.
    RampPtr tooMany (GainRamp::create (12));
    EXPECT_EQ (tooMany->numChannels, GainRamp::maxChannels);
}

TEST (GainRampTest, FourSampleRampFromZeroToOne)
{
    RampPtr ramp (GainRamp::create (1));
    // The length has to be set before setTarget, which works out the step from it at once.
    ramp->setRampLength (4);
    ramp->setGain (0.0f);
    ramp->setTarget (1.0f, true);
    // Exact comparison is possible because quarter steps have no rounding in binary. The four ramp
    // samples are 0 to 0.75, and the fifth is the first at the target.
    EXPECT_EQ (processMono (*ramp, Floats (5, 1.0f), { 5 }), (Floats { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f }));
    EXPECT_EQ (ramp->gain, 1.0f);
    EXPECT_FALSE (ramp->isRamping());

    // The first pass left the gain at 1, so without this reset the target would equal the present
    // gain and every output would be 11.
    ramp->setGain (0.0f);
    ramp->setTarget (1.0f, true);
    EXPECT_EQ (processMono (*ramp, Floats (5, 1.0f), { 5 }, true, 10.0f),
               (Floats { 10.0f, 10.25f, 10.5f, 10.75f, 11.0f }));
}

TEST (GainRampTest, BlockSplitsDoNotChangeTheRamp)
{
    // 128-sample ramp over 200 samples, however the blocks fall; 100 + 100 leaves 28 ramp
    // samples for the second block.
    const std::vector<std::vector<uint64_t>> splits {
        { 200 }, { 100, 100 }, { 128, 72 }, { 127, 1, 72 }, { 1, 1, 1, 197 }, { 0, 64, 0, 64, 72 }, { 33, 33, 33, 33, 68 },
    };
    const Floats input (200, 1.0f);
    const Floats expected = expectedRamp (0.2f, 0.9f, 128, 200);

    // Each split adds up to 200. Between them the ramp ends inside a block, exactly on a block
    // edge (128, 72), and after a block holding only its last sample (127, 1, 72). Empty blocks
    // must not use up any ramp samples.
    for (const auto& blocks : splits)
    {
        SCOPED_TRACE (::testing::PrintToString (blocks));
        for (bool add : { false, true })
        {
            RampPtr ramp (GainRamp::create (1));
            ramp->setGain (0.2f);
            ramp->setTarget (0.9f, true);
            // The output starts at 0 here, so adding and overwriting must both match the expected
            // values bit for bit.
            const Floats out = processMono (*ramp, input, blocks, add);
            EXPECT_EQ (out, expected);
            EXPECT_EQ (ramp->gain, 0.9f);
            EXPECT_EQ (ramp->samplesLeft, 0u);
        }
    }

    // Stopping after 100 of the 128 samples shows the state between blocks: 28 samples remain and
    // the gain is near 0.747, not yet at the target.
    RampPtr ramp (GainRamp::create (1));
    ramp->setGain (0.2f);
    ramp->setTarget (0.9f, true);
    processMono (*ramp, Floats (100, 1.0f), { 100 });
    EXPECT_EQ (ramp->samplesLeft, 28u);
    EXPECT_NE (ramp->gain, 0.9f);
}

TEST (GainRampTest, NoStepExceedsTheRampIncrementOnDC)
{
    struct Case
    {
        float from, to;
        uint64_t length;
    };
    const std::vector<Case> cases {
        { 0.0f, 1.0f, 128 }, { 1.0f, 0.0f, 128 }, { 0.3f, 0.31f, 1000 }, { 2.0f, -1.0f, 7 }, { 0.1f, 0.7f, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.from << " -> " << c.to << " over " << c.length);
        RampPtr ramp (GainRamp::create (1));
        ramp->setRampLength (c.length);
        ramp->setGain (c.from);
        ramp->setTarget (c.to, true);
        // The blocks total c.length + 50, leaving 50 samples at the target. In the 7 and 3 sample
        // cases the ramp finishes within the first block of 17.
        const Floats out = processMono (*ramp, Floats (c.length + 50, 1.0f), { 17, c.length + 33 });

        const float maxStep = std::abs (c.to - c.from) / (float) c.length;
        // Rounding error grows with the size of the gains, so the allowance does too: 2 to -1
        // gives 3e-6, while small gains keep the floor of 1e-6.
        const float slack = 1e-6f * std::max (1.0f, std::abs (c.from) + std::abs (c.to));
        EXPECT_EQ (out.front(), c.from);
        EXPECT_EQ (out.back(), c.to);
        for (size_t i = 1; i < out.size(); ++i)
        {
            ASSERT_LE (std::abs (out[i] - out[i - 1]), maxStep + slack) << "at sample " << i;
            // The product is positive when a step moves towards the target, whether the ramp rises
            // or falls, so one check serves both directions. The last step onto the exact target
            // is covered as well.
            ASSERT_GE ((out[i] - out[i - 1]) * (c.to - c.from), -slack) << "direction reversed at " << i;
        }
    }
}

TEST (GainRampTest, TargetEqualToThePresentGainLetsTheRampContinue)
{
    RampPtr ramp (GainRamp::create (1));
    ramp->setRampLength (4);
    ramp->setGain (0.0f);
    ramp->setTarget (1.0f, true);
    EXPECT_EQ (processMono (*ramp, Floats (2, 1.0f), { 2 }), (Floats { 0.0f, 0.25f }));
    // This must hold exactly, because the next call relies on its target being equal to the
    // present gain.
    ASSERT_EQ (ramp->gain, 0.5f);

    ramp->setTarget (0.5f, true);
    // The ramped call changed nothing: two of the four samples remain and the ramp still heads for
    // 1, not 0.5.
    EXPECT_EQ (ramp->samplesLeft, 2u);
    EXPECT_EQ (processMono (*ramp, Floats (3, 1.0f), { 3 }), (Floats { 0.5f, 0.75f, 1.0f }));
}

TEST (GainRampTest, NewTargetReplacesARunningRampFromThePresentGain)
{
    RampPtr ramp (GainRamp::create (1));
    ramp->setRampLength (4);
    ramp->setGain (0.0f);
    ramp->setTarget (1.0f, true);
    processMono (*ramp, Floats (2, 1.0f), { 2 });

    ramp->setTarget (0.0f, true);
    // The new ramp takes the full length again instead of the two samples that were left: (0 -
    // 0.5) / 4 = -0.125.
    EXPECT_EQ (ramp->step, -0.125f);
    EXPECT_EQ (ramp->samplesLeft, 4u);
    EXPECT_EQ (processMono (*ramp, Floats (6, 1.0f), { 6 }), (Floats { 0.5f, 0.375f, 0.25f, 0.125f, 0.0f, 0.0f }));
}

TEST (GainRampTest, JumpsStopARunningRamp)
{
    struct Case
    {
        const char* name;
        void (*change) (GainRamp&);
        float expectedGain;
    };
    const std::vector<Case> cases {
        { "setTarget not ramped", [] (GainRamp& r) { r.setTarget (0.3f, false); }, 0.3f },
        { "setTarget not ramped to the present gain", [] (GainRamp& r) { r.setTarget (0.5f, false); }, 0.5f },
        { "setGain", [] (GainRamp& r) { r.setGain (2.0f); }, 2.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RampPtr ramp (GainRamp::create (1));
        ramp->setRampLength (4);
        ramp->setGain (0.0f);
        ramp->setTarget (1.0f, true);
        // Two of four samples bring the gain to 0.5. The second case then asks for that same value
        // without a ramp, which must stop the movement, unlike the ramped call with an equal
        // target.
        processMono (*ramp, Floats (2, 1.0f), { 2 });

        c.change (*ramp);
        EXPECT_FALSE (ramp->isRamping());
        EXPECT_EQ (ramp->gain, c.expectedGain);
        EXPECT_EQ (processMono (*ramp, Floats (4, 1.0f), { 4 }), Floats (4, c.expectedGain));
    }
}

TEST (GainRampTest, ZeroRampLengthMakesRampedChangesJump)
{
    RampPtr ramp (GainRamp::create (1));
    ramp->setRampLength (0);
    ramp->setTarget (0.25f, true);
    EXPECT_FALSE (ramp->isRamping());
    // The gain jumps from its initial 1 to 0.25 before the first sample, so each 2 becomes 0.5.
    EXPECT_EQ (processMono (*ramp, Floats (3, 2.0f), { 3 }), Floats (3, 0.5f));
}

TEST (GainRampTest, AllChannelsFollowTheSameRamp)
{
    const uint64_t n = 40;
    const Floats expected = expectedRamp (1.0f, 0.0f, 16, n);

    for (int numChannels = 1; numChannels <= GainRamp::maxChannels; ++numChannels)
    {
        SCOPED_TRACE (numChannels);
        RampPtr ramp (GainRamp::create (numChannels));
        ramp->setRampLength (16);
        ramp->setTarget (0.0f, true);

        // Channel ch carries the constant ch + 1; all eight buffers are passed so that a
        // channel beyond the count shows if it is touched.
        std::vector<Floats> in, out;
        for (int ch = 0; ch < GainRamp::maxChannels; ++ch)
        {
            in.emplace_back (n, (float) (ch + 1));
            out.emplace_back (n, -7.0f);
        }
        const float* inPtrs[GainRamp::maxChannels];
        float* outPtrs[GainRamp::maxChannels];
        for (int ch = 0; ch < GainRamp::maxChannels; ++ch)
        {
            inPtrs[ch] = in[(size_t) ch].data();
            outPtrs[ch] = out[(size_t) ch].data();
        }

        // Splitting at 10 leaves 6 ramp samples for the second call. Every channel must start a
        // block from the same gain; if the gain moved on after each channel, the second would
        // begin where the first ended.
        ramp->process (inPtrs, outPtrs, 10);
        const float* inRest[GainRamp::maxChannels];
        float* outRest[GainRamp::maxChannels];
        for (int ch = 0; ch < GainRamp::maxChannels; ++ch)
        {
            inRest[ch] = inPtrs[ch] + 10;
            outRest[ch] = outPtrs[ch] + 10;
        }
        ramp->process (inRest, outRest, n - 10);

        for (int ch = 0; ch < GainRamp::maxChannels; ++ch)
            for (uint64_t i = 0; i < n; ++i)
            {
                // The fill value -7 cannot come from processing, as gains between 0 and 1 on
                // inputs of 1 to 8 never give a negative result.
                const float want = ch < numChannels ? expected[i] * (float) (ch + 1) : -7.0f;
                ASSERT_EQ (out[(size_t) ch][i], want) << "channel " << ch << " sample " << i;
            }
    }
}

TEST (GainRampTest, ProcessesInPlace)
{
    RampPtr ramp (GainRamp::create (2));
    ramp->setRampLength (4);
    ramp->setGain (0.0f);
    ramp->setTarget (1.0f, true);
    Floats left (6, 2.0f), right (6, -1.0f);
    float* buffers[] = { left.data(), right.data() };
    ramp->process (buffers, buffers, 6);
    EXPECT_EQ (left, (Floats { 0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.0f }));
    EXPECT_EQ (right, (Floats { 0.0f, -0.25f, -0.5f, -0.75f, -1.0f, -1.0f }));

    // Constant gain in place, including unity.
    ramp->setGain (1.0f);
    ramp->process (buffers, buffers, 6);
    EXPECT_EQ (left, (Floats { 0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.0f }));
    ramp->setGain (-2.0f);
    // Input and output are the same memory, so each sample becomes x + (-2x) = -x.
    ramp->processAdd (buffers, buffers, 6);
    EXPECT_EQ (left, (Floats { 0.0f, -0.5f, -1.0f, -1.5f, -2.0f, -2.0f }));
}

TEST (GainRampTest, ConstantVariantsIgnoreARunningRamp)
{
    RampPtr ramp (GainRamp::create (1));
    ramp->setGain (0.5f);
    ramp->setTarget (1.0f, true);
    const Floats input { 1.0f, 2.0f, 4.0f };
    Floats out (3, 1.0f);
    const float* in[] = { input.data() };
    float* o[] = { out.data() };

    // Only the present gain of 0.5 is applied, and the 1s already in the output are overwritten.
    // The add variant below then doubles these results.
    ramp->processConstant (in, o, 3);
    EXPECT_EQ (out, (Floats { 0.5f, 1.0f, 2.0f }));
    ramp->processAddConstant (in, o, 3);
    EXPECT_EQ (out, (Floats { 1.0f, 2.0f, 4.0f }));
    // The full default length is still pending, so the constant variants neither advance nor
    // cancel the ramp.
    EXPECT_EQ (ramp->samplesLeft, 128u);
    EXPECT_EQ (ramp->gain, 0.5f);
}

//==============================================================================
// MidSideGain

TEST (MidSideGainTest, CreateMakesTwoUnityRampsOf256)
{
    kvtest::ScopedCountingHooks hooks;
    MidSideGain* stage = MidSideGain::create();
    ASSERT_NE (stage, nullptr);
    // One allocation is for the stage and one for each of its two ramps; destroying the stage must
    // release all three.
    EXPECT_EQ (hookCounts.allocs, 3);
    for (GainRamp* ramp : { stage->mid, stage->side })
    {
        EXPECT_EQ (ramp->numChannels, 1);
        EXPECT_EQ (ramp->gain, 1.0f);
        EXPECT_EQ (ramp->rampLength, 256u);
    }
    stage->setRampLength (32);
    EXPECT_EQ (stage->mid->rampLength, 32u);
    EXPECT_EQ (stage->side->rampLength, 32u);
    MidSideGain::destroy (stage);
    EXPECT_EQ (hookCounts.frees, 3);
}

TEST (MidSideGainTest, WidthPositions)
{
    const Floats left { 1.0f, 0.5f, -2.0f, 0.0f, 0.25f };
    const Floats right { 0.0f, 0.5f, 1.0f, -3.0f, 0.75f };
    Floats sum, diff;
    for (size_t i = 0; i < left.size(); ++i)
    {
        // The inputs are small binary fractions, so sums and differences are exact and the outputs
        // can be compared for equality.
        sum.push_back (left[i] + right[i]);
        diff.push_back (left[i] - right[i]);
    }
    Floats negDiff;
    for (float d : diff)
        negDiff.push_back (-d);

    struct Case
    {
        float width;
        Floats expectedLeft, expectedRight;
    };
    // Width sets the balance between left + right and left - right. At 0.5 both weigh one half,
    // and (l + r) / 2 + (l - r) / 2 gives back l. At 0 only the sum remains, in both channels; at
    // 1 only the difference, with its sign flipped on the right.
    const std::vector<Case> cases {
        { 0.5f, left, right },
        { 0.0f, sum, sum },
        { 1.0f, diff, negDiff },
        { -0.5f, sum, sum },     // limited to 0
        { 3.0f, diff, negDiff }, // limited to 1
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        StagePtr stage (MidSideGain::create());
        // The change must be a jump, because a ramp of 256 samples would hardly move within these
        // five.
        stage->setWidth (c.width, false);
        // The stage works in place, so each case needs fresh copies of the inputs.
        Floats l = left, r = right;
        stage->process (l.data(), r.data(), l.size());
        EXPECT_EQ (l, c.expectedLeft);
        EXPECT_EQ (r, c.expectedRight);
    }
}

TEST (MidSideGainTest, RampedWidthChangeGlidesToTheNewPosition)
{
    StagePtr stage (MidSideGain::create());
    stage->setWidth (0.5f, false);
    stage->setWidth (0.0f, true);
    EXPECT_EQ (stage->mid->target, 1.0f);
    EXPECT_EQ (stage->side->target, 0.0f);
    EXPECT_EQ (stage->mid->samplesLeft, 256u);

    // Left 1, right 0: the output goes from (1, 0) to (1, 1) over 256 samples.
    Floats l (300, 1.0f), r (300, 0.0f);
    stage->process (l.data(), r.data(), 100);
    stage->process (l.data() + 100, r.data() + 100, 200);
    // With this input the left output is the mid gain plus the side gain. One rises from 0.5 to 1
    // while the other falls from 0.5 to 0, so their sum stays at 1 apart from rounding.
    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_NEAR (l[i], 1.0f, 1e-6f) << i;
    EXPECT_EQ (r.front(), 0.0f);
    EXPECT_LE (kvtest::maxStep (r), 1.0f / 256.0f + 1e-6f);
    // The right output is mid minus side, rising by 1/256 per sample. Index 256 is the first past
    // the ramp, where both gains sit exactly on their targets; index 255 is still one step short.
    EXPECT_EQ (r[256], 1.0f);
    EXPECT_EQ (r.back(), 1.0f);
    EXPECT_LT (r[255], 1.0f);
}
} // namespace
