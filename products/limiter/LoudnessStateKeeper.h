#pragma once
// Keeps a libebur128 state ready for the next restart of a loudness measurement and frees the
// states that restarts retire, on a thread of its own, so that a restart on the audio thread
// neither allocates nor frees: it only exchanges pointers (lock-free atomics).
//
// Calling order: construct, service() to make the first spare, start(); then any thread takes
// the spare and retires states; the destructor stops the thread and frees what it holds. A
// service() step works on this object's slots, so a stop never leaves the thread behind: when a
// step outlasts the stop's time-out (a loaded machine), the stop waits for it to end.

#include "KvThread.h"

#include <ebur128.h>

#include <atomic>

class LoudnessStateKeeper : public KvThread
{
public:
    static constexpr int retiredSlots = 4;
    static constexpr int pollMs = 5;

    LoudnessStateKeeper (unsigned channels, unsigned long sampleRate, int mode);
    /** Stops the thread (waiting for a step under way however long it takes), then destroys the
        spare and every retired state. */
    ~LoudnessStateKeeper() override;

    /** The ready state, or null when none is ready yet (the thread makes the next one). */
    ebur128_state* takeSpare();
    /** Hands a state over to be destroyed on the keeper's thread; false (the caller keeps it)
        when every slot is taken. */
    bool retire (ebur128_state* state);
    /** Destroys the retired states, then makes a spare when none is ready. The thread runs it
        every pollMs; other callers may run it too, on any thread but the audio thread. */
    void service();

    void run() override;

    /** Test hook: called at the start of every service(), on the thread running it, with the
        keeper; null (the default) for none. */
    using ServiceHook = void (*) (LoudnessStateKeeper& keeper);
    static void setServiceHook (ServiceHook hook);

private:
    const unsigned numChannels;
    const unsigned long rate;
    const int mode;
    std::atomic<ebur128_state*> spare { nullptr };
    std::atomic<ebur128_state*> retired[retiredSlots] {};
};
