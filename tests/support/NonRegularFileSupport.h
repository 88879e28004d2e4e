#pragma once
// Names that are not regular files, as a folder or a chooser can hold them: a named pipe, a
// link to one, a link to a device that reads without end, a folder. A reader that opens a pipe
// by name waits for a writer forever; withoutWaiting runs such a read on a thread of its own
// and, should it still wait after the bound, opens the pipes itself so that the read ends and
// the test fails instead of hanging; withoutWaitingHere does the same for a read that must stay
// on the calling thread.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvtest
{
struct NonRegularFile
{
    std::string what; // for SCOPED_TRACE
    std::string path;
};

class NonRegularFiles
{
public:
    /** Makes, in folder, "<stem>.pipe" (a named pipe), "<stem>.pipelink" (a link to it),
        "<stem>.zero" (a link to /dev/zero) and "<stem>.dir" (a folder). */
    NonRegularFiles (const std::string& folder, const std::string& stem = "x")
    {
        const std::string base = folder + "/" + stem;
        pipes.push_back (base + ".pipe");
        EXPECT_EQ (::mkfifo (pipes.back().c_str(), 0600), 0) << pipes.back();
        EXPECT_EQ (::symlink (pipes.back().c_str(), (base + ".pipelink").c_str()), 0);
        EXPECT_EQ (::symlink ("/dev/zero", (base + ".zero").c_str()), 0);
        EXPECT_EQ (::mkdir ((base + ".dir").c_str(), 0700), 0);
        all = { { "named pipe", base + ".pipe" },
                { "link to a named pipe", base + ".pipelink" },
                { "link to /dev/zero", base + ".zero" },
                { "folder", base + ".dir" } };
    }

    /** Makes name (a path) a named pipe of its own, released like the others. */
    std::string addPipe (const std::string& path)
    {
        EXPECT_EQ (::mkfifo (path.c_str(), 0600), 0) << path;
        pipes.push_back (path);
        return path;
    }

    /** Runs read and expects it back within boundSeconds. A read blocked on one of the pipes
        is released (each pipe opened for writing and closed, which reads as an empty file). */
    bool withoutWaiting (const std::function<void()>& read, double boundSeconds = 20.0) const
    {
        auto done = std::async (std::launch::async, read);
        if (done.wait_for (std::chrono::duration<double> (boundSeconds)) == std::future_status::ready)
        {
            done.get();
            return true;
        }
        ADD_FAILURE() << "a read of a file that is not a regular file was still waiting after " << boundSeconds << " s";
        for (int round = 0; round < 100 && done.wait_for (std::chrono::milliseconds (50)) != std::future_status::ready;
             ++round)
            releasePipes();
        done.wait();
        return false;
    }

    /** For a read that must stay on the calling thread (a window's, a processor's start): runs
        it here while a watchdog waits boundSeconds for it and then releases the pipes, as
        above, until it is back. */
    bool withoutWaitingHere (const std::function<void()>& read, double boundSeconds = 20.0) const
    {
        std::mutex lock;
        std::condition_variable changed;
        bool back = false, late = false;
        std::thread watchdog (
            [&]
            {
                std::unique_lock<std::mutex> hold (lock);
                if (changed.wait_for (hold, std::chrono::duration<double> (boundSeconds), [&] { return back; }))
                    return;
                late = true;
                while (! changed.wait_for (hold, std::chrono::milliseconds (50), [&] { return back; }))
                    releasePipes();
            });
        read();
        {
            std::lock_guard<std::mutex> hold (lock);
            back = true;
        }
        changed.notify_all();
        watchdog.join();
        if (late)
            ADD_FAILURE() << "a read of a file that is not a regular file was still waiting after " << boundSeconds
                          << " s";
        return ! late;
    }

    std::vector<NonRegularFile> all;
    std::vector<std::string> pipes;

private:
    void releasePipes() const
    {
        for (const std::string& p : pipes)
        {
            const int fd = ::open (p.c_str(), O_RDWR | O_NONBLOCK);
            if (fd >= 0)
                ::close (fd);
        }
    }
};
} // namespace kvtest
