// Parameter descriptors (mapping, pickup, writes), the DSP records they feed, the effect base
// that applies pending values and cuts control blocks, and the generic value displays.

#include "Fx.h"
#include "FxParam.h"
#include "FxUIParam.h"
#include "KvLog.h"
#include "ParamDisp.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{
// NaN and infinity stand in the case tables for values a host or a broken calculation may deliver.
// NaN compares unequal even to itself, so the tables state the ordinary number it must turn into,
// not NaN.
constexpr float qnan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Renders a value the way the expected event lists spell it. The %g format drops trailing zeros,
// so 24.0f becomes "24" and -3.0f becomes "-3"; another format would break each "gain=..."
// comparison.
std::string valueText (float v)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%g", (double) v);
    return text;
}

/** An effect that writes down everything the base class makes it do. */
class RecordingFx : public Fx
{
public:
    // Takes the channel counts first and hands them to Fx, which wants the rate first. The order
    // of the two init calls fixes the table: gain gets index 0 and mode index 1, and tests on the
    // order of application rely on that. The final false suppresses the immediate callback, so a
    // new object starts with an empty event list.
    RecordingFx (int in = 2, int out = 2, float rate = 48000.0f) : Fx (rate, in, out, "Rec")
    {
        FxParam::init (&gain, this, "gain", -24.0f, 24.0f, 0.0f, &RecordingFx::onChanged, false);
        FxParam::init (&mode, this, "mode", 0.0f, 10.0f, 5.0f, &RecordingFx::onChanged, false);
    }

    // Logs the length of the piece and how far the base class has advanced the pointers since the
    // block began. With 32-sample control blocks, the second piece of a 50-sample block reads
    // "process 18 @32".
    void process (float** in, float** out, uint64_t n) override
    {
        // The bases are empty when a test calls processBlock directly instead of going through
        // runBlock; the offset then counts as 0 and the pointer checks below are skipped.
        const long offset = bases.empty() ? 0 : (long) (in[0] - bases[0]);
        // Side chain pointers follow the main inputs in the same array, hence the sum. Every one
        // must have moved by the same offset as the first, otherwise channels would drift apart in
        // time after the first cut.
        for (int c = 0; c < numIn + numSc && c < (int) bases.size(); ++c)
            aligned = aligned && in[c] - bases[(size_t) c] == offset;
        for (int c = 0; c < numOut && ! outBases.empty(); ++c)
            aligned = aligned && out[c] - outBases[(size_t) c] == offset;
        events.push_back ("process " + std::to_string (n) + " @" + std::to_string (offset));
        // Adding 1 makes processed audio differ from audio passed through. The loop reads one
        // input per output, so a block may be run only when there are at least as many input
        // pointers as outputs.
        for (int c = 0; c < numOut; ++c)
            for (uint64_t i = 0; i < n; ++i)
                out[c][i] = in[c][i] + 1.0f;
    }

    void postProcess (float**, float**, uint64_t n) override { events.push_back ("post " + std::to_string (n)); }
    void update() override { events.push_back ("update"); }
    // The base class asks these two during a block. A disabled effect passes audio on and leaves
    // pending values alone; one that is enabled but not idle still processes, yet its pending
    // values wait.
    bool isEnabled() override { return enabled; }
    bool isIdle() override { return idle; }
    void onControlBlock() override { events.push_back ("control"); }
    void onRunningChanged (bool now) override { events.push_back (now ? "running" : "stopped"); }
    void resetState() override { events.push_back ("resetState"); }
    void afterReset() override { events.push_back ("afterReset"); }
    void onSideChainChanged() override { events.push_back ("sideChain " + std::to_string (numSc)); }

    // Switches on the cutting of host blocks and sets the piece length in samples. The flag is
    // needed besides the length, since an effect that leaves it off gets each host block whole.
    void useControlBlocksOf (uint64_t length)
    {
        useControlBlocks = true;
        setControlBlockLength (length);
    }
    // Same as above with the length given as a time, which the base converts with its sample rate:
    // 0.001 s at 48000 Hz gives 48 samples.
    void useControlBlocksForTime (double seconds)
    {
        useControlBlocks = true;
        setControlBlockTime (seconds);
    }
    // Without this flag the base does not call postProcess, so no "post" events appear in the
    // lists of the tests that leave it off.
    void enablePostProcess() { hasPostProcess = true; }

    /** Runs one block over buffers of the effect's channel counts, noting the pointer bases. */
    void runBlock (int n)
    {
        // The buffers live only as long as the call, so the pointers kept in bases and outBases
        // mean something only while processBlock runs. Input buffers are made for the side chain
        // as well, which is why setNumSideChain has to come before the run.
        std::vector<std::vector<float>> inData ((size_t) (numIn + numSc), std::vector<float> ((size_t) n, 0.0f));
        std::vector<std::vector<float>> outData ((size_t) numOut, std::vector<float> ((size_t) n, 0.0f));
        std::vector<float*> inPtrs, outPtrs;
        for (auto& b : inData)
            inPtrs.push_back (b.data());
        for (auto& b : outData)
            outPtrs.push_back (b.data());
        // Copies of the pointer arrays, taken before the run. They serve process as the zero point
        // for its offsets and show afterwards whether the base advanced the caller's own arrays
        // instead of a private copy.
        bases = inPtrs;
        outBases = outPtrs;
        processBlock (inPtrs.data(), outPtrs.data(), (uint64_t) n);
        // Combined with the earlier result, so one violation stays visible after any number of
        // further blocks; the aligned flag works the same way.
        callerPointersKept = callerPointersKept && inPtrs == bases && outPtrs == outBases;
    }

    // Static because the record stores a plain function pointer. The cast holds because the
    // constructor registers this callback together with the object itself as owner. The record
    // already carries its new value here, which is what lets the log read "gain=24" after a write
    // of 30.
    static void onChanged (Fx* owner, FxParam* record)
    {
        static_cast<RecordingFx*> (owner)->events.push_back (std::string (record->name) + "=" + valueText (record->value));
    }

    FxParam gain;
    FxParam mode;
    std::vector<std::string> events;
    // Channel pointers as they stood at the start of the current runBlock, main inputs and side
    // chain together in the first, outputs in the second.
    std::vector<float*> bases, outBases;
    bool enabled = true;
    bool idle = true;
    bool aligned = true;
    bool callerPointersKept = true;
};

// Globals, because a record callback receives just the owner and the record, and the owner is null
// in the test that uses them. That test resets the count before its first init.
int initCalls = 0;
float initValueAtCall = 0.0f;

// Keeps the value as it was during the call, which proves that init stores the value before it
// calls back and not after.
void noteInitCall (Fx*, FxParam* record)
{
    ++initCalls;
    initValueAtCall = record->value;
}

// Receives a descriptor's change callbacks through the context pointer. It has to outlive the
// descriptor's writes, so tests declare it before the descriptor.
struct CallbackLog
{
    int calls = 0;
    FxUIParam* lastDescriptor = nullptr;
    float lastValue = 0.0f;

    static void record (FxUIParam* d, void* context)
    {
        auto* log = static_cast<CallbackLog*> (context);
        ++log->calls;
        log->lastDescriptor = d;
        // Read from the descriptor during the call, so the log shows whether the clamped value was
        // already in place when the callback ran.
        log->lastValue = d->getValue();
    }
};

/** A descriptor's range without a DSP record: init resets it, so set it afterwards. */
void setUp (FxUIParam& d, int32_t flags, float min, float max, float power = 1.0f)
{
    d.init ("P", nullptr, flags, nullptr);
    // With a range such as 20..20000 the minimum lies above the default maximum of 1 until the
    // next line has run, so no mapping may be read between the two.
    d.setMin (min);
    d.setMax (max);
    // Set last because init puts it back to 1. On the way to normalised the position is raised to
    // 1/power, on the way back to power.
    d.power = power;
}
} // namespace

//==============================================================================
// Plain <-> normalised mapping

TEST (FxUIParamMappingTest, ToNormalized)
{
    struct Case
    {
        const char* what;
        int32_t flags;
        float min, max, power, plain, normalized;
    };
    constexpr int32_t lg = FxUIParam::logarithmic;
    constexpr int32_t in = FxUIParam::integerSteps;
    // The logarithmic position is log(plain/min) / log(max/min): for 200 in 20..20000 that is log
    // 10 / log 1000 = 1/3. Ranges without a positive minimum have no such position and give 0, as
    // does an empty range, where a division by zero would threaten. The power comes last: 0.25
    // with power 2 gives sqrt(0.25) = 0.5, and the logarithmic third becomes sqrt(1/3).
    const std::vector<Case> cases {
        { "log decade of three", lg, 20.0f, 20000.0f, 1.0f, 200.0f, 1.0f / 3.0f },
        { "log bottom", lg, 20.0f, 20000.0f, 1.0f, 20.0f, 0.0f },
        { "log top", lg, 20.0f, 20000.0f, 1.0f, 20000.0f, 1.0f },
        { "log zero", lg, 20.0f, 20000.0f, 1.0f, 0.0f, 0.0f },
        { "log below range", lg, 20.0f, 20000.0f, 1.0f, 10.0f, 0.0f },
        { "log above range", lg, 20.0f, 20000.0f, 1.0f, 40000.0f, 1.0f },
        { "log negative value", lg, 20.0f, 20000.0f, 1.0f, -200.0f, 0.0f },
        { "log zero minimum", lg, 0.0f, 10.0f, 1.0f, 5.0f, 0.0f },
        { "log negative minimum", lg, -1.0f, 10.0f, 1.0f, 5.0f, 0.0f },
        { "log negative maximum", lg, -100.0f, -1.0f, 1.0f, -10.0f, 0.0f },
        { "linear middle", 0, -24.0f, 24.0f, 1.0f, 0.0f, 0.5f },
        { "linear quarter", 0, 0.0f, 10.0f, 1.0f, 2.5f, 0.25f },
        { "linear above", 0, 0.0f, 1.0f, 1.0f, 2.0f, 1.0f },
        { "linear below", 0, 0.0f, 1.0f, 1.0f, -1.0f, 0.0f },
        { "linear NaN", 0, 0.0f, 1.0f, 1.0f, qnan, 0.0f },
        { "linear +inf", 0, 0.0f, 1.0f, 1.0f, inf, 1.0f },
        { "degenerate at the value", 0, 5.0f, 5.0f, 1.0f, 5.0f, 0.0f },
        { "degenerate elsewhere", 0, 5.0f, 5.0f, 1.0f, 7.0f, 0.0f },
        { "integer steps", in, 0.0f, 10.0f, 1.0f, 3.0f, 0.3f },
        { "power 2", 0, 0.0f, 1.0f, 2.0f, 0.25f, 0.5f },
        { "power 2 below range", 0, 0.0f, 1.0f, 2.0f, -0.5f, 0.0f },
        { "power 0.5", 0, 0.0f, 1.0f, 0.5f, 0.5f, 0.25f },
        { "log with power 2", lg, 20.0f, 20000.0f, 2.0f, 200.0f, std::sqrt (1.0f / 3.0f) },
    };
    for (const auto& k : cases)
    {
        // A new descriptor for each row, so no flag, range or power carries over from the row
        // before.
        FxUIParam d;
        setUp (d, k.flags, k.min, k.max, k.power);
        EXPECT_NEAR (d.toNormalized (k.plain), k.normalized, 1e-6f) << k.what;
    }
}

TEST (FxUIParamMappingTest, FromNormalized)
{
    // The tolerance is part of the row because it depends on the mapping. A 0 demands the exact
    // number, as for integer steps, clamped ends and NaN, while logarithmic results are allowed
    // some rounding.
    struct Case
    {
        const char* what;
        int32_t flags;
        float min, max, power, normalized, plain, tolerance;
    };
    constexpr int32_t lg = FxUIParam::logarithmic;
    constexpr int32_t in = FxUIParam::integerSteps;
    // Half of a logarithmic range is its geometric middle: 20 * sqrt(1000) = 632.4555. Integer
    // steps are counted from the minimum: 0.25 of -5..5 is 2.5 steps, rounded to 3, so -5 + 3 =
    // -2, whereas rounding the plain -2.5 away from zero would give -3. Power works on the
    // position before the range is applied: 10 + 10 * 0.5 * 0.5 = 12.5. Positions outside 0..1 are
    // clamped first, and NaN counts as 0.
    const std::vector<Case> cases {
        { "log half", lg, 20.0f, 20000.0f, 1.0f, 0.5f, 632.4555f, 0.01f },
        { "log bottom", lg, 20.0f, 20000.0f, 1.0f, 0.0f, 20.0f, 1e-4f },
        { "log top", lg, 20.0f, 20000.0f, 1.0f, 1.0f, 20000.0f, 0.01f },
        { "log ignores integer steps", lg | in, 20.0f, 20000.0f, 1.0f, 0.5f, 632.4555f, 0.01f },
        { "log zero minimum", lg, 0.0f, 10.0f, 1.0f, 0.5f, 0.0f, 0.0f },
        { "log negative maximum", lg, -100.0f, -1.0f, 1.0f, 0.5f, 0.0f, 0.0f },
        { "integer 3.4 rounds down", in, 0.0f, 10.0f, 1.0f, 0.34f, 3.0f, 0.0f },
        { "integer 2.5 rounds away from zero", in, 0.0f, 10.0f, 1.0f, 0.25f, 3.0f, 0.0f },
        { "integer from a negative minimum", in, -5.0f, 5.0f, 1.0f, 0.25f, -2.0f, 0.0f },
        { "integer bottom", in, 0.0f, 10.0f, 1.0f, 0.04f, 0.0f, 0.0f },
        { "linear without steps", 0, 0.0f, 10.0f, 1.0f, 0.34f, 3.4f, 1e-5f },
        { "power 2", 0, 0.0f, 1.0f, 2.0f, 0.5f, 0.25f, 1e-6f },
        { "power 2 on a shifted range", 0, 10.0f, 20.0f, 2.0f, 0.5f, 12.5f, 1e-5f },
        { "degenerate", 0, 5.0f, 5.0f, 1.0f, 0.7f, 5.0f, 0.0f },
        { "above 1", 0, -24.0f, 24.0f, 1.0f, 1.5f, 24.0f, 0.0f },
        { "below 0", 0, -24.0f, 24.0f, 1.0f, -0.5f, -24.0f, 0.0f },
        { "NaN", 0, -24.0f, 24.0f, 1.0f, qnan, -24.0f, 0.0f },
        { "+inf", 0, -24.0f, 24.0f, 1.0f, inf, 24.0f, 0.0f },
        { "-inf", 0, -24.0f, 24.0f, 1.0f, -inf, -24.0f, 0.0f },
        { "log NaN", lg, 20.0f, 20000.0f, 1.0f, qnan, 20.0f, 1e-4f },
        { "integer above 1", in, 0.0f, 10.0f, 1.0f, 7.0f, 10.0f, 0.0f },
    };
    for (const auto& k : cases)
    {
        FxUIParam d;
        setUp (d, k.flags, k.min, k.max, k.power);
        const float plain = d.fromNormalized (k.normalized);
        // Checked on its own so that a NaN is reported as such and not merely as a missed
        // tolerance.
        EXPECT_FALSE (std::isnan (plain)) << k.what;
        EXPECT_NEAR (plain, k.plain, k.tolerance) << k.what;
    }
}

// Goes from plain to normalised and back. The integer row holds whole numbers only, since any
// other value would come back as its nearest step.
TEST (FxUIParamMappingTest, PlainValuesSurviveARoundTripThroughNormalised)
{
    struct Mapping
    {
        const char* what;
        int32_t flags;
        float min, max, power;
        std::vector<float> plains;
    };
    const std::vector<Mapping> mappings {
        { "linear", 0, -24.0f, 24.0f, 1.0f, { -24.0f, -6.5f, 0.0f, 24.0f } },
        { "logarithmic", FxUIParam::logarithmic, 20.0f, 20000.0f, 1.0f, { 20.0f, 632.4555f, 1000.0f, 20000.0f } },
        { "integer", FxUIParam::integerSteps, 0.0f, 10.0f, 1.0f, { 0.0f, 3.0f, 5.0f, 10.0f } },
        { "power 3", 0, 0.0f, 100.0f, 3.0f, { 0.0f, 12.5f, 50.0f, 100.0f } },
        { "power 0.5", 0, 1.0f, 5.0f, 0.5f, { 1.0f, 2.0f, 3.0f, 5.0f } },
        { "log with power", FxUIParam::logarithmic, 0.1f, 10.0f, 2.0f, { 0.1f, 1.0f, 10.0f } },
    };
    for (const auto& m : mappings)
    {
        FxUIParam d;
        setUp (d, m.flags, m.min, m.max, m.power);
        for (float plain : m.plains)
        {
            const float back = d.fromNormalized (d.toNormalized (plain));
            // The tolerance grows with the value but does not shrink below 1e-4: a plain 20000 may
            // come back 2 off, a plain 0 only 0.0001 off. A purely relative bound would allow no
            // error at all around 0.
            EXPECT_NEAR (back, plain, 1e-4f * std::max (1.0f, std::fabs (plain))) << m.what << " at " << plain;
        }
    }
}

TEST (FxUIParamMappingTest, NormalisedValuesOfPlainOnesComeBackBitForBit)
{
    // A host stores the normalised value a parameter reports; restoring it through
    // plainForNormalized reports that very value again, for any plain value, and fromNormalized
    // would not always (the mapping's rounding). A value no plain one maps to gets the nearest.
    struct Mapping
    {
        const char* what;
        int32_t flags;
        float min, max, power;
    };
    const std::vector<Mapping> mappings {
        { "linear", 0, -24.0f, 24.0f, 1.0f },          { "linear, wide", 0, 1.0f, 2000.0f, 1.0f },
        { "logarithmic", FxUIParam::logarithmic, 20.0f, 20000.0f, 1.0f },
        { "logarithmic, short", FxUIParam::logarithmic, 1.0f, 50.0f, 1.0f },
        { "integer", FxUIParam::integerSteps, 0.0f, 5.0f, 1.0f },
        { "power 3", 0, 0.0f, 100.0f, 3.0f },
    };
    // The fixed seed gives the same 2000 positions on each run, so a failure can be repeated.
    juce::Random random (17);
    for (const auto& m : mappings)
    {
        FxUIParam d;
        setUp (d, m.flags, m.min, m.max, m.power);
        int notExact = 0;
        for (int k = 0; k < 2000; ++k)
        {
            // The random position first goes through fromNormalized so that plain is a value the
            // parameter can really hold. The n derived from it is what a host would have stored; a
            // raw random position might belong to no plain value, and then no exact return could
            // be asked for.
            const float plain = d.fromNormalized (random.nextFloat());
            const float n = d.toNormalized (plain);
            const float back = d.toNormalized (d.plainForNormalized (n));
            // Compared as bits, since a tolerance would hide the last-digit differences at issue.
            // ASSERT ends the test at the first mismatch instead of reporting up to 2000 of them.
            ASSERT_EQ (kvtest::bitsOf (back), kvtest::bitsOf (n)) << m.what << " at " << plain;
            // Counts how often the ordinary inverse would have missed the stored value.
            notExact += d.toNormalized (d.fromNormalized (n)) != n ? 1 : 0;
        }
        // Guards the test itself: if fromNormalized hit every value on the logarithmic ranges, the
        // exact comparison above would say nothing about the extra work in plainForNormalized.
        if (m.flags == FxUIParam::logarithmic)
        {
            EXPECT_GT (notExact, 0) << m.what << ": the plain inverse alone drifts";
        }
        // Between reachable values: the nearest (integers: the nearest step), never out of range.
        const float p = d.plainForNormalized (0.123456789f);
        EXPECT_GE (p, m.min);
        EXPECT_LE (p, m.max);
        // In the range 0..5 the position 0.123456789 lies at 0.617 steps, so the nearest step is
        // 1. The other mappings can get within rounding distance of the position itself.
        if (m.flags == FxUIParam::integerSteps)
            EXPECT_EQ (p, 1.0f) << m.what;
        else
            EXPECT_LE (std::abs (d.toNormalized (p) - 0.123456789f), 1e-6f) << m.what;
    }
}

//==============================================================================
// Descriptor set-up and writes

TEST (FxUIParamTest, DefaultsAndInitCopyTheRecordsRange)
{
    FxUIParam d;
    EXPECT_EQ (d.name, nullptr);
    EXPECT_STREQ (d.getName(), "");
    EXPECT_EQ (d.flags, 0);
    // State 3 means that host writes are followed at once. With the pickup flag, init starts at 0
    // instead, where no host position has been seen yet; 1 and 2 then record that the host was
    // last below or above the value.
    EXPECT_EQ (d.pickupState.load(), 3);
    EXPECT_EQ (d.getValue(), 0.0f);
    EXPECT_EQ (d.getMin(), 0.0f);
    EXPECT_EQ (d.getMax(), 1.0f);
    EXPECT_EQ (d.getDefault(), 0.0f);
    EXPECT_EQ (d.power, 1.0f);
    EXPECT_EQ (d.getVersionHint(), 1);
    EXPECT_TRUE (d.isAutomatable());

    // The arguments are minimum, maximum and default. The current value is then moved away from
    // the default, so the checks can tell that init copies the record's value, 3, and not its
    // default, -6.
    FxParam record (-24.0f, 24.0f, -6.0f);
    record.value = 3.0f;
    PD_dB display;
    // Power and version hint are set before init on purpose: the checks for 1 further down show
    // that init resets both rather than keeping what an earlier use left behind.
    d.power = 2.0f;
    d.setVersionHint2();
    d.init ("Output Gain", &display, FxUIParam::integerSteps | FxUIParam::notAutomatable, &record);
    EXPECT_STREQ (d.getName(), "Output Gain");
    EXPECT_EQ (d.getValue(), 3.0f);
    EXPECT_EQ (d.getMin(), -24.0f);
    EXPECT_EQ (d.getMax(), 24.0f);
    EXPECT_EQ (d.getDefault(), -6.0f);
    EXPECT_EQ (d.power, 1.0f);
    EXPECT_EQ (d.getVersionHint(), 1);
    EXPECT_TRUE (d.isInteger());
    EXPECT_FALSE (d.isAutomatable());
    EXPECT_FALSE (d.affectsLatency());
    EXPECT_EQ (d.pickupState.load(), 3);

    // A later init without a record starts from the default range again.
    d.init ("Other", nullptr, FxUIParam::pickup, nullptr);
    EXPECT_EQ (d.getValue(), 0.0f);
    EXPECT_EQ (d.getMin(), 0.0f);
    EXPECT_EQ (d.getMax(), 1.0f);
    EXPECT_EQ (d.getDefault(), 0.0f);
    EXPECT_EQ (d.pickupState.load(), 0);

    // Linking a record copies its range and value just as init does, without touching the name or
    // display.
    d.setFxParam (&record);
    EXPECT_EQ (d.fxParam, &record);
    EXPECT_EQ (d.getMin(), -24.0f);
    EXPECT_EQ (d.getValue(), 3.0f);
    d.setFxParam (nullptr); // unlinks, keeps the copied values
    EXPECT_EQ (d.fxParam, nullptr);
    EXPECT_EQ (d.getMax(), 24.0f);
}

TEST (FxUIParamTest, SetValueClampsCallsBackAndHandsTheValueToTheRecord)
{
    // Follows one write along its whole path: clamp to the range, store, call back, then leave the
    // value pending in the record for the audio thread.
    FxParam record (-24.0f, 24.0f, 0.0f);
    CallbackLog log;
    FxUIParam d;
    d.initWithCallback ("Gain", nullptr, 0, &record, &log, &CallbackLog::record);

    // 30 lies above the maximum, so callback and record must both see 24; a record given the raw
    // 30 would disagree with what the editor shows until the next block.
    d.setValue (30.0f);
    EXPECT_EQ (d.getValue(), 24.0f);
    EXPECT_EQ (log.calls, 1);
    EXPECT_EQ (log.lastDescriptor, &d);
    EXPECT_EQ (log.lastValue, 24.0f);
    EXPECT_TRUE (record.isPending());
    EXPECT_EQ (record.pendingValue.load(), 24.0f);
    EXPECT_EQ (record.getValue(), 0.0f); // the DSP value changes only on the audio thread

    d.setValue (-100.0f);
    EXPECT_EQ (d.getValue(), -24.0f);
    EXPECT_EQ (record.pendingValue.load(), -24.0f);
    EXPECT_EQ (log.calls, 2);

    // Calls back without a write, so the count rises while the value stays where it was.
    d.callChangeCallback();
    EXPECT_EQ (log.calls, 3);
    EXPECT_EQ (d.getValue(), -24.0f);
}

TEST (FxUIParamTest, ThePublishedValueFollowsWritesAndRangesButNotAReInit)
{
    // Hosts read the published value without a lock while a rebuild re-initialises the
    // descriptor: it changes only with a write, a range change or an explicit publish.
    FxParam record (-24.0f, 24.0f, 0.0f);
    FxUIParam d;
    d.init ("Gain", nullptr, 0, &record);
    // The value 0 sits in the middle of -24..24 and maps to 0.5, yet 0 is still published, because
    // init alone does not publish.
    EXPECT_EQ (d.getPublishedNormalized(), 0.0f);
    d.publishNormalized();
    EXPECT_EQ (d.getPublishedNormalized(), 0.5f);

    // (12 + 24) / 48 = 0.75. The host write below goes the other way, 0.25 being a plain -12, and
    // the range changes after it move the published position although the value stays at -12.
    d.setValue (12.0f);
    EXPECT_EQ (d.getPublishedNormalized(), 0.75f);
    d.setNormalizedWithPickup (0.25f);
    EXPECT_EQ (d.getPublishedNormalized(), 0.25f);
    d.setMax (0.0f); // -12 in -24..0
    EXPECT_EQ (d.getPublishedNormalized(), 0.5f);
    d.setMin (-12.0f);
    EXPECT_EQ (d.getPublishedNormalized(), 0.0f);

    // The value 5 in 0..10 would map to 0.5. Neither init nor setFxParam may publish it, otherwise
    // a host reading during a rebuild would see a jump nobody asked for.
    FxParam other (0.0f, 10.0f, 5.0f);
    d.init ("Other", nullptr, 0, &other);
    d.setFxParam (&other);
    EXPECT_EQ (d.getPublishedNormalized(), 0.0f) << "kept through the re-init";
    d.publishNormalized();
    EXPECT_EQ (d.getPublishedNormalized(), 0.5f);

    // A change callback that moves the value on (as a switch that may not stay off does):
    // what is published is where the value ends.
    d.initWithCallback ("Switch", nullptr, FxUIParam::integerSteps, &other, nullptr,
                        [] (FxUIParam* self, void*)
                        {
                            // Stores straight into the value rather than calling setValue, which
                            // would run this same callback again from inside itself.
                            if (self->getValue() == 0.0f)
                                self->value.store (1.0f);
                        });
    // The write of 0 is turned into 1 by the callback, and 1 in 0..10 is 0.1. Publishing before
    // the callback would have left 0 behind.
    d.setValue (0.0f);
    EXPECT_EQ (d.getValue(), 1.0f);
    EXPECT_EQ (d.getPublishedNormalized(), 0.1f);
}

TEST (FxUIParamTest, WritesThatChangeNothingAreNotPassedOn)
{
    // The write is a plain value, except in host write rows, where it is a normalised position:
    // 1.0 there would mean the maximum of 24 if the descriptor were not read-only.
    struct Case
    {
        const char* what;
        bool readOnly;
        bool hostWrite;
        float write;
    };
    const std::vector<Case> cases {
        { "the current value", false, false, -6.0f },
        { "NaN", false, false, qnan },
        { "read-only, a new value", true, false, 12.0f },
        { "read-only, out of range", true, false, 100.0f },
        { "read-only, a host write", true, true, 1.0f },
    };
    for (const auto& k : cases)
    {
        // The default of -6 is also the starting value, so the first row writes what is already
        // there. It must cause neither a callback nor a pending value, just like the refused
        // writes.
        FxParam record (-24.0f, 24.0f, -6.0f);
        CallbackLog log;
        FxUIParam d;
        d.initWithCallback ("Gain", nullptr, 0, &record, &log, &CallbackLog::record);
        if (k.readOnly)
            d.setReadOnly();
        EXPECT_EQ (d.isReadOnly(), k.readOnly) << k.what;
        if (k.hostWrite)
            d.setNormalizedWithPickup (k.write);
        else
            d.setValue (k.write);
        EXPECT_EQ (d.getValue(), -6.0f) << k.what;
        EXPECT_EQ (log.calls, 0) << k.what;
        EXPECT_FALSE (record.isPending()) << k.what;
    }
}

TEST (FxUIParamTest, TheDebugDumpFollowsEveryWriteButNotAReadOnlyOne)
{
    // The logger's sink, level and decoration are shared by the whole process, so the test starts
    // from an empty capture and puts the settings back before it ends.
    kvtest::LogCapture::clear();
    logSetDecor (kvDecorTag);
    logSetSink (kvtest::LogCapture::sink, nullptr);
    logSetLevel (4);

    PD_dB display;
    FxParam record (-24.0f, 24.0f, -6.0f);
    FxUIParam d;
    d.init ("Gain", &display, 0, &record);
    d.setValue (-6.0f); // unchanged, still dumped
    d.setValue (3.0f);
    d.setReadOnly();
    d.setValue (5.0f);
    // Copied before the capture is cleared below; the expectation at the end works on the copy.
    const std::vector<std::string> lines = kvtest::LogCapture::texts();

    logClose();
    kvtest::restoreLoggerSettings();
    kvtest::LogCapture::clear();

    // Two lines for three writes: the unchanged -6 is dumped although it triggers no callback, and
    // the 5 is missing because the descriptor was read-only by then.
    const std::vector<std::string> expected { "FxUIParam Gain -6.0 dB\n", "FxUIParam Gain 3.0 dB\n" };
    EXPECT_EQ (lines, expected);
}

TEST (FxUIParamTest, PickupCatchesTheValueOnceFromEitherSide)
{
    // One host write with the value and the pickup state expected after it: 0 nothing seen yet, 1
    // host below the value, 2 host above it, 3 caught and following.
    struct Write
    {
        float normalized;
        float valueAfter;
        int stateAfter;
    };
    struct Case
    {
        const char* what;
        std::vector<Write> writes;
    };
    // The value starts at 0.6. A write catches it when it lands close enough or crosses to the
    // other side: 0.597 and 0.603 are 0.003 away and catch, 0.595 is 0.005 away and does not.
    // After 0.1 has set state 1, a jump to 0.9 must have passed 0.6 and catches too. A first write
    // of 0.9 has no known earlier side, so it only sets state 2. Once caught, even a far jump is
    // followed.
    const std::vector<Case> cases {
        { "from below", { { 0.2f, 0.6f, 1 }, { 0.5f, 0.6f, 1 }, { 0.597f, 0.597f, 3 }, { 0.1f, 0.1f, 3 } } },
        { "from above", { { 0.9f, 0.6f, 2 }, { 0.7f, 0.6f, 2 }, { 0.603f, 0.603f, 3 }, { 0.95f, 0.95f, 3 } } },
        { "exactly on the value", { { 0.6f, 0.6f, 3 }, { 0.1f, 0.1f, 3 } } },
        { "just outside the margin below", { { 0.0f, 0.6f, 1 }, { 0.595f, 0.6f, 1 }, { 0.8f, 0.8f, 3 } } },
        { "jumping over from below", { { 0.1f, 0.6f, 1 }, { 0.9f, 0.9f, 3 } } },
        { "jumping over from above", { { 0.9f, 0.6f, 2 }, { 0.1f, 0.1f, 3 } } },
        { "NaN decides nothing", { { qnan, 0.6f, 0 }, { 0.3f, 0.6f, 1 } } },
    };
    for (const auto& k : cases)
    {
        FxParam record (0.0f, 1.0f, 0.6f);
        CallbackLog log;
        FxUIParam d;
        d.initWithCallback ("P", nullptr, FxUIParam::pickup, &record, &log, &CallbackLog::record);
        ASSERT_EQ (d.pickupState.load(), 0);
        int expectedCalls = 0;
        float previous = d.getValue();
        for (size_t i = 0; i < k.writes.size(); ++i)
        {
            const Write& w = k.writes[i];
            d.setNormalizedWithPickup (w.normalized);
            EXPECT_FLOAT_EQ (d.getValue(), w.valueAfter) << k.what << ", write " << i;
            EXPECT_EQ (d.pickupState.load(), w.stateAfter) << k.what << ", write " << i;
            // Expects one callback per real change. Writes held back by the pickup add none, and
            // neither does one that catches exactly on the value, since the value stays the same.
            expectedCalls += d.getValue() != previous ? 1 : 0;
            previous = d.getValue();
        }
        EXPECT_EQ (log.calls, expectedCalls) << k.what;
    }
}

TEST (FxUIParamTest, WithoutPickupAndAfterReInitHostWritesAreHandledAsIntended)
{
    FxParam record (0.0f, 1.0f, 0.6f);
    FxUIParam follower;
    follower.init ("Follower", nullptr, 0, &record);
    // Without the pickup flag the value jumps from 0.6 to 0.1 at the first host write.
    follower.setNormalizedWithPickup (0.1f);
    EXPECT_FLOAT_EQ (follower.getValue(), 0.1f);

    // Integer steps apply to host writes too.
    FxParam steps (0.0f, 10.0f, 0.0f);
    FxUIParam stepped;
    stepped.init ("Steps", nullptr, FxUIParam::integerSteps, &steps);
    // 0.34 of 0..10 is 3.4, which becomes step 3.
    stepped.setNormalizedWithPickup (0.34f);
    EXPECT_EQ (stepped.getValue(), 3.0f);

    // Each init re-arms the pickup; after catching, it follows until the next init.
    FxUIParam d;
    // The follower's write above only left a pending value in the shared record. No block has
    // applied it, so the record still holds 0.6 and that is what init copies here.
    d.init ("P", nullptr, FxUIParam::pickup, &record);
    d.setNormalizedWithPickup (0.6f);
    EXPECT_EQ (d.pickupState.load(), 3);
    d.init ("P", nullptr, FxUIParam::pickup, &record);
    // After the second init the descriptor no longer counts as caught: 0.1 lies below 0.6, so the
    // value stays and the state becomes 1.
    d.setNormalizedWithPickup (0.1f);
    EXPECT_FLOAT_EQ (d.getValue(), 0.6f);
    EXPECT_EQ (d.pickupState.load(), 1);
}

TEST (FxUIParamTest, TextsGoThroughTheDisplayAndTypedValuesAreClamped)
{
    PD_dB display;
    FxParam record (-24.0f, 24.0f, -6.5f);
    FxUIParam d;
    d.init ("Output Gain", &display, 0, &record);
    char text[FxUIParam::textSize];

    d.getCurrentTextWithUnit (text);
    EXPECT_STREQ (text, "-6.5 dB");
    d.getValueText (3.0f, text);
    EXPECT_STREQ (text, "3.0");
    d.getValueTextWithUnit (3.0f, text);
    EXPECT_STREQ (text, "3.0 dB");
    d.getUnitText (text);
    EXPECT_STREQ (text, "dB");

    // The first number in the text is used and then clamped to the range, so "30" gives 24. Text
    // without a number reads as 0, which lies inside this range and therefore passes unchanged.
    EXPECT_EQ (d.textToValue ("Gain -6.5 dB"), -6.5f);
    EXPECT_EQ (d.textToValue ("30"), 24.0f);
    EXPECT_EQ (d.textToValue ("-100 dB"), -24.0f);
    EXPECT_EQ (d.textToValue ("abc"), 0.0f);

    // Seven bytes hold six characters and the terminator, which cuts "Output Gain" after its first
    // word.
    char small[7];
    d.getNameText (small, sizeof (small));
    EXPECT_STREQ (small, "Output");

    FxUIParam bare;
    bare.init ("Bare", nullptr, 0, nullptr);
    // Filled beforehand so that the check can tell an empty text that was written from a buffer
    // that was left untouched.
    std::snprintf (text, sizeof (text), "junk");
    bare.getCurrentTextWithUnit (text);
    EXPECT_STREQ (text, "");
    EXPECT_EQ (bare.textToValue ("0.5"), 0.0f); // no display: 0, clamped to the range
}

TEST (FxUIParamTest, OnlyAnOwnedDisplayIsDeleted)
{
    // Counts its destructions in the caller's variable, which is how the test sees the moment at
    // which a descriptor deletes its display.
    struct CountingDisplay : PD_simple
    {
        explicit CountingDisplay (int& deletions) : PD_simple ("%.1f", ""), deletions (deletions) {}
        ~CountingDisplay() override { ++deletions; }
        int& deletions;
    };
    int deletions = 0;
    // Lives on the stack, so a descriptor that deleted it would free memory that was never
    // allocated with new. Its own destruction comes after the last check and does not disturb the
    // count.
    CountingDisplay shared (deletions);
    {
        // The inner scope ends the descriptor's life before the final count, so its destructor is
        // part of what is tested.
        FxUIParam d;
        d.init ("P", new CountingDisplay (deletions), FxUIParam::ownsDisplay, nullptr);
        d.setDisplay (&shared); // deletes the owned one; the new one is not owned
        EXPECT_EQ (deletions, 1);
        EXPECT_EQ (d.getDisplay(), &shared);
        EXPECT_EQ (d.flags & FxUIParam::ownsDisplay, 0);
        // Releasing a display that is not owned leaves the pointer in place; only an owned one is
        // deleted and set to null, as the next release shows.
        d.releaseDisplay();
        EXPECT_EQ (d.getDisplay(), &shared);

        d.init ("P", new CountingDisplay (deletions), FxUIParam::ownsDisplay, nullptr);
        d.releaseDisplay();
        EXPECT_EQ (deletions, 2);
        EXPECT_EQ (d.getDisplay(), nullptr);
        // Left in place on purpose: it is the third owned display, and only the destructor at the
        // closing brace can delete it.
        d.init ("P", new CountingDisplay (deletions), FxUIParam::ownsDisplay, nullptr);
    }
    EXPECT_EQ (deletions, 3); // the destructor releases what it owns
}

TEST (FxUIParamTest, ARetuneByAnotherDescriptorsCallbackCanBeReadOnAnotherThread)
{
    // A filter type retunes its width's display and range from its change callback, on
    // whichever thread writes the type (a host's audio thread included), while an editor
    // reads the width: each display, bound or default read is one tuning's or the other's.
    struct Retune
    {
        // The callback gets a single context pointer, so the descriptor to retune and both
        // displays sit together in one struct.
        FxUIParam width;
        PD_simple q { "%.2f", "Q" }, octaves { "%.2f", "oct" };
    } r;
    FxUIParam& width = r.width;
    PD_simple& octaves = r.octaves;
    FxUIParam type;
    width.init ("Width", &octaves, 0, nullptr);
    width.setMin (0.01f);
    width.setMax (3.0f);
    width.setDefault (1.0f);
    // 1 lies inside both ranges, 0.01..3 and 0.5..5, so no retune has to clamp it. The text
    // therefore shows 1.00 with either unit.
    width.setValue (1.0f);
    type.initWithCallback ("Type", nullptr, FxUIParam::integerSteps, nullptr, &r,
                           [] (FxUIParam* self, void* context)
                           {
                               auto* c = static_cast<Retune*> (context);
                               const bool shelf = self->getValue() != 0.0f;
                               // Four separate steps, so a reader may see a mixture, for example
                               // the new minimum with the old maximum. The numbers are chosen so
                               // that each mixture is still a valid range: the larger minimum,
                               // 0.5, is below the smaller maximum, 3, and the value 1 fits in
                               // between.
                               c->width.setDisplay (shelf ? &c->q : &c->octaves);
                               c->width.setMin (shelf ? 0.5f : 0.01f);
                               c->width.setMax (shelf ? 5.0f : 3.0f);
                               c->width.setDefault (shelf ? 0.707f : 1.0f);
                           });
    type.setMax (1.0f);

    std::atomic<bool> done { false };
    std::thread writer (
        [&]
        {
            for (int i = 0; i < 2000; ++i)
                type.setValue ((float) (i % 2 == 0));
            done = true;
        });
    int reads = 0, badReads = 0;
    // At least two reads are made even if the writer has finished before the loop starts.
    while (! done.load() || reads < 2)
    {
        char text[FxUIParam::textSize];
        width.getCurrentTextWithUnit (text);
        const std::string t (text);
        const bool known = t == "1.00 Q" || t == "1.00 oct";
        const float n = width.getNormalized(), lo = width.getMin(), hi = width.getMax(), def = width.getDefault();
        // Written as negated conditions so that a NaN, for which each comparison is false, counts
        // as a bad read. Display text and bounds are checked separately because they are not read
        // as one unit.
        if (! known || ! (n >= 0.0f && n <= 1.0f) || ! (lo < hi) || (def != 0.707f && def != 1.0f))
            ++badReads;
        ++reads;
    }
    // The join comes before the final checks, so they see the last write, and before the
    // descriptors used by the thread go out of scope.
    writer.join();
    EXPECT_EQ (badReads, 0) << "of " << reads;
    EXPECT_EQ (width.getDisplay(), &octaves); // the last write set the type back to 0
    EXPECT_EQ (width.getMin(), 0.01f);
}

//==============================================================================
// DSP records

TEST (FxParamTest, DefaultsInitAndTheImmediateCallback)
{
    FxParam plain;
    EXPECT_EQ (plain.kind, 0);
    EXPECT_STREQ (plain.name, "");
    EXPECT_EQ (plain.getValue(), 0.5f);
    EXPECT_EQ (plain.getMin(), 0.0f);
    EXPECT_EQ (plain.getMax(), 1.0f);
    EXPECT_EQ (plain.getDefault(), 0.5f);
    EXPECT_EQ (plain.pendingValue.load(), 0.5f);
    EXPECT_FALSE (plain.isPending());

    FxParam ranged (-24.0f, 24.0f, 6.0f);
    EXPECT_EQ (ranged.getValue(), 6.0f);
    EXPECT_EQ (ranged.pendingValue.load(), 6.0f);
    EXPECT_EQ (ranged.owner, nullptr);
    // (6 + 24) / 48 = 0.625.
    EXPECT_FLOAT_EQ (ranged.getNormalized(), 0.625f);

    initCalls = 0;
    FxParam withCallback;
    // A pending value from before init must not survive it: the flag is cleared and the pending
    // value becomes the new default, 2. Otherwise the next block would apply 0.9 to a record with
    // a different range.
    withCallback.setPending (0.9f);
    // Owner and name may both be null; the name then reads as an empty string. The last argument
    // asks for the callback at once.
    FxParam::init (&withCallback, nullptr, nullptr, 1.0f, 3.0f, 2.0f, &noteInitCall, true);
    EXPECT_EQ (initCalls, 1);
    EXPECT_EQ (initValueAtCall, 2.0f);
    EXPECT_STREQ (withCallback.name, "");
    EXPECT_FALSE (withCallback.isPending());
    EXPECT_EQ (withCallback.pendingValue.load(), 2.0f);

    FxParam::init (&withCallback, nullptr, "quiet", 1.0f, 3.0f, 2.0f, &noteInitCall, false);
    EXPECT_EQ (initCalls, 1);

    // With an owner the record joins its table, after the owner's own records.
    RecordingFx fx;
    FxParam extra;
    // gain and mode already hold indices 0 and 1, so the new record lands at 2. The table holds
    // the record's address, not a copy.
    FxParam::init (&extra, &fx, "extra", 0.0f, 1.0f, 0.0f, &noteInitCall, true);
    EXPECT_EQ (initCalls, 2);
    EXPECT_EQ (extra.owner, &fx);
    EXPECT_EQ (fx.getParamTable().getCount(), 3);
    EXPECT_EQ (fx.getParamTable().get (2), &extra);
    EXPECT_EQ (fx.findParam ("extra"), &extra);
}

TEST (FxParamTest, ApplyPendingClampsCallsBackOnChangeAndReportsTheClaim)
{
    // applyPending returns true when it claimed a waiting value, whether or not that changed
    // anything, and false when nothing waited or the owner is busy. A caller therefore can't take
    // true as a sign that the value moved.
    RecordingFx fx;
    FxParam& r = fx.gain;
    EXPECT_FALSE (r.applyPending()); // nothing waiting

    r.setPending (30.0f);
    EXPECT_TRUE (r.applyPending());
    EXPECT_EQ (r.getValue(), 24.0f);
    EXPECT_FALSE (r.isPending());

    r.setPending (24.0f); // equal to the value: claimed, no callback
    EXPECT_TRUE (r.applyPending());
    EXPECT_FALSE (r.isPending());

    // While the owner is not idle the flag has to stay set; clearing it here would lose the write,
    // as nothing would bring it back later.
    fx.idle = false;
    r.setPending (-3.0f);
    EXPECT_FALSE (r.applyPending());
    EXPECT_TRUE (r.isPending());
    fx.idle = true;
    EXPECT_TRUE (r.applyPending());
    EXPECT_EQ (r.getValue(), -3.0f);

    r.setValue (-50.0f); // the DSP's own write: clamped, no pending flag involved
    EXPECT_EQ (r.getValue(), -24.0f);
    // Writes the value that is already there, which must not call back; the expected list below
    // has a single "gain=-24".
    r.setValue (-24.0f);
    EXPECT_FALSE (r.isPending());

    const std::vector<std::string> expected { "gain=24", "gain=-3", "gain=-24" };
    EXPECT_EQ (fx.events, expected);

    // The flag can be raised without a new value. Taking it also clears it, so only the first of
    // two takers gets true.
    r.setPendingFlag();
    EXPECT_TRUE (r.takePending());
    EXPECT_FALSE (r.takePending());
}

TEST (FxParamTableTest, GrowsPastItsFirstCapacityInOrderAndFindsExactNames)
{
    static const char* const names[] = { "outGain", "OutGain", "outgain" };
    // Sized in full before the first add, because the table keeps pointers to the elements and a
    // growing vector would move them.
    std::vector<FxParam> records (40);
    FxParamTable table ("T");
    EXPECT_EQ (table.getCount(), 0);
    for (size_t i = 0; i < records.size(); ++i)
    {
        // Three spellings repeat over 40 records, so each name occurs many times. The lookups
        // below must return the earliest record, at index 0, 1 or 2, and must tell upper from
        // lower case.
        records[i].name = names[i % 3];
        table.add (&records[i]);
    }
    ASSERT_EQ (table.getCount(), 40);
    for (int i = 0; i < 40; ++i)
    {
        ASSERT_EQ (table.get (i), &records[(size_t) i]) << i;
        ASSERT_EQ (table.getItems()[i], &records[(size_t) i]) << i;
    }
    // An index outside 0..39 gives null instead of reading past the table.
    EXPECT_EQ (table.get (-1), nullptr);
    EXPECT_EQ (table.get (40), nullptr);

    EXPECT_EQ (table.find ("outGain"), &records[0]);
    EXPECT_EQ (table.find ("OutGain"), &records[1]);
    EXPECT_EQ (table.find ("outgain"), &records[2]);
    EXPECT_EQ (table.find ("OUTGAIN"), nullptr);
    EXPECT_EQ (table.find ("outGain "), nullptr);
    EXPECT_EQ (table.find (""), nullptr);
    EXPECT_EQ (table.find (nullptr), nullptr);
}

//==============================================================================
// The effect base: pending values, block order, control blocks

TEST (FxTest, PendingValuesAreAppliedOnceAtTheNextBlockBeforeUpdate)
{
    struct Case
    {
        const char* what;
        std::vector<float> writes;
        std::vector<std::string> events;
        float valueAfter;
    };
    // Within a block, pending values are applied first, then update runs, then the first block
    // reports "running", then audio is processed, so update already sees the new values. Only the
    // last write before a block counts: 7 followed by 0 ends at the value already held and causes
    // no callback.
    const std::vector<Case> cases {
        { "above the maximum", { 30.0f }, { "gain=24", "update", "running", "process 8 @0" }, 24.0f },
        { "two writes, the last wins", { 3.0f, 5.0f }, { "gain=5", "update", "running", "process 8 @0" }, 5.0f },
        { "equal to the value", { 0.0f }, { "update", "running", "process 8 @0" }, 0.0f },
        { "out and back", { 7.0f, 0.0f }, { "update", "running", "process 8 @0" }, 0.0f },
    };
    for (const auto& k : cases)
    {
        RecordingFx fx;
        for (float v : k.writes)
            fx.gain.setPending (v);
        fx.runBlock (8);
        EXPECT_EQ (fx.events, k.events) << k.what;
        EXPECT_EQ (fx.gain.getValue(), k.valueAfter) << k.what;
        EXPECT_FALSE (fx.gain.isPending()) << k.what;

        // The second block shows what happens once only: neither the value's callback nor
        // "running" may come again.
        fx.events.clear();
        fx.runBlock (8);
        const std::vector<std::string> quiet { "update", "process 8 @0" };
        EXPECT_EQ (fx.events, quiet) << k.what;
    }
}

TEST (FxTest, ADescriptorWriteReachesTheDspAtTheNextBlock)
{
    RecordingFx fx;
    PD_dB display;
    FxUIParam d;
    // The descriptor is linked to the effect's own record, looked up by its exact name. The ASSERT
    // below stops the test if the lookup failed, since the write would then reach no record.
    d.init ("Output Gain", &display, 0, fx.findParam ("gain"));
    ASSERT_EQ (d.fxParam, &fx.gain);
    EXPECT_EQ (fx.findParam ("Gain"), nullptr);

    d.setValue (6.0f);
    // The write has only been left pending here; the block below turns it into the DSP value,
    // before any audio is processed.
    EXPECT_EQ (fx.gain.getValue(), 0.0f);
    fx.runBlock (4);
    EXPECT_EQ (fx.gain.getValue(), 6.0f);
    EXPECT_EQ (fx.events.front(), "gain=6");
}

TEST (FxTest, ABusyOwnerKeepsItsValuesPendingUntilIdleThenAppliesThemInTableOrder)
{
    RecordingFx fx;
    // A first block takes care of the one-time "running" event, so the list below holds only what
    // the busy and idle blocks do.
    fx.runBlock (4);
    fx.events.clear();

    fx.idle = false;
    fx.mode.setPending (7.0f); // set first, but later in the table
    fx.gain.setPending (-3.0f);
    fx.runBlock (4);
    fx.gain.setPending (-4.0f); // a second change while busy replaces the first
    fx.runBlock (4);
    EXPECT_TRUE (fx.gain.isPending());
    EXPECT_TRUE (fx.mode.isPending());
    EXPECT_EQ (fx.gain.getValue(), 0.0f);
    EXPECT_EQ (fx.mode.getValue(), 5.0f);

    fx.idle = true;
    fx.runBlock (4);
    // The two busy blocks still update and process, just without the new values. Once idle, gain
    // comes before mode although mode was set first, because values are applied in table order,
    // and the -3 replaced by -4 does not appear at all.
    const std::vector<std::string> expected { "update", "process 4 @0", "update", "process 4 @0",
                                              "gain=-4", "mode=7", "update", "process 4 @0" };
    EXPECT_EQ (fx.events, expected);
}

TEST (FxTest, ADisabledEffectPassesAudioAndKeepsEverythingElseWaiting)
{
    RecordingFx fx;
    fx.enabled = false;
    fx.gain.setPending (12.0f);

    std::vector<float> left { 1.0f, 2.0f, 3.0f }, right { -1.0f, -2.0f, -3.0f };
    std::vector<float> outLeft (3, 0.0f);
    float* in[] = { left.data(), right.data() };
    float* out[] = { outLeft.data(), right.data() }; // the right channel runs in place
    // Called directly rather than through runBlock, as the test needs its own samples and a
    // channel whose input and output are the same buffer.
    fx.processBlock (in, out, 3);
    EXPECT_EQ (outLeft, left);
    EXPECT_EQ (right, (std::vector<float> { -1.0f, -2.0f, -3.0f }));
    // Not even update or the running hook is called while disabled, and the pending 12 waits until
    // the effect is enabled again.
    EXPECT_TRUE (fx.events.empty());
    EXPECT_FALSE (fx.isRunning());
    EXPECT_TRUE (fx.gain.isPending());

    fx.enabled = true;
    fx.processBlock (in, out, 3);
    EXPECT_EQ (fx.gain.getValue(), 12.0f);
    EXPECT_TRUE (fx.isRunning());
}

TEST (FxTest, ResetStopAndSetRunningCallTheHooksInOrder)
{
    RecordingFx fx;
    fx.runBlock (2);
    EXPECT_TRUE (fx.isRunning());
    fx.events.clear();

    // Reset leaves the running state first and only then clears, so the hooks come as "stopped",
    // "resetState", "afterReset". The next block reports "running" again after its update.
    fx.reset();
    EXPECT_FALSE (fx.isRunning());
    fx.runBlock (2);
    fx.stop();
    fx.setRunning (true);
    EXPECT_TRUE (fx.isRunning());
    EXPECT_TRUE (fx.shouldDeferCallbacks());
    // The return value is the setting before the call: true here, and false in the call that
    // switches it back on. With it off, callbacks are no longer deferred although the effect is
    // still running.
    EXPECT_TRUE (fx.setInterpEnabled (false));
    EXPECT_FALSE (fx.shouldDeferCallbacks());
    EXPECT_FALSE (fx.setInterpEnabled (true));
    fx.setNumSideChain (2);
    EXPECT_EQ (fx.getNumSc(), 2);

    const std::vector<std::string> expected { "stopped", "resetState", "afterReset", "update", "running",
                                              "process 2 @0", "stopped", "running", "sideChain 2" };
    EXPECT_EQ (fx.events, expected);
}

TEST (FxTest, ChannelCountsAreLimitedToFour)
{
    struct Case
    {
        int in, out, numIn, numOut;
    };
    // Inputs and outputs are limited separately, so 2 in and 5 out become 2 and 4. No audio is
    // run, as some of these layouts have more outputs than inputs.
    for (const Case& k : std::vector<Case> { { 6, 6, 4, 4 }, { 2, 5, 2, 4 }, { 1, 2, 1, 2 }, { 4, 4, 4, 4 } })
    {
        RecordingFx fx (k.in, k.out, 44100.0f);
        EXPECT_EQ (fx.getNumIn(), k.numIn) << k.in;
        EXPECT_EQ (fx.getNumOut(), k.numOut) << k.out;
        EXPECT_EQ (fx.getSampleRate(), 44100.0f);
        EXPECT_STREQ (fx.getName(), "Rec");
    }
}

TEST (FxTest, ControlBlocksCutHostBlocksAtFixedBoundaries)
{
    RecordingFx fx (2, 2);
    fx.setNumSideChain (2); // every input pointer, side chain included, must advance
    fx.useControlBlocksOf (32);
    fx.enablePostProcess();
    fx.runBlock (50);
    fx.runBlock (50);
    // Control blocks run on across host blocks. The first 50 samples give 32 + 18, which leaves
    // the second control block 14 short; the next host block begins with those 14, without a new
    // "control" event, and goes on with 32 and 4. The offsets 0, 14 and 46 are the sums of the
    // pieces before.
    const std::vector<std::string> expected {
        "sideChain 2", "update", "running",
        "control", "process 32 @0", "post 32", "control", "process 18 @32", "post 18",
        "update", "process 14 @0", "post 14", "control", "process 32 @14", "post 32", "control", "process 4 @46", "post 4",
    };
    EXPECT_EQ (fx.events, expected);
    EXPECT_TRUE (fx.aligned);
    EXPECT_TRUE (fx.callerPointersKept);

    // A reset starts the next control block at the block start.
    fx.reset();
    // Cleared after the reset so that its own hooks don't appear in the list. The open control
    // block had 28 samples to go; with the count restarted, the first piece is 32 long and not 28.
    fx.events.clear();
    fx.runBlock (40);
    const std::vector<std::string> afterReset { "update", "running", "control", "process 32 @0", "post 32",
                                                "control", "process 8 @32", "post 8" };
    EXPECT_EQ (fx.events, afterReset);
}

TEST (FxTest, ControlBlockLengthFromATimeIsTruncatedAndAtLeastOne)
{
    struct Case
    {
        double seconds;
        int block;
        std::vector<std::string> events;
    };
    // 0.00099 s at 48000 Hz is 47.52 samples and becomes 47, not 48. A time of 0 gives blocks of
    // one sample, as a length of 0 would never move forward through the host block.
    const std::vector<Case> cases {
        { 0.0, 3, { "update", "running", "control", "process 1 @0", "control", "process 1 @1", "control", "process 1 @2" } },
        { 0.001, 50, { "update", "running", "control", "process 48 @0", "control", "process 2 @48" } },
        { 0.00099, 50, { "update", "running", "control", "process 47 @0", "control", "process 3 @47" } },
    };
    for (const auto& k : cases)
    {
        RecordingFx fx (1, 1, 48000.0f);
        fx.useControlBlocksForTime (k.seconds);
        fx.runBlock (k.block);
        EXPECT_EQ (fx.events, k.events) << k.seconds;
    }

    // The same lower limit of one sample holds for a length given directly.
    RecordingFx zero (1, 1);
    zero.useControlBlocksOf (0);
    zero.runBlock (2);
    EXPECT_EQ (zero.events, (std::vector<std::string> { "update", "running", "control", "process 1 @0", "control",
                                                        "process 1 @1" }));
}

//==============================================================================
// Value displays

TEST (DescriptorDisplayTest, SimpleDisplaysReadTheFirstNumberOfATypedText)
{
    struct Case
    {
        const char* text;
        float value;
    };
    // Text before the first number and after it is ignored, and exponents and a leading point are
    // understood. A lone sign, as in "x-", is no number and gives 0, as do an empty text and a
    // null pointer.
    const std::vector<Case> cases {
        { "Gain -6.5 dB", -6.5f },
        { "+3", 3.0f },
        { "abc", 0.0f },
        { "", 0.0f },
        { "12abc", 12.0f },
        { "1e3", 1000.0f },
        { ".5", 0.5f },
        { "x-", 0.0f },
        { "level: 4 dB, not 5", 4.0f },
    };
    PD_dB db;
    for (const auto& k : cases)
        EXPECT_EQ (db.textToValue (k.text), k.value) << "'" << k.text << "'";
    EXPECT_EQ (db.textToValue (nullptr), 0.0f);
}

TEST (DescriptorDisplayTest, SimpleDisplaysFormatWithAndWithoutUnit)
{
    char text[ParamDisp::workSize];
    PD_dB db;
    db.valueToText (-6.5f, text, sizeof (text));
    EXPECT_STREQ (text, "-6.5");
    db.valueToTextWithUnit (-6.5f, text, sizeof (text));
    EXPECT_STREQ (text, "-6.5 dB");
    db.getUnit (0.0f, text, sizeof (text));
    EXPECT_STREQ (text, "dB");

    PD_int in;
    // 2.6 is rounded to 3, not cut to 2.
    in.valueToTextWithUnit (2.6f, text, sizeof (text));
    EXPECT_STREQ (text, "3"); // no unit, no trailing blank

    // Four bytes take three characters and the terminator. A size of 0 leaves no room even for the
    // terminator, so the buffer must stay untouched; the 'z' makes a stray write visible.
    char small[4];
    db.valueToTextWithUnit (-6.5f, small, sizeof (small));
    EXPECT_STREQ (small, "-6.");
    small[0] = 'z';
    db.valueToText (1.0f, small, 0);
    EXPECT_EQ (small[0], 'z');
}

TEST (DescriptorDisplayTest, EnumDisplaysPickTheNearestNameInsideTheList)
{
    static const char* const names[] = { "Low", "Mid", "High" };
    PD_enum e (names, 3);
    struct Case
    {
        float value;
        const char* text;
    };
    // The value is rounded to the nearest index and kept within the list: 0.5 goes up to 1, 1.49
    // down to 1, and 2.6 would be 3 but is held at 2. NaN picks the first name.
    const std::vector<Case> cases {
        { 2.6f, "High" }, { -1.0f, "Low" }, { 7.0f, "High" }, { 0.5f, "Mid" }, { 1.49f, "Mid" },
        { 0.0f, "Low" },  { qnan, "Low" },   { inf, "High" },  { -inf, "Low" },
    };
    char text[ParamDisp::workSize];
    for (const auto& k : cases)
    {
        e.valueToText (k.value, text, sizeof (text));
        EXPECT_STREQ (text, k.text) << k.value;
        // A name has no unit, so both forms must give the same text without a trailing blank.
        e.valueToTextWithUnit (k.value, text, sizeof (text));
        EXPECT_STREQ (text, k.text) << k.value;
    }
    e.getUnit (1.0f, text, sizeof (text));
    EXPECT_STREQ (text, "");

    // A typed name must match as a whole, in any case. Anything else gives 0, even "2": digits are
    // not taken as an index.
    EXPECT_EQ (e.textToValue ("high"), 2.0f);
    EXPECT_EQ (e.textToValue ("MID"), 1.0f);
    EXPECT_EQ (e.textToValue ("Highest"), 0.0f);
    EXPECT_EQ (e.textToValue ("2"), 0.0f);

    // With no names there is nothing to clamp the index to, so a fixed text is returned instead.
    PD_enum empty;
    empty.valueToText (0.0f, text, sizeof (text));
    EXPECT_STREQ (text, "unknown");

    PD_onOff onOff;
    onOff.valueToText (0.0f, text, sizeof (text));
    EXPECT_STREQ (text, "Off");
    onOff.valueToText (1.0f, text, sizeof (text));
    EXPECT_STREQ (text, "On");
    EXPECT_EQ (onOff.textToValue ("on"), 1.0f);
}
