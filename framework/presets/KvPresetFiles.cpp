/*
 * Derives bank paths from product names without opening the files, so a returned path may name a
 * bank that does not exist.
 */
#include "KvPresetFiles.h"

#include "KvProductIdentity.h"

juce::File KvPresetFiles::getUserPresetFile (const char* productName, bool xml)
{
    const juce::String name (productName);
    return getUserProductFolder (productName).getChildFile (name + " Presets" + (xml ? ".xml" : ".txt"));
}

juce::File KvPresetFiles::getLegacyPresetFile (const char* versionName)
{
    const juce::File folder = getLocalAppDataMakerFolder();
    // Appending a name to the empty File would give a non-empty path that callers could mistake
    // for a real one.
    if (folder == juce::File())
        return {};
    return folder.getChildFile (juce::String (versionName) + " Presets.txt");
}
