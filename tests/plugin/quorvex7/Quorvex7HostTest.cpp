// Quorvex 7's VST3 module loaded through JUCE's VST3 hosting, as a host does: identity and
// parameter list with its texts, the start-up state, latency measured for every look-ahead
// and band setting, bypass, the bus rule, a missing side-chain, every sample rate, automation
// of every parameter, the raw host state, every factory preset, and bursts of NaN, infinite
// and huge samples in the input and the side chain.

#include "BadInputSupport.h"
#include "HostStateSupport.h"
#include "KvPluginHost.h"
#include "KvQxdC.h"
#include "PluginHostSupport.h"
#include "QxFactoryPresets.h"
#include "QxParamTable.h"
#include "QxProcessor.h"
#include "TestSupport.h"

#include "FxUIParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace QxParams;

const kvtest::PluginLoader load { KV_QUORVEX7_VST3 };

using kvtest::chunkOf;
using kvtest::finiteAndBounded;
using kvtest::rms;
using kvtest::testSignal;
using kvtest::waitForHostLatency;

/** An in-process instance: the reference for mappings and texts. */
std::unique_ptr<QxProcessor> reference()
{
    auto p = std::make_unique<QxProcessor>();
    p->init();
    return p;
}

void setPlain (juce::AudioPluginInstance& plugin, QxProcessor& ref, int index, float plain)
{
    plugin.getParameters()[index]->setValueNotifyingHost (ref.getEffectParam (index)->toNormalized (plain));
}

/** The first sample of an impulse response that is not silent. */
int onset (const juce::AudioBuffer<float>& b, int channel, int from)
{
    for (int i = from; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (channel, i)) > 1e-6f)
            return i - from;
    return -1;
}

bool setLayout (juce::AudioPluginInstance& plugin, const juce::AudioChannelSet& in, const juce::AudioChannelSet& out,
                const juce::AudioChannelSet& sc)
{
    auto layout = plugin.getBusesLayout();
    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
        return false;
    layout.inputBuses.getReference (0) = in;
    layout.outputBuses.getReference (0) = out;
    if (layout.inputBuses.size() > 1)
        layout.inputBuses.getReference (1) = sc;
    return plugin.setBusesLayout (layout);
}

int presetIndex (const char* name)
{
    for (size_t i = 0; i < QxFactoryPresets::presets.size(); ++i)
        if (QxFactoryPresets::presets[i].name == name)
            return (int) i;
    return 0;
}

/** Loads a factory preset into the module through the host state, as an instance writes it. */
void loadPreset (juce::AudioPluginInstance& plugin, int index)
{
    auto writer = reference();
    writer->applyPreset (KvPreset (QxFactoryPresets::presets[(size_t) index], numParams), false, 0);
    juce::MemoryBlock chunk;
    writer->getStateInformation (chunk);
    kvtest::restoreModuleChunk (plugin, chunk);
}
} // namespace

TEST (Quorvex7Host, IdentityParametersAndTheirTexts)
{
    auto plugin = load();
    ASSERT_TRUE (plugin);
    const juce::PluginDescription d = plugin->getPluginDescription();
    EXPECT_EQ (d.name, "Quorvex 7");
    EXPECT_EQ (d.manufacturerName, "Korvane");
    EXPECT_EQ (d.version, "7.07");
    EXPECT_EQ (d.category, "Fx|Dynamics|Mastering");

    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), numParams);
    auto ref = reference();
    for (int i = 0; i < numParams; ++i)
    {
        SCOPED_TRACE (i);
        char name[64];
        formatName (row (i), name, sizeof (name));
        EXPECT_EQ (params[i]->getName (128), juce::String (name));
        const FxUIParam& desc = *ref->getEffectParam (i);
        char expected[FxUIParam::textSize];
        desc.getValueText (QxFactoryPresets::presets[0].params[(size_t) i], expected);
        EXPECT_EQ (params[i]->getText (params[i]->getDefaultValue(), 128), juce::String (expected));
        EXPECT_EQ (params[i]->isDiscrete(), desc.isInteger());
    }
    // Spelt out, so a display wrong in both places still shows.
    struct Case
    {
        int index;
        float normalised;
        const char* text;
    };
    const std::vector<Case> cases {
        { bandParam (0, enable), 1.0f, "Solo" },       { bandParam (3, enable), 0.0f, "Off" },
        { bandParam (0, hi), 0.5f, "632" },            { bandParam (1, ratio), 0.5f, "7.071" },
        { bandParam (2, attack), 0.5f, "10" },         { bandParam (2, sideChain), 0.6f, "Ext" },
        { lookahead, 1.0f, "5 msec" },                 { xoverSlope, 0.0f, "6 dB/oct" },
        { dynMode, 0.0f, "Clean" },                    { scMonitor, 1.0f / 6.0f, "Band1" },
        { scEqType, 2.0f / 3.0f, "Notch" },            { limiterCeiling, 0.0f, "-6.0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (params[c.index]->getText (c.normalised, 128), c.text) << c.index;
}

TEST (Quorvex7Host, TheDefaultPresetIsEveryHostDefaultAndTheStartingState)
{
    auto plugin = load();
    ASSERT_TRUE (plugin);
    auto ref = reference();
    const auto& params = plugin->getParameters();
    for (int i = 0; i < numParams; ++i)
    {
        const float expected = ref->getEffectParam (i)->toNormalized (QxFactoryPresets::presets[0].params[(size_t) i]);
        EXPECT_EQ (params[i]->getDefaultValue(), expected) << i;
        EXPECT_EQ (params[i]->getValue(), expected) << i;
    }
    juce::AudioBuffer<float> output;
    juce::String error;
    ASSERT_TRUE (renderThroughPlugin (*plugin, testSignal (2, 4800, 48000.0, 0.5f), 48000.0, {}, output, error)) << error;
    EXPECT_TRUE (waitForHostLatency (*plugin, 0)) << plugin->getLatencySamples();
}

TEST (Quorvex7Host, LatencyIsTheMeasuredDelayOfEveryLookAheadAndBandSetting)
{
    // The band curves of these settings are flat (their gains are 0 dB), so the module is a
    // delay through an allpass crossover: an impulse comes out from exactly the latency it
    // reports on.
    kvtest::ScopedQuietJuceAssertions quiet;
    auto ref = reference();
    struct Bands
    {
        const char* name;
        int preset;
    };
    const Bands bandSettings[] = { { "Default (3 bands)", 0 }, { "Default 1-band", 1 }, { "Default 6-band", 3 } };
    const float lookMs[4] = { 0, 1, 2, 5 };
    for (double rate : { 48000.0, 44100.0, 176400.0 })
        for (const auto& bands : bandSettings)
            for (bool limiter : { false, true })
                for (int look = 0; look < 4; ++look)
                {
                    if (rate != 48000.0 && look % 3 != 0)
                        continue; // the other rates: no look-ahead and the longest
                    SCOPED_TRACE (testing::Message() << rate << " Hz, " << bands.name << ", look " << lookMs[look]
                                                     << (limiter ? " ms, limiter" : " ms"));
                    auto plugin = load (rate);
                    ASSERT_TRUE (plugin);
                    loadPreset (*plugin, bands.preset);
                    setPlain (*plugin, *ref, lookahead, (float) look);
                    setPlain (*plugin, *ref, limiterEnable, limiter ? 1.0f : 0.0f);
                    const int expected = (int) (rate * lookMs[look] / 1000.0) + (limiter ? 2 * (int) (rate * 1.5 / 1000.0) : 0);

                    juce::AudioBuffer<float> input (2, (int) rate / 4);
                    input.clear();
                    for (int c = 0; c < 2; ++c)
                        input.setSample (c, 1000, 0.25f);
                    juce::AudioBuffer<float> output;
                    ASSERT_TRUE (kvtest::renderAtLatency (*plugin, input, rate, expected, output));
                    for (int c = 0; c < 2; ++c)
                        EXPECT_EQ (onset (output, c, 1000), plugin->getLatencySamples()) << "channel " << c;
                }
}

TEST (Quorvex7Host, BypassIsTheInputDelayedByTheLatency)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    auto ref = reference();
    for (const auto& [look, limiter, latency] : { std::tuple<int, bool, int> { 0, false, 0 }, { 3, false, 240 },
                                                  { 0, true, 144 }, { 2, true, 96 + 144 } })
    {
        SCOPED_TRACE (latency);
        auto plugin = load();
        ASSERT_TRUE (plugin);
        setPlain (*plugin, *ref, lookahead, (float) look);
        setPlain (*plugin, *ref, limiterEnable, limiter ? 1.0f : 0.0f);
        setPlain (*plugin, *ref, outputGain, -12.0f); // audible if the bypass leaked
        setPlain (*plugin, *ref, bypass, 1.0f);
        const auto input = testSignal (2, 24000, 48000.0, 0.5f);
        juce::AudioBuffer<float> output;
        ASSERT_TRUE (kvtest::renderAtLatency (*plugin, input, 48000.0, latency, output));
        EXPECT_LT (kvtest::worstAgainstDelayedInput (input, output, latency, true), 1e-6f);
    }
}

TEST (Quorvex7Host, BusLayoutsAndAMissingSideChain)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
    const auto none = juce::AudioChannelSet::disabled();
    struct Case
    {
        const char* what;
        juce::AudioChannelSet in, out, sc;
        bool ok;
    };
    const std::vector<Case> cases {
        { "mono, no side-chain", mono, mono, none, true },
        { "stereo with a stereo side-chain", stereo, stereo, stereo, true },
        { "stereo with a mono side-chain", stereo, stereo, mono, true },
        { "stereo in, mono out", stereo, mono, none, false },
        { "mono in, stereo out", mono, stereo, none, false },
    };
    for (const auto& c : cases)
    {
        auto plugin = load();
        ASSERT_TRUE (plugin);
        EXPECT_EQ (setLayout (*plugin, c.in, c.out, c.sc), c.ok) << c.what;
    }

    // Every band keyed on the external side-chain with a ducking curve, but no side-chain
    // connected: the key is silence, so nothing ducks.
    auto ref = reference();
    auto plugin = load();
    ASSERT_TRUE (plugin);
    ASSERT_TRUE (setLayout (*plugin, stereo, stereo, none));
    const auto input = testSignal (2, 24000, 48000.0, 0.5f);
    juce::AudioBuffer<float> keyed, plain;
    juce::String error;
    ASSERT_TRUE (renderThroughPlugin (*plugin, input, 48000.0, {}, plain, error)) << error;
    for (int b = 0; b < 3; ++b)
    {
        setPlain (*plugin, *ref, bandParam (b, sideChain), 4.0f); // Ext Wide
        setPlain (*plugin, *ref, bandParam (b, thresh), -60.0f);
        setPlain (*plugin, *ref, bandParam (b, hiGain), -20.0f);
    }
    ASSERT_TRUE (renderThroughPlugin (*plugin, input, 48000.0, {}, keyed, error)) << error;
    EXPECT_TRUE (finiteAndBounded (keyed, 4.0f));
    EXPECT_NEAR (rms (keyed, 0, 12000, 24000), rms (plain, 0, 12000, 24000), 1e-3f);
}

TEST (Quorvex7Host, EverySampleRateAndLayoutGivesFiniteOutput)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    const auto setUp = [] (juce::AudioPluginInstance& plugin, const juce::AudioChannelSet& set)
    {
        ASSERT_TRUE (setLayout (plugin, set, set, set));
        loadPreset (plugin, presetIndex ("6-band Loudness"));
    };
    kvtest::playAtEveryRateAndInputWidth (load, 0.25, 0.5f, setUp, [] (const juce::AudioBuffer<float>& output, int channels) {
        EXPECT_EQ (output.getNumChannels(), channels);
        EXPECT_TRUE (finiteAndBounded (output, 1.0f)); // the limiter's ceiling
        EXPECT_GT (rms (output, channels - 1, output.getNumSamples() / 2, output.getNumSamples()), 1e-3f);
    });
}

TEST (Quorvex7Host, AutomatingEveryParameterKeepsTheOutputFiniteAndBounded)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    constexpr double rate = 48000.0;
    constexpr int n = 12000;
    const auto input = testSignal (2, n, rate, 0.5f);
    auto plugin = load (rate, 1024);
    ASSERT_TRUE (plugin);
    kvtest::RandomAutomation automation (*plugin, input, rate, 7, 1024);

    // One parameter at a time, jumping between its minimum, default and maximum. Band gains,
    // input and output gain can each add up to 24 and 18 dB.
    ASSERT_NO_FATAL_FAILURE (automation.eachParameterAlone (numParams, 12, n, 64.0f));

    // Everything at once with random values, the limiter kept on for a ceiling.
    plugin->getParameters()[limiterEnable]->setValueNotifyingHost (1.0f);
    automation.everythingAtOnce (numParams, 4, 600, 1.5f, [] (int index) { return index == limiterEnable || index == bypass; });
}

TEST (Quorvex7Host, RawStateRoundTripsByteForByteAndShortOrDamagedBlocksLoadPadded)
{
    kvtest::ScopedQuietJuceAssertions quiet; // restoring a state reports the latency it sets
    auto ref = reference();
    auto a = load();
    ASSERT_TRUE (a);
    setPlain (*a, *ref, bandParam (0, hi), 632.456f);
    setPlain (*a, *ref, bandParam (1, enable), 3.0f);
    setPlain (*a, *ref, bandParam (4, thresh), -37.5f);
    setPlain (*a, *ref, xoverSlope, 2.0f);
    setPlain (*a, *ref, lookahead, 2.0f);
    juce::MemoryBlock first;
    a->getStateInformation (first);
    const juce::MemoryBlock chunk = chunkOf (first);
    ASSERT_GE (chunk.getSize(), 312u);
    const juce::MemoryBlock raw (chunk.getData(), 312);
    ASSERT_NO_FATAL_FAILURE (kvtest::expectChunkStartsWithTheValues (raw, *a, numParams));
    EXPECT_NEAR (a->getParameters()[bandParam (0, hi)]->getValue(), 0.5f, 1e-6f); // 632.456 Hz

    auto b = load();
    ASSERT_TRUE (b);
    b->setStateInformation (first.getData(), (int) first.getSize());
    juce::MemoryBlock second;
    b->getStateInformation (second);
    EXPECT_EQ (juce::MemoryBlock (chunkOf (second).getData(), 312), raw);
    EXPECT_EQ (b->getParameters()[xoverSlope]->getText (b->getParameters()[xoverSlope]->getValue(), 64), "30 dB/oct");

    // Blocks other than this version's whole one load as the in-process instance reads them
    // (missing values and values that are no number padded, others limited to 0..1), and the
    // instance plays. An empty block never reaches the module: JUCE's wrapper drops it.
    juce::MemoryBlock nan (raw), inf (raw);
    const float badNan = std::numeric_limits<float>::quiet_NaN(), badInf = -std::numeric_limits<float>::infinity();
    std::memcpy (static_cast<char*> (nan.getData()) + 4 * thresh, &badNan, 4);
    std::memcpy (static_cast<char*> (inf.getData()) + 4 * limiterCeiling, &badInf, 4);
    struct Block
    {
        const char* what;
        juce::MemoryBlock block;
        int index; // a parameter whose text is known afterwards
        const char* text;
    };
    const std::vector<Block> blocks {
        { "one byte short", juce::MemoryBlock (raw.getData(), 311), limiterCeiling, "-0.1" },
        { "half", juce::MemoryBlock (raw.getData(), 156), xoverSlope, "6 dB/oct" },
        { "a NaN", nan, thresh, "0.0" },
        { "an infinity", inf, limiterCeiling, "-6.0" },
        { "text", juce::MemoryBlock ("VC2!<preset/>", 13), bandParam (1, hi), "20" },
    };
    for (const auto& b : blocks)
    {
        SCOPED_TRACE (b.what);
        auto c = load();
        ASSERT_TRUE (c);
        setPlain (*c, *ref, bandParam (2, loGain), 4.5f);
        ASSERT_NO_FATAL_FAILURE (kvtest::expectModuleReadsTheChunkAsInProcess<QxProcessor> (*c, b.block));
        const auto* p = c->getParameters()[b.index];
        EXPECT_EQ (p->getText (p->getValue(), 64), b.text);
        juce::AudioBuffer<float> output;
        juce::String error;
        ASSERT_TRUE (renderThroughPlugin (*c, testSignal (2, 4800, 48000.0, 0.5f), 48000.0, {}, output, error)) << error;
        EXPECT_TRUE (finiteAndBounded (output, 8.0f));
    }
    auto d = load();
    ASSERT_TRUE (d);
    setPlain (*d, *ref, bandParam (2, loGain), 4.5f);
    kvtest::expectRestoringLeavesTheChunk (*d, juce::MemoryBlock());
}

TEST (Quorvex7Host, EveryFactoryPresetLoadsThroughTheHostStateAndPlaysFinite)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    auto plugin = load();
    ASSERT_TRUE (plugin);
    auto writer = reference();
    const auto& params = plugin->getParameters();
    const auto input = testSignal (2, 9600, 48000.0, 0.5f);
    for (size_t i = 0; i < QxFactoryPresets::presets.size(); ++i)
    {
        SCOPED_TRACE (QxFactoryPresets::presets[i].name);
        loadPreset (*plugin, (int) i);
        writer->applyPreset (KvPreset (QxFactoryPresets::presets[i], numParams), false, 0);
        // Continuous values come back within the float rounding of their mapping.
        for (int k = 0; k < numParams; ++k)
            ASSERT_NEAR (params[k]->getValue(), writer->getParamNormalized (k), 1e-6f) << params[k]->getName (64);
        juce::AudioBuffer<float> output;
        juce::String error;
        ASSERT_TRUE (renderThroughPlugin (*plugin, input, 48000.0, {}, output, error)) << error;
        EXPECT_TRUE (finiteAndBounded (output, 16.0f));
        EXPECT_GT (rms (output, 0, output.getNumSamples() / 2, output.getNumSamples()), 1e-3f);
    }
}

// A project saved right after the host's own writes holds them, whatever the host did before:
// never played, played, audio between the writes and the save, or played without a last
// stopped block and then laid the buses out anew.
TEST (Quorvex7Host, AStateSavedRightAfterHostWritesHoldsThem)
{
    kvtest::ScopedQuietJuceAssertions quiet; // restoring a state may report the latency it sets
    kvtest::checkSaveAfterHostWritesInEveryPlayState (load, kvtest::renderATone, numParams, {});
}

// A NaN or an infinity in the input or the key must not silence a band for good: with six
// bands compressing, look-ahead, keys from the side chain (plain, wide and through the
// side-chain EQ) and the output limiter, in either engine.
TEST (Quorvex7Host, BadInputSamplesLeaveNoTrace)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    for (const char* mode : { "Vintage", "Clean" })
    {
        SCOPED_TRACE (mode);
        kvtest::BadInputPlay play;
        play.load = load;
        play.setUp = [mode] (juce::AudioPluginInstance& plugin, const juce::AudioChannelSet& in)
        {
            ASSERT_TRUE (setLayout (plugin, in, in, juce::AudioChannelSet::stereo()));
            loadPreset (plugin, presetIndex ("6-band Loudness"));
            kvtest::setTexts (plugin, { { "Dyn Mode", mode }, { "Lookahead Delay", "2 msec" }, { "Band1 SC", "Ext" },
                                        { "Band2 SC", "Ext Wide" }, { "Band3 SC", "Ext EQ" }, { "Band4 SC", "Int EQ" },
                                        { "Band5 SC", "Int Wide" }, { "Limiter Enable", "On" } });
        };
        play.run (kvtest::nonFiniteBursts (play.rate, true));
        // Finite but far out of range: what overflows inside is cleared, and the followers
        // release from the rest within their times.
        play.recoverSeconds = 0.25;
        play.run (kvtest::hugeFiniteBursts (play.rate, true));
    }
}
