// The reverb's processing path allocates nothing once prepared: neither through operator new
// nor through the framework allocator, with parameters moving every block, both switches,
// hall/plate switches, size and pattern changes and odd block sizes. This binary replaces the
// global operator new, so it holds nothing else.

#include "CountingNew.h"
#include "Hk7Processor.h"
#include "HkParamTable.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

TEST (Hk7Allocation, ProcessBlockAllocatesNothingAfterPrepare)
{
    // Logging at its most detailed level puts any per-block log lines on the path too.
    kvtest::writePrefs (Hk7Processor::productInfo.productName, { { "LogLevel", "5" } });
    std::unique_ptr<Hk7Processor> processor (Hk7Processor::create());

    for (double rate : { 48000.0, 96000.0, 44100.0 })
    {
        SCOPED_TRACE (rate);
        constexpr int maxBlock = 512;
        processor->prepareToPlay (rate, maxBlock);
        processor->setParamNormalized (HkParams::envEnable, 1.0f);
        processor->setParamNormalized (HkParams::duckEnable, 1.0f);
        processor->setParamNormalized (HkParams::wetDelaySync, 0.6f);

        juce::AudioBuffer<float> buffer (2, maxBlock);
        juce::Random random (1);
        const auto fill = [&] (int n) {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, 0.5f * (random.nextFloat() - 0.5f));
        };
        juce::MidiBuffer midi;
        for (int block = 0; block < 20; ++block)
        {
            fill (maxBlock);
            processor->processBlock (buffer, midi);
        }

        long newCalls = 0;
        int hookCalls = 0;
        {
            const kvtest::ScopedCountingHooks hooks;
            const kvtest::NewCounter counter;
            for (int block = 0; block < 600; ++block)
            {
                const int n = 1 + (block * 37) % maxBlock;
                fill (n);
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
                const float phase = (float) (block % 10) / 10.0f;
                for (int index : { (int) HkParams::lateDecay, (int) HkParams::ldHiScale, (int) HkParams::edHiGain,
                                   (int) HkParams::wetMix, (int) HkParams::width, (int) HkParams::diffusion,
                                   (int) HkParams::modDepth, (int) HkParams::duckThresh, (int) HkParams::envThresh,
                                   (int) HkParams::dryDelay })
                    processor->setParamNormalized (index, phase);
                if (block % 60 == 30)
                {
                    const float on = block % 120 == 30 ? 1.0f : 0.0f;
                    processor->setParamNormalized (HkParams::lateAlg, on);
                    processor->setParamNormalized (HkParams::lateSize, 1.0f - on);
                    processor->setParamNormalized (HkParams::reflType, on);
                    processor->setParamNormalized (HkParams::reflSize, on);
                    processor->setParamNormalized (HkParams::envEnable, on);
                    processor->setParamNormalized (HkParams::bypass, block == 270 ? 1.0f : 0.0f);
                }
                processor->processBlock (view, midi);
            }
            newCalls = counter.count();
            hookCalls = kvtest::hookCounts.allocs;
        }
        EXPECT_EQ (newCalls, 0);
        EXPECT_EQ (hookCalls, 0);
        processor->releaseResources();
    }
}
