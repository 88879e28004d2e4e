// The limiter's processing path allocates and frees nothing once prepared: not through
// operator new, the framework allocator or malloc (libebur128's own allocations go there).
// Every stage on (4x oversampling, true peak, loudness, dither with an Ultra shape), parameters
// moving every block, switches that cross-fade, random block sizes; then factor changes and
// loudness restarts (entering bypass, an effect reset and transport loops), which use what was
// built ahead of time. This binary replaces the global operator new and malloc, so it holds
// nothing else.

#include "AllocationTestSupport.h"
#include "CountingMalloc.h"
#include "KvLmC.h"
#include "LmFx.h"
#include "LmParams.h"
#include "LmProcessor.h"
#include "LoudnessStateKeeper.h"
#include "UpsampledFx.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
/** Also counts malloc and free: libebur128 allocates there. */
class WindowWithMalloc : public kvtest::AllocationWindow
{
public:
    struct Counts : AllocationWindow::Counts
    {
        long mallocCalls = 0;
    };

    void addTo (Counts& counts) const
    {
        AllocationWindow::addTo (counts);
        counts.mallocCalls += mallocs.allocations() + mallocs.frees();
    }

    static void expectNone (const Counts& counts)
    {
        AllocationWindow::expectNone (counts);
        EXPECT_EQ (counts.mallocCalls, 0);
    }

private:
    const kvtest::MallocCounter mallocs;
};
} // namespace

TEST (LmAllocation, ProcessBlockAllocatesNothingAfterPrepare)
{
    // Logging at its most detailed level puts any per-block log lines on the path too.
    kvtest::writePrefs (LmProcessor::productInfo.productName, { { "LogLevel", "5" } });
    auto processor = std::make_unique<LmProcessor>();
    processor->init();
    using namespace LmParams;

    kvtest::ProcessorAllocationRun run;
    run.rates = { 48000.0, 44100.0, 96000.0 };
    run.maxBlock = 1024;
    run.level = 0.9f;
    run.blocks = 400;
    run.blockStride = 137;
    // Counted around the processing calls only: a host's parameter writes (latency updates
    // reach JUCE's listeners) are not the audio path.
    run.countProcessingOnly = true;
    run.releaseAfterEachRate = false;
    run.setUp = [&] (double) {
        for (const auto& [index, value] : std::vector<std::pair<int, float>> {
                 { upsampleFactor, 2.0f }, { truePeakEnable, 1.0f }, { loudEnable, 1.0f }, { ditherEnable, 1.0f },
                 { noiseShape, 8.0f }, { autoRelease, 1.0f }, { threshold, -12.0f } })
            processor->setParamValue (index, value);
    };
    run.moveParameters = [&] (int block, float phase) {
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
    };
    kvtest::expectProcessingAllocatesNothing<WindowWithMalloc> (*processor, run);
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

        kvtest::NoiseBlocks noise (2, maxBlock, 0.9f, 2);
        juce::MidiBuffer midi;
        WindowWithMalloc::Counts counts;
        int factorsSeen = 0, resets = 0;
        // Counted from the first block after prepare: it applies the settings above.
        for (int block = 0; block < 720; ++block)
        {
            const int n = 1 + (block * 137) % maxBlock;
            juce::AudioBuffer<float> view = noise.next (n);

            // The host's side, not counted.
            if (block % 45 == 10)
                processor->setParamValue (upsampleFactor, (float) (block / 45 % 4));
            if (block % 120 == 60 || block % 120 == 70)
                processor->setParamValue (bypass, block % 120 == 60 ? 1.0f : 0.0f);
            if (block % 37 == 36)
                head.position = 0; // the transport loops back
            // The keeper's own thread may be starved on a loaded machine; making the spare here
            // keeps the number of restarts below from depending on the scheduler.
            graph->getLoudnessKeeper()->service();
            const bool resetHere = block % 90 == 80;

            const WindowWithMalloc window;
            if (resetHere)
            {
                // An effect reset on the audio thread (hosts reset on it too).
                graph->reset();
                ++resets;
            }
            processor->processBlock (view, midi);
            window.addTo (counts);

            head.position += n;
            factorsSeen |= 1 << graph->getWrapper()->getFactorIndex();
        }
        WindowWithMalloc::expectNone (counts);
        EXPECT_EQ (factorsSeen, 0xf) << "every factor was switched to";
        EXPECT_EQ (resets, 8);
        // 19 loops, 6 bypass entries and 8 resets: not every one finds audio measured since the
        // previous restart (bypassed), but many do.
        EXPECT_GT (graph->getResetCount() - restartsBefore, 10);
    }
    processor->setPlayHead (nullptr);
}
