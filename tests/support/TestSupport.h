#pragma once
// Helpers shared by the in-process tests: the test product's files under the temporary HOME.

#include "KvProductIdentity.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <map>

namespace kvtest
{
inline juce::File prefsFileOf (const char* productName)
{
    return getPrefsFile (productName);
}

inline juce::File logFileOf (const char* productName)
{
    return getLogFile (productName);
}

/** Writes a preferences file holding exactly these keys, as the product would. */
inline void writePrefs (const char* productName, const std::map<juce::String, juce::String>& values)
{
    const juce::File file = prefsFileOf (productName);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile props (file, options);
    for (const auto& [key, value] : values)
        props.setValue (key, value);
    props.saveIfNeeded();
}

inline juce::String readLog (const char* productName)
{
    return logFileOf (productName).loadFileAsString();
}
} // namespace kvtest
