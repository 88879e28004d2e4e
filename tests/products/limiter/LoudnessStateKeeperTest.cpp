// The loudness-state keeper's thread never outlives what it works on: a step still running when
// the keeper goes (alone, or with the limiter's graph that owns it) is waited for before the
// keeper frees its states and itself.
//
// To catch the thread inside a step without relying on timing, the keeper's test hook holds its
// thread's next step until the stop has logged its time-out. A stop that left the thread behind
// would free the states and slots that step then exchanges (the sanitizer builds see it).

#include "LoudnessStateKeeper.h"

#include "LmFx.h"
#include "TestSupport.h"
#include "WaitSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::atomic<bool> holdNextStep { false };
std::atomic<bool> stepHeld { false };
std::thread::id testThread;
std::string heldKeeperName; // written before the hold is armed

/** On the keeper's thread: holds the first step after arming until a log line names the keeper
    (the stop's time-out); the step then goes on with the keeper's slots. */
void holdStep (LoudnessStateKeeper&)
{
    if (std::this_thread::get_id() == testThread || ! holdNextStep.exchange (false))
        return;
    stepHeld = true;
    kvtest::eventually ([] { return kvtest::LogCapture::anyLineContains (heldKeeperName); });
}

/** A two-channel keeper of its own, or the one a limiter graph owns. */
struct Owner
{
    std::unique_ptr<LoudnessStateKeeper> keeper;
    std::unique_ptr<LmFx> graph;

    LoudnessStateKeeper& get() const { return graph != nullptr ? *graph->getLoudnessKeeper() : *keeper; }
};

class LoudnessStateKeeperTest : public testing::Test
{
protected:
    void SetUp() override
    {
        testThread = std::this_thread::get_id();
        holdNextStep = stepHeld = false;
        LoudnessStateKeeper::setServiceHook (holdStep);
    }

    void TearDown() override
    {
        holdNextStep = false;
        LoudnessStateKeeper::setServiceHook (nullptr);
    }
};
} // namespace

TEST_F (LoudnessStateKeeperTest, AStepStillRunningWhenTheKeeperGoesIsWaitedForBeforeAnythingIsFreed)
{
    for (bool inGraph : { false, true })
    {
        SCOPED_TRACE (inGraph ? "the limiter graph's keeper" : "a keeper of its own");
        kvtest::ScopedLogCapture logged;
        logSetLevel (2);
        stepHeld = false;
        holdNextStep = true; // the thread's first step; the test thread's own steps pass
        Owner owner;
        if (inGraph)
        {
            owner.graph = std::make_unique<LmFx> (48000.0f, 2);
            ASSERT_TRUE (owner.graph->isValid());
        }
        else
        {
            owner.keeper = std::make_unique<LoudnessStateKeeper> (2u, 48000ul, EBUR128_MODE_I);
            owner.keeper->service();
        }
        LoudnessStateKeeper& keeper = owner.get();
        const std::string name = heldKeeperName = keeper.getName();
        if (! inGraph)
        {
            ASSERT_TRUE (keeper.start());
        }
        ASSERT_TRUE (kvtest::eventually ([] { return stepHeld.load(); }));

        // A state retired while the step is held waits in a slot that step empties.
        ebur128_state* retired = keeper.takeSpare();
        ASSERT_NE (retired, nullptr);
        ASSERT_TRUE (keeper.retire (retired));

        owner.graph = nullptr;
        owner.keeper = nullptr;
        // The thread was waited for, not left behind: the one line naming it says so.
        std::vector<std::string> aboutKeeper;
        for (const auto& text : logged.texts())
            if (text.find (name) != std::string::npos)
                aboutKeeper.push_back (text);
        ASSERT_EQ (aboutKeeper.size(), 1u);
        EXPECT_EQ (aboutKeeper[0], name + " stop timed out after 1000 ms, waiting for the thread to end\n");
    }
}
