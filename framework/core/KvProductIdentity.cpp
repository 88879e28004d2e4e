/*
 * Builds the paths of a product's files from two roots, the user's application-data folder and the
 * machine-wide one. The product functions add the maker folder and the product name, while the
 * AppDataFile functions work directly under a root. The paths are only composed here; nothing is
 * created or checked for existence.
 */
#include "KvProductIdentity.h"

#include <cstdlib>

juce::String getBuildDate()
{
    // Both macros are fixed when this source file is compiled, so a build that reuses its object
    // file keeps the earlier date.
    return juce::String (__DATE__) + " " + __TIME__;
}

juce::File getUserProductFolder (const char* productName)
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile (kvMakerFolderName)
        .getChildFile (productName);
}

juce::File getCommonAppDataFolder()
{
    // The machine-wide folder needs root to fill; tests and unprivileged installs name
    // another one here. A relative name (build/common-data) means the working directory's,
    // as the shell that set it would read it.
    if (const char* folder = std::getenv ("KV_COMMON_DATA_DIR"); folder != nullptr && *folder != 0)
    {
        const juce::String named = juce::String::fromUTF8 (folder);
        return juce::File::isAbsolutePath (named) ? juce::File (named)
                                                  : juce::File::getCurrentWorkingDirectory().getChildFile (named);
    }
    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory);
}

juce::File getCommonProductFolder (const char* productName)
{
    // Goes through getCommonAppDataFolder, so the environment override also moves the artwork
    // found by getGuiFile.
    return getCommonAppDataFolder()
        .getChildFile (kvMakerFolderName)
        .getChildFile (productName);
}

juce::File getPrefsFile (const char* productName)
{
    return getUserProductFolder (productName).getChildFile (juce::String (productName) + " Prefs.xml");
}

juce::File getLogFile (const char* productName)
{
    // logInitFromPrefs derives its path from the folder of the preferences file instead of calling
    // this. The two agree while that folder bears the product's name, so change them together.
    return getUserProductFolder (productName).getChildFile (juce::String (productName) + " log.txt");
}

juce::File getGuiFile (const char* productName, const juce::String& name)
{
    return getCommonProductFolder (productName).getChildFile ("gui").getChildFile (name);
}

juce::File getCommonAppDataFile (const juce::String& name)
{
    return getCommonAppDataFolder().getChildFile (name);
}

juce::File getUserAppDataFile (const juce::String& name)
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile (name);
}

juce::File getUserAppDataFile (const juce::String& name, const juce::String& folder)
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile (folder)
        .getChildFile (name);
}

juce::File getLocalAppDataFolder()
{
    const juce::File home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    if (home == juce::File())
        return {};
    return home.getChildFile (".local").getChildFile ("share");
}

juce::File getLocalAppDataMakerFolder()
{
    const juce::File folder = getLocalAppDataFolder();
    // Passes the empty File on, so callers can test this result in the same way.
    return folder == juce::File() ? juce::File() : folder.getChildFile (kvMakerFolderName);
}
