#include "KvThread.h"

#include "KvLog.h"
#include "KvPlatform.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <limits.h>
#include <mutex>

struct KvThread::State
{
    std::atomic<bool> running { false };
    std::atomic<uint32_t> threadId { 0 };

    std::mutex lock; // guards the three flags below
    std::condition_variable changed;
    bool entered = false; // the thread has committed to calling run()
    bool abandoned = false; // the owner gave up before run() began: the thread skips it
    bool finished = false; // run() returned, or was skipped
};

struct KvThread::Launch
{
    KvThread* owner;
    std::shared_ptr<State> state;
};

namespace
{
constexpr size_t nameSize = 128;
}

KvThread::KvThread() : state (std::make_shared<State>())
{
    name = static_cast<char*> (std::malloc (nameSize));
    if (name != nullptr)
        std::snprintf (name, nameSize, "thread%p", static_cast<void*> (this));
}

KvThread::~KvThread()
{
    stop (0);
    std::free (name);
    name = nullptr;
}

bool KvThread::isRunning() const
{
    return std::atomic_load (&state)->running.load();
}

uint32_t KvThread::getThreadId() const
{
    return std::atomic_load (&state)->threadId.load();
}

void KvThread::releaseEndedThread()
{
    // Only called once run() has returned (or was skipped), so the join waits for the
    // procedure's last few statements at most.
    if (hasHandle)
    {
        pthread_join (handle, nullptr);
        hasHandle = false;
    }
}

bool KvThread::start()
{
    if (isRunning())
        return true;
    releaseEndedThread();

    auto next = std::make_shared<State>();
    next->running = true;
    // Published before the thread exists, so run() never sees the previous record.
    std::atomic_store (&state, next);
    auto* launch = new Launch { this, next };

    pthread_attr_t attributes;
    int error = pthread_attr_init (&attributes);
    if (error == 0)
    {
        // Too small a size is rounded up, as the system does with any requested stack.
        if (stackSize != 0)
            error = pthread_attr_setstacksize (&attributes, std::max (static_cast<size_t> (stackSize),
                                                                      static_cast<size_t> (PTHREAD_STACK_MIN)));
        if (error == 0)
            error = pthread_create (&handle, &attributes, threadProc, launch);
        pthread_attr_destroy (&attributes);
    }

    if (error != 0)
    {
        delete launch;
        next->running = false;
        if (logGetLevel() > 1)
            logError (getName(), "CreateThread failed, error 0x%x", static_cast<unsigned> (error));
        return false;
    }
    hasHandle = true;
    return true;
}

void* KvThread::threadProc (void* arg)
{
    std::unique_ptr<Launch> launch (static_cast<Launch*> (arg));
    State& s = *launch->state;
    s.threadId = kv::currentThreadId();

    bool skip;
    {
        std::lock_guard<std::mutex> hold (s.lock);
        skip = s.abandoned;
        s.entered = ! skip;
    }
    if (! skip)
        launch->owner->run();

    // A detached thread may outlive its owner: from here on only the shared record is used.
    {
        std::lock_guard<std::mutex> hold (s.lock);
        s.running = false;
        s.finished = true;
    }
    s.changed.notify_all();
    return nullptr;
}

bool KvThread::stop (int timeoutMs)
{
    if (! isRunning())
    {
        releaseEndedThread();
        return true;
    }
    stopRequested = true;

    State& s = *state;
    bool ended;
    {
        std::unique_lock<std::mutex> hold (s.lock);
        const auto hasFinished = [&s] { return s.finished; };
        if (timeoutMs < 0)
        {
            s.changed.wait (hold, hasFinished);
            ended = true;
        }
        else
        {
            ended = s.changed.wait_for (hold, std::chrono::milliseconds (timeoutMs), hasFinished);
        }

        // A thread that has not begun run() yet is told to skip it, so nothing is left behind.
        if (! ended && ! s.entered)
        {
            s.abandoned = true;
            ended = true;
        }
        if (! ended && ! detachOnTimeout)
        {
            hold.unlock();
            if (logGetLevel() > 1)
                logError (getName(), "stop timed out after %d ms, waiting for the thread to end", timeoutMs);
            hold.lock();
            s.changed.wait (hold, hasFinished);
            ended = true;
        }
    }

    s.running = false;
    if (ended)
    {
        releaseEndedThread();
        return true;
    }

    // Killing it would leave whatever locks it holds locked; it is left to end on its own.
    if (logGetLevel() > 1)
        logError (getName(), "WaitForSingleObject timed out, killing thread");
    pthread_detach (handle);
    hasHandle = false;
    return false;
}
