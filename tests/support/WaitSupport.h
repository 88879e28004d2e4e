#pragma once
// Waits for a result another thread (or the message loop) brings about. A wait ends as soon
// as the result is there; its bound is reached only when the code under test is broken, so
// it is generous: the suite runs on loaded two-core machines and under sanitizers, where a
// worker may take many times what it takes on an idle one.

#include <chrono>
#include <functional>
#include <thread>

namespace kvtest
{
/** How long a test waits for a result before it gives up. */
inline constexpr std::chrono::seconds patience { 60 };
/** The same in milliseconds, for the interfaces that take them (a thread's stop). */
inline constexpr int patienceMs = 60000;

/** Calls `attempt` (which may take a step, such as processing a block, before it checks) until
    it returns true (true) or patience runs out (false), pausing between attempts. */
template <typename Attempt>
bool eventually (Attempt&& attempt, std::chrono::milliseconds pause = std::chrono::milliseconds (1))
{
    const auto limit = std::chrono::steady_clock::now() + patience;
    while (! attempt())
    {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for (pause);
    }
    return true;
}

/** Runs the message loop (on the message thread) until the condition holds (true) or patience
    runs out (false). */
bool messagesUntil (const std::function<bool()>& condition);

/** Delivers every message posted to the message loop before the call (the loop takes them in
    order), and what those post in turn, however long that takes: for checks of what a posted
    message did or did not do. */
bool deliverPendingMessages();
} // namespace kvtest
