// The editor's reader of a DSP event queue against a queue and a clock of the test's own:
// events placed on the editor's clock by their sample counts, synchronisation on the newest
// event after a start, a reset event, a jump or a drift, the batches it reads, and the history
// aging out.

#include "FxTimeEventMgr.h"

#include <gtest/gtest.h>

#include <deque>

namespace
{
double clockNow = 0.0;
double testClock()
{
    return clockNow;
}

struct ClockScope
{
    explicit ClockScope (double start)
    {
        clockNow = start;
        FxTimeEventMgr::setClock (&testClock);
    }
    ~ClockScope() { FxTimeEventMgr::setClock (nullptr); }
};

/** One queue of events, handed out oldest first in reads of at most maxCount. */
struct FakeSource : KvfxEventI
{
    int delay = 0;
    std::deque<KvfxEvent> queue;
    std::vector<int> reads; // what each read returned

    void push (int64_t sampleCount, bool isReset = false, float level = -20.0f)
    {
        KvfxEvent e;
        e.sampleCount = sampleCount;
        e.isReset = isReset;
        e.numValues = 5;
        for (int v = 0; v < 5; ++v)
            e.values[v] = level + (float) v;
        queue.push_back (e);
    }
    int readEvents (int, DynEvent*, int) override { return 0; }
    int getEventDelay (int) override { return delay; }
    int readEventValues (int, KvfxEvent* buffer, int maxCount) override
    {
        int n = 0;
        while (n < maxCount && ! queue.empty())
        {
            buffer[n++] = queue.front();
            queue.pop_front();
        }
        reads.push_back (n);
        return n;
    }
};

constexpr float rate = 1000.0f; // one sample a millisecond

std::vector<double> timesOf (const FxTimeEventMgr& reader)
{
    std::vector<double> t;
    for (int i = 0; i < reader.size(); ++i)
        t.push_back (reader[i].time);
    return t;
}

std::vector<int64_t> countsOf (const FxTimeEventMgr& reader)
{
    std::vector<int64_t> c;
    for (int i = 0; i < reader.size(); ++i)
        c.push_back (reader[i].sampleCount);
    return c;
}
} // namespace

TEST (FxTimeEventMgr, TheFirstEventsAreSynchronisedOnTheNewestAtNow)
{
    ClockScope clock (100.0);
    FakeSource source;
    source.delay = 5;
    FxTimeEventMgr reader (&source, 2, "trn", 8.0, rate);
    EXPECT_EQ (reader.getEventDelay(), 5);
    for (int64_t s : { 1000, 1005, 1010 })
        source.push (s, false, -30.0f);
    EXPECT_TRUE (reader.update());
    EXPECT_TRUE (reader.isSynced());
    ASSERT_EQ (reader.size(), 3);
    EXPECT_DOUBLE_EQ (reader[2].time, 100.0);
    EXPECT_NEAR (reader[1].time, 99.995, 1e-9);
    EXPECT_NEAR (reader[0].time, 99.990, 1e-9);
    // Every value of an event is kept.
    EXPECT_EQ (reader[0].numValues, 5);
    for (int v = 0; v < 5; ++v)
        EXPECT_EQ (reader[0].values[v], -30.0f + (float) v);
    EXPECT_EQ (reader.getNumEventsRead(), 3);

    // Later events continue on the same clock.
    clockNow = 100.05;
    for (int64_t s : { 1015, 1020 })
        source.push (s);
    EXPECT_TRUE (reader.update());
    EXPECT_NEAR (reader[3].time, 100.005, 1e-9);
    EXPECT_NEAR (reader[4].time, 100.010, 1e-9);
    EXPECT_FALSE (reader.update());
}

TEST (FxTimeEventMgr, AFullBatchIsFollowedByAnotherRead)
{
    const struct
    {
        int queued;
        std::vector<int> reads;
    } cases[] = { { 0, { 0 } }, { 99, { 99 } }, { 100, { 100, 0 } }, { 250, { 100, 100, 50 } } };
    for (const auto& c : cases)
    {
        ClockScope clock (10.0);
        FakeSource source;
        source.delay = 5;
        FxTimeEventMgr reader (&source, 0, "gate", 8.0, rate);
        for (int i = 0; i < c.queued; ++i)
            source.push (5 * i);
        EXPECT_EQ (reader.update(), c.queued > 0);
        EXPECT_EQ (source.reads, c.reads) << c.queued;
        EXPECT_EQ (reader.size(), c.queued);
    }
}

TEST (FxTimeEventMgr, AResetEventDropsWhatCameBeforeItInTheSameRead)
{
    ClockScope clock (50.0);
    FakeSource source;
    source.delay = 5;
    FxTimeEventMgr reader (&source, 1, "comp", 8.0, rate);
    source.push (100);
    reader.update();
    ASSERT_EQ (reader.size(), 1);

    clockNow = 50.01;
    for (int64_t s : { 105, 110 })
        source.push (s);
    source.push (0, true);
    for (int64_t s : { 5, 10 })
        source.push (s);
    EXPECT_TRUE (reader.update());
    // The earlier read stays; the two before the reset are gone; the newest is now.
    EXPECT_EQ (countsOf (reader), (std::vector<int64_t> { 100, 0, 5, 10 }));
    EXPECT_EQ (reader[1].flag, 1);
    EXPECT_DOUBLE_EQ (reader[3].time, 50.01);
    EXPECT_NEAR (reader[1].time, 50.0, 1e-9);
}

TEST (FxTimeEventMgr, GapsBeyondTwiceTheSpacingAndBackwardStepsSynchroniseAgain)
{
    const struct
    {
        int delay;
        int64_t step;
        bool resync;
    } cases[] = { { 10, 20, false }, { 10, 25, true }, { 10, 15, false }, { 0, 1, true }, { 10, -10, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "delay " << c.delay << " step " << c.step);
        ClockScope clock (10.0);
        FakeSource source;
        source.delay = c.delay;
        FxTimeEventMgr reader (&source, 0, "gate", 8.0, rate);
        source.push (1000);
        reader.update();
        // 100 ms later: continuing, the next two events lie 1 and 2 steps after 10.0.
        clockNow = 10.1;
        source.push (1000 + c.step);
        source.push (1000 + 2 * c.step);
        reader.update();
        const double last = reader[reader.size() - 1].time;
        const double continued = 10.0 + 2.0 * (double) c.step / rate;
        EXPECT_NEAR (last, c.resync ? 10.1 : continued, 1e-9);
        if (c.step < 0)
        {
            EXPECT_EQ (countsOf (reader), (std::vector<int64_t> { 1000, 980 }));
        }
    }
}

TEST (FxTimeEventMgr, ADriftOfAQuarterSecondSynchronisesAgain)
{
    for (double later : { 0.2, 0.3 })
    {
        ClockScope clock (10.0);
        FakeSource source;
        source.delay = 5;
        FxTimeEventMgr reader (&source, 0, "gate", 8.0, rate);
        source.push (0);
        reader.update();
        // The audio stalled: its next event is 5 ms of samples on, the clock much further.
        clockNow = 10.0 + later;
        source.push (5);
        reader.update();
        EXPECT_NEAR (reader[1].time, later > 0.25 ? 10.0 + later : 10.005, 1e-9) << later;
    }
}

TEST (FxTimeEventMgr, TheHistoryAgesOutAndANewRateSynchronises)
{
    ClockScope clock (20.0);
    FakeSource source;
    source.delay = 5;
    FxTimeEventMgr reader (&source, 0, "gate", 8.0, rate);
    for (int64_t s : { 0, 5, 10, 15 })
        source.push (s);
    reader.update();
    EXPECT_EQ (reader.size(), 4);
    clockNow = 27.98;
    EXPECT_FALSE (reader.update());
    EXPECT_EQ (reader.size(), 4);
    clockNow = 27.993; // the two oldest are now more than 8 s old
    EXPECT_FALSE (reader.update());
    EXPECT_EQ (countsOf (reader), (std::vector<int64_t> { 10, 15 }));
    EXPECT_EQ (reader.getNumEventsFlushed(), 2);
    clockNow = 40.0;
    EXPECT_FALSE (reader.update());
    EXPECT_TRUE (reader.isEmpty());

    source.delay = 10;
    reader.setSampleRate (2000.0f);
    EXPECT_FALSE (reader.isSynced());
    EXPECT_EQ (reader.getEventDelay(), 10);
    source.push (20);
    source.push (30);
    reader.update();
    const auto times = timesOf (reader);
    ASSERT_EQ (times.size(), 2u);
    EXPECT_NEAR (times[0], 40.0 - 0.005, 1e-9);
    EXPECT_DOUBLE_EQ (times[1], 40.0);
}

TEST (FxTimeEventMgr, WithoutASourceNothingIsReadAndTheHistoryStillAges)
{
    ClockScope clock (1.0);
    FxTimeEventMgr reader (nullptr, 0, nullptr, 8.0, rate);
    EXPECT_EQ (reader.getEventDelay(), 0);
    EXPECT_FALSE (reader.update());
    EXPECT_TRUE (reader.isEmpty());
    EXPECT_EQ (reader.getTickStats().getCount(), 1);
}
