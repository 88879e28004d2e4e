/*
 * Reads WAVE audio through the RIFF layer and converts its samples to 16-bit, 32-bit integer or
 * float output. Opening first closes what was held, then lets parseFmt walk the chunks for the
 * format and the place of the samples, and only then checks those values and derives the frame
 * size from them. The read calls choose a converter from the stored format and hand it to the
 * inherited readChecked. The layer functions forward to the riff handle, which open obtains and
 * close gives up, so apart from layerIsStream they count on an open file.
 */
#include "WaveNativeFileIn.h"

#include "ChunkFile.h"
#include "KvAlloc.h"
#include "KvPlatform.h"
#include "KvUtils.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// A little-endian signed sample of B bytes (B >= 2) placed in the top bits of an int32.
template <int B>
inline int32_t topJustified (const unsigned char* p)
{
    // The first byte lands just above the unused low bits: with B = 2 the bytes 0x34 0x12 are
    // shifted by 16 and 24 and give 0x12340000. The sign bit of the sample thus becomes that of
    // the int32.
    uint32_t v = 0;
    for (int k = 0; k < B; ++k)
        v |= (uint32_t) p[k] << (8 * (k + 4 - B));
    return (int32_t) v;
}

// 8-bit samples are unsigned with 128 as zero.
inline int32_t centred8 (const unsigned char* p) { return (int32_t) p[0] - 128; }

inline float littleFloat (const unsigned char* p)
{
    // The bits are put together byte by byte, so neither the host's byte order nor the alignment
    // of p matters; memcpy then reinterprets them without breaking the aliasing rules.
    const uint32_t bits = (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
    float f;
    std::memcpy (&f, &bits, sizeof (f));
    return f;
}

template <int B>
void intToInt (const unsigned char* src, void* dst, int64_t count)
{
    auto* out = static_cast<int32_t*> (dst);
    // Eight-bit samples are multiplied rather than shifted because they can be negative; the
    // extreme -128 * 2^24 is exactly -2^31 and still fits.
    for (int64_t i = 0; i < count; ++i)
        out[i] = B == 1 ? centred8 (src + i) * (1 << 24) : topJustified<B> (src + i * B);
}

template <int B>
void intToShort (const unsigned char* src, void* dst, int64_t count)
{
    auto* out = static_cast<int16_t*> (dst);
    // Wider samples keep their top 16 bits and drop the rest without rounding, so the 24-bit value
    // 0x123456 becomes 0x1234. An 8-bit byte of 255 becomes 127 * 256 = 32512.
    for (int64_t i = 0; i < count; ++i)
        out[i] = B == 1 ? (int16_t) (centred8 (src + i) * 256)
                        : (int16_t) (uint16_t) ((uint32_t) topJustified<B> (src + i * B) >> 16);
}

template <int B>
void intToFloat (const unsigned char* src, void* dst, int64_t count)
{
    auto* out = static_cast<float*> (dst);
    for (int64_t i = 0; i < count; ++i)
    {
        // The division is done in double and rounded to float once at the end. Dividing the 16-bit
        // case by 65536 is exact, since its low bits are zero. The most negative 8-bit and 16-bit
        // samples come out slightly below -1, for example -128 / 127.
        double x;
        if (B == 1)
            x = centred8 (src + i) / 127.0;
        else if (B == 2)
            x = (topJustified<2> (src + i * 2) / 65536) / 32767.0;
        else
            x = topJustified<B> (src + i * B) / 2147483648.0; // 24 bits: x * 2^8 / 2^31 = x / 2^23
        out[i] = (float) x;
    }
}

void floatToFloat (const unsigned char* src, void* dst, int64_t count)
{
    auto* out = static_cast<float*> (dst);
    for (int64_t i = 0; i < count; ++i)
        out[i] = littleFloat (src + i * 4);
}

void floatToInt (const unsigned char* src, void* dst, int64_t count)
{
    // A sample of 1.0 scales to 2^31, one more than an int32 can hold, so a plain cast would not
    // do here.
    auto* out = static_cast<int32_t*> (dst);
    for (int64_t i = 0; i < count; ++i)
        out[i] = roundClipInt32 (littleFloat (src + i * 4) * 2147483648.0f);
}

void floatToShort (const unsigned char* src, void* dst, int64_t count)
{
    auto* out = static_cast<int16_t*> (dst);
    for (int64_t i = 0; i < count; ++i)
        out[i] = roundClipInt16 (littleFloat (src + i * 4) * 32767.0f);
}

bool isId (const ChunkRecord& chunk, const char* id)
{
    return std::memcmp (chunk.id, id, 4) == 0;
}

uint16_t little16 (const unsigned char* p)
{
    return (uint16_t) (p[0] | (p[1] << 8));
}

uint32_t little32 (const unsigned char* p)
{
    return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
}

// Kept in file order, because readFmt compares it byte for byte with the sub-format field.
const unsigned char pcmSubFormat[16] = { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                         0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
} // namespace

//==============================================================================
WaveNativeFileIn::WaveNativeFileIn()
    : AFileIn (kvSoundFileWave)
{
}

WaveNativeFileIn::~WaveNativeFileIn()
{
    close();
}

void WaveNativeFileIn::resetFormat()
{
    AFileIn::resetFormat();
    formatTag = 0;
    fmtTag = 0;
    fmtRate = 0;
}

bool WaveNativeFileIn::open (const char* path)
{
    // The old file is closed before the error text is cleared, so a failure to close it is not
    // reported as a failure of this open.
    close();
    setErrorText ("");
    if (! hasBuffer())
    {
        setErrorText ("Out of memory");
        return false;
    }

    int32_t err = riffOk;
    std::string why;
    riff = riffOpen (path, &err, chunkModeRead | (streaming ? chunkModeStream : 0), &why);
    if (riff == nullptr)
    {
        // No handle is held yet, so this path returns directly; the failures after this point go
        // through failOpen.
        setErrorText ((riffErrorText (err) + kv::refusalSuffix (path, why)).c_str());
        return false;
    }
    opened = true;

    // A stream has no length to ask for: riffFileLength gives -1 there, which would be taken as an
    // error.
    if (! streaming)
    {
        fileLength = riffFileLength (riff);
        if (fileLength < 0)
        {
            setErrorText (riffErrorText (riffErrCantSeek));
            return failOpen();
        }
    }
    if (! parseFmt())
        return failOpen();

    // readFmt has already turned the extensible form into formatPcm, so two tags are enough here.
    if (fmtTag != formatPcm && fmtTag != formatFloat)
    {
        setErrorTextF ("Unsupported WAVE format %d", fmtTag);
        return failOpen();
    }
    if (fmtTag == formatFloat && bitCount != 32)
    {
        setErrorTextF ("Unsupported float numBits %d", bitCount);
        return failOpen();
    }
    if (channelCount < 1 || channelCount > maxChannels)
    {
        setErrorTextF ("Unsupported number of channels: %d", channelCount);
        return failOpen();
    }
    if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
    {
        setErrorTextF ("Unsupported number of bits per sample: %d", bitCount);
        return failOpen();
    }
    // The rate is compared while still unsigned; after the cast to int32_t a value such as
    // 0xffffffff would have turned into -1.
    if (fmtRate < 1 || fmtRate > (uint32_t) maxSampleRate)
    {
        setErrorTextF ("Unsupported sample rate: %lu", (unsigned long) fmtRate);
        return failOpen();
    }
    // The checks above keep frameBytes from being zero. Two channels of 24 bits make 6 bytes a
    // frame, so 100 data bytes count as 16 frames and the last 4 bytes are left out.
    formatTag = (int16_t) fmtTag;
    rate = (int32_t) fmtRate;
    sampleBytes = bitCount / 8;
    frameBytes = channelCount * sampleBytes;
    frameCount = dataLen / frameBytes;

    // The chunk walk leaves a seekable file somewhere past the chunks it needed, so it has to go
    // back to the first frame. A stream already stands there.
    if (! streaming && ! seek (0, seekFromStart))
        return failOpen();
    return true;
}

bool WaveNativeFileIn::findForm (ChunkRecord& form)
{
    // The record is both the pattern and the result: riffFindChunk compares its formType and then
    // fills it with the container found.
    std::memset (&form, 0, sizeof (form));
    std::memcpy (form.formType, "WAVE", 4);
    if (riffFindChunk (riff, &form, nullptr, chunkMatchFormType) != riffOk)
    {
        setErrorText ("Can't find 'WAVE' chunk");
        return false;
    }
    return true;
}

bool WaveNativeFileIn::readFmt (const ChunkRecord& chunk)
{
    unsigned char fmt[16];
    // A longer chunk is accepted; parseFmt skips what is left of it with riffEndChunk.
    if (chunk.size < sizeof (fmt) || riffRead (riff, fmt, sizeof (fmt)) != (int64_t) sizeof (fmt))
    {
        setErrorText ("Error reading 'fmt' chunk");
        return false;
    }
    fmtTag = little16 (fmt);
    channelCount = little16 (fmt + 2);
    fmtRate = little32 (fmt + 4);
    // Bytes per second and block align (fmt + 8, fmt + 12) follow from channels and bits.
    bitCount = little16 (fmt + 14);

    if (fmtTag == formatExtensible)
    {
        // Extension size, valid bits, channel mask, sub-format.
        unsigned char extension[24];
        if (chunk.size < sizeof (fmt) + sizeof (extension)
            || riffRead (riff, extension, sizeof (extension)) != (int64_t) sizeof (extension))
        {
            setErrorText ("Error reading WAVEFORMATEXTENSIBLE struct");
            return false;
        }
        // The size field does not count its own two bytes, so 22 is what the 24 bytes just read
        // must announce.
        if (little16 (extension) < 22)
        {
            setErrorText ("illegal cbSize in WAVEFORMATEXTENSIBLE");
            return false;
        }
        if (std::memcmp (extension + 8, pcmSubFormat, sizeof (pcmSubFormat)) != 0)
        {
            setErrorText ("unsupported WAVEFORMATEXTENSIBLE SubFormat");
            return false;
        }
        fmtTag = formatPcm;
    }
    return true;
}

bool WaveNativeFileIn::parseFmt()
{
    // This method is public and can be called before a file is open.
    if (riff == nullptr)
    {
        setErrorText ("File not open");
        return false;
    }
    ChunkRecord form;
    if (! findForm (form) || ! checkChunk (form))
        return false;

    const bool stream = riff->isStream();
    bool haveFmt = false;
    bool haveData = false;
    // The walk stops once both chunks are known, so later chunks are not looked at. If "fmt "
    // occurs twice before that, the later one wins.
    while (! (haveFmt && haveData))
    {
        ChunkRecord chunk {};
        const int32_t err = riffFindChunk (riff, &chunk, stream ? nullptr : &form, chunkMatchAny);
        // Running out of chunks is not reported here, so that the checks after the loop can name
        // the chunk that is missing.
        if (err == riffErrChunkNotFound || err == riffErrCantRead)
            break;
        if (err != riffOk)
        {
            setErrorText (riffErrorText (err));
            return false;
        }
        if (! checkChunk (chunk))
            return false;

        if (isId (chunk, "fmt "))
        {
            if (! readFmt (chunk))
                return false;
            haveFmt = true;
        }
        else if (isId (chunk, "data"))
        {
            dataLen = chunk.size;
            dataStart = chunk.dataStart;
            haveData = true;
            // Skipping the chunk would consume the samples. If "fmt " has not been seen by now,
            // the check below fails, which is why it must come first on a stream.
            if (stream)
                break; // the samples follow
        }

        if (const int32_t endErr = riffEndChunk (riff, &chunk))
        {
            setErrorText (riffErrorText (endErr));
            return false;
        }
    }

    if (! haveFmt)
    {
        setErrorText ("Can't find 'fmt ' chunk");
        return false;
    }
    if (! haveData)
    {
        setErrorText ("Can't find 'data' chunk");
        return false;
    }
    return true;
}

AFileIn::SampleConverter WaveNativeFileIn::converterFor (char outType) const
{
    // An outType other than 's' or 'i' selects float output.
    if (formatTag == formatFloat)
        return sampleBytes != 4 ? nullptr : outType == 's' ? floatToShort : outType == 'i' ? floatToInt : floatToFloat;
    switch (sampleBytes)
    {
        case 1: return outType == 's' ? intToShort<1> : outType == 'i' ? intToInt<1> : intToFloat<1>;
        case 2: return outType == 's' ? intToShort<2> : outType == 'i' ? intToInt<2> : intToFloat<2>;
        case 3: return outType == 's' ? intToShort<3> : outType == 'i' ? intToInt<3> : intToFloat<3>;
        case 4: return outType == 's' ? intToShort<4> : outType == 'i' ? intToInt<4> : intToFloat<4>;
        default: return nullptr;
    }
}

int64_t WaveNativeFileIn::readShort (int16_t* dst, int64_t frames)
{
    // The converter is chosen anew on each call, so one file can be read with different sample
    // types in turn.
    return readChecked (dst, frames, sizeof (int16_t), converterFor ('s'), "Unsupported number of bits");
}

int64_t WaveNativeFileIn::readInt (int32_t* dst, int64_t frames)
{
    return readChecked (dst, frames, sizeof (int32_t), converterFor ('i'), "Unsupported number of bits");
}

int64_t WaveNativeFileIn::readFloat (float* dst, int64_t frames)
{
    return readChecked (dst, frames, sizeof (float), converterFor ('f'), "Unsupported number of bits");
}

int64_t WaveNativeFileIn::layerTell()
{
    return riffTell (riff);
}

bool WaveNativeFileIn::layerSeek (int64_t offset)
{
    return riffSeek (riff, offset) == riffOk;
}

int64_t WaveNativeFileIn::layerRead (void* dst, int64_t numBytes)
{
    return riffRead (riff, dst, numBytes);
}

bool WaveNativeFileIn::layerFailed()
{
    // A read that returns 0 may mean the end or an error; the stdio error flag tells them apart.
    return std::ferror (riff->file) != 0;
}

bool WaveNativeFileIn::layerIsStream()
{
    return riff != nullptr && riff->isStream();
}

bool WaveNativeFileIn::layerFindChunk (ChunkRecord& chunk, const ChunkRecord* parent, int32_t match)
{
    return riffFindChunk (riff, &chunk, parent, match) == riffOk;
}

bool WaveNativeFileIn::close()
{
    const int32_t err = riff != nullptr ? riffClose (riff) : riffOk;
    // The handle is dropped even when closing failed, so a second close does not touch it again
    // and returns true.
    riff = nullptr;
    opened = false;
    resetFormat();
    if (err != riffOk)
    {
        setErrorText (riffErrorText (err));
        return false;
    }
    return true;
}
