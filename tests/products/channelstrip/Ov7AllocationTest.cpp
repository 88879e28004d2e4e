// The channel strip's processing path allocates nothing once prepared: neither through
// operator new nor through the framework allocator, with every module on (the tube too),
// parameters moving every block, switches that cross-fade, and slot-order changes. This binary
// replaces the global operator new, so it holds nothing else.

#include "AllocationTestSupport.h"
#include "Ov7ParamTable.h"
#include "Ov7Processor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace
{
const bool tubeTablesNamed = setenv ("KV_COMMON_DATA_DIR", KV_TEST_COMMON_DATA_DIR, 0) == 0;
} // namespace

TEST (Ov7Allocation, ProcessBlockAllocatesNothingAfterPrepare)
{
    ASSERT_TRUE (tubeTablesNamed);
    // Logging at its most detailed level puts any per-block log lines on the path too.
    kvtest::writePrefs (Ov7Processor::productInfo.productName, { { "LogLevel", "5" } });
    auto processor = std::make_unique<Ov7Processor>();
    processor->init();

    kvtest::ProcessorAllocationRun run;
    run.rates = { 48000.0, 32000.0, 96000.0 }; // at, below and above a table rate
    run.channels = 0;
    run.setUp = [&] (double)
    {
        for (int index : { Ov7Params::limiterEnable, Ov7Params::gateEnable, Ov7Params::compEnable,
                           Ov7Params::transEnable, Ov7Params::tubeEnable })
            processor->setParamNormalized (index, 1.0f);
    };
    run.moveParameters = [&] (int block, float phase)
    {
        processor->setParamNormalized (2, phase);                             // output gain
        processor->setParamNormalized (Ov7Params::eqBandParam (1, 5), phase); // EQ2 gain
        processor->setParamNormalized (Ov7Params::eqBandParam (2, 3), phase); // EQ3 freq
        processor->setParamNormalized (Ov7Params::firstGate + 2, phase);      // gate threshold
        processor->setParamNormalized (Ov7Params::firstComp + 3, phase);      // comp ratio
        processor->setParamNormalized (113, phase);                           // tube drive
        if (block % 50 == 25)
        {
            processor->setParamNormalized (114, block % 100 == 25 ? 1.0f : 0.0f); // tube type
            processor->setParamNormalized (3, block % 100 == 25 ? 0.0f : 1.0f);   // EQ enable
            processor->setParamNormalized (Ov7Params::polarity, block % 100 == 25 ? 1.0f : 0.0f);
        }
        if (block == 150) // another slot order
            for (int s = 0; s < Ov7Params::numSlots; ++s)
                processor->setParamNormalized (Ov7Params::firstSlot + s,
                                               (float) ((s + 2) % Ov7Params::numSlots) / 4.0f);
    };
    kvtest::expectProcessingAllocatesNothing (*processor, run);
}
