#pragma once
// Gives the build date and places the product's files: everything lives under
// "Korvane"/<product name> in the user's and the machine's application-data folders.

#include <juce_audio_processors/juce_audio_processors.h>

static constexpr const char* kvMakerFolderName = "Korvane";

/** The compiler's date and time of the build ("Dec 16 2026 22:10:05"). */
juce::String getBuildDate();

/** userApplicationData/Korvane/<product>: preferences and log. */
juce::File getUserProductFolder (const char* productName);
/** The machine's application-data folder (JUCE's common one), or $KV_COMMON_DATA_DIR when set
    (a relative one taken from the working directory). */
juce::File getCommonAppDataFolder();
/** commonApplicationData/Korvane/<product>: manual, artwork and tube tables. */
juce::File getCommonProductFolder (const char* productName);
juce::File getPrefsFile (const char* productName);
juce::File getLogFile (const char* productName);
juce::File getGuiFile (const char* productName, const juce::String& name);
juce::File getCommonAppDataFile (const juce::String& name);
juce::File getUserAppDataFile (const juce::String& name);
juce::File getUserAppDataFile (const juce::String& name, const juce::String& folder);
/** The per-user local data folder (~/.local/share here); an empty File when there is none. */
juce::File getLocalAppDataFolder();
juce::File getLocalAppDataMakerFolder();
