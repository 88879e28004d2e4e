// Start-up, teardown and the audio path of the processor base, driven through the test product.

#include "KvLog.h"
#include "KvParameter.h"
#include "KvProcessorConfig.h"
#include "KvfxC.h"
#include "NonRegularFileSupport.h"
#include "ProcessorTestSupport.h"
#include "TpProcessor.h"
#include "TpTestSupport.h"
#include "TpfxC.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
const char* const product = TpProcessor::productInfo.productName;

using kvtest::makeProcessor;

// Stands for a product whose container can't be made: the null result sends start-up down the
// branch where no effect exists and no parameters are built.
struct NullEffectConfig : TpProcessorConfig
{
    KvfxC* createEffect() override { return nullptr; }
};

/** Refuses 48 kHz, so start-up (at the default 48 kHz context) fails to build the graph. */
struct No48kContainer : TpfxC
{
    bool isContextSupported (const KvfxContext* ctx) override
    {
        // 48000 is exact as a float, so the plain comparison catches the default rate and nothing
        // near it. Other rates go to the base class's own check, which lets 44100 through in the
        // re-creation test below.
        return ctx->sampleRate != 48000.0f && TpfxC::isContextSupported (ctx);
    }
};

struct No48kConfig : TpProcessorConfig
{
    KvfxC* createEffect() override { return new No48kContainer(); }
};

// Sample i holds 0.001 * (i + 1), negated on all channels but the first, so a cleared, shifted or
// swapped channel shows up. Sample 15 of channel 0 is 0.016 and sample 31 of channel 1 is -0.032.
juce::AudioBuffer<float> rampBuffer (int channels, int n)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, 0.001f * (float) (i + 1) * (c == 0 ? 1.0f : -1.0f));
    return b;
}

using KvProcessorTest = kvtest::ProcessorTest<TpProcessor>;
} // namespace

TEST_F (KvProcessorTest, StartUpCreatesPrefsAndLogsStartUpLines)
{
    kvtest::prefsFileOf (product).deleteFile();
    kvtest::writePrefs (product, { { "LogLevel", "3" } });
    {
        auto p = makeProcessor();
        ASSERT_NE (p->getEffect(), nullptr);
        EXPECT_EQ (p->getParameters().size(), TpfxC::numParams);
        EXPECT_TRUE (kvtest::prefsFileOf (product).existsAsFile());
    }
    // The log is read once the block above has destroyed the processor, because a line from its
    // destructor is among those expected.
    const juce::String log = kvtest::readLog (product);
    EXPECT_TRUE (log.contains ("============================== Log started at level 3"));
    EXPECT_TRUE (log.contains ("KvProcessor product: Kv Test v7.01 "));
    EXPECT_TRUE (log.contains (", platform Linux, host "));
    EXPECT_TRUE (log.contains ("KvProcessor build date: "));
    EXPECT_TRUE (log.contains (", config: Release 64-bit"));
    EXPECT_TRUE (log.contains ("KvProcessor ~KvProcessor\n"));
    // The last instance releases the logger before its final line.
    EXPECT_FALSE (log.contains ("~KvProcessor exiting"));
}

TEST_F (KvProcessorTest, PrefsFileIsWrittenOnlyWithContentAndThenWithItsFolders)
{
    const juce::File file = kvtest::prefsFileOf (product);
    file.getParentDirectory().deleteRecursively();
    {
        // A new user who changes nothing: no empty file, no folder.
        auto a = makeProcessor();
        auto b = makeProcessor();
    }
    EXPECT_FALSE (file.getParentDirectory().exists());
    EXPECT_FALSE (kvtest::logFileOf (product).exists()); // logging is off for a new user

    {
        auto p = makeProcessor();
        p->setInterfaceScale (150);
    }
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.loadFileAsString().contains ("name=\"InterfaceScale\" val=\"150\""));
    EXPECT_EQ (makeProcessor()->getInterfaceScale(), 150);
}

TEST_F (KvProcessorTest, APrefsFileThatIsNoFileGivesDefaultsAndIsLeftAsItIs)
{
    // JUCE reads the preferences in a blocking open and saves by replacing the file: a named
    // pipe there would hold the host's start for good, and a save would put a file in its place.
    const juce::File file = kvtest::prefsFileOf (product);
    const std::string path = file.getFullPathName().toStdString();
    kvtest::NonRegularFiles others (file.getParentDirectory().getFullPathName().toStdString(), "other");
    struct Case
    {
        std::string target; // empty: a named pipe of its own; else a link to it
        mode_t kind;
        const char* words;
    };
    // The entries of the helper are taken by position: index 0 has to be a named pipe and index 3
    // a folder, which the kind column confirms at the end of each round.
    const std::vector<Case> cases = {
        { "", S_IFIFO, "is a named pipe, not a regular file" },
        { others.all[0].path, S_IFIFO, "is a named pipe, not a regular file" },
        { "/dev/zero", S_IFCHR, "is a device, not a regular file" },
        { others.all[3].path, S_IFDIR, "is a folder, not a regular file" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.words + (" " + c.target));
        // The previous round left a pipe or link under this name, and symlink() fails on a name
        // that is taken.
        file.deleteFile();
        if (c.target.empty())
            others.addPipe (path);
        else
            ASSERT_EQ (::symlink (c.target.c_str(), path.c_str()), 0);
        std::unique_ptr<TpProcessor> p;
        // Opening a pipe blocks until its other end is opened, so both steps that could touch the
        // preferences, construction here and destruction below, run through the helper.
        others.withoutWaitingHere ([&] { p = makeProcessor(); });
        ASSERT_NE (p, nullptr);
        ASSERT_NE (p->getEffect(), nullptr);
        EXPECT_EQ (p->getPrefsProblem(),
                   "Preferences file " + file.getFullPathName() + " " + c.words + ": settings are not read or saved");
        EXPECT_EQ (p->getInterfaceScale(), 100); // the default
        p->setInterfaceScale (150);              // kept for this session only
        EXPECT_EQ (p->getInterfaceScale(), 150);
        others.withoutWaitingHere ([&] { p.reset(); });

        struct stat after;
        // lstat() looks at the entry itself and shows that a link was not replaced by a file;
        // stat() then follows it and shows that the target kept its kind.
        ASSERT_EQ (::lstat (path.c_str(), &after), 0);
        EXPECT_EQ (S_ISLNK (after.st_mode), ! c.target.empty());
        ASSERT_EQ (::stat (path.c_str(), &after), 0);
        EXPECT_EQ (after.st_mode & S_IFMT, c.kind);
    }
    file.deleteFile();
    EXPECT_TRUE (makeProcessor()->getPrefsProblem().isEmpty());
}

TEST_F (KvProcessorTest, SharedLoggerAndPresetChangeMgrAreCountedAcrossInstances)
{
    using Shared = KvSharedObject<TpPresetChangeMgr>;
    auto a = makeProcessor();
    auto b = makeProcessor();
    EXPECT_EQ (KvProcessorConfig::getLoggerRefCount(), 2);
    EXPECT_EQ (Shared::getRefCount(), 2);
    EXPECT_EQ (a->getPresetChangeMgr(), b->getPresetChangeMgr());
    // Kept to compare after the first destruction: the same stream has to stay open as long as one
    // instance lives.
    FILE* logFile = logGetFile();
    EXPECT_NE (logFile, nullptr);

    // One reference to the logger remains here, so the last line of the second instance's
    // destructor still reaches the log. The single instance of the first test has no such line.
    b.reset();
    EXPECT_EQ (KvProcessorConfig::getLoggerRefCount(), 1);
    EXPECT_EQ (Shared::getRefCount(), 1);
    EXPECT_EQ (logGetFile(), logFile);

    a.reset();
    EXPECT_EQ (KvProcessorConfig::getLoggerRefCount(), 0);
    EXPECT_EQ (Shared::getRefCount(), 0);
    EXPECT_EQ (logGetFile(), nullptr);

    const juce::String log = kvtest::readLog (product);
    // The second instance logs into the same file; the first-destroyed one's last line arrives.
    EXPECT_NE (log.indexOf ("product: Kv Test"), log.lastIndexOf ("product: Kv Test"));
    // Equal first and last positions mean the start line is not repeated: the second instance
    // joined the open log instead of starting it anew.
    EXPECT_EQ (log.indexOf ("Log started"), log.lastIndexOf ("Log started"));
    EXPECT_TRUE (log.contains ("~KvProcessor exiting"));
}

TEST_F (KvProcessorTest, NextInstanceAfterTheLastReadsLoggingPrefsAgain)
{
    // Creating and destroying at once takes the logger's count to one and back to zero, so the
    // level written next is read afresh and not taken from a logger still alive.
    makeProcessor().reset();
    kvtest::writePrefs (product, { { "LogLevel", "1" } });
    auto p = makeProcessor();
    EXPECT_EQ (logGetLevel(), 1);
    EXPECT_TRUE (kvtest::readLog (product).contains ("Log started at level 1"));
}

TEST_F (KvProcessorTest, ContainerCreationFailureLeavesAPassThroughInstance)
{
    {
        TpProcessor p (new NullEffectConfig(), TpProcessor::productInfo);
        p.init();
        EXPECT_EQ (p.getEffect(), nullptr);
        EXPECT_TRUE (p.getParameters().isEmpty());
        p.prepareToPlay (48000.0, 64);
        auto buffer = rampBuffer (2, 64);
        // The copy has its own samples, as the buffer owns its memory, so processing in place
        // can't change the reference.
        const auto original = buffer;
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ (buffer.getSample (c, i), original.getSample (c, i));
    }
    const juce::String log = kvtest::readLog (product);
    EXPECT_TRUE (log.contains ("KvProcessor ERROR creating kvfx!"));
    EXPECT_TRUE (log.contains ("KvProcessor ERROR: kvfx is NULL!"));
}

TEST_F (KvProcessorTest, GraphCreationFailureIsLoggedAndALaterContextRecreatesIt)
{
    TpProcessor p (new No48kConfig(), TpProcessor::productInfo);
    p.init();
    ASSERT_NE (p.getEffect(), nullptr);
    // The outer call returns the container, which exists here; the inner one returns its graph,
    // which the refused sample rate kept from being built.
    EXPECT_EQ (p.getEffect()->getEffect(), nullptr);
    EXPECT_TRUE (p.getParameters().isEmpty());
    EXPECT_TRUE (kvtest::readLog (product).contains ("ERROR: createEffect failed: numIn 2 numOut 2, sampRate 48000.000000"));

    // Blocks before a successful re-creation pass unchanged.
    auto buffer = rampBuffer (2, 32);
    const auto original = buffer;
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getSample (1, 31), original.getSample (1, 31));

    p.prepareToPlay (44100.0, 32);
    EXPECT_NE (p.getEffect()->getEffect(), nullptr);
    EXPECT_FLOAT_EQ (p.getContextSampleRate(), 44100.0f);
    p.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getSample (1, 31), original.getSample (1, 31)); // 0 dB graph
}

TEST_F (KvProcessorTest, DefaultPresetIsAppliedAndDefaultsComeFromTheFirstPreset)
{
    KvProductInfo info = TpProcessor::productInfo;
    info.defaultFactoryPreset = 1; // "Quiet": -12 dB
    TpProcessor p (new TpProcessorConfig(), info);
    p.init();
    EXPECT_FLOAT_EQ (p.getParamValue (1), -12.0f);
    // The current value comes from preset 1 but the default stays that of preset 0, 0 dB, which
    // lies at 0.5 of the normalised range.
    EXPECT_FLOAT_EQ (p.getParamDefault (1), 0.0f);
    EXPECT_FLOAT_EQ (p.getParamDefaultNormalized (1), 0.5f);
    EXPECT_EQ (p.getBypassParameter(), p.getHostParameter (0)); // bypass index 0 with bypass sense
}

TEST_F (KvProcessorTest, ContextChangeRecreatesTheGraphAndKeepsValues)
{
    const juce::String recreated = "re-creating effect due to context change";
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 256); // the host layout adds the side-chain to the default context
    const int afterFirst = kvtest::countOf (kvtest::readLog (product), recreated);
    p->prepareToPlay (48000.0, 256);
    EXPECT_EQ (kvtest::countOf (kvtest::readLog (product), recreated), afterFirst); // same context: kept

    p->setParamValue (1, 6.0f);
    p->prepareToPlay (96000.0, 256);
    EXPECT_EQ (kvtest::countOf (kvtest::readLog (product), recreated), afterFirst + 1);
    EXPECT_FLOAT_EQ (p->getContextSampleRate(), 96000.0f);
    EXPECT_FLOAT_EQ (p->getParamValue (1), 6.0f);

    // The value reaches the new graph: +6 dB on the next block.
    auto buffer = rampBuffer (2, 16);
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);
    // Sample 15 enters as 0.016 and a gain of 10^(6/20), about 1.995, makes it about 0.0319. The
    // full gain has to be there by the sixteenth sample of the first block.
    EXPECT_NEAR (buffer.getSample (0, 15), 0.016f * std::pow (10.0f, 6.0f / 20.0f), 1e-6f);
}

TEST_F (KvProcessorTest, StateRoundTripRestoresParameterValues)
{
    auto a = makeProcessor();
    a->setParamValue (0, 1.0f);
    a->setParamValue (1, -7.25f);
    juce::MemoryBlock state;
    a->getStateInformation (state);
    // JUCE's binary form of XML starts with four magic bytes and a four-byte length, so more than
    // 8 bytes means that there is content behind the header.
    ASSERT_GT (state.getSize(), 8u);
    EXPECT_EQ (std::memcmp (state.getData(), "VC2!", 4), 0);

    auto b = makeProcessor();
    b->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (b->getParamValue (0), 1.0f);
    EXPECT_EQ (b->getParamValue (1), -7.25f);

    // The magic is right but the length is zero, so there is no XML to parse: the chunk has to be
    // refused with a log line and the values of the good state kept.
    const char junk[] = "VC2!\0\0\0\0";
    b->setStateInformation (junk, 8);
    EXPECT_EQ (b->getParamValue (1), -7.25f);
    EXPECT_TRUE (kvtest::readLog (product).contains ("setStateInformation: can't read chunk as XML"));
}
