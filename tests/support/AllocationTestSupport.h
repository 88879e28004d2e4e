#pragma once
// The allocation tests' shared parts: the counted window, blocks of noise, and the run every
// product's processor goes through (prepare at each rate, warm up, then blocks of odd sizes
// with the host moving parameters, counting what is allocated). Link CountingNew.cpp.

#include "CountingNew.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>
#include <vector>

namespace kvtest
{
/** Counts operator new and the framework allocator from its construction to its destruction. */
class AllocationWindow
{
public:
    struct Counts
    {
        long newCalls = 0;
        long hookCalls = 0;
    };

    /** What was counted so far, added to counts. */
    void addTo (Counts& counts) const
    {
        counts.newCalls += counter.count();
        counts.hookCalls += hookCounts.allocs;
    }

    static void expectNone (const Counts& counts)
    {
        EXPECT_EQ (counts.newCalls, 0);
        EXPECT_EQ (counts.hookCalls, 0);
    }

private:
    const ScopedCountingHooks hooks;
    const NewCounter counter;
};

/** Uniform noise of the given peak (times 0.5) in a buffer made once, the same run for the same
    seed; each block fills its first n samples of every channel. */
class NoiseBlocks
{
public:
    NoiseBlocks (int channels, int maxBlock, float level, int seed) : buffer (channels, maxBlock), level (level), random (seed) {}

    /** The whole buffer, its first n samples new. */
    juce::AudioBuffer<float>& fill (int n)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, level * (random.nextFloat() - 0.5f));
        return buffer;
    }

    /** n new samples, as a block of n over the buffer. */
    juce::AudioBuffer<float> next (int n)
    {
        fill (n);
        return juce::AudioBuffer<float> (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
    }

private:
    juce::AudioBuffer<float> buffer;
    float level;
    juce::Random random;
};

/** How a processor is run for counting. */
struct ProcessorAllocationRun
{
    std::vector<double> rates;
    int maxBlock = 512;
    int channels = 2; // 0: as many as the prepared processor has inputs
    float level = 0.5f;
    int blocks = 300; // counted; block k has 1 + (k * blockStride) % maxBlock samples
    int blockStride = 37;
    // Off: the window spans all counted blocks, the host's parameter writes included. On: it
    // opens around each processing call only.
    bool countProcessingOnly = false;
    bool releaseAfterEachRate = true;
    std::function<void (double rate)> setUp;                  // after prepareToPlay, before the warm-up
    std::function<void (double rate)> beforeCounting;         // after the warm-up
    std::function<void (int block, float phase)> moveParameters; // before each counted block; phase steps 0 .. 0.9
    std::function<void (double rate)> afterCounting;          // after the counts were checked
};

/** Per rate: prepare, set up, 20 full blocks that finish the first ramps and fades, then the
    counted blocks; every count must stay zero. Window may count more (and check it). */
template <typename Window = AllocationWindow>
void expectProcessingAllocatesNothing (juce::AudioProcessor& processor, const ProcessorAllocationRun& run)
{
    for (double rate : run.rates)
    {
        SCOPED_TRACE (rate);
        processor.prepareToPlay (rate, run.maxBlock);
        if (run.setUp)
            run.setUp (rate);
        if (testing::Test::HasFatalFailure())
            return;

        NoiseBlocks noise (run.channels > 0 ? run.channels : processor.getTotalNumInputChannels(), run.maxBlock, run.level, 1);
        juce::MidiBuffer midi;
        for (int block = 0; block < 20; ++block)
            processor.processBlock (noise.fill (run.maxBlock), midi);
        if (run.beforeCounting)
            run.beforeCounting (rate);
        if (testing::Test::HasFatalFailure())
            return;

        typename Window::Counts counts;
        {
            std::optional<Window> whole;
            if (! run.countProcessingOnly)
                whole.emplace();
            for (int block = 0; block < run.blocks; ++block)
            {
                const int n = 1 + (block * run.blockStride) % run.maxBlock;
                juce::AudioBuffer<float> view = noise.next (n);
                if (run.moveParameters)
                    run.moveParameters (block, (float) (block % 10) / 10.0f);
                if (run.countProcessingOnly)
                {
                    const Window window;
                    processor.processBlock (view, midi);
                    window.addTo (counts);
                }
                else
                {
                    processor.processBlock (view, midi);
                }
            }
            if (whole)
                whole->addTo (counts);
        }
        Window::expectNone (counts);
        if (run.afterCounting)
            run.afterCounting (rate);
        if (run.releaseAfterEachRate)
            processor.releaseResources();
    }
}
} // namespace kvtest
