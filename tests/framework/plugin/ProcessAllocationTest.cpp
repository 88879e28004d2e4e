// Counts heap allocations on the processing path: after prepareToPlay, processBlock (with
// parameter changes arriving between blocks) must never allocate. This binary replaces the
// global operator new, so it holds nothing else.

#include "CountingNew.h"
#include "KvProcessor.h"
#include "TestSupport.h"
#include "TpProcessor.h"
#include "TpfxC.h"

#include <gtest/gtest.h>

TEST (ProcessAllocation, ProcessBlockAllocatesNothingAfterPrepare)
{
    // Logging at its most detailed level puts the per-block log lines on the path too.
    kvtest::writePrefs (TpProcessor::productInfo.productName, { { "LogLevel", "5" } });
    auto processor = std::make_unique<TpProcessor>();
    processor->init();
    constexpr int maxBlock = 512;
    processor->prepareToPlay (48000.0, maxBlock);

    juce::AudioBuffer<float> buffer (processor->getTotalNumInputChannels(), maxBlock);
    juce::MidiBuffer midi;
    buffer.clear();
    processor->processBlock (buffer, midi); // the zero buffer reaches its size here

    long seen = 0;
    {
        kvtest::NewCounter window;
        for (int block = 0; block < 200; ++block)
        {
            const int n = 1 + (block * 37) % maxBlock;
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
            processor->setParamNormalized (TpfxC::outGainIndex, (float) (block % 10) / 10.0f);
            processor->setParamNormalized (TpfxC::toneFreqIndex, (float) (block % 7) / 7.0f);
            processor->getParameters()[TpfxC::keyMixIndex]->setValue ((float) (block % 3) / 3.0f);
            processor->processBlock (view, midi);
        }
        seen = window.count();
    }
    EXPECT_EQ (seen, 0);
    processor->releaseResources();
}
