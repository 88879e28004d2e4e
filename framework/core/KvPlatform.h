#pragma once
// Portable stand-ins for the operating-system services the framework was designed
// around: a recursive critical section, the high-resolution performance counter,
// thread ids, sleeping, local time, a file-exists test and opening files that are sure to be
// files.

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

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

// A name in a folder or from a chooser may be a named pipe, a device or a link to one: opening
// a pipe waits for a writer without end, and a device may read without end. The products read
// only regular files (after links); these open without waiting and refuse anything else.

/** Whether path names a regular file, after links. */
bool isRegularFile (const char* path);

/** Opens path for reading (mode "r" or "rb") when it names a regular file after links. Null
    otherwise, with the reason in words in why (when given), to follow the file's name: "is a
    named pipe, not a regular file", or the system's message ("No such file or directory"). */
FILE* openRegularFile (const char* path, const char* mode, std::string* why = nullptr);

/** Opens path for appending, creating it when missing, only as a regular file (a pipe nobody
    reads would block the open). Null otherwise, with the reason as above. */
FILE* openRegularFileForAppend (const char* path, std::string* why = nullptr);

/** Opens path for writing ("w"), creating it when missing and emptying it only once it is
    known to be a regular file. Null otherwise, with the reason as above. */
FILE* openRegularFileForWriting (const char* path, std::string* why = nullptr);

/** What to add to a reader's or writer's own failure message for path: ": " and why when path
    names, after links, something that is neither a regular file nor a folder (a named pipe, a
    device, a socket), else nothing: a missing name or a folder keeps the message it always had. */
std::string refusalSuffix (const char* path, const std::string& why);

/** Name of the operating system, for the start-up line ("Linux" here). */
const char* platformName();
} // namespace kv
