// The limiter's processing path allocates nothing once prepared, neither through operator new
// nor through the framework allocator: every stage on (4x oversampling, true peak, loudness,
// dither with an Ultra shape), parameters moving every block, switches that cross-fade, and
// random block sizes. A factor change (a new limiter for the new rate), entering bypass and a
// loudness restart build new state by design and are left out. This binary replaces the
// global operator new, so it holds nothing else.

#include "CountingNew.h"
#include "LmParams.h"
#include "LmProcessor.h"
#include "TestSupport.h"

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
        long newCalls = 0;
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
            processor->processBlock (view, midi);
            newCalls += counter.count();
            hookCalls += kvtest::hookCounts.allocs;
        }
        EXPECT_EQ (newCalls, 0);
        EXPECT_EQ (hookCalls, 0);
    }
}
