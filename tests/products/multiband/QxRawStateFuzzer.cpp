// libFuzzer target for Quorvex 7's raw host-state reader: any bytes a host hands back must leave
// the instance working, with every parameter finite and inside its range and the audio finite.

#include "QxProcessor.h"
#include "StateFuzzSupport.h"

#include <cstdint>

namespace
{
kvtest::StateFuzzProcess<QxProcessor> fuzz;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz.start (false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    kvtest::checkStateInput (*fuzz.processor, data, size); // a block as wide as its inputs
    return 0;
}
