// The reverb's VST3 module loaded through JUCE's VST3 hosting, as a host does: its parameter
// list and texts, state round trips and damaged states, every factory preset and legacy
// presets through the host state, latency and bypass, sample rates and layouts, random
// automation, the host tempo reaching the synced delays, and bursts of NaN, infinite and
// huge input samples.

#include "BadInputSupport.h"
#include "DspTestSupport.h"
#include "FxUIParam.h"
#include "Hk7FactoryPresets.h"
#include "Hk7Processor.h"
#include "HkParamTable.h"
#include "HostStateSupport.h"
#include "KvPluginHost.h"
#include "PluginHostSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
const kvtest::PluginLoader load { KV_HALVESK7_VST3 };

using kvtest::finiteAndBounded;
using kvtest::hostStateOf;
using kvtest::rms;
using kvtest::testSignal;

std::unique_ptr<Hk7Processor> reference()
{
    return std::unique_ptr<Hk7Processor> (Hk7Processor::create());
}

void setNormalised (juce::AudioPluginInstance& plugin, int index, float value)
{
    plugin.getParameters()[index]->setValueNotifyingHost (value);
}

/** A plain value as the module maps it. */
void setPlain (juce::AudioPluginInstance& plugin, Hk7Processor& ref, int index, float plain)
{
    setNormalised (plugin, index, ref.getEffectParam (index)->toNormalized (plain));
}

bool setMainLayout (juce::AudioPluginInstance& plugin, const juce::AudioChannelSet& in)
{
    auto layout = plugin.getBusesLayout();
    layout.inputBuses.getReference (0) = in;
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    return plugin.setBusesLayout (layout);
}

juce::MemoryBlock chunkOf (Hk7Processor& writer, const KvPreset& preset)
{
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*writer.presetToXml (preset), chunk);
    return chunk;
}

std::vector<float> valuesOf (juce::AudioPluginInstance& plugin)
{
    std::vector<float> v;
    for (auto* p : plugin.getParameters())
        v.push_back (p->getValue());
    return v;
}
} // namespace

TEST (Halvesk7Host, ParametersNamesRangesDefaultsAndTexts)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    auto plugin = load();
    ASSERT_TRUE (plugin);
    EXPECT_EQ (plugin->getName(), "Halvesk 7");
    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), HkParams::numParams);
    auto ref = reference();
    const std::vector<float>& defaults = Hk7FactoryPresets::presets[0].params;
    const std::vector<float>& concert = Hk7FactoryPresets::presets[1].params;
    for (int i = 0; i < HkParams::numParams; ++i)
    {
        SCOPED_TRACE (HkParams::row (i).name);
        EXPECT_EQ (params[i]->getName (128), HkParams::row (i).name);
        const FxUIParam& d = *ref->getEffectParam (i);
        EXPECT_EQ (params[i]->getDefaultValue(), d.toNormalized (defaults[(size_t) i]));
        EXPECT_EQ (params[i]->getValue(), d.toNormalized (concert[(size_t) i])) << "starts on Concert Hall";
        char text[FxUIParam::textSize];
        d.getValueText (defaults[(size_t) i], text);
        EXPECT_EQ (params[i]->getText (params[i]->getDefaultValue(), 128), juce::String (text));
        EXPECT_EQ (params[i]->isDiscrete(), d.isInteger());
        // The ends of the range.
        d.getValueText (d.getMin(), text);
        EXPECT_EQ (params[i]->getText (0.0f, 128), juce::String (text));
        d.getValueText (d.getMax(), text);
        EXPECT_EQ (params[i]->getText (1.0f, 128), juce::String (text));
    }

    // Spelt out, so a display wrong in both places still shows.
    struct Case
    {
        int index;
        float normalised;
        const char* text;
    };
    const std::vector<Case> cases {
        { HkParams::bypass, 0.0f, "Off" },          { HkParams::reflType, 0.0f, "Anechoic" },
        { HkParams::reflType, 1.0f, "Ping-pong" },   { HkParams::lateAlg, 1.0f, "Plate" },
        { HkParams::lateDecay, 0.5f, "2.5" },        { HkParams::lateDecay, 1.0f, "60.0" },
        { HkParams::lateDecay, 0.0f, "0.5" },        { HkParams::envSync, 0.6f, "1/4 note" },
        { HkParams::width, 0.5f, "stereo" },        { HkParams::width, 1.0f, "max" },
        { HkParams::reflSize, 0.5f, "1.00" },       { HkParams::duckRatio, 0.0f, "1.0:1" },
        { HkParams::wetMix, 0.5f, "50" },           { HkParams::edHiFreq, 1.0f, "20000" },
    };
    for (const Case& c : cases)
        EXPECT_EQ (params[c.index]->getText (c.normalised, 128), c.text) << c.index;
}

TEST (Halvesk7Host, StateRoundTripIsByteForByte)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    auto a = load();
    auto b = load();
    ASSERT_TRUE (a && b);
    juce::Random random (11);
    for (auto* p : a->getParameters())
    {
        const int steps = p->getNumSteps();
        const float v = random.nextFloat();
        p->setValueNotifyingHost (p->isDiscrete() ? std::round (v * (float) (steps - 1)) / (float) (steps - 1) : v);
    }
    juce::MemoryBlock state, restored;
    a->getStateInformation (state);
    b->setStateInformation (state.getData(), (int) state.getSize());
    b->getStateInformation (restored);
    EXPECT_EQ (restored, state);
    // The state holds plain values; normalised again they agree to float rounding.
    const std::vector<float> va = valuesOf (*a), vb = valuesOf (*b);
    for (size_t i = 0; i < va.size(); ++i)
        EXPECT_NEAR (vb[i], va[i], 1e-6f) << i;
}

TEST (Halvesk7Host, DamagedStateChangesNothing)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    auto plugin = load();
    ASSERT_TRUE (plugin);
    setNormalised (*plugin, HkParams::lateDecay, 0.8f);
    const std::vector<float> before = valuesOf (*plugin);
    juce::MemoryBlock good;
    plugin->getStateInformation (good);

    auto ref = reference();
    KvPreset foreign ("Other", HkParams::numParams);
    foreign.setPlugName ("Lumeric 7");
    std::vector<juce::MemoryBlock> damaged {
        juce::MemoryBlock (good.getData(), good.getSize() / 2),
        juce::MemoryBlock ("garbage", 7),
        juce::MemoryBlock(),
        hostStateOf (juce::MemoryBlock ("VC2!\x10\x00\x00\x00<preset", 16)),
        hostStateOf (chunkOf (*ref, foreign)),
    };
    juce::MemoryBlock flipped (good);
    for (size_t i = 40; i < flipped.getSize(); i += 97)
        static_cast<char*> (flipped.getData())[i] ^= 0x5A;
    damaged.push_back (flipped);
    for (size_t k = 0; k < damaged.size(); ++k)
    {
        plugin->setStateInformation (damaged[k].getData(), (int) damaged[k].getSize());
        EXPECT_EQ (valuesOf (*plugin), before) << "damage " << k;
    }
}

// Each factory preset goes through the host state as an instance writes it, and plays.
TEST (Halvesk7Host, EveryFactoryPresetLoadsAndPlaysFinite)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    auto plugin = load();
    ASSERT_TRUE (plugin);
    auto writer = reference();
    const auto input = testSignal (2, 24000, 48000.0, 0.5f);
    for (const KvPresetData& preset : Hk7FactoryPresets::presets)
    {
        SCOPED_TRACE (preset.name);
        writer->applyPreset (KvPreset (preset, HkParams::numParams), false, 0);
        juce::MemoryBlock chunk;
        writer->getStateInformation (chunk);
        kvtest::restoreModuleChunk (*plugin, chunk);
        for (int i = 0; i < HkParams::numParams; ++i)
            ASSERT_EQ (plugin->getParameters()[i]->getValue(), writer->getParamNormalized (i)) << i;

        juce::AudioBuffer<float> output;
        juce::String error;
        ASSERT_TRUE (renderThroughPlugin (*plugin, input, 48000.0, {}, output, error)) << error;
        EXPECT_TRUE (finiteAndBounded (output, 16.0f));
        EXPECT_GT (rms (output, 0, 12000, 24000), 1e-3f);
    }
}

TEST (Halvesk7Host, LegacyPresetsConvertWithHandWorkedValues)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    auto plugin = load();
    ASSERT_TRUE (plugin);
    auto ref = reference();

    KvPreset v6 ("Old plate", 27);
    v6.setPlugName ("Halvesk 6");
    v6.params[0] = 1.0f;    // on
    v6.params[8] = 1.0f;    // plate
    v6.params[9] = 3.0f;    // decay
    v6.params[20] = 100.0f; // release time constant: 14.47648 ms
    v6.params[22] = 80.0f;  // wet delay
    v6.params[23] = 0.25f;  // wet mix
    kvtest::restoreModuleChunk (*plugin, chunkOf (*ref, v6));
    const auto& params = plugin->getParameters();
    auto plainOf = [&] (int i) { return ref->getEffectParam (i)->fromNormalized (params[i]->getValue()); };
    EXPECT_EQ (plainOf (HkParams::bypass), 0.0f);
    EXPECT_EQ (plainOf (HkParams::lateAlg), 1.0f);
    EXPECT_NEAR (plainOf (HkParams::lateDecay), 3.0f, 1e-4f);
    EXPECT_NEAR (plainOf (HkParams::envRelease), 14.47648f, 1e-3f);
    EXPECT_NEAR (plainOf (HkParams::wetDelay), 80.0f, 1e-3f);
    EXPECT_NEAR (plainOf (HkParams::wetMix), 0.25f, 1e-6f);
    EXPECT_NEAR (plainOf (HkParams::modDepth), 0.27272728f, 1e-6f);
    EXPECT_NEAR (plainOf (HkParams::duckThresh), -30.0f, 1e-5f) << "Default's value";
    EXPECT_NEAR (plainOf (HkParams::envHoldScale), 1.0f, 1e-6f) << "Default's value";

    KvPreset v1 ("First", 10);
    v1.setPlugName ("Halvesk");
    const float o[10] { 1.0f, 0.4f, -3.0f, 1.5f, 0.2f, 0.03f, 500.0f, 1500.0f, 2.0f, 0.7f };
    v1.params.assign (o, o + 10);
    kvtest::restoreModuleChunk (*plugin, chunkOf (*ref, v1));
    EXPECT_NEAR (plainOf (HkParams::edLoFreq), 500.0f, 1e-2f);
    EXPECT_EQ (plainOf (HkParams::edMidGain), -12.0f);
    EXPECT_EQ (plainOf (HkParams::edHiGain), -24.0f);
    EXPECT_NEAR (plainOf (HkParams::ldHiFreq), 1500.0f, 0.1f);
    EXPECT_NEAR (plainOf (HkParams::ldHiScale), 0.25f, 1e-6f);
    EXPECT_NEAR (plainOf (HkParams::ldLoScale), 2.0f, 1e-5f);
    EXPECT_NEAR (plainOf (HkParams::lateSize), 0.5f, 1e-6f) << "max(0.5, 1.25 x 0.2 + 0.25)";
    EXPECT_NEAR (plainOf (HkParams::wetDelay), 30.0f, 1e-3f);
    EXPECT_NEAR (plainOf (HkParams::outputGain), -3.0f, 1e-5f);
}

TEST (Halvesk7Host, NoLatencyAndBypassIsTheInput)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    auto plugin = load();
    ASSERT_TRUE (plugin);
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    const auto input = testSignal (2, 24000, 48000.0, 0.5f);

    // Measured: with the wet path silent, the dry signal comes out undelayed.
    auto ref = reference();
    setPlain (*plugin, *ref, HkParams::wetMix, 0.0f);
    juce::AudioBuffer<float> output;
    juce::String error;
    ASSERT_TRUE (renderThroughPlugin (*plugin, input, 48000.0, {}, output, error)) << error;
    EXPECT_LT (kvtest::maxDeviation (output, input), 1e-6f);

    // Bypassed: the input exactly, whatever the settings.
    setPlain (*plugin, *ref, HkParams::wetMix, 1.0f);
    setNormalised (*plugin, HkParams::bypass, 1.0f);
    ASSERT_TRUE (renderThroughPlugin (*plugin, input, 48000.0, {}, output, error)) << error;
    EXPECT_EQ (kvtest::maxDeviation (output, input), 0.0f);
    EXPECT_EQ (plugin->getLatencySamples(), 0);
}

TEST (Halvesk7Host, EveryRateAndLayoutPlaysFinite)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    const auto setUp = [] (juce::AudioPluginInstance& plugin, const juce::AudioChannelSet& in) { ASSERT_TRUE (setMainLayout (plugin, in)); };
    kvtest::playAtEveryRateAndInputWidth (load, 0.5, 0.5f, setUp, [] (const juce::AudioBuffer<float>& output, int) {
        ASSERT_EQ (output.getNumChannels(), 2);
        EXPECT_TRUE (finiteAndBounded (output, 10.0f));
        for (int c = 0; c < 2; ++c)
            EXPECT_GT (rms (output, c, output.getNumSamples() / 2, output.getNumSamples()), 1e-3f);
    });
}

TEST (Halvesk7Host, RandomAutomationWithRandomBlocksStaysFiniteAndBounded)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    constexpr double rate = 48000.0;
    constexpr int n = 48000;
    const auto input = testSignal (2, n, rate, 0.5f);
    auto plugin = load (rate, 1024);
    ASSERT_TRUE (plugin);
    // Everything but the output gain, which keeps the level comparable.
    kvtest::RandomAutomation (*plugin, input, rate, 7, 1024)
        .everythingAtOnce (HkParams::numParams, 6, 400, 30.0f, [] (int index) { return index == HkParams::outputGain; });
}

namespace
{
/** Only the direct tap of the early path, undiffused, fully wet, with the pre-delay on a sync
    index (1/8 note: the delay line holds 0.5 s, a 1/8 note down to 60 BPM). */
void setUpSyncedDirectTap (juce::AudioPluginInstance& plugin, Hk7Processor& ref, float sync)
{
    for (auto [index, plain] : { std::pair { (int) HkParams::reflType, 0.0f }, { HkParams::lateMix, 0.0f },
                                 { HkParams::diffusion, 0.0f }, { HkParams::wetMix, 1.0f },
                                 { HkParams::edMidGain, 0.0f }, { HkParams::edHiGain, 0.0f },
                                 { HkParams::wetDelay, 0.0f }, { HkParams::wetDelaySync, sync } })
        setPlain (plugin, ref, index, plain);
}

/** Where an impulse comes out (the largest left sample) at this rate and host tempo, with its
    value. */
std::pair<int, float> impulseArrival (juce::AudioPluginInstance& plugin, double rate, double tempo)
{
    juce::AudioBuffer<float> input (2, (int) rate), output;
    input.clear();
    input.setSample (0, 0, 1.0f);
    input.setSample (1, 0, 1.0f);
    KvRenderOptions options;
    options.tempo = tempo;
    juce::String error;
    EXPECT_TRUE (renderThroughPlugin (plugin, input, rate, options, output, error)) << error;
    int at = 0;
    for (int i = 0; i < output.getNumSamples(); ++i)
        if (std::abs (output.getSample (0, i)) > std::abs (output.getSample (0, at)))
            at = i;
    return { at, output.getSample (0, at) };
}

/** Samples of a 1/8 note at this tempo and rate, as the graph truncates them. */
int eighthNote (double bpm, double rate)
{
    return (int) (0.5 * 60.0 / bpm * rate);
}
} // namespace

TEST (Halvesk7Host, HostTempoReachesTheSyncedDelay)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    constexpr double rate = 48000.0;
    auto ref = reference();
    for (double tempo : { 0.0, 75.0, 140.0 })
    {
        SCOPED_TRACE (tempo);
        auto plugin = load (rate);
        ASSERT_TRUE (plugin);
        setUpSyncedDirectTap (*plugin, *ref, 4.0f);
        const auto [at, value] = impulseArrival (*plugin, rate, tempo);
        const double bpm = tempo > 0.0 ? tempo : 120.0; // no host tempo: 120 BPM
        EXPECT_EQ (at, eighthNote (bpm, rate) + 826); // plus the undiffused diffuser
        EXPECT_NEAR (value, 1.0f, 1e-4f);
    }
}

TEST (Halvesk7Host, ARateChangeKeepsTheHostTempoOnTheSyncedDelay)
{
    // The rate change rebuilds the graph while the host's tempo stays where it was.
    kvtest::ScopedQuietJuceAssertions quiet;
    constexpr double tempo = 90.0;
    auto ref = reference();
    auto plugin = load (48000.0);
    ASSERT_TRUE (plugin);
    for (double rate : { 48000.0, 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        setUpSyncedDirectTap (*plugin, *ref, 0.0f);
        const int diffuser = impulseArrival (*plugin, rate, tempo).first;
        setUpSyncedDirectTap (*plugin, *ref, 4.0f);
        const auto [at, value] = impulseArrival (*plugin, rate, tempo);
        EXPECT_EQ (at - diffuser, eighthNote (tempo, rate));
        EXPECT_NEAR (value, 1.0f, 1e-4f);
    }
}

// A project saved right after the host's own writes holds them, whatever the host did before:
// never played, played, audio between the writes and the save, or played without a last
// stopped block and then laid the buses out anew.
TEST (Halvesk7Host, AStateSavedRightAfterHostWritesHoldsThem)
{
    kvtest::ScopedQuietJuceAssertions quiet; // restoring a state may report the latency it sets
    kvtest::checkSaveAfterHostWritesInEveryPlayState (load, kvtest::renderATone, HkParams::numParams, {});
}

// A NaN or an infinity from upstream must not silence the reverb for good: every delay line,
// filter, follower and the tank itself stay clean, with the envelope gate and ducker at work.
TEST (Halvesk7Host, BadInputSamplesLeaveNoTrace)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    kvtest::BadInputPlay play;
    play.load = load;
    play.setUp = [] (juce::AudioPluginInstance& plugin, const juce::AudioChannelSet& in)
    {
        ASSERT_TRUE (setMainLayout (plugin, in));
        kvtest::setTexts (plugin, { { "Wet Mix", "70" }, { "Late Decay", "4" }, { "Env Enable", "On" },
                                    { "Duck Enable", "On" }, { "Wet Delay", "20" }, { "Dry Delay", "5" } });
    };
    play.run (kvtest::nonFiniteBursts (play.rate, false));
    // Finite but far out of range: what overflows inside is cleared, and the followers
    // release from the rest within their times.
    play.recoverSeconds = 0.25;
    play.run (kvtest::hugeFiniteBursts (play.rate, false));
}
