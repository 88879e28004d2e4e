// The windowed mean-square meter: 30 ms segments, a 300 ms window that moves per segment, each
// completed segment announced to one read on another thread.

#include "LevelMeters.h"
#include "KvAlloc.h"
#include "HandoverTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
using Floats = std::vector<float>;

const double pi = 3.14159265358979323846;

Floats sine (float amplitude, size_t n, double period = 48.0)
{
    Floats x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = amplitude * (float) std::sin (2.0 * pi * (double) i / period);
    return x;
}

/** One channel fed in blocks of the given size. */
void feed (RmsMeter& meter, const Floats& x, uint64_t block, bool wholeBlocks = false)
{
    for (size_t pos = 0; pos < x.size(); pos += block)
    {
        const float* ptr = x.data() + pos;
        const uint64_t n = std::min<uint64_t> (block, x.size() - pos);
        if (wholeBlocks)
            meter.processWholeBlock (&ptr, n);
        else
            meter.process (&ptr, n);
    }
}

class RmsMeterTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (meter.init (48000.0f, 1)); }
    void TearDown() override { meter.free(); }

    /** The reading, or NAN when there is none. */
    float read()
    {
        float dB = NAN;
        return meter.readDb (&dB) ? dB : NAN;
    }

    RmsMeter meter;
    static constexpr size_t seg = 1440; // 30 ms at 48 kHz
};

TEST_F (RmsMeterTest, SegmentLengthFollowsTheSampleRate)
{
    struct Case
    {
        float sampleRate;
        int32_t segmentLen;
    };
    const std::vector<Case> cases { { 44100.0f, 1323 }, { 48000.0f, 1440 }, { 96000.0f, 2880 },
                                    { 22050.0f, 661 },  { 11025.0f, 330 },  { 192000.0f, 5760 } };
    for (const auto& c : cases)
    {
        RmsMeter m;
        ASSERT_TRUE (m.init (c.sampleRate, 2));
        EXPECT_EQ (m.segmentLen, c.segmentLen) << c.sampleRate;
        EXPECT_EQ (m.windowMs, 300);
        EXPECT_EQ (m.segmentMs, 30);
        EXPECT_EQ (m.numSegments, 11);
        EXPECT_EQ (m.curSegment, 0);
        EXPECT_EQ (m.filledSegments, 0);
        m.free();
    }
}

TEST_F (RmsMeterTest, FirstReadingWhenTheFirstSegmentCloses)
{
    // Whatever the block size, a reading exists from the 1440th sample on, not before; a
    // block ending exactly on the boundary closes the segment in the same call.
    for (uint64_t block : { 1u, 7u, 160u, 1440u, 1439u, 5000u })
    {
        SCOPED_TRACE (block);
        meter.clear();
        const Floats x = sine (1.0f, seg - 1);
        feed (meter, x, block);
        EXPECT_TRUE (std::isnan (read()));

        const float last = 0.0f;
        const float* ptr = &last;
        meter.process (&ptr, 1);
        EXPECT_NEAR (read(), -3.0103f, 1e-3f);
        EXPECT_EQ (meter.segmentPos, 0);
    }
}

TEST_F (RmsMeterTest, KnownSignalsInAnyBlockSize)
{
    struct Case
    {
        const char* name;
        Floats signal;
        float dB;
    };
    const size_t len = 20 * seg;
    const std::vector<Case> cases {
        { "full-scale sine", sine (1.0f, len), -3.0103f },
        { "half-scale sine", sine (0.5f, len), -9.0309f },
        { "slow full-scale sine", sine (1.0f, len, 480.0), -3.0103f },
        { "dc", Floats (len, -0.25f), -12.0412f },
        { "silence", Floats (len, 0.0f), -200.0f },
        { "below the floor", Floats (len, 1e-11f), -200.0f },
    };

    for (uint64_t block : { 1u, 7u, 480u, 1440u, 4097u })
    {
        RmsMeter m;
        ASSERT_TRUE (m.init (48000.0f, (int) cases.size()));
        std::vector<const float*> ptrs (cases.size());
        for (size_t pos = 0; pos < len; pos += block)
        {
            for (size_t ch = 0; ch < cases.size(); ++ch)
                ptrs[ch] = cases[ch].signal.data() + pos;
            m.process (ptrs.data(), std::min<uint64_t> (block, len - pos));

            // Every completed segment gives a reading of the same level.
            Floats dB (cases.size());
            if (! m.readDb (dB.data()))
                continue;
            for (size_t ch = 0; ch < cases.size(); ++ch)
                ASSERT_NEAR (dB[ch], cases[ch].dB, 1e-3f) << cases[ch].name << ", blocks of " << block << ", at " << pos;
        }
        EXPECT_EQ (m.filledSegments, 10);
        m.free();
    }
}

TEST_F (RmsMeterTest, WindowCoversTheLastTenCompletedSegments)
{
    // Two silent segments, then one at full-scale dc: the average runs over the three that exist.
    feed (meter, Floats (2 * seg, 0.0f), 100);
    EXPECT_EQ (read(), -200.0f);
    feed (meter, Floats (seg, 1.0f), 100);
    EXPECT_NEAR (read(), 10.0f * std::log10 (1.0f / 3.0f), 1e-4f);

    // Fill the window with dc, then let silence slide in one segment at a time.
    feed (meter, Floats (10 * seg, 1.0f), 333);
    EXPECT_NEAR (read(), 0.0f, 1e-4f);
    for (int k = 1; k <= 10; ++k)
    {
        // The part of a segment being filled never counts.
        feed (meter, Floats (seg - 1, 0.0f), seg);
        EXPECT_TRUE (std::isnan (read()));
        feed (meter, Floats (1, 0.0f), 1);
        const float expected = k < 10 ? 10.0f * std::log10 ((10.0f - (float) k) / 10.0f) : -200.0f;
        EXPECT_NEAR (read(), expected, 1e-4f) << k;
    }
}

TEST_F (RmsMeterTest, ReadingResetsOnlyTheNewSegmentCount)
{
    feed (meter, sine (1.0f, seg), seg);
    EXPECT_NEAR (read(), -3.0103f, 1e-3f);
    EXPECT_TRUE (std::isnan (read())); // nothing new
    feed (meter, sine (0.0f, seg / 2), seg);
    EXPECT_TRUE (std::isnan (read()));
    feed (meter, sine (0.0f, seg / 2), seg);
    EXPECT_NEAR (read(), -6.0206f, 1e-3f); // half the window is silence now
    EXPECT_EQ (meter.newSegments, 0);
    EXPECT_EQ (meter.filledSegments, 2);
}

TEST (RmsMeterHandover, ASegmentCompletedWhileTheEditorReadsIsAnnouncedToALaterRead)
{
    // At 34 Hz a segment is one sample, so the audio thread completes segments as often as it
    // can: a silent one and then one of power k for the k-th mark at a time. The window then
    // holds the last five marks, its sum 5 k - 5, which names the mark it ends with. A reader
    // on another thread reads without pause; each mark's window reaches a read, also when its
    // segment completes while an earlier read sums the window.
    RmsMeter m;
    ASSERT_TRUE (m.init (34.0f, 1));
    ASSERT_EQ (m.segmentLen, 1);
    std::atomic<int> written { 0 };
    const auto play = [&] (int k)
    {
        const float x[2] = { 0.0f, std::sqrt ((float) k + 1.0f) };
        const float* ptr = x;
        m.process (&ptr, 2);
    };
    for (int k = 1; k <= 8; ++k)
        play (k);
    float dB = 0.0f;
    ASSERT_TRUE (m.readDb (&dB));
    EXPECT_NEAR (std::pow (10.0, dB / 10.0) * 10.0, 5.0 * 8 - 5, 1e-3);

    int reported = 8;
    const int marks = 10000;
    const int reads = kvtest::marksReported (
        marks,
        [&]
        {
            const int k = written.load() + 1;
            written.store (k);
            play (k + 8);
        },
        [&]
        {
            float level = 0.0f;
            if (! m.readDb (&level))
                return false;
            const double sum = std::pow (10.0, level / 10.0) * 10.0;
            const int k = (int) std::lround ((sum + 5.0) / 5.0);
            if (k != written.load() + 8 || k <= reported || std::abs (sum - (5.0 * k - 5.0)) > 0.5)
                return false;
            reported = k;
            return true;
        });
    EXPECT_EQ (reads, marks);
    m.free();
}

TEST_F (RmsMeterTest, ClearEmptiesTheWindowButKeepsItsPosition)
{
    feed (meter, Floats (3 * seg + 100, 1.0f), 256);
    const int32_t position = meter.curSegment;
    meter.clear();
    EXPECT_EQ (meter.curSegment, position);
    EXPECT_EQ (meter.filledSegments, 0);
    EXPECT_EQ (meter.segmentPos, 0);
    EXPECT_TRUE (std::isnan (read()));

    feed (meter, Floats (seg, 0.5f), 256);
    EXPECT_NEAR (read(), -6.0206f, 1e-4f); // nothing of the loud past
}

TEST_F (RmsMeterTest, WholeBlocksMatchProcess)
{
    RmsMeter reference;
    ASSERT_TRUE (reference.init (48000.0f, 1));
    const Floats x = sine (0.7f, 25 * seg, 101.0);
    for (uint64_t block : { 480u, 1440u, 288u })
    {
        SCOPED_TRACE (block);
        meter.clear();
        reference.clear();
        for (size_t pos = 0; pos < x.size(); pos += block)
        {
            const float* ptr = x.data() + pos;
            meter.processWholeBlock (&ptr, block);
            reference.process (&ptr, block);
            float a = 0.0f, b = 0.0f;
            const bool readA = meter.readDb (&a), readB = reference.readDb (&b);
            ASSERT_EQ (readA, readB) << pos;
            ASSERT_EQ (a, b) << pos;
        }
    }
    reference.free();

    // A block that does not fill the segment exactly leaves it open.
    meter.clear();
    const Floats part (1000, 1.0f);
    const float* ptr = part.data();
    meter.processWholeBlock (&ptr, 1000);
    meter.processWholeBlock (&ptr, 1000);
    EXPECT_EQ (meter.segmentPos, 2000);
    EXPECT_EQ (meter.newSegments, 0);
}

int allocCalls = 0, freeCalls = 0;

void* countingAlloc (size_t size)
{
    ++allocCalls;
    return std::malloc (size);
}

void countingFree (void* memory)
{
    ++freeCalls;
    std::free (memory);
}

TEST_F (RmsMeterTest, MemoryComesFromTheHooks)
{
    allocCalls = freeCalls = 0;
    kvSetAllocHooks (countingAlloc, countingFree, nullptr);
    RmsMeter m;
    ASSERT_TRUE (m.init (44100.0f, 3));
    EXPECT_EQ (allocCalls, 5); // the segment arrays, the array of them, the scratch pointers
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_TRUE (std::all_of (m.segments[ch], m.segments[ch] + 11, [] (float s) { return s == 0.0f; }));
    m.free();
    EXPECT_EQ (freeCalls, 5);
    kvSetAllocHooks (nullptr, nullptr, nullptr);
}
} // namespace
