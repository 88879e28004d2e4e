// The bounded event queue between the dynamics engines and the history displays.

#include "DynEvents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace
{
// Drains the queue through one reused buffer: each pass takes up to chunk events and appends just
// the n that were delivered, until a read returns 0. chunk must be positive, since a request of 0
// reads nothing and would end the loop with events still queued.
std::vector<DynEvent> readAll (DynEventQueue& q, int chunk = 1000)
{
    std::vector<DynEvent> out ((size_t) chunk);
    std::vector<DynEvent> all;
    for (int n; (n = q.readEvents (out.data(), chunk)) > 0;)
        all.insert (all.end(), out.begin(), out.begin() + n);
    return all;
}

//==============================================================================
TEST (DynEventsTest, FloodKeepsTheNewest200InOrder)
{
    // 250 events, numbered 1..250 by their sample count, without a read: 51..250 remain.
    DynEventQueue q;
    // Level and gain are derived from the number, so an event whose fields were mixed with
    // another's shows up. Both are exact in float, which allows the equality checks below.
    for (int i = 1; i <= 250; ++i)
        q.writeEvent (i, i % 50 == 0, -(float) i, -0.5f * (float) i);

    EXPECT_EQ (q.size(), 200);
    EXPECT_EQ (q.getDroppedCount(), 50);
    // Room for more than the bound, so the 200 returned comes from what the queue holds and not
    // from the request.
    std::vector<DynEvent> out (300);
    ASSERT_EQ (q.readEvents (out.data(), 300), 200);
    for (int k = 0; k < 200; ++k)
    {
        const DynEvent& e = out[(size_t) k];
        const int i = 51 + k;
        ASSERT_EQ (e.sampleCount, i);
        EXPECT_EQ (e.isReset, i % 50 == 0);
        EXPECT_EQ (e.level(), -(float) i);
        EXPECT_EQ (e.gain(), -0.5f * (float) i);
    }
    EXPECT_EQ (q.size(), 0);
}

TEST (DynEventsTest, ReadersGetAtMostTheRequestedCount)
{
    struct Case
    {
        int written, requested, expectedRead, left;
    };
    // For example { 300, 1000, 200, 0 }: 300 writes leave 200, the larger request gets them all
    // and nothing stays behind. A request of 0 or -3 reads nothing and removes nothing.
    const std::vector<Case> cases {
        { 0, 10, 0, 0 },    { 10, 0, 0, 10 },   { 10, -3, 0, 10 },  { 10, 7, 7, 3 },
        { 10, 10, 10, 0 },  { 10, 500, 10, 0 }, { 200, 199, 199, 1 }, { 300, 1000, 200, 0 },
    };

    for (const auto& c : cases)
    {
        DynEventQueue q;
        for (int i = 0; i < c.written; ++i)
            q.writeEvent (i, false, 0.0f, 0.0f);

        // Guard slots past the requested count must stay untouched.
        std::vector<DynEvent> out ((size_t) std::max (c.requested, 0) + 4);
        // The writes count from 0, so -1 can't be mistaken for a delivered event.
        for (auto& e : out)
            e.sampleCount = -1;
        const int n = q.readEvents (out.data(), c.requested);
        EXPECT_EQ (n, c.expectedRead) << c.written << " / " << c.requested;
        EXPECT_EQ (q.size(), c.left) << c.written << " / " << c.requested;
        // 300 written gives 300 - 200 = 100 as the oldest kept; with 10 written the max holds it
        // at 0.
        const int firstKept = std::max (c.written - DynEventQueue::limit, 0);
        for (int k = 0; k < n; ++k)
            ASSERT_EQ (out[(size_t) k].sampleCount, firstKept + k);
        for (size_t k = (size_t) n; k < out.size(); ++k)
            ASSERT_EQ (out[k].sampleCount, -1);
    }

    DynEventQueue q;
    // With nothing queued there is nothing to copy, so a null destination is accepted.
    EXPECT_EQ (q.readEvents (nullptr, 5), 0);
    DynEvent single {};
    EXPECT_FALSE (q.readEvent (single));
    q.writeEvent (42, true, DynEvent::resetLevelDb, DynEvent::resetGainDb);
    ASSERT_TRUE (q.readEvent (single));
    EXPECT_EQ (single.sampleCount, 42);
    EXPECT_TRUE (single.isReset);
    EXPECT_EQ (single.level(), -144.0f);
    EXPECT_EQ (single.gain(), 0.0f);
    EXPECT_FALSE (q.readEvent (single));
}

TEST (DynEventsTest, AppendAndInterfaceFollowTheSameBound)
{
    DynEventQueue q;
    DynEventI& sink = q;
    for (int i = 0; i < 150; ++i)
        sink.writeEvent (i, false, 1.0f, 2.0f);
    // 150 + 110 = 260 events in total, so the oldest 60 drop out. The front (60) then comes from
    // the interface writes and the back (259) from appendEvent, which the level and gain checks
    // tell apart.
    for (int i = 150; i < 260; ++i)
        q.appendEvent ({ i, false, { 3.0f, 4.0f } });

    // 7 doesn't divide 200, so the last batch is a partial one of 4.
    const auto all = readAll (q, 7);
    ASSERT_EQ (all.size(), 200u);
    for (size_t k = 0; k < all.size(); ++k)
        ASSERT_EQ (all[k].sampleCount, (int64_t) k + 60);
    EXPECT_EQ (all.front().level(), 1.0f);
    EXPECT_EQ (all.back().gain(), 4.0f);

    // The queue wraps around its storage any number of times.
    for (int i = 0; i < 1000; ++i)
    {
        q.writeEvent (i, false, 0.0f, 0.0f);
        // One read per three writes: the queue grows by two each round until it is full, then
        // reads and drops both move its start. The last read is at 997, so 998 and 999 fill it
        // again and 800..999 remain.
        if (i % 3 == 1)
        {
            DynEvent e {};
            q.readEvent (e);
        }
    }
    const auto rest = readAll (q);
    ASSERT_EQ (rest.size(), 200u);
    EXPECT_EQ (rest.back().sampleCount, 999);
    for (size_t k = 1; k < rest.size(); ++k)
        ASSERT_EQ (rest[k].sampleCount, rest[k - 1].sampleCount + 1);

    q.writeEvent (1, false, 0.0f, 0.0f);
    q.clear();
    EXPECT_EQ (q.size(), 0);
    EXPECT_STREQ (q.getLock().getName(), "critSec");
}

TEST (DynEventsTest, WriterAndReaderThreadsLoseOnlyTheOldestBeyondTheBound)
{
    // The writer floods; the reader drains in small batches. Whatever the interleaving,
    // every event is either read or dropped by the bound, the reader sees them in order,
    // and after the writer stops the newest event arrives.
    constexpr int total = 200000;
    DynEventQueue q;
    std::atomic<bool> writerDone { false };

    std::thread writer ([&] {
        for (int i = 0; i < total; ++i)
            q.writeEvent (i, (i & 1023) == 0, (float) i, -(float) i);
        writerDone = true;
    });

    // Only the reader thread touches this until it is joined, so it needs no lock.
    std::vector<int64_t> seen;
    std::thread reader ([&] {
        DynEvent batch[13];
        for (;;)
        {
            // Loaded before the read on purpose. Loaded after an empty read, it could already be
            // true because the writer added its last events in between, and the loop would end
            // with those unread.
            const bool finished = writerDone.load();
            const int n = q.readEvents (batch, 13);
            for (int k = 0; k < n; ++k)
            {
                const DynEvent& e = batch[k];
                // Fields travel together.
                if (e.level() != (float) e.sampleCount || e.gain() != -(float) e.sampleCount
                    || e.isReset != ((e.sampleCount & 1023) == 0))
                    seen.push_back (-1);
                // A -1 pushed ahead of this breaks the strictly rising order checked after the
                // join, or the check on the front if it comes first, so a torn event fails the
                // test.
                seen.push_back (e.sampleCount);
            }
            if (n == 0)
            {
                if (finished)
                    break;
                std::this_thread::yield();
            }
        }
    });

    writer.join();
    reader.join();

    ASSERT_FALSE (seen.empty());
    // Gaps are allowed, as dropped events leave them; repeats and reordering are not.
    for (size_t k = 1; k < seen.size(); ++k)
        ASSERT_GT (seen[k], seen[k - 1]) << "at " << k;
    EXPECT_GE (seen.front(), 0);
    EXPECT_EQ (seen.back(), total - 1);
    EXPECT_EQ ((int64_t) seen.size() + q.getDroppedCount(), total);
    // An event is dropped only once 200 newer ones have followed, so the last 200 written must all
    // be read.
    EXPECT_GE (seen.size(), (size_t) DynEventQueue::limit);
    EXPECT_EQ (q.size(), 0);
}

TEST (DynEventsTest, LinearToDbFloorsAtMinus144)
{
    // Not above 0 in linear terms gives -144; anything positive is converted as it is.
    const std::vector<std::pair<float, float>> cases {
        { 1.0f, 0.0f },       { 0.5f, -6.0206f },  { 2.0f, 6.0206f }, { 1e-10f, -200.0f },
        { 0.0f, -144.0f },    { -0.5f, -144.0f },  { -0.0f, -144.0f },
        { std::numeric_limits<float>::quiet_NaN(), -144.0f },
    };
    // 1e-10 stays at -200, below -144: the floor replaces values that have no logarithm and
    // doesn't clamp small ones. NaN joins them because it doesn't compare as above 0.
    for (const auto& [linear, dB] : cases)
        EXPECT_NEAR (DynEvent::toDb (linear), dB, 1e-3f) << linear;
}
} // namespace
