// Worker threads with a cooperative stop, the high-resolution timer and its statistics
// report, the floating-point mode guard and the timed critical section.

#include "KvHighResTimer.h"
#include "KvLog.h"
#include "KvPlatform.h"
#include "KvThread.h"
#include "KvTimedCritSec.h"
#include "TestSupport.h"
#include "WaitSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits.h>
#include <memory>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
using kvtest::patience;

/** Counts events across threads; waiters block until a count is reached. */
class Counter
{
public:
    int add()
    {
        std::lock_guard<std::mutex> hold (lock);
        ++value;
        changed.notify_all();
        return value;
    }

    bool waitFor (int n)
    {
        std::unique_lock<std::mutex> hold (lock);
        return changed.wait_for (hold, patience, [&] { return value >= n; });
    }

    int get()
    {
        std::lock_guard<std::mutex> hold (lock);
        return value;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    int value = 0;
};

bool waitUntilEnded (const KvThread& t)
{
    return kvtest::eventually ([&] { return ! t.isRunning(); });
}

/** Polls the stop request every 10 ms, as a well-behaved worker does. */
class PollingThread : public KvThread
{
public:
    void run() override
    {
        idSeen = kv::currentThreadId();
        stopSeenAtEntry = shouldStop();
        entered.add();
        while (! shouldStop())
            kv::sleepMs (10);
    }

    Counter entered;
    std::atomic<uint32_t> idSeen { 0 };
    std::atomic<bool> stopSeenAtEntry { false };
};

/** Returns by itself; records the size of the stack it was given. */
class OneShotThread : public KvThread
{
public:
    explicit OneShotThread (uint32_t stack = 0) { stackSize = stack; }
    void setStackSize (uint32_t stack) { stackSize = stack; }

    void run() override
    {
        idSeen = kv::currentThreadId();
        pthread_attr_t attributes;
        if (pthread_getattr_np (pthread_self(), &attributes) == 0)
        {
            size_t size = 0;
            pthread_attr_getstacksize (&attributes, &size);
            stackSeen = size;
            pthread_attr_destroy (&attributes);
        }
        runs.add();
    }

    Counter runs;
    std::atomic<uint32_t> idSeen { 0 };
    std::atomic<size_t> stackSeen { 0 };
};

/** What an oblivious thread shares with the test; it outlives the thread object. */
struct ObliviousProbe
{
    Counter entered;
    Counter left;
    Counter gates[2]; // run n waits for gates[n - 1]
};

/** Ignores the stop request until the test opens its gate. After the wait it touches only
    the probe, so it may finish after its object is gone. */
class ObliviousThread : public KvThread
{
public:
    ObliviousThread() : probe (std::make_shared<ObliviousProbe>()) {}

    void run() override
    {
        const std::shared_ptr<ObliviousProbe> p = probe;
        const int n = p->entered.add();
        p->gates[n - 1].waitFor (1);
        p->left.add();
    }

    std::shared_ptr<ObliviousProbe> probe;
};

/** Captures log lines as "<tag> <message>\n" at info level and puts the module-wide logger back
    afterwards. */
class LoggedTest : public testing::Test
{
protected:
    void SetUp() override { logSetLevel (3); }

    kvtest::ScopedLogCapture logged;
};

using KvThreadLogTest = LoggedTest;
using KvHighResTimerLogTest = LoggedTest;
using KvTimedCritSecLogTest = LoggedTest;

/** Lowers the address-space limit so that a huge stack cannot be mapped; restores it after. */
class ScopedAddressSpaceLimit
{
public:
    explicit ScopedAddressSpaceLimit (size_t headroom)
    {
        active = getrlimit (RLIMIT_AS, &saved) == 0;
        if (! active)
            return;
        size_t pages = 0;
        std::ifstream ("/proc/self/statm") >> pages;
        rlimit lowered = saved;
        lowered.rlim_cur = pages * static_cast<size_t> (sysconf (_SC_PAGESIZE)) + headroom;
        if (saved.rlim_max != RLIM_INFINITY && lowered.rlim_cur > saved.rlim_max)
            lowered.rlim_cur = saved.rlim_max;
        active = pages > 0 && setrlimit (RLIMIT_AS, &lowered) == 0;
    }

    ~ScopedAddressSpaceLimit()
    {
        if (active)
            setrlimit (RLIMIT_AS, &saved);
    }

    bool isActive() const { return active; }

private:
    rlimit saved {};
    bool active = false;
};
} // namespace

//==============================================================================
// Threads

TEST (KvThreadTest, NameIsThreadAndTheObjectAddress)
{
    PollingThread a, b;
    char expected[64];
    std::snprintf (expected, sizeof (expected), "thread%p", static_cast<void*> (static_cast<KvThread*> (&a)));
    EXPECT_STREQ (a.getName(), expected);
    EXPECT_EQ (std::string (a.getName()).rfind ("thread0x", 0), 0u) << a.getName();
    EXPECT_LE (std::strlen (a.getName()), 127u);
    EXPECT_STRNE (a.getName(), b.getName());
}

TEST_F (KvThreadLogTest, ANeverStartedThreadStopsAtOnceWithoutARequest)
{
    {
        PollingThread t;
        EXPECT_FALSE (t.isRunning());
        EXPECT_EQ (t.getThreadId(), 0u);
        for (int timeout : { 100, 0, -1 })
            EXPECT_TRUE (t.stop (timeout)) << timeout;
        EXPECT_FALSE (t.shouldStop()); // nothing was running, so nothing was asked to stop
        EXPECT_EQ (t.entered.get(), 0);
    }
    EXPECT_TRUE (logged.take().empty());
}

TEST_F (KvThreadLogTest, ACooperativeThreadStopsWithinTheTimeOut)
{
    for (int timeout : { 100, -1 })
    {
        SCOPED_TRACE (timeout);
        {
            PollingThread t;
            ASSERT_TRUE (t.start());
            ASSERT_TRUE (t.entered.waitFor (1));
            EXPECT_TRUE (t.isRunning());
            EXPECT_FALSE (t.shouldStop());
            EXPECT_EQ (t.getThreadId(), t.idSeen.load());
            EXPECT_NE (t.getThreadId(), kv::currentThreadId());

            EXPECT_TRUE (t.stop (timeout));
            EXPECT_FALSE (t.isRunning());
            EXPECT_TRUE (t.shouldStop());
            EXPECT_TRUE (t.stop (timeout)); // already ended
            EXPECT_EQ (t.entered.get(), 1);
        }
        EXPECT_TRUE (logged.take().empty()) << "the destructor found the thread ended";
    }
}

TEST (KvThreadTest, StartingARunningThreadCreatesNoSecondThread)
{
    PollingThread t;
    EXPECT_TRUE (t.start());
    EXPECT_TRUE (t.start());
    ASSERT_TRUE (t.entered.waitFor (1));
    EXPECT_TRUE (t.start());
    EXPECT_TRUE (t.stop (-1));
    EXPECT_EQ (t.entered.get(), 1);
}

TEST (KvThreadTest, AThreadThatEndedByItselfCanBeStartedAgain)
{
    OneShotThread t;
    for (int n = 1; n <= 3; ++n)
    {
        SCOPED_TRACE (n);
        ASSERT_TRUE (t.start());
        ASSERT_TRUE (t.runs.waitFor (n));
        ASSERT_TRUE (waitUntilEnded (t));
        EXPECT_EQ (t.getThreadId(), t.idSeen.load());
    }
    EXPECT_TRUE (t.stop (0));
    EXPECT_EQ (t.runs.get(), 3);
}

TEST (KvThreadTest, TheStopRequestStaysSetForALaterStart)
{
    PollingThread t;
    ASSERT_TRUE (t.start());
    ASSERT_TRUE (t.entered.waitFor (1));
    EXPECT_FALSE (t.stopSeenAtEntry);
    ASSERT_TRUE (t.stop (-1));

    ASSERT_TRUE (t.start());
    ASSERT_TRUE (t.entered.waitFor (2));
    EXPECT_TRUE (t.stopSeenAtEntry);
    EXPECT_TRUE (waitUntilEnded (t)); // returned by itself on the request left from before
    EXPECT_TRUE (t.stop (0));
}

TEST (KvThreadTest, TheRequestedStackSizeIsUsedAndTooSmallASizeIsRoundedUp)
{
    struct Case
    {
        uint32_t requested;
        size_t atLeast;
    };
    const std::vector<Case> cases {
        { 1, static_cast<size_t> (PTHREAD_STACK_MIN) },
        { 256 * 1024, 256 * 1024 },
        { 12 * 1024 * 1024, 12 * 1024 * 1024 }, // above the usual default
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.requested);
        OneShotThread t (c.requested);
        ASSERT_TRUE (t.start());
        ASSERT_TRUE (t.runs.waitFor (1));
        EXPECT_TRUE (t.stop (-1));
        EXPECT_GE (t.stackSeen.load(), c.atLeast);
    }
}

TEST_F (KvThreadLogTest, AFailedCreationIsLoggedAndTheObjectStaysUsable)
{
    OneShotThread t (0xF0000000u); // cannot be mapped under the lowered limit
    for (int level : { 2, 1 }) // the line is written from Error level up
    {
        logSetLevel (level);
        ScopedAddressSpaceLimit limit (256u * 1024 * 1024);
        if (! limit.isActive())
            GTEST_SKIP() << "the address-space limit cannot be lowered here";
        EXPECT_FALSE (t.start()) << level;
        EXPECT_FALSE (t.isRunning()) << level;
    }
    const auto lines = logged.take();
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (lines[0].level, kvLogError);
    const std::string prefix = std::string (t.getName()) + " CreateThread failed, error 0x";
    EXPECT_EQ (lines[0].text.rfind (prefix, 0), 0u) << lines[0].text;
    EXPECT_NE (lines[0].text, prefix + "0\n");
    EXPECT_EQ (t.runs.get(), 0);

    t.setStackSize (0);
    ASSERT_TRUE (t.start());
    ASSERT_TRUE (t.runs.waitFor (1));
    EXPECT_TRUE (t.stop (-1));
}

TEST_F (KvThreadLogTest, AStopThatTimesOutLogsAndLeavesTheThreadToEndAlone)
{
    auto t = std::make_unique<ObliviousThread>();
    const std::shared_ptr<ObliviousProbe> probe = t->probe;
    const std::string name = t->getName();
    ASSERT_TRUE (t->start());
    ASSERT_TRUE (probe->entered.waitFor (1));

    EXPECT_FALSE (t->stop (50));
    EXPECT_FALSE (t->isRunning());
    EXPECT_TRUE (t->shouldStop());
    auto lines = logged.take();
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (lines[0].level, kvLogError);
    EXPECT_EQ (lines[0].text, name + " WaitForSingleObject timed out, killing thread\n");
    EXPECT_EQ (probe->left.get(), 0); // still inside run

    // The object is usable again: a second thread starts while the first still waits.
    ASSERT_TRUE (t->start());
    ASSERT_TRUE (probe->entered.waitFor (2));
    EXPECT_TRUE (t->isRunning());

    // The first thread ending late must not mark the second one as ended. The pause gives its
    // procedure the chance to finish.
    probe->gates[0].add();
    ASSERT_TRUE (probe->left.waitFor (1));
    kv::sleepMs (20);
    EXPECT_TRUE (t->isRunning());

    probe->gates[1].add();
    EXPECT_TRUE (t->stop (-1));
    EXPECT_EQ (probe->left.get(), 2);
    t.reset();
    EXPECT_TRUE (logged.take().empty());
}

TEST_F (KvThreadLogTest, AThreadKeptAttachedIsWaitedForPastTheTimeOut)
{
    struct AttachedThread : ObliviousThread
    {
        AttachedThread() { detachOnTimeout = false; }
    } t;
    const std::shared_ptr<ObliviousProbe> probe = t.probe;
    const std::string name = t.getName();
    ASSERT_TRUE (t.start());
    ASSERT_TRUE (probe->entered.waitFor (1));

    // run() is let go only once the stop has told of its time-out.
    std::thread opener (
        [&]
        {
            const auto limit = std::chrono::steady_clock::now() + patience;
            while (! kvtest::LogCapture::anyLineContains (name) && std::chrono::steady_clock::now() < limit)
                kv::sleepMs (1);
            probe->gates[0].add();
        });
    EXPECT_TRUE (t.stop (50));
    opener.join();
    EXPECT_EQ (probe->left.get(), 1); // run() returned before the stop did
    EXPECT_FALSE (t.isRunning());
    const auto lines = logged.take();
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (lines[0].level, kvLogError);
    EXPECT_EQ (lines[0].text, name + " stop timed out after 50 ms, waiting for the thread to end\n");
}

namespace
{
/** An oblivious thread's object goes while run() still waits, after a stop that timed out when
    stopFirst; then run() is let go. Exactly one error line tells of the thread left behind. */
void leaveAThreadBehind (bool stopFirst)
{
    std::shared_ptr<ObliviousProbe> probe;
    std::string name;
    {
        // The object's run() touches only the probe once it waits, so the object may go.
        ObliviousThread t;
        probe = t.probe;
        name = t.getName();
        ASSERT_TRUE (t.start());
        ASSERT_TRUE (probe->entered.waitFor (1));
        if (stopFirst)
        {
            EXPECT_FALSE (t.stop (50));
        }
    }
    // After a stop the destructor finds nothing running, so it logs nothing more.
    const auto lines = kvtest::LogCapture::take();
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (lines[0].text, name + " WaitForSingleObject timed out, killing thread\n");

    // run() returns after its object is gone; the procedure's end must not touch that object.
    probe->gates[0].add();
    EXPECT_TRUE (probe->left.waitFor (1));
    kv::sleepMs (20);
}
} // namespace

TEST_F (KvThreadLogTest, AThreadLeftBehindMayOutliveItsObject)
{
    leaveAThreadBehind (true);
}

TEST_F (KvThreadLogTest, TheDestructorLeavesARunawayThreadBehindWithAnErrorLine)
{
    leaveAThreadBehind (false);
}

//==============================================================================
// High-resolution timer

namespace
{
struct RecordingListener : KvHighResTimer::Listener
{
    void onOverrun (double elapsed, double threshold) override
    {
        calls.push_back ({ elapsed, threshold });
    }

    std::vector<std::pair<double, double>> calls;
};
} // namespace

TEST (KvHighResTimerTest, TicksAndSecondsAgree)
{
    EXPECT_GT (KvHighResTimer::getTickFrequency(), 0);
    EXPECT_DOUBLE_EQ (KvHighResTimer::ticksToSeconds (KvHighResTimer::getTickFrequency()), 1.0);
    EXPECT_DOUBLE_EQ (KvHighResTimer::ticksToSeconds (KvHighResTimer::getTickFrequency() / 4), 0.25);
    const int64_t a = KvHighResTimer::getTicks();
    const int64_t b = KvHighResTimer::getTicks();
    EXPECT_NE (a, 0);
    EXPECT_GE (b, a);
}

TEST (KvHighResTimerTest, StopWithoutStartIsIgnoredAndEveryStopMeasuresFromTheSameStart)
{
    KvHighResTimer t;
    t.stop();
    EXPECT_EQ (t.stats.getCount(), 0);

    t.start();
    const int64_t started = t.startTicks;
    EXPECT_NE (started, 0);
    kv::sleepMs (2);
    t.stop();
    t.stop();
    EXPECT_EQ (t.startTicks, started);
    ASSERT_EQ (t.stats.getCount(), 2);
    // Both samples reach back to the one start, so the second is the larger one.
    EXPECT_EQ (t.stats.getMin(), t.stats.first);
    EXPECT_GE (t.stats.getMax(), t.stats.getMin());
    EXPECT_GE (t.stats.getMin(), 0.002);
}

TEST (KvHighResTimerTest, ClearKeepsOnlyTheThreshold)
{
    RecordingListener listener;
    KvHighResTimer t;
    t.threshold = 0.5;
    t.listener = &listener;
    t.start();
    t.stop();
    ASSERT_EQ (t.stats.getCount(), 1);

    t.clear();
    EXPECT_EQ (t.stats.getCount(), 0);
    EXPECT_EQ (t.stats.getMax(), 0.0);
    EXPECT_EQ (t.startTicks, 0);
    EXPECT_EQ (t.listener, nullptr);
    EXPECT_EQ (t.threshold, 0.5);
    t.stop(); // the start went with the clear
    EXPECT_EQ (t.stats.getCount(), 0);
}

TEST (KvHighResTimerTest, TheListenerHearsOfEveryTimeAboveTheThreshold)
{
    struct Case
    {
        double threshold;
        bool withListener;
        bool called;
    };
    const std::vector<Case> cases {
        { -1.0, true, true },
        { 3600.0, true, false },
        { -1.0, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.threshold << (c.withListener ? " with" : " without") << " listener");
        RecordingListener listener;
        KvHighResTimer t;
        t.threshold = c.threshold;
        t.listener = c.withListener ? &listener : nullptr;
        t.start();
        t.stop();
        EXPECT_EQ (t.stats.getCount(), 1); // recorded whether or not anyone hears of it
        ASSERT_EQ (listener.calls.size(), c.called ? 1u : 0u);
        if (c.called)
        {
            EXPECT_EQ (listener.calls[0].first, t.stats.getMax()); // the recorded sample itself
            EXPECT_EQ (listener.calls[0].second, c.threshold);
        }
    }
}

TEST_F (KvHighResTimerLogTest, ReportWritesMillisecondsAtDetailedLevelOnly)
{
    struct Case
    {
        int level;
        const char* name;
        std::vector<double> samples;
        const char* expected; // null: no line
    };
    const std::vector<Case> cases {
        { 5, "t", {}, "KvHighResTimer t count 0 min 0 max 0 avg 0 ms\n" },
        { 5, nullptr, {}, "KvHighResTimer  count 0 min 0 max 0 avg 0 ms\n" },
        { 5, "block", { 0.004, 0.002, 0.0045 }, "KvHighResTimer block count 3 min 2 max 4.5 avg 3.5 ms\n" },
        { 4, "t", { 0.001 }, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "level " << c.level << ", " << (c.name ? c.name : "null"));
        logSetLevel (c.level);
        KvHighResTimer t;
        for (double x : c.samples)
            t.stats.addSample (x);
        t.report (c.name);
        const auto lines = logged.take();
        if (c.expected == nullptr)
        {
            EXPECT_TRUE (lines.empty());
            continue;
        }
        ASSERT_EQ (lines.size(), 1u);
        EXPECT_EQ (lines[0].level, kvLogDetail);
        EXPECT_EQ (lines[0].text, c.expected);
    }
}

//==============================================================================
// Floating-point mode guard

TEST (KvFpControlTest, TheScopedGuardSetsFlushToZeroAndRestoresTheModeOnAnyExit)
{
    const uint32_t original = getFpControl();
    const uint32_t plain = original & ~ftzDazBits();
    setFpControl (plain);

    // The low six bits are sticky exception flags that any float operation may raise.
    const uint32_t modeMask = ~0x3Fu;
    uint32_t saved = 0;
    saveAndSetFtzDaz (saved);
    const uint32_t set = getFpControl();
    restoreFpControl (saved);
    EXPECT_EQ (saved & modeMask, plain & modeMask);
    EXPECT_EQ (set & modeMask, (plain | ftzDazBits()) & modeMask);
    EXPECT_EQ (getFpControl() & modeMask, plain & modeMask);

    uint32_t inside = 0;
    try
    {
        KvScopedFtzDaz guard;
        inside = getFpControl();
        throw std::runtime_error ("leaving early");
    }
    catch (const std::runtime_error&)
    {
    }
    const uint32_t after = getFpControl();
    setFpControl (original);
    EXPECT_EQ (inside & modeMask, (plain | ftzDazBits()) & modeMask);
    EXPECT_EQ (after & modeMask, plain & modeMask);
}

//==============================================================================
// Timed critical section

TEST (KvTimedCritSecTest, TheHolderMayEnterAgainAndOthersWaitForTheLastExit)
{
    KvTimedCritSec cs ("critSec");
    EXPECT_STREQ (cs.getName(), "critSec");
    std::atomic<bool> otherIn { false };
    std::thread other;

    cs.enter();
    {
        KvTimedLock again (cs); // would never return if the section were not recursive
        EXPECT_EQ (cs.getWaitStats().getCount(), 2);
        other = std::thread ([&]
                             {
                                 KvTimedLock lock (cs);
                                 otherIn = true;
                             });
        kv::sleepMs (20); // the other thread's chance to get in wrongly
        EXPECT_FALSE (otherIn);
    }
    kv::sleepMs (20); // still held once
    EXPECT_FALSE (otherIn);
    cs.exit();
    other.join();
    EXPECT_TRUE (otherIn);
    EXPECT_EQ (cs.getWaitStats().getCount(), 3);
    EXPECT_GE (cs.getWaitStats().getMin(), 0.0);
}

TEST_F (KvTimedCritSecLogTest, DestructionReportsTheWaitsAtDetailedLevel)
{
    struct Case
    {
        int level;
        int entries;
        const char* pattern; // null: no line
    };
    const std::vector<Case> cases {
        { 5, 2, "KvHighResTimer critSec count 2 min [0-9.e+-]+ max [0-9.e+-]+ avg [0-9.e+-]+ ms\n" },
        { 5, 0, "KvHighResTimer critSec count 0 min 0 max 0 avg 0 ms\n" },
        { 4, 2, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "level " << c.level << ", " << c.entries << " entries");
        logSetLevel (c.level);
        {
            KvTimedCritSec cs ("critSec");
            for (int i = 0; i < c.entries; ++i)
                KvTimedLock lock (cs);
            EXPECT_TRUE (logged.take().empty());
        }
        const auto lines = logged.take();
        if (c.pattern == nullptr)
        {
            EXPECT_TRUE (lines.empty());
            continue;
        }
        ASSERT_EQ (lines.size(), 1u);
        EXPECT_EQ (lines[0].level, kvLogDetail);
        EXPECT_TRUE (std::regex_match (lines[0].text, std::regex (c.pattern))) << lines[0].text;
    }
}
