#pragma once
// Base of the framework's worker threads: a cooperative stop with a time-out.
//
// A thread cannot be killed safely here (a cancelled thread leaves locks held and the heap
// half-updated), so a stop that times out detaches the thread instead. The thread procedure
// touches only a small shared record once run() has returned, so a detached thread may
// outlive its KvThread. run() itself is a member of the object, though: a run() that ignores
// shouldStop() and is still running when its object is destroyed uses a dead object. That is
// a programming error; every subclass stops its thread with a real time-out in its own
// destructor, and run() returns soon after shouldStop() turns true. A subclass whose run()
// works on the object's own data through steps that may outlast any time-out keeps its thread
// attached instead (detachOnTimeout): its stop then waits for run() to return.
//
// start, stop and the destructor belong to the owning thread; run() may call the getters.

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>

class KvThread
{
public:
    KvThread();
    /** stop (0); a subclass must have stopped its thread already (see above). */
    virtual ~KvThread();

    /** The thread's body; returns when shouldStop() is true. Must not throw. */
    virtual void run() = 0;

    /** Creates the thread; true at once when it is already running. */
    bool start();

    /** Requests the stop and waits up to timeoutMs (negative: without limit) for run() to
        return. True when the thread ended or was never running (a thread that had not begun
        run() by the time-out skips it); false when it timed out inside run() and was left to
        finish on its own, with an Error line naming it. Without detachOnTimeout a time-out
        inside run() is logged and the wait goes on until run() returns. */
    bool stop (int timeoutMs);

    const char* getName() const { return name != nullptr ? name : ""; }
    bool isRunning() const;
    /** Set by stop() and never cleared, so a restarted run() sees it too. */
    bool shouldStop() const { return stopRequested.load(); }
    /** The kernel id of the latest thread (as in the log's thread column); 0 until it has begun. */
    uint32_t getThreadId() const;

    KvThread (const KvThread&) = delete;
    KvThread& operator= (const KvThread&) = delete;

protected:
    uint32_t stackSize = 0; // bytes, set by a subclass before start(); 0 = the system default
    bool detachOnTimeout = true; // false: stop never leaves run() working on a dying object

private:
    // What the thread procedure shares with its owner; a new one for each start(), so a
    // detached thread finishing late cannot mark a later thread as ended.
    struct State;
    struct Launch;

    char* name = nullptr; // "thread%p" of this object, from the heap
    pthread_t handle {};
    bool hasHandle = false; // a thread not yet joined or detached
    std::shared_ptr<State> state; // replaced only by start(); read atomically by the getters
    std::atomic<bool> stopRequested { false };

    static void* threadProc (void* arg);
    void releaseEndedThread();
};
