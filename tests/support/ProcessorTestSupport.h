#pragma once
// Helpers of the products' in-process processor tests: the fixture that starts every test on a
// fresh log, instances started as the plug-in factory starts them, blocks of noise, bus
// layouts, and the legacy preset banks every product lists by the same rule.

#include "KvProcessor.h"
#include "KvProductIdentity.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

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
} // namespace kvtest
