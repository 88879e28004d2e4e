#pragma once
// Helpers of the products' in-process processor tests: the fixture that starts every test on a
// fresh log, instances started as the plug-in factory starts them, blocks of noise, bus
// layouts, and the legacy preset banks every product lists by the same rule.

#include "Fx.h"
#include "KvProcessor.h"
#include "KvfxC.h"
#include "KvProductIdentity.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace kvtest
{
/** Each test of Processor starts on a fresh log at info level, flushing every line, and leaves
    the module-wide logger as the process started it, so nothing reaches the next test. */
template <typename Processor>
class ProcessorTest : public testing::Test
{
protected:
    void SetUp() override { writePrefsForAFreshLog (Processor::productInfo.productName); }
    void TearDown() override { restoreLoggerSettings(); }
};

/** An instance built and started (init) as the plug-in factory does. */
template <typename Processor>
std::unique_ptr<Processor> startedProcessor()
{
    auto p = std::make_unique<Processor>();
    p->init();
    return p;
}

/** Uniform noise of peak 0.25, the same for the same seed. */
inline juce::AudioBuffer<float> noise (int channels, int n, int seed)
{
    juce::Random r (seed);
    juce::AudioBuffer<float> b (channels, n);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, 0.5f * (r.nextFloat() - 0.5f));
    return b;
}

/** One block through the host's entry point, without MIDI. */
inline void process (juce::AudioProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

inline juce::AudioProcessor::BusesLayout layoutOf (juce::AudioChannelSet in, juce::AudioChannelSet out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}

/** With a side-chain input bus between. */
inline juce::AudioProcessor::BusesLayout layoutOf (juce::AudioChannelSet in, juce::AudioChannelSet sc, juce::AudioChannelSet out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.inputBuses.add (sc);
    l.outputBuses.add (out);
    return l;
}

/** The banks of versions 5 and 6 of the product named "<family> 7" are listed only while they
    exist as files (a folder of that name is no bank), version 5's first. Leaves neither
    behind. */
inline void expectLegacyBanksListOnlyExistingFiles (KvProcessor& p, const juce::String& family)
{
    const juce::File v5 = getLocalAppDataMakerFolder().getChildFile (family + " 5 Presets.txt");
    const juce::File v6 = getUserProductFolder ((family + " 6").toRawUTF8()).getChildFile (family + " 6 Presets.txt");
    v5.deleteRecursively();
    v6.deleteRecursively();
    EXPECT_TRUE (p.getLegacyPresetFiles().isEmpty());

    ASSERT_TRUE (v6.create().wasOk());
    EXPECT_EQ (p.getLegacyPresetFiles(), juce::StringArray (v6.getFullPathName()));

    ASSERT_TRUE (v5.createDirectory().wasOk());
    EXPECT_EQ (p.getLegacyPresetFiles(), juce::StringArray (v6.getFullPathName()));

    ASSERT_TRUE (v5.deleteRecursively());
    ASSERT_TRUE (v5.create().wasOk());
    EXPECT_EQ (p.getLegacyPresetFiles(), juce::StringArray (v5.getFullPathName(), v6.getFullPathName()));
    v5.deleteFile();
    v6.deleteFile();
}

/** Sets host parameters by name from their display texts. */
inline void setParamTexts (juce::AudioProcessor& p, std::initializer_list<std::pair<const char*, const char*>> settings)
{
    for (auto [name, text] : settings)
    {
        juce::AudioProcessorParameter* found = nullptr;
        for (auto* param : p.getParameters())
            if (param->getName (256) == name)
                found = param;
        ASSERT_NE (found, nullptr) << name;
        found->setValueNotifyingHost (found->getValueForText (text));
    }
}

/** A graph whose states hold NaN and infinities (fed to it past the container's guard, as an
    overflow inside it would leave them) is clean after the container's reset: the processor,
    prepared and set up by the caller, plays on with finite output that carries the signal.
    Blocks of `block` samples, main and side-chain channels alike. */
inline void expectResetClearsAPoisonedGraph (KvProcessor& p, int block = 256)
{
    KvfxC* container = p.getEffect();
    ASSERT_NE (container, nullptr);
    Fx* graph = container->getEffect();
    ASSERT_NE (graph, nullptr);
    const KvfxContext* ctx = container->getContext();
    const int numIn = ctx->numIn + ctx->numSc;
    const int numOut = ctx->numOut;
    const int channels = juce::jmax (numIn, numOut, p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, block);
    juce::Random random (5);
    const auto fill = [&] (int b)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, 0.5f * (float) std::sin (0.03 * (i + b * block) + c) + 0.1f * (random.nextFloat() - 0.5f));
    };
    const int blocksPerSecond = (int) (ctx->sampleRate / (float) block);
    for (int b = 0; b < blocksPerSecond / 2; ++b)
    {
        fill (b);
        process (p, buffer);
    }

    constexpr float inf = std::numeric_limits<float>::infinity();
    const float bad[] { std::numeric_limits<float>::quiet_NaN(), inf, -inf };
    for (int b = 0; b < 8; ++b)
    {
        fill (b);
        for (int c = 0; c < channels; ++c)
            for (int i = c; i < block; i += 7)
                buffer.setSample (c, i, bad[(i + b) % 3]);
        std::vector<float*> in (buffer.getArrayOfWritePointers(), buffer.getArrayOfWritePointers() + channels);
        graph->processBlock (in.data(), in.data(), (uint64_t) block);
    }
    container->reset();
    const int guardResets = container->getNumNonFiniteResets();

    double energy[2] = {};
    for (int b = 0; b < blocksPerSecond; ++b)
    {
        fill (b);
        process (p, buffer);
        for (int c = 0; c < numOut; ++c)
            for (int i = 0; i < block; ++i)
            {
                const float v = buffer.getSample (c, i);
                ASSERT_TRUE (std::isfinite (v)) << "block " << b << " after the reset, channel " << c << ", sample " << i;
                if (b >= blocksPerSecond / 2)
                    energy[c % 2] += (double) v * v;
            }
    }
    EXPECT_EQ (container->getNumNonFiniteResets(), guardResets) << "the container's guard had to clear the graph again";
    for (int c = 0; c < juce::jmin (numOut, 2); ++c)
        EXPECT_GT (energy[c], 1e-3) << "the signal is back on channel " << c;
}
} // namespace kvtest
