// WAVE reader: damaged and hostile files refused with a message naming the problem, the
// extensible format, chunk order, and reading forward-only streams (the standard input too).

#include "KvAlloc.h"
#include "SoundFileTestSupport.h"
#include "WaveNativeFileIn.h"

#include <functional>

using namespace kvtest;

namespace
{
// Passed as the big argument of the chunk helpers, so false makes them read and write least
// significant byte first, as RIFF needs.
constexpr bool little = false;

Bytes baseWave()
{
    return readBytesOf (soundFixture ("wav-16-stereo-44100.wav")); // fmt (16), data; 1000 frames
}

Bytes extensibleWave()
{
    return readBytesOf (soundFixture ("wav-24-stereo-48000-ext.wav")); // fmt (40), fact, data
}

// Both offsets point at the chunk's 8-byte header, not its data, so a field of the fmt data lies 8
// further on: size at +4, format tag at +8, channels at +10, rate at +12, bits per sample at +22.
// A missing chunk gives 0, the start of the file.
size_t fmtAt (const Bytes& b) { return chunkOffset (b, "fmt ", little); }
size_t dataAt (const Bytes& b) { return chunkOffset (b, "data", little); }

struct Opened
{
    ReaderPtr reader;
    KvResult result;
};

// Each call rewrites the same test.wav in dir, so a caller compares one layout at a time. The
// streaming flag is set before openFile because it decides how the header is walked. A failed open
// still returns the reader, so that a test can examine its state.
Opened openBytes (const TempDir& dir, const Bytes& bytes, bool streaming = false)
{
    Opened o { ReaderPtr (newAFileIn (1)), {} };
    o.reader->setStreaming (streaming);
    o.result = o.reader->openFile (dir.write ("test.wav", bytes).c_str());
    return o;
}

// Expects the stereo fixture signal from its first frame, whatever position the reader reports. An
// ASSERT here leaves this helper but not the test that called it.
void expectSignal16 (AFileIn& in, int64_t frames)
{
    // readInt gives samples scaled to the full 32 bits, so a 16-bit value appears times 65536:
    // -32768 becomes -2147483648 and 32767 becomes 2147418112. The product is formed in int64_t.
    const std::vector<int64_t> signal = fixtureSignal (16, 2, frames);
    const std::vector<int32_t> ints = readAllInt (in, 100);
    // Equal sizes are required first, as the loop indexes signal by the length of ints.
    ASSERT_EQ (ints.size(), signal.size());
    for (size_t i = 0; i < ints.size(); ++i)
        ASSERT_EQ (ints[i], signal[i] * 65536) << i;
}
} // namespace

TEST (WaveNativeFileInBadInput, EveryDamagedFileFailsWithItsMessage)
{
    struct Case
    {
        const char* what;
        bool extensible; // damage the extensible fixture instead of the plain one
        // Edits a fresh copy of the fixture in place, so damage from one case does not reach the
        // next.
        std::function<void (Bytes&)> damage;
        const char* message; // contained in the error text
    };
    // Most cases overwrite one header field and leave the rest valid, so the expected message can
    // come from that field alone. Truncation works the other way round: the bytes go, while the
    // sizes in the headers still claim them. In the extensible fixture cbSize is at fmt +24 and
    // the 16 bytes of the SubFormat are at +32 to +47, so the two sub-format cases change its
    // first and its last byte.
    const std::vector<Case> cases = {
        { "truncated in the samples", false, [] (Bytes& b) { b.resize (b.size() - 1500); }, "past the end of the file" },
        { "truncated in the header", false, [] (Bytes& b) { b.resize (30); }, "Chunk 'RIFF'" },
        { "empty file", false, [] (Bytes& b) { b.clear(); }, "Can't find 'WAVE' chunk" },
        { "data size past the end", false, [] (Bytes& b) { put32 (b, dataAt (b) + 4, 0x7ffffff0u, little); }, "Chunk 'data'" },
        { "data size 2^32 - 1", false, [] (Bytes& b) { put32 (b, dataAt (b) + 4, 0xffffffffu, little); }, "past the end of the file" },
        { "RIFF size past the end", false, [] (Bytes& b) { put32 (b, 4, (uint32_t) b.size() + 100, little); }, "Chunk 'RIFF'" },
        { "fmt size past the end", false, [] (Bytes& b) { put32 (b, fmtAt (b) + 4, 0x10000000u, little); }, "Chunk 'fmt '" },
        { "0 channels", false, [] (Bytes& b) { put16 (b, fmtAt (b) + 10, 0, little); }, "Unsupported number of channels: 0" },
        { "65535 channels", false, [] (Bytes& b) { put16 (b, fmtAt (b) + 10, 0xffff, little); }, "Unsupported number of channels: 65535" },
        { "rate 0", false, [] (Bytes& b) { put32 (b, fmtAt (b) + 12, 0, little); }, "Unsupported sample rate: 0" },
        { "rate 2^32 - 1", false, [] (Bytes& b) { put32 (b, fmtAt (b) + 12, 0xffffffffu, little); }, "Unsupported sample rate: 4294967295" },
        { "12 bits", false, [] (Bytes& b) { put16 (b, fmtAt (b) + 22, 12, little); }, "Unsupported number of bits per sample: 12" },
        { "0 bits", false, [] (Bytes& b) { put16 (b, fmtAt (b) + 22, 0, little); }, "Unsupported number of bits per sample: 0" },
        { "ADPCM", false, [] (Bytes& b) { put16 (b, fmtAt (b) + 8, 2, little); }, "Unsupported WAVE format 2" },
        { "16-bit float", false, [] (Bytes& b) { put16 (b, fmtAt (b) + 8, 3, little); }, "Unsupported float numBits 16" },
        { "fmt too short", false, [] (Bytes& b) { put32 (b, fmtAt (b) + 4, 14, little); }, "Error reading 'fmt' chunk" },
        { "form type AVI", false, [] (Bytes& b) { std::memcpy (&b[8], "AVI ", 4); }, "Can't find 'WAVE' chunk" },
        { "no fmt", false, [] (Bytes& b) { b[fmtAt (b)] = 'X'; }, "Can't find 'fmt ' chunk" },
        { "no data", false, [] (Bytes& b) { b[dataAt (b)] = 'X'; }, "Can't find 'data' chunk" },
        { "odd chunk without its pad byte", false,
          [] (Bytes& b) {
              // Without the pad byte, junk ends at 12 + 8 + 3 = 23 and "fmt " starts there. A
              // reader that rounds up to even offsets looks at 24 and finds "mt " followed by 16,
              // the low byte of the fmt size, as the id.
              std::vector<TestChunk> chunks = splitChunks (b, little);
              chunks.insert (chunks.begin(), TestChunk { "junk", Bytes { 'a', 'b', 'c' }, false });
              b = joinChunks (chunks, little, "WAVE");
          },
          "Invalid chunk id at byte 24" },
        { "garbage", false,
          [] (Bytes& b) {
              // The fixed seed and the wrapping 32-bit arithmetic give the same garbage on every
              // run.
              uint32_t x = 7;
              for (auto& byte : b)
                  byte = (uint8_t) ((x = x * 1664525u + 1013904223u) >> 24);
          },
          "Can't find 'WAVE' chunk" },
        { "extensible float", true, [] (Bytes& b) { b[fmtAt (b) + 32] = 3; }, "unsupported WAVEFORMATEXTENSIBLE SubFormat" },
        { "extensible other sub-format", true, [] (Bytes& b) { b[fmtAt (b) + 47] = 0; }, "unsupported WAVEFORMATEXTENSIBLE SubFormat" },
        { "extensible cbSize 10", true, [] (Bytes& b) { put16 (b, fmtAt (b) + 24, 10, little); }, "illegal cbSize in WAVEFORMATEXTENSIBLE" },
        { "extensible fmt of 16 bytes", true,
          [] (Bytes& b) {
              std::vector<TestChunk> chunks = splitChunks (b, little);
              // Cuts the extension off but keeps the extensible format tag. joinChunks then writes
              // matching sizes, so the file is a consistent container and the short fmt chunk is
              // what remains to be refused.
              chunks[0].data.resize (16);
              b = joinChunks (chunks, little, "WAVE");
          },
          "Error reading WAVEFORMATEXTENSIBLE struct" },
    };

    TempDir dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        Bytes bytes = c.extensible ? extensibleWave() : baseWave();
        c.damage (bytes);
        Opened o = openBytes (dir, bytes);
        EXPECT_TRUE (o.result.isFailed());
        // A substring is enough here, since the text may hold further details; the full text is
        // printed on a mismatch.
        EXPECT_NE (o.result.getMessage().find (c.message), std::string::npos) << o.result.getMessage();
        // A refused file must leave the reader closed, with no frames, and a read must report the
        // error value -1 rather than 0.
        EXPECT_FALSE (o.reader->isOpen());
        EXPECT_EQ (o.reader->numFrames(), 0);
        float f[2];
        EXPECT_EQ (o.reader->readFloat (f, 1), -1);
    }
}

//==============================================================================
TEST (WaveNativeFileInChunks, ChunksInAnyOrderWithOddSizesAndPadding)
{
    const std::vector<TestChunk> chunks = splitChunks (baseWave(), little);
    // Guards the references to chunks[0] and chunks[1] below.
    ASSERT_EQ (chunks.size(), 2u);
    const TestChunk &format = chunks[0], &samples = chunks[1];
    // Three bytes of data, so joinChunks adds a pad byte that the reader has to step over.
    const TestChunk odd { "LIST", Bytes { 'o', 'd', 'd' } };
    // A header with no data: the next chunk follows directly after its 8 bytes.
    const TestChunk empty { "junk", Bytes {} };

    // The first two layouts put the samples before their format, so the reader has to remember or
    // revisit the data chunk once fmt is known. The second also repeats a chunk id.
    const std::vector<std::vector<TestChunk>> layouts = {
        { samples, format },
        { odd, samples, empty, format, odd },
        { format, odd, empty, samples },
    };
    TempDir dir;
    for (const auto& layout : layouts)
    {
        Opened o = openBytes (dir, joinChunks (layout, little, "WAVE"));
        ASSERT_TRUE (o.result.isOk()) << o.result.getMessage();
        EXPECT_EQ (o.reader->numFrames(), 1000);
        expectSignal16 (*o.reader, 1000);
    }
}

TEST (WaveNativeFileInChunks, ExtensiblePcmOpensAsIntegerFormat)
{
    const std::string path = soundFixture ("wav-24-stereo-48000-ext.wav");
    const Bytes bytes = readBytesOf (path);
    // Confirms that the fixture really is extensible. The 32 bits read here hold the tag in the
    // low half and the channel count in the high half: 0x0002fffe for stereo, masked to 0xfffe.
    ASSERT_EQ (get32 (bytes, fmtAt (bytes) + 8, little) & 0xffff, 0xfffeu);
    WaveNativeFileIn in;
    ASSERT_TRUE (in.open (path.c_str())) << in.errorText();
    // The tag reported is the one resolved from the sub-format, not the 0xfffe stored in the file.
    EXPECT_EQ (in.getFormatTag(), WaveNativeFileIn::formatPcm);
    EXPECT_EQ (in.bitsPerSample(), 24);
}

TEST (WaveNativeFileInChunks, ReadChunkCopiesAChunkAndKeepsThePosition)
{
    WaveNativeFileIn in;
    ASSERT_TRUE (in.open (soundFixture ("wav-f32-stereo-44100.wav").c_str()));
    // A position other than the start, so that a readChunk which fails to restore it shows up in
    // the readFloat at the end.
    ASSERT_TRUE (in.seek (40, 0));

    char* chunk = nullptr;
    int64_t length = 0;
    // On success the buffer belongs to the caller, who releases it with kvFree before the pointer
    // is used again.
    ASSERT_TRUE (in.readChunk ("fact", &chunk, &length));
    ASSERT_EQ (length, 4);
    EXPECT_EQ (get32 (Bytes (chunk, chunk + 4), 0, little), 100u); // frames
    kvFree (chunk);
    ASSERT_TRUE (in.readChunk ("fmt", &chunk, &length)); // a short id is padded with blanks
    EXPECT_EQ (length, 18);
    kvFree (chunk);
    // The failed search must keep the position too, as the sample check comes after it.
    EXPECT_FALSE (in.readChunk ("cue ", &chunk, &length));
    EXPECT_STREQ (in.errorText(), "Can't find chunk");

    const std::vector<int64_t> signal = fixtureSignal (24, 2, 100);
    float frame[2];
    ASSERT_EQ (in.readFloat (frame, 1), 1);
    // Frame 40 of a stereo signal starts at index 40 * 2 = 80. The fixture holds 24-bit values
    // divided by 2^23; these fit a float exactly, so the comparison needs no tolerance.
    EXPECT_EQ (frame[0], (float) signal[80] / 8388608.0f);
}

//==============================================================================
TEST (WaveNativeFileInSamples, EightBitSamplesAreCentredOn128)
{
    // The fixture starts with the bytes 0, 255 and 128.
    WaveNativeFileIn in;
    ASSERT_TRUE (in.open (soundFixture ("wav-8-mono-11025.wav").c_str()));
    float f[3];
    ASSERT_EQ (in.readFloat (f, 3), 3);
    // Floats are divided by 127, so byte 255 gives (255 - 128) / 127 = 1 exactly and byte 0 gives
    // slightly less than -1. Shorts are multiplied by 256 instead, which makes the largest one
    // 32512, not 32767.
    EXPECT_EQ (f[0], (float) (-128.0 / 127.0));
    EXPECT_EQ (f[1], 1.0f);
    EXPECT_EQ (f[2], 0.0f);
    // Goes back to the first frame so that both read forms see the same three samples.
    ASSERT_TRUE (in.seek (0, 0));
    int16_t s[3];
    ASSERT_EQ (in.readShort (s, 3), 3);
    EXPECT_EQ (s[0], -32768);
    EXPECT_EQ (s[1], 127 * 256);
    EXPECT_EQ (s[2], 0);
}

TEST (WaveNativeFileInSamples, PartialFrameAtTheEndIsDropped)
{
    // 1000 stereo 16-bit frames and 3 more bytes in the data chunk.
    std::vector<TestChunk> chunks = splitChunks (baseWave(), little);
    // The chunk grows to 4003 bytes: 1000 whole frames of 4 bytes and 3 left over. The size is now
    // odd, so joinChunks also pads it.
    chunks[1].data.insert (chunks[1].data.end(), { 1, 2, 3 });
    TempDir dir;
    Opened o = openBytes (dir, joinChunks (chunks, little, "WAVE"));
    ASSERT_TRUE (o.result.isOk()) << o.result.getMessage();
    EXPECT_EQ (o.reader->numFrames(), 1000);
    expectSignal16 (*o.reader, 1000);
}

//==============================================================================
TEST (WaveNativeFileInStream, ReadsForwardWithoutSeeking)
{
    TempDir dir;
    const std::vector<TestChunk> chunks = splitChunks (baseWave(), little);
    const TestChunk odd { "LIST", Bytes { 'o', 'd', 'd' } };

    // Chunks of known size before the samples are skipped by reading.
    Opened o = openBytes (dir, joinChunks ({ odd, chunks[0], odd, chunks[1] }, little, "WAVE"), true);
    ASSERT_TRUE (o.result.isOk()) << o.result.getMessage();
    EXPECT_EQ (o.reader->numFrames(), 1000);
    ASSERT_TRUE (o.reader->seek (500, 0)); // only the frame number changes
    EXPECT_EQ (o.reader->tell(), 500);
    char* chunk = nullptr;
    int64_t length = 0;
    // Fetching fmt would mean going back, which a stream cannot do. The refusal must not consume
    // input either, because the samples are read next.
    EXPECT_FALSE (o.reader->readChunk ("fmt ", &chunk, &length));
    EXPECT_STREQ (o.reader->errorText(), "Error seeking");
    // Still starts at frame 0 although tell reports 500: the seek moved no data, so all 1000
    // frames are left to read.
    expectSignal16 (*o.reader, 1000);
}

TEST (WaveNativeFileInStream, DataSizeZeroReadsToTheEnd)
{
    Bytes bytes = baseWave();
    // With no length in the header, the end of the input ends the samples. This fixture has
    // nothing after its data chunk; a later chunk would be read as sound.
    put32 (bytes, dataAt (bytes) + 4, 0, little);
    put32 (bytes, 4, 0, little);
    TempDir dir;
    Opened o = openBytes (dir, bytes, true);
    ASSERT_TRUE (o.result.isOk()) << o.result.getMessage();
    // On a stream 0 stands for an unknown length, not for an empty file, so callers must read
    // until no frames come back.
    EXPECT_EQ (o.reader->numFrames(), 0);
    expectSignal16 (*o.reader, 1000);
}

TEST (WaveNativeFileInStream, LayoutsAStreamCannotReadFail)
{
    const std::vector<TestChunk> chunks = splitChunks (baseWave(), little);
    struct Case
    {
        const char* what;
        std::vector<TestChunk> layout;
        const char* message;
    };
    // A stream cannot return to samples it has passed, so fmt has to come first. A size of 0 may
    // mean data of unknown length, so such a chunk cannot be skipped, not even when it is really
    // empty.
    const std::vector<Case> cases = {
        { "data before fmt", { chunks[1], chunks[0] }, "Can't find 'fmt ' chunk" },
        { "a chunk of size 0 before data", { chunks[0], { "junk", {} }, chunks[1] }, "Can't seek" },
    };
    TempDir dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        const Bytes bytes = joinChunks (c.layout, little, "WAVE");
        Opened o = openBytes (dir, bytes, true);
        EXPECT_TRUE (o.result.isFailed());
        EXPECT_EQ (o.result.getMessage(), c.message);
        // Opens the same bytes without streaming, which shows that the refusal comes from the
        // stream mode and not from the layout.
        EXPECT_TRUE (openBytes (dir, bytes, false).result.isOk()); // a seekable file is fine
    }
}

TEST (WaveNativeFileInStream, StandardInputThroughAPipe)
{
    const Bytes bytes = baseWave();
    {
        // The whole file is written to the pipe before anything reads it, which works because
        // about 4 KB fit its buffer. The reader is declared after the input and so is destroyed
        // before the standard input is restored.
        ScopedStdinFrom input (bytes);
        WaveNativeFileIn in;
        in.setStreaming (true);
        const KvResult r = in.openFile ("-");
        ASSERT_TRUE (r.isOk()) << r.getMessage();
        expectSignal16 (in, 1000);
        EXPECT_TRUE (in.close());
    }
    {
        // A new pipe is needed, since the first block has used up its copy of the bytes.
        ScopedStdinFrom input (bytes);
        WaveNativeFileIn in; // not streaming: a pipe cannot seek
        const KvResult r = in.openFile ("stdin");
        EXPECT_TRUE (r.isFailed());
        EXPECT_EQ (r.getMessage(), "Can't seek");
    }
}
