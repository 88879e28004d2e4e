#include "KvLaunch.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <vector>

extern char** environ;

namespace
{
/** Every program started and not yet seen to end (each is reaped once it has). */
std::vector<pid_t>& launched()
{
    static std::vector<pid_t> list;
    return list;
}

void reapFinished()
{
    auto& list = launched();
    list.erase (std::remove_if (list.begin(), list.end(),
                                [] (pid_t pid)
                                {
                                    int status = 0;
                                    return waitpid (pid, &status, WNOHANG) != 0;
                                }),
                list.end());
}
} // namespace

bool kvLaunchProgram (const juce::File& program, const juce::StringArray& arguments)
{
    reapFinished();
    if (! program.existsAsFile())
        return false;
    std::vector<std::string> args;
    args.push_back (program.getFullPathName().toStdString());
    for (const auto& a : arguments)
        args.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    if (rc != 0)
        return false;
    launched().push_back (pid);
    return true;
}

int kvNumLaunchedPrograms()
{
    reapFinished();
    return (int) launched().size();
}
