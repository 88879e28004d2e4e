// Counts heap allocations on the processing path: after prepareToPlay, processBlock (with
// parameter changes arriving between blocks) must never allocate. This binary replaces the
// global operator new, so it holds nothing else.

#include "KvProcessor.h"
#include "TestSupport.h"
#include "TpProcessor.h"
#include "TpfxC.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<bool> counting { false };
std::atomic<long> allocations { 0 };

void* countedAlloc (std::size_t size)
{
    if (counting.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

struct CountingWindow
{
    CountingWindow()
    {
        allocations = 0;
        counting = true;
    }
    ~CountingWindow() { counting = false; }
    long count() const { return allocations.load(); }
};
} // namespace

void* operator new (std::size_t size) { return countedAlloc (size); }
void* operator new[] (std::size_t size) { return countedAlloc (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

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
        CountingWindow window;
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
