// Ramped effects: blocks split around ramps, the queue of deferred steps run between
// ramps, two-phase switches and the table of ramped variables.

#include "GainRamp.h"
#include "InterpFx.h"

#include "DspTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
using Strings = std::vector<std::string>;
using Floats = std::vector<float>;

using kvtest::hookCounts;

// The `%g` format drops trailing zeros, so 0.5f logs as "level 0.5" and the expected strings can
// be typed by hand. It keeps six significant digits, so values that differ only beyond that look
// the same in the log.
std::string withFloat (const char* text, float v)
{
    char buffer[64];
    std::snprintf (buffer, sizeof (buffer), "%s %g", text, (double) v);
    return buffer;
}

std::string withCount (const char* text, uint64_t n)
{
    return std::string (text) + " " + std::to_string (n);
}

//==============================================================================
/** Records every hook of the ramp machinery. Its output is the input times the ramped
    variable gain, driven by the level parameter; two switches defer a begin and a commit. */
class ProbeFx : public InterpTabFx
{
public:
    // `setInterpLength` notifies through `onInterpLengthChanged`, which logs a "length" entry. The
    // closing `clear` removes it, together with anything logged by the parameter set-up, so a test
    // starts from an empty log. `capacity` limits how many variables can ramp at the same time.
    explicit ProbeFx (uint64_t length, int capacity = 4) : InterpTabFx (48000.0f, 1, 1, "probe", capacity)
    {
        setInterpLength (length);
        FxParam::init (&level, this, "level", 0.0f, 1.0f, 1.0f, &ProbeFx::onLevel, true);
        FxParam::init (&switchA, this, "switchA", 0.0f, 1.0f, 0.0f, &ProbeFx::onSwitch<'A'>, false);
        FxParam::init (&switchB, this, "switchB", 0.0f, 1.0f, 0.0f, &ProbeFx::onSwitch<'B'>, false);
        events.clear();
    }

    FxParam level, switchA, switchB;
    // `gain` scales the output and so can be heard in the result. `other` takes no part in the
    // audio; it gives tests a second variable for the table of ramped variables.
    InterpVar gain, other;
    Strings events;

    // These accessors open up inherited state, so tests can check the sample position and both
    // sizes of the ramp table without changing them.
    uint64_t samples() const { return sampleCounter; }
    int changes() const { return changedCount; }
    InterpVar* changedAt (int i) const { return changed[i]; }
    int rampVars() const { return rampVarCount; }

    void onInterpLengthChanged (uint64_t samples) override { events.push_back (withCount ("length", samples)); }

    void beginInterp() override
    {
        // The base call comes first. The current position is then stored so that `endInterp` can
        // report how many samples the ramp really covered.
        InterpTabFx::beginInterp();
        rampStart = sampleCounter;
        events.push_back ("beginInterp");
    }

    void endInterp() override
    {
        InterpTabFx::endInterp();
        // The counter must already include the last ramp sample here: a full 256-sample ramp is
        // expected to log "endInterp after 256". A ramp cut short after 100 samples logs 100.
        events.push_back (withCount ("endInterp after", sampleCounter - rampStart));
    }

    void processInterp (float** in, float** out, uint64_t n) override
    {
        events.push_back (withCount ("processInterp", n));
        for (uint64_t i = 0; i < n; ++i)
        {
            // One step per sample, taken before the sample is computed. The first output of a ramp
            // has therefore already moved, and the last one sits on the target. Skipping or
            // doubling a step would make the ramp miss its target when the configured length has
            // passed.
            advanceInterpVars();
            out[0][i] = in[0][i] * gain.current;
        }
    }

    void processSteady (float** in, float** out, uint64_t n) override
    {
        // No variable moves here. The whole stretch uses the value that the last ramp or jump left
        // in `gain.current`.
        events.push_back (withCount ("processSteady", n));
        for (uint64_t i = 0; i < n; ++i)
            out[0][i] = in[0][i] * gain.current;
    }

    void onRunningChanged (bool nowRunning) override { events.push_back (nowRunning ? "running on" : "running off"); }
    void resetState() override { events.push_back ("resetState"); }
    void afterReset() override { events.push_back ("afterReset"); }

    /** A queued step that notes its number; with startsRamp it also starts a ramp. */
    template <int id, bool startsRamp = false>
    static void step (Fx* owner)
    {
        // The queue stores plain function pointers that receive the base type, so each step casts
        // back to the probe. The cast holds because these steps are only queued on a `ProbeFx`.
        // The template number makes every instance a separate function with its own log entry.
        auto* self = static_cast<ProbeFx*> (owner);
        self->events.push_back (withCount ("step", id));
        if (startsRamp)
            self->startInterp();
    }

    /** A step that defers another one. */
    static void stepDeferring (Fx* owner)
    {
        // Starts a ramp and queues more work from inside a running step. During a forced
        // completion neither may delay anything: step 9 is then expected right after this entry,
        // ahead of steps that were queued earlier.
        auto* self = static_cast<ProbeFx*> (owner);
        self->events.push_back ("step deferring");
        self->startInterp();
        self->deferCallback (&step<9>);
    }

private:
    uint64_t rampStart = 0;

    static void onLevel (Fx* owner, FxParam* record)
    {
        // `record->value` already holds the new value when this runs. The target is registered
        // first and the ramp requested second, so the variable is in the table by the time the
        // ramp begins.
        auto* self = static_cast<ProbeFx*> (owner);
        self->events.push_back (withFloat ("level", record->value));
        self->setTarget (&self->gain, record->value);
        self->startInterp();
    }

    template <char id>
    static void onSwitch (Fx* owner, FxParam*)
    {
        // Two steps are queued instead of acting directly. The begin step starts a ramp, which
        // holds back the rest of the queue, so the commit runs once that ramp is over. Where
        // nothing can be deferred, both run back to back.
        auto* self = static_cast<ProbeFx*> (owner);
        self->deferCallback (&beginSwitch<id>);
        self->deferCallback (&commitSwitch<id>);
    }

    template <char id>
    static void beginSwitch (Fx* owner)
    {
        auto* self = static_cast<ProbeFx*> (owner);
        self->events.push_back (std::string ("begin ") + id);
        // This request is what separates begin from commit. Without it the commit would follow in
        // the same instant.
        self->startInterp();
    }

    template <char id>
    static void commitSwitch (Fx* owner)
    {
        static_cast<ProbeFx*> (owner)->events.push_back (std::string ("commit ") + id);
    }
};

/** Runs blocks of DC 1 through a probe and hands back what each block logged. */
class InterpFxTest : public ::testing::Test
{
protected:
    Strings block (ProbeFx& fx, uint64_t n)
    {
        // Clearing first means the returned log covers this block alone. With an input of constant
        // 1 the output equals the gain at each sample, and the -1 fill exposes any sample that was
        // not written. `output` is a member so that tests can inspect it afterwards.
        fx.events.clear();
        input.assign (n, 1.0f);
        output.assign (n, -1.0f);
        float* in[] = { input.data() };
        float* out[] = { output.data() };
        fx.processBlock (in, out, n);
        return fx.events;
    }

    /** A first block, so that the probe is running. */
    void warmUp (ProbeFx& fx)
    {
        // A value taken before the effect runs lands at once without a ramp, so ramp tests need
        // this block first. It also puts the sample counter at 100, which later position checks
        // include.
        block (fx, 100);
        // A failing ASSERT in a helper returns from the helper only; the calling test carries on.
        ASSERT_TRUE (fx.isRunning());
    }

    Floats input, output;
};

//==============================================================================
TEST_F (InterpFxTest, RampsSpanExactlyTheInterpLengthAcrossBlocks)
{
    // The level change is pending at the start of the first listed block, the probe running.
    struct Case
    {
        uint64_t length;
        std::vector<uint64_t> blocks;
        std::vector<Strings> expected;
    };
    // In the first case 100 + 100 + 56 = 256, so the third block is split and its other 44 samples
    // are steady. In the second the ramp ends exactly with the block, and `endInterp` still
    // belongs to that block. The third shows that an empty block logs nothing and uses up none of
    // the ramp: 20 + 0 + 12 = 32. The last is the shortest ramp possible, a single sample.
    const std::vector<Case> cases {
        { 256, { 100, 100, 100 },
          { { "level 0.5", "beginInterp", "processInterp 100" },
            { "processInterp 100" },
            { "processInterp 56", "endInterp after 256", "processSteady 44" } } },
        { 100, { 100, 100 },
          { { "level 0.5", "beginInterp", "processInterp 100", "endInterp after 100" }, { "processSteady 100" } } },
        { 32, { 20, 0, 20 },
          { { "level 0.5", "beginInterp", "processInterp 20" },
            {},
            { "processInterp 12", "endInterp after 32", "processSteady 8" } } },
        { 1, { 10 }, { { "level 0.5", "beginInterp", "processInterp 1", "endInterp after 1", "processSteady 9" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "interpLength " << c.length);
        ProbeFx fx (c.length);
        warmUp (fx);
        fx.level.setPending (0.5f);
        uint64_t total = 0;
        for (size_t b = 0; b < c.blocks.size(); ++b)
        {
            SCOPED_TRACE (::testing::Message() << "block " << b);
            EXPECT_EQ (block (fx, c.blocks[b]), c.expected[b]);
            total += c.blocks[b];
            // With nothing queued, the effect is idle as soon as the ramp's samples are used up,
            // even when that happens on the last sample of a block.
            EXPECT_EQ (fx.isIdle(), total >= c.length);
        }
        // The 100 samples of the warm-up block are part of the count.
        EXPECT_EQ (fx.samples(), 100 + total);
        // Exact equality is intended: the end of the ramp has to land on the target itself, not on
        // a sum of rounded steps.
        EXPECT_EQ (fx.gain.current, 0.5f);
    }
}

TEST_F (InterpFxTest, RampedVariableMovesOneStepBeforeEachSampleAndLandsOnTarget)
{
    ProbeFx fx (256);
    warmUp (fx);
    fx.level.setPending (0.5f);

    Floats all;
    for (int b = 0; b < 3; ++b)
    {
        block (fx, 100);
        all.insert (all.end(), output.begin(), output.end());
    }
    // Sample 0 is expected at 1 - 0.5/256 = 0.998046875 and sample 255 at 0.5. The tolerance
    // allows for rounding while steps accumulate.
    for (size_t i = 0; i < 256; ++i)
        ASSERT_NEAR (all[i], 1.0f - 0.5f * (float) (i + 1) / 256.0f, 1e-5f) << "sample " << i;
    // From the end of the ramp onward no tolerance is given.
    for (size_t i = 256; i < all.size(); ++i)
        ASSERT_EQ (all[i], 0.5f) << "sample " << i;
}

TEST_F (InterpFxTest, ValueWrittenDuringARampWaitsForTheFirstBlockThatBeginsIdle)
{
    ProbeFx fx (256);
    warmUp (fx);
    EXPECT_FALSE (fx.hasPendingParams());
    fx.level.setPending (0.5f);
    EXPECT_TRUE (fx.hasPendingParams());
    // This block begins idle, so it takes 0.5 and starts a ramp that runs 256 samples, into the
    // third block from here.
    block (fx, 100);
    EXPECT_FALSE (fx.hasPendingParams());

    fx.level.setPending (0.25f);
    EXPECT_EQ (block (fx, 100), (Strings { "processInterp 100" }));
    EXPECT_TRUE (fx.hasPendingParams()); // skipped by a busy block, still reported
    // The ramp is still running when the third block starts, so the value is not taken yet
    // even though the ramp ends inside that block.
    EXPECT_EQ (block (fx, 100), (Strings { "processInterp 56", "endInterp after 256", "processSteady 44" }));
    // The block ended idle but did not begin idle, so the second value is still untouched.
    // Parameters are looked at once per block, at its start.
    EXPECT_EQ (fx.level.value, 0.5f);
    EXPECT_TRUE (fx.level.isPending());
    EXPECT_TRUE (fx.isIdle());

    EXPECT_TRUE (fx.hasPendingParams());

    // The fourth block is the first to begin idle again. It takes 0.25 and starts a full new ramp
    // from 0.5.
    EXPECT_EQ (block (fx, 100), (Strings { "level 0.25", "beginInterp", "processInterp 100" }));
    EXPECT_EQ (fx.level.value, 0.25f);
    EXPECT_FALSE (fx.isIdle());
    EXPECT_FALSE (fx.hasPendingParams());
}

TEST_F (InterpFxTest, TwoSwitchesInOneBlockBecomeTwoCompleteCrossFades)
{
    // Both set on the audio thread before the block, as a parent effect's callback would.
    ProbeFx fx (16);
    warmUp (fx);
    // `setValue` runs the callback right here, while `setPending` leaves that to the next block.
    // Four steps are therefore queued before any audio is processed: begin A, commit A, begin B
    // and commit B.
    fx.switchA.setValue (1.0f);
    fx.switchB.setValue (1.0f);
    EXPECT_FALSE (fx.isIdle());
    // The 64 samples split into 16 + 16 + 32. The second fade starts inside the block, directly
    // after the first commit, instead of waiting for the next block.
    EXPECT_EQ (block (fx, 64), (Strings { "begin A", "beginInterp", "processInterp 16", "endInterp after 16", "commit A",
                                          "begin B", "beginInterp", "processInterp 16", "endInterp after 16", "commit B",
                                          "processSteady 32" }));
    EXPECT_TRUE (fx.isIdle());
}

TEST_F (InterpFxTest, SecondPendingSwitchWaitsUntilTheFirstHasCommitted)
{
    // The first switch's queued steps make the effect busy within the same parameter pass.
    ProbeFx fx (16);
    warmUp (fx);
    fx.switchA.setPending (1.0f);
    fx.switchB.setPending (1.0f);
    // Only one fade fits here, unlike the case where both callbacks ran beforehand: 16 ramped and
    // 48 steady samples. Switch B was skipped in the parameter pass because A had just queued its
    // steps, so its callback has not run at all.
    EXPECT_EQ (block (fx, 64), (Strings { "begin A", "beginInterp", "processInterp 16", "endInterp after 16", "commit A",
                                          "processSteady 48" }));
    EXPECT_TRUE (fx.switchB.isPending());
    EXPECT_EQ (block (fx, 64), (Strings { "begin B", "beginInterp", "processInterp 16", "endInterp after 16", "commit B",
                                          "processSteady 48" }));
}

TEST_F (InterpFxTest, StepsLeftAfterARampEndingWithTheBlockKeepTheEffectBusy)
{
    ProbeFx fx (64);
    warmUp (fx);
    fx.switchA.setPending (1.0f);
    // The ramp length equals the block length, so no samples are left after the ramp in which the
    // commit could run.
    EXPECT_EQ (block (fx, 64), (Strings { "begin A", "beginInterp", "processInterp 64", "endInterp after 64" }));
    EXPECT_FALSE (fx.isIdle());
    // The ramp's end has been logged, yet `isRamping` still answers true while the commit is
    // waiting in the queue.
    EXPECT_TRUE (fx.isRamping());

    fx.level.setPending (0.5f);
    // The commit runs at the start of this block. Because the block began busy, the level change
    // is left pending even though all 64 samples are steady; the block after it takes the value.
    EXPECT_EQ (block (fx, 64), (Strings { "commit A", "processSteady 64" }));
    EXPECT_TRUE (fx.level.isPending());
    EXPECT_EQ (block (fx, 8), (Strings { "level 0.5", "beginInterp", "processInterp 8" }));
}

TEST_F (InterpFxTest, ZeroInterpLengthAppliesChangesAtOnceWhileRunning)
{
    ProbeFx fx (0);
    warmUp (fx);
    fx.level.setPending (0.5f);
    fx.switchA.setPending (1.0f);
    // With a length of 0 no ramp makes the effect busy, so one parameter pass takes both changes.
    // Begin and commit follow each other directly, and no begin or end of a ramp is logged.
    EXPECT_EQ (block (fx, 64), (Strings { "level 0.5", "begin A", "commit A", "processSteady 64" }));
    EXPECT_EQ (output, Floats (64, 0.5f));
    EXPECT_EQ (fx.gain.current, 0.5f);
    // A variable that jumped must not stay behind in the table of variables waiting for a ramp.
    EXPECT_EQ (fx.changes(), 0);
    EXPECT_TRUE (fx.isIdle());
}

TEST_F (InterpFxTest, SetInterpLengthStoresTheReciprocalAndNotifies)
{
    struct Case
    {
        uint64_t samples;
        float inverse;
    };
    // A length of 0 has to give an inverse of 0, not the result of a division by zero. The other
    // expected values are computed in single precision, so they can be compared exactly.
    for (const Case& c : { Case { 0, 0.0f }, Case { 1, 1.0f }, Case { 3, 1.0f / 3.0f }, Case { 1440, 1.0f / 1440.0f } })
    {
        // A start length of 7 differs from every case, so each call is a real change.
        ProbeFx fx (7);
        fx.setInterpLength (c.samples);
        EXPECT_EQ (fx.getInterpLength(), c.samples);
        EXPECT_EQ (fx.getInvInterpLength(), c.inverse);
        EXPECT_EQ (fx.events, (Strings { withCount ("length", c.samples) }));
    }
}

TEST_F (InterpFxTest, ResetAndFinishInterpCompleteTheRampThenEveryQueuedStepInOrder)
{
    // Both actions have to finish a half-done ramp and drain the queue. `runningAfter`,
    // `samplesAfter` and `nextChange` capture where they differ: a reset also stops the effect and
    // returns its counter to 0.
    struct Case
    {
        const char* name;
        std::function<void (ProbeFx&)> action;
        Strings expected;
        bool runningAfter;
        uint64_t samplesAfter;
        Strings nextChange; // the block after a new level change
    };
    const std::vector<Case> cases {
        { "reset", [] (ProbeFx& fx) { fx.reset(); },
          { "endInterp after 100", "step 1", "step deferring", "step 9", "step 2", "running off", "resetState",
            "afterReset" },
          false, 0,
          // Not running when the parameter pass runs: the value lands at once.
          { "level 0.25", "running on", "processSteady 10" } },
        { "finishInterp", [] (ProbeFx& fx) { fx.finishInterp(); },
          { "endInterp after 100", "step 1", "step deferring", "step 9", "step 2" },
          true, 200,
          { "level 0.25", "beginInterp", "processInterp 10" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The ramp is 256 samples long and only 100 of them are played, so the action has 156 to
        // skip. The counter stands at 200 by then, warm-up included.
        ProbeFx fx (256);
        warmUp (fx);
        fx.level.setPending (0.5f);
        block (fx, 100);
        // Queued while the ramp is running, so none of the three may run before the action.
        fx.deferCallback (&ProbeFx::step<1>);
        fx.deferCallback (&ProbeFx::stepDeferring);
        fx.deferCallback (&ProbeFx::step<2>);
        ASSERT_FALSE (fx.isIdle());

        fx.events.clear();
        c.action (fx);
        EXPECT_EQ (fx.events, c.expected);
        EXPECT_TRUE (fx.isIdle());
        EXPECT_FALSE (fx.isRamping());
        EXPECT_EQ (fx.isRunning(), c.runningAfter);
        EXPECT_EQ (fx.samples(), c.samplesAfter);
        // The variable must have jumped to its target although most of the ramp was never played.
        EXPECT_EQ (fx.gain.current, 0.5f);
        EXPECT_EQ (fx.changes(), 0);
        // The return value is read as the setting before the call. True shows that completing the
        // ramp left interpolation switched on, even though steps ran without ramps meanwhile.
        EXPECT_TRUE (fx.setInterpEnabled (true)) << "interpolation restored";

        fx.level.setPending (0.25f);
        // After a reset the new level lands at once because the effect is not running. After
        // `finishInterp` it is still running, so the same change starts a ramp.
        EXPECT_EQ (block (fx, 10), c.nextChange);
    }
}

TEST_F (InterpFxTest, StoppedEffectIsIdleEvenWithARampLeft)
{
    ProbeFx fx (256);
    warmUp (fx);
    fx.level.setPending (0.5f);
    block (fx, 100);
    ASSERT_FALSE (fx.isIdle());
    fx.stop();
    // 156 samples of the ramp remain, but a stopped effect counts as idle. The two queries are
    // therefore not opposites of each other.
    EXPECT_TRUE (fx.isRamping());
    EXPECT_TRUE (fx.isIdle());
}

TEST_F (InterpFxTest, ResetWhenIdleSkipsEndInterp)
{
    ProbeFx fx (256);
    warmUp (fx);
    fx.events.clear();
    fx.reset();
    // There is no ramp to complete and no step to run, so the log must hold the reset entries
    // alone.
    EXPECT_EQ (fx.events, (Strings { "running off", "resetState", "afterReset" }));
}

TEST_F (InterpFxTest, SetTargetKeepsOneEntryPerVariableWithTheLatestStep)
{
    ProbeFx fx (256);
    warmUp (fx);
    fx.setTarget (&fx.gain, 0.5f);
    fx.setTarget (&fx.other, 1.0f);
    // A second target for `gain` reuses its entry at index 0; `other` stays at index 1 and the
    // count stays 2.
    fx.setTarget (&fx.gain, 0.0f);
    ASSERT_EQ (fx.changes(), 2);
    EXPECT_EQ (fx.changedAt (0), &fx.gain);
    EXPECT_EQ (fx.changedAt (1), &fx.other);
    EXPECT_EQ (fx.gain.target, 0.0f);
    EXPECT_EQ (fx.gain.current, 1.0f);
    // The step is measured from the current value, not from the replaced target: (0 - 1)/256.
    // Registering a target does not move the variable, so `current` is still 1 here.
    EXPECT_EQ (fx.gain.step, -1.0f / 256.0f);
    EXPECT_EQ (fx.other.step, 1.0f / 256.0f);

    fx.startInterp();
    // A single sample shows one step of both variables: `gain` falls to 1 - 1/256 and `other`
    // rises to 1/256.
    block (fx, 1);
    EXPECT_EQ (fx.rampVars(), 2);
    EXPECT_EQ (output[0], 1.0f - 1.0f / 256.0f);
    EXPECT_EQ (fx.other.current, 1.0f / 256.0f);

    // 1 + 255 samples complete the ramp. Both variables land exactly and both tables are empty
    // again.
    block (fx, 255);
    EXPECT_EQ (fx.gain.current, 0.0f);
    EXPECT_EQ (fx.other.current, 1.0f);
    EXPECT_EQ (fx.changes(), 0);
    EXPECT_EQ (fx.rampVars(), 0);
}

TEST_F (InterpFxTest, SetTargetAppliesAtOnceWhenNotRampable)
{
    struct Case
    {
        const char* name;
        std::function<void (ProbeFx&)> prepare;
    };
    // Three different reasons why a ramp cannot run: no block processed yet, interpolation
    // switched off, and stopped after having been running.
    const std::vector<Case> cases {
        { "not running", [] (ProbeFx&) {} },
        { "interpolation disabled", [] (ProbeFx& fx) { fx.setRunning (true); fx.setInterpEnabled (false); } },
        { "stopped", [] (ProbeFx& fx) { fx.setRunning (true); fx.stop(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProbeFx fx (256);
        c.prepare (fx);
        fx.setTarget (&fx.gain, 0.25f);
        // Asking for a ramp afterwards must not leave one open, because the variable is already at
        // its target.
        fx.startInterp();
        EXPECT_EQ (fx.gain.current, 0.25f);
        EXPECT_EQ (fx.gain.target, 0.25f);
        EXPECT_EQ (fx.changes(), 0);
        EXPECT_FALSE (fx.isRamping());
    }
}

TEST_F (InterpFxTest, VariablesBeyondTheCapacityJumpInsteadOfGettingStuck)
{
    // A table with a single slot: `gain` takes it and waits for the ramp, while `other` finds no
    // room and has to jump to 0.75.
    ProbeFx fx (256, 1);
    warmUp (fx);
    fx.setTarget (&fx.gain, 0.5f);
    fx.setTarget (&fx.other, 0.75f);
    EXPECT_EQ (fx.changes(), 1);
    EXPECT_EQ (fx.gain.current, 1.0f);
    EXPECT_EQ (fx.other.current, 0.75f);
}

TEST_F (InterpFxTest, QueueGrowsPastFourEntriesAndKeepsTheirOrder)
{
    // Declared outside the inner scope so that the counting hooks are still in place when the
    // probe is destroyed and gives back its queue.
    kvtest::ScopedCountingHooks hooks;
    {
        ProbeFx fx (16);
        warmUp (fx);
        // Taken after construction and warm-up, so only the queueing itself is measured. Four
        // steps must cost no allocation; the fifth causes one, and the sixth fits into the
        // enlarged storage.
        const int allocsBefore = hookCounts.allocs;
        fx.deferCallback (&ProbeFx::step<0>);
        fx.deferCallback (&ProbeFx::step<1>);
        fx.deferCallback (&ProbeFx::step<2, true>);
        fx.deferCallback (&ProbeFx::step<3>);
        EXPECT_EQ (hookCounts.allocs, allocsBefore);
        fx.deferCallback (&ProbeFx::step<4>);
        fx.deferCallback (&ProbeFx::step<5>);
        EXPECT_EQ (hookCounts.allocs, allocsBefore + 1) << "one doubling";

        // The ramp step 2 starts holds back the rest until it is over.
        EXPECT_EQ (block (fx, 40), (Strings { "step 0", "step 1", "step 2", "beginInterp", "processInterp 16",
                                              "endInterp after 16", "step 3", "step 4", "step 5", "processSteady 24" }));
        EXPECT_TRUE (fx.isIdle());
    }
    EXPECT_EQ (hookCounts.frees, hookCounts.allocs) << "the queue storage goes back through the free hook";
}

TEST_F (InterpFxTest, ProcessingDoesNotAllocateWhileTheQueueFits)
{
    ProbeFx fx (32);
    warmUp (fx);
    // Installed after the warm-up, so that only allocations made while processing are counted.
    kvtest::ScopedCountingHooks hooks;

    fx.switchA.setPending (1.0f);
    fx.switchB.setPending (1.0f);
    // This block takes switch A only; B stays pending behind it. Each 32-sample ramp ends within a
    // 50-sample block, so the four blocks that follow can work off both B and the level change.
    block (fx, 50);
    fx.level.setPending (0.5f);
    for (int b = 0; b < 4; ++b)
        block (fx, 50);
    fx.switchA.setPending (0.0f);
    fx.level.setPending (0.25f);
    for (int b = 0; b < 4; ++b)
        block (fx, 50);
    // These two checks prove that the changes were really carried out. Otherwise an allocation
    // count of 0 could simply mean that nothing had happened.
    EXPECT_EQ (fx.switchA.value, 0.0f);
    EXPECT_EQ (fx.gain.current, 0.25f);
    EXPECT_EQ (hookCounts.allocs, 0);
}

//==============================================================================
/** Cross-fades between a dry path and a processed one (a quarter of the input) with two gain
    ramps, switched in two deferred steps; the path switched off is reset by the commit. */
class CrossfadeFx : public InterpFx
{
public:
    static constexpr float processedGain = 0.25f;
    // The size of `scratch`. `render` does not check it, so no block passed to this effect may be
    // longer.
    static constexpr uint64_t maxBlock = 256;

    explicit CrossfadeFx (uint64_t length) : InterpFx (48000.0f, 1, 1, "crossfade")
    {
        // Both ramps must exist before `setInterpLength`, which calls `onInterpLengthChanged` and
        // there uses both pointers. Gains of 1 and 0 match the switch's initial value of 0, the
        // dry path.
        dry = GainRamp::create (1);
        wet = GainRamp::create (1);
        dry->setGain (1.0f);
        wet->setGain (0.0f);
        setInterpLength (length);
        FxParam::init (&enable, this, "enable", 0.0f, 1.0f, 0.0f, &CrossfadeFx::onEnable, false);
    }

    ~CrossfadeFx() override
    {
        // The effect owns both ramps. They come from `GainRamp::create` and go back through the
        // matching `destroy`.
        GainRamp::destroy (dry);
        GainRamp::destroy (wet);
    }

    FxParam enable;
    // The state as of the last commit. During a fade it still holds the old one, while
    // `enable.value` already holds the new.
    bool engaged = false;
    int dryResets = 0, wetResets = 0;
    Strings events;

    void onInterpLengthChanged (uint64_t samples) override
    {
        // Both ramps must be as long as the effect's own. Otherwise the gains would still be
        // moving, or already be at rest, when the commit runs.
        dry->setRampLength (samples);
        wet->setRampLength (samples);
    }

    void processInterp (float** in, float** out, uint64_t n) override { render (in, out, n); }
    void processSteady (float** in, float** out, uint64_t n) override { render (in, out, n); }

private:
    GainRamp* dry = nullptr;
    GainRamp* wet = nullptr;
    float scratch[maxBlock] = {};

    void render (float** in, float** out, uint64_t n)
    {
        // The processed path is computed before `dry` writes to `out`. The dry call overwrites the
        // output and the wet call adds to it, so swapping them would lose the wet part. Halfway
        // through a fade, an input of 1 gives 0.5 + 0.5 * 0.25 = 0.625.
        for (uint64_t i = 0; i < n; ++i)
            scratch[i] = in[0][i] * processedGain;
        const float* processed[] = { scratch };
        dry->process (in, out, n);
        wet->processAdd (processed, out, n);
    }

    void note (const char* what) { events.push_back (withCount (what, sampleCounter)); }

    static void onEnable (Fx* owner, FxParam*)
    {
        auto* self = static_cast<CrossfadeFx*> (owner);
        // The two steps read `enable.value` when they run, not when they are queued.
        self->deferCallback (&CrossfadeFx::beginSwitch);
        self->deferCallback (&CrossfadeFx::commitSwitch);
    }

    static void beginSwitch (Fx* owner)
    {
        auto* self = static_cast<CrossfadeFx*> (owner);
        const bool on = self->enable.value >= 0.5f;
        // False where no ramp can run, for example before the first block. The gains then jump,
        // and the commit follows at the same sample position.
        const bool ramped = self->shouldDeferCallbacks();
        self->dry->setTarget (on ? 0.0f : 1.0f, ramped);
        self->wet->setTarget (on ? 1.0f : 0.0f, ramped);
        // Keeps the commit in the queue until the fade is over, so that a path is reset only once
        // its gain has reached 0.
        self->startInterp();
        self->note (on ? "begin on @" : "begin off @");
    }

    static void commitSwitch (Fx* owner)
    {
        auto* self = static_cast<CrossfadeFx*> (owner);
        const bool on = self->enable.value >= 0.5f;
        // Counts a reset only if the state really changed. Switching on silences the dry path, so
        // that is the path counted, and the reverse for switching off.
        if (on != self->engaged)
            ++(on ? self->dryResets : self->wetResets);
        self->engaged = on;
        self->note (on ? "commit on @" : "commit off @");
    }
};

Floats runCrossfade (CrossfadeFx& fx, uint64_t n)
{
    Floats in (n, 1.0f), out (n, -1.0f);
    float* i[] = { in.data() };
    float* o[] = { out.data() };
    fx.processBlock (i, o, n);
    return out;
}

TEST (InterpFxSwitchTest, CrossFadeNeverStepsFasterThanTheRamp)
{
    constexpr uint64_t length = 256;
    CrossfadeFx fx (length);
    // 64 samples before any change, as a flat reference at the dry level.
    Floats all = runCrossfade (fx, 64);

    fx.enable.setPending (1.0f);
    for (int b = 1; b < 12; ++b)
    {
        const Floats out = runCrossfade (fx, 64);
        all.insert (all.end(), out.begin(), out.end());
        // The first fade covers samples 64 to 319, so this second value has to wait through the
        // rest of it.
        if (b == 1)
            fx.enable.setPending (0.0f); // a quick second switch, during the first fade
    }

    // The ramp ends with block 5, so its commit runs at the start of block 6, which therefore
    // does not begin idle; the second value is taken in block 7.
    EXPECT_EQ (fx.events, (Strings { "begin on @ 64", "commit on @ 320", "begin off @ 384", "commit off @ 640" }));
    EXPECT_FALSE (fx.engaged);
    EXPECT_EQ (fx.dryResets, 1);
    EXPECT_EQ (fx.wetResets, 1);

    // The dry path loses 1/256 per sample while the wet one adds 0.25/256, so the output moves by
    // 0.75/256. The limit of 1/256 holds for any mix of the two. The check against 0 rules out an
    // output that never moved.
    const float maxStep = kvtest::maxStep (all);
    EXPECT_LE (maxStep, 1.0f / (float) length + 1e-6f);
    EXPECT_GT (maxStep, 0.0f);

    for (size_t i = 0; i < 64; ++i)
        ASSERT_EQ (all[i], 1.0f) << i;
    // Between the first commit at 320 and the second begin at 384 only the processed path is
    // heard.
    for (size_t i = 320; i < 384; ++i)
        ASSERT_EQ (all[i], CrossfadeFx::processedGain) << i;
    for (size_t i = 640; i < all.size(); ++i)
        ASSERT_EQ (all[i], 1.0f) << i;
}

TEST (InterpFxSwitchTest, SwitchWithoutRampingIsImmediate)
{
    struct Case
    {
        const char* name;
        std::function<void (CrossfadeFx&)> prepare;
    };
    const std::vector<Case> cases {
        { "pending before the first block", [] (CrossfadeFx&) {} },
        { "running, interpolation disabled", [] (CrossfadeFx& fx) { runCrossfade (fx, 16); fx.setInterpEnabled (false); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CrossfadeFx fx (256);
        c.prepare (fx);
        // The second case has already played a 16-sample block, which shifts the expected log
        // positions. In the first case the effect is not running yet.
        const uint64_t start = fx.isRunning() ? 16 : 0;
        fx.enable.setPending (1.0f);
        EXPECT_EQ (runCrossfade (fx, 64), Floats (64, CrossfadeFx::processedGain));
        // Begin and commit carry the same position: no sample is played between them.
        EXPECT_EQ (fx.events, (Strings { withCount ("begin on @", start), withCount ("commit on @", start) }));
        EXPECT_TRUE (fx.engaged);
        EXPECT_EQ (fx.dryResets, 1);
        EXPECT_TRUE (fx.isIdle());
    }
}
} // namespace
