// Starting another program from a window: a started program that ends is reaped without any
// further call (no zombie of the host's stays behind), and it inherits none of the host's
// descriptors but its three standard streams. The desktop opener gets its text as one
// argument, whatever shell syntax it holds.

#include "KvLaunch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

namespace
{
/** Waits for a condition with a generous bound, returning as soon as it holds. */
bool waitFor (const std::function<bool()>& condition)
{
    for (int i = 0; i < 3000 && ! condition(); ++i)
        juce::Thread::sleep (10);
    return condition();
}

struct Scratch
{
    Scratch() { folder.createDirectory(); }
    ~Scratch() { folder.deleteRecursively(); }
    juce::File script (const juce::String& name, const juce::String& body) const
    {
        const juce::File f = folder.getChildFile (name);
        f.replaceWithText ("#!/bin/sh\n" + body, false, false, "\n");
        f.setExecutePermission (true);
        return f;
    }
    juce::File folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("kv-launch", "", false);
};

/** The state letter of a process ('Z' for a zombie), or 0 when there is no such process. */
char processState (int pid)
{
    const juce::String stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    const int close = stat.lastIndexOfChar (')');
    return close > 0 && stat.length() > close + 2 ? (char) stat[close + 2] : 0;
}
} // namespace

TEST (KvLaunch, AFinishedProgramIsReapedWithoutAnotherCallAndGetsNoHostDescriptor)
{
    Scratch scratch;
    // A descriptor of the host's without close-on-exec, as a library may leave one (numbered
    // above those a shell takes for itself).
    const int opened = open ("/dev/null", O_RDONLY);
    ASSERT_GE (opened, 3);
    const int hostFd = fcntl (opened, F_DUPFD, 200);
    close (opened);
    ASSERT_GE (hostFd, 200);
    const juce::File report = scratch.folder.getChildFile ("report.txt");
    const juce::String body = juce::String ("[ -e /proc/$$/fd/@FD@ ] && d=open || d=closed\n"
                                            "[ -e /proc/$$/fd/0 ] && [ -e /proc/$$/fd/2 ] && s=streams || s=none\n"
                                            "echo \"$$ $d $s\" > '@TO@.part' && mv '@TO@.part' '@TO@'\n")
                                  .replace ("@FD@", juce::String (hostFd))
                                  .replace ("@TO@", report.getFullPathName());
    const juce::File program = scratch.script ("child", body);

    ASSERT_TRUE (kvLaunchProgram (program, {}));
    ASSERT_TRUE (waitFor ([&] { return report.existsAsFile(); })) << "the program did not start";
    juce::StringArray words;
    words.addTokens (report.loadFileAsString().trim(), " ", "");
    ASSERT_EQ (words.size(), 3) << report.loadFileAsString();
    EXPECT_EQ (words[1], "closed");
    EXPECT_EQ (words[2], "streams");

    // It ends at once; nothing here calls the launcher again, and it does not stay a zombie.
    const int pid = words[0].getIntValue();
    ASSERT_GT (pid, 0);
    EXPECT_TRUE (waitFor ([&] { return processState (pid) == 0; })) << "state " << processState (pid);
    EXPECT_EQ (kvNumLaunchedPrograms(), 0);
    close (hostFd);

    EXPECT_FALSE (kvLaunchProgram (scratch.folder.getChildFile ("missing"), {}));
}

TEST (KvLaunch, TheDesktopOpenerGetsShellSyntaxAsOneArgument)
{
    Scratch scratch;
    const juce::File log = scratch.folder.getChildFile ("opened.txt");
    const juce::File bin = scratch.folder.getChildFile ("bin");
    bin.createDirectory();
    scratch.script ("bin/xdg-open", "printf '%s|%s\\n' \"$#\" \"$1\" >> '" + log.getFullPathName() + "'\n");
    const juce::String oldPath (std::getenv ("PATH"));
    setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    const juce::File ran = scratch.folder.getChildFile ("ran");
    const juce::String page = "https://example.invalid/x?a=\"$(touch " + ran.getFullPathName() + ")\"&b=`touch "
                              + ran.getFullPathName() + "`;touch " + ran.getFullPathName();
    EXPECT_TRUE (kvOpenWithDesktop (page));
    EXPECT_TRUE (waitFor ([&] { return log.existsAsFile() && log.loadFileAsString().endsWithChar ('\n'); }));
    EXPECT_EQ (log.loadFileAsString(), "1|" + page + "\n");
    EXPECT_FALSE (ran.exists());
    setenv ("PATH", oldPath.toRawUTF8(), 1);
}
