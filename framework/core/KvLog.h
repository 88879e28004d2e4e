#pragma once
// The module-wide logger: one log per product module, shared by all instances.
// Call sites test the level before calling a writer so that a disabled line costs
// one comparison and no formatting:
//     if (logGetLevel() > 2) logInfo ("KvProcessor", "prepareToPlay: %d", n);

#include <cstdarg>
#include <cstdio>

namespace juce { class PropertiesFile; }

enum KvLogLevel
{
    kvLogNone = 0,
    kvLogCritical = 1,
    kvLogError = 2,
    kvLogInfo = 3,
    kvLogDebug = 4,
    kvLogDetail = 5
};

// Decoration bits (preference LogDecor).
enum KvLogDecor
{
    kvDecorDate = 0x01,
    kvDecorTime = 0x02,
    kvDecorTag = 0x04,
    kvDecorNewline = 0x08,
    kvDecorLeadingNewline = 0x10,
    kvDecorLeadingBlank = 0x20,
    kvDecorThreadId = 0x40,
    kvDecorThreadChange = 0x80,
    kvDecorStripCR = 0x100
};

static constexpr int kvLogLineSize = 1024;
static constexpr long kvLogTrimSize = 1048576; // the log keeps its last 1 MiB

// Writers; they do not test the level themselves.
void logAlways (const char* tag, const char* format, ...) __attribute__ ((format (printf, 2, 3)));
void logCritical (const char* tag, const char* format, ...) __attribute__ ((format (printf, 2, 3)));
void logError (const char* tag, const char* format, ...) __attribute__ ((format (printf, 2, 3)));
void logInfo (const char* tag, const char* format, ...) __attribute__ ((format (printf, 2, 3)));
void logDebug (const char* tag, const char* format, ...) __attribute__ ((format (printf, 2, 3)));
void logDetail (const char* tag, const char* format, ...) __attribute__ ((format (printf, 2, 3)));
void logWriteV (const char* tag, int level, const char* format, va_list args);

// Start-up from the preferences: the log file sits beside the preferences file and is
// named after that folder ("<product> log.txt").
void logInitFromPrefs (juce::PropertiesFile* prefs);
void logClose();
void logUseFileSink();
void logWriteHeader();

void logSetLevel (int level); // clamped to 0..5
int logGetLevel();
void logSetFlushLevel (int level); // clamped to 0..5
int logGetFlushLevel();
void logSetDecor (int decor); // any value
int logGetDecor();

/** Trims a file to its last maxBytes, cut at a line start; false when it was left as it was. */
bool logTrimFile (const char* path, long maxBytes);

/** The open log file, or null. */
FILE* logGetFile();

/** Test hook: the sink receives every finished line (file, level, line). Null restores the file writer. */
using KvLogSink = void (*) (FILE* file, int level, const char* line);
void logSetSink (KvLogSink sink, FILE* file);
