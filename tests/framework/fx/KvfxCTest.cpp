// The effect container: contexts, the timed audio path, the floating-point mode around it,
// the bypass-latency hand-over, graph re-creation, teardown logging, the transport record
// and the running statistics behind the block reports.

#include "Fx.h"
#include "KvAlloc.h"
#include "KvHighResTimer.h"
#include "KvLog.h"
#include "KvfxC.h"
#include "ParamDisp.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
/** What the graph saw, in order: a latency hand-over or a processed block. */
struct GraphEvent
{
    // `kind` decides how `value` is read: a latency in samples, or the length of a block.
    enum Kind { bypassLatency, block } kind;
    int value;

    bool operator== (const GraphEvent& o) const { return kind == o.kind && value == o.value; }
};

// The graph under test: it doubles its input and records what it is given. Switches set by the
// tests make it throw, or put an infinity into its output, at a chosen moment.
class ProbeFx : public Fx
{
public:
    ProbeFx (float rate, int in, int out) : Fx (rate, in, out, "Probe")
    {
        FxParam::init (&gain, this, "gain", 0.0f, 1.0f, 0.0f, nullptr, false);
    }

    void process (float** in, float** out, uint64_t n) override
    {
        // Read first, so that it shows the mode the container set up before calling the graph.
        fpControlSeen = getFpControl();
        // Recorded before the possible throw, so a failing block still shows up in the log.
        events.push_back ({ GraphEvent::block, (int) n });
        if (throwInProcess)
            throw std::runtime_error ("probe");
        seenInput.clear();
        // Copied before any output is written, because `in` and `out` may be the same buffers. The
        // side-chain channels follow the main ones in the same pointer array, which must therefore
        // hold `numIn + numSc` entries.
        for (int c = 0; c < numIn + numSc; ++c)
            seenInput.emplace_back (in[c], in[c] + n);
        // Output channel `c` reads input channel `c`, so a caller has to supply at least as many
        // inputs as outputs.
        for (int c = 0; c < numOut; ++c)
            for (uint64_t i = 0; i < n; ++i)
                out[c][i] = in[c][i] * 2.0f;
        // Affects one sample of the last channel only, which lets a test show that the container's
        // reaction covers the whole block. The default of -1 switches it off.
        if (overflowAt >= 0 && (uint64_t) overflowAt < n)
            out[numOut - 1][overflowAt] = std::numeric_limits<float>::infinity();
    }

    // Goes into the same list as the blocks, so the order of hand-over and processing can be
    // checked.
    void setBypassLatency (int samples) override { events.push_back ({ GraphEvent::bypassLatency, samples }); }
    void resetState() override { ++resets; }
    void onSideChainChanged() override { ++sideChainChanges; }

    FxParam gain;
    std::vector<GraphEvent> events;
    uint32_t fpControlSeen = 0;
    bool throwInProcess = false;
    std::vector<std::vector<float>> seenInput; // every input channel of the last block, side chain included
    int overflowAt = -1;                       // where the last output channel gets an infinity
    int resets = 0;
    int sideChainChanges = 0;
};

class ProbeContainer : public KvfxC
{
public:
    static constexpr int numProbeParams = 2;

    ProbeContainer() : KvfxC (numProbeParams) {}

    bool createEffect (KvfxContext* ctx) override
    {
        // `building` is true for the whole time the graph is being set up and is cleared on both
        // ways out. Another thread reads it to detect a half-built graph.
        building = true;
        // An unsupported context is refused before it is stored, so it still belongs to the caller
        // after a return of false.
        if (! isContextSupported (ctx))
        {
            building = false;
            return false;
        }
        context = ctx;
        probe = new ProbeFx (ctx->sampleRate, ctx->numIn, ctx->numOut);
        effect = probe;
        // The side-chain count is passed on separately from the constructor. It triggers
        // `onSideChainChanged`, so a fresh probe already counts one change.
        effect->setNumSideChain (ctx->numSc);
        // Descriptor 0 is tied to the graph's "gain" parameter and reports changes through the
        // latency callback, with this container as its argument. Descriptor 1 has no parameter
        // behind it, which leaves it free for the ownership tests.
        params[0].initWithCallback ("Gain", &display, FxUIParam::affectsLatencyFlag, effect->findParam ("gain"), this,
                                    &KvfxC::bypassLatencyCallback);
        params[1].init ("Spare", &display, 0, nullptr);
        // Runs with the graph in place but `building` still true, so a test can act in the middle
        // of a re-creation.
        if (whileBuilding)
            whileBuilding();
        building = false;
        return true;
    }

    void deleteEffect() override
    {
        // The base releases the graph; `probe` is only a second pointer to it and has to be
        // cleared along with it.
        KvfxC::deleteEffect();
        probe = nullptr;
    }

    int getLatency() override { return latency; }
    void onSetPlayPosition() override { ++playPositionDeliveries; }

    /** Builds the graph for a fresh default context. */
    bool create() { return createEffect (createDefaultContext()); }

    ProbeFx* probe = nullptr;
    // Shared by both descriptors without an ownership flag, so releasing a descriptor must leave
    // it alone.
    PD_dB display;
    int latency = 0;
    int playPositionDeliveries = 0;
    // Atomic because the contending thread reads it while the building thread writes it.
    std::atomic<bool> building { false };
    std::function<void()> whileBuilding;
};

/** Stereo in and out buffers with distinct contents, and their pointer arrays. */
struct Buffers
{
    explicit Buffers (int n, int channels = 2)
    {
        for (int c = 0; c < channels; ++c)
        {
            in.emplace_back ((size_t) n);
            // The -9 fill marks samples that nobody wrote, a value the doubled input does not
            // reach in these tests.
            out.emplace_back ((size_t) n, -9.0f);
            // Channel 0 rises by 0.01 per sample, so sample 31 is 0.32; every other channel holds
            // the same values negated. That makes swapped main channels visible.
            for (int i = 0; i < n; ++i)
                in.back()[(size_t) i] = 0.01f * (float) (i + 1) * (c == 0 ? 1.0f : -1.0f);
        }
        // The pointers refer to this object's own vectors. A copied `Buffers` would still point at
        // the original's samples.
        for (auto& b : in)
            inPtrs.push_back (b.data());
        for (auto& b : out)
            outPtrs.push_back (b.data());
    }

    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPtrs, outPtrs;
};

// MXCSR's low six bits are sticky exception flags that any float operation may raise.
constexpr uint32_t fpModeMask = ~0x3Fu;

/** Keeps a test's change of the caller's floating-point mode from leaking into the next test. */
struct FpControlGuard
{
    // Created before a test changes the mode, and puts it back even if an assertion leaves the
    // test early.
    FpControlGuard() : saved (getFpControl()) {}
    ~FpControlGuard() { setFpControl (saved); }
    uint32_t saved;
};

/** Captures log lines in memory and puts the module-wide logger state back afterwards. */
class KvfxCLogTest : public testing::Test
{
protected:
    kvtest::ScopedLogCapture logged;
};

// Records what passes through the framework's free hook while a test runs.
std::vector<void*> freedBlocks;

void recordingFree (void* memory)
{
    // The vector allocates through the standard library and not through the framework's hooks, so
    // recording cannot call itself. The memory is still released, only noted first.
    freedBlocks.push_back (memory);
    std::free (memory);
}

struct FreeHookGuard
{
    // Declare this before the container it observes, so that the container's own destruction still
    // goes through the recording hook. The list is emptied first because it is shared by all tests
    // in the process.
    FreeHookGuard()
    {
        freedBlocks.clear();
        kvSetAllocHooks (nullptr, recordingFree, nullptr);
    }
    ~FreeHookGuard() { kvSetAllocHooks (nullptr, nullptr, nullptr); }
};

int countFreed (const void* memory)
{
    // Compares addresses and never follows them, so it may be asked about memory that has already
    // been released.
    int n = 0;
    for (void* p : freedBlocks)
        n += p == memory ? 1 : 0;
    return n;
}

struct CountingDisplay : PD_simple
{
    // Holds a reference to the test's counter, which must therefore outlive the display.
    explicit CountingDisplay (int& deletions) : PD_simple ("%.2f", "x"), deletions (deletions) {}
    ~CountingDisplay() override { ++deletions; }
    int& deletions;
};

char* allocName (const char* text)
{
    // A descriptor flagged `ownsName` releases its name through the framework's free hook, so the
    // name has to come from the framework's allocator. The extra byte is for the terminator.
    auto* name = static_cast<char*> (kvAlloc (std::strlen (text) + 1));
    std::strcpy (name, text);
    return name;
}
} // namespace

//==============================================================================
// Contexts

TEST (KvfxContextTest, DefaultContextAndEqualityUseTheFourFields)
{
    ProbeContainer c;
    // `createDefaultContext` hands over ownership; here no graph takes the context, so the test
    // must delete it.
    std::unique_ptr<KvfxContext> a (c.createDefaultContext());
    EXPECT_EQ (a->sampleRate, 48000.0f);
    EXPECT_EQ (a->numIn, 2);
    EXPECT_EQ (a->numSc, 0);
    EXPECT_EQ (a->numOut, 2);

    EXPECT_FALSE (a->equals (nullptr));
    std::unique_ptr<KvfxContext> b (c.createDefaultContext());
    EXPECT_TRUE (a->equals (b.get()));

    // Each entry alters one field of a default context, so a comparison that forgot a field would
    // fail at that index. Half a hertz already counts as a different rate.
    const std::vector<std::function<void (KvfxContext&)>> changes {
        [] (KvfxContext& x) { x.sampleRate = 48000.5f; },
        [] (KvfxContext& x) { x.numIn = 1; },
        [] (KvfxContext& x) { x.numSc = 2; },
        [] (KvfxContext& x) { x.numOut = 1; },
    };
    for (size_t i = 0; i < changes.size(); ++i)
    {
        KvfxContext other;
        changes[i] (other);
        EXPECT_FALSE (a->equals (&other)) << "change " << i;
        // Checked in both directions, because equality must not depend on which context is asked.
        EXPECT_FALSE (other.equals (a.get())) << "change " << i;
    }
}

TEST (KvfxCTest, BaseContextSupportLimitsInputsOutputsAndRateButNotSideChain)
{
    struct Case
    {
        float rate;
        int in, sc, out;
        bool supported;
    };
    // The pairs sit on the edges: 192000 Hz is still accepted and 192001 is not, and two channels
    // pass where three fail. There is no lower limit, so even 0 inputs and outputs are accepted.
    const std::vector<Case> cases {
        { 192000.0f, 2, 2, 2, true },
        { 192001.0f, 2, 2, 2, false },
        { 48000.0f, 3, 0, 2, false },
        { 48000.0f, 2, 0, 3, false },
        { 44100.0f, 1, 0, 1, true },
        { 44100.0f, 1, 0, 2, true },
        { 96000.0f, 2, 8, 2, true }, // the side-chain count plays no part
        { 8000.0f, 0, 0, 0, true },
    };
    ProbeContainer c;
    for (const auto& k : cases)
    {
        KvfxContext ctx;
        ctx.sampleRate = k.rate;
        ctx.numIn = k.in;
        ctx.numSc = k.sc;
        ctx.numOut = k.out;
        EXPECT_EQ (c.isContextSupported (&ctx), k.supported)
            << k.rate << " Hz, " << k.in << " in, " << k.sc << " sc, " << k.out << " out";
    }
    EXPECT_FALSE (c.isContextSupported (nullptr));
}

TEST (KvfxCTest, IsNewContextComparesWithTheContextTheGraphWasBuiltFor)
{
    ProbeContainer c;
    KvfxContext fresh;
    EXPECT_TRUE (c.isNewContext (&fresh)); // no current context counts as different
    // A null context counts as new both with and without a graph.
    EXPECT_TRUE (c.isNewContext (nullptr));

    ASSERT_TRUE (c.create());
    KvfxContext same;
    EXPECT_FALSE (c.isNewContext (&same));
    EXPECT_TRUE (c.isNewContext (nullptr));

    KvfxContext otherRate;
    otherRate.sampleRate = 44100.0f;
    EXPECT_TRUE (c.isNewContext (&otherRate));
    KvfxContext otherSideChain;
    otherSideChain.numSc = 2;
    // The side-chain count matters for this comparison although it plays no part in whether a
    // context is supported.
    EXPECT_TRUE (c.isNewContext (&otherSideChain));
}

//==============================================================================
// Audio path

TEST (KvfxCTest, WithoutAGraphProcessLeavesBuffersAndStatisticsAlone)
{
    ProbeContainer c;
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE (pass == 0 ? "never created" : "after deleteEffect");
        Buffers b (32);
        // Processing without a graph must not touch the output, the input or the counters. The -9
        // fill would reveal any write, even one of silence.
        c.process (b.inPtrs.data(), b.outPtrs.data(), 32);
        EXPECT_EQ (b.out[0], std::vector<float> (32, -9.0f));
        EXPECT_EQ (b.out[1], std::vector<float> (32, -9.0f));
        EXPECT_EQ (b.in[0][31], 0.32f);
        EXPECT_EQ (c.getBlockLengths().getCount(), 0);
        EXPECT_EQ (c.getBlockTimes().stats.getCount(), 0);
        EXPECT_EQ (c.getNumOverruns(), 0);
        c.reset(); // nothing to reset

        // Prepares the second pass: the same checks must hold for a container whose graph has been
        // removed again.
        ASSERT_TRUE (c.create());
        c.deleteEffect();
        EXPECT_EQ (c.getEffect(), nullptr);
        EXPECT_EQ (c.getContext(), nullptr);
    }
}

TEST (KvfxCTest, ProcessRunsTheGraphInPlaceAndRecordsEveryBlock)
{
    ProbeContainer c;
    ASSERT_TRUE (c.create());
    for (int n : { 64, 32, 128 })
    {
        Buffers b (n);
        c.process (b.inPtrs.data(), b.inPtrs.data(), (uint64_t) n); // in place, as the processor calls it
        // The last input sample is 0.01 * n and the probe doubles it, for example 1.28 for a block
        // of 64. Sample 0 of the other channel goes from -0.01 to -0.02.
        EXPECT_FLOAT_EQ (b.in[0][(size_t) n - 1], 0.02f * (float) n);
        EXPECT_FLOAT_EQ (b.in[1][0], -0.02f);
    }
    const KvStats& lengths = c.getBlockLengths();
    EXPECT_EQ (lengths.getCount(), 3);
    EXPECT_EQ (lengths.getMin(), 32.0);
    EXPECT_EQ (lengths.getMax(), 128.0);
    // (64 + 32 + 128) / 3. The lengths are exact, while the times depend on the machine and can
    // only be counted and checked for sign.
    EXPECT_DOUBLE_EQ (lengths.getAverage(), 224.0 / 3.0);
    EXPECT_EQ (c.getBlockTimes().stats.getCount(), 3);
    EXPECT_GE (c.getBlockTimes().stats.getMin(), 0.0);
}

TEST (KvfxCTest, NonFiniteInputReachesTheGraphAsSilenceSideChainIncluded)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr int n = 13; // not a multiple of any vector width
    ProbeContainer c;
    ASSERT_TRUE (c.create());
    // Adds two inputs, so the loop below covers main and side-chain channels alike: 4 channels, 3
    // positions and 3 bad values make 36 blocks.
    c.setNumSideChain (2);
    uint64_t replaced = 0;
    for (int channel = 0; channel < 4; ++channel)
        for (int at : { 0, 6, n - 1 })
            for (float bad : { std::numeric_limits<float>::quiet_NaN(), inf, -inf })
            {
                SCOPED_TRACE (testing::Message() << bad << " at " << at << " of channel " << channel);
                Buffers b (n, 4);
                // Finite extremes pass as they are.
                b.in[3][1] = std::numeric_limits<float>::max();
                // Negative zero is finite and has to keep its sign. The bad samples go to
                // positions 0, 6 and 12, so they never hit the two extremes at 1 and 2.
                b.in[3][2] = -0.0f;
                // Copied before the bad value goes in, so the expected result differs from it in
                // that one sample.
                const auto clean = b.in;
                b.in[(size_t) channel][(size_t) at] = bad;
                c.process (b.inPtrs.data(), b.outPtrs.data(), n);
                ++replaced;

                auto expected = clean;
                expected[(size_t) channel][(size_t) at] = 0.0f;
                ASSERT_EQ (c.probe->seenInput.size(), 4u);
                for (size_t k = 0; k < 4; ++k)
                    for (size_t i = 0; i < (size_t) n; ++i)
                        ASSERT_EQ (kvtest::bitsOf (c.probe->seenInput[k][i]), kvtest::bitsOf (expected[k][i])) << k << " " << i;
                EXPECT_EQ (b.out[0][0], 2.0f * expected[0][0]);
                // The counter runs on across blocks: one replaced sample adds one.
                EXPECT_EQ (c.getNumNonFiniteInput(), replaced);
            }
    // The output was finite throughout: the graph was never cleared.
    EXPECT_EQ (c.probe->resets, 0);
    EXPECT_EQ (c.getNumNonFiniteResets(), 0);
}

TEST (KvfxCTest, AnOutputThatIsNotFiniteClearsTheGraphAndIsSilence)
{
    ProbeContainer c;
    ASSERT_TRUE (c.create());
    Buffers b (16);
    // Sample 9 of the second channel becomes infinite; the first channel stays finite throughout.
    c.probe->overflowAt = 9;
    c.process (b.inPtrs.data(), b.outPtrs.data(), 16);
    EXPECT_EQ (c.probe->resets, 1);
    EXPECT_EQ (c.getNumNonFiniteResets(), 1);
    // Both channels are expected to be silent from sample 0 on, including those that came before
    // the infinity.
    for (const auto& channel : b.out)
        EXPECT_EQ (channel, std::vector<float> (16, 0.0f)) << "the whole block, every channel";
    EXPECT_EQ (c.getNumNonFiniteInput(), 0u);

    // The next block plays as before.
    c.probe->overflowAt = -1;
    c.process (b.inPtrs.data(), b.outPtrs.data(), 16);
    EXPECT_EQ (c.probe->resets, 1);
    // The graph is running again after the following block, with no action by the caller.
    EXPECT_TRUE (c.probe->isRunning());
    // The last input of the second channel is -0.16, doubled to -0.32.
    EXPECT_FLOAT_EQ (b.out[1][15], -0.32f);
}

TEST (KvfxCTest, AnEmptyBlockIsTimedAndCountsAsAnOverrun)
{
    ProbeContainer c;
    ASSERT_TRUE (c.create());
    Buffers b (1);
    c.process (b.inPtrs.data(), b.outPtrs.data(), 0);
    EXPECT_EQ (c.getBlockLengths().getCount(), 1);
    EXPECT_EQ (c.getBlockLengths().getMax(), 0.0);
    EXPECT_EQ (c.getBlockTimes().stats.getCount(), 1);
    // Its expected duration is 0, so any measurable processing time is an overrun.
    EXPECT_EQ (c.getNumOverruns(), c.getBlockTimes().stats.getMax() > 0.0 ? 1 : 0);
}

TEST (KvfxCTest, FlushToZeroIsOnWhileTheGraphRunsAndTheCallersModeComesBack)
{
    FpControlGuard guard;
    // Starts from the caller's mode with flush-to-zero, denormals-are-zero, both rounding bits and
    // the sticky flags cleared, so each listed mode sets only what it names.
    const uint32_t base = guard.saved & ~(ftzDazBits() | 0x6000u | 0x3Fu);
    const std::vector<uint32_t> callerModes {
        base,
        base | 0x8000u,          // FTZ only
        base | 0x0040u,          // DAZ only
        base | ftzDazBits(),     // already both
        base | 0x6000u,          // rounding toward zero must survive too
    };

    ProbeContainer c;
    ASSERT_TRUE (c.create());
    for (uint32_t mode : callerModes)
    {
        SCOPED_TRACE (testing::Message() << std::hex << "caller mode 0x" << mode);
        setFpControl (mode);
        Buffers b (16);
        c.process (b.inPtrs.data(), b.outPtrs.data(), 16);
        // Read straight after the call. The saved mode is then restored before the expectations,
        // so the test framework does not run in an unusual one.
        const uint32_t after = getFpControl();
        setFpControl (guard.saved);
        // The graph must see the caller's mode with the two flush bits added and nothing else
        // altered, which covers the rounding direction as well.
        EXPECT_EQ (c.probe->fpControlSeen & fpModeMask, (mode | ftzDazBits()) & fpModeMask);
        EXPECT_EQ (after & fpModeMask, mode & fpModeMask);
    }
}

TEST (KvfxCTest, CallersModeIsRestoredWithoutAGraphAndWhenTheGraphThrows)
{
    FpControlGuard guard;
    const uint32_t mode = guard.saved & ~(ftzDazBits() | 0x3Fu);

    ProbeContainer c;
    Buffers b (8);
    setFpControl (mode);
    // The path that returns early for lack of a graph has to put the mode back too.
    c.process (b.inPtrs.data(), b.outPtrs.data(), 8);
    uint32_t after = getFpControl();
    setFpControl (guard.saved);
    EXPECT_EQ (after & fpModeMask, mode & fpModeMask);

    ASSERT_TRUE (c.create());
    c.probe->throwInProcess = true;
    setFpControl (mode);
    bool thrown = false;
    // Written out by hand so that nothing but the call sits between setting the mode and reading
    // it back.
    try
    {
        c.process (b.inPtrs.data(), b.outPtrs.data(), 8);
    }
    catch (const std::runtime_error&)
    {
        thrown = true;
    }
    // Read after the exception has left `process`, so the restoration has to happen during
    // unwinding and not just on a normal return.
    after = getFpControl();
    setFpControl (guard.saved);
    EXPECT_TRUE (thrown);
    // Shows that the exception came from inside the graph, after the mode had been switched.
    EXPECT_EQ (c.probe->fpControlSeen & ftzDazBits(), ftzDazBits());
    EXPECT_EQ (after & fpModeMask, mode & fpModeMask);
}

//==============================================================================
// Bypass latency

TEST (KvfxCTest, BypassLatencyReachesTheGraphOnceBeforeTheNextBlock)
{
    using E = GraphEvent;
    ProbeContainer c;
    ASSERT_TRUE (c.create());
    Buffers b (16);

    c.latency = 7;
    c.setBypassLatencyPending();
    // Two requests before a block merge into one hand-over: they set a flag and are not counted.
    c.setBypassLatencyPending();
    EXPECT_TRUE (c.probe->events.empty()); // nothing reaches the graph outside process
    c.latency = 9; // read when the block starts, not when the flag was set
    c.process (b.inPtrs.data(), b.outPtrs.data(), 16);
    c.process (b.inPtrs.data(), b.outPtrs.data(), 16);
    // The hand-over comes ahead of the first block with the later value, 9, and the second block
    // brings none.
    const std::vector<E> expected { { E::bypassLatency, 9 }, { E::block, 16 }, { E::block, 16 } };
    EXPECT_EQ (c.probe->events, expected);
}

TEST (KvfxCTest, ALatencyDescriptorChangeMarksTheBypassLatencyThroughTheCallback)
{
    using E = GraphEvent;
    ProbeContainer c;
    ASSERT_TRUE (c.create());
    Buffers b (8);
    FxUIParam* gain = c.getParam (0);
    ASSERT_NE (gain, nullptr);
    EXPECT_TRUE (gain->affectsLatency());

    c.latency = 11;
    // Descriptor 0 was set up with `bypassLatencyCallback`, so this change sets the pending flag
    // just as a direct call would.
    gain->setValue (0.5f);
    c.process (b.inPtrs.data(), b.outPtrs.data(), 8);
    gain->setValue (0.5f); // unchanged: no callback, so no hand-over
    c.process (b.inPtrs.data(), b.outPtrs.data(), 8);
    const std::vector<E> expected { { E::bypassLatency, 11 }, { E::block, 8 }, { E::block, 8 } };
    EXPECT_EQ (c.probe->events, expected);
    // The value also arrives in the graph's own parameter, not only in the descriptor.
    EXPECT_EQ (c.probe->gain.getValue(), 0.5f);

    KvfxC::bypassLatencyCallback (gain, nullptr); // a missing container is ignored
}

TEST (KvfxCTest, APendingHandOverWaitsForAGraph)
{
    using E = GraphEvent;
    ProbeContainer c;
    Buffers b (4);
    c.latency = 3;
    c.setBypassLatencyPending();
    c.process (b.inPtrs.data(), b.outPtrs.data(), 4); // no graph: the flag stays
    ASSERT_TRUE (c.create());
    // The request made before the graph existed is delivered to the first block that has one.
    c.process (b.inPtrs.data(), b.outPtrs.data(), 4);
    const std::vector<E> expected { { E::bypassLatency, 3 }, { E::block, 4 } };
    EXPECT_EQ (c.probe->events, expected);
}

//==============================================================================
// Graph life cycle

TEST (KvfxCTest, DeleteEffectReleasesOwnedNamesAndDisplaysOnly)
{
    FreeHookGuard hooks;
    int deletions = 0;
    char* ownedName = nullptr;
    {
        ProbeContainer c;
        ASSERT_TRUE (c.create());
        ownedName = allocName ("Built 1");
        // Replaces the unowned "Spare" set-up. With both flags set, the descriptor is now
        // responsible for the name and the display.
        c.getParam (1)->init (ownedName, new CountingDisplay (deletions), FxUIParam::ownsName | FxUIParam::ownsDisplay,
                              nullptr);

        c.deleteEffect();
        EXPECT_EQ (c.getEffect(), nullptr);
        EXPECT_EQ (c.getContext(), nullptr);
        EXPECT_EQ (countFreed (ownedName), 1);
        EXPECT_EQ (deletions, 1);
        const FxUIParam* p1 = c.getParam (1);
        EXPECT_STREQ (p1->getName(), "");
        // A released name becomes an empty string, not null, so it can still be read as text.
        EXPECT_NE (p1->name, nullptr);
        EXPECT_EQ (p1->getDisplay(), nullptr);
        // Clearing the flags together with the release keeps the container's destructor from
        // releasing the same memory again.
        EXPECT_EQ (p1->flags & (FxUIParam::ownsName | FxUIParam::ownsDisplay), 0);
        // A descriptor that owns nothing keeps its name and display.
        EXPECT_STREQ (c.getParam (0)->getName(), "Gain");
        EXPECT_EQ (c.getParam (0)->getDisplay(), &c.display);
    }
    // Only the address is compared here; the memory itself is long gone.
    EXPECT_EQ (countFreed (ownedName), 1); // not again on destruction
    EXPECT_EQ (deletions, 1);
}

TEST (KvfxCTest, DestroyingAContainerReleasesOwnedNamesAndDisplaysOnce)
{
    FreeHookGuard hooks;
    int deletions = 0;
    char* withGraph = allocName ("With graph");
    char* withoutGraph = allocName ("Without graph");
    {
        ProbeContainer c;
        ASSERT_TRUE (c.create());
        // With a graph present, the container's destructor has to take care of the descriptors
        // that own something.
        c.getParam (1)->init (withGraph, new CountingDisplay (deletions), FxUIParam::ownsName | FxUIParam::ownsDisplay,
                              nullptr);
    }
    {
        ProbeContainer c; // never created: the descriptor array releases its own
        c.getParam (0)->init (withoutGraph, new CountingDisplay (deletions),
                              FxUIParam::ownsName | FxUIParam::ownsDisplay, nullptr);
    }
    EXPECT_EQ (countFreed (withGraph), 1);
    // Without a graph the result must be the same: one release each, and two deleted displays in
    // total.
    EXPECT_EQ (countFreed (withoutGraph), 1);
    EXPECT_EQ (deletions, 2);
}

TEST (KvfxCTest, RecreateEffectReplacesTheGraphUnderTheLock)
{
    ProbeContainer c;
    ASSERT_TRUE (c.create());
    Buffers b (8);
    c.process (b.inPtrs.data(), b.outPtrs.data(), 8);

    // A second thread that wants the lock while the graph is being rebuilt must get it only
    // afterwards. The short pause gives it the chance to slip in if the lock were not held.
    std::thread contender;
    // Starts as true so that the test fails if the contender never stores a value of its own.
    std::atomic<bool> contenderSawBuilding { true };
    std::atomic<bool> contenderStarted { false };
    c.whileBuilding = [&]
    {
        contender = std::thread ([&]
                                 {
                                     contenderStarted = true;
                                     // Blocks until the re-creation lets go of the lock. Only then
                                     // is `building` read, and it must be false by that time.
                                     KvTimedLock lock (c.getLock());
                                     contenderSawBuilding = c.building.load();
                                 });
        // Waiting for the thread to start makes sure the pause below is spent with a contender
        // that is really running.
        while (! contenderStarted)
            std::this_thread::yield();
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    };

    auto* ctx = new KvfxContext();
    ctx->sampleRate = 96000.0f;
    EXPECT_TRUE (c.recreateEffect (ctx));
    // Has to come before the result is read. A thread that is still joinable when destroyed would
    // also end the program.
    contender.join();
    EXPECT_FALSE (contenderSawBuilding);
    // On success the container takes over the context it was given, so the test does not delete
    // it.
    EXPECT_EQ (c.getContext(), ctx);
    ASSERT_NE (c.probe, nullptr);
    EXPECT_EQ (c.probe->getSampleRate(), 96000.0f);
    EXPECT_TRUE (c.probe->events.empty()); // a new graph
    // The first `create` and the processed block add no entry to the wait statistics; only the two
    // timed acquisitions count.
    EXPECT_EQ (c.getLock().getWaitStats().getCount(), 2); // the re-creation and the contender
    EXPECT_STREQ (c.getLock().getName(), "critSec");
}

TEST (KvfxCTest, AFailedRecreationLeavesNoGraphAndNoContext)
{
    ProbeContainer c;
    ASSERT_TRUE (c.create());
    auto unsupported = std::make_unique<KvfxContext>();
    // Three inputs exceed the supported two, so `createEffect` refuses the context without taking
    // it.
    unsupported->numIn = 3;
    EXPECT_FALSE (c.recreateEffect (unsupported.get())); // not taken: still ours to delete
    // The old graph is already gone when the new one is refused; there is no return to the
    // previous state.
    EXPECT_EQ (c.getEffect(), nullptr);
    EXPECT_EQ (c.getContext(), nullptr);
    EXPECT_TRUE (c.isNewContext (unsupported.get()));
}

TEST (KvfxCTest, SideChainResetAndDescriptorAccessReachTheGraph)
{
    ProbeContainer c;
    c.setNumSideChain (2); // no context, no graph: nothing to update
    ASSERT_TRUE (c.create());
    EXPECT_EQ (c.probe->sideChainChanges, 1); // from createEffect

    // The same count is passed again and still notifies the graph, so calls are not filtered for
    // changes. The context and the effect are updated together.
    c.setNumSideChain (2);
    EXPECT_EQ (c.getContext()->numSc, 2);
    EXPECT_EQ (c.probe->getNumSc(), 2);
    EXPECT_EQ (c.probe->sideChainChanges, 2);

    Buffers b (8, 4); // the main channels, then the two side-chain channels
    c.process (b.inPtrs.data(), b.outPtrs.data(), 8);
    EXPECT_TRUE (c.probe->isRunning());
    c.reset();
    EXPECT_EQ (c.probe->resets, 1);
    // A reset also ends the running state; the next block would start it anew.
    EXPECT_FALSE (c.probe->isRunning());

    EXPECT_EQ (c.getNumParams(), ProbeContainer::numProbeParams);
    // Indices outside the range give null, below 0 as well as at the count itself.
    EXPECT_EQ (c.getParam (-1), nullptr);
    EXPECT_EQ (c.getParam (ProbeContainer::numProbeParams), nullptr);
    // Descriptors lie next to each other in one array.
    EXPECT_EQ (c.getParam (1), c.getParam (0) + 1);
}

TEST (KvfxCTest, BaseAnswersOfTheProductHooks)
{
    // The smallest container that can be created: it implements `createEffect` alone, so every
    // other answer comes from the base class.
    struct Bare : KvfxC
    {
        Bare() : KvfxC (0) {}
        bool createEffect (KvfxContext*) override { return false; }
    } c;
    double value = 5.0;
    EXPECT_EQ (c.command (42, &value), 0);
    EXPECT_EQ (c.getLatency(), 0);
    EXPECT_TRUE (c.hasFixedLatency());
    EXPECT_FALSE (c.usesPlayPosition());
    // The base answer depends on the argument alone: true for true and false for false.
    EXPECT_TRUE (c.supportsMonoToStereo (true));
    EXPECT_FALSE (c.supportsMonoToStereo (false));
    EXPECT_FALSE (c.getNamedValue ("loudness", &value));
    // A name that is not known must leave the caller's variable unchanged.
    EXPECT_EQ (value, 5.0);
    EXPECT_EQ (c.getParam (0), nullptr);
}

//==============================================================================
// Teardown and log lines

TEST_F (KvfxCLogTest, AContainerThatNeverBuiltAGraphLogsZeroStatistics)
{
    // Set before the container is built, because its constructor already writes a line.
    logSetLevel (3);
    {
        ProbeContainer c;
    }
    EXPECT_TRUE (logged.anyLineContains ("KvfxC KvfxC constructor"));
    EXPECT_TRUE (logged.anyLineContains ("KvfxC ~KvfxC()"));
    // The average of no samples has to print as 0 and not as the result of a division by zero.
    EXPECT_TRUE (logged.anyLineContains ("KvfxC buffer lengths: count 0 min 0 max 0 avg 0\n"));
    EXPECT_TRUE (logged.anyLineContains ("KvfxC buffer times: count 0 min 0 max 0 avg 0 ms numOver 0\n"));
    // Without a graph the teardown skips the deletion and its log line.
    EXPECT_FALSE (logged.anyLineContains ("deleteEffect()"));
}

TEST_F (KvfxCLogTest, TeardownReportsTheBlocksAndDeletesTheGraph)
{
    logSetLevel (3);
    {
        ProbeContainer c;
        ASSERT_TRUE (c.create());
        Buffers b (96);
        c.process (b.inPtrs.data(), b.outPtrs.data(), 32);
        c.process (b.inPtrs.data(), b.outPtrs.data(), 96);
        // Drops the lines from construction and processing, so that index 0 is the first line of
        // the teardown.
        logged.clear();
    }
    const auto lines = logged.lines();
    // Stops the test here if lines are missing; the accesses below would otherwise read past the
    // end.
    ASSERT_GE (lines.size(), 4u);
    EXPECT_EQ (lines[0].text, "KvfxC ~KvfxC()\n");
    EXPECT_EQ (lines[1].text, "KvfxC buffer lengths: count 2 min 32 max 96 avg 64\n");
    // Only the start of the line is fixed, since the measured times differ from run to run.
    // `rfind` with position 0 is a plain starts-with check.
    EXPECT_EQ (lines[2].text.rfind ("KvfxC buffer times: count 2 min ", 0), 0u) << lines[2].text;
    EXPECT_EQ (lines[3].text, "KvfxC deleteEffect()\n");
}

namespace
{
/** A container's working life at the present log level: a graph, a latency hand-over, a block
    and a reset, then a play position when asked for. */
void runAContainer (bool withPlayPosition)
{
    ProbeContainer c;
    // This only leaves the helper when it fails, so callers wrap it in `ASSERT_NO_FATAL_FAILURE`
    // to stop as well.
    ASSERT_TRUE (c.create());
    c.latency = 4;
    c.setBypassLatencyPending();
    Buffers b (8);
    c.process (b.inPtrs.data(), b.outPtrs.data(), 8);
    c.reset();
    if (withPlayPosition)
    {
        KvfxPlayPosition position;
        c.setPlayPosition (position);
    }
}
} // namespace

TEST_F (KvfxCLogTest, ContainerLinesNeedInfoLevelAndDetailsNeedDetailedLevel)
{
    logSetLevel (2);
    ASSERT_NO_FATAL_FAILURE (runAContainer (false));
    const auto quiet = logged.lines();
    // The message is evaluated only on failure, when the list has at least one entry, so `front`
    // is not called on an empty one.
    EXPECT_TRUE (quiet.empty()) << quiet.front().text;

    logSetLevel (3);
    ASSERT_NO_FATAL_FAILURE (runAContainer (true));
    EXPECT_TRUE (logged.anyLineContains ("KvfxC setBypassLatency: 4 samples\n"));
    EXPECT_TRUE (logged.anyLineContains ("KvfxC reset()\n"));
    // The play position was set during this run but its line belongs to a higher level, so it must
    // not appear at level 3.
    EXPECT_FALSE (logged.anyLineContains ("setPlayPosition"));

    logSetLevel (5);
    // Drops the lines of the earlier run, so the two searches below can match only new ones.
    logged.clear();
    ProbeContainer c;
    KvfxPlayPosition position;
    position.samplePos = 4800;
    position.seconds = 0.1;
    position.beats = 0.2;
    position.isPlaying = 0;
    c.setPlayPosition (position);
    position.reset (48000.0);
    // 24000 samples at 48000 Hz are 0.5 s, which is one beat at the default tempo of 120.
    position.advanceBySamplesAbsolute (24000);
    EXPECT_TRUE (logged.anyLineContains ("KvfxC setPlayPosition: isReset 1 isPlaying 0 samples 4800 seconds 0.1 beats 0.2\n"));
    EXPECT_TRUE (logged.anyLineContains ("KvfxC advanceBySamplesAbsolute 24000: timeInSeconds 0.5 timeInBeats 1\n"));
}

//==============================================================================
// Transport record

TEST (KvfxPlayPositionTest, ResetKeepsTheTempoAndAdvanceAccumulates)
{
    KvfxPlayPosition p;
    EXPECT_EQ (p.samplePos, 0);
    EXPECT_EQ (p.tempo, 120.0);
    EXPECT_EQ (p.sampleRate, 48000.0);
    EXPECT_EQ (p.isPlaying, 1);
    EXPECT_EQ (p.isReset, 1);

    // Every field is moved off its default first, so that the checks after `reset` show which ones
    // are really written back.
    p.tempo = 90.0;
    p.samplePos = 777;
    p.seconds = 1.0;
    p.beats = 2.0;
    p.nextSamplePos = 800;
    p.isPlaying = 0;
    p.isReset = 0;
    p.reset (44100.0);
    EXPECT_EQ (p.sampleRate, 44100.0);
    // The tempo is the one musical setting that survives a reset; the position, the times and the
    // flags return to their starting values.
    EXPECT_EQ (p.tempo, 90.0);
    EXPECT_EQ (p.samplePos, 0);
    EXPECT_EQ (p.nextSamplePos, 0);
    EXPECT_EQ (p.seconds, 0.0);
    EXPECT_EQ (p.beats, 0.0);
    EXPECT_EQ (p.isPlaying, 1);
    EXPECT_EQ (p.isReset, 1);

    // 22050 / 44100 = 0.5 s, and 0.5 * 90 / 60 = 0.75 beats. Moving on also clears the reset mark.
    p.advanceBySamplesAbsolute (22050);
    EXPECT_EQ (p.samplePos, 22050);
    EXPECT_EQ (p.nextSamplePos, 22050);
    EXPECT_EQ (p.isReset, 0);
    EXPECT_DOUBLE_EQ (p.seconds, 0.5);
    EXPECT_DOUBLE_EQ (p.beats, 0.75);

    // The count is added to the position and does not replace it: 22050 + 66150 = 88200 samples,
    // which makes 2 s and 3 beats.
    p.advanceBySamplesAbsolute (66150);
    EXPECT_EQ (p.samplePos, 88200);
    EXPECT_EQ (p.nextSamplePos, 88200);
    EXPECT_DOUBLE_EQ (p.seconds, 2.0);
    EXPECT_DOUBLE_EQ (p.beats, 3.0);
}

TEST (KvfxPlayPositionTest, SetPlayPositionCopiesTheRecordAndCallsTheHook)
{
    ProbeContainer c;
    KvfxPlayPosition p;
    p.reset (96000.0);
    p.tempo = 140.0;
    p.advanceBySamplesAbsolute (9600);
    c.setPlayPosition (p);
    // One call to the hook per delivered record.
    EXPECT_EQ (c.playPositionDeliveries, 1);
    const KvfxPlayPosition& held = c.getPlayPosition();
    EXPECT_EQ (held.samplePos, 9600);
    EXPECT_EQ (held.nextSamplePos, 9600);
    EXPECT_EQ (held.tempo, 140.0);
    EXPECT_EQ (held.sampleRate, 96000.0);
    // 9600 samples at 96000 Hz; the container holds the times already worked out by the record.
    EXPECT_DOUBLE_EQ (held.seconds, 0.1);
    EXPECT_EQ (held.isReset, 0);
}

//==============================================================================
// Running statistics

TEST (KvStatsTest, MinMaxAverageAndPopulationDeviation)
{
    KvStats s;
    // With no samples, every figure has to read 0.
    EXPECT_EQ (s.getCount(), 0);
    EXPECT_EQ (s.getAverage(), 0.0);
    EXPECT_EQ (s.getStdDev(), 0.0);
    EXPECT_EQ (s.getMin(), 0.0);
    EXPECT_EQ (s.getMax(), 0.0);

    // `addSample` returns the number of samples so far, the new one included.
    EXPECT_EQ (s.addSample (4.0), 1);
    EXPECT_EQ (s.addSample (2.0), 2);
    EXPECT_EQ (s.addSample (6.0), 3);
    EXPECT_EQ (s.getCount(), 3);
    EXPECT_EQ (s.getMin(), 2.0);
    EXPECT_EQ (s.getMax(), 6.0);
    EXPECT_DOUBLE_EQ (s.getAverage(), 4.0);
    // The squared distances from the mean 4 are 0, 4 and 4. Their sum is divided by the count of 3
    // and not by 2, which makes this the population deviation.
    EXPECT_DOUBLE_EQ (s.getStdDev(), std::sqrt (8.0 / 3.0));

    s.clearStats();
    EXPECT_EQ (s.getCount(), 0);
    EXPECT_EQ (s.getMax(), 0.0);
    EXPECT_EQ (s.getStdDev(), 0.0);
}

TEST (KvStatsTest, NegativeFirstSampleAndALargeOffsetStayAccurate)
{
    KvStats negative;
    for (double x : { -3.0, -1.0, -2.0 })
        negative.addSample (x);
    EXPECT_EQ (negative.getMin(), -3.0);
    // The first sample has to set both extremes. If the maximum started from 0, it would stay
    // there with only negative samples.
    EXPECT_EQ (negative.getMax(), -1.0);
    EXPECT_DOUBLE_EQ (negative.getAverage(), -2.0);

    // The shift by the first sample keeps the deviation exact far from zero.
    KvStats offset;
    // The squares of values near 1e9 are about 1e18, more than a double can hold to the last unit,
    // so a difference of raw sums would lose a deviation this small.
    for (double x : { 2.0, 4.0, 6.0 })
        offset.addSample (1.0e9 + x);
    EXPECT_NEAR (offset.getStdDev(), std::sqrt (8.0 / 3.0), 1e-9);

    KvStats single;
    single.addSample (7.5);
    // A single sample has no spread, and it is the minimum and the maximum at once.
    EXPECT_EQ (single.getStdDev(), 0.0);
    EXPECT_EQ (single.getMin(), 7.5);
    EXPECT_EQ (single.getMax(), 7.5);
}
