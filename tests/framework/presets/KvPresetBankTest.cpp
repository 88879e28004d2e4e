/*
 * Checks that preset banks survive the trip to disk and back, and that bad files or failed writes
 * change nothing. Tests put a bank into a scratch folder that the fixture makes and deletes, then
 * read it through the XML reader, the text reader or the one that picks between them. Reads mostly
 * start from a stack holding one known preset, so appending, clearing and half-finished reads can
 * be told apart. Where a test alters the file-size limit or the XML library's allocator, which
 * hold for the whole process, it restores them before checking results. The last test merges banks
 * in memory.
 */
#include "KvPresetBank.h"
#include "KvPresetFiles.h"

#include "LocaleSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Pairs = std::vector<std::pair<std::string, std::string>>;

using kvtest::bitsOf;
using kvtest::floatFromBits;

// Fields left out take the values a reader gives a preset that lacks them: empty texts, version 0,
// no pairs. That lets the tables below name only what a case is about.
KvPreset makePreset (const std::string& name, std::vector<float> values, const std::string& plugName = {},
                     int version = 0, const Pairs& pairs = {}, const std::string& info = {})
{
    KvPreset p;
    p.name = name;
    p.params = std::move (values);
    p.setPlugName (plugName);
    p.setVersion (version);
    p.setInfo (info);
    for (const auto& [k, v] : pairs)
    {
        p.infoKeys.push_back (k);
        p.infoValues.push_back (v);
    }
    return p;
}

/** Every field, values bit for bit (so NaN, -0 and denormals count). */
void expectIdentical (const KvPreset& actual, const KvPreset& expected)
{
    EXPECT_EQ (actual.name, expected.name);
    EXPECT_EQ (actual.info, expected.info);
    EXPECT_EQ (actual.getPlugName(), expected.getPlugName());
    EXPECT_EQ (actual.getVersion(), expected.getVersion());
    EXPECT_EQ (actual.infoKeys, expected.infoKeys);
    EXPECT_EQ (actual.infoValues, expected.infoValues);
    // The loop below uses one counter for both vectors, so a size mismatch ends the comparison
    // here. An ASSERT leaves only this helper: the calling test goes on, with the failure
    // recorded.
    ASSERT_EQ (actual.getNumParams(), expected.getNumParams()) << expected.name;

    for (size_t i = 0; i < actual.params.size(); ++i)
        EXPECT_EQ (bitsOf (actual.params[i]), bitsOf (expected.params[i]))
            << expected.name << " value " << i << ": " << actual.params[i] << " vs " << expected.params[i];
}

/** A stack that a failed read must leave exactly as it was. */
KvPresetStack sentinelStack()
{
    // Each field has a value other than its default, so a reader that resets or overwrites any
    // part of the preset is caught. Every call builds a new object, which keeps the expected copy
    // apart from the one under test.
    return { makePreset ("Keep me", { 1.0f, 2.0f }, "Ostavel 7", 710, { { "EqSel", "Warm" } }, "mine") };
}

void expectUnchanged (const KvPresetStack& stack)
{
    const KvPresetStack sentinel = sentinelStack();
    ASSERT_EQ (stack.size(), sentinel.size());
    expectIdentical (stack[0], sentinel[0]);
}

// GoogleTest makes a new fixture object for each test, so the folder is set up before every test
// body and removed after it. Helpers take names relative to that folder and hand back full paths
// for the C-style file calls.
class PresetBankTest : public testing::Test
{
protected:
    juce::File dir = kvtest::scratchDir ("presetbank");

    void TearDown() override
    {
        // The read-only test can end, by skipping or by a failed assertion, while the folder is
        // still 0555. Without write permission its files could not be deleted.
        chmod (dir.getFullPathName().toRawUTF8(), 0755);
        dir.deleteRecursively();
    }

    std::string pathOf (const char* name) const { return dir.getChildFile (name).getFullPathName().toStdString(); }

    // Binary mode and the string's own size put the bytes on disk as given, zero bytes and line
    // ends included. A name may hold a subfolder, which has to exist. EXPECT is used because
    // ASSERT can't appear in a function that returns a value.
    std::string write (const char* name, const std::string& bytes) const
    {
        const std::string path = pathOf (name);
        FILE* f = std::fopen (path.c_str(), "wb");
        EXPECT_NE (f, nullptr);
        if (f != nullptr)
        {
            std::fwrite (bytes.data(), 1, bytes.size(), f);
            std::fclose (f);
        }
        return path;
    }

    // The result of the load is not looked at, so a file that is gone reads as an empty string.
    // Comparing with old, non-empty contents therefore proves too that the file is still there.
    static std::string contentsOf (const std::string& path)
    {
        juce::MemoryBlock block;
        juce::File (juce::String::fromUTF8 (path.c_str())).loadFileAsData (block);
        return std::string ((const char*) block.getData(), block.getSize());
    }

    /** Names of the files in the scratch folder, sorted. */
    std::vector<std::string> listing() const
    {
        std::vector<std::string> names;
        // Folders count as well as files, so a temporary left behind by the writer makes the list
        // longer than expected. The scan's order is up to the file system, hence the sort.
        for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            names.push_back (f.getFileName().toStdString());
        std::sort (names.begin(), names.end());
        return names;
    }
};

constexpr const char* xmlHead = "<?xml version=\"1.0\"?>\n";
} // namespace

//==============================================================================
TEST (KvPresetFiles, BankLocations)
{
    const juce::File userData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

    EXPECT_EQ (KvPresetFiles::getUserPresetFile ("Ostavel 7", true),
               userData.getChildFile ("Korvane").getChildFile ("Ostavel 7").getChildFile ("Ostavel 7 Presets.xml"));
    EXPECT_EQ (KvPresetFiles::getUserPresetFile ("Ostavel 6", false),
               userData.getChildFile ("Korvane").getChildFile ("Ostavel 6").getChildFile ("Ostavel 6 Presets.txt"));
    // The user bank lies beside the preferences file.
    EXPECT_EQ (KvPresetFiles::getUserPresetFile ("Ostavel 7", true).getParentDirectory(), getPrefsFile ("Ostavel 7").getParentDirectory());

    ASSERT_NE (getLocalAppDataMakerFolder(), juce::File());
    EXPECT_EQ (KvPresetFiles::getLegacyPresetFile(), getLocalAppDataMakerFolder().getChildFile ("Ostavel 5 Presets.txt"));
    EXPECT_EQ (KvPresetFiles::getLegacyPresetFile ("Halvesk 5"), getLocalAppDataMakerFolder().getChildFile ("Halvesk 5 Presets.txt"));
}

//==============================================================================
TEST_F (PresetBankTest, SniffDecidesByTheFirstLineThatIsNoCommentOrEmpty)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        int kind;
    };

    // The sniffer skips empty lines and lines starting with ';' and judges the first other line.
    // In the third case that is the fourth line, so the bank is text. The binary row gives its
    // length, 3 control bytes and 6 letters, because a string made from the bare literal would
    // stop at the leading zero byte.
    const std::vector<Case> cases = {
        { "XML declaration", std::string (xmlHead) + "<presets/>\n", kvPresetFileXml },
        { "text bank", "preset name = \"a\"\n", kvPresetFileText },
        { "comments and empty lines first", "; bank\n\n;\npreset\n", kvPresetFileText },
        { "CR LF line ends", "; bank\r\n\r\npreset\r\n", kvPresetFileText },
        { "comment longer than old line buffers", "; " + std::string (300, 'x') + "\npreset\n", kvPresetFileText },
        { "capital P", "Preset name = \"x\", numparam = 0\n", kvPresetFileUnknown },
        { "leading blank", " preset\n", kvPresetFileUnknown },
        { "byte-order mark before the declaration", "\xef\xbb\xbf" + std::string (xmlHead) + "<presets/>", kvPresetFileUnknown },
        { "XML without declaration", "<presets/>\n", kvPresetFileUnknown },
        { "empty file", "", kvPresetFileUnknown },
        { "comments only", "; a\n;b\n\n", kvPresetFileUnknown },
        { "binary", std::string ("\0\x01\x02preset", 9), kvPresetFileUnknown },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const std::string path = write ("sniff", c.bytes);
        int kind = -1;
        // The return value says whether the file could be read, not whether it was recognised: an
        // empty or binary file gives true with the unknown kind.
        EXPECT_TRUE (sniffPresetFile (path.c_str(), kind));
        EXPECT_EQ (kind, c.kind);
    }

    // One variable goes through all three failures: a call that returns false must leave the
    // caller's kind alone, so it still holds -1 at the end.
    int kind = -1;
    EXPECT_FALSE (sniffPresetFile (pathOf ("missing").c_str(), kind));
    EXPECT_FALSE (sniffPresetFile (dir.getFullPathName().toRawUTF8(), kind)); // a folder
    EXPECT_FALSE (sniffPresetFile ("", kind));
    EXPECT_EQ (kind, -1);
}

TEST_F (PresetBankTest, ReadPresetFileDispatchesOrRefuses)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::string message; // empty: success
        size_t count;
    };

    const std::vector<Case> cases = {
        { "XML bank", std::string (xmlHead) + "<presets><preset name=\"a\"/><preset name=\"b\"/></presets>", "", 2 },
        { "text bank", "preset name = a\npreset name = b\npreset name = c\n", "", 3 },
        { "empty file", "", "unknown input file format", 0 },
        { "comments and empty lines only", ";\n\n; nothing\n", "unknown input file format", 0 },
        { "XML bank behind a byte-order mark", "\xef\xbb\xbf" + std::string (xmlHead) + "<presets><preset name=\"a\"/></presets>", "unknown input file format", 0 },
        { "text bank with a capital P", "Preset name = \"x\", numparam = 0\n", "unknown input file format", 0 },
        { "text that is neither", "hello\n", "unknown input file format", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const std::string path = write ("bank", c.bytes);
        KvPresetStack presets = sentinelStack();
        const KvResult result = readPresetFile (presets, path.c_str());
        EXPECT_EQ (result.getMessage(), c.message);
        EXPECT_EQ (result.isFailed(), ! c.message.empty());
        ASSERT_EQ (presets.size(), 1 + c.count);
        expectIdentical (presets[0], sentinelStack()[0]); // appended, never cleared
    }

    KvPresetStack presets = sentinelStack();
    const std::string missing = pathOf ("missing.xml");
    EXPECT_EQ (readPresetFile (presets, missing.c_str()).getMessage(), "can't open file " + missing);
    expectUnchanged (presets);
}

TEST_F (PresetBankTest, ByteOrderMarkStopsTheSnifferButNotTheXmlReader)
{
    const std::string path = write ("bom.xml", "\xef\xbb\xbf" + std::string (xmlHead) + "<presets><preset name=\"a\"/></presets>");
    KvPresetStack presets;
    // The same bytes are refused by readPresetFile, whose sniffer sees the three mark bytes before
    // the declaration. Calling the XML reader directly goes round the sniffer, and the parser
    // accepts the mark.
    EXPECT_TRUE (readPresetBankXml (presets, path.c_str()).isOk());
    ASSERT_EQ (presets.size(), 1u);
    EXPECT_EQ (presets[0].name, "a");
}

//==============================================================================
TEST_F (PresetBankTest, WrittenLayout)
{
    // The first preset has each optional part, the second none. Of the two pairs only Mode is
    // written, since a key with blanks can't be an element name; the default preset drops info and
    // plugName but keeps version, numParam and an empty params element. The whole text is
    // compared, so a change of order, indent or number format fails here.
    const KvPresetStack presets = {
        makePreset ("Warm", { 1.0f, 0.25f }, "Ostavel 7 EQ", 710, { { "Ostavel 7 Gate", "x" }, { "Mode", "2" } }, "Warm"),
        KvPreset(),
    };
    const std::string path = pathOf ("layout.xml");
    ASSERT_TRUE (writePresetBankXml (presets, path.c_str()).isOk());

    EXPECT_EQ (contentsOf (path),
               "<?xml version=\"1.0\"?>\n"
               "<presets>\n"
               "\t<preset name=\"Warm\">\n"
               "\t\t<version>710</version>\n"
               "\t\t<info>Warm</info>\n"
               "\t\t<plugName>Ostavel 7 EQ</plugName>\n"
               "\t\t<numParam>2</numParam>\n"
               "\t\t<params>\n"
               "\t\t\t<param index=\"0\" value=\"1\" />\n"
               "\t\t\t<param index=\"1\" value=\"0.25\" />\n"
               "\t\t</params>\n"
               "\t\t<Mode>2</Mode>\n"
               "\t</preset>\n"
               "\t<preset name=\"\">\n"
               "\t\t<version>0</version>\n"
               "\t\t<numParam>0</numParam>\n"
               "\t\t<params />\n"
               "\t</preset>\n"
               "</presets>\n");
}

TEST_F (PresetBankTest, KeysThatCannotBeElementNamesAreLeftOut)
{
    // Of these keys two come back: the others are empty, hold white space or markup characters,
    // start with a digit, are not valid UTF-8 or have no value. The literal is split before the
    // final e because a hex escape takes in every hex digit that follows it, and e is one.
    const KvPreset p = makePreset ("k", {}, "", 0,
                                   { { "", "empty" }, { "has blank", "1" }, { "tab\tkey", "2" }, { "line\nkey", "3" },
                                     { "1digit", "4" }, { "a<b", "5" }, { "a&b", "6" }, { "ok_key-1.x", "7" }, { "Gr\xc3\xbc\xc3\x9f" "e", "8" },
                                     { "bad\xff", "9" }, { "unpaired", "" } });
    KvPreset ragged = p;
    ragged.infoValues.pop_back(); // a key without a value is not a pair

    const std::string path = pathOf ("keys.xml");
    ASSERT_TRUE (writePresetBankXml ({ ragged }, path.c_str()).isOk());

    KvPresetStack read;
    ASSERT_TRUE (readPresetBankXml (read, path.c_str()).isOk());
    ASSERT_EQ (read.size(), 1u);
    EXPECT_EQ (read[0].infoKeys, (std::vector<std::string> { "ok_key-1.x", "Gr\xc3\xbc\xc3\x9f" "e" }));
    EXPECT_EQ (read[0].infoValues, (std::vector<std::string> { "7", "8" }));
}

TEST_F (PresetBankTest, RoundTripKeepsEveryPresetExactly)
{
    const float denormMin = std::numeric_limits<float>::denorm_min();
    // Values that a short decimal form would lose: both zeros, the smallest and largest denormals,
    // the ends of the range, infinities, and fractions that binary can't hold exactly. The upper
    // neighbour of 1 differs from it in one bit alone, and 16777217 is already 16777216 here, as a
    // float has 24 significant bits.
    const std::vector<float> special = {
        0.0f, -0.0f, denormMin, -denormMin, floatFromBits (0x007fffff), floatFromBits (0x00012345),
        std::numeric_limits<float>::min(), std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
        1.0f / 3.0f, 0.1f, -20.0f, 123456789.0f, 1e-30f, 16777217.0f, std::nextafter (1.0f, 2.0f),
    };

    // A fixed seed gives the same values on each run, so a failure can be repeated. Random bit
    // patterns spread over all exponents, which evenly spread numbers would not; the loop goes on
    // until 4000 are kept, just under the 4096 that a preset may hold. NaN is left to the next
    // test, which asks only that it stays a NaN.
    std::mt19937 random (20261217);
    std::vector<float> scattered;
    while (scattered.size() < 4000)
    {
        const float f = floatFromBits ((uint32_t) random());
        if (! std::isnan (f))
            scattered.push_back (f);
    }

    // Names and texts mix quotes, markup characters, UTF-8 sequences of two to four bytes, tabs
    // and line feeds, all of which have to come back unchanged. Two presets share a name, as
    // reading must not merge them. The versions reach both ends of int; the lowest is written as
    // -2147483647 - 1 because 2147483648 does not fit an int before the minus is applied.
    const KvPresetStack presets = {
        makePreset ("Say \"hi\" & <run> 'now' > later", special, "Ostavel 7", 710,
                    { { "EqSel", "A & B <c> \"d\"" }, { "CompSel", "Gr\xc3\xbc\xc3\x9f" "e \xe6\x9d\xb1\xe4\xba\xac" } },
                    "Warm & bright <mix> \"quoted\""),
        makePreset ("Caf\xc3\xa9 \xe2\x80\x93 \xce\xa9 \xf0\x9f\x8e\xb8", scattered, "Ostavel 7 EQ", 123456),
        makePreset ("Tab\tand\nnewline", { 0.5f }, "Ostavel 7 Gate", -1, { { "x", "line one\nline two" } }),
        makePreset ("", {}, "", 0),
        makePreset ("Same name", { 1.0f }, "Quorvex 9", 2147483647),
        makePreset ("Same name", { 2.0f }, "", -2147483647 - 1),
    };

    const std::string path = pathOf ("User Presets.xml");
    ASSERT_TRUE (writePresetBankXml (presets, path.c_str()).isOk());

    for (int twice = 0; twice < 2; ++twice) // the file reader and the bank reader agree
    {
        KvPresetStack read;
        ASSERT_TRUE ((twice == 0 ? readPresetFile (read, path.c_str()) : readPresetBankXml (read, path.c_str())).isOk());
        ASSERT_EQ (read.size(), presets.size());
        for (size_t i = 0; i < presets.size(); ++i)
        {
            expectIdentical (read[i], presets[i]);
            EXPECT_TRUE (read[i] == presets[i]);
        }
    }
}

TEST_F (PresetBankTest, NaNStaysNaN)
{
    const std::string path = pathOf ("nan.xml");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The two NaN values differ in sign, but only being NaN is asked of them afterwards. The 1.0
    // behind them shows that they did not upset the values that follow.
    ASSERT_TRUE (writePresetBankXml ({ makePreset ("n", { nan, -nan, 1.0f }) }, path.c_str()).isOk());
    KvPresetStack read;
    ASSERT_TRUE (readPresetBankXml (read, path.c_str()).isOk());
    ASSERT_EQ (read.size(), 1u);
    ASSERT_EQ (read[0].getNumParams(), 3);
    EXPECT_TRUE (std::isnan (read[0].params[0]));
    EXPECT_TRUE (std::isnan (read[0].params[1]));
    EXPECT_EQ (read[0].params[2], 1.0f);
}

TEST_F (PresetBankTest, ValuesReadTheSameUnderADecimalCommaLocale)
{
    const std::string xmlPath = pathOf ("comma.xml");
    // Holds the same two numbers as the XML bank, -1.25e1 being -12.5. A conversion that follows
    // the locale would stop at the point and read 0.5 as 0.
    const std::string textPath = write ("comma.txt", "preset numparam = 2\n0.5 -1.25e1\n");
    KvPresetStack read;
    {
        const kvtest::DecimalCommaLocale locale;
        if (! locale.active)
            GTEST_SKIP() << "no locale with a decimal comma available";
        ASSERT_TRUE (writePresetBankXml ({ makePreset ("c", { 0.5f, -12.5f }) }, xmlPath.c_str()).isOk());
        ASSERT_TRUE (readPresetBankXml (read, xmlPath.c_str()).isOk());
        ASSERT_TRUE (readPresetBankText (read, textPath.c_str()).isOk());
    }
    ASSERT_EQ (read.size(), 2u);
    EXPECT_EQ (read[0].params, (std::vector<float> { 0.5f, -12.5f }));
    EXPECT_EQ (read[1].params, (std::vector<float> { 0.5f, -12.5f }));
}

//==============================================================================
// Replacing the bank

TEST_F (PresetBankTest, WriteReplacesTheBankAndLeavesNoTemporaryFile)
{
    const std::string path = write ("Ostavel 7 Presets.xml", "old bank");
    // 0640 differs from the 0644 that a new file gets under the usual umask, so the check at the
    // end shows that the mode was carried over to the replacement.
    ASSERT_EQ (chmod (path.c_str(), 0640), 0);

    ASSERT_TRUE (writePresetBankXml ({ makePreset ("New", { 1.0f }) }, path.c_str()).isOk());
    EXPECT_EQ (listing(), (std::vector<std::string> { "Ostavel 7 Presets.xml" }));

    KvPresetStack read;
    ASSERT_TRUE (readPresetBankXml (read, path.c_str()).isOk());
    ASSERT_EQ (read.size(), 1u);
    EXPECT_EQ (read[0].name, "New");

    struct stat info;
    ASSERT_EQ (stat (path.c_str(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0640u); // the bank keeps its permissions
}

TEST_F (PresetBankTest, WriteThroughASymbolicLinkReplacesTheLinkedBank)
{
    ASSERT_TRUE (dir.getChildFile ("real").createDirectory().wasOk());
    const std::string real = write ("real/bank.xml", "old");
    const std::string link = pathOf ("link.xml");
    ASSERT_EQ (symlink (real.c_str(), link.c_str()), 0);

    ASSERT_TRUE (writePresetBankXml ({ makePreset ("Linked", {}) }, link.c_str()).isOk());

    struct stat info;
    // lstat() does not follow the link, so this fails if the writer renamed its new file over the
    // link itself. The contents are then looked for at the link's target.
    ASSERT_EQ (lstat (link.c_str(), &info), 0);
    EXPECT_TRUE (S_ISLNK (info.st_mode));
    EXPECT_NE (contentsOf (real).find ("Linked"), std::string::npos);
}

TEST_F (PresetBankTest, FailedWriteLeavesTheOldBankByteForByte)
{
    std::string old = std::string (xmlHead) + "<presets>\n\t<preset name=\"Precious\">";
    // The old bank is broken XML with raw bytes, so it can only stay the same if nothing parses
    // and rewrites it. The length 16 takes in 3 raw bytes, 12 characters and the literal's closing
    // zero.
    old += std::string ("\xff\x00\x01 binary tail", 16);
    const std::string path = write ("Ostavel 7 Presets.xml", old);

    KvPresetStack big;
    for (int i = 0; i < 50; ++i)
        big.push_back (makePreset ("Preset " + std::to_string (i), std::vector<float> (123, 0.123456789f), "Ostavel 7", 710));

    // The disk fills up half-way through the new bank: here a file-size limit does it.
    {
        struct rlimit saved;
        ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &saved), 0);
        // Going past the size limit raises SIGXFSZ, which ends the process by default. With the
        // signal ignored the write just fails with an error, which is the case wanted here.
        const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        // Only the soft limit is lowered; the hard one stays, so an ordinary user may raise the
        // soft limit again afterwards.
        small.rlim_cur = 4096;
        ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);

        const KvResult result = writePresetBankXml (big, path.c_str());

        // Limit and handler are restored before any check, because both hold for the whole
        // process: a failed check that wrote its report to a file could hit the limit itself.
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);

        EXPECT_EQ (result.getMessage(), "error writing XML file");
        EXPECT_EQ (contentsOf (path), old);
        EXPECT_EQ (listing(), (std::vector<std::string> { "Ostavel 7 Presets.xml" }));
    }

    // The bank's name is taken by a folder: the final rename fails.
    {
        // A file can't be renamed over a folder. The entry inside it shows that the writer did not
        // clear the folder away to make room, and the listing that its temporary file is gone.
        const juce::File folder = dir.getChildFile ("Folder Bank.xml");
        ASSERT_TRUE (folder.getChildFile ("inside").create().wasOk());
        const KvResult result = writePresetBankXml (big, folder.getFullPathName().toRawUTF8());
        EXPECT_EQ (result.getMessage(), "error writing XML file");
        EXPECT_TRUE (folder.getChildFile ("inside").existsAsFile());
        EXPECT_EQ (listing(), (std::vector<std::string> { "Folder Bank.xml", "Ostavel 7 Presets.xml" }));
    }

    // Memory runs out half-way through building the document: pugixml then hands out empty
    // nodes, and saving what it has would replace the bank with part of it.
    {
        // Static, because a lambda passed as a plain function pointer can't capture a local.
        // Starting from 5, the countdown reaches 0 at the fifth request, which still succeeds, and
        // -1 at the sixth, which gets null.
        static int allocationsLeft;
        allocationsLeft = 5;
        pugi::set_memory_management_functions ([] (size_t size) -> void* { return --allocationsLeft < 0 ? nullptr : std::malloc (size); },
                                               std::free);
        const KvResult result = writePresetBankXml (big, path.c_str());
        // The allocator is shared by all users of pugixml in the process, so it goes back to
        // malloc before anything else parses or writes XML.
        pugi::set_memory_management_functions (std::malloc, std::free);

        EXPECT_EQ (result.getMessage(), "error writing XML file");
        EXPECT_EQ (contentsOf (path), old);
        EXPECT_EQ (listing(), (std::vector<std::string> { "Folder Bank.xml", "Ostavel 7 Presets.xml" }));
    }

    // No folder to write into.
    EXPECT_TRUE (writePresetBankXml (big, pathOf ("missing/bank.xml").c_str()).isFailed());
    EXPECT_TRUE (writePresetBankXml (big, "").isFailed());
    EXPECT_EQ (listing(), (std::vector<std::string> { "Folder Bank.xml", "Ostavel 7 Presets.xml" }));
    EXPECT_EQ (contentsOf (path), old);
}

TEST_F (PresetBankTest, ReadOnlyFolderOrBankIsNotWritten)
{
    const std::string old = "old bank";
    const std::string path = write ("bank.xml", old);
    // The bank itself is read-only and its folder takes no new entries, so neither writing in
    // place nor a temporary file beside it can work.
    ASSERT_EQ (chmod (path.c_str(), 0444), 0);
    ASSERT_EQ (chmod (dir.getFullPathName().toRawUTF8(), 0555), 0);

    // A privileged user gets past the mode bits, and the write would succeed; the test has nothing
    // to show then. The fixture's TearDown opens the folder again.
    if (access (dir.getFullPathName().toRawUTF8(), W_OK) == 0)
        GTEST_SKIP() << "permissions do not bind this user";

    EXPECT_EQ (writePresetBankXml ({ makePreset ("x", {}) }, path.c_str()).getMessage(), "error writing XML file");
    EXPECT_EQ (contentsOf (path), old);
    EXPECT_EQ (listing(), (std::vector<std::string> { "bank.xml" }));

    // With the folder writable, a rename over the bank would succeed, since that depends on the
    // folder's permissions and not on the file's. The writer therefore has to look at the bank's
    // own mode to refuse.
    ASSERT_EQ (chmod (dir.getFullPathName().toRawUTF8(), 0755), 0);
    EXPECT_EQ (writePresetBankXml ({ makePreset ("x", {}) }, path.c_str()).getMessage(), "error writing XML file");
    EXPECT_EQ (contentsOf (path), old);
    EXPECT_EQ (listing(), (std::vector<std::string> { "bank.xml" }));
}

TEST_F (PresetBankTest, StdoutPathWritesNoFile)
{
    const juce::File stray = juce::File::getCurrentWorkingDirectory().getChildFile ("stdout");
    const bool existedBefore = stray.exists();

    testing::internal::CaptureStdout();
    const KvResult result = writePresetBankXml ({ makePreset ("Out", { 0.5f }) }, "stdout");
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_TRUE (result.isOk());
    EXPECT_EQ (printed.rfind ("<?xml version=\"1.0\"?>\n<presets>\n\t<preset name=\"Out\">", 0), 0u) << printed;
    EXPECT_NE (printed.find ("<param index=\"0\" value=\"0.5\" />"), std::string::npos);
    EXPECT_EQ (stray.exists(), existedBefore);
}

//==============================================================================
// Reading the XML bank

TEST_F (PresetBankTest, XmlReaderCases)
{
    struct Case
    {
        const char* what;
        std::string presetsElement; // after the declaration
        // Leaves out the sentinel, which comes first in the stack. An empty list still means
        // success: a foreign root element adds nothing and is no error.
        std::vector<KvPreset> expected;
    };

    // numParam is applied after the values wherever it stands: 1 cuts two values to one, 3 fills
    // up with zeros, -1 changes nothing, and abc reads as 0 and empties the preset. In the case
    // without an index, index 1 first gets 5, the bare param puts 7 at index 0, and the third,
    // with no value, sets index 1 back to 0. Numbers out of range don't fail: 1e400 becomes
    // infinity, 1e-50 becomes 0 and version 99999999999 becomes 2147483647.
    const std::vector<Case> cases = {
        { "root other than presets", "<banks><preset name=\"a\"/></banks>", {} },
        { "first presets element only",
          "<presets><preset name=\"a\"/></presets>", { makePreset ("a", {}) } },
        { "preset with other capitalisation skipped",
          "<presets><Preset name=\"a\"/><PRESET name=\"b\"/><preset name=\"c\"/><other name=\"d\"/></presets>",
          { makePreset ("c", {}) } },
        { "children matched ignoring case",
          "<presets><preset name=\"a\"><PlugName>Ostavel 7</PlugName><INFO>Warm</INFO><Version> +710</Version>"
          "<NUMPARAM>2</NUMPARAM></preset></presets>",
          { makePreset ("a", { 0.0f, 0.0f }, "Ostavel 7", 710, {}, "Warm") } },
        { "other elements become pairs, in order, repeats kept",
          "<presets><preset name=\"a\"><EqSel>Warm</EqSel><name>x</name><EqSel>Cold</EqSel><empty/></preset></presets>",
          { makePreset ("a", {}, "", 0, { { "EqSel", "Warm" }, { "name", "x" }, { "EqSel", "Cold" }, { "empty", "" } }) } },
        { "text is the first text or CDATA child",
          "<presets><preset name=\"a\"><info><![CDATA[<raw> & text]]></info><k><b>skip</b>tail</k></preset></presets>",
          { makePreset ("a", {}, "", 0, { { "k", "tail" } }, "<raw> & text") } },
        { "param index -1 skipped, gaps filled with zeros",
          "<presets><preset name=\"a\"><params><param index=\"-1\" value=\"9\"/><param index=\"3\" value=\"-2.5\"/>"
          "<param index=\"1\" value=\"1e2\"/></params></preset></presets>",
          { makePreset ("a", { 0.0f, 100.0f, 0.0f, -2.5f }) } },
        { "param without index writes index 0, without value writes 0",
          "<presets><preset name=\"a\"><params><param index=\"1\" value=\"5\"/><param value=\"7\"/><param index=\"1\"/>"
          "</params></preset></presets>",
          { makePreset ("a", { 7.0f, 0.0f }) } },
        { "numParam cuts, extends, -1 leaves",
          "<presets><preset name=\"cut\"><numParam>1</numParam><params><param index=\"0\" value=\"1\"/><param index=\"1\" value=\"2\"/></params></preset>"
          "<preset name=\"ext\"><params><param index=\"0\" value=\"1\"/></params><numParam>3</numParam></preset>"
          "<preset name=\"neg\"><numParam>-1</numParam><params><param index=\"1\" value=\"2\"/></params></preset>"
          "<preset name=\"junk\"><numParam>abc</numParam><params><param index=\"0\" value=\"2\"/></params></preset></presets>",
          { makePreset ("cut", { 1.0f }), makePreset ("ext", { 1.0f, 0.0f, 0.0f }), makePreset ("neg", { 0.0f, 2.0f }),
            makePreset ("junk", {}) } },
        { "params and param names are exact; later params ignored; other children of params skipped",
          "<presets><preset name=\"a\"><PARAMS><param index=\"0\" value=\"1\"/></PARAMS>"
          "<params><Param index=\"0\" value=\"2\"/><p index=\"1\" value=\"3\"/><param index=\"2\" value=\"4\"/></params>"
          "<params><param index=\"0\" value=\"5\"/></params></preset></presets>",
          { makePreset ("a", { 0.0f, 0.0f, 4.0f }) } },
        { "missing name attribute reads as empty; odd numbers",
          "<presets><preset><params><param index=\" 1\" value=\"1e400\"/><param index=\"2\" value=\"-1e400\"/>"
          "<param index=\"0\" value=\"garbage\"/><param index=\"3\" value=\"1e-50\"/></params></preset></presets>",
          { makePreset ("", { 0.0f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 0.0f }) } },
        { "unknown product and a far-future version read as they are",
          "<presets><preset name=\"a\"><version>99999999999</version><plugName>Zzyzx 12</plugName></preset></presets>",
          { makePreset ("a", {}, "Zzyzx 12", 2147483647) } },
        { "index at the limit's edge is taken",
          "<presets><preset name=\"edge\"><params><param index=\"4095\" value=\"1\"/></params></preset></presets>",
          { makePreset ("edge", [] {
                std::vector<float> v (kvPresetBankMaxParams, 0.0f);
                v.back() = 1.0f;
                return v;
            }()) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const std::string path = write ("cases.xml", xmlHead + c.presetsElement);
        KvPresetStack read = sentinelStack();
        const KvResult result = readPresetBankXml (read, path.c_str());
        ASSERT_TRUE (result.isOk()) << result.getMessage();
        expectIdentical (read[0], sentinelStack()[0]);
        ASSERT_EQ (read.size(), 1 + c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i)
            expectIdentical (read[i + 1], c.expected[i]);
    }
}

//==============================================================================
// Reading the text bank

TEST_F (PresetBankTest, TextReaderCases)
{
    struct Case
    {
        const char* what;
        std::string text;
        std::vector<KvPreset> expected;
    };

    const std::vector<Case> cases = {
        { "header pairs and values over two lines",
          "preset name = \"Hot Mix\", plug = Ostavel 5 , version = 3, numparam = 2\n0.5 -1e2\n",
          { makePreset ("Hot Mix", { 0.5f, -100.0f }, "Ostavel 5 ", 3) } },
        { "a comma ends the line's values",
          "preset numparam = 3\n0.5,0.25\n0.75 1 2\n",
          { makePreset ("", { 0.5f, 0.75f, 1.0f }) } },
        { "what follows the last value is ignored",
          "preset name = a, numparam = 2\n1 2 3 junk\npreset name = b\n",
          { makePreset ("a", { 1.0f, 2.0f }), makePreset ("b", {}) } },
        { "comments and empty lines between values; '+', ';' and letters end a line",
          "preset numparam = 4\n\n; note\n1 ;2\n+3 4\nx 5\n6 7e\n8\n",
          { makePreset ("", { 1.0f, 6.0f, 7.0f, 8.0f }) } },
        { "number forms",
          "preset numparam = 7\n1e3 -2.5E-2 .5 -.5 7. 1e+2 0003\n",
          { makePreset ("", { 1000.0f, -0.025f, 0.5f, -0.5f, 7.0f, 100.0f, 3.0f }) } },
        { "keys in any case, unknown keys ignored, unquoted values keep inner blanks",
          "PRESET NAME = My Preset, Plug = Ostavel 5 EQ, date = \"1.2.2009\", VERSION = -7, NumParam = 1\n\t42\n",
          { makePreset ("My Preset", { 42.0f }, "Ostavel 5 EQ", -7) } },
        { "capital P is read by the text reader itself",
          "Preset name = \"x\", numparam = 0\n",
          { makePreset ("x", {}) } },
        { "blank values and negative counts",
          "preset name = , plug = \"\", numparam = -3\npreset name = \"\"\n",
          { makePreset ("", {}), makePreset ("", {}) } },
        { "CR LF line ends and a tab before the command",
          "; old bank\r\n\r\n\tpreset name = \"Win\", numparam = 2\r\n1\r\n2\r\n",
          { makePreset ("Win", { 1.0f, 2.0f }) } },
        { "long lines are not cut",
          "preset name = \"" + std::string (200, 'n') + "\", numparam = 40\n" + [] {
              std::string line;
              for (int i = 0; i < 40; ++i)
                  line += "0.123456789 ";
              return line;
          }() + "\n",
          { makePreset (std::string (200, 'n'), std::vector<float> (40, 0.123456789f)) } },
        { "quoted value may hold commas and '='",
          "preset name = \"a, b = c\", version = 5\n",
          { makePreset ("a, b = c", {}, "", 5) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const std::string path = write ("cases.txt", c.text);
        KvPresetStack read = sentinelStack();
        const KvResult result = readPresetBankText (read, path.c_str());
        ASSERT_TRUE (result.isOk()) << result.getMessage();
        ASSERT_EQ (read.size(), 1 + c.expected.size());
        expectIdentical (read[0], sentinelStack()[0]);
        for (size_t i = 0; i < c.expected.size(); ++i)
            expectIdentical (read[i + 1], c.expected[i]);
    }
}

TEST_F (PresetBankTest, LegacyBankFixtureReads)
{
    const std::string path = std::string (KV_PRESET_DATA_DIR) + "/Ostavel 5 Presets.txt";
    KvPresetStack read;
    const KvResult result = readPresetFile (read, path.c_str());
    ASSERT_TRUE (result.isOk()) << result.getMessage();

    struct Expected
    {
        const char* name;
        const char* plugName;
        int version;
        int count;
        // Only chosen positions are compared, bar the strip's first 50 values, which are held
        // against the EQ preset at the end. The comparison is exact: the reader has to give the
        // same float as the literal.
        std::vector<std::pair<int, float>> spotValues; // index, value
    };

    const std::vector<Expected> expected = {
        { "Vocal Warmth", "Ostavel 5", 520, 103, { { 0, 1.0f }, { 2, 80.0f }, { 3, 0.7f }, { 9, -3.0f }, { 52, -45.0f }, { 66, -18.0f }, { 67, 3.5f }, { 99, -1.5f }, { 102, 0.0f } } },
        { "Bright Air", "Ostavel 5 EQ", 520, 50, { { 7, 250.0f }, { 27, 6000.0f }, { 41, 6.0f }, { 47, 18000.0f } } },
        { "Soft Knee Bus", "Ostavel 5 Comp", 520, 13, { { 1, -18.0f }, { 5, 180.0f }, { 6, 0.0f }, { 12, 0.7f } } },
        { "Tight Drums", "Ostavel 5 Gate", 520, 13, { { 1, -45.0f }, { 3, 0.0f }, { 4, 0.5f }, { 11, 150.0f }, { 12, 1.5f } } },
        { "Empty", "Ostavel 5", 500, 0, {} },
    };

    ASSERT_EQ (read.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE (expected[i].name);
        EXPECT_EQ (read[i].name, expected[i].name);
        EXPECT_EQ (read[i].getPlugName(), expected[i].plugName);
        EXPECT_EQ (read[i].getVersion(), expected[i].version);
        EXPECT_TRUE (read[i].info.empty() && read[i].infoKeys.empty());
        ASSERT_EQ (read[i].getNumParams(), expected[i].count);
        for (const auto& [index, value] : expected[i].spotValues)
            EXPECT_EQ (read[i].params[(size_t) index], value) << "value " << index;
    }

    // The strip's EQ section is the EQ preset's values.
    EXPECT_EQ (std::vector<float> (read[0].params.begin(), read[0].params.begin() + 50), read[1].params);
}

//==============================================================================
// Bad input

TEST_F (PresetBankTest, BadInputFailsWithAMessageAndLeavesThePresetsAlone)
{
    // Which entry point a case uses. The first means readPresetFile, with its sniffer; the other
    // two go straight to one reader, for bytes that the sniffer would refuse first, such as an
    // empty file or a line of 70000 letters.
    enum Reader
    {
        any,
        xml,
        text
    };

    struct Case
    {
        const char* what;
        Reader reader;
        std::string bytes;
        std::string message;
    };

    const std::string fiveThousand = "preset name = \"big\", numparam = 5000\n";
    const std::vector<Case> cases = {
        { "unclosed preset element", any, std::string (xmlHead) + "<presets><preset name=\"a\"></presets>", "Start-end tags mismatch" },
        { "cut-off start tag", any, std::string (xmlHead) + "<presets><preset", "Error parsing start element tag" },
        { "bad attribute quoting", any, std::string (xmlHead) + "<presets><preset name='a\"/></presets>", "Error parsing element attribute" },
        { "declaration only", any, std::string (xmlHead), "No document element found" },
        { "empty file to the XML reader", xml, "", "No document element found" },
        { "valid presets before a broken one", any,
          std::string (xmlHead) + "<presets><preset name=\"ok\"/><preset name=\"ok2\"><params></preset></presets>", "Start-end tags mismatch" },
        { "param index far past any parameter count", any,
          std::string (xmlHead) + "<presets><preset name=\"ok\"/><preset name=\"huge\"><params><param index=\"2000000000\" value=\"1\"/></params></preset></presets>",
          "preset 'huge': parameter index 2000000000 is past the limit of 4096 values" },
        { "param index one past the limit", any,
          std::string (xmlHead) + "<presets><preset name=\"edge\"><params><param index=\"4096\" value=\"1\"/></params></preset></presets>",
          "preset 'edge': parameter index 4096 is past the limit of 4096 values" },
        { "numParam far past any parameter count", any,
          std::string (xmlHead) + "<presets><preset name=\"n\"><numParam>99999999999</numParam></preset></presets>",
          "preset 'n': numParam 2147483647 is past the limit of 4096 values" },
        { "too few values", any, "preset name = a, numparam = 2\n0.5\n", "unexpected EOF, line 2" },
        { "no values at all", any, "; c\npreset numparam = 1\n\n", "unexpected EOF, line 3" },
        { "too many values announced", any, fiveThousand + "1 2 3\n",
          "preset 'big' announces 5000 values, more than the limit of 4096, line 1" },
        { "count beyond int", text, "preset name = w, numparam = 99999999999999999999\n",
          "preset 'w' announces 2147483647 values, more than the limit of 4096, line 1" },
        { "missing '='", any, "preset name=x\n", "expected '=', line 1" },
        { "comma after a quoted value and a blank", any, "preset name = \"a\" , plug = b\n", "expected '=', line 1" },
        { "unterminated string", any, "preset name = \"abc\n", "unterminated string, line 1" },
        { "unknown command after good presets", any,
          "; bank\npreset name = a, numparam = 1\n1\npreset name = b\n\n\nprogram x\n", "unknown command 'program', line 7" },
        { "unknown command word is shortened", text, std::string (70000, 'w') + "\n",
          "unknown command '" + std::string (64, 'w') + "...', line 1" },
        { "empty file to the file reader", any, "", "unknown input file format" },
        { "binary garbage", any, std::string ("\x7f" "ELF\x02\x01\x01\0\0\0", 10), "unknown input file format" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const std::string path = write ("bad", c.bytes);
        KvPresetStack presets = sentinelStack();
        const KvResult result = c.reader == xml    ? readPresetBankXml (presets, path.c_str())
                                : c.reader == text ? readPresetBankText (presets, path.c_str())
                                                   : readPresetFile (presets, path.c_str());
        EXPECT_TRUE (result.isFailed());
        EXPECT_EQ (result.getMessage(), c.message);
        // Holds also for banks whose first presets are good: a read adds everything or nothing.
        expectUnchanged (presets);
    }
}

TEST_F (PresetBankTest, UnreadablePathsFailWithoutWaiting)
{
    // No process writes to this pipe, so a plain blocking open would wait forever. That the test
    // ends at all is part of what it checks.
    const std::string fifo = pathOf ("pipe");
    ASSERT_EQ (mkfifo (fifo.c_str(), 0600), 0);
    const std::string folder = dir.getFullPathName().toStdString();
    const std::string missing = pathOf ("missing");

    for (const std::string& path : { fifo, folder, missing })
    {
        SCOPED_TRACE (path);
        KvPresetStack presets = sentinelStack();
        EXPECT_EQ (readPresetFile (presets, path.c_str()).getMessage(), "can't open file " + path);
        EXPECT_EQ (readPresetBankXml (presets, path.c_str()).getMessage(), "File was not found");
        EXPECT_EQ (readPresetBankText (presets, path.c_str()).getMessage(), "can't open preset file");
        expectUnchanged (presets);
    }
}

TEST_F (PresetBankTest, PresetAndElementCountsAreBounded)
{
    std::string text;
    std::string xml = std::string (xmlHead) + "<presets>";
    // The loop runs to the limit inclusive and so makes 100001 presets, one too many for either
    // format.
    for (int i = 0; i <= kvPresetBankMaxPresets; ++i)
    {
        text += "preset\n";
        xml += "<preset/>";
    }
    xml += "</presets>";

    KvPresetStack presets = sentinelStack();
    const std::string message = "more than 100000 presets in one file";
    EXPECT_EQ (readPresetFile (presets, write ("many.txt", text).c_str()).getMessage(), message);
    EXPECT_EQ (readPresetFile (presets, write ("many.xml", xml).c_str()).getMessage(), message);

    // Millions of tiny elements would cost the document tree far more memory than the file.
    std::string tiny = std::string (xmlHead) + "<presets><preset name=\"a\">";
    // Two million elements of 4 bytes make about 8 MB, far below the byte limit of the XML reader,
    // so the refusal has to come from counting elements.
    for (int i = 0; i < 2000000; ++i)
        tiny += "<a/>";
    tiny += "</preset></presets>";
    EXPECT_EQ (readPresetFile (presets, write ("tiny.xml", tiny).c_str()).getMessage(),
               "preset file holds too many XML elements or attributes");
    expectUnchanged (presets);
}

TEST_F (PresetBankTest, HugeFilesReadOrFailInOnePass)
{
    constexpr size_t fiftyMB = 50u * 1024 * 1024;

    // A real-looking XML bank of 50 MB reads whole.
    KvPresetStack bank;
    for (int i = 0; i < 100; ++i)
        bank.push_back (makePreset ("P" + std::to_string (i), std::vector<float> (123, -0.000123456789f), "Ostavel 7", 710));
    const std::string one = pathOf ("one.xml");
    ASSERT_TRUE (writePresetBankXml (bank, one.c_str()).isOk());
    const std::string unit = contentsOf (one);
    // The written bank is cut into head, presets and closing tag. Repeating only the middle part
    // gives one large document with a single root, in the writer's own layout.
    const size_t bodyStart = unit.find ("\t<preset ");
    const size_t bodyEnd = unit.rfind ("</presets>");
    const std::string body = unit.substr (bodyStart, bodyEnd - bodyStart);

    std::string big = unit.substr (0, bodyStart);
    size_t copies = 0;
    // Stops with the first copy that reaches 50 MB, so the size is passed by less than one body.
    // The count is needed for the number of presets expected: copies times 100.
    for (; big.size() < fiftyMB; ++copies)
        big += body;
    big += "</presets>\n";
    const std::string bigXml = write ("big.xml", big);
    big.clear();
    big.shrink_to_fit();

    {
        KvPresetStack read;
        const KvResult result = readPresetFile (read, bigXml.c_str());
        ASSERT_TRUE (result.isOk()) << result.getMessage();
        ASSERT_EQ (read.size(), copies * bank.size());
        expectIdentical (read.back(), bank.back());
    }

    // 50 MB of one line, of empty lines, and of numbers after one preset.
    struct Case
    {
        const char* what;
        std::string head;
        char fill;
        std::string message;
    };

    const std::vector<Case> cases = {
        { "one endless line", "preset name = x\n", 'a', "unknown command '" + std::string (64, 'a') + "...', line 2" },
        { "nothing but line feeds", "", '\n', "unknown input file format" },
        { "numbers past the announced count", "preset numparam = 2\n", '1', "unknown command '" + std::string (64, '1') + "...', line 4" },
        { "one unterminated XML text", std::string (xmlHead) + "<presets><preset name=\"a\"><info>", 'x', "Start-end tags mismatch" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::string bytes = c.head;
        bytes.resize (fiftyMB, c.fill);
        const std::string path = write ("huge", bytes);
        bytes.clear();
        bytes.shrink_to_fit();

        KvPresetStack presets = sentinelStack();
        const KvResult result = readPresetFile (presets, path.c_str());
        EXPECT_TRUE (result.isFailed());
        EXPECT_EQ (result.getMessage().substr (0, c.message.size()), c.message);
        expectUnchanged (presets);
    }

    // Larger than the XML reader holds in memory: refused before it is read.
    {
        const std::string path = pathOf ("sparse.xml");
        FILE* f = std::fopen (path.c_str(), "wb");
        ASSERT_NE (f, nullptr);
        // Extending by ftruncate leaves a hole, so the file claims 67108865 bytes, one over the
        // limit, without filling the disk. The XML reader is called directly because the sniffer
        // would find no declaration in it.
        ASSERT_EQ (ftruncate (fileno (f), (off_t) kvPresetBankMaxXmlBytes + 1), 0);
        std::fclose (f);
        KvPresetStack presets = sentinelStack();
        EXPECT_EQ (readPresetBankXml (presets, path.c_str()).getMessage(),
                   "preset file too large: 67108865 bytes, at most 67108864");
        expectUnchanged (presets);
    }
}

TEST_F (PresetBankTest, MutatedBanksNeverCrash)
{
    const KvPresetStack bank = {
        makePreset ("A \"q\"", { 1.0f, -0.5f, 3e-40f }, "Ostavel 7", 710, { { "EqSel", "Warm" } }, "info"),
        makePreset ("B", { 0.25f }, "Ostavel 7 EQ", 710),
    };
    const std::string source = pathOf ("source.xml");
    ASSERT_TRUE (writePresetBankXml (bank, source.c_str()).isOk());
    const std::string xml = contentsOf (source);
    const std::string text = "; bank\npreset name = \"A\", plug = Ostavel 5, version = 5, numparam = 3\n1 -2.5e1 .5\n"
                             "preset name = B, numparam = 1\n7\n";
    // Characters that mean something in one of the formats: markup, quotes, separators, digits,
    // signs and letters of keywords and exponents. The last two bytes break UTF-8: 0xc3 opens a
    // two-byte sequence and 0xff never occurs in it.
    const std::string alphabet = "<>/=\"' -+.,;0123456789eEnaNpx&\n\r\t\xc3\xff";

    // The fixed seed makes the same 2000 banks on every run, so a crash can be repeated. Even
    // rounds change the XML bank, odd ones the text bank.
    std::mt19937 random (7);
    int succeeded[2] = {}; // XML, text
    for (int round = 0; round < 2000; ++round)
    {
        std::string bytes = round % 2 == 0 ? xml : text;
        // One to three edits, each of which replaces, inserts or removes a byte. Both sources are
        // far longer than that, so bytes.size() can't reach 0 and the remainder stays defined.
        for (int edits = 1 + (int) (random() % 3); edits > 0; --edits)
        {
            const size_t pos = random() % bytes.size();
            const char ch = alphabet[random() % alphabet.size()];
            switch (random() % 3)
            {
                case 0: bytes[pos] = ch; break;
                case 1: bytes.insert (pos, 1, ch); break;
                default: bytes.erase (pos, 1); break;
            }
        }
        const std::string path = write ("mutated", bytes);

        for (int reader = 0; reader < 3; ++reader)
        {
            KvPresetStack presets = sentinelStack();
            const KvResult result = reader == 0   ? readPresetFile (presets, path.c_str())
                                    : reader == 1 ? readPresetBankXml (presets, path.c_str())
                                                  : readPresetBankText (presets, path.c_str());
            if (result.isFailed())
            {
                ASSERT_FALSE (result.getMessage().empty());
                expectUnchanged (presets);
                continue;
            }
            ++succeeded[round % 2];
            for (const KvPreset& p : presets)
            {
                // A damaged bank that still reads has to keep the limits of a good one: at most
                // 4096 values, and as many keys as values in the pairs.
                ASSERT_LE (p.getNumParams(), kvPresetBankMaxParams);
                ASSERT_EQ (p.infoKeys.size(), p.infoValues.size());
            }
        }
    }
    // Many edits still leave a readable bank, so the readers were exercised past their first checks.
    EXPECT_GT (succeeded[0], 300);
    EXPECT_GT (succeeded[1], 300);
}

namespace
{
/** "A1 B2": presets A with the value 1 and B with 2. */
KvPresetStack bankOf (const std::string& spec)
{
    // The first character of a word is the name and the rest the value, so names are one character
    // long; a word without a number makes std::stof throw. An empty text gives an empty bank.
    KvPresetStack out;
    std::istringstream words (spec);
    for (std::string w; words >> w;)
        out.push_back (makePreset (w.substr (0, 1), { std::stof (w.substr (1)) }, "Kv Test"));
    return out;
}

std::string specOf (const KvPresetStack& presets)
{
    // Turns a bank back into the form bankOf takes, in stack order, so the order of the merged
    // presets is compared too. It needs at least one value in each preset and cuts fractions off.
    std::string out;
    for (const auto& p : presets)
        out += (out.empty() ? "" : " ") + p.name + std::to_string ((int) p.params[0]);
    return out;
}
} // namespace

TEST (KvPresetBankMerge, TheOtherWritersChangesJoinOursAndOursWinWhereBothChanged)
{
    // The base is the state both sides started from. In the renaming case A1 is in the base but
    // not in theirs and we left it alone, so it goes; D1 is new to us and comes after our own B1
    // and C1. Where both sides touched a preset ours stays, whether we changed it (A3 against A2)
    // or removed it (B1 against A2 B1).
    struct Case
    {
        const char *what, *base, *ours, *theirs, *merged;
    } cases[] = {
        { "nobody else wrote", "A1", "A1 B1", "A1", "A1 B1" },
        { "they added", "A1", "A1 B1", "A1 C1", "A1 B1 C1" },
        { "both added one name", "", "X1", "X2", "X1" },
        { "they changed, we did not", "A1 B1", "A1 B1", "A2 B1", "A2 B1" },
        { "both changed", "A1", "A3", "A2", "A3" },
        { "they removed, we did not change it", "A1 B1", "A1 B1", "B1", "B1" },
        { "they removed, we changed it", "A1 B1", "A3 B1", "B1", "A3 B1" },
        { "we removed, they did not change it", "A1 B1", "B1", "A1 B1", "B1" },
        { "we removed, they changed it", "A1 B1", "B1", "A2 B1", "B1" },
        { "they renamed", "A1 B1", "A1 B1 C1", "D1 B1", "B1 C1 D1" },
        { "never read before", "", "C1", "A1 B1", "C1 A1 B1" },
        { "the first of a name counts", "", "", "A1 A2", "A1" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (specOf (mergeUserPresets (bankOf (c.base), bankOf (c.ours), bankOf (c.theirs))), c.merged) << c.what;

    // A change of any part a bank holds counts, the information text alone included.
    KvPresetStack theirs = bankOf ("A1");
    // Name and value still equal the base, so only the information text can mark the preset as
    // changed by them and bring their version into the result.
    theirs[0].setInfo ("retouched");
    const KvPresetStack merged = mergeUserPresets (bankOf ("A1"), bankOf ("A1"), theirs);
    ASSERT_EQ (merged.size(), 1u);
    EXPECT_EQ (merged[0].info, "retouched");
}
