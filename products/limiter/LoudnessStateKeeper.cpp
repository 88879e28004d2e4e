#include "LoudnessStateKeeper.h"

#include <chrono>
#include <thread>

namespace
{
constexpr int destructorStopMs = 1000;
std::atomic<LoudnessStateKeeper::ServiceHook> serviceHook { nullptr };
} // namespace

LoudnessStateKeeper::LoudnessStateKeeper (unsigned channels, unsigned long sampleRate, int stateMode)
    : numChannels (channels), rate (sampleRate), mode (stateMode)
{
    // A step exchanges this object's slots and frees states; left running past a stop, it would
    // do so on what the destructor frees.
    detachOnTimeout = false;
}

LoudnessStateKeeper::~LoudnessStateKeeper()
{
    // run() must have returned before anything here goes: the stop waits for a late step.
    stop (destructorStopMs);
    for (auto& slot : retired)
        if (ebur128_state* st = slot.exchange (nullptr))
            ebur128_destroy (&st);
    if (ebur128_state* st = spare.exchange (nullptr))
        ebur128_destroy (&st);
}

ebur128_state* LoudnessStateKeeper::takeSpare()
{
    return spare.exchange (nullptr, std::memory_order_acq_rel);
}

bool LoudnessStateKeeper::retire (ebur128_state* state)
{
    for (auto& slot : retired)
    {
        ebur128_state* empty = nullptr;
        if (slot.compare_exchange_strong (empty, state, std::memory_order_acq_rel))
            return true;
    }
    return false;
}

void LoudnessStateKeeper::setServiceHook (ServiceHook hook)
{
    serviceHook.store (hook);
}

void LoudnessStateKeeper::service()
{
    if (ServiceHook hook = serviceHook.load())
        hook (*this);
    for (auto& slot : retired)
        if (ebur128_state* st = slot.exchange (nullptr, std::memory_order_acq_rel))
            ebur128_destroy (&st);
    if (spare.load (std::memory_order_acquire) != nullptr)
        return;
    ebur128_state* fresh = ebur128_init (numChannels, rate, mode);
    ebur128_state* none = nullptr;
    // Another caller may have made one meanwhile.
    if (fresh != nullptr && ! spare.compare_exchange_strong (none, fresh, std::memory_order_acq_rel))
        ebur128_destroy (&fresh);
}

void LoudnessStateKeeper::run()
{
    while (! shouldStop())
    {
        service();
        std::this_thread::sleep_for (std::chrono::milliseconds (pollMs));
    }
}
