// The peak tracker: per-channel peaks held until the owner zeroes them or a reader on another
// thread takes them, tiny samples flushed.

#include "LevelMeters.h"
#include "KvAlloc.h"
#include "HandoverTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using Floats = std::vector<float>;

// Checks that a tracker's peaks, sample count and in-place flushing come out the same however the
// signal is cut into blocks. Most tests create a tracker on the heap, push vectors through feed
// and then compare its public fields directly. The threaded test goes through the take calls
// instead, since its reader runs while process is writing. The last test covers allocation through
// the hooks and a tracker that is initialised without create.
struct TrackerDeleter
{
    // Memory from create goes back through PeakTracker::free, not delete. unique_ptr skips this
    // call when it holds null.
    void operator() (PeakTracker* tracker) const { PeakTracker::free (tracker); }
};
using TrackerPtr = std::unique_ptr<PeakTracker, TrackerDeleter>;

// Needs at least one channel, equal channel lengths and a nonzero block, or the loop would not
// advance. The last call gets the remainder: 500 samples in blocks of 64 make seven full calls and
// one of 52. The buffers are not const because process flushes samples in them.
void feed (PeakTracker& tracker, std::vector<Floats>& channels, uint64_t block)
{
    std::vector<float*> ptrs (channels.size());
    const size_t len = channels[0].size();
    for (size_t pos = 0; pos < len; pos += block)
    {
        for (size_t ch = 0; ch < channels.size(); ++ch)
            ptrs[ch] = channels[ch].data() + pos;
        tracker.process (ptrs.data(), std::min<uint64_t> (block, len - pos));
    }
}

TEST (PeakTrackerTest, ChannelCountIsLimitedToEight)
{
    const std::vector<std::pair<int, int>> cases { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 8, 8 }, { 12, 8 }, { -3, 0 } };
    for (const auto& [requested, tracked] : cases)
    {
        TrackerPtr tracker (PeakTracker::create (requested));
        ASSERT_NE (tracker, nullptr);
        EXPECT_EQ (tracker->numChannels, tracked) << requested;
        EXPECT_EQ (tracker->count, 0u);
        // Looks at all the slots, including those past the tracked count.
        EXPECT_TRUE (std::all_of (tracker->peaks, tracker->peaks + PeakTracker::maxChannels, [] (float p) { return p == 0.0f; }));
        EXPECT_EQ (tracker->clear(), tracked);
    }
}

TEST (PeakTrackerTest, TinySamplesAreFlushedToZeroInPlace)
{
    // About 1.4e-42, still below the smallest normal float of about 1.2e-38.
    const float denormal = std::numeric_limits<float>::denorm_min() * 1000.0f;
    struct Case
    {
        float in, out;
    };
    // The pair 9.99e-11 and 1e-10 brackets the limit: the first is flushed, the second kept.
    // Negative inputs show that magnitude decides.
    const std::vector<Case> cases {
        { 1e-11f, 0.0f },    { -1e-11f, 0.0f },  { 9.99e-11f, 0.0f }, { denormal, 0.0f }, { -denormal, 0.0f },
        { 1e-10f, 1e-10f },  { 1e-9f, 1e-9f },   { -1e-9f, -1e-9f },  { 0.5f, 0.5f },     { 0.0f, 0.0f },
    };

    std::vector<Floats> channels (1);
    for (const auto& c : cases)
        channels[0].push_back (c.in);
    for (uint64_t block : { 1u, 3u, 4u, 100u })
    {
        // A fresh copy for each block size, since process overwrites its input.
        std::vector<Floats> buffers = channels;
        TrackerPtr tracker (PeakTracker::create (1));
        feed (*tracker, buffers, block);
        for (size_t i = 0; i < cases.size(); ++i)
            EXPECT_EQ (buffers[0][i], cases[i].out) << cases[i].in << ", blocks of " << block;
        EXPECT_EQ (tracker->peaks[0], 0.5f);
        // Flushed samples still count.
        EXPECT_EQ (tracker->count, cases.size());
    }
}

TEST (PeakTrackerTest, PeaksAreHeldUntilTheOwnerZeroesThem)
{
    // No decay: a peak stays through any amount of quieter material, per channel, and only
    // zeroing starts a new measurement. The sample count is the owner's to reset.
    TrackerPtr tracker (PeakTracker::create (3));
    std::vector<Floats> loud { Floats (500, 0.1f), Floats (500, 0.0f), Floats (500, -0.2f) };
    // A negative sample, so the expected 0.9 shows that peaks hold magnitudes.
    loud[0][123] = -0.9f;
    // The final sample, which falls in the short last block.
    loud[1][499] = 0.3f;
    feed (*tracker, loud, 64);
    EXPECT_EQ (tracker->peaks[0], 0.9f);
    EXPECT_EQ (tracker->peaks[1], 0.3f);
    EXPECT_EQ (tracker->peaks[2], 0.2f);

    std::vector<Floats> quiet (3, Floats (48000, 0.01f));
    feed (*tracker, quiet, 37);
    EXPECT_EQ (tracker->peaks[0], 0.9f);
    EXPECT_EQ (tracker->peaks[1], 0.3f);
    EXPECT_EQ (tracker->peaks[2], 0.2f);
    // 500 + 48000: the count advances per sample position, not once per channel.
    EXPECT_EQ (tracker->count, 48500u);

    EXPECT_EQ (tracker->clear(), 3);
    EXPECT_EQ (tracker->count, 48500u);
    feed (*tracker, quiet, 48000);
    EXPECT_EQ (tracker->peaks[0], 0.01f);
    EXPECT_EQ (tracker->peaks[2], 0.01f);

    // Channels beyond the tracked count are left alone.
    std::vector<Floats> wide (8, Floats (10, 0.7f));
    std::vector<float*> ptrs;
    for (auto& ch : wide)
        ptrs.push_back (ch.data());
    tracker->process (ptrs.data(), 10);
    EXPECT_EQ (tracker->peaks[3], 0.0f);
}

TEST (PeakTrackerTest, AReaderOnAnotherThreadTakesEachPeakAndEverySampleOnce)
{
    // One block with a peak at a time on this thread; another takes the peaks and the count
    // without pause. Each block's peak reaches exactly one take, and the counts add up.
    TrackerPtr tracker (PeakTracker::create (2));
    std::vector<Floats> block { Floats (64, 0.0f), Floats (64, 0.0f) };
    block[1][40] = 0.5f;
    float* ptrs[2] = { block[0].data(), block[1].data() };
    uint64_t counted = 0;
    const int marks = 3000;
    const int reads = kvtest::marksReported (
        marks, [&] { tracker->process (ptrs, 64); },
        [&]
        {
            // Taking also zeroes the peak, so a block's 0.5 is seen by one take only.
            const bool peak = tracker->takePeak (1) == 0.5f;
            EXPECT_EQ (tracker->takePeak (0), 0.0f);
            counted += tracker->takeCount();
            return peak;
        });
    EXPECT_EQ (reads, marks);
    // The final take collects what was processed after the reader's last one; together they make
    // 64 * 3000 = 192000.
    EXPECT_EQ (counted + tracker->takeCount(), 64u * (uint64_t) marks);
    EXPECT_EQ (tracker->takePeak (-1), 0.0f);
    EXPECT_EQ (tracker->takePeak (PeakTracker::maxChannels), 0.0f);
}

TEST (PeakTrackerTest, InitInPlaceAndMemoryFromTheHooks)
{
    // Static, so that the captureless lambdas below can use them and still convert to plain
    // function pointers.
    static int allocs, frees;
    allocs = frees = 0;
    kvSetAllocHooks ([] (size_t size) { ++allocs; return std::malloc (size); },
                     [] (void* memory) { ++frees; std::free (memory); }, nullptr);
    PeakTracker* tracker = PeakTracker::create (2);
    EXPECT_EQ (allocs, 1);
    PeakTracker::free (tracker);
    EXPECT_EQ (frees, 1);
    kvSetAllocHooks (nullptr, nullptr, nullptr);

    PeakTracker embedded;
    // Stale values, so the zeros checked below can only come from init.
    std::fill (std::begin (embedded.peaks), std::end (embedded.peaks), 5.0f);
    embedded.count = 99;
    embedded.init (12);
    EXPECT_EQ (embedded.numChannels, 8);
    EXPECT_EQ (embedded.count, 0u);
    EXPECT_EQ (embedded.peaks[7], 0.0f);
}
} // namespace
