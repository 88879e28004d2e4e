#pragma once
// Bad samples through a plug-in module, as an upstream plug-in or a damaged file delivers
// them: bursts of NaN or infinite samples (one sample or 5 ms), into the main input or the
// side chain, with the product in a setting whose filters, delay lines and followers are all
// at work. However long the burst, the output must stay finite and must carry the signal
// again shortly after the bad samples have passed. For tests that link kv_host.

#include "PluginHostSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

namespace kvtest
{
/** Bad samples in one place of the input. */
struct BadBurst
{
    const char* what;
    float value;
    int length;        // samples
    bool everyChannel; // else only the first channel of its bus
    bool sideChain;    // into the side-chain bus instead of the main input
};

/** NaN, +inf and -inf, one sample and 5 ms long, in the first channel and in every channel,
    into the main input and, with `withSideChain`, into the side chain as well. */
inline std::vector<BadBurst> nonFiniteBursts (double rate, bool withSideChain)
{
    const int fiveMs = (int) std::lround (0.005 * rate);
    constexpr float inf = std::numeric_limits<float>::infinity();
    std::vector<BadBurst> bursts;
    for (bool sideChain : { false, true })
        if (! sideChain || withSideChain)
            for (auto [what, value] : { std::pair { "NaN", std::numeric_limits<float>::quiet_NaN() }, { "+inf", inf }, { "-inf", -inf } })
                for (int length : { 1, fiveMs })
                    for (bool everyChannel : { false, true })
                        bursts.push_back ({ what, value, length, everyChannel, sideChain });
    return bursts;
}

/** The largest finite floats, positive and negative, one sample and 5 ms long in every
    channel: values no real signal reaches, but finite input all the same. */
inline std::vector<BadBurst> hugeFiniteBursts (double rate, bool withSideChain)
{
    const int fiveMs = (int) std::lround (0.005 * rate);
    constexpr float top = std::numeric_limits<float>::max();
    std::vector<BadBurst> bursts;
    for (bool sideChain : { false, true })
        if (! sideChain || withSideChain)
            for (float value : { top, -top })
                for (int length : { 1, fiveMs })
                    bursts.push_back ({ value > 0.0f ? "+max" : "-max", value, length, true, sideChain });
    return bursts;
}

/** Renders `main` into the main input and `sideChain` (when it has channels) into the
    side-chain bus, in blocks of `block`, from prepareToPlay to releaseResources; the output
    has the main output's channels. Channels a signal lacks stay silent. */
inline juce::AudioBuffer<float> renderWithSideChain (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& main,
                                                     const juce::AudioBuffer<float>& sideChain, double rate, int block)
{
    plugin.prepareToPlay (rate, block);
    const int numIn = plugin.getMainBusNumInputChannels();
    const int numOut = plugin.getMainBusNumOutputChannels();
    const int numSc = plugin.getBusCount (true) > 1 ? plugin.getChannelCountOfBus (true, 1) : 0;
    const int total = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    const int n = main.getNumSamples();
    juce::AudioBuffer<float> work (total, block), output (numOut, n);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < n; pos += block)
    {
        const int m = juce::jmin (block, n - pos);
        work.clear();
        for (int ch = 0; ch < numIn && ch < main.getNumChannels(); ++ch)
            work.copyFrom (plugin.getChannelIndexInProcessBlockBuffer (true, 0, ch), 0, main, ch, pos, m);
        for (int ch = 0; ch < numSc && ch < sideChain.getNumChannels(); ++ch)
            work.copyFrom (plugin.getChannelIndexInProcessBlockBuffer (true, 1, ch), 0, sideChain, ch, pos, m);
        juce::AudioBuffer<float> view (work.getArrayOfWritePointers(), total, m);
        midi.clear();
        plugin.processBlock (view, midi);
        for (int ch = 0; ch < numOut; ++ch)
            output.copyFrom (ch, pos, work, plugin.getChannelIndexInProcessBlockBuffer (false, 0, ch), 0, m);
    }
    plugin.releaseResources();
    return output;
}

/** Sets parameters by name from their display texts, as a host's generic editor does. */
inline void setTexts (juce::AudioPluginInstance& plugin, std::initializer_list<std::pair<const char*, const char*>> settings)
{
    for (auto [name, text] : settings)
    {
        juce::String error;
        ASSERT_TRUE (setParameterText (plugin, name, text, error)) << error;
    }
}

/** Where the first sample that is not finite lies, if any. */
inline ::testing::AssertionResult everySampleFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return ::testing::AssertionFailure() << b.getSample (c, i) << " at channel " << c << " index " << i;
    return ::testing::AssertionSuccess();
}

/** Plays each burst through a product set up by `setUp` for each main input width. */
struct BadInputPlay
{
    PluginLoader load;
    /** Lays out the buses for the main input (the side chain as the product takes it) and
        puts the product in its setting. */
    std::function<void (juce::AudioPluginInstance&, const juce::AudioChannelSet& mainInput)> setUp;
    std::vector<juce::AudioChannelSet> widths { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() };
    double rate = 48000.0;
    int block = 512;
    /** How soon after the burst the output is the signal again (the products' latencies in
        the tested settings are a few milliseconds). */
    double recoverSeconds = 0.05;
    /** After recovery the output's level per channel is within this factor of the level of
        the same render without the burst. */
    float levelFactor = 2.0f;

    void run (const std::vector<BadBurst>& bursts) const
    {
        constexpr double seconds = 1.0;
        const int n = (int) (seconds * rate);
        // Not on a block boundary, and 5 ms from here spans one.
        const int at = n / 2 - 101;
        for (const auto& width : widths)
        {
            SCOPED_TRACE ("main input " + width.getDescription());
            auto plugin = load (rate, block);
            ASSERT_TRUE (plugin);
            ASSERT_NO_FATAL_FAILURE (setUp (*plugin, width));
            const int channels = width.size();
            const auto main = testSignal (channels, n, rate, 0.5f);
            const auto sideChain = testSignal (2, n, rate, 0.5f, 17);
            const auto clean = renderWithSideChain (*plugin, main, sideChain, rate, block);
            ASSERT_TRUE (everySampleFinite (clean));

            for (const BadBurst& burst : bursts)
            {
                if (! burst.everyChannel && (burst.sideChain ? sideChain : main).getNumChannels() == 1)
                    continue; // the same as every channel
                SCOPED_TRACE (juce::String (burst.what) + ", " + juce::String (burst.length) + " samples in "
                              + (burst.everyChannel ? "every channel" : "the first channel") + " of the "
                              + (burst.sideChain ? "side chain" : "main input"));
                auto badMain = main;
                auto badSideChain = sideChain;
                auto& target = burst.sideChain ? badSideChain : badMain;
                for (int c = 0; c < (burst.everyChannel ? target.getNumChannels() : 1); ++c)
                    for (int i = at; i < at + burst.length; ++i)
                        target.setSample (c, i, burst.value);

                const auto output = renderWithSideChain (*plugin, badMain, badSideChain, rate, block);
                EXPECT_TRUE (everySampleFinite (output));
                const int from = at + burst.length + (int) (recoverSeconds * rate);
                const int to = juce::jmin (n, from + (int) (0.1 * rate));
                for (int c = 0; c < output.getNumChannels(); ++c)
                {
                    const float expected = rms (clean, c, from, to);
                    const float got = rms (output, c, from, to);
                    EXPECT_GT (got, expected / levelFactor) << "channel " << c;
                    EXPECT_LT (got, expected * levelFactor) << "channel " << c;
                }
            }
        }
    }
};
} // namespace kvtest
