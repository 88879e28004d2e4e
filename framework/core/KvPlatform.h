#pragma once
// Portable stand-ins for the operating-system services the framework was designed
// around: a recursive critical section, the high-resolution performance counter,
// thread ids, sleeping, local time and a file-exists test.

#include <cstdint>
#include <mutex>

namespace kv
{
/** Recursive critical section: the holder may enter again. */
class CritSec
{
public:
    void enter() { mutex.lock(); }
    bool tryEnter() { return mutex.try_lock(); }
    void exit() { mutex.unlock(); }

private:
    std::recursive_mutex mutex;
};

/** Scoped enter/exit of a CritSec. */
class ScopedCritSec
{
public:
    explicit ScopedCritSec (CritSec& cs) : section (cs) { section.enter(); }
    ~ScopedCritSec() { section.exit(); }
    ScopedCritSec (const ScopedCritSec&) = delete;
    ScopedCritSec& operator= (const ScopedCritSec&) = delete;

private:
    CritSec& section;
};

/** Monotonic high-resolution counter and its frequency in ticks per second. */
int64_t perfCounter();
int64_t perfFrequency();

/** 32-bit id of the calling thread, stable for the thread's life. */
uint32_t currentThreadId();

void sleepMs (int milliseconds);

struct LocalTime
{
    int year, month, day, hour, minute, second, millisecond;
};
LocalTime localTimeNow();

bool fileExists (const char* path);

/** Name of the operating system, for the start-up line ("Linux" here). */
const char* platformName();
} // namespace kv
