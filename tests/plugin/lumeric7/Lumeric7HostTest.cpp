// Lumeric 7's VST3 module loaded through JUCE's VST3 hosting, as a host does: identity and
// parameters, latency against the measured delay at every factor and rate, bypass, click-free
// switches, the ceiling, the raw host state, every preset and target, every rate and layout,
// automation of every parameter, and bursts of NaN, infinite and huge input samples.

#include "BadInputSupport.h"
#include "BlockLimiter.h"
#include "DspTestSupport.h"
#include "FxUIParam.h"
#include "HostStateSupport.h"
#include "KvLmC.h"
#include "KvPluginHost.h"
#include "LmFactoryPresets.h"
#include "LmParams.h"
#include "LmProcessor.h"
#include "PluginHostSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using namespace LmParams;

const kvtest::PluginLoader load { KV_LUMERIC7_VST3 };

using kvtest::chunkOf;
using kvtest::rms;
using kvtest::testSignal;
using kvtest::waitForHostLatency;

/** The limiter's output may reach its bound (the ceiling), never pass it. */
::testing::AssertionResult finiteAndBounded (const juce::AudioBuffer<float>& b, float bound)
{
    return kvtest::finiteAndBounded (b, kvtest::OutputBound::upTo (bound));
}

/** The module's mapping of a plain value, from the same descriptor table built in process. */
float normalisedOf (int index, float plain)
{
    KvLmC container;
    auto* ctx = new KvfxContext();
    container.createEffect (ctx);
    return container.getParam (index)->toNormalized (plain);
}

void setPlain (juce::AudioPluginInstance& plugin, int index, float plain)
{
    plugin.getParameters()[index]->setValueNotifyingHost (normalisedOf (index, plain));
}

juce::AudioBuffer<float> fromSamples (const std::vector<float>& x, int channels)
{
    juce::AudioBuffer<float> b (channels, (int) x.size());
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < (int) x.size(); ++i)
            b.setSample (c, i, x[(size_t) i]);
    return b;
}

juce::AudioBuffer<float> tone (int channels, int n, double rate, double hz, float level)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (i + 7 * c) / rate));
    return b;
}

std::vector<float> channelOf (const juce::AudioBuffer<float>& b, int channel)
{
    return std::vector<float> (b.getReadPointer (channel), b.getReadPointer (channel) + b.getNumSamples());
}

bool setMainLayout (juce::AudioPluginInstance& plugin, const juce::AudioChannelSet& set)
{
    auto layout = plugin.getBusesLayout();
    layout.inputBuses.getReference (0) = set;
    layout.outputBuses.getReference (0) = set;
    return plugin.setBusesLayout (layout);
}

} // namespace

TEST (Lumeric7Host, IdentityAndParameters)
{
    auto plugin = load();
    ASSERT_TRUE (plugin);
    const juce::PluginDescription d = plugin->getPluginDescription();
    EXPECT_EQ (d.name, "Lumeric 7");
    EXPECT_EQ (d.manufacturerName, "Korvane");
    EXPECT_EQ (d.version, "7.04");
    EXPECT_EQ (d.category, "Fx|Dynamics|Mastering");
    {
        kvtest::ScopedQuietJuceAssertions quiet;
        juce::AudioBuffer<float> output;
        juce::String error;
        ASSERT_TRUE (renderThroughPlugin (*plugin, tone (2, 4800, 48000.0, 1000.0, 0.1f), 48000.0, {}, output, error)) << error;
        EXPECT_TRUE (waitForHostLatency (*plugin, 144)) << "\"Default\" limits at the host rate";
    }

    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), numParams);
    auto reference = std::make_unique<LmProcessor>();
    reference->init();
    for (int i = 0; i < numParams; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (params[i]->getName (128), reference->getParamName (i));
        EXPECT_EQ (params[i]->getValue(), reference->getParamNormalized (i));
        EXPECT_EQ (params[i]->getDefaultValue(), reference->getParamDefaultNormalized (i));
        EXPECT_EQ (params[i]->getText (params[i]->getValue(), 128), reference->getParamText (i));
        EXPECT_EQ (params[i]->isDiscrete(), reference->getEffectParam (i)->isInteger());
    }
    EXPECT_EQ (params[upsampleFactor]->getText (1.0f, 128), "8");
    EXPECT_EQ (params[noiseShape]->getText (1.0f, 128), "96 kHz Ultra");
}

TEST (Lumeric7Host, LatencyIsTheMeasuredDelayAtEveryFactorAndRate)
{
    // A quiet impulse is not limited: the output is the impulse delayed, through the
    // resamplers' filters when oversampled (up to half a sample off the rounded latency).
    kvtest::ScopedQuietJuceAssertions quiet;
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        for (int factor = 0; factor <= 3; ++factor)
            for (bool truePeak : { false, true })
            {
                if (truePeak && rate > 96000.0)
                    continue;
                SCOPED_TRACE (testing::Message() << rate << " Hz, factor " << factor << (truePeak ? ", true peak" : ""));
                auto plugin = load (rate);
                ASSERT_TRUE (plugin);
                setPlain (*plugin, upsampleFactor, (float) factor);
                setPlain (*plugin, truePeakEnable, truePeak ? 1.0f : 0.0f);
                const int expected = limiterLatency (rate, factor, truePeak);

                std::vector<float> x (8192, 0.0f);
                x[2000] = 0.1f;
                const auto input = fromSamples (x, 2);
                juce::AudioBuffer<float> output;
                ASSERT_TRUE (kvtest::renderAtLatency (*plugin, input, rate, expected, output));
                for (int c = 0; c < 2; ++c)
                {
                    double moment = 0.0, energy = 0.0;
                    for (int i = 0; i < output.getNumSamples(); ++i)
                    {
                        const double e = (double) output.getSample (c, i) * output.getSample (c, i);
                        moment += e * i;
                        energy += e;
                    }
                    ASSERT_GT (energy, 0.0);
                    EXPECT_NEAR (moment / energy - 2000.0, (double) plugin->getLatencySamples(), 0.55) << "channel " << c;
                }
            }
}

TEST (Lumeric7Host, BypassIsTheInputDelayedByTheLatency)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    struct Case
    {
        int factor;
        bool truePeak;
        int latency; // at 48 kHz
    };
    for (const Case& k :
         { Case { 0, false, 144 }, Case { 2, false, 207 }, Case { 0, true, 213 }, Case { 3, true, 271 } })
    {
        SCOPED_TRACE (testing::Message() << "factor " << k.factor << (k.truePeak ? ", true peak" : ""));
        auto plugin = load();
        ASSERT_TRUE (plugin);
        setPlain (*plugin, upsampleFactor, (float) k.factor);
        setPlain (*plugin, truePeakEnable, k.truePeak ? 1.0f : 0.0f);
        setPlain (*plugin, ditherEnable, 1.0f); // bypassed, nothing of the processing is heard
        setPlain (*plugin, bypass, 1.0f);
        const auto input = testSignal (2, 24000, 48000.0, 0.9f);
        juce::AudioBuffer<float> output;
        ASSERT_TRUE (kvtest::renderAtLatency (*plugin, input, 48000.0, k.latency, output));
        EXPECT_EQ (kvtest::worstAgainstDelayedInput (input, output, k.latency), 0.0f);
    }
}

TEST (Lumeric7Host, SwitchesAndFactorChangesAreClickFree)
{
    // A tone under the ceiling; bypass, limiter, true peak and oversampling switched while it
    // plays. Every change fades: no step beyond the tone's own and a 1 ms fade's.
    kvtest::ScopedQuietJuceAssertions quiet;
    constexpr double rate = 48000.0;
    constexpr int n = 96000;
    const auto input = tone (2, n, rate, 440.0, 0.4f);
    auto plugin = load (rate, 480);
    ASSERT_TRUE (plugin);
    setPlain (*plugin, threshold, 0.0f);
    KvRenderOptions options;
    options.blockSizes = { 480, 64, 1000, 7 };
    const float factorStep = normalisedOf (upsampleFactor, 1.0f);
    const std::vector<std::pair<int, std::pair<int, float>>> events {
        { 8000, { bypass, 1.0f } },          { 16000, { bypass, 0.0f } },        { 24000, { upsampleFactor, 3 * factorStep } },
        { 32000, { upsampleFactor, 0.0f } }, { 40000, { limiterEnable, 0.0f } }, { 48000, { limiterEnable, 1.0f } },
        { 56000, { truePeakEnable, 1.0f } }, { 64000, { upsampleFactor, factorStep } }, { 72000, { bypass, 1.0f } },
        { 80000, { truePeakEnable, 0.0f } }, { 88000, { bypass, 0.0f } },
    };
    for (const auto& [at, change] : events)
        options.automation.push_back ({ at, change.first, change.second });
    juce::AudioBuffer<float> output;
    juce::String error;
    ASSERT_TRUE (renderThroughPlugin (*plugin, input, rate, options, output, error)) << error;
    const float toneStep = (float) (0.4 * 2.0 * juce::MathConstants<double>::pi * 440.0 / rate);
    for (int c = 0; c < 2; ++c)
    {
        const std::vector<float> y = channelOf (output, c);
        EXPECT_LT (kvtest::maxStep (std::vector<float> (y.begin() + 1000, y.end())), toneStep + 0.8f / 48.0f + 1e-3f) << c;
    }
}

TEST (Lumeric7Host, HardLimitingKeepsTheSamplesUnderTheCeiling)
{
    // At the host rate and oversampled, with true peak off and on: the test signal 24 dB into
    // the ceiling, and full-scale white noise into it, whose top octave the downsampler would
    // otherwise bring back over it.
    kvtest::ScopedQuietJuceAssertions quiet;
    for (double rate : { 44100.0, 96000.0 })
        for (int factor : { 0, 2 })
            for (bool truePeak : { false, true })
                for (bool white : { false, true })
                {
                    SCOPED_TRACE (testing::Message()
                                  << rate << " Hz, factor " << factor << (truePeak ? ", true peak" : "")
                                  << (white ? ", white noise" : ""));
                    auto plugin = load (rate);
                    ASSERT_TRUE (plugin);
                    setPlain (*plugin, threshold, white ? -1.0f : -24.0f);
                    setPlain (*plugin, ceiling, -1.0f);
                    if (white)
                    {
                        // A fixed, short release: the gain follows the noise's every peak.
                        setPlain (*plugin, autoRelease, 0.0f);
                        setPlain (*plugin, release, 30.0f);
                    }
                    setPlain (*plugin, upsampleFactor, (float) factor);
                    setPlain (*plugin, truePeakEnable, truePeak ? 1.0f : 0.0f);
                    auto input = testSignal (2, (int) rate, rate, 1.0f);
                    if (white)
                    {
                        juce::Random random (17);
                        for (int c = 0; c < 2; ++c)
                            for (int i = 0; i < input.getNumSamples(); ++i)
                                input.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
                    }
                    juce::AudioBuffer<float> output;
                    juce::String error;
                    ASSERT_TRUE (renderThroughPlugin (*plugin, input, rate, {}, output, error)) << error;
                    EXPECT_LE (output.getMagnitude (0, output.getNumSamples()),
                               std::pow (10.0f, -1.0f / 20.0f) * (1.0f + 1e-6f));
                    if (! white)
                    {
                        EXPECT_GT (rms (output, 0, output.getNumSamples() / 2, output.getNumSamples()), 0.3f)
                            << "24 dB of gain into the ceiling";
                    }
                }
}

TEST (Lumeric7Host, RawStateRoundTripsByteForByteAndShortOrDamagedBlocksLoadPadded)
{
    // Restoring a state reports the latency it sets, which JUCE's host asserts on.
    kvtest::ScopedQuietJuceAssertions quiet;
    auto a = load();
    ASSERT_TRUE (a);
    setPlain (*a, threshold, -13.5f);
    setPlain (*a, release, 250.0f);
    setPlain (*a, noiseShape, 7.0f);
    setPlain (*a, upsampleFactor, 2.0f);
    setPlain (*a, loudTarget, -16.0f);
    juce::MemoryBlock first;
    a->getStateInformation (first);
    // The host keeps the module's block (then JUCE's own bypass and program data).
    const juce::MemoryBlock chunk = chunkOf (first);
    ASSERT_GE (chunk.getSize(), 4u * numParams);
    const juce::MemoryBlock raw (chunk.getData(), 4u * numParams);
    ASSERT_NO_FATAL_FAILURE (kvtest::expectChunkStartsWithTheValues (chunk, *a, numParams));

    auto b = load();
    ASSERT_TRUE (b);
    b->setStateInformation (first.getData(), (int) first.getSize());
    juce::MemoryBlock second;
    b->getStateInformation (second);
    EXPECT_EQ (chunkOf (second), chunk);
    EXPECT_EQ (b->getParameters()[upsampleFactor]->getText (b->getParameters()[upsampleFactor]->getValue(), 128), "4");

    // A short block (a state of an earlier version) and a block holding a NaN load as the
    // in-process instance reads them: the missing and the NaN values padded.
    juce::MemoryBlock nan = raw;
    const float bad = std::numeric_limits<float>::quiet_NaN();
    std::memcpy (static_cast<char*> (nan.getData()) + 4 * threshold, &bad, 4);
    const std::vector<std::pair<juce::MemoryBlock, int>> blocks { { juce::MemoryBlock (raw.getData(), raw.getSize() - 5), integratedLoudness },
                                                                  { nan, threshold } };
    for (const auto& [block, padded] : blocks)
    {
        auto c = load();
        ASSERT_TRUE (c);
        setPlain (*c, ceiling, -2.0f);
        ASSERT_NO_FATAL_FAILURE (kvtest::expectModuleReadsTheChunkAsInProcess<LmProcessor> (*c, block));
        const auto* p = c->getParameters()[padded];
        EXPECT_EQ (p->getValue(), normalisedOf (padded, 0.0f)) << p->getName (64);
        EXPECT_NEAR (c->getParameters()[release]->getValue(), normalisedOf (release, 250.0f), 1e-6f);
    }
}

TEST (Lumeric7Host, EveryFactoryPresetAndTargetLoadsAndPlaysFinite)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    auto plugin = load();
    ASSERT_TRUE (plugin);
    auto writer = std::make_unique<LmProcessor>();
    writer->init();
    const auto& params = plugin->getParameters();
    const auto input = testSignal (2, 9600, 48000.0, 0.8f);
    for (const KvPresetData& preset : LmPresets::factoryPresets)
    {
        SCOPED_TRACE (preset.name);
        writer->applyPreset (KvPreset (preset, numParams), false, 0);
        juce::MemoryBlock chunk;
        writer->getStateInformation (chunk);
        kvtest::restoreModuleChunk (*plugin, chunk);
        for (int i = 0; i < numParams; ++i)
            ASSERT_EQ (params[i]->getValue(), writer->getParamNormalized (i)) << params[i]->getName (128);
        juce::AudioBuffer<float> output;
        juce::String error;
        ASSERT_TRUE (renderThroughPlugin (*plugin, input, 48000.0, {}, output, error)) << error;
        EXPECT_TRUE (finiteAndBounded (output, 1.0f));
        EXPECT_GT (rms (output, 0, output.getNumSamples() / 2, output.getNumSamples()), 1e-2f);
    }
    // Targets set "Loud Target" and "TruePeak Target", shown as typed.
    for (const KvPresetData& target : LmPresets::loudnessTargets)
    {
        SCOPED_TRACE (target.name);
        setPlain (*plugin, loudTarget, target.params[0]);
        setPlain (*plugin, truePeakTarget, target.params[1]);
        const juce::String expected = target.params[0] <= -200.0f ? "" : juce::String (target.params[0], 1);
        EXPECT_EQ (params[loudTarget]->getText (params[loudTarget]->getValue(), 128), expected);
        juce::AudioBuffer<float> output;
        juce::String error;
        ASSERT_TRUE (renderThroughPlugin (*plugin, input, 48000.0, {}, output, error)) << error;
        EXPECT_TRUE (finiteAndBounded (output, 1.0f));
    }
}

TEST (Lumeric7Host, EverySampleRateAndLayoutGivesFiniteOutput)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    const auto setUp = [] (juce::AudioPluginInstance& plugin, const juce::AudioChannelSet& set)
    {
        ASSERT_TRUE (setMainLayout (plugin, set));
        // Every stage: 2x, true peak, dither with an Ultra shape, loudness.
        setPlain (plugin, upsampleFactor, 1.0f);
        setPlain (plugin, truePeakEnable, 1.0f);
        setPlain (plugin, ditherEnable, 1.0f);
        setPlain (plugin, noiseShape, 4.0f);
    };
    ASSERT_NO_FATAL_FAILURE (kvtest::playAtEveryRateAndInputWidth (load, 0.25, 0.9f, setUp, [] (const juce::AudioBuffer<float>& output, int channels) {
        EXPECT_EQ (output.getNumChannels(), channels);
        EXPECT_TRUE (finiteAndBounded (output, 1.0f));
        EXPECT_GT (rms (output, channels - 1, output.getNumSamples() / 2, output.getNumSamples()), 1e-2f);
    }));
    auto plugin = load();
    ASSERT_TRUE (plugin);
    auto layout = plugin->getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout)) << "as many outputs as inputs";
}

TEST (Lumeric7Host, AutomatingEveryParameterKeepsTheOutputFinite)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    constexpr double rate = 48000.0;
    constexpr int n = 12000;
    const auto input = testSignal (2, n, rate, 0.9f);
    auto plugin = load (rate, 1024);
    ASSERT_TRUE (plugin);
    kvtest::RandomAutomation automation (*plugin, input, rate, 7, 1024);

    // One at a time between minimum, default and maximum; then all at once at random values.
    ASSERT_NO_FATAL_FAILURE (automation.eachParameterAlone (numParams, 12, n, kvtest::OutputBound::upTo (4.0f)));
    automation.everythingAtOnce (numParams, 4, 400, kvtest::OutputBound::upTo (32.0f));
}

// A project saved right after the host's own writes holds them, whatever the host did before:
// never played, played, audio between the writes and the save, or played without a last
// stopped block and then laid the buses out anew.
TEST (Lumeric7Host, AStateSavedRightAfterHostWritesHoldsThem)
{
    kvtest::ScopedQuietJuceAssertions quiet; // restoring a state may report the latency it sets
    kvtest::checkSaveAfterHostWritesInEveryPlayState (load, kvtest::renderATone, numParams, {});
}

// A NaN or an infinity from upstream must not silence the master for good: limiting at 4x
// with true peak, loudness metering and shaped dither, whose error feedback must not keep a
// bad sample.
TEST (Lumeric7Host, BadInputSamplesLeaveNoTrace)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    kvtest::BadInputPlay play;
    play.load = load;
    play.setUp = [] (juce::AudioPluginInstance& plugin, const juce::AudioChannelSet& in)
    {
        ASSERT_TRUE (setMainLayout (plugin, in));
        kvtest::setTexts (plugin, { { "Threshold", "-8" }, { "TruePeak Enable", "On" }, { "Upsample Factor", "4" },
                                    { "Dither Enable", "On" }, { "Noise Shape", "44.1 kHz Shape3" } });
    };
    play.run (kvtest::nonFiniteBursts (play.rate, false));
    // Finite but far out of range: what overflows inside is cleared, and the followers
    // release from the rest within their times.
    play.recoverSeconds = 0.25;
    play.run (kvtest::hugeFiniteBursts (play.rate, false));
}
