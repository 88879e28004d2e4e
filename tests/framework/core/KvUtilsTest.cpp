// Number scanning, printf into strings, name comparison, table look-ups, sound-file
// types and the file-operation result record.

#include "SpectParams.h"
#include "KvResult.h"
#include "KvUtils.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
//==============================================================================
// Every allocation goes through the counting hooks; hookCounts.failAt (1-based) makes one fail.

using kvtest::hookCounts;

// GoogleTest builds a new fixture object per TEST_F, so the hooks member lives exactly as long as
// one test. The tests put their scanner in an inner block and read the free count after it,
// because the destructor has to run first.
class NumberScannerAllocationTest : public ::testing::Test
{
    kvtest::ScopedCountingHooks hooks;
};

//==============================================================================
struct ScanCase
{
    const char* text;
    bool found;
    const char* token; // when found
    const char* rest;  // text left at the cursor
    double value;      // strtod of the token, when found
};

TEST (NumberScannerTest, ScanNumberTakesTheDocumentedRunsAndLeavesTheCursorAfterThem)
{
    // A token is gathered by runs of characters, not by a strict number grammar: "1..5" and "--5"
    // are taken whole although strtod then reads 1 and 0 from them. A begun exponent must have
    // digits, so "5e" fails outright instead of falling back to "5". A leading plus is not taken,
    // which leaves the cursor on it, while leading white space is passed over even when the scan
    // fails, as in "  abc".
    const std::vector<ScanCase> cases = {
        { "  -12.5e+3dB", true, "-12.5e+3", "dB", -12500.0 },
        { ".5", true, ".5", "", 0.5 },
        { "7.", true, "7.", "", 7.0 },
        { "\t\n\r 42 ms", true, "42", " ms", 42.0 },
        { "1e-3x", true, "1e-3", "x", 0.001 },
        { "3E2", true, "3E2", "", 300.0 },
        { "1..5", true, "1..5", "", 1.0 },
        { "--5", true, "--5", "", 0.0 },
        { "-.25", true, "-.25", "", -0.25 },
        { "12abc", true, "12", "abc", 12.0 },
        // Failures leave the cursor after whatever was taken.
        { ".", false, "", "", 0 },
        { "-", false, "", "", 0 },
        { "-.x", false, "", "x", 0 },
        { "5e", false, "", "", 0 },
        { "5e+", false, "", "", 0 },
        { "5e+x", false, "", "x", 0 },
        { "  abc", false, "", "abc", 0 },
        { "+5", false, "", "+5", 0 },
        { "", false, "", "", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("text '") + c.text + "'");
        NumberScanner scanner;
        const char* cursor = c.text;
        const char* token = nullptr;
        // An ASSERT here leaves the whole test at the first mismatch, so the trace above is what
        // tells which row of the table failed.
        ASSERT_EQ (scanner.scanNumber (cursor, token), c.found);
        EXPECT_STREQ (cursor, c.rest);
        if (c.found)
        {
            ASSERT_NE (token, nullptr);
            EXPECT_STREQ (token, c.token);
            // The token is the scanner's own buffer, not a copy. It can be used no longer than the
            // scanner lives, and the next scan on the same scanner overwrites it.
            EXPECT_EQ (token, scanner.getText());
            EXPECT_DOUBLE_EQ (std::strtod (token, nullptr), c.value);
        }
    }
}

struct FloatCase
{
    const char* text;
    bool strict;
    bool found;
    float value;
};

TEST (NumberScannerTest, ScanFloatTakesWholeNumbersOnlyAndHonoursTheStrictFlag)
{
    // The token must convert as a whole: "--5" and "1..5", which scanNumber accepts, are refused
    // here. What follows the token matters only under the strict flag: "12abc" gives 12 without it
    // and fails with it, whereas the tab in "12\t" is accepted even then.
    const std::vector<FloatCase> cases = {
        { "-1.5e3 ", false, true, -1500.0f },
        { "  -12.5", false, true, -12.5f },
        { "3e-1", false, true, 0.3f },
        { "7.", false, true, 7.0f },
        { "12abc", false, true, 12.0f },
        { "12abc", true, false, 0.0f },
        { "12\t", true, true, 12.0f },
        { "+3", false, false, 0.0f },
        { "abc", false, false, 0.0f },
        { "--5", false, false, 0.0f },
        { "1..5", false, false, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("text '") + c.text + "'" + (c.strict ? " strict" : ""));
        NumberScanner scanner;
        scanner.flags = c.strict ? NumberScanner::strictFlag : 0;
        const char* cursor = c.text;
        // No case expects 99, so finding it again after a failed scan proves that the output
        // argument was left untouched.
        float value = 99.0f;
        ASSERT_EQ (scanner.scanFloat (cursor, value), c.found);
        EXPECT_FLOAT_EQ (value, c.found ? c.value : 99.0f);
    }
}

TEST (NumberScannerTest, ConsecutiveNumbersAreReadOneAfterAnother)
{
    NumberScanner scanner;
    const char* cursor = "1.5 -2 3e1";
    const char* token = nullptr;
    std::vector<std::string> tokens;
    // The loop ends when the scan meets the terminator and returns false. push_back turns the
    // pointer into a std::string at once, which is needed because the next pass reuses the buffer
    // behind it.
    while (scanner.scanNumber (cursor, token))
        tokens.push_back (token);
    EXPECT_EQ (tokens, (std::vector<std::string> { "1.5", "-2", "3e1" }));
}

struct TokenCase
{
    const char* text;
    const char* characters;
    // Counts the terminator: 4 keeps three characters, and 1 leaves room for the empty string
    // alone.
    int64_t capacity;
    const char* token;
    const char* rest;
};

TEST (NumberScannerTest, ScanTokenPassesOverTheWholeRunButKeepsAtMostCapacityMinusOne)
{
    // The second string is a set of characters, not a prefix. In "cabbage" the scan takes c, a, b,
    // b, a and stops at g. In "aaaaaa!" with capacity 4 it stores three letters, yet moves the
    // cursor past all six to the exclamation mark, so an overlong run is not handed out in pieces.
    // No match gives an empty string, not a null pointer.
    const std::vector<TokenCase> cases = {
        { "abc123", "abc", 128, "abc", "123" },
        { "cabbage", "abc", 128, "cabba", "ge" },
        { "xyz", "abc", 128, "", "xyz" },
        { "", "abc", 128, "", "" },
        { "aaaaaa!", "a", 4, "aaa", "!" },
        { "aaa", "a", 4, "aaa", "" },
        { "ab", "ab", 1, "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("text '") + c.text + "', capacity " + std::to_string (c.capacity));
        NumberScanner scanner (c.capacity);
        const char* cursor = c.text;
        const char* token = scanner.scanToken (cursor, c.characters);
        EXPECT_STREQ (token, c.token);
        EXPECT_STREQ (cursor, c.rest);
        // The length is that of the stored text, not of the run passed over: 3 for "aaaaaa!" with
        // capacity 4.
        EXPECT_EQ (scanner.getLength(), (int64_t) std::strlen (c.token));
    }
}

TEST (NumberScannerTest, ScanTokenEmptiesTheBufferOfAPreviousScan)
{
    NumberScanner scanner;
    const char* cursor = "42xyz";
    const char* token = nullptr;
    ASSERT_TRUE (scanner.scanNumber (cursor, token));
    // The buffer still holds "42" at this point. Since x is not in the set nothing is stored, and
    // without a reset at the start the old number would come back as the token.
    EXPECT_STREQ (scanner.scanToken (cursor, "abc"), "");
    EXPECT_STREQ (cursor, "xyz");
}

TEST (NumberScannerTest, LongNumbersAreCutToCapacityMinusOne)
{
    NumberScanner scanner (4);
    const char* cursor = "123456 rest";
    const char* token = nullptr;
    // Cutting is not reported: the scan returns true with "123" although the input said 123456.
    // Callers that need the exact number must give enough capacity.
    ASSERT_TRUE (scanner.scanNumber (cursor, token));
    EXPECT_STREQ (token, "123");
    EXPECT_STREQ (cursor, " rest");
}

TEST_F (NumberScannerAllocationTest, DefaultScannerKeepsItsBufferInsideTheObject)
{
    {
        NumberScanner scanner;
        const char* cursor = "-1.25e2";
        const char* token = nullptr;
        ASSERT_TRUE (scanner.scanNumber (cursor, token));
        EXPECT_EQ (scanner.getCapacity(), 128);
    }
    // Read after the block, so an allocation or release made by the destructor would be counted as
    // well.
    EXPECT_EQ (hookCounts.allocs, 0);
    EXPECT_EQ (hookCounts.frees, 0);
}

TEST_F (NumberScannerAllocationTest, LargeScannerOwnsOneBufferAndReleasesIt)
{
    // 600 digits fit into 1000 but not into the 128 of the inline buffer, so getting them back
    // whole proves that the larger buffer is in use.
    const std::string digits (600, '7');
    {
        NumberScanner scanner (1000);
        const char* cursor = digits.c_str();
        const char* token = nullptr;
        ASSERT_TRUE (scanner.scanNumber (cursor, token));
        EXPECT_EQ (std::string (token), digits);
        EXPECT_EQ (hookCounts.allocs, 1);
    }
    EXPECT_EQ (hookCounts.frees, 1);
}

TEST_F (NumberScannerAllocationTest, LargeScannerWithoutMemoryFallsBackToTheInlineBuffer)
{
    // Has to be set before the scanner is constructed, since the capacity has already dropped to
    // 128 right after construction.
    hookCounts.failAt = 1;
    const std::string digits (600, '7');
    {
        NumberScanner scanner (1000);
        EXPECT_EQ (scanner.getCapacity(), 128);
        const char* cursor = digits.c_str();
        const char* token = nullptr;
        ASSERT_TRUE (scanner.scanNumber (cursor, token));
        // The inline buffer's 128 characters include the terminator, which leaves 127 digits. The
        // scan itself still succeeds.
        EXPECT_EQ (std::string (token), digits.substr (0, 127));
    }
    // The inline buffer is part of the object, so the destructor must tell it from an owned one
    // and not release it.
    EXPECT_EQ (hookCounts.frees, 0);
}

//==============================================================================
TEST (FormatStringTest, ResultsOfAnyLengthComeBackWhole)
{
    // "%s" starts with room for 2 * 2 + 50 = 54 characters including the terminator.
    for (size_t length : { (size_t) 0, (size_t) 1, (size_t) 52, (size_t) 53, (size_t) 54, (size_t) 55, (size_t) 500,
                           (size_t) 100000 })
    {
        // 53 characters and the terminator fill the starting room of 54 exactly; 54 characters are
        // the first length that needs a larger buffer. The lengths on both sides catch an error of
        // one in that comparison.
        SCOPED_TRACE (length);
        std::string text (length, 'x');
        // A different last character exposes a result whose end was overwritten while its length
        // stayed right.
        if (length > 0)
            text.back() = 'y';
        const std::string result = formatString ("%s", text.c_str());
        EXPECT_EQ (result, text);
        // Differs if the string keeps the terminator or unused room of the working buffer as part
        // of its size.
        EXPECT_EQ (result.size(), std::strlen (result.c_str()));
    }
}

TEST (FormatStringTest, FormatsLikePrintf)
{
    // The double nearest to 1.005 lies slightly below it, so two decimals give 1.00 and not 1.01.
    EXPECT_EQ (formatString ("%d-%s-%.2f|%5s|", 42, "ab", 1.005, "r"), "42-ab-1.00|    r|");
    EXPECT_EQ (formatString ("sampRate: %g", 44100.0), "sampRate: 44100");
    EXPECT_EQ (formatString ("%s", ""), "");
    EXPECT_EQ (formatString ("no arguments"), "no arguments");
}

TEST (FormatStringTest, AnEncodingErrorEndsWithAnEmptyStringInsteadOfGrowingForever)
{
    const wchar_t unpaired[] = { (wchar_t) 0xD800, 0 };
    char probe[16];
    // snprintf reports an encoding error by a negative return. Whether a lone surrogate causes one
    // depends on the C library, so the probe asks first and skips the test where it is converted.
    if (std::snprintf (probe, sizeof (probe), "%ls", unpaired) >= 0)
        GTEST_SKIP() << "this C library converts unpaired surrogates";
    // A negative return is not a length. Taken as "buffer too small", it would lead to another
    // attempt with the same outcome, over and over. The leading x is dropped too, so no partial
    // text comes back.
    EXPECT_EQ (formatString ("x%lsy", unpaired), "");
}

//==============================================================================
struct EqualsCase
{
    const char* a;
    const char* b;
    bool equal;
};

TEST (EqualsIgnoreCaseTest, SameLengthAndEqualLetters)
{
    // Null is a value of its own: two nulls are equal, but null and "" are not, in either order.
    // "Gate" and "Gates" also appear both ways round, so that a comparison stopping at the end of
    // either string is noticed.
    const std::vector<EqualsCase> cases = {
        { "Gate", "GATE", true },
        { "Gate", "Gates", false },
        { "Gates", "Gate", false },
        { "", "", true },
        { "a", "", false },
        { "A1_b", "a1_B", true },
        { "stereo", "stereO", true },
        { "mid", "mud", false },
        { nullptr, nullptr, true },
        { nullptr, "", false },
        { "", nullptr, false },
    };
    for (const auto& c : cases)
    {
        // Building a std::string from a null pointer is undefined, hence the replacement text.
        SCOPED_TRACE (std::string (c.a != nullptr ? c.a : "(null)") + " / " + (c.b != nullptr ? c.b : "(null)"));
        EXPECT_EQ (equalsIgnoreCase (c.a, c.b), c.equal);
    }
}

//==============================================================================
TEST (NextPow2Test, SmallestPowerOfTwoNotBelowWithinOneAndTwoToThe30)
{
    // Values below 1 give 1. Above 2^30 the result stays at 2^30 and is then smaller than n,
    // because 2^31 does not fit into int32_t; callers cannot rely on the result being at least n
    // there.
    const std::vector<std::pair<int64_t, int32_t>> cases = {
        { 1000, 1024 },
        { 1024, 1024 },
        { 1025, 2048 },
        { 0, 1 },
        { 1, 1 },
        { -7, 1 },
        { 2, 2 },
        { 3, 4 },
        { 12000, 16384 },
        { (int64_t) 1 << 30, 1073741824 },
        { ((int64_t) 1 << 30) + 1, 1073741824 },
        { 2147483647, 1073741824 },
        { std::numeric_limits<int64_t>::max(), 1073741824 },
    };
    for (const auto& [n, expected] : cases)
        EXPECT_EQ (nextPow2 (n), expected) << "n = " << n;
}

TEST (NextPow2Test, SpectrumLengthsRoundUpAsBefore)
{
    // The analyser's former rounding: doubling from 1, at most 30 times.
    const auto doubling = [] (int len) {
        int n = 1;
        // The limit of 30 doublings stops n at 2^30; one more would overflow int.
        for (int i = 0; i < 30 && n < len; ++i)
            n *= 2;
        return n;
    };
    for (int len : { -1, 0, 1, 2, 3, 255, 256, 257, 11025, 12000, 65536, 1 << 30, (1 << 30) + 1, 2147483647 })
        EXPECT_EQ (SpectParams::roundUpLength (len), doubling (len)) << "len = " << len;

    SpectParams params;
    // 2048 is too short for 3000, so 4096 is chosen; the rounded length is both returned and
    // stored in winLen.
    EXPECT_EQ (params.setLength (3000, 2), 4096);
    EXPECT_EQ (params.winLen, 4096);
}

//==============================================================================
struct NearestCase
{
    float x;
    std::vector<float> table;
    int32_t expected;
};

TEST (FindNearestIndexTest, NearestEntryWithTiesToTheLowerIndex)
{
    const std::vector<float> powers = { 1, 2, 4, 8, 16 };
    // 15 is 5 away from both 10 and 20 and goes to index 0; likewise 3 goes to the entry 2, and 12
    // to the entry 8. Values outside the table go to its first or last entry.
    const std::vector<NearestCase> cases = {
        { 15, { 10, 20 }, 0 },
        { 16, { 10, 20 }, 1 },
        { -5, { 10, 20 }, 0 },
        { 25, { 10, 20 }, 1 },
        { 10, { 10, 20 }, 0 },
        { 20, { 10, 20 }, 1 },
        { 3, powers, 1 },
        { 3.1f, powers, 2 },
        { 5.9f, powers, 2 },
        { 6.1f, powers, 3 },
        { 12, powers, 3 },
        { 12.5f, powers, 4 },
        { 7, { 5 }, 0 },
        { 3, { 5 }, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (findNearestIndex (c.x, c.table.data(), (int32_t) c.table.size()), c.expected) << "x = " << c.x;

    // An empty table has no valid index, so -1 must be checked for before the result is used as
    // one.
    EXPECT_EQ (findNearestIndex (1.0f, powers.data(), 0), -1);
    const double keys[] = { 0.1, 0.2, 0.4 };
    EXPECT_EQ (findNearestIndex (0.31, keys, 3), 2);
    EXPECT_EQ (findNearestIndex (0.29, keys, 3), 1);
}

TEST (FindNearestIndexTest, AgreesWithALinearSearchOnAnUnevenTable)
{
    std::vector<float> table;
    // The steps grow from 0.51 upwards, so the table ascends without equal entries. It ends at
    // 30.96, and x below runs from -1 to almost 40, which covers both outer sides too.
    for (int i = 0; i < 37; ++i)
        table.push_back (0.01f * (float) (i * i) + 0.5f * (float) i);

    for (float x = -1.0f; x < 40.0f; x += 0.037f)
    {
        int32_t best = 0;
        // The strict comparison keeps the earlier entry on a tie, matching the rule for the
        // function under test.
        for (int32_t i = 1; i < (int32_t) table.size(); ++i)
            if (std::fabs (x - table[(size_t) i]) < std::fabs (x - table[(size_t) best]))
                best = i;
        ASSERT_EQ (findNearestIndex (x, table.data(), (int32_t) table.size()), best) << "x = " << x;
    }
}

//==============================================================================
TEST (SoundFileTypeTest, TypeFromTheLastExtensionInAnyCase)
{
    // Just the text after the last dot counts, and it must match whole: "x.wav.bak" and
    // "x.wavewave" give 0. A dot in a directory name is no extension, so "dir.wav/file" gives 0 as
    // well.
    const std::vector<std::pair<const char*, int32_t>> cases = {
        { "take.1.aiff", 2 },
        { "loop.wave", 1 },
        { "sound", 0 },
        { "a.mp3", 0 },
        { "x.WAV", 1 },
        { "x.Aif", 2 },
        { "/home/u/Kick.wav", 1 },
        { ".wav", 1 },
        { "x.wav.bak", 0 },
        { "x.", 0 },
        { "x.wavewave", 0 },
        { "dir.wav/file", 0 },
        { nullptr, 0 },
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ (getSoundFileType (path), expected) << (path != nullptr ? path : "(null)");
}

TEST (SoundFileTypeTest, ExtensionIsUpperCasedInPlace)
{
    // An array and not a pointer to a literal, because the function writes into it and changing a
    // literal is undefined. The upper-casing also happens for unknown types, as "flac" shows
    // below.
    char wave[] = "wave";
    EXPECT_EQ (getSoundFileTypeOfExtension (wave), kvSoundFileWave);
    EXPECT_STREQ (wave, "WAVE");

    char aif[] = "aIf";
    EXPECT_EQ (getSoundFileTypeOfExtension (aif), kvSoundFileAiff);
    EXPECT_STREQ (aif, "AIF");

    char other[] = "flac";
    EXPECT_EQ (getSoundFileTypeOfExtension (other), kvSoundFileOther);
    EXPECT_STREQ (other, "FLAC");
}

//==============================================================================
TEST (KvResultTest, SuccessAndErrorStates)
{
    const KvResult byDefault;
    EXPECT_TRUE (byDefault.isOk());
    EXPECT_FALSE (byDefault.isFailed());
    EXPECT_EQ (byDefault.getMessage(), "");

    const KvResult ok = KvResult::success();
    EXPECT_FALSE (ok.failed);
    EXPECT_TRUE (ok.message.empty());

    const KvResult bad = KvResult::error ("error opening file");
    EXPECT_TRUE (bad.isFailed());
    EXPECT_FALSE (bad.isOk());
    EXPECT_EQ (bad.getMessage(), "error opening file");

    // Message and state are independent: a successful result may carry text, so a non-empty
    // message must not be read as failure.
    const KvResult noted (false, "note");
    EXPECT_TRUE (noted.isOk());
    EXPECT_EQ (noted.getMessage(), "note");
}

TEST (KvResultTest, SetErrorCopiesTheMessageIncludingItsOwn)
{
    KvResult r;
    std::string text = "unknown format";
    r.setError (text);
    // The result must hold its own copy, otherwise this change would show through.
    text = "changed";
    EXPECT_TRUE (r.isFailed());
    EXPECT_EQ (r.getMessage(), "unknown format");

    // The argument is the very field being assigned; clearing the message before copying would
    // lose the text.
    r.setError (r.message);
    EXPECT_EQ (r.getMessage(), "unknown format");

    // Points past the eight characters of "unknown " into the message's own storage, so the new
    // text must be taken before that storage is overwritten or released.
    r.setError (r.message.c_str() + 8);
    EXPECT_EQ (r.getMessage(), "format");

    std::string copy = r.getMessage();
    copy += "!";
    EXPECT_EQ (r.getMessage(), "format");
}
} // namespace
