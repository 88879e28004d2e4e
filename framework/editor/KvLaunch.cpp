#include "KvLaunch.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

#if defined(__GLIBC__) && defined(__GLIBC_PREREQ)
# if __GLIBC_PREREQ(2, 34)
#  define KV_SPAWN_HAS_CLOSEFROM 1
# endif
#endif
#ifndef KV_SPAWN_HAS_CLOSEFROM
# define KV_SPAWN_HAS_CLOSEFROM 0
#endif

namespace
{
/** Every program started and not yet seen to end, and the thread that reaps each once it has.
    Only this pid list is waited for, never any child: the host's own children stay the host's. */
class Reaper
{
public:
    ~Reaper()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            stopping = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
    }

    void add (pid_t pid)
    {
        std::unique_lock<std::mutex> lock (mutex);
        pids.push_back (pid);
        if (running)
            return;
        // The last thread found nothing left and is returning (or has returned) without the lock.
        std::thread finished = std::move (thread);
        running = true;
        thread = std::thread ([this] { run(); });
        lock.unlock();
        if (finished.joinable())
            finished.join();
    }

    int count()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        reapFinished();
        return (int) pids.size();
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock (mutex);
        for (;;)
        {
            reapFinished();
            if (pids.empty() || stopping)
            {
                running = false;
                return;
            }
            // A child's end sends the process a signal, which belongs to the host: look instead.
            wake.wait_for (lock, std::chrono::milliseconds (100), [this] { return stopping; });
        }
    }

    void reapFinished()
    {
        pids.erase (std::remove_if (pids.begin(), pids.end(),
                                    [] (pid_t pid)
                                    {
                                        int status = 0;
                                        return waitpid (pid, &status, WNOHANG) != 0; // ended, or reaped by the host
                                    }),
                    pids.end());
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::vector<pid_t> pids;
    std::thread thread;
    bool running = false, stopping = false;
};

Reaper& reaper()
{
    static Reaper r;
    return r;
}

/** Closes every descriptor from 3 up in the child (the host's files, sockets and devices that
    are not marked close-on-exec). */
void closeHostDescriptors (posix_spawn_file_actions_t& actions)
{
#if KV_SPAWN_HAS_CLOSEFROM
    posix_spawn_file_actions_addclosefrom_np (&actions, 3);
#else
    const long limit = std::min (sysconf (_SC_OPEN_MAX), 65536L);
    for (int fd = 3; fd < (int) limit; ++fd)
        if (const int flags = fcntl (fd, F_GETFD); flags >= 0 && (flags & FD_CLOEXEC) == 0)
            posix_spawn_file_actions_addclose (&actions, fd);
#endif
}

/** Starts program (a path, or a name looked up on the PATH) with the arguments. */
bool spawn (const std::string& program, const juce::StringArray& arguments, bool searchPath)
{
    std::vector<std::string> args;
    args.push_back (program);
    for (const auto& a : arguments)
        args.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init (&actions) != 0)
        return false;
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    closeHostDescriptors (actions);
    pid_t pid = 0;
    const int rc = searchPath ? posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ)
                              : posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    if (rc != 0)
        return false;
    reaper().add (pid);
    return true;
}
} // namespace

bool kvLaunchProgram (const juce::File& program, const juce::StringArray& arguments)
{
    if (! program.existsAsFile())
        return false;
    return spawn (program.getFullPathName().toStdString(), arguments, false);
}

bool kvOpenWithDesktop (const juce::String& documentOrAddress)
{
#if JUCE_LINUX || JUCE_BSD
    return spawn ("xdg-open", juce::StringArray { documentOrAddress }, true);
#else
    if (juce::URL::isProbablyAWebsiteURL (documentOrAddress))
        return juce::URL (documentOrAddress).launchInDefaultBrowser();
    return juce::File (documentOrAddress).startAsProcess();
#endif
}

int kvNumLaunchedPrograms()
{
    return reaper().count();
}
