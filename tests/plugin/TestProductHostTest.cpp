// The test product's VST3 module loaded through JUCE's VST3 hosting, as a host does:
// instances start up, process, keep their state and write their files where they belong.

#include "KvPluginHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// The preference and log helpers look files up by this string, while the path and log checks below
// spell the same name out, so the two have to change together.
const char* const product = "Kv Test";

// A failed load is reported here with EXPECT, because ASSERT cannot be used in a function that
// returns a value. The result may therefore be null, and each caller has to assert on it before
// use.
std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int block = 256)
{
    juce::String error;
    auto plugin = loadVst3Plugin (juce::File (KV_TESTPRODUCT_VST3), rate, block, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}


// The gain scales only a, and the loops take their bounds from a, so b needs at least as many
// channels and samples. Empty buffers give 0.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, float gain = 1.0f)
{
    float worst = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (c, i) * gain - b.getSample (c, i)));
    return worst;
}
} // namespace

TEST (TestProductHost, TwoInstancesStartProcessAndLeaveTheirFiles)
{
    // The level has to be on disk before the first load, as the log is expected to open with "Log
    // started at level 3".
    kvtest::writePrefs (product, { { "LogLevel", "3" } });
    {
        // Both instances live only in this block: they must be destroyed before the log is read,
        // or the teardown count would fall short of the start-ups.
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
            EXPECT_EQ (maxDifference (input, output), 0.0f); // pass-through at its defaults
        }
    }

    const juce::File prefs = kvtest::prefsFileOf (product);
    EXPECT_TRUE (prefs.existsAsFile()) << prefs.getFullPathName();
    // Only the tail of the path is compared, so the home directory may be anywhere.
    EXPECT_TRUE (prefs.getFullPathName().endsWith ("/.config/Korvane/Kv Test/Kv Test Prefs.xml"));
    const juce::File log = kvtest::logFileOf (product);
    ASSERT_TRUE (log.existsAsFile()) << log.getFullPathName();
    EXPECT_EQ (log.getParentDirectory(), prefs.getParentDirectory());

    // JUCE's hosting also creates a short-lived instance to describe the module, so the
    // two instances are at least two start-ups, each matched by its teardown.
    const juce::String text = log.loadFileAsString();
    // The searched text stops before the host's name, so the count does not depend on which
    // program runs the test.
    const int startUps = kvtest::countOf (text, "KvProcessor product: Kv Test v7.01 VST3 64-bit x86, platform Linux, host ");
    EXPECT_GE (startUps, 2);
    EXPECT_EQ (kvtest::countOf (text, "KvProcessor build date: "), startUps);
    EXPECT_EQ (kvtest::countOf (text, "KvProcessor ~KvProcessor\n"), startUps);
    EXPECT_GE (kvtest::countOf (text, "Log started at level 3"), 1);
    // load() asks for 256-sample blocks, so the 512 here is not the loader's block size; two
    // matches fit one preparation per rendered instance.
    EXPECT_EQ (kvtest::countOf (text, "prepareToPlay: samplesPerBlock 512, sampRate 48000.000000"), 2);
}

TEST (TestProductHost, ParametersAutomationAndTexts)
{
    auto plugin = load();
    ASSERT_TRUE (plugin);
    const auto& params = plugin->getParameters();
    // Fatal on a mismatch, since the lines below index into the list.
    ASSERT_EQ (params.size(), 5);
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
    // -12 dB is a factor of about 0.2512 on the input; the tolerance leaves room for float
    // rounding, unlike the exact pass-through at the defaults.
    EXPECT_LT (maxDifference (input, output, std::pow (10.0f, -12.0f / 20.0f)), 1e-6f);
}

TEST (TestProductHost, StateRoundTripThroughTheHost)
{
    auto a = load();
    auto b = load();
    ASSERT_TRUE (a && b);
    juce::String error;
    // Both values differ from the defaults (0.0 and Off), so a restore that did nothing would
    // leave b visibly different from a.
    ASSERT_TRUE (setParameterText (*a, "Output Gain", "-7.5", error)) << error;
    ASSERT_TRUE (setParameterNormalised (*a, "Bypass", 1.0f, error)) << error;
    juce::MemoryBlock state;
    a->getStateInformation (state);
    b->setStateInformation (state.getData(), (int) state.getSize());
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (b->getParameters()[i]->getValue(), a->getParameters()[i]->getValue()) << i;
    // Checked against the literal text, because a and b would also agree if the first write had
    // never taken effect.
    EXPECT_EQ (b->getParameters()[1]->getText (b->getParameters()[1]->getValue(), 100), "-7.5");
}

TEST (TestProductHost, RefusedLayoutsAreRefused)
{
    auto plugin = load();
    ASSERT_TRUE (plugin);
    // Main input, main output and side-chain input.
    auto layout = [] (juce::AudioChannelSet in, juce::AudioChannelSet out, juce::AudioChannelSet sc)
    {
        juce::AudioProcessor::BusesLayout l;
        // Bus order carries the meaning: input 0 is the main bus and input 1 the side-chain,
        // although the lambda takes the output between them.
        l.inputBuses.add (in);
        l.inputBuses.add (sc);
        l.outputBuses.add (out);
        return l;
    };
    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
    // An unused side-chain is passed as a disabled bus, not left out, because JUCE refuses a
    // layout whose bus count differs from the processor's.
    const auto off = juce::AudioChannelSet::disabled();
    struct Case
    {
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    };
    // The last case keeps a valid stereo main path, so its refusal can come only from the 5.1
    // side-chain.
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
