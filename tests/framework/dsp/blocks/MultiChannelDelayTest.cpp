// The multichannel click-free delay: one line per channel, set together.

#include "KvAlloc.h"
#include "MultiChannelDelay.h"

#include "DspTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
using Floats = std::vector<float>;

// A negative failAfter turns failures off; otherwise it is the number of allocations that succeed
// before failingAlloc starts refusing.
int allocCalls = 0, freeCalls = 0, failAfter = -1;

void* failingAlloc (size_t size)
{
    if (failAfter >= 0 && allocCalls >= failAfter)
        return nullptr;
    // A refused request returns before this line, so allocCalls counts blocks handed out and can
    // be compared directly with freeCalls. It also stays at the limit, so further requests are
    // refused too.
    ++allocCalls;
    return std::malloc (size);
}

void countingFree (void* memory)
{
    // Counts the call whatever the pointer is, so a free of a null pointer would upset the balance
    // as well.
    ++freeCalls;
    std::free (memory);
}

using DelayPtr = kvtest::DestroyPtr<MultiChannelDelay>;

class MultiChannelDelayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        allocCalls = freeCalls = 0;
        failAfter = -1;
    }
    // Takes the counting hooks out again, even after a failed assertion, so that they do not stay
    // installed for the next test.
    void TearDown() override { kvSetAllocHooks (nullptr, nullptr, nullptr); }

    /** Channel ch carries (ch + 1) * 1000 + t, so every sample tells its channel and time. */
    static std::vector<Floats> signal (int numChannels, size_t n)
    {
        std::vector<Floats> x ((size_t) numChannels, Floats (n));
        // Channel 0 starts at 10000 and channel 1 at 20000, so with the lengths used here no value
        // occurs in two channels and none is zero. Float holds these whole numbers exactly, which
        // permits exact comparison.
        for (int ch = 0; ch < numChannels; ++ch)
            for (size_t t = 0; t < n; ++t)
                x[(size_t) ch][t] = (float) ((ch + 1) * 10000 + (int) t);
        return x;
    }

    // Takes the buffers by value and processes that copy in place, leaving the caller's input
    // intact for comparison. There must be at least one channel, the others must be as long as the
    // first, and block must not be 0 or the loop would not advance.
    static std::vector<Floats> run (MultiChannelDelay& delay, std::vector<Floats> buffers, uint64_t block)
    {
        const size_t n = buffers[0].size();
        for (size_t pos = 0; pos < n; pos += block)
        {
            std::vector<float*> ptrs;
            for (auto& b : buffers)
                ptrs.push_back (b.data() + pos);
            // The last block is cut to what remains: 300 samples in blocks of 64 give four full
            // blocks and one of 44.
            delay.process (ptrs.data(), ptrs.data(), std::min<uint64_t> (block, n - pos));
        }
        return buffers;
    }
};

TEST_F (MultiChannelDelayTest, CreateMakesOneLinePerChannel)
{
    DelayPtr delay (MultiChannelDelay::create (3, 1000));
    ASSERT_NE (delay, nullptr);
    EXPECT_EQ (delay->numChannels, 3);
    for (int ch = 0; ch < 3; ++ch)
    {
        const DelayLine* line = delay->lines[ch];
        ASSERT_NE (line, nullptr);
        EXPECT_EQ (line->maxDelay, 1000u);
        EXPECT_EQ (line->size, 1024);
        EXPECT_EQ (line->fadeLen, 256u);
        EXPECT_EQ (line->delay, 0u);
        // Compares with the earlier lines, so each pair is checked once; two lines sharing a ring
        // would mix their channels.
        for (int other = 0; other < ch; ++other)
            EXPECT_NE (line->ring, delay->lines[other]->ring);
    }

    DelayPtr minimal (MultiChannelDelay::create (1, 0));
    EXPECT_EQ (minimal->lines[0]->size, 2);
}

TEST_F (MultiChannelDelayTest, EveryChannelIsDelayedByItsOwnLine)
{
    for (bool inPlaceCopy : { false, true })
    {
        DelayPtr delay (MultiChannelDelay::create (4, 500));
        delay->setDelay (37, false);
        const std::vector<Floats> input = signal (4, 2000);
        std::vector<Floats> out;
        if (inPlaceCopy)
        {
            out = run (*delay, input, 64);
        }
        else
        {
            out.assign (4, Floats (2000, 0.0f));
            const float* in[4];
            float* o[4];
            for (int ch = 0; ch < 4; ++ch)
            {
                in[ch] = input[(size_t) ch].data();
                o[ch] = out[(size_t) ch].data();
            }
            delay->process (in, o, 2000);
        }
        // The first 37 samples come from the still empty ring; after that, channel 0 sample 37
        // must be input sample 0, which is 10000.
        for (size_t ch = 0; ch < 4; ++ch)
            for (size_t t = 0; t < 2000; ++t)
                ASSERT_EQ (out[ch][t], t < 37 ? 0.0f : input[ch][t - 37]) << "channel " << ch << " sample " << t;
    }
}

TEST_F (MultiChannelDelayTest, SettersReachEveryLine)
{
    DelayPtr delay (MultiChannelDelay::create (3, 1000));
    delay->setFadeLength (64);
    delay->setDelay (5000, true);
    for (int ch = 0; ch < 3; ++ch)
    {
        const DelayLine* line = delay->lines[ch];
        EXPECT_EQ (line->fadeLen, 64u);
        // The request of 5000 is limited to the maximum of 1000, and it stays pending because
        // nothing has been processed yet.
        EXPECT_EQ (line->requestedDelay, 1000u);
        EXPECT_EQ (line->changePending, 1);
        EXPECT_EQ (line->fadeOnChange, 1);
    }

    run (*delay, signal (3, 10), 10);
    // A fade lasts twice the fade length, 2 * 64 = 128 samples, and ten of them have been
    // processed.
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_EQ (delay->lines[ch]->fadeRemaining, 128u - 10u);

    delay->setDelay (20, false);
    run (*delay, signal (3, 200), 200); // the fade finishes; the jump waits for the next block
    run (*delay, signal (3, 1), 1);
    for (int ch = 0; ch < 3; ++ch)
    {
        EXPECT_EQ (delay->lines[ch]->delay, 20u);
        EXPECT_EQ (delay->lines[ch]->fadeOnChange, 0);
    }
}

TEST_F (MultiChannelDelayTest, ClearZeroesEveryLine)
{
    DelayPtr delay (MultiChannelDelay::create (2, 100));
    delay->setDelay (50, false);
    run (*delay, signal (2, 300), 64);
    delay->clear();
    // The input is silent, so a nonzero output could come only from the ring. Without the clear, a
    // delay of 50 would replay the last 50 samples, starting with 10250 on channel 0.
    const std::vector<Floats> out = run (*delay, std::vector<Floats> (2, Floats (50, 0.0f)), 50);
    for (const auto& channel : out)
        for (float s : channel)
            ASSERT_EQ (s, 0.0f);
}

TEST_F (MultiChannelDelayTest, DestroyReturnsEveryBlock)
{
    kvSetAllocHooks (failingAlloc, countingFree, nullptr);
    MultiChannelDelay* delay = MultiChannelDelay::create (3, 100);
    ASSERT_NE (delay, nullptr);
    // Record, line array, and a record and a ring per line.
    EXPECT_EQ (allocCalls, 2 + 3 * 2);
    // Destroyed by hand rather than through DelayPtr, so that the frees are counted before the
    // comparison.
    MultiChannelDelay::destroy (delay);
    EXPECT_EQ (freeCalls, allocCalls);
}

TEST_F (MultiChannelDelayTest, FailedCreateFreesWhatItObtained)
{
    kvSetAllocHooks (failingAlloc, countingFree, nullptr);
    // Creation takes eight blocks, so limits 0 to 7 refuse each of them in turn. With limit 3,
    // three blocks are obtained, the fourth is refused and three frees are expected.
    for (int limit = 0; limit < 2 + 3 * 2; ++limit)
    {
        SCOPED_TRACE (limit);
        allocCalls = freeCalls = 0;
        failAfter = limit;
        EXPECT_EQ (MultiChannelDelay::create (3, 100), nullptr);
        EXPECT_EQ (freeCalls, allocCalls);
    }
}
} // namespace
