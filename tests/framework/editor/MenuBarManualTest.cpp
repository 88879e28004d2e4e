// "Open User Manual" of the tools menu: the configuration's manual goes to the desktop's opener
// (a stand-in "xdg-open" first on the PATH that notes its arguments), as the document it is:
// with an execute bit it is not run as a program, and a data folder named with quotes, '$' and
// a semicolon reaches the opener as one argument, unread by any shell. Without the file nothing
// is started.

#include "EditorTestSupport.h"
#include "KvProcessorConfig.h"
#include "MenuBarComp.h"
#include "WaitSupport.h"

namespace
{
juce::StringArray linesOf (const juce::File& file)
{
    juce::StringArray lines;
    file.readLines (lines);
    lines.removeEmptyStrings();
    return lines;
}

bool waitFor (const std::function<bool()>& condition)
{
    return kvtest::eventually (condition, std::chrono::milliseconds (10));
}
} // namespace

TEST (MenuBar, OpenUserManualHandsTheFileItselfToTheDesktopOpener)
{
    const auto scratch = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto data = scratch.getChildFile ("data \"$HOME\" `x`; y");
    ASSERT_TRUE (data.createDirectory());
    const juce::String oldData (std::getenv ("KV_COMMON_DATA_DIR"));
    setenv ("KV_COMMON_DATA_DIR", data.getFullPathName().toRawUTF8(), 1);
    const juce::String oldPath (std::getenv ("PATH"));
    const auto bin = scratch.getChildFile ("bin");
    const auto log = scratch.getChildFile ("opened.txt");
    ASSERT_TRUE (bin.createDirectory());
    const auto opener = bin.getChildFile ("xdg-open");
    ASSERT_TRUE (opener.replaceWithText (
        "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" + log.getFullPathName() + "'\n", false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));
    setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    {
        auto processor = edtest::makeProcessor();
        edtest::OpenEditor editor (*processor);
        auto& bar = editor->getMenuBar();
        const auto manual = processor->getConfig()->getManualFile();
        ASSERT_TRUE (manual.isAChildOf (data));

        EXPECT_FALSE (bar.openManual()); // not installed: nothing is started

        // A manual that would do something if it were run as a program.
        const auto ran = scratch.getChildFile ("ran");
        ASSERT_TRUE (manual.getParentDirectory().createDirectory());
        ASSERT_TRUE (manual.replaceWithText ("#!/bin/sh\ntouch '" + ran.getFullPathName() + "'\n", false, false, "\n"));
        ASSERT_TRUE (manual.setExecutePermission (true));
        EXPECT_TRUE (bar.openManual());
        ASSERT_TRUE (waitFor ([&] { return linesOf (log).size() > 0; })) << "no opener started";
        EXPECT_EQ (linesOf (log), juce::StringArray ("1|" + manual.getFullPathName()));
        EXPECT_FALSE (ran.exists());
    }
    setenv ("PATH", oldPath.toRawUTF8(), 1);
    setenv ("KV_COMMON_DATA_DIR", oldData.toRawUTF8(), 1);
}

TEST (MenuBar, EveryControlShowsTheStandardTooltip)
{
    auto processor = edtest::makeProcessor();
    edtest::OpenEditor editor (*processor);
    auto& bar = editor->getMenuBar();
    for (auto c : { MenuBarComp::power, MenuBarComp::size, MenuBarComp::undo, MenuBarComp::redo, MenuBarComp::prev,
                    MenuBarComp::next, MenuBarComp::ab, MenuBarComp::copy, MenuBarComp::tools })
    {
        SCOPED_TRACE (c);
        EXPECT_EQ (bar.getButton (c).getTooltip(), juce::String (MenuBarComp::standardTooltips[c]));
        EXPECT_TRUE (bar.getButton (c).getTooltip().isNotEmpty());
    }
    EXPECT_EQ (bar.getPresetText()->getTooltip(), "Click to show menu with preset options.");
}
