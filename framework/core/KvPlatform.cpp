#include "KvPlatform.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <system_error>
#include <thread>

#include <fcntl.h>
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

namespace
{
const char* kindOf (mode_t mode)
{
    if (S_ISDIR (mode))
        return "is a folder";
    if (S_ISFIFO (mode))
        return "is a named pipe";
    if (S_ISSOCK (mode))
        return "is a socket";
    if (S_ISCHR (mode) || S_ISBLK (mode))
        return "is a device";
    return "is of another kind";
}

void setWhy (std::string* why, const std::string& text)
{
    if (why != nullptr)
        *why = text;
}

/** Opens with O_NONBLOCK (so neither a pipe nor a device can hold the open), keeps only a
    regular file, then restores blocking reads and writes for the stream. */
FILE* openRegular (const char* path, int flags, const char* mode, std::string* why)
{
    if (path == nullptr || path[0] == 0)
    {
        setWhy (why, "has no name");
        return nullptr;
    }
    const int fd = ::open (path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
    {
        // A pipe opened for writing with nobody reading it fails at once with ENXIO.
        const int error = errno;
        struct stat info;
        if (::stat (path, &info) == 0 && ! S_ISREG (info.st_mode))
            setWhy (why, std::string (kindOf (info.st_mode)) + ", not a regular file");
        else
            setWhy (why, std::error_code (error, std::generic_category()).message());
        return nullptr;
    }
    struct stat info;
    if (::fstat (fd, &info) != 0)
    {
        setWhy (why, std::error_code (errno, std::generic_category()).message());
        ::close (fd);
        return nullptr;
    }
    if (! S_ISREG (info.st_mode))
    {
        setWhy (why, std::string (kindOf (info.st_mode)) + ", not a regular file");
        ::close (fd);
        return nullptr;
    }
    ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = ::fdopen (fd, mode);
    if (f == nullptr)
    {
        setWhy (why, std::error_code (errno, std::generic_category()).message());
        ::close (fd);
    }
    return f;
}
} // namespace

bool isRegularFile (const char* path)
{
    struct stat info;
    return path != nullptr && ::stat (path, &info) == 0 && S_ISREG (info.st_mode);
}

FILE* openRegularFile (const char* path, const char* mode, std::string* why)
{
    return openRegular (path, O_RDONLY, mode, why);
}

FILE* openRegularFileForAppend (const char* path, std::string* why)
{
    return openRegular (path, O_WRONLY | O_APPEND | O_CREAT, "a", why);
}

FILE* openRegularFileForWriting (const char* path, std::string* why)
{
    // No O_TRUNC: what a device makes of it is its own affair, so the file is emptied only once
    // it is known to be a regular one.
    FILE* f = openRegular (path, O_WRONLY | O_CREAT, "w", why);
    if (f != nullptr && ::ftruncate (fileno (f), 0) != 0)
    {
        setWhy (why, std::error_code (errno, std::generic_category()).message());
        std::fclose (f);
        return nullptr;
    }
    return f;
}

std::string refusalSuffix (const char* path, const std::string& why)
{
    struct stat info;
    if (why.empty() || path == nullptr || ::stat (path, &info) != 0 || S_ISREG (info.st_mode) || S_ISDIR (info.st_mode))
        return {};
    return ": " + why;
}

const char* platformName()
{
    return "Linux";
}
} // namespace kv
