// AIFF reader: damaged and hostile files refused with a message naming the problem, chunk
// order and the sample-data bounds, the 80-bit rate, sample widths between whole bytes.

#include "AiffFileIn.h"
#include "KvAlloc.h"
#include "SoundFileTestSupport.h"

#include <cmath>
#include <functional>

using namespace kvtest;

namespace
{
// Passed as the byte-order argument of the chunk helpers, since AIFF stores its numbers with the
// high byte first.
constexpr bool big = true;

// Reads the file again on each call, so every test gets its own copy to alter.
Bytes baseAiff()
{
    return readBytesOf (soundFixture ("aiff-16-stereo-44100.aiff")); // COMT, COMM, SSND; 1000 frames
}

// Offset of the chunk's id, not of its contents. Counted from there, the size is at +4, the
// channels at +8, the frames at +10, the bits at +14 and the rate at +16. In SSND the offset field
// is at +8 and the block size at +12.
size_t comm (const Bytes& b) { return chunkOffset (b, "COMM", big); }
size_t ssnd (const Bytes& b) { return chunkOffset (b, "SSND", big); }

// Overwrites the ten-byte extended rate in place. The list must have exactly ten entries: more
// would run into the next chunk, fewer would leave part of the old rate.
void setRate (Bytes& b, std::initializer_list<uint8_t> ten)
{
    std::copy (ten.begin(), ten.end(), b.begin() + (long) comm (b) + 16);
}

// Keeps the reader together with the result of opening it, so a test can examine its state after a
// failure too.
struct Opened
{
    ReaderPtr reader;
    KvResult result;
};

// Writes the bytes to a file and opens it with an AIFF reader. The default name is the same for
// each call, so the loops keep their Opened local to one pass, and the directory is declared
// before it in order to outlive the reader.
Opened openBytes (const TempDir& dir, const Bytes& bytes, const char* name = "test.aiff")
{
    Opened o { ReaderPtr (newAFileIn (2)), {} };
    o.result = o.reader->openFile (dir.write (name, bytes).c_str());
    return o;
}
} // namespace

TEST (AiffFileInBadInput, EveryDamagedFileFailsWithItsMessage)
{
    // Each case alters a fresh copy of the good file and names a part of the expected message.
    struct Case
    {
        const char* what;
        std::function<void (Bytes&)> damage;
        const char* message; // contained in the error text
    };
    // Channels and bits are signed 16-bit fields, so 65535 is reported as -1. The rates are
    // written as sign and exponent followed by the mantissa: 0x4027 is an exponent of 40 above the
    // bias 0x3fff, hence 2^40. An SSND offset of 5000 is too large because 1000 stereo 16-bit
    // frames take only 4000 bytes.
    const std::vector<Case> cases = {
        { "truncated in the samples", [] (Bytes& b) { b.resize (b.size() - 1500); }, "past the end of the file" },
        { "truncated in the header", [] (Bytes& b) { b.resize (40); }, "Chunk 'FORM'" },
        { "empty file", [] (Bytes& b) { b.clear(); }, "Can't find 'AIFF' chunk" },
        { "SSND size past the end", [] (Bytes& b) { put32 (b, ssnd (b) + 4, 0x7ffffff0u, big); }, "Chunk 'SSND'" },
        { "SSND size 2^32 - 1", [] (Bytes& b) { put32 (b, ssnd (b) + 4, 0xffffffffu, big); }, "past the end of the file" },
        { "FORM size past the end", [] (Bytes& b) { put32 (b, 4, (uint32_t) b.size() + 100, big); }, "Chunk 'FORM'" },
        { "comment size past the end", [] (Bytes& b) { put32 (b, chunkOffset (b, "COMT", big) + 4, 60000, big); }, "Chunk 'COMT'" },
        { "0 channels", [] (Bytes& b) { put16 (b, comm (b) + 8, 0, big); }, "Unsupported number of channels: 0" },
        { "65535 channels", [] (Bytes& b) { put16 (b, comm (b) + 8, 0xffff, big); }, "Unsupported number of channels: -1" },
        { "9 channels", [] (Bytes& b) { put16 (b, comm (b) + 8, 9, big); }, "Unsupported number of channels: 9" },
        { "0 bits", [] (Bytes& b) { put16 (b, comm (b) + 14, 0, big); }, "Illegal number of bits per sample: 0" },
        { "33 bits", [] (Bytes& b) { put16 (b, comm (b) + 14, 33, big); }, "Illegal number of bits per sample: 33" },
        { "65535 bits", [] (Bytes& b) { put16 (b, comm (b) + 14, 0xffff, big); }, "Illegal number of bits per sample: -1" },
        { "rate 0", [] (Bytes& b) { setRate (b, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }); }, "Unsupported sample rate: 0" },
        { "rate infinite", [] (Bytes& b) { setRate (b, { 0x7f, 0xff, 0x80, 0, 0, 0, 0, 0, 0, 0 }); }, "Unsupported sample rate: inf" },
        { "rate negative", [] (Bytes& b) { setRate (b, { 0xc0, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 }); }, "Unsupported sample rate: -44100" },
        { "rate 0.5", [] (Bytes& b) { setRate (b, { 0x3f, 0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0 }); }, "Unsupported sample rate: 0.5" },
        { "rate 2^40", [] (Bytes& b) { setRate (b, { 0x40, 0x27, 0x80, 0, 0, 0, 0, 0, 0, 0 }); }, "Unsupported sample rate: 1.09951e+12" },
        { "COMM too short", [] (Bytes& b) { put32 (b, comm (b) + 4, 10, big); }, "Error reading 'COMM' chunk" },
        { "SSND too short", [] (Bytes& b) { put32 (b, ssnd (b) + 4, 4, big); }, "Error reading SoundData" },
        { "SSND offset past its data", [] (Bytes& b) { put32 (b, ssnd (b) + 8, 5000, big); }, "Illegal SoundData offset: 5000" },
        { "form type AIFC", [] (Bytes& b) { std::memcpy (&b[8], "AIFC", 4); }, "Can't find 'AIFF' chunk" },
        { "no COMM", [] (Bytes& b) { b[comm (b)] = 'X'; }, "Can't find 'COMM' chunk" },
        { "no SSND", [] (Bytes& b) { b[ssnd (b)] = 'X'; }, "Can't find 'SSND' chunk" },
        { "odd chunk without its pad byte",
          [] (Bytes& b) {
              // The false leaves out the pad byte. The FORM header takes 12 bytes, the NAME header
              // 8 and its data 3, so the next chunk really starts at byte 23. A reader that
              // expects padding looks at 24 and finds an id shifted by one.
              std::vector<TestChunk> chunks = splitChunks (b, big);
              chunks.insert (chunks.begin(), TestChunk { "NAME", Bytes { 'a', 'b', 'c' }, false });
              b = joinChunks (chunks, big, "AIFF");
          },
          "Invalid chunk id at byte 24" },
        { "garbage",
          [] (Bytes& b) {
              // A fixed starting value gives the same bytes in each run. Unsigned arithmetic wraps
              // by definition, and the top eight bits of x are used; the first byte comes out as
              // 60, not the 'F' of FORM.
              uint32_t x = 1;
              for (auto& byte : b)
                  byte = (uint8_t) ((x = x * 1664525u + 1013904223u) >> 24);
          },
          "Can't find 'AIFF' chunk" },
    };

    TempDir dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        Bytes bytes = baseAiff();
        c.damage (bytes);
        Opened o = openBytes (dir, bytes);
        EXPECT_TRUE (o.result.isFailed());
        // Searches for a part of the text, since the full message can hold further details; on
        // failure the whole message is printed.
        EXPECT_NE (o.result.getMessage().find (c.message), std::string::npos) << o.result.getMessage();
        EXPECT_FALSE (o.reader->isOpen());
        // A header may have been read before the fault was found, yet none of its values may
        // remain visible.
        EXPECT_EQ (o.reader->numFrames(), 0);
        int16_t s[2];
        EXPECT_EQ (o.reader->readShort (s, 1), -1);
    }
}

//==============================================================================
TEST (AiffFileInChunks, ChunksInAnyOrderWithOddSizesAndPadding)
{
    const Bytes original = baseAiff();
    const std::vector<TestChunk> chunks = splitChunks (original, big);
    // The next line indexes three chunks in the order COMT, COMM, SSND, so a different fixture has
    // to stop the test here.
    ASSERT_EQ (chunks.size(), 3u);
    const TestChunk &comment = chunks[0], &commChunk = chunks[1], &sound = chunks[2];
    // Three data bytes, this time with the pad byte, so the chunk takes 8 + 3 + 1 = 12 bytes and
    // the one after it starts at an even offset.
    const TestChunk odd { "NAME", Bytes { 'o', 'd', 'd' } };

    // In the first two layouts the samples come before the COMM chunk that describes them, so the
    // reader cannot rely on knowing the format when it meets SSND. Two of the layouts also do
    // without the comment chunk.
    const std::vector<std::vector<TestChunk>> layouts = {
        { sound, commChunk },
        { odd, sound, odd, commChunk, comment },
        { commChunk, odd, sound, odd },
    };
    TempDir dir;
    const std::vector<int64_t> signal = fixtureSignal (16, 2, 1000);
    for (const auto& layout : layouts)
    {
        Opened o = openBytes (dir, joinChunks (layout, big, "AIFF"));
        ASSERT_TRUE (o.result.isOk()) << o.result.getMessage();
        const std::vector<int32_t> ints = readAllInt (*o.reader, 300);
        ASSERT_EQ (ints.size(), signal.size());
        // A 16-bit sample fills the upper half of the 32-bit result, hence the factor 65536.
        for (size_t i = 0; i < ints.size(); ++i)
            ASSERT_EQ (ints[i], signal[i] * 65536) << i;
    }
}

TEST (AiffFileInChunks, FrameCountAndSampleDataLimitEachOther)
{
    struct Case
    {
        uint32_t commFrames;
        int64_t expectedFrames;
    };
    // More frames than the data holds are cut to the data; fewer cut the data.
    const std::vector<Case> cases = { { 0xffffffffu, 1000 }, { 1001, 1000 }, { 999, 999 }, { 10, 10 }, { 0, 0 } };
    TempDir dir;
    // The smaller of the two counts wins. 1001 claimed frames give the 1000 that are stored, and
    // 10 claimed frames hide the other 990 from reading as well as from seeking to the end. A
    // count of 0 still opens, as an empty file.
    for (const Case& c : cases)
    {
        Bytes bytes = baseAiff();
        put32 (bytes, comm (bytes) + 10, c.commFrames, big);
        Opened o = openBytes (dir, bytes);
        ASSERT_TRUE (o.result.isOk()) << o.result.getMessage();
        EXPECT_EQ (o.reader->numFrames(), c.expectedFrames);
        std::vector<int32_t> all = readAllInt (*o.reader, 64);
        EXPECT_EQ ((int64_t) all.size(), 2 * c.expectedFrames) << c.commFrames;
        ASSERT_TRUE (o.reader->seek (0, AFileIn::seekFromEnd));
        EXPECT_EQ (o.reader->tell(), c.expectedFrames);
    }
}

TEST (AiffFileInChunks, SamplesStartAtTheSoundDataOffset)
{
    // Offset 4: four bytes to skip between the block size and the first sample.
    const Bytes original = baseAiff();
    std::vector<TestChunk> chunks = splitChunks (original, big);
    // The SSND contents begin with the four-byte offset and the four-byte block size, so the
    // samples start at index 8. The filler goes in there and the offset field is set to its
    // length.
    Bytes& data = chunks[2].data;
    data.insert (data.begin() + 8, { 0xde, 0xad, 0xbe, 0xef });
    put32 (data, 0, 4, big);

    TempDir dir;
    Opened o = openBytes (dir, joinChunks (chunks, big, "AIFF"));
    ASSERT_TRUE (o.result.isOk()) << o.result.getMessage();
    EXPECT_EQ (o.reader->numFrames(), 1000);
    int16_t first[2];
    ASSERT_EQ (o.reader->readShort (first, 1), 1);
    // If the offset were ignored, the first sample would be the filler 0xdead, read as -8531.
    EXPECT_EQ (first[0], -32768);
    EXPECT_EQ (first[1], 32767);
}

TEST (AiffFileInChunks, ReadChunkCopiesAChunkAndKeepsThePosition)
{
    const std::string path = soundFixture ("aiff-16-stereo-44100.aiff");
    const Bytes original = readBytesOf (path);
    AiffFileIn in;
    ASSERT_TRUE (in.open (path.c_str()));
    ASSERT_TRUE (in.seek (500, 0));

    char* data = nullptr;
    int64_t length = 0;
    ASSERT_TRUE (in.readChunk ("COMM", &data, &length));
    // The length covers the contents only, without the eight bytes of id and size.
    ASSERT_EQ (length, 18);
    EXPECT_EQ (std::memcmp (data, &original[comm (original) + 8], 18), 0);
    // One byte beyond the reported length is present and zero, so text chunks can be used as C
    // strings. The caller owns the copy and releases it with kvFree.
    EXPECT_EQ (data[18], 0);
    kvFree (data);

    EXPECT_FALSE (in.readChunk ("MARK", &data, &length));
    EXPECT_STREQ (in.errorText(), "Can't find chunk");
    // data still held the pointer freed above; a failed call must set it to null so that the
    // caller does not use or free it again.
    EXPECT_EQ (data, nullptr);

    // Still at frame 500.
    const std::vector<int64_t> signal = fixtureSignal (16, 2, 1000);
    int16_t frame[2];
    ASSERT_EQ (in.readShort (frame, 1), 1);
    // Frame 500 of a stereo signal has its left sample at index 1000. Fetching the chunk moved the
    // file position, so readChunk has to restore it.
    EXPECT_EQ (frame[0], signal[1000]);
}

//==============================================================================
TEST (AiffFileInSamples, WidthsBetweenWholeBytesAreLeftJustified)
{
    // 12-bit samples in two bytes, the low four bits zero, as AIFF stores them.
    const std::vector<int> values = { -2048, 2047, 0, -1, 1, 1234 };
    // Builds a minimal file by hand. COMM is 18 bytes: channels at 0, frames at 2, bits at 6, rate
    // at 8. The first eight bytes of SSND, offset and block size, stay zero.
    Bytes commData (18, 0), sound (8, 0);
    put16 (commData, 0, 1, big);
    put32 (commData, 2, (uint32_t) values.size(), big);
    put16 (commData, 6, 12, big);
    std::memcpy (&commData[8], "\x40\x0b\xfa\x00\x00\x00\x00\x00\x00\x00", 10); // 8000 Hz
    for (int v : values)
    {
        // Multiplying by 16 moves the 12 bits to the top of the 16-bit word: 1234 becomes 19744 =
        // 0x4d20, written as 0x4d, 0x20.
        const auto stored = (uint16_t) (v * 16);
        sound.push_back ((uint8_t) (stored >> 8));
        sound.push_back ((uint8_t) stored);
    }
    TempDir dir;
    Opened o = openBytes (dir, joinChunks ({ { "COMM", commData }, { "SSND", sound } }, big, "AIFF"));
    ASSERT_TRUE (o.result.isOk()) << o.result.getMessage();
    EXPECT_EQ (o.reader->bitsPerSample(), 12);
    EXPECT_EQ (o.reader->bytesPerSample(), 2);
    EXPECT_EQ (o.reader->sampleRate(), 8000);

    std::vector<int32_t> ints (values.size());
    ASSERT_EQ (o.reader->readInt (ints.data(), 10), (int64_t) values.size());
    std::vector<float> floats (values.size());
    ASSERT_TRUE (o.reader->seek (0, 0));
    ASSERT_EQ (o.reader->readFloat (floats.data(), 10), (int64_t) values.size());
    for (size_t i = 0; i < values.size(); ++i)
    {
        // From 12 to 32 bits the shift is 20, so 1234 becomes 1293942784 and -2048 becomes -2^31,
        // which still fits an int.
        EXPECT_EQ (ints[i], values[i] * (1 << 20));
        // Floats are scaled by the two-byte container and not by the 12 bits, so the highest
        // value, 2047, gives 32752 / 32767 = 0.9995 and not 1.
        EXPECT_EQ (floats[i], (float) (values[i] * 16 / 32767.0));
    }
}

TEST (AiffFileInSamples, FullScaleNegativeReadsJustBelowMinusOne)
{
    const std::string path = soundFixture ("aiff-16-stereo-44100.aiff");
    AiffFileIn in;
    ASSERT_TRUE (in.open (path.c_str()));
    float frame[2];
    ASSERT_EQ (in.readFloat (frame, 1), 1);
    // The divisor is 32767 for both signs. The positive peak is therefore exactly 1, and the
    // negative one is about -1.00003, which is not clipped.
    EXPECT_EQ (frame[0], (float) (-32768.0 / 32767.0));
    EXPECT_EQ (frame[1], 1.0f);
}

TEST (AiffFileInSamples, ExtendedRatesDecode)
{
    struct Case
    {
        uint8_t bytes[10];
        double value;
    };
    // Two bytes hold the sign and an exponent biased by 0x3fff, eight bytes the mantissa with its
    // leading 1 stored. 0x400e means 2^15, and with the mantissa 0xac44 that is 44100; 0x400d
    // halves it to 22050. The case 1 + 2^-32 sets a bit in the lower half of the mantissa, which
    // is lost if only the upper four bytes are read. The exponent 0x7fff stands for infinity.
    const std::vector<Case> cases = {
        { { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 }, 44100.0 },
        { { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 }, 48000.0 },
        { { 0x40, 0x0d, 0xac, 0x44, 0, 0, 0, 0, 0, 0 }, 22050.0 },
        { { 0x40, 0x10, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 }, 192000.0 },
        { { 0x40, 0x0e, 0xac, 0x44, 0x80, 0, 0, 0, 0, 0 }, 44100.5 },
        { { 0x3f, 0xff, 0x80, 0, 0, 0, 0x80, 0, 0, 0 }, 1.0 + std::ldexp (1.0, -32) },
        { { 0x3f, 0xff, 0x80, 0, 0, 0, 0, 0, 0, 0 }, 1.0 },
        { { 0xc0, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 }, -44100.0 },
        { { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, 0.0 },
        { { 0x7f, 0xff, 0, 0, 0, 0, 0, 0, 0, 0 }, HUGE_VAL },
        { { 0xff, 0xff, 0x80, 0, 0, 0, 0, 0, 0, 0 }, -HUGE_VAL },
    };
    for (const Case& c : cases)
        EXPECT_EQ (readExtended80 (c.bytes), c.value);
}

TEST (AiffFileInSamples, FractionalRateIsTruncated)
{
    Bytes bytes = baseAiff();
    setRate (bytes, { 0x40, 0x0e, 0xac, 0x44, 0x80, 0, 0, 0, 0, 0 }); // 44100.5
    TempDir dir;
    Opened o = openBytes (dir, bytes);
    ASSERT_TRUE (o.result.isOk()) << o.result.getMessage();
    // Rounding to nearest could give 44101; the half is dropped instead and does not make the file
    // fail.
    EXPECT_EQ (o.reader->sampleRate(), 44100);
}
