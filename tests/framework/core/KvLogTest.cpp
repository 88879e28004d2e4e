// Logger line building, file start-up and trimming, plus the platform layer and the
// allocation hooks the logger and the DSP code sit on.

#include "KvAlloc.h"
#include "KvLog.h"
#include "KvPlatform.h"

#include "NonRegularFileSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace
{
//==============================================================================
// Every finished line is captured, in order.

using kvtest::LogCapture;

// Used before and after each test, and between the cases of a loop, so that no open file, level or
// decoration carries over. The capture is emptied last, so nothing written up to then is counted
// by the next case.
void resetLogger()
{
    logClose();
    kvtest::restoreLoggerSettings();
    LogCapture::clear();
}

// The thread field as a log line holds it: eight hex digits and the blank behind them. It gives
// the id of the calling thread, so it must run on the thread whose lines are checked.
std::string hexThreadId()
{
    char text[16];
    std::snprintf (text, sizeof (text), "%08x ", kv::currentThreadId());
    return text;
}

// Leading zeros give each field a fixed width, so two such texts compare as strings in the order
// of their times: "09:05:00.007" sorts before "10:00:00.000".
std::string formatTime (const kv::LocalTime& t)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%02d:%02d:%02d.%03d", t.hour, t.minute, t.second, t.millisecond);
    return text;
}

std::string formatDate (const kv::LocalTime& t)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%02d-%02d-%04d", t.month, t.day, t.year);
    return text;
}

// Opened in binary mode so that carriage returns and line feeds come back as they are on disk. A
// file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile (const std::string& path)
{
    std::string content;
    if (FILE* f = std::fopen (path.c_str(), "rb"))
    {
        char buffer[65536];
        size_t n;
        while ((n = std::fread (buffer, 1, sizeof (buffer), f)) > 0)
            content.append (buffer, n);
        std::fclose (f);
    }
    return content;
}

// A failing ASSERT here leaves this helper only; the calling test goes on to its next statement.
void writeFile (const std::string& path, const std::string& content)
{
    FILE* f = std::fopen (path.c_str(), "wb");
    ASSERT_NE (f, nullptr);
    ASSERT_EQ (std::fwrite (content.data(), 1, content.size(), f), content.size());
    std::fclose (f);
}

// Numbered text lines up to at least `bytes` bytes.
std::string makeLogText (size_t bytes, const char* lineEnd = "\n")
{
    std::string text;
    char line[96];
    // The size is tested before a line is added, so the result may exceed the wanted size by part
    // of one line. Each line has 54 characters plus its line end, and the running number makes
    // each one different.
    for (int i = 0; text.size() < bytes; ++i)
    {
        std::snprintf (line, sizeof (line), "12:00:00.000 KvProcessor line %07d of some log text%s", i, lineEnd);
        text += line;
    }
    return text;
}

//==============================================================================
class KvLogLineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetLogger();
        logSetSink (LogCapture::sink, nullptr);
    }

    void TearDown() override { resetLogger(); }

    // One line with the given decoration, as the sink received it.
    std::string lineWith (int decor, const char* tag, const char* message)
    {
        // The decoration is set before the capture is cleared and the line written, and it stays
        // set after the return.
        logSetDecor (decor);
        LogCapture::clear();
        // The message goes in as an argument, so a percent sign in it is not taken as a
        // conversion.
        logInfo (tag, "%s", message);
        const auto lines = LogCapture::lines();
        // Anything but exactly one line gives a text that no expected line equals, so the
        // comparison fails with a readable reason.
        return lines.size() == 1 ? lines[0].text : std::string ("<no single line>");
    }

    std::string lineWithFormat (int decor, const char* tag, const char* format)
    {
        logSetDecor (decor);
        LogCapture::clear();
        // Here the text itself is the format. The extra 0 fills the conversion of "run%d" and is
        // ignored by formats without one.
        logInfo (tag, format, 0);
        const auto lines = LogCapture::lines();
        return lines.size() == 1 ? lines[0].text : std::string ("<no single line>");
    }
};

TEST_F (KvLogLineTest, DeterministicDecorationsGiveExactLines)
{
    // Thread change is settled by a line from this thread right before each case.
    struct Case
    {
        int decor;
        const char* format;
        std::string expected;
    };
    const std::string tid = hexThreadId();
    // The cases show one bit at a time and then combinations: 0x04 puts the tag and a blank in
    // front, 0x08 ends the line, 0x10 starts with an empty line, 0x20 adds a blank, 0x40 the
    // thread id, 0x80 the thread-change mark, and 0x100 removes carriage returns. For example
    // 0x0C4 is 0x40 + 0x80 + 0x04 and gives the id, the blank of an unchanged thread, then "Tag
    // msg".
    const std::vector<Case> cases = {
        { 0x000, "plain", "plain" },
        { 0x000, "run%d", "run0" },
        { 0x008, "msg", "msg\n" },
        { 0x008, "msg\n", "msg\n" },                   // no doubled line feed
        { 0x008, "", "\n" },                            // an empty format still gets its line end
        { 0x004, "msg", "Tag msg" },
        { 0x00C, "msg", "Tag msg\n" },
        { 0x010, "msg", "\nmsg" },
        { 0x020, "msg", " msg" },
        { 0x030, "msg", "\n msg" },
        { 0x040, "msg", tid + "msg" },
        { 0x080, "msg", " msg" },                      // same thread as the previous line
        { 0x0C4, "msg", tid + " Tag msg" },
        { 0x03C, "msg", "\n Tag msg\n" },
        { 0x000, "a\r\nb\r", "a\r\nb\r" },
        { 0x100, "a\r\nb\r", "a\nb" },
        { 0x108, "a\r\nb\r", "a\nb\n" },                // '\r' is not a line end for 0x08
        { 0x10C, "x\r", "Tag x\n" },
    };

    for (const auto& c : cases)
    {
        // This line is captured too, but lineWithFormat clears the capture before it writes the
        // case's own line.
        logAlways ("Warm", "up");
        EXPECT_EQ (lineWithFormat (c.decor, "Tag", c.format), c.expected) << "decor 0x" << std::hex << c.decor;
    }
}

TEST_F (KvLogLineTest, DateAndTimeComeFromTheLocalClockInFieldOrder)
{
    // The clock is read before and after the line is written, so the time in the line must lie
    // between the two readings.
    const kv::LocalTime before = kv::localTimeNow();
    // 0x1FF sets all nine decoration bits.
    const std::string line = lineWith (0x1FF, "Tag", "msg");
    const kv::LocalTime after = kv::localTimeNow();

    std::smatch m;
    // The mark before the tag may be '!' or a blank, because it depends on which thread logged
    // before this test.
    const std::regex form ("^\n ([0-9]{2}-[0-9]{2}-[0-9]{4}) ([0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}) "
                           "([0-9a-f]{8}) [! ]Tag msg\n$");
    ASSERT_TRUE (std::regex_match (line, m, form)) << line;

    // Month first, then day, then year.
    EXPECT_TRUE (m[1] == formatDate (before) || m[1] == formatDate (after)) << m[1];
    // The blank at the end of the helper's text is left out, as the group holds the eight digits
    // alone.
    EXPECT_EQ (m[3], hexThreadId().substr (0, 8));

    const std::string beforeTime = formatTime (before), afterTime = formatTime (after);
    // Past midnight the later time is the smaller text, so the comparison would mean nothing and
    // is skipped.
    if (beforeTime <= afterTime) // not across midnight
    {
        EXPECT_LE (beforeTime, m[2].str());
        EXPECT_LE (m[2].str(), afterTime);
    }
}

TEST_F (KvLogLineTest, DefaultDecorationIsTimeTagAndNewline)
{
    // 14 is 0x02 + 0x04 + 0x08: time, tag and line end.
    EXPECT_EQ (logGetDecor(), 14);
    LogCapture::clear();
    logError ("KvProcessor", "ERROR: value %d", 7);
    const auto lines = LogCapture::lines();
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_TRUE (std::regex_match (lines[0].text,
                                   std::regex ("^[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} KvProcessor ERROR: value 7\n$")))
        << lines[0].text;
    EXPECT_EQ (lines[0].level, kvLogError);
}

TEST_F (KvLogLineTest, WritersPassTheirLevelAndTheSinkFile)
{
    // The pointer serves as a recognisable value, to show that the file given to logSetSink
    // reaches the sink with each line.
    FILE* marker = stderr;
    logSetSink (LogCapture::sink, marker);
    logAlways ("T", "a");
    logCritical ("T", "a");
    logError ("T", "a");
    logInfo ("T", "a");
    logDebug ("T", "a");
    logDetail ("T", "a");
    const auto lines = LogCapture::lines();
    ASSERT_EQ (lines.size(), 6u);
    // The six writers were called in the order of their levels, 0 for logAlways up to 5 for
    // logDetail, so a line's index is also its expected level.
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (lines[(size_t) i].level, i);
        EXPECT_EQ (lines[(size_t) i].file, marker);
    }
}

TEST_F (KvLogLineTest, WritersDoNotTestTheLevel)
{
    // Even at level 0 the line of a level 5 writer comes through. Code that wants a line left out
    // must compare the level itself before calling.
    logSetLevel (0);
    logSetDecor (0x0C);
    logDetail ("T", "still written");
    const auto lines = LogCapture::lines();
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (lines[0].text, "T still written\n");
}

TEST_F (KvLogLineTest, ThreadChangeMarksTheFirstLineOfANewThreadOnly)
{
    logSetDecor (0x80);
    // Makes this the previous thread, so the next line from here counts as unchanged; the line
    // itself is then cleared away.
    logAlways ("T", "main");
    LogCapture::clear();

    logAlways ("T", "main again");
    std::thread other ([] {
        logAlways ("T", "other");
        logAlways ("T", "other again");
    });
    // Joining before the last line fixes the order of the four lines.
    other.join();
    logAlways ("T", "main back");

    const auto lines = LogCapture::lines();
    ASSERT_EQ (lines.size(), 4u);
    EXPECT_EQ (lines[0].text, " main again");
    // The mark appears on the first line after a switch in either direction, to the new thread and
    // back again.
    EXPECT_EQ (lines[1].text, "!other");
    EXPECT_EQ (lines[2].text, " other again");
    EXPECT_EQ (lines[3].text, "!main back");
}

TEST_F (KvLogLineTest, PreviousThreadIsTrackedWhateverTheDecoration)
{
    logSetDecor (0x80);
    logAlways ("T", "main");
    // Decoration 0 shows no mark, yet the line from the other thread must still be remembered as
    // the last writer. Otherwise the final line would start with a blank instead of '!'.
    logSetDecor (0);
    std::thread other ([] { logAlways ("T", "undecorated"); });
    other.join();
    logSetDecor (0x80);
    LogCapture::clear();
    logAlways ("T", "main");
    const auto lines = LogCapture::lines();
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (lines[0].text, "!main");
}

TEST_F (KvLogLineTest, MessageRoomBoundaries)
{
    // Decoration 0x0C with tag "T" takes 2 characters, leaving 1022 for the message.
    const int room = kvLogLineSize - 2;
    // When a message does not fit, it is replaced as a whole and not cut; the tag and the line end
    // around it stay.
    const std::string tooLarge = "T *log message too large*\n";
    struct Case
    {
        int messageLength;
        bool fits;
    };
    // With 1022 characters of room, a message of 1021 and its line feed give 2 + 1021 + 1 = 1024.
    // One of 1022 would fill the room by itself and leave none for the line feed, so it is
    // replaced.
    const std::vector<Case> cases = {
        { room - 1, true },   // the line feed then fills the buffer exactly
        { room, false },      // needs the whole room
        { room + 1, false },
        { 5000, false },
    };

    for (const auto& c : cases)
    {
        const std::string message ((size_t) c.messageLength, 'x');
        const std::string line = lineWith (0x0C, "T", message.c_str());
        if (c.fits)
        {
            EXPECT_EQ (line, "T " + message + "\n");
            EXPECT_EQ (line.size(), (size_t) kvLogLineSize);
        }
        else
        {
            EXPECT_EQ (line, tooLarge) << "length " << c.messageLength;
        }
    }
}

TEST_F (KvLogLineTest, OverLongMessageKeepsTheFullDecoration)
{
    const std::string message (2000, 'x');
    const std::string line = lineWith (0x1FF, "Tag", message.c_str());
    // The date's 10 characters, the time's 12 and the thread id's 8 are all still there; only the
    // message has given way.
    EXPECT_TRUE (std::regex_match (line, std::regex ("^\n [0-9-]{10} [0-9:.]{12} [0-9a-f]{8} [! ]Tag \\*log message too large\\*\n$")))
        << line;
}

TEST_F (KvLogLineTest, DecorationThatFillsTheBufferIsCut)
{
    // A tag longer than the buffer: the line is the tag cut to 1024 characters, nothing else.
    const std::string hugeTag (kvLogLineSize + 10, 't');
    // Once the decoration has used up the buffer, neither the message, the replacement text nor
    // the line end is added.
    EXPECT_EQ (lineWith (0x0C, hugeTag.c_str(), "msg"), hugeTag.substr (0, kvLogLineSize));

    // Room for a short message but not for the replacement text: the line ends with its decoration.
    const std::string longTag (kvLogLineSize - 14, 't'); // tag + blank leave 13
    // The tag has 1010 characters and its blank makes 1011. "hi" and the line feed need 3 of the
    // 13 left.
    EXPECT_EQ (lineWith (0x0C, longTag.c_str(), "hi"), longTag + " hi\n");
    // Neither the 20 characters nor the 23 of the replacement text fit into 13, so the line stops
    // after the tag's blank, without a line feed.
    EXPECT_EQ (lineWith (0x0C, longTag.c_str(), std::string (20, 'x').c_str()), longTag + " ");
}

TEST_F (KvLogLineTest, NoSinkWritesNothingAndCloseKeepsTheLevel)
{
    logSetLevel (4);
    // Closing also takes away the sink set in SetUp, which is why the next line is not captured.
    logClose();
    logInfo ("T", "dropped");
    EXPECT_TRUE (LogCapture::lines().empty());
    EXPECT_EQ (logGetLevel(), 4);
    EXPECT_EQ (logGetFile(), nullptr);

    // Restoring the file writer without an open file leaves the logger silent.
    logSetSink (LogCapture::sink, nullptr);
    // Null brings back the file writer, and as no file is open here the line goes nowhere.
    logSetSink (nullptr, nullptr);
    logInfo ("T", "dropped");
    EXPECT_TRUE (LogCapture::lines().empty());
}

TEST_F (KvLogLineTest, SettersClampLevelsButNotDecoration)
{
    struct Case
    {
        int value, level;
    };
    // Both setters hold their value within 0 to 5: -2 becomes 0 and 9 becomes 5.
    for (const Case c : std::vector<Case> { { -2, 0 }, { 0, 0 }, { 3, 3 }, { 5, 5 }, { 9, 5 } })
    {
        logSetLevel (c.value);
        EXPECT_EQ (logGetLevel(), c.level) << c.value;
        logSetFlushLevel (c.value);
        EXPECT_EQ (logGetFlushLevel(), c.level) << c.value;
    }
    // The decoration is a set of bits and not a range, so negative and unknown values are kept as
    // given.
    logSetDecor (-1);
    EXPECT_EQ (logGetDecor(), -1);
    logSetDecor (0x1234);
    EXPECT_EQ (logGetDecor(), 0x1234);
}

//==============================================================================
class KvLogFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetLogger();
        root = kvtest::scratchDir ("kvlogtest");
        folder = root.getChildFile ("Lumeric Test");
        ASSERT_TRUE (folder.createDirectory().wasOk());
        // The tests expect logInitFromPrefs to open its log under this name in the folder of the
        // preferences file.
        logPath = folder.getChildFile ("Lumeric Test log.txt").getFullPathName().toStdString();
    }

    void TearDown() override
    {
        // The logger lets go of its file first, and the preferences object goes before the folder,
        // because its destructor still saves unsaved values.
        resetLogger();
        prefs.reset();
        root.deleteRecursively();
    }

    // The reference is valid until the next call, which destroys the object and builds a new one.
    juce::PropertiesFile& makePrefs()
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        // A negative delay switches off the timed save, so the file is written on an explicit save
        // or when the object is destroyed.
        options.millisecondsBeforeSaving = -1;
        // Each case starts from an empty preferences file, not from the previous case's.
        prefs.reset();
        // Deleting has to follow the reset above: the old object saves on destruction and would
        // bring the file back.
        folder.getChildFile ("Lumeric Test Prefs.xml").deleteFile();
        prefs = std::make_unique<juce::PropertiesFile> (folder.getChildFile ("Lumeric Test Prefs.xml"), options);
        return *prefs;
    }

    juce::File root, folder;
    std::string logPath;
    std::unique_ptr<juce::PropertiesFile> prefs;
};

TEST_F (KvLogFileTest, TrimKeepsTheLastMebibyteFromALineStart)
{
    struct Case
    {
        const char* name;
        const char* lineEnd;
    };
    // All three line ends must be recognised as a place to cut.
    for (const Case c : std::vector<Case> { { "LF", "\n" }, { "CRLF", "\r\n" }, { "CR", "\r" } })
    {
        const std::string original = makeLogText (3 * 1048576 + 123, c.lineEnd);
        writeFile (logPath, original);

        EXPECT_TRUE (logTrimFile (logPath.c_str(), kvLogTrimSize)) << c.name;
        const std::string trimmed = readFile (logPath);

        ASSERT_LE (trimmed.size(), (size_t) kvLogTrimSize) << c.name;
        // A line with its end takes 55 or 56 bytes, so giving up the rest of one line at the cut
        // costs less than 100.
        EXPECT_GT (trimmed.size(), (size_t) kvLogTrimSize - 100) << c.name;
        // The break found at the cut is kept, so the trimmed file starts with a line end and not
        // with text.
        EXPECT_TRUE (trimmed[0] == '\n' || trimmed[0] == '\r') << c.name;
        // Right after the kept break a whole line starts.
        const size_t start = trimmed.find_first_not_of ("\r\n");
        EXPECT_EQ (trimmed.compare (start, 12, "12:00:00.000"), 0) << c.name;
        // What remains must be the unchanged end of the old content, byte for byte.
        EXPECT_EQ (original.compare (original.size() - trimmed.size(), std::string::npos, trimmed), 0) << c.name;
        // The temporary file beside the log must be gone after a successful trim.
        EXPECT_FALSE (juce::File (logPath + ".trim").exists());
    }
}

TEST_F (KvLogFileTest, TrimLeavesFilesItShouldNotTouch)
{
    const std::string small = makeLogText (2000);
    // The generated text runs over the limit by part of a line, so it is cut to exactly the limit.
    // That size still counts as small enough.
    const std::string exact = makeLogText (kvLogTrimSize).substr (0, (size_t) kvLogTrimSize);

    // A zero byte inside the partial line at the cut: not a text log, keep it as it is.
    std::string binary = makeLogText (2 * 1048576);
    // The place where the last kvLogTrimSize bytes begin, which is where the search for a line
    // break starts.
    const size_t cut = binary.size() - (size_t) kvLogTrimSize;
    const size_t nextBreak = binary.find ('\n', cut);
    // Halfway between the cut and the next break cannot lie behind that break. Should the cut fall
    // on a break, the zero replaces it and still comes before the following one.
    binary[(cut + nextBreak) / 2] = '\0';

    // A zero byte after the first break does not count.
    std::string zeroLater = makeLogText (2 * 1048576);
    // Five bytes behind the first break lies inside the next line, a part that is kept and not
    // examined.
    zeroLater[zeroLater.find ('\n', zeroLater.size() - (size_t) kvLogTrimSize) + 5] = '\0';

    struct Case
    {
        const char* name;
        std::string content;
        bool trimmed;
    };
    const std::vector<Case> cases = {
        { "small", small, false },
        { "exactly 1 MiB", exact, false },
        { "zero before break", binary, false },
        { "zero after break", zeroLater, true },
    };
    for (const auto& c : cases)
    {
        writeFile (logPath, c.content);
        EXPECT_EQ (logTrimFile (logPath.c_str(), kvLogTrimSize), c.trimmed) << c.name;
        const std::string after = readFile (logPath);
        if (c.trimmed)
            EXPECT_LE (after.size(), (size_t) kvLogTrimSize) << c.name;
        else
            EXPECT_EQ (after, c.content) << c.name;
    }

    // A log that does not exist is reported as not trimmed.
    EXPECT_FALSE (logTrimFile ((logPath + ".missing").c_str(), kvLogTrimSize));
}

TEST_F (KvLogFileTest, LevelZeroOrMissingCreatesNoFile)
{
    struct Case
    {
        const char* name;
        const char* level; // null: key missing
    };
    // A missing key, zero, a negative number and a text that is no number all mean that logging is
    // off.
    for (const Case c : std::vector<Case> { { "missing", nullptr }, { "zero", "0" }, { "negative", "-2" }, { "text", "verbose" } })
    {
        auto& p = makePrefs();
        if (c.level != nullptr)
            p.setValue ("LogLevel", c.level);
        // These differ from the defaults of 14 and 2, so the checks below would notice if they
        // were taken over.
        p.setValue ("LogDecor", 5);
        p.setValue ("LogFlushLevel", 4);

        logInitFromPrefs (&p);
        EXPECT_EQ (logGetLevel(), 0) << c.name;
        EXPECT_EQ (logGetDecor(), 14) << c.name;     // not read when logging is off
        EXPECT_EQ (logGetFlushLevel(), 2) << c.name;
        EXPECT_EQ (logGetFile(), nullptr) << c.name;
        EXPECT_FALSE (juce::File (logPath).exists()) << c.name;
        resetLogger();
    }

    // No preferences at all has the same effect as level 0.
    logInitFromPrefs (nullptr);
    EXPECT_EQ (logGetLevel(), 0);
    EXPECT_EQ (logGetFile(), nullptr);
}

TEST_F (KvLogFileTest, StartWritesHeaderThenDefaultLines)
{
    auto& p = makePrefs();
    p.setValue ("LogLevel", 3);
    logInitFromPrefs (&p);
    ASSERT_NE (logGetFile(), nullptr);
    EXPECT_EQ (logGetDecor(), 14); // header decoration restored

    // Goes through the file writer with the default decoration, so it shows what follows the
    // header in normal use.
    logInfo ("KvProcessor", "prepareToPlay: %d", 512);
    logClose();

    const std::string content = readFile (logPath);
    // The header has an empty line and the date in front, which the default decoration lacks; the
    // second line shows time, tag and text alone.
    const std::regex form ("^\n[0-9]{2}-[0-9]{2}-[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} KvLog "
                           "={30} Log started at level 3\n"
                           "[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} KvProcessor prepareToPlay: 512\n$");
    EXPECT_TRUE (std::regex_match (content, form)) << content;
    EXPECT_EQ (logGetLevel(), 3);
}

TEST_F (KvLogFileTest, StartAppendsAfterTrimmingAnOldLog)
{
    const std::string old = makeLogText (3 * 1048576);
    writeFile (logPath, old);

    auto& p = makePrefs();
    p.setValue ("LogLevel", 2);
    logInitFromPrefs (&p);
    logClose();

    const std::string content = readFile (logPath);
    // The search begins at the blank before the tag, so the position found lies just behind the
    // header's time.
    const size_t header = content.find (" KvLog ============================== Log started at level 2\n");
    ASSERT_NE (header, std::string::npos);
    // Searching backwards from there finds the empty line's line feed in front of the date, and
    // the + 1 keeps it in the text.
    const std::string kept = content.substr (0, content.rfind ('\n', header - 1) + 1);
    // kept = old tail (from a line break) plus the header's leading empty line
    ASSERT_GE (kept.size(), 2u);
    EXPECT_EQ (kept[0], '\n');
    // The one byte above the limit is the header's own line feed.
    EXPECT_LE (kept.size(), (size_t) kvLogTrimSize + 1);
    EXPECT_GT (kept.size(), (size_t) kvLogTrimSize - 100);
    // Without that last line feed, the kept text must equal the end of the old log.
    EXPECT_EQ (old.compare (old.size() - (kept.size() - 1), std::string::npos, kept, 0, kept.size() - 1), 0);
}

TEST_F (KvLogFileTest, ErrorLineIsOnDiskBeforeTheCallReturns)
{
    auto& p = makePrefs();
    p.setValue ("LogLevel", 5);
    logInitFromPrefs (&p);
    ASSERT_NE (logGetFile(), nullptr);

    // The default flush level is 2, the level of logError, so this line has to be written out at
    // once.
    logError ("KvProcessor", "ERROR: flushed %d", 1);
    const std::string content = readFile (logPath); // another FILE*, no close or flush in between
    // The header is read back as well, since flushing the stream writes out what was buffered
    // before.
    EXPECT_NE (content.find ("Log started at level 5\n"), std::string::npos) << content;
    EXPECT_NE (content.find ("KvProcessor ERROR: flushed 1\n"), std::string::npos) << content;
}

TEST_F (KvLogFileTest, PreferenceValuesAreClamped)
{
    struct Case
    {
        int level, decor, flush;
        int expectedLevel, expectedFlush;
    };
    // Level and flush level are brought into 0 to 5 separately, while the decoration passes
    // unchanged even when it is 0 or negative.
    const std::vector<Case> cases = {
        { 9, 0x1FF, 9, 5, 5 },
        { 1, 0, -2, 1, 0 },
        { 4, -7, 3, 4, 3 },
    };
    for (const auto& c : cases)
    {
        auto& p = makePrefs();
        p.setValue ("LogLevel", c.level);
        p.setValue ("LogDecor", c.decor);
        p.setValue ("LogFlushLevel", c.flush);
        logInitFromPrefs (&p);
        EXPECT_EQ (logGetLevel(), c.expectedLevel) << c.level;
        EXPECT_EQ (logGetDecor(), c.decor) << c.level;
        EXPECT_EQ (logGetFlushLevel(), c.expectedFlush) << c.level;
        EXPECT_NE (logGetFile(), nullptr);
        resetLogger();
    }
}

TEST_F (KvLogFileTest, MissingDecorAndFlushKeepCurrentValues)
{
    // Neither value is a default, so finding them again shows that missing keys do not reset them.
    // The header's own decoration must not stay behind either.
    logSetDecor (0x44);
    logSetFlushLevel (4);
    auto& p = makePrefs();
    p.setValue ("LogLevel", 3);
    logInitFromPrefs (&p);
    EXPECT_EQ (logGetDecor(), 0x44);
    EXPECT_EQ (logGetFlushLevel(), 4);
}

TEST_F (KvLogFileTest, TestSinkAndRestoringTheFileWriter)
{
    auto& p = makePrefs();
    p.setValue ("LogLevel", 3);
    logInitFromPrefs (&p);
    FILE* file = logGetFile();
    ASSERT_NE (file, nullptr);

    // The sink takes the place of the file writer, but the log file stays open.
    logSetSink (LogCapture::sink, file);
    logError ("T", "captured");
    const auto lines = LogCapture::lines();
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (lines[0].file, file);

    // The open file is used again without another start.
    logSetSink (nullptr, nullptr);
    logError ("T", "on disk");
    logClose();

    const std::string content = readFile (logPath);
    // A captured line must not reach the file as well.
    EXPECT_EQ (content.find ("captured"), std::string::npos);
    EXPECT_NE (content.find ("T on disk\n"), std::string::npos);
}

TEST_F (KvLogFileTest, UnopenableLogFileLeavesLoggingSilent)
{
    // A directory where the log file should be cannot be opened for appending.
    ASSERT_TRUE (juce::File (logPath).createDirectory().wasOk());
    auto& p = makePrefs();
    p.setValue ("LogLevel", 3);
    logInitFromPrefs (&p);
    EXPECT_EQ (logGetFile(), nullptr);
    // The level read from the preferences stays in force although there is no file, so writers can
    // still be called and have to cope with that.
    EXPECT_EQ (logGetLevel(), 3);
    logInfo ("T", "nowhere"); // no sink: must not crash
}

TEST_F (KvLogFileTest, ALogFileThatIsAPipeOrADeviceHoldsNothingUp)
{
    // The log file, or the trim's temporary beside it, a named pipe nobody reads (or a link to
    // one or to a device): the start must neither wait for it nor write into it.
    kvtest::NonRegularFiles others (folder.getFullPathName().toStdString());
    auto& p = makePrefs();
    p.setValue ("LogLevel", 3);
    // Every start in this test runs inside withoutWaiting, as opening a named pipe can block until
    // its other end is opened.
    const auto startLog = [&] { others.withoutWaiting ([&] { logInitFromPrefs (&p); }); };
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (others.all[i].what);
        // Removes the link of the previous round, because symlink fails if the path already
        // exists.
        juce::File (logPath).deleteFile();
        ASSERT_EQ (::symlink (others.all[i].path.c_str(), logPath.c_str()), 0);
        // Starts as true so that the check below fails if the call never sets it.
        bool trimmed = true;
        others.withoutWaiting ([&] { trimmed = logTrimFile (logPath.c_str(), 0); });
        EXPECT_FALSE (trimmed);
        startLog();
        EXPECT_EQ (logGetFile(), nullptr);
        logInfo ("T", "nowhere");
        logClose();
    }

    // A long log to trim, and a pipe where its temporary goes: the trim is skipped, the log
    // still starts and is written.
    juce::File (logPath).deleteFile();
    writeFile (logPath, makeLogText (2 * 1048576));
    // The trim would write its shortened copy to this path.
    others.addPipe (logPath + ".trim");
    startLog();
    ASSERT_NE (logGetFile(), nullptr);
    logClose();
    // The old text alone is at least 2 MiB; with the header added the file must be larger than
    // that.
    EXPECT_GT (readFile (logPath).size(), (size_t) 2 * 1048576);
}

//==============================================================================
// Allocation hooks
//==============================================================================
// Allocation hooks

struct HookLog
{
    // allocCalls counts every request, refused ones included, and the same hooks can be switched
    // to failing through allocFails.
    int allocCalls = 0, freeCalls = 0, outOfMemoryCalls = 0;
    size_t lastSize = 0;
    bool allocFails = false;
    void* lastFreed = nullptr;
};
HookLog hookLog;

void* dirtyAlloc (size_t size)
{
    ++hookLog.allocCalls;
    hookLog.lastSize = size;
    if (hookLog.allocFails)
        return nullptr;
    void* memory = std::malloc (size);
    std::memset (memory, 0xAB, size);
    return memory;
}

void countingFree (void* memory)
{
    ++hookLog.freeCalls;
    hookLog.lastFreed = memory;
    std::free (memory);
}

void* dirtyOutOfMemory (size_t size)
{
    ++hookLog.outOfMemoryCalls;
    void* memory = std::malloc (size);
    std::memset (memory, 0xCD, size);
    return memory;
}

// Refuses as well, for the case in which no memory is left from either hook.
void* failingOutOfMemory (size_t)
{
    ++hookLog.outOfMemoryCalls;
    return nullptr;
}

class KvAllocTest : public ::testing::Test
{
protected:
    void SetUp() override { hookLog = {}; }
    // Puts the plain heap back, so later tests do not run on these hooks.
    void TearDown() override { kvSetAllocHooks (nullptr, nullptr, nullptr); }

    static bool allZero (const void* memory, size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*> (memory);
        for (size_t i = 0; i < size; ++i)
            if (bytes[i] != 0)
                return false;
        return true;
    }
};

TEST_F (KvAllocTest, HeapFallbackWithoutHooks)
{
    void* zeroed = kvAllocZero (4096);
    ASSERT_NE (zeroed, nullptr);
    EXPECT_TRUE (allZero (zeroed, 4096));
    kvFree (zeroed);

    // The argument counts elements, not bytes: 100 floats are 400 zeroed bytes where a float takes
    // 4.
    float* array = kvAllocArray<float> (100);
    ASSERT_NE (array, nullptr);
    EXPECT_TRUE (allZero (array, 100 * sizeof (float)));
    kvFree (array);

    void* plain = kvAlloc (64);
    EXPECT_NE (plain, nullptr);
    kvFree (plain);
    kvFree (nullptr);
}

TEST_F (KvAllocTest, HooksReceiveEveryAllocationAndFree)
{
    kvSetAllocHooks (dirtyAlloc, countingFree, dirtyOutOfMemory);

    void* zeroed = kvAllocZero (300);
    EXPECT_EQ (hookLog.lastSize, 300u);
    // The hook filled the block with 0xAB, so the zeros come from kvAllocZero itself.
    EXPECT_TRUE (allZero (zeroed, 300));

    auto* plain = static_cast<unsigned char*> (kvAlloc (40));
    EXPECT_EQ (hookLog.allocCalls, 2);
    EXPECT_EQ (plain[0], 0xAB); // not zero-filled

    kvFree (zeroed);
    EXPECT_EQ (hookLog.lastFreed, zeroed);
    kvFree (plain);
    kvFree (nullptr);
    // Three calls but two blocks: freeing null does not reach the hook.
    EXPECT_EQ (hookLog.freeCalls, 2);
    EXPECT_EQ (hookLog.outOfMemoryCalls, 0);
}

TEST_F (KvAllocTest, OutOfMemoryHookStandsInForAFailedAllocation)
{
    hookLog.allocFails = true;
    kvSetAllocHooks (dirtyAlloc, countingFree, dirtyOutOfMemory);

    void* zeroed = kvAllocZero (128);
    ASSERT_NE (zeroed, nullptr);
    EXPECT_EQ (hookLog.outOfMemoryCalls, 1);
    // The block from the second hook is cleared as well, although it arrived filled with 0xCD.
    EXPECT_TRUE (allZero (zeroed, 128));
    kvFree (zeroed);

    void* plain = kvAlloc (16);
    EXPECT_NE (plain, nullptr);
    // The plain allocation uses the same fallback; the count went from 1 to 2.
    EXPECT_EQ (hookLog.outOfMemoryCalls, 2);
    kvFree (plain);

    kvSetAllocHooks (dirtyAlloc, countingFree, failingOutOfMemory);
    // With both hooks refusing, the result is null and there is no block to clear.
    EXPECT_EQ (kvAllocZero (16), nullptr);
    // Without an out-of-memory hook the refusal goes straight to the caller.
    kvSetAllocHooks (dirtyAlloc, countingFree, nullptr);
    EXPECT_EQ (kvAllocZero (16), nullptr);
    EXPECT_EQ (kvAlloc (16), nullptr);
}

//==============================================================================
// Platform layer

TEST (KvPlatformTest, CounterIsMonotonicNanoseconds)
{
    // A billion ticks per second make one tick a nanosecond, so the 2 ms sleep is 2,000,000 ticks.
    EXPECT_EQ (kv::perfFrequency(), 1000000000);
    const int64_t a = kv::perfCounter();
    kv::sleepMs (2);
    const int64_t b = kv::perfCounter();
    EXPECT_GE (b - a, 2000000); // a sleep never ends early
}

TEST (KvPlatformTest, ThreadIdsAreStablePerThreadAndDistinct)
{
    const uint32_t mine = kv::currentThreadId();
    // 0 must not be the id of a running thread.
    EXPECT_NE (mine, 0u);
    EXPECT_EQ (kv::currentThreadId(), mine);

    uint32_t first = 0, second = 0;
    std::thread other ([&] {
        first = kv::currentThreadId();
        second = kv::currentThreadId();
    });
    // The two ids are written by the other thread and may be read only after it has been joined.
    other.join();
    EXPECT_EQ (first, second);
    EXPECT_NE (first, mine);
}

TEST (KvPlatformTest, LocalTimeFieldsAreInRange)
{
    const kv::LocalTime t = kv::localTimeNow();
    EXPECT_GE (t.year, 2023);
    EXPECT_TRUE (t.month >= 1 && t.month <= 12);
    EXPECT_TRUE (t.day >= 1 && t.day <= 31);
    EXPECT_TRUE (t.hour >= 0 && t.hour <= 23);
    EXPECT_TRUE (t.minute >= 0 && t.minute <= 59);
    // 60 is allowed for a leap second.
    EXPECT_TRUE (t.second >= 0 && t.second <= 60);
    EXPECT_TRUE (t.millisecond >= 0 && t.millisecond <= 999);
}

TEST (KvPlatformTest, FileExistsAndName)
{
    const juce::File temp = juce::File::createTempFile ("kvplatform");
    // createTempFile chooses an unused name but creates no file, so the path must not exist until
    // text is written to it.
    EXPECT_FALSE (kv::fileExists (temp.getFullPathName().toRawUTF8()));
    ASSERT_TRUE (temp.replaceWithText ("x"));
    EXPECT_TRUE (kv::fileExists (temp.getFullPathName().toRawUTF8()));
    temp.deleteFile();
    // A null path counts as a file that does not exist.
    EXPECT_FALSE (kv::fileExists (nullptr));
    EXPECT_STREQ (kv::platformName(), "Linux");
}
} // namespace
