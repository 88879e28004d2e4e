// The user HRTF file pair is outside input: every truncated, oversized, inconsistent or
// hostile pair is refused with a message, and good pairs read back exactly as written.

#include "HrtfSet.h"
#include "HrtfTestFiles.h"
#include "NonRegularFileSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace sv7test;

namespace
{
// Gives each test a folder, one pair path and a good set with rings of 8, 12, 6 and 1 azimuths.
// With symmetry a ring stores half its azimuths plus 1 (whole-number division), so 5 + 7 + 4 + 1 =
// 17 directions. The member path is built from dir and must stay declared after it.
class HrtfFileTest : public testing::Test
{
protected:
    std::string dir = kvtest::scratchDir ("sv7-hrtf").getFullPathName().toStdString();
    std::string path = dir + "/set";
    HrtfSet good = makeTestSet (HrtfInfo::symmetric | HrtfInfo::ITD_extracted);
};

// Swaps one line, counted from 0; an empty replacement leaves a blank line rather than removing
// one. The text has to end with a newline, because each next line is looked for one place after
// the newline found, and the index must name an existing line.
std::string replaceLine (const std::string& text, int lineIndex, const std::string& replacement)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size())
    {
        const size_t end = text.find ('\n', start);
        lines.push_back (text.substr (start, end - start));
        start = end + 1;
    }
    lines[(size_t) lineIndex] = replacement;
    std::string out;
    for (const auto& l : lines)
        out += l + "\n";
    return out;
}
} // namespace

TEST_F (HrtfFileTest, GoodPairsReadBackExactly)
{
    // The flag values cover half rings and stored delays, each alone and both together, with and
    // without scrambled coefficients. Each pass overwrites the same pair and loads it into a new
    // set.
    for (int32_t flags : { 0, HrtfInfo::symmetric, HrtfInfo::ITD_extracted, 3, 3 | HrtfInfo::encrypted, HrtfInfo::encrypted })
    {
        SCOPED_TRACE (flags);
        const HrtfSet written = makeTestSet (flags);
        writePair (written, path);
        HrtfSet set;
        ASSERT_TRUE (set.load (path.c_str())) << set.errorText;
        EXPECT_EQ (set.path, path);
        EXPECT_EQ (set.info.flags, flags);
        EXPECT_EQ (set.info.elevAngles, written.info.elevAngles);
        EXPECT_EQ (set.info.numAzims, written.info.numAzims);
        EXPECT_EQ (set.numStoredAzims, written.numStoredAzims);
        EXPECT_EQ (set.itd, written.itd);
        EXPECT_EQ (set.coeffs, written.coeffs);
        EXPECT_EQ (set.displayName, "Test set\n");
        EXPECT_TRUE (set.errorText.empty());
    }
}

TEST_F (HrtfFileTest, ScrambledFilesNeedTheDescrambler)
{
    // The scrambled bytes differ from the plain ones, and reading them as plain gives other data.
    HrtfSet written = makeTestSet (3 | HrtfInfo::encrypted);
    HrtfSet plain = written;
    // The bytes coefficientBytes gives depend on the flags, so the same taps with the encrypted
    // bit cleared come out plain.
    plain.info.flags = 3;
    EXPECT_NE (coefficientBytes (written), coefficientBytes (plain));
    writePair (written, path);
    // Only the header is replaced: it now declares plain data while the coefficient file still
    // holds scrambled bytes.
    writeText (hrtfInfoPath (path), infoText (plain, plain.numHrtf));
    HrtfSet set;
    if (set.load (path.c_str())) // garbage words may or may not be finite
    {
        EXPECT_NE (set.coeffs, written.coeffs);
    }
}

TEST_F (HrtfFileTest, CoefficientsAreBigEndianFloats)
{
    // Taps as large as the limit (either sign) are still taken.
    writeText (hrtfInfoPath (path), "48000 1 1 0 2 0\n0\n1\n");
    // One direction with 2 x 2 taps of 4 bytes makes the 16 bytes the header calls for; flags 0
    // means that no delay lines follow. The most significant byte of each float comes first.
    const uint8_t bytes[] = { 0x3F, 0x80, 0x00, 0x00, 0xBF, 0x40, 0x00, 0x00,
                              0x47, 0x80, 0x00, 0x00, 0xC7, 0x80, 0x00, 0x00 };
    writeBytes (path, bytes, sizeof (bytes));
    HrtfSet set;
    ASSERT_TRUE (set.load (path.c_str())) << set.errorText;
    EXPECT_EQ (set.coeffs, (std::vector<float> { 1.0f, -0.75f, 65536.0f, -65536.0f }));
}

TEST_F (HrtfFileTest, SmallHeaderExampleNeedsItsRingCountAndItsExactByteCount)
{
    // Two rings of 4 and 1 azimuths, symmetric: 3 + 1 = 4 stored directions of 2 x 16 taps.
    writeText (hrtfInfoPath (path), "44100 2 3 1 16 0\n0 90\n4 1\n");
    HrtfSet set;
    // Calling readInfo directly skips load, so the path has to be set by hand. The direction count
    // is refused here before a coefficient file has even been written.
    set.path = path;
    EXPECT_FALSE (set.readInfo());
    EXPECT_EQ (set.errorText, "inconsistent number of hrtfs, header has 3, expected 4\n");

    writeText (hrtfInfoPath (path), "44100 2 4 1 16 0\n0 90\n4 1\n");
    // 4 directions x 2 x 16 taps x 4 bytes = 512; the other sizes are one float short and one
    // float over.
    for (size_t bytes : { (size_t) 508, (size_t) 516, (size_t) 512 })
    {
        std::vector<uint8_t> data (bytes, 0);
        writeBytes (path, data.data(), data.size());
        HrtfSet s;
        const bool ok = s.load (path.c_str());
        EXPECT_EQ (ok, bytes == 512) << bytes;
        if (! ok)
        {
            EXPECT_EQ (s.errorText, "File '" + path + "' is wrong size (" + std::to_string (bytes) + " bytes, expected 512)\n");
        }
    }
}

TEST_F (HrtfFileTest, CommentsKeywordsAndDelayFormats)
{
    HrtfSet set;
    // The blank after the colon is dropped and the newline kept; the next form, with a third % and
    // no blanks, gives the same name.
    set.applyKeywordLine ("%% displayName: My set\n");
    EXPECT_EQ (set.displayName, "My set\n");
    set.applyKeywordLine ("%%%displayName:My set\n");
    EXPECT_EQ (set.displayName, "My set\n");
    set.applyKeywordLine ("%% displayNames: other\n"); // not the keyword
    set.applyKeywordLine ("%% author: someone\n");
    EXPECT_EQ (set.displayName, "My set\n");

    // Comments and keyword lines may stand anywhere between the data lines.
    writeText (hrtfInfoPath (path), "% a comment\n44100 1 2 3 4 0\n%% displayName: x\n0\n% another\n2\n  -12.5\n3e-1 trailing words\n");
    // Two azimuths, symmetric, store 2 / 2 + 1 = 2 directions: 2 x 2 x 4 taps x 4 bytes = 64 zero
    // bytes.
    const uint8_t zeros[2 * 8 * 4] = {};
    writeBytes (path, zeros, sizeof (zeros));
    ASSERT_TRUE (set.load (path.c_str())) << set.errorText;
    EXPECT_EQ (set.itd, (std::vector<float> { -12.5f, 0.3f }));
    EXPECT_EQ (set.displayName, "x\n");

    // A number ends at the first character that can't continue it, so 12-3 gives 12. The
    // coefficient file from the first load still fits this header, and loading into the same set
    // again replaces its delays.
    writeText (hrtfInfoPath (path), "44100 1 2 3 4 0\n0\n2\n7.\n12-3\n");
    ASSERT_TRUE (set.load (path.c_str())) << set.errorText;
    EXPECT_EQ (set.itd, (std::vector<float> { 7.0f, 12.0f }));
}

// One way to spoil a pair: write puts the files at the given path, and expected is the whole
// message with at most one placeholder, filled in once the path is known.
struct BadPair
{
    const char* what;
    std::function<void (const HrtfSet& good, const std::string& path)> write;
    std::string expected; // "%s" is the coefficient path, "%i" the info path
};

TEST_F (HrtfFileTest, BadPairsAreRefusedWithTheirMessage)
{
    const std::string goodInfo = infoText (good, good.numHrtf);
    const auto goodBytes = coefficientBytes (good);
    // Writes a header and no coefficient file, so a complaint about the header has to come before
    // the coefficients are opened. The text is captured by value because the returned function
    // runs after this call has ended.
    auto info = [] (std::string text) {
        return [text] (const HrtfSet&, const std::string& p) { writeText (hrtfInfoPath (p), text); };
    };
    auto infoWithLine = [&] (int line, std::string replacement) {
        return info (replaceLine (goodInfo, line, replacement));
    };
    // Pairs a good header with chosen coefficient bytes, so that only the coefficients can be the
    // reason for the refusal.
    auto coeffBytes = [&] (std::vector<uint8_t> bytes) {
        return [bytes] (const HrtfSet& g, const std::string& p) {
            writeText (hrtfInfoPath (p), infoText (g, g.numHrtf));
            writeBytes (p, bytes.data(), bytes.size());
        };
    };
    // The index counts floats, not bytes: word 100 replaces bytes 400 to 403 and keeps the file
    // size right, so the check of the value is reached.
    auto wordAt = [&] (size_t index, std::array<uint8_t, 4> word)
    {
        auto bytes = goodBytes;
        std::copy (word.begin(), word.end(), bytes.begin() + (long) (4 * index));
        return bytes;
    };
    // The good file has 17 x 2 x 16 taps x 4 bytes = 2176 bytes; these are one float less and one
    // byte more.
    std::vector<uint8_t> shorter (goodBytes.begin(), goodBytes.end() - 4);
    std::vector<uint8_t> longer = goodBytes;
    longer.push_back (0);

    // Line 2 of the file is the info line (after the comment and the keyword line).
    const std::string huge = [] {
        // Each field is within its own limit and the direction count is right, 60 rings x 360 =
        // 21600. Only the total, 21600 x 2 x (4096 + 4096) = 353894400 floats, is too large.
        std::string elevs, azims;
        for (int e = -59; e <= 0; ++e)
        {
            elevs += std::to_string (e) + " ";
            azims += "360 ";
        }
        return "48000 60 21600 0 4096 4096\n" + elevs + "\n" + azims + "\n";
    }();

    // After the info line come the elevations at index 3, the azimuth counts at 4 and the delays
    // from 5. A rate too large for an int is held at 2147483647 and then refused by its range. The
    // delay limit of 35.28 samples is 0.8 ms at 44100 Hz.
    const std::vector<BadPair> cases = {
        { "no info file", [] (const HrtfSet&, const std::string&) {}, "Can't open '%i'\n" },
        { "only comments", info ("% nothing\n%% displayName: x\n"), "Can't read info line of '%s'\n" },
        { "blank info line", info ("\n0\n1\n"), "Can't read sampRate from info of '%s'\n" },
        { "two fields", info ("44100 4\n"), "Can't read numHrtf from info of '%s'\n" },
        { "letters for flags", info ("44100 4 17 x 16 0\n"), "Can't read flags from info of '%s'\n" },
        { "no numBCoeff", info ("44100 4 17 3\n"), "Can't read numBCoeff from info of '%s'\n" },
        { "no numACoeff", info ("44100 4 17 3 16\n"), "Can't read numACoeff from info of '%s'\n" },
        { "rate 0", infoWithLine (2, "0 4 17 3 16 0"), "Bad sampRate 0 in info of '%s' (expected 8000..768000)\n" },
        { "rate beyond int", infoWithLine (2, "99999999999999 4 17 3 16 0"), "Bad sampRate 2147483647 in info of '%s' (expected 8000..768000)\n" },
        { "negative rings", infoWithLine (2, "44100 -1 17 3 16 0"), "Bad numElev -1 in info of '%s' (expected 0..181)\n" },
        { "too many rings", infoWithLine (2, "44100 100000 17 3 16 0"), "Bad numElev 100000 in info of '%s' (expected 0..181)\n" },
        { "no taps", infoWithLine (2, "44100 4 17 3 0 0"), "Bad numBCoeff 0 in info of '%s' (expected 1..4096)\n" },
        { "too many taps", infoWithLine (2, "44100 4 17 3 1000000 0"), "Bad numBCoeff 1000000 in info of '%s' (expected 1..4096)\n" },
        { "negative A count", infoWithLine (2, "44100 4 17 3 16 -5"), "Bad numACoeff -5 in info of '%s' (expected 0..4096)\n" },
        { "no elevation line", info ("44100 4 17 3 16 0\n"), "Can't read elevs(1,:) line of '%s'\n" },
        { "blank elevation line", infoWithLine (3, ""), "Can't parse elevs(1,:) line of '%s'\n" },
        { "short elevation line", infoWithLine (3, "-20 0 40"), "Can't parse elevs(1,:) line of '%s'\n" },
        { "no azimuth line", info ("44100 4 17 3 16 0\n-20 0 40 90\n"), "Can't read elevs(2,:) line of '%s'\n" },
        { "short azimuth line", infoWithLine (4, "8 12"), "Can't parse elevs(2,:) line of '%s'\n" },
        { "rings out of order", infoWithLine (3, "-20 40 0 90"), "Bad elevation 0 in elevs(1,:) of '%s' (expected ascending -90..90)\n" },
        { "ring beyond the pole", infoWithLine (3, "-20 0 40 91"), "Bad elevation 91 in elevs(1,:) of '%s' (expected ascending -90..90)\n" },
        { "empty ring", infoWithLine (4, "8 0 6 1"), "Bad azimuth count 0 in elevs(2,:) of '%s' (expected 1..360)\n" },
        { "huge ring", infoWithLine (4, "8 12 6 100000"), "Bad azimuth count 100000 in elevs(2,:) of '%s' (expected 1..360)\n" },
        { "wrong direction count", infoWithLine (2, "44100 4 18 3 16 0"), "inconsistent number of hrtfs, header has 18, expected 17\n" },
        { "oversized data", info (huge), "HRTF data of '%s' too large (353894400 floats, limit 16777216)\n" },
        { "missing delays", info (goodInfo.substr (0, goodInfo.size() - 5)), "Error reading ITD data in '%s'\n" },
        { "delay with plus", infoWithLine (7, "+3"), "Error parsing ITD data in '%s'\n" },
        { "delay of letters", infoWithLine (7, "abc"), "Error parsing ITD data in '%s'\n" },
        { "delay beyond the head", infoWithLine (7, "1e30"), "ITD value 1e+30 out of range in '%s' (limit 35.28 samples)\n" },
        { "no coefficient file", info (goodInfo), "Can't open '%s'\n" },
        { "truncated coefficients", coeffBytes (shorter), "File '%s' is wrong size (2172 bytes, expected 2176)\n" },
        { "extra coefficient byte", coeffBytes (longer), "File '%s' is wrong size (2177 bytes, expected 2176)\n" },
        { "empty coefficient file", coeffBytes ({}), "File '%s' is wrong size (0 bytes, expected 2176)\n" },
        { "NaN coefficient", coeffBytes (wordAt (100, { 0x7F, 0xC0, 0x00, 0x00 })),
          "Coefficient 100 of '%s' is not a finite number\n" },
        // Finite taps near the float's limit overflow once resampled or filtered.
        { "huge coefficient", coeffBytes (wordAt (100, { 0xFF, 0x70, 0x89, 0xA1 })),
          "Coefficient 100 of '%s' is out of range (-3.19729e+38, limit 65536)\n" },
        { "coefficient past the limit", coeffBytes (wordAt (7, { 0x47, 0x80, 0x00, 0x80 })),
          "Coefficient 7 of '%s' is out of range (65537, limit 65536)\n" },
    };

    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A path of its own keeps files written by an earlier case from standing in for one this
        // case leaves out.
        const std::string p = dir + "/bad" + std::to_string (index++);
        c.write (good, p);
        std::string expected = c.expected;
        if (auto at = expected.find ("%i"); at != std::string::npos)
            expected.replace (at, 2, hrtfInfoPath (p));
        if (auto at = expected.find ("%s"); at != std::string::npos)
            expected.replace (at, 2, p);

        HrtfSet set;
        EXPECT_FALSE (set.load (p.c_str()));
        // Comparing the whole text, final newline included, shows that the intended check refused
        // the pair and not another.
        EXPECT_EQ (set.errorText, expected);
    }
}

TEST_F (HrtfFileTest, PipesAndDevicesNamedLikeAPairAreRefusedAtOnceWithTheirKind)
{
    // What a set folder may hold besides files: the header or the coefficients a named pipe, a
    // link to one or a link to a device. Opening a pipe would wait for a writer forever.
    kvtest::NonRegularFiles others (dir, "other");
    // Links are reported by the kind of their target, so a link to a pipe gives the same text as
    // the pipe.
    const std::string pipeKind = ": is a named pipe, not a regular file\n",
                      deviceKind = ": is a device, not a regular file\n";
    const auto linkTo = [] (const std::string& target)
    { return [target] (const std::string& name) { ASSERT_EQ (::symlink (target.c_str(), name.c_str()), 0) << name; }; };
    struct Case
    {
        const char* what;
        bool header; // the header is the odd one (else the coefficient file, beside a good header)
        std::function<void (const std::string& name)> make;
        std::string expected; // after "Can't open '<path>'"
    };
    // A folder as header gets the plain message with no kind after it. The link targets are copied
    // while this table is built, before addPipe runs for a case.
    const std::vector<Case> cases = {
        { "header a named pipe", true, [&] (const std::string& n) { others.addPipe (n); }, pipeKind },
        { "header a link to a named pipe", true, linkTo (others.all[1].path), pipeKind },
        { "header a link to /dev/zero", true, linkTo ("/dev/zero"), deviceKind },
        { "header a folder", true, [] (const std::string& n) { ASSERT_EQ (::mkdir (n.c_str(), 0700), 0); }, "\n" },
        { "coefficients a named pipe", false, [&] (const std::string& n) { others.addPipe (n); }, pipeKind },
        { "coefficients a link to a named pipe", false, linkTo (others.all[0].path), pipeKind },
        { "coefficients a link to /dev/zero", false, linkTo ("/dev/zero"), deviceKind },
    };
    const auto goodBytes = coefficientBytes (good);
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        const std::string p = dir + "/odd" + std::to_string (index++);
        const std::string odd = c.header ? hrtfInfoPath (p) : p;
        // The other half of the pair is good, so the odd file is the only reason for the refusal.
        if (c.header)
            writeBytes (p, goodBytes.data(), goodBytes.size());
        else
            writeText (hrtfInfoPath (p), infoText (good, good.numHrtf));
        c.make (odd);

        HrtfSet set;
        // Starts as true so that the check below fails if load is never run.
        bool loaded = true;
        others.withoutWaiting ([&] { loaded = set.load (p.c_str()); });
        EXPECT_FALSE (loaded);
        EXPECT_EQ (set.errorText, "Can't open '" + odd + "'" + c.expected);
    }
}
