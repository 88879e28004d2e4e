// The reverb's processing path allocates nothing once prepared: neither through operator new
// nor through the framework allocator, with parameters moving every block, both switches,
// hall/plate switches, size and pattern changes and odd block sizes. This binary replaces the
// global operator new, so it holds nothing else.

#include "AllocationTestSupport.h"
#include "Hk7Processor.h"
#include "HkParamTable.h"

#include <gtest/gtest.h>

#include <memory>

TEST (Hk7Allocation, ProcessBlockAllocatesNothingAfterPrepare)
{
    // Logging at its most detailed level puts any per-block log lines on the path too.
    kvtest::writePrefs (Hk7Processor::productInfo.productName, { { "LogLevel", "5" } });
    std::unique_ptr<Hk7Processor> processor (Hk7Processor::create());

    kvtest::ProcessorAllocationRun run;
    run.rates = { 48000.0, 96000.0, 44100.0 };
    run.blocks = 600;
    run.setUp = [&] (double) {
        processor->setParamNormalized (HkParams::envEnable, 1.0f);
        processor->setParamNormalized (HkParams::duckEnable, 1.0f);
        processor->setParamNormalized (HkParams::wetDelaySync, 0.6f);
    };
    run.moveParameters = [&] (int block, float phase) {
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
    };
    kvtest::expectProcessingAllocatesNothing (*processor, run);
}
