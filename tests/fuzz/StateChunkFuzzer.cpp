// libFuzzer target for the host-state reader: any bytes a host hands back must leave the
// instance working, with every parameter finite and inside its range.

#include "StateFuzzSupport.h"
#include "TpProcessor.h"

#include <cstdint>

namespace
{
kvtest::StateFuzzProcess<TpProcessor> fuzz;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz.start (true); // JUCE's XML parser asserts on odd names
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    kvtest::checkStateInput (*fuzz.processor, data, size, 4, 2);
    return 0;
}
