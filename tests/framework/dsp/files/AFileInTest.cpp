// The sound-file readers through their common interface: files written by an independent
// tool read back sample for sample in every supported layout, the reader factory, positioning,
// the float-to-integer conversions and the memory a header can make a reader take.

#include "AFileIn.h"
#include "AiffFileIn.h"
#include "KvAlloc.h"
#include "KvUtils.h"
#include "NonRegularFileSupport.h"
#include "SoundFileTestSupport.h"
#include "TestSupport.h"
#include "WaveNativeFileIn.h"

#include <cmath>
#include <limits>

using namespace kvtest;

namespace
{
// One row per fixture file. The sample values are not listed here: the test rebuilds them with
// fixtureSignal from the bit depth, channel count and frame count, so these fields have to agree
// with the stored file or both the header checks and the sample comparison fail.
struct FixtureCase
{
    const char* file;
    int type;        // 1 WAVE, 2 AIFF
    int channels;
    int rate;
    int bits;        // as stored
    int64_t frames;
    bool isFloat;    // WAVE float samples, holding the 24-bit signal / 2^23
};

// The lengths matter as well as the layouts. 1000 frames take several of the test's 256-frame
// reads, 40 frames fit in one, and the 201 one-byte frames give sample data of odd length.
const std::vector<FixtureCase> fixtureCases = {
    { "aiff-8-mono-8000.aiff", 2, 1, 8000, 8, 200, false },
    { "aiff-16-stereo-44100.aiff", 2, 2, 44100, 16, 1000, false },
    { "aiff-24-6ch-22050.aiff", 2, 6, 22050, 24, 100, false },
    { "aiff-32-stereo-96000.aiff", 2, 2, 96000, 32, 100, false },
    { "aiff-16-8ch-192000.aiff", 2, 8, 192000, 16, 40, false },
    { "wav-8-mono-11025.wav", 1, 1, 11025, 8, 201, false },
    { "wav-16-stereo-44100.wav", 1, 2, 44100, 16, 1000, false },
    { "wav-24-stereo-48000-ext.wav", 1, 2, 48000, 24, 100, false },
    { "wav-24-mono-32000.wav", 1, 1, 32000, 24, 100, false },
    { "wav-32-mono-96000-ext.wav", 1, 1, 96000, 32, 100, false },
    { "wav-32-stereo-44100.wav", 1, 2, 44100, 32, 100, false },
    { "wav-16-6ch-48000-ext.wav", 1, 6, 48000, 16, 100, false },
    { "wav-8-8ch-16000-ext.wav", 1, 8, 16000, 8, 50, false },
    { "wav-f32-stereo-44100.wav", 1, 2, 44100, 32, 100, true },
    { "wav-f32-8ch-48000.wav", 1, 8, 48000, 32, 40, true },
};

// What each read form must deliver for one stored value.
struct Expected
{
    // Integers are left-justified in 32 bits whatever the stored width, so the 8-bit value 127
    // becomes 127 * 2^24 = 2130706432.
    int32_t asInt;
    int16_t asShort;
    float asFloat;
};

// Derives the three results from the stored integer v on its own, without calling the reader's
// conversion functions, so that a mistake in those cannot hide in the expectation.
Expected expectedFor (const FixtureCase& c, int64_t v)
{
    if (c.isFloat)
    {
        // Only v = -2^23 reaches the lower limit: times 256 it is -2147483648, which becomes
        // -2147483647. The largest value, 8388607, gives 2147483392 and needs no clipping.
        const float f = (float) v / 8388608.0f; // exact: 24 bits
        // The float forms round f scaled to the integer range; the tolerance is checked apart.
        return { (int32_t) std::max<int64_t> (v * 256, -2147483647), (int16_t) 0, f };
    }
    // The factor is a 64-bit value, so the product is formed in 64 bits and narrowed afterwards. A
    // stored 16-bit -32768 becomes exactly -2^31, the lowest int32_t.
    const int32_t top = (int32_t) (v * (int64_t { 1 } << (32 - c.bits)));
    // Division truncates towards zero, so a negative remainder takes off one more. The 24-bit
    // value -1 gives top = -256, quotient 0 and remainder -256, hence -1, the same as an
    // arithmetic shift by 16.
    const auto asShort = (int16_t) (top / 65536 - (top % 65536 < 0 ? 1 : 0)); // top bits, rounding down
    // The divisor depends on the width and, above 16 bits, on the file type too: AIFF divides by
    // 2^31 - 1 and WAVE by 2^31. With 8 and 16 bits the most negative value falls slightly below
    // -1, for example -128 / 127 = -1.0079. The division is done in double and rounded to float
    // once, which the exact comparisons in the tests depend on.
    double scaled;
    if (c.bits == 8)
        scaled = v / 127.0;
    else if (c.bits == 16)
        scaled = v / 32767.0;
    else if (c.type == kvSoundFileAiff)
        scaled = (double) top / 2147483647.0;
    else
        scaled = (double) top / 2147483648.0;
    return { top, asShort, (float) scaled };
}
} // namespace

// Takes one reader per fixture through its whole life: open, header values, integers, shorts,
// floats, raw bytes, close. Every form after the first begins with a seek to frame 0, because the
// read before it has left the file position at the end.
TEST (AFileInFixtures, EveryFormatReadsBackSampleForSample)
{
    for (const FixtureCase& c : fixtureCases)
    {
        SCOPED_TRACE (c.file);
        const std::string path = soundFixture (c.file);
        ReaderPtr in = readerFor (path);
        ASSERT_NE (in, nullptr);
        EXPECT_EQ (in->fileType(), c.type);

        const KvResult opened = in->openFile (path.c_str());
        ASSERT_TRUE (opened.isOk()) << opened.getMessage();
        EXPECT_TRUE (in->isOpen());
        EXPECT_EQ (in->numChannels(), c.channels);
        EXPECT_EQ (in->sampleRate(), c.rate);
        EXPECT_EQ (in->bitsPerSample(), c.bits);
        EXPECT_EQ (in->bytesPerSample(), c.bits / 8);
        // The multiplication comes first, so six channels of 24 bits give 144 / 8 = 18 bytes.
        EXPECT_EQ (in->bytesPerFrame(), c.channels * c.bits / 8);
        EXPECT_EQ (in->numFrames(), c.frames);
        EXPECT_EQ (in->formatVariant(), 0);
        EXPECT_EQ (in->tell(), 0);
        if (c.type == kvSoundFileWave)
        {
            // The cast relies on the file type compared above. Files with -ext in their name must
            // report the same tag, 1 or 3, as the plain ones.
            EXPECT_EQ (static_cast<WaveNativeFileIn&> (*in).getFormatTag(), c.isFloat ? 3 : 1);
        }

        // Float fixtures store 32 bits per sample but carry a 24-bit signal, so the generator gets
        // 24 for them and not c.bits.
        const std::vector<int64_t> signal = fixtureSignal (c.isFloat ? 24 : c.bits, c.channels, c.frames);
        const size_t n = signal.size();

        // Odd-sized reads that do not line up with the conversion buffer.
        const std::vector<int32_t> ints = readAllInt (*in, 77);
        // Has to be an ASSERT: the loop indexes ints up to n, so a short result must end the test
        // here.
        ASSERT_EQ (ints.size(), n);
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ (ints[i], expectedFor (c, signal[i]).asInt) << "sample " << i;

        // One read asking for more than there is.
        ASSERT_TRUE (in->seek (0, AFileIn::seekFromStart));
        // Room for the ten frames beyond the end that the next call asks for. The return value has
        // to be the number of frames delivered, not the number requested.
        std::vector<int16_t> shorts (n + 10 * (size_t) c.channels);
        ASSERT_EQ (in->readShort (shorts.data(), c.frames + 10), c.frames);
        for (size_t i = 0; i < n; ++i)
        {
            if (c.isFloat)
            {
                // Rounding to the nearest integer is off by at most 0.5, and the extra 0.001
                // absorbs floating-point error in the product. For the largest sample, (1 - 2^-23)
                // * 32767 = 32766.996 reads as 32767, a difference of 0.004.
                const double scaled = expectedFor (c, signal[i]).asFloat * 32767.0;
                ASSERT_LE (std::abs (shorts[i] - scaled), 0.5 + 1e-3) << "sample " << i;
            }
            else
            {
                ASSERT_EQ (shorts[i], expectedFor (c, signal[i]).asShort) << "sample " << i;
            }
        }
        // At the end of the data a read returns 0, which callers can tell from the -1 of a reader
        // that is not open.
        EXPECT_EQ (in->readShort (shorts.data(), 1), 0);

        // As a caller that learns from the file reads it: float frames 256 at a time.
        ASSERT_TRUE (in->seek (0, AFileIn::seekFromStart));
        std::vector<float> floats, block (256 * (size_t) c.channels);
        // The return value counts frames, so got * channels samples are taken from the block. 1000
        // frames arrive as 256, 256, 256 and 232, and the following 0 ends the loop; a negative
        // result would end it too and show up in the size check.
        for (int64_t got; (got = in->readFloat (block.data(), 256)) > 0;)
            floats.insert (floats.end(), block.begin(), block.begin() + got * c.channels);
        ASSERT_EQ (floats.size(), n);
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ (floats[i], expectedFor (c, signal[i]).asFloat) << "sample " << i;

        // Raw bytes stop at the end of the sample data.
        ASSERT_TRUE (in->seek (0, AFileIn::seekFromStart));
        // The 64 spare bytes make the request run past the samples. For the 201-byte mono file the
        // answer must be 201, although RIFF pads a chunk of odd size to an even length.
        std::vector<uint8_t> raw ((size_t) in->bytesPerFrame() * (size_t) c.frames + 64);
        EXPECT_EQ (in->readBytes (raw.data(), (int64_t) raw.size()), in->bytesPerFrame() * c.frames);
        EXPECT_EQ (in->readBytes (raw.data(), (int64_t) raw.size()), 0);

        EXPECT_TRUE (in->close());
        EXPECT_FALSE (in->isOpen());
        // Running into the end several times above is normal use and must not leave an error text
        // behind.
        EXPECT_STREQ (in->errorText(), "");
    }
}

TEST (AFileInFixtures, FloatSamplesReadAsIntegersRoundAndClip)
{
    // A float file holding the extremes -1.0 and 1 - 2^-23 in its first frames.
    const std::string path = soundFixture ("wav-f32-stereo-44100.wav");
    ReaderPtr in = readerFor (path);
    ASSERT_TRUE (in->open (path.c_str()));
    // Two stereo frames make four samples; the checks look at the first frame, whose left and
    // right channels hold the two extremes.
    int32_t ints[4];
    ASSERT_EQ (in->readInt (ints, 2), 2);
    EXPECT_EQ (ints[0], -2147483647); // -1.0 * 2^31 clipped symmetrically
    EXPECT_EQ (ints[1], 2147483392);  // (2^23 - 1) * 2^8
    ASSERT_TRUE (in->seek (0, AFileIn::seekFromStart));
    int16_t shorts[4];
    ASSERT_EQ (in->readShort (shorts, 2), 2);
    // The 16-bit form scales by 32767, so -1.0 lands on -32767 without clipping and 1 - 2^-23, at
    // 32766.996, rounds up to 32767.
    EXPECT_EQ (shorts[0], -32767);
    EXPECT_EQ (shorts[1], 32767);
}

// Each file goes straight to the reader named by its type. After the refusal the reader has to
// behave like one that was never opened, with no channels left over from a header it had already
// parsed.
TEST (AFileInFixtures, FormatsTheReadersRefuseFailCleanly)
{
    struct Case
    {
        const char* file;
        int type;
        const char* message;
    };
    const std::vector<Case> cases = {
        { "wav-f64-mono-44100.wav", 1, "Unsupported float numBits 64" },
        { "aifc-f32-mono-44100.aifc", 2, "Can't find 'AIFF' chunk" },
        { "wav-16-9ch-8000-ext.wav", 1, "Unsupported number of channels: 9" },
        { "aiff-16-9ch-8000.aiff", 2, "Unsupported number of channels: 9" },
        { "no-such-file.wav", 1, "Can't open" },
        { "no-such-file.aiff", 2, "Can't open" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.file);
        ReaderPtr in (newAFileIn (c.type));
        const KvResult r = in->openFile (soundFixture (c.file).c_str());
        EXPECT_TRUE (r.isFailed());
        // Compares the whole message, so a change of wording in the readers has to be repeated in
        // the table.
        EXPECT_EQ (r.getMessage(), c.message);
        EXPECT_FALSE (in->isOpen());
        EXPECT_EQ (in->numChannels(), 0);
        float f[8];
        // A read on the closed reader returns -1 and sets its own error text, which is what the
        // next line sees in place of the reason for the failed open.
        EXPECT_EQ (in->readFloat (f, 1), -1);
        EXPECT_STREQ (in->errorText(), "File not open");
    }
}

TEST (AFileInFixtures, APipeOrADeviceChosenAsASoundFileFailsAtOnceAndSaysWhatItIs)
{
    TempDir dir;
    const NonRegularFiles others (dir.path);
    // Matched by index with others.all, so the order here must follow the order of that list, and
    // an entry added there needs a message here.
    const char* const messages[] = { "Can't open: is a named pipe, not a regular file",
                                     "Can't open: is a named pipe, not a regular file",
                                     "Can't open: is a device, not a regular file", "Can't open" };
    for (int type : { 1, 2 })
        for (size_t i = 0; i < others.all.size(); ++i)
        {
            SCOPED_TRACE (others.all[i].what + (type == 1 ? " as WAVE" : " as AIFF"));
            ReaderPtr in (newAFileIn (type));
            KvResult r;
            // On POSIX systems a plain open of a named pipe for reading blocks until a writer
            // appears, which is why the call goes through withoutWaiting and is not made directly.
            others.withoutWaiting ([&] { r = in->openFile (others.all[i].path.c_str()); });
            EXPECT_TRUE (r.isFailed());
            EXPECT_EQ (r.getMessage(), messages[i]);
            EXPECT_FALSE (in->isOpen());
        }
}

//==============================================================================
TEST (AFileInFactory, TypeTwoMakesAnAiffReaderAnythingElseAWaveReader)
{
    // Pairs of requested type and resulting fileType. Out-of-range values such as 0, 3 and -1 fall
    // back to the WAVE reader and do not produce null.
    const std::vector<std::pair<int, int>> cases = { { 2, 2 }, { 1, 1 }, { 0, 1 }, { 3, 1 }, { -1, 1 } };
    for (const auto& [type, fileType] : cases)
    {
        ReaderPtr in (newAFileIn (type));
        ASSERT_NE (in, nullptr);
        EXPECT_EQ (in->fileType(), fileType) << type;
        EXPECT_EQ (dynamic_cast<AiffFileIn*> (in.get()) != nullptr, type == 2);
        EXPECT_FALSE (in->isOpen());
        EXPECT_STREQ (in->errorText(), "");
    }
}

TEST (AFileInFactory, NullWhenMemoryRunsOutAndNothingLeaks)
{
    for (int type : { 1, 2 })
    {
        ScopedCountingHooks hooks;
        // Set after the hooks are in place, so that the first counted allocation, made inside
        // newAFileIn, is the one that fails.
        hookCounts.failAt = 1; // the conversion buffer
        EXPECT_EQ (newAFileIn (type), nullptr);
    }
    {
        ScopedCountingHooks hooks;
        // Created and deleted within the scope of the hooks, so the release of the buffer is
        // counted too. An idle reader costs exactly one hooked allocation.
        delete newAFileIn (1);
        EXPECT_EQ (hookCounts.allocs, 1);
        EXPECT_EQ (hookCounts.frees, 1);
    }
}

// 300 characters are cut to the first 127 without any error, and a null pointer clears the text.
TEST (AFileInFactory, ErrorTextKeepsAtMost127Characters)
{
    ReaderPtr in (newAFileIn (1));
    const std::string longText (300, 'x');
    in->setErrorText (longText.c_str());
    EXPECT_EQ (std::string (in->errorText()), longText.substr (0, 127));
    in->setErrorText (nullptr);
    EXPECT_STREQ (in->errorText(), "");
}

TEST (AFileInFactory, AClosedReaderRefusesEveryOperation)
{
    for (int type : { 1, 2 })
    {
        ReaderPtr in (newAFileIn (type));
        int32_t i[2];
        // Deliberately not null, like the length of 5 below: only then do the later checks prove
        // that a refused readChunk resets both outputs.
        char* data = reinterpret_cast<char*> (1);
        int64_t length = 5;
        EXPECT_EQ (in->readInt (i, 1), -1);
        EXPECT_EQ (in->readBytes (i, 4), -1);
        EXPECT_FALSE (in->seek (0, 0));
        EXPECT_FALSE (in->readChunk ("COMM", &data, &length));
        EXPECT_EQ (data, nullptr);
        EXPECT_EQ (length, 0);
        EXPECT_STREQ (in->errorText(), "File not open");
        // Closing a reader that was never opened counts as success.
        EXPECT_TRUE (in->close());
    }
}

//==============================================================================
TEST (AFileInSeek, ClampsToTheFileAndReadsFromTheNewFrame)
{
    for (const char* file : { "wav-16-stereo-44100.wav", "aiff-16-stereo-44100.aiff" })
    {
        SCOPED_TRACE (file);
        const std::string path = soundFixture (file);
        ReaderPtr in = readerFor (path);
        ASSERT_TRUE (in->open (path.c_str()));
        const int64_t n = in->numFrames();
        const std::vector<int64_t> signal = fixtureSignal (16, 2, n);
        // Reads one frame and returns its left sample. The -99999 for "no frame" lies outside the
        // 16-bit range, so it cannot be mistaken for a sample.
        auto frameAtPosition = [&] {
            int16_t frame[2];
            return in->readShort (frame, 1) == 1 ? (int64_t) frame[0] : int64_t { -99999 };
        };

        // whence is 0 for the start, 1 for the current position and 2 for the end. From the end, a
        // positive frame counts backwards: { 3, 2 } lands on n - 3, while { -n - 1, 2 } points
        // beyond the end and is clamped to n. The int64_t limits check that clamping also holds
        // where arithmetic on the frame number could overflow.
        struct Case
        {
            int64_t frame;
            int whence;
            int64_t expectedTell;
        };
        const std::vector<Case> cases = {
            { -5, 0, 0 }, { n + 10, 0, n }, { 0, 2, n }, { 3, 2, n - 3 }, { 700, 0, 700 },
            { -n - 1, 2, n }, { std::numeric_limits<int64_t>::max(), 0, n },
            { std::numeric_limits<int64_t>::min(), 0, 0 },
        };
        for (const Case& c : cases)
        {
            ASSERT_TRUE (in->seek (c.frame, c.whence)) << c.frame << " " << c.whence;
            EXPECT_EQ (in->tell(), c.expectedTell);
            // The signal is interleaved, so frame 700 has its left sample at index 1400. At
            // position n there is nothing to read and the marker value is expected.
            const int64_t expected = c.expectedTell < n ? signal[(size_t) c.expectedTell * 2] : -99999;
            EXPECT_EQ (frameAtPosition(), expected) << c.frame << " " << c.whence;
        }

        // Relative seeks count from the frame at the file position, which reading moves.
        ASSERT_TRUE (in->seek (10, 0));
        int16_t five[10];
        ASSERT_EQ (in->readShort (five, 5), 5);
        EXPECT_EQ (in->tell(), 10); // reading does not move tell
        // Reading five frames from 10 left the file at frame 15, so one further is 16, although
        // tell still said 10. The left sample of frame 16 is signal[32].
        ASSERT_TRUE (in->seek (1, 1));
        EXPECT_EQ (in->tell(), 16);
        EXPECT_EQ (frameAtPosition(), signal[32]);
        // The frame just read moved the file to 17; 17 - 1000 is negative and is clamped to 0.
        ASSERT_TRUE (in->seek (-1000, 1));
        EXPECT_EQ (in->tell(), 0);

        EXPECT_FALSE (in->seek (0, 3));
        EXPECT_STREQ (in->errorText(), "Error seeking");
    }
}

TEST (AFileInRead, LongReadsPassThroughTheBufferAndStopAtTheEnd)
{
    // 1000 stereo 16-bit frames need two passes of the 2048-byte buffer (512 frames each).
    const std::string path = soundFixture ("wav-16-stereo-44100.wav");
    ReaderPtr in = readerFor (path);
    ASSERT_TRUE (in->open (path.c_str()));
    const std::vector<int64_t> signal = fixtureSignal (16, 2, 1000);
    std::vector<float> frames (2 * 1000);
    ASSERT_EQ (in->readFloat (frames.data(), 1000), 1000);
    // Sample 1999 is the last one of the second pass, so it is wrong if that pass writes to the
    // wrong place in the output.
    EXPECT_EQ (frames[1999], (float) (signal[1999] / 32767.0));

    ASSERT_TRUE (in->seek (900, 0));
    EXPECT_EQ (in->readFloat (frames.data(), 1000), 100);
    EXPECT_EQ (frames[0], (float) (signal[1800] / 32767.0));
    // At the end, and for a count of zero or less, the result is 0 and not an error.
    EXPECT_EQ (in->readFloat (frames.data(), 1000), 0);
    EXPECT_EQ (in->readFloat (frames.data(), 0), 0);
    EXPECT_EQ (in->readFloat (frames.data(), -3), 0);
}

// Opens over an open file without closing it first. Six channels must give way to one, and when
// the third open fails, the second file is gone as well: the reader ends up closed with 0 frames.
TEST (AFileInRead, ReopeningReplacesTheFormerFile)
{
    ReaderPtr in (newAFileIn (1));
    ASSERT_TRUE (in->open (soundFixture ("wav-16-6ch-48000-ext.wav").c_str()));
    ASSERT_TRUE (in->open (soundFixture ("wav-8-mono-11025.wav").c_str()));
    EXPECT_EQ (in->numChannels(), 1);
    EXPECT_EQ (in->numFrames(), 201);
    EXPECT_FALSE (in->open (soundFixture ("aiff-8-mono-8000.aiff").c_str()));
    EXPECT_FALSE (in->isOpen());
    EXPECT_EQ (in->numFrames(), 0);
}

//==============================================================================
TEST (AFileInConversions, RoundHalfAwayFromZeroAndClipSymmetrically)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One input with its result at each width. 127.5 rounds to 128, which fits 32 and 16 bits but
    // is clipped to 127 in 8. The lowest value of a type is never a result: -128 gives -127 in 8
    // bits. Inputs such as 3.0e9, infinity and NaN have no int32_t value, and a plain cast of them
    // would be undefined behaviour, so the functions have to catch them first; NaN becomes 0.
    struct Case
    {
        float x;
        int32_t to32;
        int16_t to16;
        int8_t to8;
    };
    const std::vector<Case> cases = {
        { 0.0f, 0, 0, 0 },
        { 0.49f, 0, 0, 0 },
        { 0.5f, 1, 1, 1 },
        { -0.5f, -1, -1, -1 },
        { 2.5f, 3, 3, 3 },
        { -2.5f, -3, -3, -3 },
        { 126.6f, 127, 127, 127 },
        { 127.5f, 128, 128, 127 },
        { -128.0f, -128, -128, -127 },
        { 32767.6f, 32768, 32767, 127 },
        { -40000.0f, -40000, -32767, -127 },
        { 2147483648.0f, 2147483647, 32767, 127 },   // 2^31
        { -2147483648.0f, -2147483647, -32767, -127 },
        { 3.0e9f, 2147483647, 32767, 127 },
        { -3.0e9f, -2147483647, -32767, -127 },
        { inf, 2147483647, 32767, 127 },
        { -inf, -2147483647, -32767, -127 },
        { nan, 0, 0, 0 },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ (roundClipInt32 (c.x), c.to32) << c.x;
        EXPECT_EQ (roundClipInt16 (c.x), c.to16) << c.x;
        EXPECT_EQ (roundClipInt8 (c.x), c.to8) << c.x;
    }
}

//==============================================================================
namespace
{
// At namespace scope because the hook is a plain function and has no other place to keep its
// state. The test resets it before installing the hook.
size_t largestAllocation = 0;

void* recordingAlloc (size_t size)
{
    // Recorded before the request is passed on, so a huge size counts even if the allocation then
    // fails.
    largestAllocation = std::max (largestAllocation, size);
    return countingAlloc (size);
}
} // namespace

TEST (AFileInMemory, HeaderValuesNeverSizeAnAllocation)
{
    // Sizes claiming gigabytes in every chunk a reader looks at; only the length of the file
    // may bound what it allocates.
    TempDir dir;
    Bytes wave = readBytesOf (soundFixture ("wav-16-stereo-44100.wav"));
    // A chunk starts with a four-byte id and a four-byte size, so the size sits at offset 4.
    put32 (wave, chunkOffset (wave, "data", false) + 4, 0xfffffff0u, false);
    Bytes aiff = readBytesOf (soundFixture ("aiff-16-stereo-44100.aiff"));
    put32 (aiff, chunkOffset (aiff, "COMM", true) + 10, 0xffffffffu, true); // frames
    put32 (aiff, chunkOffset (aiff, "COMT", true) + 4, 0xfffffff0u, true);

    // A readable file with a huge chunk after its samples.
    std::vector<TestChunk> chunks = splitChunks (readBytesOf (soundFixture ("wav-8-mono-11025.wav")), false);
    chunks.push_back ({ "LIST", Bytes (16, 'a') });
    Bytes trailing = joinChunks (chunks, false, "WAVE");
    // The LIST chunk comes last and takes 8 + 16 = 24 bytes, which puts its size field 20 bytes
    // before the end of the file.
    put32 (trailing, trailing.size() - 20, 0x7ffffff0u, false);

    largestAllocation = 0;
    ScopedCountingHooks hooks (recordingAlloc);
    {
        ReaderPtr in (newAFileIn (1));
        EXPECT_FALSE (in->open (dir.write ("a.wav", wave).c_str()));
        ReaderPtr aiffIn (newAFileIn (2));
        EXPECT_FALSE (aiffIn->open (dir.write ("a.aiff", aiff).c_str()));

        // The oversized chunk lies behind the samples, so opening succeeds; its size only matters
        // once readChunk asks for that chunk, and then the call fails and leaves data null.
        ASSERT_TRUE (in->open (dir.write ("b.wav", trailing).c_str())) << in->errorText();
        char* data = nullptr;
        int64_t length = 0;
        EXPECT_FALSE (in->readChunk ("LIST", &data, &length));
        EXPECT_STREQ (in->errorText(), "Error reading");
        EXPECT_EQ (data, nullptr);
    }
    // The 2048-byte conversion buffer fits under this limit, while a size taken from one of the
    // altered fields would be about 2 or 4 GB.
    EXPECT_LE (largestAllocation, (size_t) 4096);
    // Checked after the inner block, where both readers have been destroyed, but before the hooks
    // go out of scope.
    EXPECT_EQ (hookCounts.allocs, hookCounts.frees);
}

TEST (AFileInMemory, OpenFailsCleanlyWhenTheChunkLayerGetsNoMemory)
{
    for (int type : { 1, 2 })
    {
        // Created before the hooks are installed, so its conversion buffer is not counted and
        // failAt = 1 hits the first allocation of openFile.
        ReaderPtr in (newAFileIn (type));
        const std::string path = soundFixture (type == 1 ? "wav-8-mono-11025.wav" : "aiff-8-mono-8000.aiff");
        for (int failAt : { 1, 2 })
        {
            ScopedCountingHooks hooks;
            hookCounts.failAt = failAt; // the chunk file record, then its byte-order table
            const KvResult r = in->openFile (path.c_str());
            EXPECT_TRUE (r.isFailed());
            EXPECT_EQ (r.getMessage(), "Out of memory");
            // The refused request is included in allocs but has nothing to free. With failAt = 2
            // there are two requests and one free: the record obtained first must be given back.
            EXPECT_EQ (hookCounts.allocs - 1, hookCounts.frees);
        }
        // The same reader has to open the file normally after both failures.
        EXPECT_TRUE (in->openFile (path.c_str()).isOk());
    }
}
