#pragma once
// Helpers shared by the in-process tests: the test product's files under the temporary HOME,
// counting allocation hooks and the logger's lines kept in memory.

#include "KvAlloc.h"
#include "KvLog.h"
#include "KvProductIdentity.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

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

/** A new, empty folder under this test process's own HOME. The shared temp folder is no
    place for it: test processes run in parallel, and two of them can pick the same
    "nonexistent" name there, then one deletes the other's files. */
inline juce::File scratchDir (const char* prefix)
{
    const auto dir = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getNonexistentChildFile (prefix, "", false);
    dir.createDirectory();
    return dir;
}

/** A float's bit pattern, and back: for bit-exact comparisons that also tell -0, NaNs and
    denormals apart. */
inline uint32_t bitsOf (float f)
{
    uint32_t u;
    std::memcpy (&u, &f, sizeof u);
    return u;
}

inline float floatFromBits (uint32_t u)
{
    float f;
    std::memcpy (&f, &u, sizeof f);
    return f;
}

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

/** Removes the product's log and stores preferences that start a new one at info level,
    flushing every line, so that a test can read the log while the instance lives. */
inline void writePrefsForAFreshLog (const char* productName)
{
    logFileOf (productName).deleteFile();
    writePrefs (productName, { { "LogLevel", "3" }, { "LogFlushLevel", "5" } });
}

//==============================================================================
// Allocation hooks that count what passes through the framework allocator.

struct HookCounts
{
    int allocs = 0; // calls of the alloc hook, a failed one included
    int frees = 0;
    int failAt = 0; // this allocation (1-based) returns null; 0 none
};

inline HookCounts hookCounts;

inline void* countingAlloc (size_t size)
{
    if (++hookCounts.allocs == hookCounts.failAt)
        return nullptr;
    return std::malloc (size);
}

/** countingAlloc whose blocks come back filled with 0xAB, so that a missing zero-fill shows. */
inline void* dirtyAlloc (size_t size)
{
    void* memory = countingAlloc (size);
    if (memory != nullptr)
        std::memset (memory, 0xAB, size);
    return memory;
}

inline void countingFree (void* memory)
{
    ++hookCounts.frees;
    std::free (memory);
}

/** Counts from zero through the given alloc hook and countingFree while it lives; the heap is
    back afterwards. */
struct ScopedCountingHooks
{
    explicit ScopedCountingHooks (KvAllocHook alloc = countingAlloc)
    {
        hookCounts = {};
        kvSetAllocHooks (alloc, countingFree, nullptr);
    }
    ~ScopedCountingHooks() { kvSetAllocHooks (nullptr, nullptr, nullptr); }
};

//==============================================================================
// The module-wide logger's lines in memory.

/** What a process's logger starts with: info level, time, tag and newline, flushing errors. */
inline void restoreLoggerSettings()
{
    logSetLevel (3);
    logSetDecor (14);
    logSetFlushLevel (2);
}

/** A finished line as the logger's sink received it. */
struct LoggedLine
{
    FILE* file;
    int level;
    std::string text;
};

/** Keeps the lines handed to sink(). The logger takes a plain function, so there is one store
    per process; worker threads may log into it while a test reads. */
class LogCapture
{
public:
    static void sink (FILE* file, int level, const char* line)
    {
        const std::lock_guard<std::mutex> hold (lock);
        captured.push_back ({ file, level, line });
    }

    static std::vector<LoggedLine> lines()
    {
        const std::lock_guard<std::mutex> hold (lock);
        return captured;
    }

    static std::vector<std::string> texts()
    {
        const std::lock_guard<std::mutex> hold (lock);
        std::vector<std::string> result;
        for (const auto& line : captured)
            result.push_back (line.text);
        return result;
    }

    /** The lines so far, which are then forgotten. */
    static std::vector<LoggedLine> take()
    {
        const std::lock_guard<std::mutex> hold (lock);
        std::vector<LoggedLine> taken;
        taken.swap (captured);
        return taken;
    }

    static bool anyLineContains (const std::string& text)
    {
        const std::lock_guard<std::mutex> hold (lock);
        for (const auto& line : captured)
            if (line.text.find (text) != std::string::npos)
                return true;
        return false;
    }

    static void clear()
    {
        const std::lock_guard<std::mutex> hold (lock);
        captured.clear();
    }

private:
    static inline std::mutex lock;
    static inline std::vector<LoggedLine> captured;
};

/** Captures the logger's lines as "<tag> <message>\n" while it lives; afterwards the logger is
    closed and back at its start-up settings, so nothing reaches the next test. */
class ScopedLogCapture : public LogCapture
{
public:
    ScopedLogCapture()
    {
        clear();
        logSetDecor (kvDecorTag | kvDecorNewline);
        logSetSink (sink, nullptr);
    }

    ~ScopedLogCapture()
    {
        logClose();
        restoreLoggerSettings();
        clear();
    }
};
} // namespace kvtest
