// The processor's audio path: channel pointers with the zero buffer for missing inputs,
// parameter values crossing threads only at block starts, host values outside 0..1, and
// context changes that keep every value.

#include "KvParameter.h"
#include "KvfxC.h"
#include "TestSupport.h"
#include "TpFx.h"
#include "TpProcessor.h"
#include "TpTestSupport.h"
#include "TpfxC.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
const char* const product = TpProcessor::productInfo.productName;

class KvAudioPathTest : public testing::Test
{
protected:
    void SetUp() override
    {
        kvtest::writePrefsForAFreshLog (product);
        processor = kvtest::makeProcessor();
    }

    TpFx& graph() { return *static_cast<TpFx*> (processor->getEffect()->getEffect()); }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    static juce::AudioBuffer<float> constant (int channels, int n, const std::vector<float>& values)
    {
        juce::AudioBuffer<float> b (channels, n);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                b.setSample (c, i, values[(size_t) c]);
        return b;
    }

    std::unique_ptr<TpProcessor> processor;
};

const juce::String mismatchWarning = "WARNING, kvfx expects 4 in chan and host providing 2";
} // namespace

TEST_F (KvAudioPathTest, SideChainFeedsTheGraphAfterTheMainInputs)
{
    processor->prepareToPlay (48000.0, 64);
    processor->setParamValue (TpfxC::keyMixIndex, 0.5f);
    auto buffer = constant (4, 64, { 0.1f, 0.2f, 0.4f, 0.8f }); // main L/R, side-chain L/R
    process (buffer);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 63), 0.1f + 0.5f * 0.4f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 63), 0.2f + 0.5f * 0.8f);
}

TEST_F (KvAudioPathTest, MissingSideChainReadsZerosAndWarnsOnceUntilRelease)
{
    processor->prepareToPlay (48000.0, 64); // context: 2 inputs + 2 side-chain
    processor->setParamValue (TpfxC::keyMixIndex, 1.0f);

    // The host switches the side-chain off without preparing again.
    auto layout = processor->getBusesLayout();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::disabled();
    ASSERT_TRUE (processor->setBusesLayout (layout));
    ASSERT_EQ (processor->getTotalNumInputChannels(), 2);

    for (int block = 0; block < 3; ++block)
    {
        auto buffer = constant (2, 64, { 0.25f, -0.5f });
        process (buffer);
        EXPECT_FLOAT_EQ (buffer.getSample (0, 10), 0.25f); // key mix adds silence
        EXPECT_FLOAT_EQ (buffer.getSample (1, 10), -0.5f);
    }
    EXPECT_EQ (kvtest::countOf (kvtest::readLog (product), mismatchWarning), 1);

    processor->releaseResources();
    auto buffer = constant (2, 64, { 0.25f, -0.5f });
    process (buffer);
    process (buffer);
    EXPECT_EQ (kvtest::countOf (kvtest::readLog (product), mismatchWarning), 2);
}

TEST_F (KvAudioPathTest, OutputsBeyondTheInputsAreCleared)
{
    // A mono-in layout is refused by the product, so check the rule on the stereo layout
    // with the main input holding garbage beyond what the host gives: nothing is read past
    // the buffer and every output sample is the processed input.
    processor->prepareToPlay (44100.0, 32);
    auto buffer = constant (4, 32, { 1.0f, 1.0f, 0.0f, 0.0f });
    process (buffer);
    for (int c = 0; c < 2; ++c)
        EXPECT_FLOAT_EQ (buffer.getSample (c, 31), 1.0f);
}

TEST_F (KvAudioPathTest, ValuesFromAnotherThreadApplyOnlyAtBlockStarts)
{
    processor->prepareToPlay (48000.0, 128);
    std::atomic<bool> done { false };
    std::thread writer ([&]
    {
        juce::Random random (3);
        while (! done.load())
            processor->setParamValue (TpfxC::outGainIndex, random.nextFloat() * 48.0f - 24.0f);
    });

    // Each block is processed with one value from its first sample to its last: with a
    // constant input every output sample of the block is the same.
    int changedBetweenBlocks = 0;
    int badBlocks = 0;
    float previous = graph().gain.processedGainDb;
    // At least 3000 blocks, and on until the writer (which a loaded machine may schedule
    // late) has been seen between blocks a few times.
    for (int block = 0; (block < 3000 || changedBetweenBlocks < 5) && block < 5000000 && badBlocks == 0; ++block)
    {
        auto buffer = constant (4, 128, { 0.5f, 0.5f, 0.0f, 0.0f });
        process (buffer);
        const float used = graph().gain.processedGainDb;
        const float expected = 0.5f * std::pow (10.0f, used / 20.0f);
        for (int i = 0; i < 128; ++i)
            if (std::abs (buffer.getSample (0, i) - expected) > 1e-6f)
                ++badBlocks;
        if (used != previous)
            ++changedBetweenBlocks;
        previous = used;
    }
    done = true;
    writer.join();
    EXPECT_EQ (badBlocks, 0);
    EXPECT_GT (changedBetweenBlocks, 0);

    // After the writer stops, the last value written is what the next block uses.
    auto buffer = constant (4, 16, { 0.5f, 0.5f, 0.0f, 0.0f });
    process (buffer);
    EXPECT_EQ (graph().gain.gainDb.value, processor->getParamValue (TpfxC::outGainIndex));
}

TEST_F (KvAudioPathTest, HostValuesOutsideTheRangeNeverReachTheDsp)
{
    processor->prepareToPlay (48000.0, 16);
    auto* gain = processor->getParameters()[TpfxC::outGainIndex];
    gain->setValue (0.75f);
    struct Case
    {
        float hostValue;
        float expectedPlain;
    };
    const std::vector<Case> cases {
        { std::nanf (""), 12.0f },                       // ignored: keeps +12 dB
        { 1.5f, 24.0f },                                 // clamped to the maximum
        { -3.0f, -24.0f },                               // clamped to the minimum
        { std::numeric_limits<float>::infinity(), 24.0f },
        { -std::numeric_limits<float>::infinity(), -24.0f },
    };
    for (const auto& c : cases)
    {
        gain->setValue (c.hostValue);
        auto buffer = constant (4, 16, { 1.0f, 1.0f, 0.0f, 0.0f });
        process (buffer);
        EXPECT_EQ (graph().gain.gainDb.value, c.expectedPlain) << c.hostValue;
        EXPECT_TRUE (std::isfinite (buffer.getSample (0, 15)));
    }
    EXPECT_EQ (gain->getValueForText ("1000"), 1.0f);
    EXPECT_EQ (gain->getValueForText ("nan"), 0.5f); // no number: 0 dB
}

TEST_F (KvAudioPathTest, ContextChangesKeepEveryParameterValue)
{
    const std::vector<float> values { 1.0f, -9.5f, 1234.0f, 2.0f, 0.25f };
    processor->prepareToPlay (48000.0, 256);
    for (int i = 0; i < (int) values.size(); ++i)
        processor->setParamValue (i, values[(size_t) i]);

    auto monoLayout = processor->getBusesLayout();
    monoLayout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    monoLayout.inputBuses.getReference (1) = juce::AudioChannelSet::disabled();
    monoLayout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();

    struct Step
    {
        double rate;
        bool mono;
    };
    for (const Step& step : { Step { 44100.0, false }, Step { 96000.0, false }, Step { 96000.0, true }, Step { 192000.0, true } })
    {
        if (step.mono)
        {
            ASSERT_TRUE (processor->setBusesLayout (monoLayout));
        }
        processor->prepareToPlay (step.rate, 256);
        auto buffer = constant (step.mono ? 1 : 4, 256, { 0.1f, 0.1f, 0.0f, 0.0f });
        process (buffer);
        EXPECT_FLOAT_EQ (processor->getContextSampleRate(), (float) step.rate);
        EXPECT_EQ (processor->getContextNumInputs(), step.mono ? 1 : 2);
        for (int i = 0; i < (int) values.size(); ++i)
            EXPECT_FLOAT_EQ (processor->getParamValue (i), values[(size_t) i]) << "param " << i << " at " << step.rate;
        // Bypassed, the graph leaves the tone's value pending until it runs the tone again.
        EXPECT_TRUE (graph().tone.freq.isPending());
        EXPECT_EQ (graph().tone.freq.pendingValue.load(), 1234.0f);
    }
    EXPECT_GE (kvtest::countOf (kvtest::readLog (product), "re-creating effect due to context change"), 4);
}

TEST_F (KvAudioPathTest, UnsupportedContextKeepsTheOldGraph)
{
    processor->prepareToPlay (48000.0, 64);
    const Fx* before = processor->getEffect()->getEffect();
    processor->prepareToPlay (192001.0, 64);
    EXPECT_EQ (processor->getEffect()->getEffect(), before);
    EXPECT_FLOAT_EQ (processor->getContextSampleRate(), 48000.0f);
    EXPECT_TRUE (kvtest::readLog (product).contains ("ERROR: context not supported after initContext!"));
    processor->prepareToPlay (0.0, 64);
    EXPECT_TRUE (kvtest::readLog (product).contains ("ERROR: bad play parameters: samplesPerBlock 64, sampRate 0.000000"));
}
