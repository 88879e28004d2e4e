// The test product's VST3 module loaded through JUCE's VST3 hosting, as a host does:
// instances start up, process, keep their state and write their files where they belong.

#include "DspTestSupport.h"
#include "HostStateSupport.h"
#include "KvModuleEditor.h"
#include "KvPluginHost.h"
#include "KvProcessor.h"
#include "PluginHostSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
const char* const product = "Kv Test";

const kvtest::PluginLoader load { KV_TESTPRODUCT_VST3, 256 };

using kvtest::maxDeviation;
using kvtest::rms;
// JUCE's VST3 wrapper tells the host of a latency change from the module's own message thread,
// and the host side notes the foreign thread with an assertion line, expected here.
using kvtest::waitForHostLatency;
} // namespace

TEST (TestProductHost, TwoInstancesStartProcessAndLeaveTheirFiles)
{
    kvtest::writePrefs (product, { { "LogLevel", "3" } });
    {
        auto a = load();
        auto b = load();
        ASSERT_TRUE (a && b);
        EXPECT_EQ (a->getName(), "Kv Test");

        const auto input = makeSineTone (48000.0, 997.0, 0.25, -6.0);
        for (auto* plugin : { a.get(), b.get() })
        {
            juce::AudioBuffer<float> output;
            juce::String error;
            ASSERT_TRUE (renderThroughPlugin (*plugin, input, 48000.0, {}, output, error)) << error;
            EXPECT_EQ (maxDeviation (output, input), 0.0f); // pass-through at its defaults
        }
    }

    const juce::File prefs = kvtest::prefsFileOf (product);
    EXPECT_TRUE (prefs.existsAsFile()) << prefs.getFullPathName();
    EXPECT_TRUE (prefs.getFullPathName().endsWith ("/.config/Korvane/Kv Test/Kv Test Prefs.xml"));
    const juce::File log = kvtest::logFileOf (product);
    ASSERT_TRUE (log.existsAsFile()) << log.getFullPathName();
    EXPECT_EQ (log.getParentDirectory(), prefs.getParentDirectory());

    // JUCE's hosting also creates a short-lived instance to describe the module, so the
    // two instances are at least two start-ups, each matched by its teardown.
    const juce::String text = log.loadFileAsString();
    const int startUps = kvtest::countOf (text, "KvProcessor product: Kv Test v7.01 VST3 64-bit x86, platform Linux, host ");
    EXPECT_GE (startUps, 2);
    EXPECT_EQ (kvtest::countOf (text, "KvProcessor build date: "), startUps);
    EXPECT_EQ (kvtest::countOf (text, "KvProcessor ~KvProcessor\n"), startUps);
    EXPECT_GE (kvtest::countOf (text, "Log started at level 3"), 1);
    EXPECT_EQ (kvtest::countOf (text, "prepareToPlay: samplesPerBlock 512, sampRate 48000.000000"), 2);
}

TEST (TestProductHost, ParametersAutomationAndTexts)
{
    auto plugin = load();
    ASSERT_TRUE (plugin);
    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), 11);
    EXPECT_EQ (params[0]->getName (100), "Bypass");
    EXPECT_EQ (params[1]->getName (100), "Output Gain");
    EXPECT_EQ (params[0]->getText (params[0]->getValue(), 100), "Off");
    EXPECT_EQ (params[1]->getText (params[1]->getValue(), 100), "0.0");
    EXPECT_FLOAT_EQ (params[1]->getValue(), 0.5f);

    juce::String error;
    ASSERT_TRUE (setParameterNormalised (*plugin, "Output Gain", 0.25f, error)) << error; // -12 dB
    const auto input = makeSineTone (48000.0, 440.0, 0.1, -3.0);
    juce::AudioBuffer<float> output;
    ASSERT_TRUE (renderThroughPlugin (*plugin, input, 48000.0, {}, output, error)) << error;
    EXPECT_LT (maxDeviation (output, input, std::pow (10.0f, -12.0f / 20.0f)), 1e-6f);
}

TEST (TestProductHost, StateRoundTripThroughTheHostIsExact)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    auto a = load();
    auto b = load();
    ASSERT_TRUE (a && b);
    juce::String error;
    ASSERT_TRUE (setParameterText (*a, "Output Gain", "-7.5", error)) << error;
    const auto& params = a->getParameters();
    juce::Random random (11);
    for (int i = 0; i < params.size(); ++i)
    {
        // Discrete parameters take one of their steps, so the host's copy is the plug-in's value.
        const int steps = params[i]->getNumSteps();
        const float v = random.nextFloat();
        if (i != 1)
            params[i]->setValueNotifyingHost (params[i]->isDiscrete() ? std::round (v * (float) (steps - 1)) / (float) (steps - 1) : v);
    }

    juce::MemoryBlock state, restored;
    a->getStateInformation (state);
    b->setStateInformation (state.getData(), (int) state.getSize());
    b->getStateInformation (restored);
    // Plain values are what the state holds: the same bytes mean every value bit for bit.
    EXPECT_EQ (restored, state);
    for (int i = 0; i < params.size(); ++i)
        if (params[i]->isDiscrete())
            EXPECT_EQ (b->getParameters()[i]->getValue(), params[i]->getValue()) << i;
        else
            EXPECT_NEAR (b->getParameters()[i]->getValue(), params[i]->getValue(), 1e-6f) << i;
    EXPECT_EQ (b->getParameters()[1]->getText (b->getParameters()[1]->getValue(), 100), "-7.5");
    EXPECT_TRUE (waitForHostLatency (*b, a->getLatencySamples()));
}

TEST (TestProductHost, LatencyFollowsAStateLoadAndMatchesTheSignalDelay)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    auto plugin = load();
    ASSERT_TRUE (plugin);
    const auto& params = plugin->getParameters();
    const int expected[] = { 0, 64, 256, 1024 };
    for (int choice : { 2, 1, 3, 0 })
    {
        auto source = load();
        source->getParameters()[5]->setValueNotifyingHost ((float) choice / 3.0f);
        juce::MemoryBlock state;
        source->getStateInformation (state);
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_TRUE (waitForHostLatency (*plugin, expected[choice])) << "choice " << choice;
        EXPECT_EQ (params[5]->getText (params[5]->getValue(), 10), juce::String (expected[choice]));

        juce::AudioBuffer<float> impulse (2, 2048), output;
        impulse.clear();
        impulse.setSample (0, 0, 1.0f);
        juce::String error;
        ASSERT_TRUE (renderThroughPlugin (*plugin, impulse, 48000.0, {}, output, error)) << error;
        int at = -1;
        for (int i = 0; i < output.getNumSamples(); ++i)
            if (output.getSample (0, i) == 1.0f)
                at = i;
        EXPECT_EQ (at, plugin->getLatencySamples()) << "choice " << choice;
    }
}

TEST (TestProductHost, RefusedLayoutsAreRefused)
{
    auto plugin = load();
    ASSERT_TRUE (plugin);
    // Main input, main output and side-chain input.
    auto layout = [] (juce::AudioChannelSet in, juce::AudioChannelSet out, juce::AudioChannelSet sc)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.inputBuses.add (sc);
        l.outputBuses.add (out);
        return l;
    };
    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
    const auto off = juce::AudioChannelSet::disabled();
    struct Case
    {
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    };
    const std::vector<Case> cases {
        { layout (stereo, stereo, stereo), true },
        { layout (stereo, stereo, off), true },
        { layout (mono, mono, mono), true },
        { layout (mono, stereo, off), false }, // mono to stereo only in a stand-alone build
        { layout (stereo, mono, off), false },
        { layout (juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), off), false },
        { layout (stereo, stereo, juce::AudioChannelSet::create5point1()), false },
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ (plugin->checkBusesLayoutSupported (cases[i].layout), cases[i].accepted) << "case " << i;
}

namespace
{
/** A stereo test signal whose channels differ, so swaps and channel picks are visible. */
juce::AudioBuffer<float> twoToneInput (int n)
{
    juce::AudioBuffer<float> b (2, n);
    for (int i = 0; i < n; ++i)
    {
        b.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));
        b.setSample (1, i, 0.3f * std::sin (0.9f * (float) i + 1.0f));
    }
    return b;
}
} // namespace

TEST (TestProductHost, HostAutomationOfEachParameterTakesEffectAtItsSample)
{
    constexpr int n = 4096, at = 1500;
    const auto input = twoToneInput (n);
    const float minus12 = std::pow (10.0f, -12.0f / 20.0f);
    using Check = std::function<bool (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int i)>;
    struct Case
    {
        const char* name;
        int index;
        float value; // normalised
        Check after; // holds for every sample from the automation point on
    };
    const std::vector<Case> cases {
        { "output gain -12 dB", 1, 0.25f, [=] (auto& in, auto& out, int i)
          { return std::abs (out.getSample (0, i) - minus12 * in.getSample (0, i)) < 1e-6f; } },
        { "mode swap", 3, 1.0f / 3.0f, [] (auto& in, auto& out, int i)
          { return out.getSample (0, i) == in.getSample (1, i) && out.getSample (1, i) == in.getSample (0, i); } },
        { "mode left", 3, 2.0f / 3.0f, [] (auto& in, auto& out, int i)
          { return out.getSample (1, i) == in.getSample (0, i); } },
        { "bypass", 0, 1.0f, [] (auto& in, auto& out, int i)
          { return out.getSample (0, i) == in.getSample (0, i) && out.getSample (1, i) == in.getSample (1, i); } },
    };
    for (const auto& c : cases)
    {
        auto plugin = load();
        ASSERT_TRUE (plugin);
        KvRenderOptions options;
        options.blockSize = 256;
        options.automation.push_back ({ at, c.index, c.value });
        juce::AudioBuffer<float> output;
        juce::String error;
        ASSERT_TRUE (renderThroughPlugin (*plugin, input, 48000.0, options, output, error)) << error;
        for (int i = 0; i < at; ++i)
            ASSERT_EQ (output.getSample (0, i), input.getSample (0, i)) << c.name << " early at " << i;
        for (int i = at; i < n; ++i)
            ASSERT_TRUE (c.after (input, output, i)) << c.name << " at " << i;
    }

    // The logarithmic tone control: a low cutoff takes most of the fast right channel away.
    auto plugin = load();
    KvRenderOptions options;
    options.automation.push_back ({ at, 2, 0.3f }); // about 160 Hz
    juce::AudioBuffer<float> output;
    juce::String error;
    ASSERT_TRUE (renderThroughPlugin (*plugin, input, 48000.0, options, output, error)) << error;
    EXPECT_FLOAT_EQ (rms (output, 1, 0, at), rms (input, 1, 0, at));
    EXPECT_LT (rms (output, 1, at + 500, n), 0.1f * rms (input, 1, at + 500, n));
}

TEST (TestProductHost, EveryBlockSizeGivesTheSameOutput)
{
    const auto input = twoToneInput (9000);
    const float gain = std::pow (10.0f, -6.0f / 20.0f);
    std::vector<std::vector<int>> schedules;
    for (int size : { 1, 2, 3, 7, 32, 64, 100, 255, 256, 511, 1024, 2048, 4096 })
        schedules.push_back ({ size });
    schedules.push_back ({ 1, 4096, 17, 512, 3, 999, 64 }); // a different size on every call
    for (const auto& schedule : schedules)
    {
        auto plugin = load();
        ASSERT_TRUE (plugin);
        juce::String error;
        ASSERT_TRUE (setParameterNormalised (*plugin, "Output Gain", 0.375f, error)) << error; // -6 dB
        KvRenderOptions options;
        options.blockSizes = schedule;
        juce::AudioBuffer<float> output;
        ASSERT_TRUE (renderThroughPlugin (*plugin, input, 48000.0, options, output, error)) << error;
        EXPECT_LT (maxDeviation (output, input, gain), 1e-6f) << "first block size " << schedule.front();
    }
}

// A project saved right after the host's own writes comes back as it was, whether or not
// audio ran before (a host that has played keeps its transport state).
TEST (TestProductHost, AStateSavedRightAfterHostWritesRestoresWhatWasRead)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    const auto render = [] (juce::AudioPluginInstance& plugin)
    {
        juce::AudioBuffer<float> output;
        juce::String error;
        ASSERT_TRUE (renderThroughPlugin (plugin, makeSineTone (48000.0, 440.0, 0.05, -6.0), 48000.0, {}, output, error)) << error;
    };
    kvtest::checkSaveAfterHostWritesInEveryPlayState (load, render, -1);
}

// When streaming ends, the processor takes in the host's writes that reached the module's edit
// controller but not the processor; a value the processor set itself, which the host never
// heard of, is no such write and stands through a release and a rebuild.
TEST (TestProductHost, AValueTheProcessorSetItselfOutlastsARelease)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    auto plugin = load();
    ASSERT_TRUE (plugin);
    plugin->prepareToPlay (48000.0, 256);
    kvtest::writeOnMessageThread (*plugin, { 0.0f, 0.25f }); // bypass off, output gain -12 dB
    auto* module = dynamic_cast<KvProcessor*> (getModuleProcessor (*plugin));
    ASSERT_NE (module, nullptr);
    constexpr int outputGain = 1;
    module->setParamValue (outputGain, 12.0f);
    plugin->releaseResources();
    plugin->prepareToPlay (96000.0, 512);
    EXPECT_EQ (module->getParamValue (outputGain), 12.0f);
    EXPECT_EQ (module->getParamNormalized (outputGain), 0.75f);
}
