// Spectrum text files: the round trip at the writer's precision, the reader's rules and
// failures, and the conversions the EQ match works on (mean level, log-frequency dB curve).

#include "SpectFile.h"

#include "FreqSegments.h"
#include "KvAlloc.h"
#include "KvUtils.h"

#include "NonRegularFileSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Floats = std::vector<float>;

// toLogFreqDb hands back a raw array that the caller must free, and this deleter returns it
// through kvFree, so it goes back to the allocator it came from even when an assertion leaves the
// test early. A null result is fine, as unique_ptr skips the deleter then.
struct KvFreeDeleter
{
    void operator() (float* p) const { kvFree (p); }
};
using HookFloats = std::unique_ptr<float, KvFreeDeleter>;

/** What a value becomes after a trip through the writer's "%g". */
float throughText (float v)
{
    // "%g" keeps six significant digits, so 123456789 is written as 1.23457e+08 and reads back as
    // 123457000. Running the expected value through the same text lets the tests compare with
    // EXPECT_EQ instead of a tolerance.
    return (float) std::atof (formatString ("%g", (double) v).c_str());
}

// Gives each test a scratch folder of its own, made before the body and deleted with its contents
// afterwards. The assertion in SetUp keeps a test from running without its folder.
class SpectFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = kvtest::scratchDir ("kv-spectfile");
        ASSERT_TRUE (dir.createDirectory());
    }

    void TearDown() override { dir.deleteRecursively(); }

    std::string path (const char* name) const { return dir.getChildFile (name).getFullPathName().toStdString(); }

    // Writes the text byte for byte and returns the path for read(). Calls that leave out the name
    // share one file, so each replaces the text of the call before. The open is checked with
    // EXPECT because gtest's ASSERT macros can't be used in a function that returns a value.
    std::string writeText (const std::string& text, const char* name = "spect.txt") const
    {
        const std::string p = path (name);
        // Binary mode, and a length passed to fwrite, keep CRLF line ends and embedded zero bytes
        // exactly as the case spells them.
        FILE* f = std::fopen (p.c_str(), "wb");
        EXPECT_NE (f, nullptr);
        if (f != nullptr)
        {
            std::fwrite (text.data(), 1, text.size(), f);
            std::fclose (f);
        }
        return p;
    }

    juce::File dir;
};
} // namespace

TEST_F (SpectFileTest, WrittenRecordReadsBackAtTheWritersPrecision)
{
    // The fixed seed gives the same values on each run, so a failing index can be reproduced.
    juce::Random random (7);
    Floats power (513);
    // The exponent runs from -12 up to 4, so the powers span sixteen decades and "%g" has to use
    // both its plain and its exponent form. The second factor adds digits to about half of them.
    for (auto& v : power)
        v = (float) std::pow (10.0, random.nextDouble() * 16.0 - 12.0) * (random.nextBool() ? 1.0f : 1.2345678f);
    power[0] = 0.0f;
    power[1] = 123456789.0f; // more digits than "%g" keeps

    SpectFile raw;
    // A length of 1024 goes with 1024 / 2 + 1 = 513 values, the size of power.
    raw.setRawMagSquared (power.data(), 1024, 44123.456f); // a rate "%g" rounds
    raw.info = "Bass DI, take 3: room mic off";

    SpectFile magnitude;
    magnitude.format = SpectFile::formatRawMagnitude;
    // Length 8 needs 8 / 2 + 1 = 5 values, or the reader would refuse the file.
    magnitude.fftLen = 8;
    magnitude.sampRate = 96000.0f;
    magnitude.data = { 0.5f, 1.0f / 3.0f, 2.0f, 1e-7f, 0.0f };

    SpectFile segments;
    segments.format = SpectFile::formatFreqSegments;
    // Three pairs of frequency and dB level. The frequencies have to rise, since the reader
    // rejects segments that don't.
    segments.data = { 31.25f, -3.3333333f, 1000.0f, 0.0f, 16000.5f, -60.123456f };
    segments.info = "x"; // fftLen and sampRate stay 0

    for (const SpectFile* original : { &raw, &magnitude, &segments })
    {
        SCOPED_TRACE (SpectFile::formatName (original->format));
        const std::string p = path ("roundtrip.txt");
        ASSERT_TRUE (original->write (p.c_str()).isOk());

        // A fresh record for each file, because read() leaves fields the file doesn't name as they
        // were and an earlier value could hide a missing line.
        SpectFile back;
        const KvResult r = back.read (p.c_str());
        ASSERT_TRUE (r.isOk()) << r.message;
        EXPECT_TRUE (r.message.empty());
        EXPECT_EQ (back.format, original->format);
        EXPECT_EQ (back.fftLen, original->fftLen);
        // The rate passes through text as well, so 44123.456 comes back as 44123.5. The lengths
        // are integers and must match exactly.
        EXPECT_EQ (back.sampRate, throughText (original->sampRate));
        EXPECT_EQ (back.info, original->info);
        EXPECT_EQ (back.rawMarker, 0) << "the marker is not part of the file";
        ASSERT_EQ (back.data.size(), original->data.size());
        for (size_t i = 0; i < back.data.size(); ++i)
            EXPECT_EQ (back.data[i], throughText (original->data[i])) << i;
    }
    EXPECT_NE (raw.data[1], throughText (raw.data[1])) << "the case above must exercise the rounding";
    EXPECT_NE (raw.sampRate, throughText (raw.sampRate));
}

TEST_F (SpectFileTest, WriterEmitsTheDocumentedLines)
{
    SpectFile s;
    const Floats power = { 1.0f, 0.25f, 1e-10f };
    s.setRawMagSquared (power.data(), 4, 48000.0f);
    EXPECT_EQ (s.rawMarker, 1);
    EXPECT_EQ (s.getFftLen(), 4);
    EXPECT_EQ (s.getData()[2], 1e-10f);

    const std::string p = path ("w.txt");
    ASSERT_TRUE (s.write (p.c_str()).isOk());
    // With an empty info the writer leaves the info line out altogether.
    EXPECT_EQ (juce::File (p).loadFileAsString().toStdString(),
               "sampRate: 48000\nfftLen: 4\nformat: RawMagSquared\ndata:\n1\n0.25\n1e-10\n");

    // Only the first line of info is written. The reader works line by line, so a second one would
    // stand in the header as a line of its own, where text such as "data:" would be taken for a
    // keyword.
    s.info = "first line\nsecond line";
    ASSERT_TRUE (s.write (p.c_str()).isOk());
    EXPECT_EQ (juce::File (p).loadFileAsString().toStdString(),
               "sampRate: 48000\nfftLen: 4\nformat: RawMagSquared\ninfo: first line\ndata:\n1\n0.25\n1e-10\n");

    // The writer doesn't create missing folders; the failure comes back as a message.
    const KvResult bad = s.write (path ("no-such-dir/w.txt").c_str());
    EXPECT_TRUE (bad.isFailed());
    EXPECT_EQ (bad.message, "error creating file");
}

TEST_F (SpectFileTest, ReaderAcceptsOrRejectsWithItsMessage)
{
    const char junk[] = "format: RawMagSquared\0\xff\xfe:\x01\ndata:\n\x7f\x80\n";
    const std::string raw4 = "sampRate: 8000\nfftLen: 4\nformat: RawMagSquared\ndata:\n";
    struct Case
    {
        const char* name;
        std::string text;
        const char* message; // "" for a good file
        Floats data = {};    // expected values of a good file
        int format = SpectFile::formatUnknown;
    };
    const std::vector<Case> cases = {
        { "segments", "format: FreqSegments\ndata:\n100\n-3\n1000\n0\n10000\n-6\n", "", { 100, -3, 1000, 0, 10000, -6 },
          SpectFile::formatFreqSegments },
        { "empty segment list", "format: FreqSegments\ndata:\n", "", {}, SpectFile::formatFreqSegments },
        { "format any case", "sampRate: 8000\nfftLen: 4\nformat: rAWmAGsQUARED\ndata:\n1\n2\n3\n", "", { 1, 2, 3 },
          SpectFile::formatRawMagSquared },
        { "keywords any case, CRLF, comments, unknown keys", "# made by hand\r\nSAMPRATE:\t8000\r\nFftLen: 4\r\n"
          "colour: blue\r\nFORMAT: RawMagnitude\r\n# values follow\r\nDATA:\r\n1\r\n# skipped\r\n2.5\r\n-3e2\r\n",
          "", { 1, 2.5f, -300 }, SpectFile::formatRawMagnitude },
        { "blank value lines are 0", raw4 + "1\n\n   \n", "", { 1, 0, 0 }, SpectFile::formatRawMagSquared },
        { "empty file", "", "missing format command" },
        { "neither format nor data", "sampRate: 8000\nfftLen: 4\n", "missing format command" },
        { "data without format", "sampRate: 8000\nfftLen: 4\ndata:\n1\n2\n3\n", "missing format command" },
        { "format without data", "sampRate: 8000\nfftLen: 4\nformat: RawMagSquared\n", "missing data command" },
        { "data needs its colon", "format: FreqSegments\ndata\n100\n-3\n", "missing data command" },
        { "a blank before a keyword hides it", " format: FreqSegments\ndata:\n", "missing format command" },
        { "unknown format stops at once", "format: Power\n", "unknown format" },
        { "empty format", "format:\ndata:\n", "unknown format" },
        { "odd segment data", "format: FreqSegments\ndata:\n100\n-3\n1000\n", "expected even length data" },
        { "reversed segments", "format: FreqSegments\ndata:\n1000\n0\n100\n-3\n", "expected increasing frequency segments" },
        { "repeated frequency", "format: FreqSegments\ndata:\n100\n0\n100\n-3\n", "expected increasing frequency segments" },
        { "first frequency 0", "format: FreqSegments\ndata:\n0\n0\n100\n-3\n", "expected increasing frequency segments" },
        { "NaN frequency", "format: FreqSegments\ndata:\nnan\n0\n100\n-3\n", "expected increasing frequency segments" },
        { "missing fftLen", "sampRate: 8000\nformat: RawMagSquared\ndata:\n1\n", "missing fftlen" },
        { "missing sampRate", "fftLen: 4\nformat: RawMagSquared\ndata:\n1\n2\n3\n", "missing sampRate" },
        { "wrong fftLen", "sampRate: 8000\nfftLen: 16\nformat: RawMagSquared\ndata:\n1\n2\n3\n",
          "expected data length equal to fftlen / 2 + 1" },
        { "truncated values", raw4 + "1\n2\n", "expected data length equal to fftlen / 2 + 1" },
        { "truncated in the header", "sampRate: 8000\nfftLen: 4\nform", "missing format command" },
        { "truncated after data:", raw4, "expected data length equal to fftlen / 2 + 1" },
        { "non-numeric value", raw4 + "1\nabc\n3\n", "expected a number on line 6" },
        { "non-numeric segment", "format: FreqSegments\ndata:\n100\n-3 dB\nx1000\n0\n", "expected a number on line 5" },
        { "a keyword after data: is a bad value", "format: FreqSegments\ndata:\n100\n-3\nformat: RawMagnitude\n",
          "expected a number on line 5" },
        { "binary junk", std::string (junk, sizeof (junk) - 1), "expected a number on line 3" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SpectFile s;
        const KvResult r = s.read (writeText (c.text).c_str());
        // An empty message stands for success, so the flag and the text are checked against the
        // same entry.
        EXPECT_EQ (r.failed, c.message[0] != 0);
        EXPECT_EQ (r.message, c.message);
        // After a failure the data isn't compared, as the cases state no expected contents for it.
        if (r.isOk())
        {
            EXPECT_EQ (s.format, c.format);
            EXPECT_EQ (s.data, c.data);
        }
    }
}

TEST_F (SpectFileTest, ReaderLineRules)
{
    // A keyword's value keeps 127 characters; a line beyond 255 continues as a line of its own.
    const std::string longInfo (300, 'i');
    SpectFile s;
    // The info line is 5 + 3 + 300 = 308 characters long. Its first 255 are read as one line, and
    // the other 53 form a line without a keyword, which the header ignores. The blanks after the
    // colon don't count towards the 127 that are kept.
    ASSERT_TRUE (s.read (writeText ("info:   " + longInfo + "\nformat: FreqSegments\ndata:\n").c_str()).isOk());
    EXPECT_EQ (s.info, std::string (127, 'i'));

    // The continuation of a long value line is a value of its own.
    const std::string longValue = "1" + std::string (254, '0') + "2\n";
    // The "1" and 254 zeros fill the 255 characters of the first piece, which leaves "2" to be
    // read as the next line.
    SpectFile v;
    ASSERT_TRUE (v.read (writeText ("format: FreqSegments\ndata:\n" + longValue).c_str()).isOk());
    ASSERT_EQ (v.data.size(), 2u);
    // 1e254 fits a double but not a float, so it turns into infinity. The reader accepts it rather
    // than failing.
    EXPECT_TRUE (std::isinf (v.data[0])) << "out of float range";
    EXPECT_EQ (v.data[1], 2.0f);

    // Fields the file does not name keep the record's values; data starts empty.
    SpectFile kept;
    kept.sampRate = 22050.0f;
    // The file below names neither rate nor length, yet it passes: the checks look at the record
    // after reading, and a kept length of 4 matches the three values.
    kept.fftLen = 4;
    kept.info = "old";
    // Were these four kept in front of the new values, there would be seven and the length check
    // would fail.
    kept.data = { 9, 9, 9, 9 };
    ASSERT_TRUE (kept.read (writeText ("format: RawMagnitude\ndata:\n1\n2\n3\n").c_str()).isOk());
    EXPECT_EQ (kept.sampRate, 22050.0f);
    EXPECT_EQ (kept.info, "old");
    EXPECT_EQ (kept.data, (Floats { 1, 2, 3 }));

    // A failed read resets the format; a missing file says so.
    SpectFile missing;
    // Set to a known format first, so that the reset by the failed read can be seen.
    missing.format = SpectFile::formatRawMagSquared;
    const KvResult r = missing.read (path ("absent.txt").c_str());
    EXPECT_EQ (r.message, "error opening file");
    EXPECT_EQ (missing.format, SpectFile::formatUnknown);
}

TEST_F (SpectFileTest, PipesAndDevicesAreNeitherReadNorWrittenAndTheMessageSaysWhy)
{
    // A spectrum folder may hold a named pipe or a link to one or to a device: opening a pipe
    // would wait for a writer (or, to write, for a reader) without end.
    const kvtest::NonRegularFiles others (dir.getFullPathName().toStdString());
    // A complete record, so a failed write can only come from the target. The record keeps its own
    // copy of the values, as the temporary vector is gone after the next statement.
    SpectFile s;
    s.setRawMagSquared (Floats { 1.0f, 0.5f, 0.25f }.data(), 4, 48000.0f);
    // Indexed by position in others.all, so the order must match the order in which that list is
    // built, and a new kind of file there needs an entry here.
    const char* const kinds[] = { ": is a named pipe, not a regular file", ": is a named pipe, not a regular file",
                                  ": is a device, not a regular file", "" /* a folder, as ever */ };
    for (size_t i = 0; i < others.all.size(); ++i)
    {
        SCOPED_TRACE (others.all[i].what);
        const char* p = others.all[i].path.c_str();
        KvResult read, written;
        SpectFile in;
        others.withoutWaiting ([&] { read = in.read (p); });
        others.withoutWaiting ([&] { written = s.write (p); });
        EXPECT_EQ (read.message, std::string ("error opening file") + kinds[i]);
        EXPECT_EQ (written.message, std::string ("error creating file") + kinds[i]);
        EXPECT_EQ (in.format, SpectFile::formatUnknown);
    }
}

TEST (SpectFileNames, FormatNamesAndSegmentCount)
{
    // Plain numbers instead of the constants pin the value of each format. 0, 4 and -1 lie just
    // outside the named range or are unknown, and must give a name rather than read past a table.
    EXPECT_STREQ (SpectFile::formatName (1), "RawMagSquared");
    EXPECT_STREQ (SpectFile::formatName (2), "RawMagnitude");
    EXPECT_STREQ (SpectFile::formatName (3), "FreqSegments");
    EXPECT_STREQ (SpectFile::formatName (0), "Unknown");
    EXPECT_STREQ (SpectFile::formatName (4), "Unknown");
    EXPECT_STREQ (SpectFile::formatName (-1), "Unknown");

    SpectFile s;
    // Five values make two whole pairs; the odd one is not counted. While the format is still
    // unknown the count is 0, whatever the data holds.
    s.data = { 1, 2, 3, 4, 5 };
    EXPECT_EQ (s.numSegments(), 0);
    s.format = SpectFile::formatFreqSegments;
    EXPECT_EQ (s.numSegments(), 2);
}

TEST (SpectFileLevels, MeanLevelPerFormat)
{
    SpectFile s;
    EXPECT_EQ (s.meanLevel(), 0.0f) << "unknown format";

    s.format = SpectFile::formatRawMagSquared;
    s.fftLen = 4;
    s.sampRate = 8000.0f;
    // For squared magnitudes the level is the plain mean, (1 + 2 + 6) / 3 = 3. Read as magnitudes,
    // the same data gives (1 + 4 + 36) / 3 = 41 / 3.
    s.data = { 1, 2, 6 };
    EXPECT_FLOAT_EQ (s.meanLevel(), 3.0f);
    s.format = SpectFile::formatRawMagnitude;
    EXPECT_FLOAT_EQ (s.meanLevel(), 41.0f / 3.0f) << "magnitudes are squared";

    s.format = SpectFile::formatFreqSegments;
    // Both ends at -10 dB make the curve flat, so the mean power is 0.1 at whatever frequencies it
    // is sampled.
    s.data = { 100, -10, 1000, -10 };
    EXPECT_NEAR (s.meanLevel(), 0.1f, 1e-7f);
    s.data.clear();
    EXPECT_NEAR (s.meanLevel(), 1.0f, 1e-7f) << "no segments read 0 dB";
}

TEST (SpectFileLevels, SegmentsToPowerInterpolatesInLogFrequency)
{
    // At 102400 Hz the 513 values lie 100 Hz apart: value k is at k * 100 Hz.
    SpectFile s;
    s.format = SpectFile::formatFreqSegments;
    s.data = { 1000, 0, 4000, -20 };
    Floats p;
    s.segmentsToPower (p, 102400.0f);
    ASSERT_EQ (p.size(), 513u);

    struct Point
    {
        int k;
        double db;
    };
    // Value 20 is 2000 Hz, halfway from 1000 to 4000 Hz in log frequency, hence -10 dB; linear
    // spacing would give about -6.7 dB. Value 15 is 1500 Hz, log 1.5 / log 4 = 0.29 of the way,
    // about -5.9 dB. Outside the two frequencies the nearest level holds.
    const std::vector<Point> expected = {
        { 0, 0 }, { 5, 0 }, { 10, 0 }, { 20, -10 }, { 40, -20 }, { 300, -20 }, { 512, -20 },
        { 15, -20 * std::log (1.5) / std::log (4.0) },
    };
    for (const auto& e : expected)
        EXPECT_NEAR (p[(size_t) e.k], std::pow (10.0, e.db / 10.0), 1e-6) << e.k;

    // A pair beyond Nyquist is pulled onto it, with its own level; its successors are dropped.
    s.data = { 1000, 0, 100000, -20, 200000, 40 };
    s.segmentsToPower (p, 102400.0f);
    // Nyquist is 51200 Hz here. The pair at 100000 Hz moves there and keeps its -20 dB, a power of
    // 0.01; the 40 dB pair has no influence.
    EXPECT_NEAR (p[512], 0.01f, 1e-8f);
    // Value 256 is 25600 Hz. The slope now runs to 51200 Hz and not to 100000 Hz, so the point is
    // 0.82 of the way down, about -16.5 dB.
    const double e = std::log (25600.0 / 1000.0) / std::log (51200.0 / 1000.0);
    EXPECT_NEAR (p[256], std::pow (10.0, -20 * e / 10.0), 1e-6);

    // The segment data stays in the record, which shows that the format alone decides whether it
    // is used.
    s.format = SpectFile::formatRawMagSquared;
    s.segmentsToPower (p, 48000.0f);
    for (float v : p)
        ASSERT_EQ (v, 1.0f) << "another format reads 0 dB";
}

TEST (SpectFileLevels, LogFreqDbOfSegments)
{
    // Points 10 Hz * 10^(i/2): 10, 31.6, 100, 316, 1000, 3162, 10000, 31623 Hz.
    SpectFile s;
    s.format = SpectFile::formatFreqSegments;
    s.data = { 100, -3, 1000, 0, 10000, -6 };
    // The upper limit is not itself a point: eight steps of 10^0.5 from 10 Hz would reach 100000
    // Hz, and the last point is one step below. The final argument is true here, and the segment
    // levels still come out unchanged.
    const HookFloats db (s.toLogFreqDb (10.0f, 100000.0f, 8, 0.5f, true));
    ASSERT_NE (db, nullptr);
    // 316 Hz is halfway between 100 and 1000 Hz on the log scale, so it reads -1.5 dB, and 3162 Hz
    // reads -3 dB between 0 and -6. The end levels hold outside the segments.
    const Floats expected = { -3, -3, -3, -1.5f, 0, -3, -6, -6 };
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR (db.get()[i], expected[(size_t) i], 1e-4f) << i;

    s.data.clear();
    const HookFloats flat (s.toLogFreqDb (10.0f, 100000.0f, 8, 0.5f, false));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (flat.get()[i], 0.0f);

    // Zero points give a null pointer and not an empty array, so a caller must check before
    // reading.
    EXPECT_EQ (s.toLogFreqDb (10.0f, 1000.0f, 0, 0.5f, false), nullptr);
}

TEST (SpectFileLevels, LogFreqDbOfRawSpectraReadsPower)
{
    // A flat spectrum reads its level at every point the analyser's table counts as below
    // Nyquist, whatever the smoothing; the others read -160 dB.
    struct Case
    {
        int format;
        bool divide;
        float value;
        float expectedDb;
    };
    // Dividing takes the power over the length: 1 / 1024 is about -30.1 dB. The magnitude 0.5
    // reads -3 dB as it stands; squaring it would give -6 dB.
    const std::vector<Case> cases = {
        { SpectFile::formatRawMagSquared, false, 0.01f, -20.0f },
        { SpectFile::formatRawMagSquared, true, 1.0f, (float) (-10.0 * std::log10 (1024.0)) },
        { SpectFile::formatRawMagnitude, false, 0.5f, (float) (10.0 * std::log10 (0.5)) }, // not squared
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.format * 10 + c.divide);
        SpectFile s;
        s.format = c.format;
        s.fftLen = 1024;
        s.sampRate = 16000.0f;
        s.data.assign (513, c.value);
        const HookFloats db (s.toLogFreqDb (20.0f, 20000.0f, 30, 0.5f, c.divide));
        ASSERT_NE (db, nullptr);
        // Built with the same rate, range, point count and length as the call above, to learn from
        // numValid where the curve must drop to -160 dB. Nyquist is 8000 Hz, which falls near
        // point 26 of the 30.
        const FreqSegments table (16000.0f, 20.0f, 20000.0f, 30, 1024, 1.0f);
        // These two bounds make sure the loop below meets both points with a level and points
        // beyond Nyquist.
        ASSERT_GT (table.numValid, 20);
        ASSERT_LT (table.numValid, 30);
        for (int i = 0; i < 30; ++i)
            EXPECT_NEAR (db.get()[i], i < table.numValid ? c.expectedDb : -160.0f, 1e-3f) << i;
    }

    // A record whose data does not cover its bins reads -160 dB rather than past its end.
    SpectFile shortData;
    shortData.format = SpectFile::formatRawMagSquared;
    shortData.fftLen = 1024;
    shortData.sampRate = 16000.0f;
    // Length 1024 needs 513 values and gets 100. The whole curve then reads -160 dB, including the
    // low points whose bins are present.
    shortData.data.assign (100, 1.0f);
    const HookFloats db (shortData.toLogFreqDb (20.0f, 20000.0f, 10, 0.5f, false));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (db.get()[i], -160.0f);
}
