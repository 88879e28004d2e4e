// The panner's VST3 module loaded through JUCE's VST3 hosting, as a host does: its parameter
// list and texts, state, latency and bypass, sample rates and layouts, random automation, the
// sequencer following the host's tempo, HRTF set changes while playing, every factory
// preset, and bursts of NaN, infinite and huge input samples.

#include "BadInputSupport.h"
#include "KvDPanC.h"
#include "HostStateSupport.h"
#include "KvPluginHost.h"
#include "PluginHostSupport.h"
#include "Sv7FactoryPresets.h"
#include "Sv7ParamTable.h"
#include "Sv7Processor.h"
#include "TestSupport.h"
#include "WaitSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using namespace Sv7Params;

const kvtest::PluginLoader load { KV_SELVANE7_VST3 };

using kvtest::finiteAndBounded;
using kvtest::testSignal;

void setNormalised (juce::AudioPluginInstance& plugin, int index, float value)
{
    plugin.getParameters()[index]->setValueNotifyingHost (value);
}

/** An in-process instance that writes states and maps plain values. */
std::unique_ptr<Sv7Processor> makeWriter()
{
    auto p = std::make_unique<Sv7Processor>();
    p->init();
    return p;
}

void setPlain (juce::AudioPluginInstance& plugin, Sv7Processor& writer, int index, float plain)
{
    setNormalised (plugin, index, writer.getEffectParam (index)->toNormalized (plain));
}

/** The writer's state wrapped as JUCE's VST3 host keeps a module's component state. */
juce::MemoryBlock hostStateOf (Sv7Processor& writer)
{
    juce::MemoryBlock state;
    writer.getStateInformation (state);
    return kvtest::hostStateOf (state);
}

juce::AudioBuffer<float> sine (int n, double f, double rate, float level)
{
    juce::AudioBuffer<float> b (2, n);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * f * i / rate));
    return b;
}

double energy (const juce::AudioBuffer<float>& b, int channel, int start, int end)
{
    double sum = 0.0;
    for (int i = start; i < end; ++i)
        sum += (double) b.getSample (channel, i) * b.getSample (channel, i);
    return sum;
}

/** A host transport that the test moves itself. */
struct TestPlayHead : public juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setBpm (bpm);
        p.setTimeInSamples (samples);
        p.setTimeInSeconds ((double) samples / rate);
        p.setPpqPosition ((double) samples / rate * bpm / 60.0);
        p.setIsPlaying (playing);
        return p;
    }
    double bpm = 120.0, rate = 48000.0;
    juce::int64 samples = 0;
    bool playing = true;
};

/** Processes input block by block as a host does, moving the play head; between blocks the
    callback may act (change the state, wait for the loader). */
juce::AudioBuffer<float> play (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, double rate, int block,
                               TestPlayHead* head, const std::function<void (int)>& betweenBlocks = {})
{
    plugin.setPlayHead (head);
    plugin.prepareToPlay (rate, block);
    juce::AudioBuffer<float> out (2, input.getNumSamples());
    juce::MidiBuffer midi;
    for (int start = 0; start < input.getNumSamples(); start += block)
    {
        if (betweenBlocks)
            betweenBlocks (start);
        const int n = std::min (block, input.getNumSamples() - start);
        juce::AudioBuffer<float> buffer (2, n);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input, std::min (c, input.getNumChannels() - 1), start, n);
        if (head != nullptr)
            head->samples = start;
        plugin.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, start, buffer, c, 0, n);
    }
    plugin.releaseResources();
    plugin.setPlayHead (nullptr);
    return out;
}

/** Left-minus-right level in dB over a window, in the band from 1 to 6 kHz (a second-order
    high-pass and low-pass), where the head's shadow is the cue: below it both ears hear much
    alike, and the test signal's low tones (220 and 330 Hz) would drown it. */
double ildDb (const juce::AudioBuffer<float>& b, int start, int end, double rate = 48000.0)
{
    double e[2] = {};
    for (int c = 0; c < 2; ++c)
    {
        juce::IIRFilter highPass, lowPass;
        highPass.setCoefficients (juce::IIRCoefficients::makeHighPass (rate, 1000.0));
        lowPass.setCoefficients (juce::IIRCoefficients::makeLowPass (rate, 6000.0));
        for (int i = 0; i < end; ++i)
        {
            const double v = lowPass.processSingleSampleRaw (highPass.processSingleSampleRaw (b.getSample (c, i)));
            if (i >= start)
                e[c] += v * v;
        }
    }
    return 10.0 * std::log10 ((e[0] + 1e-20) / (e[1] + 1e-20));
}
} // namespace

TEST (Selvane7Host, ParametersAreTheTableWithTheirTexts)
{
    auto plugin = load();
    ASSERT_TRUE (plugin);
    EXPECT_EQ (plugin->getName(), "Selvane 7");
    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), numParams);

    auto writer = makeWriter();
    const std::vector<float>& defaults = Sv7FactoryPresets::mainPresets.front().params;
    for (int i = 0; i < numParams; ++i)
    {
        SCOPED_TRACE (i);
        char name[64];
        formatName (i, name, sizeof (name));
        EXPECT_EQ (params[i]->getName (128), juce::String (name));
        const FxUIParam& d = *writer->getEffectParam (i);
        // A new instance starts at preset 0, which holds every default.
        EXPECT_EQ (params[i]->getDefaultValue(), d.toNormalized (defaults[(size_t) i]));
        EXPECT_EQ (params[i]->getValue(), d.toNormalized (defaults[(size_t) i]));
        char expected[FxUIParam::textSize];
        d.getValueText (defaults[(size_t) i], expected);
        EXPECT_EQ (params[i]->getText (params[i]->getDefaultValue(), 128), juce::String (expected));
        EXPECT_EQ (params[i]->isDiscrete(), d.isInteger());
    }
    struct Case
    {
        int index;
        float plain;
        const char* text;
        const char* label;
    };
    const std::vector<Case> cases = {
        { width, 0.0f, "Mono", "deg" },      { width, 45.0f, "45", "deg" },     { x, -2.5f, "-2.50", "ft" },
        { beatMul, 4.0f, "1", "" },          { beatMul, 0.0f, "1/16", "" },     { rvbDelay, 0.25f, "250", "ms" },
        { outputConfig, 4.0f, "Spkrs 40 deg", "" }, { bypass, 1.0f, "On", "" }, { mode, 0.0f, "3D panner", "" },
        { slotParam (8, 3), 100.0f, "100.00", "ft" },
    };
    for (const Case& k : cases)
    {
        const float n = writer->getEffectParam (k.index)->toNormalized (k.plain);
        EXPECT_EQ (params[k.index]->getText (n, 128), k.text) << k.index;
        setNormalised (*plugin, k.index, n);
        EXPECT_EQ (params[k.index]->getLabel(), juce::String (k.label)) << k.index;
    }
    // The host's bypass is "Bypass".
    ASSERT_NE (plugin->getBypassParameter(), nullptr);
    EXPECT_EQ (plugin->getBypassParameter()->getName (128), "Bypass");
}

TEST (Selvane7Host, StateRoundTripIsByteForByteAndDamagedStateChangesNothing)
{
    auto a = load();
    ASSERT_TRUE (a);
    juce::Random r (5);
    for (int i = 0; i < numParams; ++i)
        setNormalised (*a, i, r.nextFloat());
    juce::MemoryBlock state;
    a->getStateInformation (state);

    auto b = load();
    ASSERT_TRUE (b);
    b->setStateInformation (state.getData(), (int) state.getSize());
    juce::MemoryBlock again;
    b->getStateInformation (again);
    EXPECT_EQ (again, state);
    for (int i = 0; i < numParams; ++i)
    {
        if (i == slotParam (1, 0))
            continue; // slot 1 stays on whatever a host sets; the state holds what the module kept
        const auto* pa = a->getParameters()[i];
        const auto* pb = b->getParameters()[i];
        EXPECT_EQ (pb->getText (pb->getValue(), 128), pa->getText (pa->getValue(), 128)) << i;
    }

    auto c = load();
    ASSERT_TRUE (c);
    juce::MemoryBlock reference;
    c->getStateInformation (reference);
    std::vector<juce::MemoryBlock> damaged;
    damaged.emplace_back (state.getData(), state.getSize() / 3);
    juce::MemoryBlock flipped (state);
    for (size_t i = 0; i < flipped.getSize(); i += 5)
        flipped[i] = (char) (flipped[i] ^ 0x33);
    damaged.push_back (flipped);
    damaged.emplace_back ("garbage", 7);
    for (const auto& d : damaged)
    {
        c->setStateInformation (d.getData(), (int) d.getSize());
        juce::MemoryBlock now;
        c->getStateInformation (now);
        EXPECT_EQ (now, reference) << d.getSize();
    }
}

TEST (Selvane7Host, NoLatencyAndBypassIsTheInput)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    auto plugin = load();
    ASSERT_TRUE (plugin);
    const auto input = testSignal (2, 9600, 48000.0, 0.5f);

    // An impulse at the listener, rendered straight from the front, arrives with the engine's
    // own propagation delay only; the reported latency is 0.
    juce::AudioBuffer<float> output;
    juce::String error;
    ASSERT_TRUE (renderThroughPlugin (*plugin, input, 48000.0, {}, output, error)) << error;
    EXPECT_EQ (plugin->getLatencySamples(), 0);

    setNormalised (*plugin, bypass, 1.0f);
    ASSERT_TRUE (renderThroughPlugin (*plugin, input, 48000.0, {}, output, error)) << error;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (c, i), input.getSample (c, i)) << c << " " << i;

    // Mono in: both outputs carry the input.
    auto mono = load();
    ASSERT_TRUE (mono);
    auto layout = mono->getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (mono->setBusesLayout (layout));
    setNormalised (*mono, bypass, 1.0f);
    juce::AudioBuffer<float> monoIn (1, 4800);
    monoIn.copyFrom (0, 0, input, 0, 0, 4800);
    ASSERT_TRUE (renderThroughPlugin (*mono, monoIn, 48000.0, {}, output, error)) << error;
    ASSERT_EQ (output.getNumChannels(), 2);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4800; ++i)
            ASSERT_EQ (output.getSample (c, i), monoIn.getSample (0, i)) << c << " " << i;
}

TEST (Selvane7Host, TheDirectSoundArrivesAfterThePropagationDelayOnly)
{
    auto plugin = load();
    ASSERT_TRUE (plugin);
    auto writer = makeWriter();
    setPlain (*plugin, *writer, y, 2.0f);        // two feet in front: the sources' minimum distance
    setPlain (*plugin, *writer, dopplerEnable, 0.0f);
    juce::AudioBuffer<float> input (2, 4800);
    input.clear();
    input.setSample (0, 100, 1.0f);
    input.setSample (1, 100, 1.0f);
    juce::AudioBuffer<float> output;
    juce::String error;
    ASSERT_TRUE (renderThroughPlugin (*plugin, input, 48000.0, {}, output, error)) << error;
    // Nothing before the impulse; its energy within a few milliseconds (HRTF onset included).
    EXPECT_EQ (energy (output, 0, 0, 100) + energy (output, 1, 0, 100), 0.0);
    const double total = energy (output, 0, 0, 4800) + energy (output, 1, 0, 4800);
    EXPECT_GT (total, 0.0);
    EXPECT_GT (energy (output, 0, 100, 700) + energy (output, 1, 100, 700), 0.95 * total);
    EXPECT_EQ (plugin->getLatencySamples(), 0);
}

namespace
{
/** Milliseconds from a click at sample `at` to the first output sample of either ear that
    reaches a fifth of the output's peak. */
double arrivalMs (const juce::AudioBuffer<float>& out, int at, double rate)
{
    const float peak = std::max (out.getMagnitude (0, 0, out.getNumSamples()), out.getMagnitude (1, 0, out.getNumSamples()));
    for (int i = 0; i < out.getNumSamples(); ++i)
        if (std::fabs (out.getSample (0, i)) >= 0.2f * peak || std::fabs (out.getSample (1, i)) >= 0.2f * peak)
            return 1000.0 * (i - at) / rate;
    return -1.0;
}

/** The arrival the propagation delay gives a source at that distance (speed of sound 1129 ft/s;
    "Doppler Enable" on, as it starts), and the built-in sets' onset ten taps into their
    responses. */
double expectedArrivalMs (float x, float y, float z, double rate)
{
    return 1000.0 * std::sqrt (x * x + y * y + z * z) / 1129.0 + 1000.0 * 10.0 / rate;
}
} // namespace

TEST (Selvane7Host, EveryWriteOfAPositionPlacesTheSource)
{
    // Each of "X", "Y", "Z" written with the value it holds and with a new one. The engine is
    // built again for 44.1 kHz and handed the state (0, 10, 0), its own defaults: no value
    // changes there, and the source must still stand 10 ft in front, not in the listener's head.
    struct Case
    {
        int index;
        float value;
        std::array<float, 3> where;
    };
    const std::vector<Case> cases = {
        { x, 0.0f, { 0.0f, 10.0f, 0.0f } },  { y, 10.0f, { 0.0f, 10.0f, 0.0f } }, { z, 0.0f, { 0.0f, 10.0f, 0.0f } },
        { x, 6.0f, { 6.0f, 10.0f, 0.0f } },  { y, 4.0f, { 0.0f, 4.0f, 0.0f } },   { z, -5.0f, { 0.0f, 10.0f, -5.0f } },
    };
    constexpr double rate = 44100.0;
    juce::AudioBuffer<float> click (2, 4410);
    click.clear();
    click.setSample (0, 100, 1.0f);
    click.setSample (1, 100, 1.0f);
    auto writer = makeWriter();
    for (const Case& k : cases)
    {
        SCOPED_TRACE (testing::Message() << "parameter " << k.index << " = " << k.value);
        auto plugin = load();
        ASSERT_TRUE (plugin);
        setPlain (*plugin, *writer, x, 0.0f);
        setPlain (*plugin, *writer, y, 10.0f);
        setPlain (*plugin, *writer, z, 0.0f);
        juce::AudioBuffer<float> output;
        juce::String error;
        ASSERT_TRUE (renderThroughPlugin (*plugin, click, rate, {}, output, error)) << error;
        EXPECT_NEAR (arrivalMs (output, 100, rate), expectedArrivalMs (0.0f, 10.0f, 0.0f, rate), 0.1);

        setPlain (*plugin, *writer, k.index, k.value);
        ASSERT_TRUE (renderThroughPlugin (*plugin, click, rate, {}, output, error)) << error;
        EXPECT_NEAR (arrivalMs (output, 100, rate), expectedArrivalMs (k.where[0], k.where[1], k.where[2], rate), 0.1);
        // Off to the right, the right ear is the louder by far; in front (a measured head is not
        // quite symmetric) they come close.
        const double ild = ildDb (output, 0, output.getNumSamples());
        if (k.where[0] > 0.0f)
            EXPECT_LT (ild, -6.0);
        else
            EXPECT_LT (std::fabs (ild), 3.0);
    }
}

TEST (Selvane7Host, EveryRateAndLayoutGivesFiniteStereoOutput)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    const auto setUp = [] (juce::AudioPluginInstance& plugin, const juce::AudioChannelSet& set)
    {
        auto layout = plugin.getBusesLayout();
        layout.inputBuses.getReference (0) = set;
        ASSERT_TRUE (plugin.setBusesLayout (layout));
        for (int index : { reflectEnable, reverbEnable })
            setNormalised (plugin, index, 1.0f);
        // 20 ft to the left, where the direct sound leads the late reverb at the far ear.
        setNormalised (plugin, x, 0.4f);
    };
    kvtest::playAtEveryRateAndInputWidth (load, 0.25, 0.5f, setUp, [] (const juce::AudioBuffer<float>& output, int) {
        EXPECT_EQ (output.getNumChannels(), 2);
        EXPECT_TRUE (finiteAndBounded (output, 10.0f));
        const int n = output.getNumSamples();
        EXPECT_GT (energy (output, 0, n / 2, n), 1e-3);
        EXPECT_GT (energy (output, 1, n / 2, n), 1e-3);
        // A source to the left: the left ear is louder (a quarter of a second at the rate).
        EXPECT_GT (ildDb (output, n / 2, n, n / 0.25), 1.0);
    });
}

TEST (Selvane7Host, RandomAutomationWithRandomBlocksStaysFiniteAndBounded)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    constexpr double rate = 48000.0;
    constexpr int n = 24000;
    const auto input = testSignal (2, n, rate, 0.5f);
    auto plugin = load (rate, 2048);
    ASSERT_TRUE (plugin);
    kvtest::RandomAutomation automation (*plugin, input, rate, 9, 2048);

    // One parameter at a time between its minimum, default and maximum.
    ASSERT_NO_FATAL_FAILURE (automation.eachParameterAlone (numParams, 10, n / 2, 16.0f));

    // Everything at once, random values, the output gain kept at 0 dB.
    automation.everythingAtOnce (numParams, 4, 500, 16.0f, [] (int index) { return index == gain; });
}

TEST (Selvane7Host, TheSequencerFollowsTheHostTempo)
{
    // Three slots: left, front, right, one beat each. The level difference between the ears
    // tells where the source is: left positive, front near 0, right negative.
    struct Case
    {
        int seqDir;
        double bpm;
        std::vector<int> sideAtBeat; // beats 0..5: +1 left, 0 front, -1 right
    };
    const std::vector<Case> cases = {
        { 0, 120.0, { 1, 0, -1, 1, 0, -1 } },  // Forward
        { 2, 120.0, { 1, -1, 0, 1, -1, 0 } },  // Backward
        { 4, 90.0, { 1, 0, -1, 0, 1, 0 } },    // Fwd-Bkwd, at another tempo
        { 1, 120.0, { 1, 0, 1, 0, 1, 0 } },    // FwdJump over the first two slots of three
    };
    auto writer = makeWriter();
    for (const Case& k : cases)
    {
        SCOPED_TRACE (testing::Message() << "dir " << k.seqDir << " at " << k.bpm);
        auto plugin = load();
        ASSERT_TRUE (plugin);
        setPlain (*plugin, *writer, seqEnable, 1.0f);
        setPlain (*plugin, *writer, Sv7Params::sync, 0.0f);
        setPlain (*plugin, *writer, seqDir, (float) k.seqDir);
        setPlain (*plugin, *writer, numSlots, 3.0f);
        setPlain (*plugin, *writer, dopplerEnable, 0.0f);
        const float positions[3][2] = { { -10.0f, 0.0f }, { 0.0f, 10.0f }, { 10.0f, 0.0f } };
        for (int s = 1; s <= 3; ++s)
        {
            setPlain (*plugin, *writer, slotParam (s, 0), 1.0f);
            setPlain (*plugin, *writer, slotParam (s, 1), positions[s - 1][0]);
            setPlain (*plugin, *writer, slotParam (s, 2), positions[s - 1][1]);
        }
        TestPlayHead head;
        head.bpm = k.bpm;
        const double samplesPerBeat = 48000.0 * 60.0 / k.bpm;
        const auto input = testSignal (2, (int) (samplesPerBeat * 6.2), 48000.0, 0.3f);
        const auto output = play (*plugin, input, 48000.0, 480, &head);
        for (int beat = 0; beat < 6; ++beat)
        {
            // A window just after the beat: the source has left its slot by at most 7 %.
            const int start = (int) ((beat + 0.02) * samplesPerBeat), end = (int) ((beat + 0.07) * samplesPerBeat);
            const double ild = ildDb (output, start, end);
            SCOPED_TRACE (testing::Message() << "beat " << beat << " ILD " << ild);
            if (k.sideAtBeat[(size_t) beat] > 0)
                EXPECT_GT (ild, 4.0);
            else if (k.sideAtBeat[(size_t) beat] < 0)
                EXPECT_LT (ild, -4.0);
            else
                EXPECT_LT (std::fabs (ild), 2.0);
        }
    }
}

TEST (Selvane7Host, AStoppedTransportHoldsTheSource)
{
    auto writer = makeWriter();
    auto plugin = load();
    ASSERT_TRUE (plugin);
    setPlain (*plugin, *writer, seqEnable, 1.0f);
    setPlain (*plugin, *writer, Sv7Params::sync, 0.0f);
    setPlain (*plugin, *writer, slotParam (1, 1), -10.0f);
    setPlain (*plugin, *writer, slotParam (1, 2), 0.0f);
    setPlain (*plugin, *writer, slotParam (2, 0), 1.0f);
    setPlain (*plugin, *writer, slotParam (2, 1), 10.0f);
    setPlain (*plugin, *writer, slotParam (2, 2), 0.0f);
    TestPlayHead head;
    head.playing = false;
    const auto input = testSignal (2, 96000, 48000.0, 0.3f);
    const auto output = play (*plugin, input, 48000.0, 480, &head);
    // Beat 0 all along: the source stays on slot 1, at the left.
    for (int start = 4800; start + 4800 <= 96000; start += 9600)
        EXPECT_GT (ildDb (output, start, start + 4800), 4.0) << start;
}

namespace
{
/** Renders a steady 700 Hz tone from the left-front while the host state changes to the given
    names between blocks (one every few blocks from one second on), giving the loader time. The
    first block from 1.5 s on, after the last change, is rendered as a bounce is, offline: it
    waits for the loader, however slow the machine, so the rest plays the last set there is. */
juce::AudioBuffer<float> renderWithSetChanges (juce::AudioPluginInstance& plugin, Sv7Processor& writer,
                                               const std::vector<std::string>& names, int n)
{
    const auto input = sine (n, 700.0, 48000.0, 0.3f);
    std::vector<juce::MemoryBlock> states;
    for (const auto& name : names)
    {
        writer.setHrtfPath (name, false);
        states.push_back (hostStateOf (writer));
    }
    size_t next = 0;
    bool settled = false;
    auto out = play (plugin, input, 48000.0, 256, nullptr, [&] (int start) {
        if (start >= 48000 && next < states.size() && (start / 256) % 3 == 0)
        {
            kvtest::restoreState (plugin, states[next]);
            ++next;
        }
        plugin.setNonRealtime (start >= 72000 && ! std::exchange (settled, true));
        if (start >= 48000)
            std::this_thread::sleep_for (std::chrono::microseconds (500));
    });
    plugin.setNonRealtime (false);
    return out;
}

void placeLeftFront (juce::AudioPluginInstance& plugin, Sv7Processor& writer)
{
    writer.setParamValue (x, -6.0f);
    writer.setParamValue (y, 3.0f);
    writer.setParamValue (dopplerEnable, 0.0f);
    kvtest::restoreState (plugin, hostStateOf (writer));
}

double maxFourthDifference (const juce::AudioBuffer<float>& b, int channel, int from, int to)
{
    double m = 0.0;
    for (int i = from + 4; i < to; ++i)
    {
        const auto s = [&] (int k) { return (double) b.getSample (channel, k); };
        m = std::max (m, std::fabs (s (i) - 4.0 * s (i - 1) + 6.0 * s (i - 2) - 4.0 * s (i - 3) + s (i - 4)));
    }
    return m;
}
} // namespace

TEST (Selvane7Host, ChangingSetsWhilePlayingHasNoClickAndEndsOnTheLastName)
{
    auto writer = makeWriter();
    constexpr int n = 48000 * 4;
    // Rapid requests: the last one wins.
    auto plugin = load();
    ASSERT_TRUE (plugin);
    placeLeftFront (*plugin, *writer);
    const auto changed = renderWithSetChanges (*plugin, *writer, { "Human2", "Stereo Pan", "Kemar" }, n);

    // The reference starts with the last set.
    auto reference = load();
    ASSERT_TRUE (reference);
    writer->setHrtfPath ("Kemar", false);
    placeLeftFront (*reference, *writer);
    const auto settled = renderWithSetChanges (*reference, *writer, {}, n);
    for (int c = 0; c < 2; ++c)
        for (int i = n - 9600; i < n; ++i)
            ASSERT_NEAR (changed.getSample (c, i), settled.getSample (c, i), 1e-4f) << c << " " << i;

    // No click anywhere: a click is broadband, the fourth difference of a steady 700 Hz tone
    // is about 7e-5 of its peak, and a step of 2.7 % of the peak gives 0.08 of it. Which of
    // the requested sets play depends on when the loader finishes; a switch from "Stereo Pan"
    // (one tap) to a measured set starts the new taps on an empty history while they fade in,
    // which measures up to 0.05 of the peak.
    const float peak = changed.getMagnitude (0, 24000, 24000);
    EXPECT_LT (maxFourthDifference (changed, 0, 24000, n), 0.08 * peak);
    EXPECT_LT (maxFourthDifference (changed, 1, 24000, n), 0.08 * changed.getMagnitude (1, 24000, 24000));
}

TEST (Selvane7Host, AMissingUserSetKeepsTheCurrentOne)
{
    auto writer = makeWriter();
    constexpr int n = 48000 * 2;
    auto plugin = load();
    ASSERT_TRUE (plugin);
    placeLeftFront (*plugin, *writer);
    const auto failed = renderWithSetChanges (*plugin, *writer, { "no such set.dat", "../outside.dat" }, n);

    auto reference = load();
    ASSERT_TRUE (reference);
    writer->setHrtfPath ("Human", false);
    placeLeftFront (*reference, *writer);
    const auto unchanged = renderWithSetChanges (*reference, *writer, {}, n);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (failed.getSample (c, i), unchanged.getSample (c, i)) << c << " " << i;
}

TEST (Selvane7Host, AnOfflineRenderStartsWithTheSetItsStateNames)
{
    // Offline the host's first block waits for the set the restored state names; in real time
    // the opening blocks would play the start-up set ("Human") until the loader is done. A
    // second render of the same instance (which waits too, so the set is in by then) is the
    // reference, and the opening differs from the start-up set's.
    auto writer = makeWriter();
    const auto input = sine (24000, 700.0, 48000.0, 0.3f);
    const auto render = [&] (const char* name, juce::AudioBuffer<float>* settled)
    {
        auto plugin = load();
        plugin->setNonRealtime (true);
        writer->setHrtfPath (name, false);
        placeLeftFront (*plugin, *writer);
        auto first = play (*plugin, input, 48000.0, 512, nullptr);
        if (settled != nullptr)
            *settled = play (*plugin, input, 48000.0, 512, nullptr);
        return first;
    };
    const auto human = render ("Human", nullptr);
    for (const char* name : { "Kemar", "Human2", "Stereo Passthru" })
    {
        SCOPED_TRACE (name);
        juce::AudioBuffer<float> settled;
        const auto first = render (name, &settled);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (first.getSample (c, i), settled.getSample (c, i)) << c << " " << i;
        int differing = 0;
        for (int i = 0; i < 4800; ++i)
            differing += first.getSample (0, i) != human.getSample (0, i) ? 1 : 0;
        EXPECT_GT (differing, 4000);
        EXPECT_GT (energy (first, 0, 0, 4800), 1e-3);
        // The channel router sends a source on the left to the left ear alone, where "Human"
        // feeds both.
        if (std::string (name) == "Stereo Passthru")
        {
            EXPECT_EQ (first.getMagnitude (1, 0, input.getNumSamples()), 0.0f);
        }
    }
}

TEST (Selvane7Host, EveryFactoryPresetLoadsThroughTheHostStateAndPlaysFinite)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    auto plugin = load();
    ASSERT_TRUE (plugin);
    auto writer = makeWriter();
    const auto& params = plugin->getParameters();
    const KvPreset defaults (Sv7FactoryPresets::mainPresets.front(), numParams);
    const auto input = testSignal (2, 9600, 48000.0, 0.5f);
    const auto probe = testSignal (2, 480, 48000.0, 0.5f);
    std::string previousSet = "Human";
    for (int t = 0; t < Sv7FactoryPresets::numTables; ++t)
    {
        const Sv7FactoryTable& table = Sv7FactoryPresets::tables[t];
        for (const KvPresetData& preset : *table.presets)
        {
            SCOPED_TRACE (juce::String (table.sectionName) + " \"" + juce::String (preset.name) + "\"");
            writer->applyPreset (defaults, false, 0);
            writer->applyPreset (KvPreset (preset, table.numValues), false, table.firstParam);
            kvtest::restoreState (*plugin, hostStateOf (*writer));
            for (int i = 0; i < numParams; ++i)
                ASSERT_EQ (params[i]->getValue(), writer->getParamNormalized (i)) << params[i]->getName (128);

            juce::AudioBuffer<float> output;
            juce::String error;
            // The set a preset names comes from the loader, off the audio thread; until it is
            // in, the previous one plays (a channel router leaves a centred source silent).
            const std::string hrir = t == 0 ? preset.infoValues[0] : "Human";
            if (hrir != previousSet)
            {
                bool rendered = true;
                kvtest::eventually (
                    [&]
                    {
                        rendered = renderThroughPlugin (*plugin, probe, 48000.0, {}, output, error);
                        return ! rendered || energy (output, 0, 0, 480) + energy (output, 1, 0, 480) > 0.0;
                    },
                    std::chrono::milliseconds (10));
                ASSERT_TRUE (rendered) << error;
            }
            previousSet = hrir;
            ASSERT_TRUE (renderThroughPlugin (*plugin, input, 48000.0, {}, output, error)) << error;
            EXPECT_TRUE (finiteAndBounded (output, 16.0f));
            EXPECT_GT (energy (output, 0, 4800, 9600) + energy (output, 1, 4800, 9600), 1e-3);
        }
    }
}

// A project saved right after the host's own writes holds them, whatever the host did before:
// never played, played, audio between the writes and the save, or played without a last
// stopped block and then laid the buses out anew.
// The first slot stays on by design: it is written too, but only checked to stay on.
TEST (Selvane7Host, AStateSavedRightAfterHostWritesHoldsThem)
{
    kvtest::ScopedQuietJuceAssertions quiet; // restoring a state may report the latency it sets
    kvtest::checkSaveAfterHostWritesInEveryPlayState (load, kvtest::renderATone, numParams, { firstSlot });
}

// A NaN or an infinity from upstream must not silence the panner for good: the direct
// sources with Doppler and near-head filters, the wall reflections, the late reverb and the
// crosstalk canceller all keep clean states.
TEST (Selvane7Host, BadInputSamplesLeaveNoTrace)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    for (const char* config : { "Headphones", "Spkrs 20 deg" })
    {
        SCOPED_TRACE (config);
        kvtest::BadInputPlay play;
        play.load = load;
        play.setUp = [config] (juce::AudioPluginInstance& plugin, const juce::AudioChannelSet& in)
        {
            auto layout = plugin.getBusesLayout();
            layout.inputBuses.getReference (0) = in;
            ASSERT_TRUE (plugin.setBusesLayout (layout));
            kvtest::setTexts (plugin, { { "Reflect Enable", "On" }, { "Reverb Enable", "On" }, { "Reverb Gain", "-6" },
                                        { "Rvb Time", "2" }, { "X", "-4" }, { "Output Config", config } });
        };
        play.run (kvtest::nonFiniteBursts (play.rate, false));
        // Finite but far out of range: what overflows inside is cleared, and the followers
        // release from the rest within their times.
        play.recoverSeconds = 0.25;
        play.run (kvtest::hugeFiniteBursts (play.rate, false));
    }
}
