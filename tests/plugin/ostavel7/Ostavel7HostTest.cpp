// The channel strip's VST3 module loaded through JUCE's VST3 hosting, as a host does: its
// parameter list, texts, latency, bypass, sample rates and layouts, automation of every
// parameter, the module order, its start-up preset, every factory preset, and bursts of NaN,
// infinite and huge samples in the input and the side chain.

#include "BadInputSupport.h"
#include "DspTestSupport.h"
#include "HostStateSupport.h"
#include "KvOv7C.h"
#include "KvPluginHost.h"
#include "Ov7FactoryPresets.h"
#include "Ov7ParamTable.h"
#include "Ov7Processor.h"
#include "PluginHostSupport.h"
#include "TestSupport.h"

#include "FxUIParam.h"
#include "KvfxC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// The module's tube reads the tables the build generated (unless the environment names
// another folder); set before any module is loaded.
const bool tubeTablesNamed = setenv ("KV_COMMON_DATA_DIR", KV_TEST_COMMON_DATA_DIR, 0) == 0;

constexpr int numHostParams = Ov7Params::numParams + 1; // plus the attenuation meter output

const kvtest::PluginLoader load { KV_OSTAVEL7_VST3 };

using kvtest::finiteAndBounded;
using kvtest::rms;
using kvtest::testSignal;
using kvtest::waitForHostLatency;

void setNormalised (juce::AudioPluginInstance& plugin, int index, float value)
{
    plugin.getParameters()[index]->setValueNotifyingHost (value);
}

/** Normalised value of step k of a discrete parameter with the given number of steps. */
float step (int k, int steps)
{
    return (float) k / (float) (steps - 1);
}

juce::AudioBuffer<float> impulse (int channels, int n, int at, float level)
{
    juce::AudioBuffer<float> b (channels, n);
    b.clear();
    for (int c = 0; c < channels; ++c)
        b.setSample (c, at, level);
    return b;
}

int peakIndex (const juce::AudioBuffer<float>& b, int channel)
{
    int at = -1;
    float peak = 0.0f;
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (channel, i)) > peak)
        {
            peak = std::abs (b.getSample (channel, i));
            at = i;
        }
    return at;
}

/** The delay (0..maxLag) at which the output matches the input best, channel 0. */
int bestLag (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int maxLag)
{
    int best = -1;
    double bestError = 1e30;
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double e = 0.0;
        for (int i = lag; i < input.getNumSamples(); ++i)
            e += std::abs (output.getSample (0, i) - input.getSample (0, i - lag));
        if (e < bestError)
        {
            bestError = e;
            best = lag;
        }
    }
    return best;
}

bool setMainLayout (juce::AudioPluginInstance& plugin, const juce::AudioChannelSet& set)
{
    auto layout = plugin.getBusesLayout();
    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
        return false;
    layout.inputBuses.getReference (0) = set;
    layout.outputBuses.getReference (0) = set;
    for (int i = 1; i < layout.inputBuses.size(); ++i)
        layout.inputBuses.getReference (i) = juce::AudioChannelSet::disabled();
    return plugin.setBusesLayout (layout);
}

bool isReadOnly (int index)
{
    return (Ov7Params::row (index).flags & 0x40) != 0;
}

/** The normalised value of a plain one for a parameter, as the module maps it. */
float normalisedOf (int index, float plain)
{
    KvOv7C container;
    auto* ctx = new KvfxContext();
    ctx->sampleRate = 48000.0f;
    ctx->numIn = 2;
    ctx->numOut = 2;
    container.createEffect (ctx);
    return container.getParam (index)->toNormalized (plain);
}

// Host indices used below.
constexpr int eqEnable = 3;
constexpr int eq1Enable = Ov7Params::eqBandParam (0, 0);
constexpr int eq1Gain = Ov7Params::eqBandParam (0, 5);
constexpr int gateThresh = Ov7Params::firstGate + 2;
constexpr int compThresh = Ov7Params::firstComp + 2;
} // namespace

TEST (Ostavel7Host, ParametersAreTheTableWithTheirDisplaysTexts)
{
    auto plugin = load();
    ASSERT_TRUE (plugin);
    EXPECT_EQ (plugin->getName(), "Ostavel 7");
    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), numHostParams);

    // The same table built in-process gives the names and the default texts the module must show.
    KvOv7C container;
    auto* ctx = new KvfxContext();
    ctx->sampleRate = 48000.0f;
    ctx->numIn = 2;
    ctx->numOut = 2;
    ASSERT_TRUE (container.createEffect (ctx));
    // A new instance starts at the factory "Default", which also holds every default.
    const std::vector<float>& defaults = Ov7FactoryPresets::mainPresets.front().params;
    for (int i = 0; i < Ov7Params::numParams; ++i)
        container.getParam (i)->setValue (defaults[(size_t) i]);

    for (int i = 0; i < Ov7Params::numParams; ++i)
    {
        SCOPED_TRACE (i);
        char name[FxUIParam::textSize];
        Ov7Params::formatName (Ov7Params::row (i), name, sizeof (name));
        EXPECT_EQ (params[i]->getName (128), juce::String (name));

        const FxUIParam& d = *container.getParam (i);
        char expected[FxUIParam::textSize];
        d.getValueText (defaults[(size_t) i], expected);
        const juce::String text = params[i]->getText (params[i]->getDefaultValue(), 128);
        EXPECT_FALSE (text.isEmpty());
        EXPECT_EQ (text, juce::String (expected));
        EXPECT_EQ (params[i]->isDiscrete(), d.isInteger());
    }
    EXPECT_EQ (params[Ov7Params::numParams]->getName (128), "Atten Meter");

    // A few texts spelt out, so a display that is wrong in both places still shows.
    struct Case
    {
        int index;
        const char* text;
    };
    const std::vector<Case> cases {
        { Ov7Params::bypass, "Off" },
        { Ov7Params::limiterEnable, "Off" },
        { eq1Enable, "On" },
        { Ov7Params::eqBandParam (0, 1), "Low Shelf" },
        { Ov7Params::firstGate + 1, "Medium" },
        { Ov7Params::gateLook, "1 msec" },
        { Ov7Params::compLook, "Off" },
        { Ov7Params::firstComp + 8, "Vintage" },
        { Ov7Params::firstSlot + 2, "EQ" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (params[c.index]->getText (params[c.index]->getDefaultValue(), 128), c.text) << c.index;
}

TEST (Ostavel7Host, LatencyIsTheMeasuredDelayOfEveryLookAhead)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    const int lookMs[] = { 0, 1, 2, 5, 10, 20, 50 };
    struct Section
    {
        const char* name;
        int enable, look, other;
    };
    const Section sections[] = { { "gate", Ov7Params::gateEnable, Ov7Params::gateLook, Ov7Params::compEnable },
                                 { "comp", Ov7Params::compEnable, Ov7Params::compLook, Ov7Params::gateEnable } };
    for (double rate : { 48000.0, 44100.0 })
        for (const auto& s : sections)
            for (bool limiter : { false, true })
                for (int choice = 0; choice < 7; ++choice)
                {
                    SCOPED_TRACE (juce::String (s.name) + " rate " + juce::String (rate) + " look " + juce::String (lookMs[choice])
                                  + (limiter ? " with limiter" : ""));
                    auto plugin = load (rate);
                    ASSERT_TRUE (plugin);
                    // Gate wide open and compressor above the impulse: both act as pure delays.
                    setNormalised (*plugin, gateThresh, 0.0f);
                    setNormalised (*plugin, compThresh, 1.0f);
                    setNormalised (*plugin, Ov7Params::limiterEnable, limiter ? 1.0f : 0.0f);
                    setNormalised (*plugin, s.other, 0.0f);
                    setNormalised (*plugin, s.enable, 1.0f);
                    setNormalised (*plugin, s.look, step (choice, 7));

                    const int expected = (int) std::round (lookMs[choice] * rate / 1000.0)
                                         + (limiter ? 2 * (int) std::floor (1.5 * rate / 1000.0) : 0);
                    const auto input = impulse (2, 16384, 1000, 0.25f);
                    juce::AudioBuffer<float> output;
                    ASSERT_TRUE (kvtest::renderAtLatency (*plugin, input, rate, expected, output));
                    for (int c = 0; c < 2; ++c)
                        EXPECT_EQ (peakIndex (output, c) - 1000, plugin->getLatencySamples()) << "channel " << c;
                }
}

TEST (Ostavel7Host, LimiterLatencyIsItsMeasuredDelayAtEveryRate)
{
    // Two whole blocks of 1.5 ms: at 88.2 and 176.4 kHz that is one sample less than 3 ms
    // rounded (264 and 528, not 265 and 529).
    kvtest::ScopedQuietJuceAssertions quiet;
    const std::pair<double, int> cases[] = { { 44100.0, 132 }, { 48000.0, 144 }, { 88200.0, 264 },
                                             { 96000.0, 288 }, { 176400.0, 528 }, { 192000.0, 576 } };
    for (const auto& [rate, expected] : cases)
    {
        SCOPED_TRACE (rate);
        auto plugin = load (rate);
        ASSERT_TRUE (plugin);
        setNormalised (*plugin, Ov7Params::gateEnable, 0.0f);
        setNormalised (*plugin, Ov7Params::compEnable, 0.0f);
        setNormalised (*plugin, Ov7Params::limiterEnable, 1.0f);
        const auto input = impulse (2, 16384, 1000, 0.25f);
        juce::AudioBuffer<float> output;
        ASSERT_TRUE (kvtest::renderAtLatency (*plugin, input, rate, expected, output));
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (peakIndex (output, c) - 1000, expected) << "channel " << c;
    }
}

namespace
{
struct BypassCase
{
    const char* name;
    bool gate, comp, limiter;
    int gateLook, compLook; // choices
    int latency;            // at 48 kHz
};

/** Bypassed, the module must give the input delayed by exactly the latency it reports. */
void checkBypassIsTheDelayedInput (const std::vector<BypassCase>& cases)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        auto plugin = load();
        ASSERT_TRUE (plugin);
        setNormalised (*plugin, Ov7Params::limiterEnable, k.limiter ? 1.0f : 0.0f);
        setNormalised (*plugin, Ov7Params::gateEnable, k.gate ? 1.0f : 0.0f);
        setNormalised (*plugin, Ov7Params::compEnable, k.comp ? 1.0f : 0.0f);
        setNormalised (*plugin, Ov7Params::gateLook, step (k.gateLook, 7));
        setNormalised (*plugin, Ov7Params::compLook, step (k.compLook, 7));
        setNormalised (*plugin, Ov7Params::bypass, 1.0f);
        setNormalised (*plugin, 2, 0.25f); // output gain -12 dB: audible if the bypass leaked

        const auto input = testSignal (2, 24000, 48000.0, 0.5f);
        juce::AudioBuffer<float> output;
        ASSERT_TRUE (kvtest::renderAtLatency (*plugin, input, 48000.0, k.latency, output));
        const float worst = kvtest::worstAgainstDelayedInput (input, output, k.latency);
        EXPECT_LT (worst, 1e-6f) << "latency " << k.latency << ", the signal's delay " << bestLag (input, output, 6000);
    }
}
} // namespace

TEST (Ostavel7Host, BypassIsTheInputDelayedByTheLatency)
{
    checkBypassIsTheDelayedInput ({
        { "limiter only", false, false, true, 0, 0, 144 },
        { "nothing delays", false, false, false, 0, 0, 0 },
        { "gate 5 ms", true, false, false, 3, 0, 240 },
        { "comp 10 ms", false, true, false, 0, 4, 480 },
        { "gate 2 ms, comp 5 ms, limiter", true, true, true, 2, 3, 96 + 240 + 144 },
    });
}

// The longest latencies (50 ms look-aheads, limiter, upsampler) still line up when bypassed.
TEST (Ostavel7Host, BypassCoversTheLongestLookAheads)
{
    checkBypassIsTheDelayedInput ({
        { "gate 5 ms, comp 10 ms, limiter", true, true, true, 3, 4, 240 + 480 + 144 },
        { "gate 50 ms, comp 1 ms", true, true, false, 6, 1, 2400 + 48 },
        { "gate 50 ms, comp 50 ms, limiter", true, true, true, 6, 6, 2400 + 2400 + 144 },
    });
}

// The upsampled tube's resampling round trip takes the 63 samples the module reports, so the
// processed signal lines up with everything else the host delays by the reported latency;
// without upsampling the tube adds no delay at all.
TEST (Ostavel7Host, UpsampledTubeDelaysBySixtyThreeSamples)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    ASSERT_TRUE (tubeTablesNamed);
    constexpr int tubeDrive = 113;
    for (int upsampled : { 1, 0 })
    {
        SCOPED_TRACE (upsampled);
        const int expected = upsampled != 0 ? 63 : 0;
        auto plugin = load();
        ASSERT_TRUE (plugin);
        setNormalised (*plugin, Ov7Params::limiterEnable, 0.0f);
        setNormalised (*plugin, Ov7Params::tubeEnable, 1.0f);
        setNormalised (*plugin, tubeDrive, 0.0f); // the least drive: close to linear
        setNormalised (*plugin, Ov7Params::tubeUpsamp, (float) upsampled);

        const auto input = testSignal (2, 24000, 48000.0, 0.5f);
        juce::AudioBuffer<float> output;
        ASSERT_TRUE (kvtest::renderAtLatency (*plugin, input, 48000.0, expected, output));
        EXPECT_TRUE (finiteAndBounded (output, 10.0f));
        EXPECT_NEAR (bestLag (input, output, 200), expected, 1);
    }
}

TEST (Ostavel7Host, EverySampleRateAndLayoutGivesFiniteOutput)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    const auto setUp = [] (juce::AudioPluginInstance& plugin, const juce::AudioChannelSet& set)
    {
        ASSERT_TRUE (setMainLayout (plugin, set));
        // Every module in the path.
        for (int index : { eqEnable, Ov7Params::gateEnable, Ov7Params::compEnable, Ov7Params::transEnable, Ov7Params::tubeEnable })
            setNormalised (plugin, index, 1.0f);
        setNormalised (plugin, eq1Enable, 1.0f);
        setNormalised (plugin, eq1Gain, 0.75f);
    };
    kvtest::playAtEveryRateAndInputWidth (load, 0.25, 0.5f, setUp, [] (const juce::AudioBuffer<float>& output, int channels) {
        EXPECT_EQ (output.getNumChannels(), channels);
        EXPECT_TRUE (finiteAndBounded (output, 10.0f));
        EXPECT_GT (rms (output, channels - 1, output.getNumSamples() / 2, output.getNumSamples()), 1e-3f);
    });
}

TEST (Ostavel7Host, AutomatingEveryParameterKeepsTheOutputFiniteAndBounded)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    constexpr double rate = 48000.0;
    constexpr int n = 12000;
    const auto input = testSignal (2, n, rate, 0.5f);
    auto plugin = load (rate, 1024);
    ASSERT_TRUE (plugin);
    kvtest::RandomAutomation automation (*plugin, input, rate, 7, 1024);

    // One parameter at a time, the others at their defaults: it jumps between its minimum,
    // default and maximum at random samples, with random block sizes.
    ASSERT_NO_FATAL_FAILURE (automation.eachParameterAlone (Ov7Params::numParams, 12, n, 10.0f, isReadOnly, true));

    // Everything at once, random values, the limiter kept on so the output has a ceiling.
    plugin->getParameters()[Ov7Params::limiterEnable]->setValueNotifyingHost (1.0f);
    automation.everythingAtOnce (Ov7Params::numParams, 4, 600, 10.0f,
                                 [] (int index) { return index == Ov7Params::limiterEnable || isReadOnly (index); });
}

TEST (Ostavel7Host, TheSlotOrderChangesTheSoundAndIsDeterministic)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    // Slots hold route codes 0 gate, 1 tube, 2 EQ, 3 transient, 4 compressor.
    const int eqFirst[] = { 2, 4, 0, 1, 3 };
    const int compFirst[] = { 4, 2, 0, 1, 3 };
    const auto input = makeSineTone (48000.0, 1000.0, 0.5, -6.0);

    auto render = [&] (const int* order)
    {
        auto plugin = load();
        juce::AudioBuffer<float> output;
        if (plugin == nullptr)
            return output;
        for (int slot = 0; slot < Ov7Params::numSlots; ++slot)
            setNormalised (*plugin, Ov7Params::firstSlot + slot, step (order[slot], 5));
        setNormalised (*plugin, eqEnable, 1.0f);
        setNormalised (*plugin, eq1Enable, 1.0f); // On, parametric at 1 kHz
        setNormalised (*plugin, Ov7Params::eqBandParam (0, 1), 0.0f);
        setNormalised (*plugin, Ov7Params::eqBandParam (0, 3), normalisedOf (Ov7Params::eqBandParam (0, 3), 1000.0f));
        setNormalised (*plugin, eq1Gain, 0.75f);  // +12 dB
        setNormalised (*plugin, Ov7Params::compEnable, 1.0f);
        juce::String error;
        EXPECT_TRUE (renderThroughPlugin (*plugin, input, 48000.0, {}, output, error)) << error;
        return output;
    };

    const auto a = render (eqFirst);
    const auto b = render (compFirst);
    const auto again = render (eqFirst);
    ASSERT_EQ (a.getNumSamples(), input.getNumSamples());
    ASSERT_EQ (b.getNumSamples(), input.getNumSamples());
    EXPECT_EQ (kvtest::maxDeviation (again, a), 0.0f);
    EXPECT_TRUE (finiteAndBounded (a, 10.0f));
    EXPECT_TRUE (finiteAndBounded (b, 10.0f));

    // The boost into the compressor is mostly taken away again; after it, it stays.
    const int from = input.getNumSamples() / 2, to = input.getNumSamples();
    const float levelA = juce::Decibels::gainToDecibels (rms (a, 0, from, to));
    const float levelB = juce::Decibels::gainToDecibels (rms (b, 0, from, to));
    EXPECT_GT (levelB - levelA, 3.0f) << levelA << " dB against " << levelB << " dB";
}

TEST (Ostavel7Host, TheDefaultPresetIsEveryHostDefaultAndTheStartingState)
{
    auto plugin = load();
    ASSERT_TRUE (plugin);
    auto reference = std::make_unique<Ov7Processor>();
    reference->init();
    const auto& params = plugin->getParameters();
    const std::vector<float>& defaults = Ov7FactoryPresets::mainPresets.front().params;
    for (int i = 0; i < Ov7Params::numParams; ++i)
    {
        SCOPED_TRACE (params[i]->getName (128));
        const float expected = reference->getEffectParam (i)->toNormalized (defaults[(size_t) i]);
        EXPECT_EQ (params[i]->getDefaultValue(), expected) << i;
        EXPECT_EQ (params[i]->getValue(), expected) << i;
    }
    // Not the graph's own defaults: the limiter starts off, the gate looks ahead 1 ms.
    EXPECT_EQ (params[Ov7Params::limiterEnable]->getDefaultValue(), 0.0f);
    EXPECT_EQ (params[Ov7Params::gateLook]->getText (params[Ov7Params::gateLook]->getDefaultValue(), 128), "1 msec");

    // Nothing that adds latency is on in "Default".
    const auto input = testSignal (2, 4800, 48000.0, 0.5f);
    juce::AudioBuffer<float> output;
    juce::String error;
    ASSERT_TRUE (renderThroughPlugin (*plugin, input, 48000.0, {}, output, error)) << error;
    EXPECT_TRUE (waitForHostLatency (*plugin, 0)) << plugin->getLatencySamples();
}

// Each preset of the four lists, a section preset over "Default" at its first parameter, goes
// through the host state as an instance of the strip writes it, and plays.
TEST (Ostavel7Host, EveryFactoryPresetLoadsThroughTheHostStateAndPlaysFinite)
{
    // Presets with look-ahead or the limiter report new latencies from the audio path, which
    // JUCE's VST3 host asserts on (off the message thread); the other host tests do the same.
    kvtest::ScopedQuietJuceAssertions quiet;
    auto plugin = load();
    ASSERT_TRUE (plugin);
    auto writer = std::make_unique<Ov7Processor>();
    writer->init();
    const auto& params = plugin->getParameters();
    const KvPreset defaults (Ov7FactoryPresets::mainPresets.front(), Ov7Params::numParams);
    const auto input = testSignal (2, 9600, 48000.0, 0.5f);

    for (int t = 0; t < Ov7FactoryPresets::numTables; ++t)
    {
        const Ov7FactoryTable& table = Ov7FactoryPresets::tables[t];
        for (const KvPresetData& preset : *table.presets)
        {
            SCOPED_TRACE (juce::String (table.sectionName) + " \"" + juce::String (preset.name) + "\"");
            writer->applyPreset (defaults, false, 0);
            writer->applyPreset (KvPreset (preset, table.numValues), false, table.firstParam);
            // The host keeps the module's own chunk as its component state.
            juce::MemoryBlock state;
            writer->getStateInformation (state);
            kvtest::restoreModuleChunk (*plugin, state);

            for (int i = 0; i < Ov7Params::numParams; ++i)
                ASSERT_EQ (params[i]->getValue(), writer->getParamNormalized (i)) << params[i]->getName (128);

            juce::AudioBuffer<float> output;
            juce::String error;
            ASSERT_TRUE (renderThroughPlugin (*plugin, input, 48000.0, {}, output, error)) << error;
            EXPECT_TRUE (finiteAndBounded (output, 16.0f));
            // Every preset passes a signal well above its thresholds.
            EXPECT_GT (rms (output, 0, output.getNumSamples() / 2, output.getNumSamples()), 1e-3f);
        }
    }
}

// A project saved right after the host's own writes comes back as it was, whether or not
// audio ran before; the attenuation meter is an output, not part of the state.
TEST (Ostavel7Host, AStateSavedRightAfterHostWritesRestoresWhatWasRead)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    const auto render = [] (juce::AudioPluginInstance& plugin)
    {
        juce::AudioBuffer<float> output;
        juce::String error;
        ASSERT_TRUE (renderThroughPlugin (plugin, testSignal (2, 4800, 48000.0, 0.25f), 48000.0, {}, output, error)) << error;
    };
    // A two-state switch written between its steps reads back as the step it was given.
    const auto switchKeepsItsStep = [] (juce::AudioPluginInstance& plugin)
    {
        setNormalised (plugin, Ov7Params::limiterEnable, 0.505f);
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        kvtest::restoreState (plugin, state);
        EXPECT_EQ (plugin.getParameters()[Ov7Params::limiterEnable]->getValue(), 1.0f);
    };
    kvtest::checkSaveAfterHostWritesInEveryPlayState (
        load, render, Ov7Params::numParams,
        { Ov7Params::eqBandParam (Ov7Params::hpfBand, 1), Ov7Params::eqBandParam (Ov7Params::lpfBand, 1) }, switchKeepsItsStep);
}

// kvrender as a user runs it over the channel strip: ordinary renders, with and without a
// latency change, succeed and print nothing that reads as a failure.
TEST (Ostavel7Host, KvrenderRendersPrintNoFailure)
{
    const auto dir = kvtest::scratchDir ("ov7-render");
    const std::vector<juce::StringArray> settings = {
        {},
        { "--param-text", "Limiter Enable=On" },
        { "--param-text", "Comp Enable=On", "--param-text", "Comp Look=5 msec", "--param-text", "Tube Enable=On",
          "--param-text", "Tube Upsamp=2x" },
    };
    for (const auto& extra : settings)
    {
        SCOPED_TRACE (extra.joinIntoString (" "));
        juce::StringArray command { KV_RENDER_EXE, "--plugin", KV_OSTAVEL7_VST3, "--tone", "440,1,-12", "--out",
                                    dir.getChildFile ("out.wav").getFullPathName() };
        command.addArray (extra);
        juce::ChildProcess process;
        ASSERT_TRUE (process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        const juce::String text = process.readAllProcessOutput();
        ASSERT_TRUE (process.waitForProcessToFinish (60000));
        EXPECT_EQ (process.getExitCode(), 0u) << text;
        EXPECT_FALSE (text.contains ("Assertion")) << text;
        EXPECT_FALSE (text.containsIgnoreCase ("error")) << text;
        EXPECT_TRUE (text.contains ("plug-in: Ostavel 7")) << text;
    }
    dir.deleteRecursively();
}

// A NaN or an infinity in the input or the key must not silence the strip for good: every
// module at work (EQ bands linked and mid/side, filters, gate and compressor keyed from the
// side chain with look-ahead, transient shaper, upsampled tube, limiter), in both engines.
TEST (Ostavel7Host, BadInputSamplesLeaveNoTrace)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    ASSERT_TRUE (tubeTablesNamed);
    for (auto [gateMode, compMode] : { std::pair { "Clean", "Vintage" }, { "Cln RMS", "Cln RMS" } })
    {
        SCOPED_TRACE (juce::String (gateMode) + " gate, " + compMode + " compressor");
        kvtest::BadInputPlay play;
        play.load = load;
        play.setUp = [gateMode = gateMode, compMode = compMode] (juce::AudioPluginInstance& plugin, const juce::AudioChannelSet& in)
        {
            auto layout = plugin.getBusesLayout();
            layout.inputBuses.getReference (0) = in;
            layout.outputBuses.getReference (0) = in;
            if (layout.inputBuses.size() > 1)
                layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
            ASSERT_TRUE (plugin.setBusesLayout (layout));
            kvtest::setTexts (plugin, { { "EQ1 Gain", "6" }, { "EQ2 Gain", "-4" }, { "EQ3 Mode", "Side" },
                                        { "EQ3 Gain", "5" }, { "HPF Enable", "On" }, { "LPF Enable", "On" },
                                        { "Gate Enable", "On" }, { "Gate Mode", gateMode }, { "Gate Thresh", "-50" },
                                        { "Gate SC Mode", "Ext EQ" }, { "Comp Enable", "On" }, { "Comp Mode", compMode },
                                        { "Comp Thresh", "-30" }, { "Comp SC Mode", "Ext" }, { "Comp Look", "2 msec" },
                                        { "Trans Enable", "On" }, { "Trans Att", "6" }, { "Tube Enable", "On" },
                                        { "Tube Drive", "40" }, { "Tube Upsamp", "2x" }, { "Limiter Enable", "On" } });
        };
        play.run (kvtest::nonFiniteBursts (play.rate, true));
        // Finite but far out of range: what overflows inside is cleared, and the followers
        // release from the rest within their times.
        play.recoverSeconds = 0.25;
        play.run (kvtest::hugeFiniteBursts (play.rate, true));
    }
}
