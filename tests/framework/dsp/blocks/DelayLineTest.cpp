// The single-channel delay with click-free delay changes.

#include "DelayLine.h"

#include "DspTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using Floats = std::vector<float>;

using LinePtr = kvtest::DestroyPtr<DelayLine>;
using kvtest::hookCounts;

// The caller owns the result, so a line lasts until the end of the test scope or loop pass that
// made it.
LinePtr makeLine (uint64_t maxDelay)
{
    LinePtr line (DelayLine::create (maxDelay));
    EXPECT_NE (line, nullptr);
    return line;
}

/** input through the line in blocks that repeat the given sizes. */
Floats run (DelayLine& line, const Floats& input, const std::vector<uint64_t>& blocks, bool inPlace = false)
{
    // The -99 filler differs from what the tests expect, so a sample that process leaves unwritten
    // shows up as a mismatch. In place, the buffer starts as a copy of the input and is then read
    // and overwritten block by block.
    Floats out (input.size(), -99.0f);
    if (inPlace)
        out = input;
    uint64_t pos = 0;
    // The sizes are used in a cycle until the input is used up: { 1, 599 } over 800 samples gives
    // 1, 599, 1 and 199. For non-empty input the list needs at least one size above 0, because pos
    // must advance for the loop to end.
    for (size_t b = 0; pos < input.size(); ++b)
    {
        // The last block is cut to what is left. 6000 samples in blocks of 37 end with a block of
        // 6.
        const uint64_t n = std::min<uint64_t> (blocks[b % blocks.size()], input.size() - pos);
        line.process (inPlace ? out.data() + pos : input.data() + pos, out.data() + pos, n);
        pos += n;
    }
    return out;
}

/** 1, 2, 3, ...: every sample tells which input it came from. */
Floats counting (size_t n, float first = 1.0f)
{
    // Whole numbers of this size are exact in float, so a plain delay can be compared with ==.
    // With the default start, x[i] is i + 1.
    Floats x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = first + (float) i;
    return x;
}

//==============================================================================
TEST (DelayLineTest, NextPowerOfTwo)
{
    // Powers of two map to themselves and 0 gives 1. The 1 << 40 case needs the full 64-bit width,
    // as a 32-bit intermediate would lose it.
    const std::vector<std::pair<uint64_t, uint64_t>> cases {
        { 0, 1 }, { 1, 1 }, { 2, 2 }, { 3, 4 }, { 1000, 1024 }, { 1024, 1024 }, { 1025, 2048 }, { uint64_t { 1 } << 40, uint64_t { 1 } << 40 },
    };
    for (const auto& [n, expected] : cases)
        EXPECT_EQ (nextPowerOfTwo (n), expected) << n;
}

TEST (DelayLineTest, RingIsThePowerOfTwoAboveTheMaximumDelay)
{
    struct Case
    {
        uint64_t requested, maxDelay;
        int32_t size;
    };
    // The size is strictly above the maximum delay, because a delay of D spans D + 1 slots with
    // the current sample counted: 1023 fits in 1024, but 1024 needs 2048. A request of 0 is raised
    // to a maximum of 1.
    const std::vector<Case> cases {
        { 0, 1, 2 }, { 1, 1, 2 }, { 2, 2, 4 }, { 1000, 1000, 1024 }, { 1023, 1023, 1024 }, { 1024, 1024, 2048 },
    };

    // Declared before the lines, so each line is destroyed while the hooks object still exists.
    kvtest::ScopedCountingHooks hooks (kvtest::dirtyAlloc);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.requested);
        LinePtr line = makeLine (c.requested);
        EXPECT_EQ (line->maxDelay, c.maxDelay);
        EXPECT_EQ (line->size, c.size);
        // A power-of-two size lets the mask wrap a position: with size 1024, 1024 & 1023 is 0.
        EXPECT_EQ (line->mask, c.size - 1);
        EXPECT_EQ (line->delay, 0u);
        EXPECT_EQ (line->fadeLen, 256u);
        EXPECT_EQ (line->writePos, 0u);
        EXPECT_EQ (line->readPos, 0u);
        EXPECT_EQ (line->fadeRemaining, 0u);
        EXPECT_EQ (line->changePending, 0);
        // The first outputs of a delayed line come from slots that no input has reached yet, so
        // the ring must start at zero for them to be silent.
        EXPECT_TRUE (std::all_of (line->ring, line->ring + line->size, [] (float s) { return s == 0.0f; }));
    }
}

TEST (DelayLineTest, RecordAndRingComeFromTheHooks)
{
    kvtest::ScopedCountingHooks hooks (kvtest::dirtyAlloc);
    // A raw pointer is used so that destroy can be called by hand and its frees counted at a known
    // point.
    DelayLine* line = DelayLine::create (100);
    ASSERT_NE (line, nullptr);
    // One allocation is the record, the other its ring; destroy has to give back both.
    EXPECT_EQ (hookCounts.allocs, 2);
    DelayLine::destroy (line);
    EXPECT_EQ (hookCounts.frees, 2);

    // Here the record is on the stack, so init allocates the ring alone and freeRing, not destroy,
    // releases it. The counters run on from the first half: 2 + 1 = 3 for each.
    DelayLine local;
    ASSERT_TRUE (local.init (10));
    EXPECT_EQ (local.size, 16);
    local.freeRing();
    EXPECT_EQ (local.ring, nullptr);
    EXPECT_EQ (hookCounts.allocs, 3);
    EXPECT_EQ (hookCounts.frees, 3);
}

TEST (DelayLineTest, ImpulsesComeOutExactlyTheDelayLater)
{
    struct Case
    {
        uint64_t maxDelay, requested, expectedDelay, block;
    };
    // The cases cover no delay, the full maximum, a request above it (1500 becomes 1000), the
    // smallest ring, and blocks both shorter and longer than the delay.
    const std::vector<Case> cases {
        { 1000, 0, 0, 64 },   { 1000, 1, 1, 64 },     { 1000, 100, 100, 64 }, { 1000, 1000, 1000, 37 },
        { 1023, 1023, 1023, 1 }, { 16, 5, 5, 3 },     { 1000, 1500, 1000, 128 }, { 1, 1, 1, 5 },
    };

    for (const auto& c : cases)
    {
        for (bool inPlace : { false, true })
        {
            SCOPED_TRACE (::testing::Message() << "max " << c.maxDelay << " delay " << c.requested << " block "
                                               << c.block << (inPlace ? " in place" : ""));
            LinePtr line = makeLine (c.maxDelay);
            line->setDelay (c.requested);
            // The request is already clamped when setDelay returns. The delay in use is checked
            // only after the run, since process is what adopts it.
            EXPECT_EQ (line->requestedDelay, c.expectedDelay);

            // The second impulse arrives after the ring has wrapped several times.
            Floats input (6000, 0.0f);
            input[3] = 1.0f;
            input[4000] = -0.5f;
            const Floats out = run (*line, input, { c.block }, inPlace);
            EXPECT_EQ (line->delay, c.expectedDelay);

            Floats expected (input.size(), 0.0f);
            expected[3 + c.expectedDelay] = 1.0f;
            expected[4000 + c.expectedDelay] = -0.5f;
            // Exact equality holds because an unfaded delay copies samples without any gain. With
            // a delay of 1000 the impulses land at 1003 and 5000.
            EXPECT_EQ (out, expected);
        }
    }
}

TEST (DelayLineTest, ClampDelay)
{
    LinePtr line = makeLine (500);
    EXPECT_EQ (line->clampDelay (0), 0u);
    EXPECT_EQ (line->clampDelay (499), 499u);
    EXPECT_EQ (line->clampDelay (500), 500u);
    EXPECT_EQ (line->clampDelay (501), 500u);
    // The faded request goes through the same clamp as setDelay.
    line->setDelayFaded (9999);
    EXPECT_EQ (line->requestedDelay, 500u);
}

//==============================================================================
// Faded changes

struct FadeCase
{
    // Delays and fade length are in samples. fadeLen is the length of one half, so a change from a
    // non-zero delay takes 2 * fadeLen samples in total.
    uint64_t from, to, fadeLen;
    std::vector<uint64_t> blocks;
};

// GoogleTest finds this by its name and argument type, which lets PrintToString show a case
// readably in the traces.
void PrintTo (const FadeCase& c, std::ostream* os)
{
    *os << c.from << " -> " << c.to << " fade " << c.fadeLen << " blocks " << ::testing::PrintToString (c.blocks);
}

/** A line at `from`, warmed up with input, then asked for a faded change to `to`; returns
    the output from the block where the change starts. */
Floats fadedChange (const FadeCase& c, const Floats& input, size_t warmUp)
{
    // The line holds up to 1000 samples, which bounds from and to. The first delay is set before
    // any input, so it applies from the first warm-up block; the faded request comes between
    // blocks, so the fade begins at sample 0 of the returned output.
    LinePtr line = makeLine (1000);
    line->setFadeLength (c.fadeLen);
    line->setDelay (c.from);
    const Floats head (input.begin(), input.begin() + (long) warmUp);
    run (*line, head, { 64 });
    line->setDelayFaded (c.to);

    const Floats tail (input.begin() + (long) warmUp, input.end());
    return run (*line, tail, c.blocks);
}

TEST (DelayLineTest, FadedChangeFallsToSilenceThenFadesInTheNewDelay)
{
    // The splits put block edges at awkward places. { 256, 256, 88 } ends blocks exactly where
    // each half ends, while { 255, 2, 343 } has one block holding the last fade-out sample and the
    // first fade-in sample.
    const std::vector<FadeCase> cases {
        { 100, 200, 256, { 600 } },       { 100, 200, 256, { 1, 599 } },  { 100, 200, 256, { 256, 256, 88 } },
        { 100, 200, 256, { 100, 200 } },  { 100, 200, 256, { 255, 2, 343 } }, { 100, 200, 256, { 7 } },
        { 200, 100, 64, { 50 } },         { 200, 0, 256, { 128 } },        { 1, 1000, 32, { 3 } },
    };
    // The warm-up exceeds the longest delay, 1000, so the history is full and input[t - c.to]
    // never goes below index 0.
    const size_t warmUp = 1200;
    const Floats input = counting (2000);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::PrintToString (c));
        const Floats out = fadedChange (c, input, warmUp);
        const float len = (float) c.fadeLen;
        // For 100 to 200 over 256, the gain is 1 at k = 0 and 1/256 at k = 255 on the old delay.
        // It is 0 at k = 256 and 255/256 at k = 511 on the new one, then full from k = 512. The
        // two delays are never mixed.
        for (size_t k = 0; k < out.size(); ++k)
        {
            const size_t t = warmUp + k;
            float expected;
            if (k < c.fadeLen)
                expected = input[t - c.from] * ((len - (float) k) / len);
            else if (k < 2 * c.fadeLen)
                expected = input[t - c.to] * ((float) (k - c.fadeLen) / len);
            else
                expected = input[t - c.to];
            ASSERT_FLOAT_EQ (out[k], expected) << "sample " << k;
        }
    }
}

TEST (DelayLineTest, FadeFromZeroDelayStartsTheNewDelayFromSilence)
{
    // The direct signal fades out, then 100 samples of silence, then the delayed signal
    // fades in: the history from before the change was never buffered.
    for (const auto& blocks : std::vector<std::vector<uint64_t>> { { 800 }, { 64 }, { 255, 1, 1, 99, 444 } })
    {
        SCOPED_TRACE (::testing::PrintToString (blocks));
        // The fade-in starts 100 samples after the fade-out ends, at 256 + 100 = 356, and is
        // complete at 356 + 256 = 612. The third split places block edges exactly at 256 and 356.
        const FadeCase c { 0, 100, 256, blocks };
        const Floats out = fadedChange (c, Floats (1500, 1.0f), 700);
        for (size_t k = 0; k < out.size(); ++k)
        {
            float expected = 1.0f;
            if (k < 256)
                expected = (256.0f - (float) k) / 256.0f;
            else if (k < 356)
                expected = 0.0f;
            else if (k < 612)
                expected = (float) (k - 356) / 256.0f;
            ASSERT_FLOAT_EQ (out[k], expected) << "sample " << k;
        }
    }
}

TEST (DelayLineTest, FadedChangeStepsNoFasterThanTheFade)
{
    // DC in: a fade that happens at all must dip to silence, and no step may exceed one
    // fade increment.
    const std::vector<FadeCase> cases {
        { 100, 200, 256, { 61 } }, { 0, 100, 256, { 64 } },   { 200, 0, 256, { 100 } },
        { 100, 50, 100, { 7 } },   { 300, 10, 37, { 512 } }, { 0, 1000, 1000, { 333 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::PrintToString (c));
        // With a constant 1 as input and a full history, the output is the fade gain itself. 4900
        // samples remain after the warm-up, enough for the longest case: 1000 out, 1000 silent and
        // 1000 in.
        const Floats out = fadedChange (c, Floats (6000, 1.0f), 1100);
        const float increment = 1.0f / (float) c.fadeLen;

        EXPECT_EQ (out.front(), 1.0f);
        // This rules out a line that ignores the request: it would stay at 1 and pass the step
        // check below.
        EXPECT_LE (*std::min_element (out.begin(), out.end()), increment + 1e-5f);
        EXPECT_EQ (out.back(), 1.0f);
        for (size_t k = 1; k < out.size(); ++k)
            ASSERT_LE (std::abs (out[k] - out[k - 1]), increment + 1e-5f) << "sample " << k;
    }
}

TEST (DelayLineTest, SetDelayAfterSetDelayFadedJumps)
{
    LinePtr line = makeLine (1000);
    line->setDelay (100);
    const Floats input = counting (2000);
    const Floats head (input.begin(), input.begin() + 1200);
    run (*line, head, { 64 });

    // Both requests arrive before the next block. The later one replaces the delay and also
    // cancels the fade, so the first output is input[900], at full gain.
    line->setDelayFaded (200);
    line->setDelay (300);
    const Floats tail (input.begin() + 1200, input.end());
    const Floats out = run (*line, tail, { 64 });
    EXPECT_EQ (line->delay, 300u);
    for (size_t k = 0; k < out.size(); ++k)
        ASSERT_EQ (out[k], input[1200 + k - 300]) << k;
}

TEST (DelayLineTest, ChangeRequestedDuringAFadeWaitsForTheNextBlockAfterIt)
{
    LinePtr line = makeLine (1000);
    line->setFadeLength (16);
    line->setDelay (100);
    // Only the counters matter in this test, so the buffer is processed in place and its old
    // output is fed back in.
    Floats buf (64, 1.0f);
    line->process (buf.data(), buf.data(), 64);

    line->setDelayFaded (200);
    line->process (buf.data(), buf.data(), 20);
    // A fade of 16 takes 32 samples both ways, and 20 are done. The steps below rely on being
    // inside the fade, hence the ASSERT.
    ASSERT_EQ (line->fadeRemaining, 12u);

    line->setDelayFaded (50);
    // The remaining 12 samples finish the fade and the other 18 run at delay 200. A pending change
    // is picked up only at the start of a block, so the request for 50 still waits.
    line->process (buf.data(), buf.data(), 30); // the fade ends inside this block
    EXPECT_EQ (line->delay, 200u);
    EXPECT_EQ (line->fadeRemaining, 0u);
    EXPECT_EQ (line->changePending, 1);

    // One sample is enough to start the second fade: 32 - 1 = 31 remain.
    line->process (buf.data(), buf.data(), 1);
    EXPECT_EQ (line->changePending, 0);
    EXPECT_EQ (line->fadeTarget, 50u);
    EXPECT_EQ (line->fadeRemaining, 31u);
}

TEST (DelayLineTest, ChangesThatDoNotFade)
{
    struct Case
    {
        const char* name;
        uint64_t fadeLen, request;
    };
    // The same delay clears the request; a fade length of 0 makes a faded change jump.
    const std::vector<Case> cases { { "same delay", 256, 100 }, { "fade length 0", 0, 250 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LinePtr line = makeLine (1000);
        line->setFadeLength (c.fadeLen);
        line->setDelay (100);
        const Floats input = counting (1500);
        run (*line, Floats (input.begin(), input.begin() + 1100), { 64 });

        line->setDelayFaded (c.request);
        // Exact comparison from the first sample shows that no gain was applied, neither for the
        // unchanged delay nor for the jump.
        const Floats out = run (*line, Floats (input.begin() + 1100, input.end()), { 64 });
        EXPECT_EQ (line->changePending, 0);
        EXPECT_EQ (line->delay, c.request);
        for (size_t k = 0; k < out.size(); ++k)
            ASSERT_EQ (out[k], input[1100 + k - c.request]) << k;
    }
}

TEST (DelayLineTest, ClearSilencesTheHistory)
{
    LinePtr line = makeLine (100);
    line->setDelay (10);
    run (*line, Floats (50, 1.0f), { 50 });
    // Only the history goes; the delay of 10 stays. The next 10 outputs are therefore 0 instead of
    // the old 1s, and then the 2s arrive.
    line->clear();
    const Floats out = run (*line, Floats (20, 2.0f), { 20 });
    for (size_t k = 0; k < out.size(); ++k)
        EXPECT_EQ (out[k], k < 10 ? 0.0f : 2.0f) << k;
}

TEST (DelayLineTest, RestartBehavesAsANewLine)
{
    // Restarted mid-fade, with a change pending and history in the ring, the line then gives
    // what a new line gives for the same requests and input.
    const Floats input = counting (900);
    for (bool fadeAfter : { false, true })
    {
        SCOPED_TRACE (fadeAfter);
        LinePtr used = makeLine (300);
        used->setFadeLength (40);
        used->setDelay (120);
        run (*used, Floats (500, 3.0f), { 64 });
        used->setDelayFaded (250);
        // The whole change takes 80 samples, so after 30 the line is still fading out.
        run (*used, Floats (30, 3.0f), { 30 }); // inside the fade
        used->setDelayFaded (10);               // waits for the fade
        used->restart();

        LinePtr fresh = makeLine (300);
        // Only the new line gets its fade length here. The restarted one must have kept its 40, or
        // the faded pass would differ.
        fresh->setFadeLength (40);
        for (DelayLine* line : { used.get(), fresh.get() })
        {
            // A faded request also depends on the delay it starts from, so this pass shows that
            // restart drops the old delay of 120 as well.
            if (fadeAfter)
                line->setDelayFaded (70);
            else
                line->setDelay (70);
        }
        EXPECT_EQ (run (*used, input, { 33 }), run (*fresh, input, { 33 }));
    }
}
} // namespace
