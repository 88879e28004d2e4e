#include "KvPlatform.h"

#include <chrono>
#include <ctime>
#include <thread>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kv
{
int64_t perfCounter()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds> (
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t perfFrequency()
{
    return 1000000000;
}

uint32_t currentThreadId()
{
    // The kernel id never changes for a thread, so one system call per thread is enough.
    thread_local const uint32_t id = static_cast<uint32_t> (syscall (SYS_gettid));
    return id;
}

void sleepMs (int milliseconds)
{
    if (milliseconds > 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds));
}

LocalTime localTimeNow()
{
    const auto now = std::chrono::system_clock::now();
    const auto sinceEpoch = now.time_since_epoch();
    const std::time_t seconds = std::chrono::system_clock::to_time_t (now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds> (sinceEpoch).count() % 1000;

    std::tm parts {};
    localtime_r (&seconds, &parts);

    LocalTime t;
    t.year = parts.tm_year + 1900;
    t.month = parts.tm_mon + 1;
    t.day = parts.tm_mday;
    t.hour = parts.tm_hour;
    t.minute = parts.tm_min;
    t.second = parts.tm_sec;
    t.millisecond = static_cast<int> (millis < 0 ? millis + 1000 : millis);
    return t;
}

bool fileExists (const char* path)
{
    struct stat info;
    return path != nullptr && stat (path, &info) == 0;
}

const char* platformName()
{
    return "Linux";
}
} // namespace kv
