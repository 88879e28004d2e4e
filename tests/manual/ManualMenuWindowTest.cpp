// "Open User Manual" in each product window's tools menu, after the install step: the products
// are installed as scripts/setup.sh installs them (into this test's HOME and a data folder of its
// own), each installed module's window is opened as a host opens it, and the menu is chosen
// with the mouse and the keyboard through the X server. The system's opener is a stand-in that
// notes the file it was asked to open: it must be the installed manual, and nothing at all
// while the manual is missing.

#include "InstallSupport.h"
#include "KvEditorHost.h"
#include "MenuBarComp.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
juce::File home()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::StringArray manualProducts()
{
    juce::StringArray lines, names;
    juce::File (KV_MANUAL_LIST).readLines (lines);
    for (const auto& line : lines)
        if (line.contains ("\t"))
            names.add (line.upToFirstOccurrenceOf ("\t", false, false));
    return names;
}

/** Puts an "xdg-open" first on the PATH that appends each file it is given to a log. */
juce::File installStandInOpener()
{
    const auto bin = home().getChildFile ("bin");
    const auto log = home().getChildFile ("opened.txt");
    bin.createDirectory();
    const auto opener = bin.getChildFile ("xdg-open");
    opener.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log.getFullPathName() + "'\n", false, false,
                            "\n");
    opener.setExecutePermission (true);
    setenv ("PATH", (bin.getFullPathName() + ":" + juce::String (std::getenv ("PATH"))).toRawUTF8(), 1);
    return log;
}

juce::StringArray linesOf (const juce::File& file)
{
    juce::StringArray lines;
    file.readLines (lines);
    lines.removeEmptyStrings();
    return lines;
}

/** Tools button, then the menu's third entry ("Size", "About", "Open User Manual"). */
void chooseOpenUserManual (kvhost::WindowedEditor& window, kvhost::XInput& input)
{
    // The module's own objects: pointers and members only (a JUCE string copied across the two
    // JUCE copies would touch the other copy's constant empty string).
    const auto bars = kvhost::findAll<MenuBarComp> (*window.moduleEditor());
    ASSERT_EQ (bars.size(), 1u);
    const int shown = input.shownWindows();
    input.click (window.centreOf (bars[0]->getButton (MenuBarComp::tools)));
    // The keys go to the menu once its window is up; Return takes it down.
    ASSERT_TRUE (kvhost::waitFor ([&] { return input.shownWindows() > shown; })) << "no menu";
    kvhost::pump (100);
    for (const char* key : { "Down", "Down", "Down", "Return" })
    {
        input.key (key);
        kvhost::pump (80);
    }
    ASSERT_TRUE (kvhost::waitFor ([&] { return input.shownWindows() == shown; })) << "the menu stayed up";
    kvhost::pump (300); // the menu's result reaches the window after the menu is gone
}
} // namespace

TEST (ManualMenuWindow, OpensTheInstalledManualAndNothingWhileItIsMissing)
{
    const auto products = manualProducts();
    ASSERT_FALSE (products.isEmpty());
    const auto data = home().getChildFile ("data");
    setenv ("KV_COMMON_DATA_DIR", data.getFullPathName().toRawUTF8(), 1);
    juce::String output;
    ASSERT_TRUE (installProducts (output)) << output;
    const auto opened = installStandInOpener();
    kvhost::XInput input;
    ASSERT_TRUE (input.isOpen());

    for (const auto& name : products)
    {
        SCOPED_TRACE (name.toStdString());
        opened.deleteFile();
        // Where the install step put it, which is where the product's configuration names it.
        const auto manual = data.getChildFile ("Korvane").getChildFile (name).getChildFile (name + " Manual.pdf");
        ASSERT_TRUE (manual.existsAsFile()) << output;
        const auto kept = home().getChildFile ("kept.pdf");
        ASSERT_TRUE (manual.moveFileTo (kept));

        juce::String error;
        auto plugin = loadVst3Plugin (home().getChildFile (".vst3").getChildFile (name + ".vst3"), 48000.0, 512, error);
        ASSERT_NE (plugin, nullptr) << error;
        {
            kvhost::WindowedEditor window (*plugin);
            ASSERT_TRUE (window.isOpen());
            kvhost::pump (300);
            chooseOpenUserManual (window, input);
            ASSERT_TRUE (kept.moveFileTo (manual));
            chooseOpenUserManual (window, input);
            ASSERT_TRUE (kvhost::waitFor ([&] { return linesOf (opened).size() > 0; })) << "no opener started";
            kvhost::pump (500); // a stray opener of the first choice would have written by now
        }
        EXPECT_EQ (linesOf (opened), juce::StringArray (manual.getFullPathName()));
    }
}
