// The limiter's processing path allocates and frees nothing once prepared: not through
// operator new, the framework allocator or malloc (libebur128's own allocations go there).
// Every stage on (4x oversampling, true peak, loudness, dither with an Ultra shape), parameters
// moving every block, switches that cross-fade, random block sizes; then factor changes and
// loudness restarts (entering bypass, an effect reset and transport loops), which use what was
// built ahead of time. This binary replaces the global operator new and malloc, so it holds
// nothing else.

#include "CountingMalloc.h"
#include "CountingNew.h"
#include "KvLmC.h"
#include "LmFx.h"
#include "LmParams.h"
#include "LmProcessor.h"
#include "TestSupport.h"
#include "UpsampledFx.h"

#include <gtest/gtest.h>

#include <memory>

TEST (LmAllocation, ProcessBlockAllocatesNothingAfterPrepare)
{
    // Logging at its most detailed level puts any per-block log lines on the path too.
    kvtest::writePrefs (LmProcessor::productInfo.productName, { { "LogLevel", "5" } });
    auto processor = std::make_unique<LmProcessor>();
    processor->init();

    for (double rate : { 48000.0, 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        constexpr int maxBlock = 1024;
        processor->prepareToPlay (rate, maxBlock);
        using namespace LmParams;
        for (const auto& [index, value] : std::vector<std::pair<int, float>> {
                 { upsampleFactor, 2.0f }, { truePeakEnable, 1.0f }, { loudEnable, 1.0f }, { ditherEnable, 1.0f },
                 { noiseShape, 8.0f }, { autoRelease, 1.0f }, { threshold, -12.0f } })
            processor->setParamValue (index, value);

        juce::AudioBuffer<float> buffer (2, maxBlock);
        juce::Random random (1);
        const auto fill = [&] (int n) {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, 0.9f * (random.nextFloat() - 0.5f));
        };
        juce::MidiBuffer midi;
        for (int block = 0; block < 20; ++block) // the factor switch and the first ramps
        {
            fill (maxBlock);
            processor->processBlock (buffer, midi);
        }

        // Counted around the processing calls only: a host's parameter writes (latency updates
        // reach JUCE's listeners) are not the audio path.
        long newCalls = 0, mallocCalls = 0;
        int hookCalls = 0;
        for (int block = 0; block < 400; ++block)
        {
            const int n = 1 + (block * 137) % maxBlock;
            fill (n);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
            const float phase = (float) (block % 10) / 10.0f;
            for (int index : { threshold, release, ceiling, inputGain, loudTarget, truePeakTarget, integratedLoudness })
                processor->setParamNormalized (index, phase);
            if (block % 40 == 20)
            {
                const bool odd = block % 80 == 20;
                processor->setParamNormalized (limiterEnable, odd ? 0.0f : 1.0f);
                processor->setParamNormalized (truePeakEnable, odd ? 0.0f : 1.0f);
                processor->setParamNormalized (autoRelease, odd ? 0.0f : 1.0f);
                processor->setParamNormalized (muteDither, odd ? 1.0f : 0.0f);
                processor->setParamNormalized (ditherEnable, odd ? 0.0f : 1.0f);
                processor->setParamNormalized (loudSync, odd ? 0.0f : 1.0f);
                processor->setParamNormalized (overflow, odd ? 1.0f : 0.0f);
                processor->setParamValue (noiseShape, (float) (block / 40 % 12));
                processor->setParamValue (bits, odd ? 24.0f : 8.0f);
            }
            const kvtest::ScopedCountingHooks hooks;
            const kvtest::NewCounter counter;
            const kvtest::MallocCounter mallocs;
            processor->processBlock (view, midi);
            newCalls += counter.count();
            hookCalls += kvtest::hookCounts.allocs;
            mallocCalls += mallocs.allocations() + mallocs.frees();
        }
        EXPECT_EQ (newCalls, 0);
        EXPECT_EQ (hookCalls, 0);
        EXPECT_EQ (mallocCalls, 0);
    }
}

namespace
{
/** A playing transport that a test moves and loops. */
class LoopingPlayHead : public juce::AudioPlayHead
{
public:
    int64_t position = 0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (position);
        info.setTimeInSeconds ((double) position / 48000.0);
        info.setIsPlaying (true);
        return info;
    }
};
} // namespace

TEST (LmAllocation, FactorChangesAndLoudnessRestartsAllocateNothing)
{
    kvtest::writePrefs (LmProcessor::productInfo.productName, { { "LogLevel", "5" } });
    auto processor = std::make_unique<LmProcessor>();
    processor->init();
    LoopingPlayHead head;
    processor->setPlayHead (&head);

    for (double rate : { 48000.0, 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        constexpr int maxBlock = 1024;
        processor->prepareToPlay (rate, maxBlock);
        using namespace LmParams;
        for (const auto& [index, value] : std::vector<std::pair<int, float>> {
                 { truePeakEnable, 1.0f }, { loudEnable, 1.0f }, { loudSync, 1.0f }, { ditherEnable, 1.0f },
                 { noiseShape, 8.0f }, { autoRelease, 1.0f }, { threshold, -12.0f } })
            processor->setParamValue (index, value);
        auto* container = dynamic_cast<KvLmC*> (processor->getEffect());
        ASSERT_NE (container, nullptr);
        LmFx* graph = container->getGraph();
        ASSERT_NE (graph, nullptr);
        const int32_t restartsBefore = graph->getResetCount();

        juce::AudioBuffer<float> buffer (2, maxBlock);
        juce::Random random (2);
        juce::MidiBuffer midi;
        long newCalls = 0, hookCalls = 0, mallocCalls = 0;
        int factorsSeen = 0, resets = 0;
        // Counted from the first block after prepare: it applies the settings above.
        for (int block = 0; block < 720; ++block)
        {
            const int n = 1 + (block * 137) % maxBlock;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, 0.9f * (random.nextFloat() - 0.5f));
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);

            // The host's side, not counted.
            if (block % 45 == 10)
                processor->setParamValue (upsampleFactor, (float) (block / 45 % 4));
            if (block % 120 == 60 || block % 120 == 70)
                processor->setParamValue (bypass, block % 120 == 60 ? 1.0f : 0.0f);
            if (block % 37 == 36)
                head.position = 0; // the transport loops back
            const bool resetHere = block % 90 == 80;

            const kvtest::ScopedCountingHooks hooks;
            const kvtest::NewCounter counter;
            const kvtest::MallocCounter mallocs;
            if (resetHere)
            {
                // An effect reset on the audio thread (hosts reset on it too).
                graph->reset();
                ++resets;
            }
            processor->processBlock (view, midi);
            newCalls += counter.count();
            hookCalls += kvtest::hookCounts.allocs;
            mallocCalls += mallocs.allocations() + mallocs.frees();

            head.position += n;
            factorsSeen |= 1 << graph->getWrapper()->getFactorIndex();
        }
        EXPECT_EQ (newCalls, 0);
        EXPECT_EQ (hookCalls, 0);
        EXPECT_EQ (mallocCalls, 0);
        EXPECT_EQ (factorsSeen, 0xf) << "every factor was switched to";
        EXPECT_EQ (resets, 8);
        // 19 loops, 6 bypass entries and 8 resets: not every one finds audio measured since the
        // previous restart (bypassed, or the state for it not made yet), but many do.
        EXPECT_GT (graph->getResetCount() - restartsBefore, 10);
    }
    processor->setPlayHead (nullptr);
}
