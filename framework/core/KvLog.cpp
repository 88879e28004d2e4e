/*
 * Formats log lines on the calling thread and hands each one to a single current sink, normally
 * the log file. The level macros lead into logWriteV, which builds the prefix, message and line
 * end in a fixed stack buffer without taking a lock of its own. Settings and sink are shared
 * through atomics, and a null sink turns output off. Start-up reads the preferences, trims the old
 * file, opens it, installs the sink and then writes the header, in that order.
 */
#include "KvLog.h"

#include "KvPlatform.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include <unistd.h>

namespace
{
// Read on every line from any thread, the audio thread included, so no lock guards them.
std::atomic<int> logLevel { kvLogInfo };
std::atomic<int> logDecor { kvDecorTime | kvDecorTag | kvDecorNewline };
std::atomic<int> logFlushLevel { kvLogError };
std::atomic<uint32_t> previousThreadId { 0 };

// Changed only by start-up, close and the test hook; atomics keep concurrent writers
// from racing with those changes.
std::atomic<KvLogSink> logSink { nullptr };
// The file passed to the sink, which can differ from logFile when logSetSink supplied one. Only
// logFile is closed by logClose; a file given to logSetSink stays the caller's.
std::atomic<FILE*> logSinkFile { nullptr };
FILE* logFile = nullptr;

const char* const tooLargeText = "*log message too large*\n";

void fileWriter (FILE* file, int, const char* line)
{
    if (file != nullptr)
        std::fputs (line, file);
}

int clampLevel (int level)
{
    return level < kvLogNone ? kvLogNone : (level > kvLogDetail ? kvLogDetail : level);
}

// Appends at most `room` characters of text; the buffer always keeps space for the final zero.
void append (char*& out, int& room, const char* text, int length)
{
    // Text that is too long is cut here without notice, which is acceptable for prefix fields; the
    // message itself is checked separately.
    const int n = length < room ? length : room;
    std::memcpy (out, text, static_cast<size_t> (n));
    out += n;
    room -= n;
}

void appendChar (char*& out, int& room, char c)
{
    if (room > 0)
    {
        *out++ = c;
        --room;
    }
}

void appendField (char*& out, int& room, const char* field)
{
    append (out, room, field, static_cast<int> (std::strlen (field)));
}
} // namespace

// Does not test the level, so a caller that skips the test gets its line written. Without a sink
// it returns before any formatting.
void logWriteV (const char* tag, int level, const char* format, va_list args)
{
    const KvLogSink sink = logSink.load (std::memory_order_acquire);
    if (sink == nullptr)
        return;

    // A relaxed load is enough: the file is stored before the sink is released, and the sink was
    // loaded with acquire above, so a newly installed sink is not paired with an older file.
    FILE* const file = logSinkFile.load (std::memory_order_relaxed);
    const int decor = logDecor.load (std::memory_order_relaxed);
    const uint32_t threadId = kv::currentThreadId();

    if (tag == nullptr)
        tag = "";
    if (format == nullptr)
        format = "";

    // The extra byte holds the final zero, so room counts characters only.
    char line[kvLogLineSize + 1];
    char* out = line;
    int room = kvLogLineSize;

    if ((decor & kvDecorLeadingNewline) != 0)
        appendChar (out, room, '\n');
    if ((decor & kvDecorLeadingBlank) != 0)
        appendChar (out, room, ' ');

    if ((decor & (kvDecorDate | kvDecorTime)) != 0)
    {
        const kv::LocalTime now = kv::localTimeNow();
        char field[32];
        if ((decor & kvDecorDate) != 0)
        {
            std::snprintf (field, sizeof (field), "%02d-%02d-%04d ", now.month, now.day, now.year);
            appendField (out, room, field);
        }
        if ((decor & kvDecorTime) != 0)
        {
            std::snprintf (field, sizeof (field), "%02d:%02d:%02d.%03d ",
                           now.hour, now.minute, now.second, now.millisecond);
            appendField (out, room, field);
        }
    }

    if ((decor & kvDecorThreadId) != 0)
    {
        char field[32];
        std::snprintf (field, sizeof (field), "%08x ", threadId);
        appendField (out, room, field);
    }

    if ((decor & kvDecorThreadChange) != 0)
        appendChar (out, room, threadId != previousThreadId.load (std::memory_order_relaxed) ? '!' : ' ');

    if ((decor & kvDecorTag) != 0)
    {
        appendField (out, room, tag);
        appendChar (out, room, ' ');
    }

    // Stored even when the thread-change mark is off, so the mark is right from the first line
    // after it is switched on.
    previousThreadId.store (threadId, std::memory_order_relaxed);

    // A message that would need the whole remaining room is refused rather than cut, so a
    // truncated line is never mistaken for a complete one.
    const int needed = std::vsnprintf (out, static_cast<size_t> (room) + 1, format, args);
    // vsnprintf returns the length it wanted, or a negative value on an encoding error. The strict
    // comparison keeps one character for the line end: with room 1000 a message of 999 characters
    // fits and one of 1000 is refused.
    const bool fitted = needed >= 0 && needed < room;
    if (fitted)
    {
        out += needed;
        room -= needed;
    }
    else
    {
        // The replacement overwrites whatever part of the message vsnprintf left at out. It brings
        // its own line end, which is why the step below applies only to messages that fitted. If a
        // long tag has left too little room, the line ends after its prefix.
        const int length = static_cast<int> (std::strlen (tooLargeText));
        if (length <= room)
        {
            std::memcpy (out, tooLargeText, static_cast<size_t> (length));
            out += length;
            room -= length;
        }
    }

    if ((decor & kvDecorNewline) != 0 && fitted && room > 0)
    {
        // Looks at the end of the format, so a call site that already ends its format in a newline
        // gets no blank line after it.
        const size_t formatLength = std::strlen (format);
        if (formatLength == 0 || format[formatLength - 1] != '\n')
            appendChar (out, room, '\n');
    }

    *out = '\0';

    if ((decor & kvDecorStripCR) != 0)
    {
        // Compacts in place; write never gets ahead of read, so no unread character is
        // overwritten.
        char* write = line;
        for (const char* read = line; *read != '\0'; ++read)
            if (*read != '\r')
                *write++ = *read;
        *write = '\0';
    }

    sink (file, level, line);

    // Lower numbers are more severe: with the default flush level 2, levels 0 to 2 are flushed.
    // The flush level cannot go below 0, so logAlways lines are flushed too. Other sinks are left
    // to handle their own files.
    if (level <= logFlushLevel.load (std::memory_order_relaxed) && sink == fileWriter && file != nullptr)
    {
        // Error lines must survive a host crash that follows them.
        std::fflush (file);
        // fsync covers only what the kernel already has, so the stdio buffer must be flushed
        // first.
        fsync (fileno (file));
    }
}

#define KV_LOG_WRITER(name, level)                         \
    void name (const char* tag, const char* format, ...)   \
    {                                                      \
        va_list args;                                      \
        va_start (args, format);                           \
        logWriteV (tag, level, format, args);              \
        va_end (args);                                     \
    }

KV_LOG_WRITER (logAlways, kvLogNone)
KV_LOG_WRITER (logCritical, kvLogCritical)
KV_LOG_WRITER (logError, kvLogError)
KV_LOG_WRITER (logInfo, kvLogInfo)
KV_LOG_WRITER (logDebug, kvLogDebug)
KV_LOG_WRITER (logDetail, kvLogDetail)

#undef KV_LOG_WRITER

void logSetLevel (int level)
{
    logLevel.store (clampLevel (level), std::memory_order_relaxed);
}

int logGetLevel()
{
    return logLevel.load (std::memory_order_relaxed);
}

void logSetFlushLevel (int level)
{
    logFlushLevel.store (clampLevel (level), std::memory_order_relaxed);
}

int logGetFlushLevel()
{
    return logFlushLevel.load (std::memory_order_relaxed);
}

void logSetDecor (int decor)
{
    logDecor.store (decor, std::memory_order_relaxed);
}

int logGetDecor()
{
    return logDecor.load (std::memory_order_relaxed);
}

FILE* logGetFile()
{
    return logFile;
}

void logUseFileSink()
{
    logSinkFile.store (logFile, std::memory_order_relaxed);
    // The release store comes last and publishes the file stored above. With no open log the sink
    // becomes null and writers return early.
    logSink.store (logFile != nullptr ? fileWriter : nullptr, std::memory_order_release);
}

void logSetSink (KvLogSink sink, FILE* file)
{
    if (sink == nullptr)
    {
        logUseFileSink();
        return;
    }
    logSinkFile.store (file, std::memory_order_relaxed);
    logSink.store (sink, std::memory_order_release);
}

void logWriteHeader()
{
    // logWriteV reads its decoration from the shared setting, so the header's bits are swapped in
    // for one line and then put back.
    const int previousDecor = logDecor.exchange (kvDecorLeadingNewline | kvDecorDate | kvDecorTime
                                                     | kvDecorTag | kvDecorNewline,
                                                 std::memory_order_relaxed);
    logAlways ("KvLog", "============================== Log started at level %d", logGetLevel());
    logDecor.store (previousDecor, std::memory_order_relaxed);
}

void logClose()
{
    // The sink goes first, so that lines started after this point stop before they reach the file
    // closed below.
    logSink.store (nullptr, std::memory_order_release);
    logSinkFile.store (nullptr, std::memory_order_relaxed);
    if (logFile != nullptr && logFile != stdout)
        std::fclose (logFile);
    logFile = nullptr;
}

bool logTrimFile (const char* path, long maxBytes)
{
    if (path == nullptr || maxBytes < 0)
        return false;

    // Only a regular file is trimmed: a pipe would hold the plug-in's start waiting for a writer.
    FILE* in = kv::openRegularFile (path, "rb");
    if (in == nullptr)
        return false;

    if (std::fseek (in, 0, SEEK_END) != 0)
    {
        std::fclose (in);
        return false;
    }
    const long size = std::ftell (in);
    // A failed ftell gives -1, which also ends here because maxBytes is not negative. A file of
    // 1500000 bytes with a limit of 1048576 is read from offset 451424.
    if (size <= maxBytes || std::fseek (in, size - maxBytes, SEEK_SET) != 0)
    {
        std::fclose (in);
        return false;
    }

    // Skip the partial line at the cut; a zero byte first means this is no text log.
    int c;
    while ((c = std::fgetc (in)) != EOF && c != '\n' && c != '\r')
    {
        if (c == 0)
        {
            std::fclose (in);
            return false;
        }
    }
    if (std::ferror (in))
    {
        std::fclose (in);
        return false;
    }

    // The temporary file sits beside the log, so the rename stays within one folder and replaces
    // the log in one step. Until then the original is untouched.
    const std::string tempPath = std::string (path) + ".trim";
    FILE* out = kv::openRegularFileForWriting (tempPath.c_str());
    if (out == nullptr)
    {
        std::fclose (in);
        return false;
    }

    bool ok = true;
    // The line end that stopped the search was already consumed, so it is written back and becomes
    // the first character of the trimmed file.
    if (c != EOF)
        ok = std::fputc (c, out) != EOF;

    char buffer[16384];
    size_t n;
    while (ok && (n = std::fread (buffer, 1, sizeof (buffer), in)) > 0)
        ok = std::fwrite (buffer, 1, n, out) == n;

    ok = ok && ! std::ferror (in);
    std::fclose (in);
    // Buffered data may fail to reach the file only at the close, so its result counts. It stands
    // before ok so that the file is closed after an earlier failure too.
    ok = std::fclose (out) == 0 && ok;

    if (! ok || std::rename (tempPath.c_str(), path) != 0)
    {
        std::remove (tempPath.c_str());
        return false;
    }
    return true;
}

void logInitFromPrefs (juce::PropertiesFile* prefs)
{
    // A missing preference reads as 0, which leaves logging off. A level above 0 implies that
    // prefs is not null, so the reads below need no further test.
    const int readLevel = prefs != nullptr ? prefs->getIntValue ("LogLevel", 0) : 0;
    logSetLevel (readLevel);
    if (readLevel <= 0)
        return;

    logSetDecor (prefs->getIntValue ("LogDecor", logGetDecor()));
    logSetFlushLevel (prefs->getIntValue ("LogFlushLevel", logGetFlushLevel()));

    // A second start without a close must not leak the first file.
    if (logFile != nullptr)
        logClose();

    const juce::File folder = prefs->getFile().getParentDirectory();
    const juce::String path = folder.getChildFile (folder.getFileName() + " log.txt").getFullPathName();

    // Must come before the open: trimming replaces the file by a rename, and a stream opened
    // earlier would go on writing to the old one.
    logTrimFile (path.toRawUTF8(), kvLogTrimSize);

    // A log file that is no regular file (a pipe nobody reads, a device) is not written.
    logFile = kv::openRegularFileForAppend (path.toRawUTF8());
    if (logFile == nullptr)
        return;

    // The sink has to be installed before the header, or the header line would be dropped.
    logUseFileSink();
    logWriteHeader();
}
