#pragma once
// Helpers for tests that run the test product in process (they link kv_testproduct_core).

#include "TpProcessor.h"

#include <memory>

namespace kvtest
{
/** A test-product instance started as the plug-in factory starts it. */
inline std::unique_ptr<TpProcessor> makeProcessor (const KvProductInfo& info = TpProcessor::productInfo)
{
    auto p = std::make_unique<TpProcessor> (new TpProcessorConfig(), info);
    p->init();
    return p;
}
} // namespace kvtest
