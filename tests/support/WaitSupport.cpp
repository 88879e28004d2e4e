#include "WaitSupport.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace kvtest
{
bool messagesUntil (const std::function<bool()>& condition)
{
    const auto limit = std::chrono::steady_clock::now() + patience;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

bool deliverPendingMessages()
{
    // A marker goes behind what is queued; a few rounds also deliver what those messages post.
    for (int round = 0; round < 3; ++round)
    {
        const auto delivered = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        if (! messagesUntil ([&] { return delivered->load(); }))
            return false;
    }
    return true;
}
} // namespace kvtest
