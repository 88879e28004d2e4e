#pragma once
// Helpers shared by the in-process tests: the test product's files under the temporary HOME.

#include "KvProductIdentity.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstdio>
#include <map>

namespace kvtest
{
/** Swallows JUCE's assertion log lines while a test deliberately feeds JUCE malformed input
    (garbage XML, a folder that is no plug-in); they are counted instead of printed, so the
    suite's "JUCE Assertion failure" check keeps guarding everything else. */
class ScopedQuietJuceAssertions : private juce::Logger
{
public:
    ScopedQuietJuceAssertions() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~ScopedQuietJuceAssertions() override { juce::Logger::setCurrentLogger (previous); }
    int getCount() const { return count; }

private:
    void logMessage (const juce::String& message) override
    {
        if (message.startsWith ("JUCE Assertion failure"))
            ++count;
        else if (previous != nullptr)
            previous->writeToLog (message);
        else
            std::fprintf (stderr, "%s\n", message.toRawUTF8());
    }

    juce::Logger* previous;
    int count = 0;
};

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

inline int countOf (const juce::String& text, const juce::String& part)
{
    int count = 0;
    for (int i = text.indexOf (part); i >= 0; i = text.indexOf (i + 1, part))
        ++count;
    return count;
}

inline juce::String readLog (const char* productName)
{
    return logFileOf (productName).loadFileAsString();
}
} // namespace kvtest
