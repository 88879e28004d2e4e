#pragma once
// What the plug-in level tests do as a host: load a built module, feed it signals, wait for
// the latency it reports, hand it saved states, play it at every rate and width, automate it
// at random, and check what comes out. For tests that link kv_host.

#include "DspTestSupport.h"
#include "KvModuleEditor.h"
#include "KvPluginHost.h"
#include "WaitSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace kvtest
{
/** Loads one built module as a host does; a failure fails the test (and gives nullptr).
    Called like a function: load(), load (rate), load (rate, block). */
struct PluginLoader
{
    const char* bundle;
    int defaultBlock = 512;

    std::unique_ptr<juce::AudioPluginInstance> operator() (double rate = 48000.0, int block = 0) const
    {
        juce::String error;
        auto plugin = loadVst3Plugin (juce::File (bundle), rate, block > 0 ? block : defaultBlock, error);
        EXPECT_NE (plugin, nullptr) << error;
        return plugin;
    }
};

/** Latency changes reach JUCE's host through its message loop: run it until the host knows. */
inline bool waitForHostLatency (juce::AudioPluginInstance& plugin, int expected)
{
    return messagesUntil ([&] { return plugin.getLatencySamples() == expected; });
}

/** input through the plug-in once the host knows the latency expected: the first pass lets a
    latency change reach the host, the second is the one to measure. */
inline ::testing::AssertionResult renderAtLatency (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                                   double rate, int expected, juce::AudioBuffer<float>& output)
{
    juce::String error;
    if (! renderThroughPlugin (plugin, input, rate, {}, output, error))
        return ::testing::AssertionFailure() << error;
    if (! waitForHostLatency (plugin, expected))
        return ::testing::AssertionFailure() << "the host knows a latency of " << plugin.getLatencySamples() << ", not "
                                             << expected;
    if (! renderThroughPlugin (plugin, input, rate, {}, output, error))
        return ::testing::AssertionFailure() << error;
    return ::testing::AssertionSuccess();
}

//==============================================================================
/** Sine plus noise, the channels different so stereo processing is exercised. */
inline juce::AudioBuffer<float> testSignal (int channels, int n, double rate, float level, int seed = 3)
{
    juce::AudioBuffer<float> b (channels, n);
    juce::Random random (seed);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, level * (0.7f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * c) * i / rate)
                                        + 0.3f * (random.nextFloat() * 2.0f - 1.0f)));
    return b;
}

inline float rms (const juce::AudioBuffer<float>& b, int channel, int start, int end)
{
    double sum = 0.0;
    for (int i = start; i < end; ++i)
        sum += (double) b.getSample (channel, i) * b.getSample (channel, i);
    return (float) std::sqrt (sum / juce::jmax (1, end - start));
}

/** How far output samples may go: below the limit, or up to it where the limit itself can be
    reached (a limiter's ceiling). */
struct OutputBound
{
    OutputBound (float below) : limit (below) {}

    static OutputBound upTo (float limit)
    {
        OutputBound b (limit);
        b.reachable = true;
        return b;
    }

    float limit;
    bool reachable = false;
};

/** True when every sample is finite and within the bound; reports the first offender. */
inline ::testing::AssertionResult finiteAndBounded (const juce::AudioBuffer<float>& b, OutputBound bound)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const float v = b.getSample (c, i);
            const bool over = bound.reachable ? std::abs (v) > bound.limit : std::abs (v) >= bound.limit;
            if (! std::isfinite (v) || over)
                return ::testing::AssertionFailure() << "sample " << v << " at channel " << c << " index " << i;
        }
    return ::testing::AssertionSuccess();
}

/** The largest difference between the output and the input delayed by `latency` samples, with
    silence before the delayed input; `fromLatency` leaves the first `latency` samples out. */
inline float worstAgainstDelayedInput (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                                       int latency, bool fromLatency = false)
{
    float worst = 0.0f;
    for (int c = 0; c < input.getNumChannels(); ++c)
    {
        if (! fromLatency)
            for (int i = 0; i < latency; ++i)
                worst = juce::jmax (worst, std::abs (output.getSample (c, i)));
        for (int i = latency; i < input.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (output.getSample (c, i) - input.getSample (c, i - latency)));
    }
    return worst;
}

//==============================================================================
// JUCE's VST3 host keeps a module's own chunk base64 in the "IComponent" element of its state.

/** The module's chunk wrapped as JUCE's VST3 host keeps a component state. */
inline juce::MemoryBlock hostStateOf (const juce::MemoryBlock& chunk)
{
    juce::XmlElement wrapped ("VST3PluginState");
    wrapped.createNewChildElement ("IComponent")->addTextElement (chunk.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (wrapped, hostState);
    return hostState;
}

/** The module's own chunk inside a host state. */
inline juce::MemoryBlock chunkOf (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock chunk;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            chunk.fromBase64Encoding (component->getAllSubText());
    return chunk;
}

/** Hands the plug-in a state the host saved (its own bytes, as getStateInformation gave them). */
inline void restoreState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& hostState)
{
    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

/** Hands the plug-in the module's own chunk (as an in-process instance writes it) as the host
    restores a saved component state. */
inline void restoreModuleChunk (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& chunk)
{
    restoreState (plugin, hostStateOf (chunk));
}

/** The chunk starts with the first `count` parameters' normalised values as floats, in order. */
inline void expectChunkStartsWithTheValues (const juce::MemoryBlock& chunk, juce::AudioPluginInstance& plugin, int count)
{
    ASSERT_GE (chunk.getSize(), 4u * (size_t) count);
    for (int i = 0; i < count; ++i)
    {
        float v;
        std::memcpy (&v, static_cast<const char*> (chunk.getData()) + 4 * i, 4);
        EXPECT_EQ (v, plugin.getParameters()[i]->getValue()) << i;
    }
}

/** Restores `chunk` as a saved state: a damaged one is refused whole, so the module's own chunk
    is afterwards what it was before. */
inline void expectRestoringLeavesTheChunk (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& chunk)
{
    juce::MemoryBlock before;
    plugin.getStateInformation (before);
    restoreModuleChunk (plugin, chunk);
    juce::MemoryBlock after;
    plugin.getStateInformation (after);
    EXPECT_EQ (chunkOf (after), chunkOf (before));
}

//==============================================================================
/** Plays a fresh instance at every sample rate a host may run, with a mono and a stereo main
    input: `setUp` lays out its buses for that input and sets the instance up, `seconds` of
    test signal at `level` go through, and `check` judges the output. A fatal failure ends
    the run. */
inline void playAtEveryRateAndInputWidth (const PluginLoader& load, double seconds, float level,
                                          const std::function<void (juce::AudioPluginInstance&, const juce::AudioChannelSet& input)>& setUp,
                                          const std::function<void (const juce::AudioBuffer<float>& output, int channels)>& check)
{
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        for (int channels : { 1, 2 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, channels " + juce::String (channels));
            auto plugin = load (rate);
            ASSERT_TRUE (plugin);
            ASSERT_NO_FATAL_FAILURE (setUp (*plugin, channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo()));
            const auto input = testSignal (channels, (int) (rate * seconds), rate, level);
            juce::AudioBuffer<float> output;
            juce::String error;
            ASSERT_TRUE (renderThroughPlugin (*plugin, input, rate, {}, output, error)) << error;
            ASSERT_NO_FATAL_FAILURE (check (output, channels));
        }
}

//==============================================================================
/** Opens the module's window as a host does: the module's own editor has its unscaled size, the
    host's window that size at the interface scale (percent) the preferences chose. */
inline void expectWindowOpensAtItsSize (juce::AudioPluginInstance& plugin, int width, int height, int percent)
{
    ASSERT_TRUE (plugin.hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> window (plugin.createEditorIfNeeded());
    ASSERT_NE (window, nullptr);
    auto* editor = getModuleEditor (plugin);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), width);
    EXPECT_EQ (editor->getHeight(), height);
    EXPECT_NEAR (window->getWidth(), width * percent / 100, 1) << percent;
    EXPECT_NEAR (window->getHeight(), height * percent / 100, 1) << percent;
}

/** Windows of two instances open and close `rounds` times, each in its own JUCE copy, while the
    first renders `input`: every render gives `expected` to the bit, and no window is left open.
    (Leaks in either copy fail the test through the leak detector's report.) */
inline void expectWindowsOpenAndCloseLeavingTheSound (juce::AudioPluginInstance& a, juce::AudioPluginInstance& b,
                                                      const juce::AudioBuffer<float>& input,
                                                      const juce::AudioBuffer<float>& expected, int rounds)
{
    for (int i = 0; i < rounds; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> wa (a.createEditorIfNeeded());
        std::unique_ptr<juce::AudioProcessorEditor> wb (b.createEditorIfNeeded());
        ASSERT_NE (getModuleEditor (a), nullptr);
        ASSERT_NE (getModuleEditor (b), getModuleEditor (a));
        juce::AudioBuffer<float> output;
        juce::String error;
        ASSERT_TRUE (renderThroughPlugin (a, input, 48000.0, {}, output, error)) << error;
        EXPECT_EQ (maxDeviation (output, expected), 0.0f);
    }
    EXPECT_EQ (getModuleEditor (a), nullptr);
}

//==============================================================================
/** Random automation as a host plays it: random block sizes (each 1..64 or 1..longestBlock),
    parameter writes at random samples, every render checked against a bound. One juce::Random
    makes every choice in a fixed order, so a run is the same every time. */
class RandomAutomation
{
public:
    using Skip = std::function<bool (int index)>;

    RandomAutomation (juce::AudioPluginInstance& pluginToPlay, const juce::AudioBuffer<float>& inputToPlay, double rateToPlay,
                      int seed, int longestBlockSize)
        : plugin (pluginToPlay), input (inputToPlay), rate (rateToPlay), random (seed), longestBlock (longestBlockSize)
    {
    }

    /** One parameter at a time of the first `count`, the others at their defaults: it jumps
        between its minimum, default and maximum at `points` random samples before `within`
        (one more jump at sample 0 with `alsoAtStart`), then goes back to its default. */
    void eachParameterAlone (int count, int points, int within, OutputBound bound, const Skip& skip = {}, bool alsoAtStart = false)
    {
        const auto& params = plugin.getParameters();
        for (int index = 0; index < count; ++index)
        {
            if (skip && skip (index))
                continue;
            SCOPED_TRACE (params[index]->getName (128));
            const float def = params[index]->getDefaultValue();
            KvRenderOptions options;
            options.blockSizes = randomBlocks();
            const float values[] = { 0.0f, def, 1.0f };
            for (int k = 0; k < points; ++k)
                options.automation.push_back ({ random.nextInt (within), index, values[random.nextInt (3)] });
            if (alsoAtStart)
                options.automation.push_back ({ 0, index, values[random.nextInt (3)] });
            ASSERT_NO_FATAL_FAILURE (renderAndCheck (options, bound));
            params[index]->setValueNotifyingHost (def);
        }
    }

    /** `rounds` renders, each with `points` writes to random parameters of the first `count`
        (but those skipped) anywhere in the input: the minimum, the maximum, the default or a
        random value. */
    void everythingAtOnce (int count, int rounds, int points, OutputBound bound, const Skip& skip = {})
    {
        const auto& params = plugin.getParameters();
        const int n = input.getNumSamples();
        for (int round = 0; round < rounds; ++round)
        {
            SCOPED_TRACE (round);
            KvRenderOptions options;
            options.blockSizes = randomBlocks();
            for (int k = 0; k < points; ++k)
            {
                const int index = random.nextInt (count);
                if (skip && skip (index))
                    continue;
                const int pick = random.nextInt (4);
                const float value = pick == 0 ? 0.0f : pick == 1 ? 1.0f : pick == 2 ? params[index]->getDefaultValue() : random.nextFloat();
                options.automation.push_back ({ random.nextInt (n), index, value });
            }
            ASSERT_NO_FATAL_FAILURE (renderAndCheck (options, bound));
        }
    }

private:
    std::vector<int> randomBlocks()
    {
        std::vector<int> sizes;
        for (int i = 0; i < 16; ++i)
            sizes.push_back (1 + random.nextInt (random.nextBool() ? 64 : longestBlock));
        return sizes;
    }

    void renderAndCheck (const KvRenderOptions& options, OutputBound bound)
    {
        juce::AudioBuffer<float> output;
        juce::String error;
        ASSERT_TRUE (renderThroughPlugin (plugin, input, rate, options, output, error)) << error;
        EXPECT_TRUE (finiteAndBounded (output, bound));
    }

    juce::AudioPluginInstance& plugin;
    const juce::AudioBuffer<float>& input;
    double rate;
    juce::Random random;
    int longestBlock;
};
} // namespace kvtest
