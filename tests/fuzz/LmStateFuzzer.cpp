// libFuzzer target for the limiter's raw host-state reader: any bytes a host hands back must
// leave the instance working, with every parameter finite and inside its range.

#include "LmProcessor.h"
#include "StateFuzzSupport.h"

#include <cstdint>

namespace
{
kvtest::StateFuzzProcess<LmProcessor> fuzz;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz.start (true); // latency reports off the message thread assert
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    kvtest::checkStateInput (*fuzz.processor, data, size, 2, 2);
    return 0;
}
