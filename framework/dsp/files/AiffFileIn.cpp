/*
 * Reads AIFF files by walking their chunks once and keeping only what decoding needs. open drives
 * the work: it opens the chunk layer, lets parseChunks collect the raw header values, checks them,
 * derives the byte layout and seeks to the first sample. The read functions then pick a converter
 * by stored sample width and hand it to the conversion loop of AFileIn, which gets its bytes
 * through the layer functions here. Those use the iff handle without a null check, so they need an
 * open reader; close drops the handle and the format together.
 */
#include "AiffFileIn.h"

#include "ChunkFile.h"
#include "KvAlloc.h"
#include "KvPlatform.h"
#include "KvUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace
{
// A big-endian sample of B bytes placed in the top bits of an int32 with its sign.
template <int B>
inline int32_t topJustified (const unsigned char* p)
{
    // Built unsigned, so the sign bit arrives with the first byte and needs no separate extension:
    // the bytes ff ff fe give 0xfffffe00, which is -512, or -2 times 256.
    uint32_t v = 0;
    for (int k = 0; k < B; ++k)
        v |= (uint32_t) p[k] << (24 - 8 * k);
    return (int32_t) v;
}

template <int B>
void toInt (const unsigned char* src, void* dst, int64_t count)
{
    auto* out = static_cast<int32_t*> (dst);
    for (int64_t i = 0; i < count; ++i)
        out[i] = topJustified<B> (src + i * B);
}

// Keeps the upper 16 bits without rounding: 24-bit 0x1234ff becomes 0x1234, and the single byte
// 0x7f widens to 0x7f00.
template <int B>
void toShort (const unsigned char* src, void* dst, int64_t count)
{
    auto* out = static_cast<int16_t*> (dst);
    for (int64_t i = 0; i < count; ++i)
        out[i] = (int16_t) (uint16_t) ((uint32_t) topJustified<B> (src + i * B) >> 16);
}

template <int B>
void toFloat (const unsigned char* src, void* dst, int64_t count)
{
    auto* out = static_cast<float*> (dst);
    for (int64_t i = 0; i < count; ++i)
    {
        // For one and two bytes the divisor is the largest positive sample, so the most negative
        // one lands slightly below -1: the byte 0x80 gives -128 / 127, about -1.008. The integer
        // divisions lose nothing because the bits below the sample are zero.
        const int32_t top = topJustified<B> (src + i * B);
        double x;
        if (B == 1)
            x = (double) (top / (1 << 24)) / 127.0;
        else if (B == 2)
            x = (double) (top / (1 << 16)) / 32767.0;
        else
            x = (double) top / 2147483647.0;
        out[i] = (float) x;
    }
}

bool isId (const ChunkRecord& chunk, const char* id)
{
    return std::memcmp (chunk.id, id, 4) == 0;
}

uint32_t big32 (const unsigned char* p)
{
    return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | p[3];
}

int16_t big16 (const unsigned char* p)
{
    return (int16_t) (uint16_t) ((p[0] << 8) | p[1]);
}
} // namespace

// The 64-bit mantissa stores its integer bit, so each 32-bit half is scaled on its own and the two
// are added. 44100 is stored with exponent 16398 and hi 0xac440000: ldexp (2890137600, -16) gives
// 44100 and a zero lo adds nothing.
double readExtended80 (const unsigned char* bytes)
{
    const bool negative = (bytes[0] & 0x80) != 0;
    const int exponent = ((bytes[0] & 0x7f) << 8) | bytes[1];
    const uint32_t hi = big32 (bytes + 2);
    const uint32_t lo = big32 (bytes + 6);

    double value;
    if (exponent == 0 && hi == 0 && lo == 0)
        value = 0.0;
    else if (exponent == 0x7fff)
        value = HUGE_VAL;
    else
        value = std::ldexp ((double) hi, exponent - 16414) + std::ldexp ((double) lo, exponent - 16446);
    return negative ? -value : value;
}

//==============================================================================
AiffFileIn::AiffFileIn()
    : AFileIn (kvSoundFileAiff)
{
}

// The file has to be closed here: once the base destructor runs, a virtual call no longer reaches
// this class.
AiffFileIn::~AiffFileIn()
{
    close();
}

// Hides the base function, which is not virtual, so a call made from AFileIn code clears only the
// base fields.
void AiffFileIn::resetFormat()
{
    AFileIn::resetFormat();
    commFrames = soundDataSize = soundDataOffset = 0;
    commRate = 0.0;
}

bool AiffFileIn::open (const char* path)
{
    // The error text is cleared after closing, because a failing close writes one of its own.
    close();
    setErrorText ("");
    if (! hasBuffer())
    {
        setErrorText ("Out of memory");
        return false;
    }

    int32_t err = iffOk;
    std::string why;
    iff = iffOpen (path, &err, chunkModeRead, &why);
    if (iff == nullptr)
    {
        setErrorText ((iffErrorText (err) + kv::refusalSuffix (path, why)).c_str());
        return false;
    }
    opened = true;

    // Needed before parseChunks, whose checkChunk calls compare chunk ends with this length.
    fileLength = iffFileLength (iff);
    if (fileLength < 0)
    {
        setErrorText (iffErrorText (iffErrInvalidFile));
        return failOpen();
    }
    if (! parseChunks())
        return failOpen();

    if (channelCount < 1 || channelCount > maxChannels)
    {
        setErrorTextF ("Unsupported number of channels: %d", channelCount);
        return failOpen();
    }
    if (bitCount < 1 || bitCount > 32)
    {
        setErrorTextF ("Illegal number of bits per sample: %d", bitCount);
        return failOpen();
    }
    // Written as a negated range so that infinity, which readExtended80 gives for exponent 0x7fff,
    // is refused before the cast to int32_t. A rate below 1 would truncate to 0.
    if (! (commRate >= 1.0 && commRate <= (double) maxSampleRate))
    {
        setErrorTextF ("Unsupported sample rate: %g", commRate);
        return failOpen();
    }
    rate = (int32_t) commRate;
    sampleBytes = (bitCount + 7) / 8;
    frameBytes = channelCount * sampleBytes;

    // The samples start offset bytes into the data after offset and block size.
    if ((int64_t) soundDataOffset > (int64_t) soundDataSize - 8)
    {
        setErrorTextF ("Illegal SoundData offset: %lu", (unsigned long) soundDataOffset);
        return failOpen();
    }
    // The smaller of the two claims wins. With 4-byte frames, a size of 4008 and offset 0, 900
    // frames in "COMM" give 3600 bytes, while 2000 frames are cut to 4000 bytes, or 1000 frames.
    // The division drops an incomplete last frame.
    dataLen = std::min ((int64_t) soundDataSize - 8 - soundDataOffset, (int64_t) commFrames * frameBytes);
    frameCount = dataLen / frameBytes;

    if (! seek (0, seekFromStart))
        return failOpen();
    return true;
}

// form is both the request and the result: the form type set here is what iffFindChunk compares,
// and a match overwrites the whole record.
bool AiffFileIn::findForm (ChunkRecord& form)
{
    std::memset (&form, 0, sizeof (form));
    std::memcpy (form.formType, "AIFF", 4);
    if (iffSeek (iff, 0) != iffOk)
    {
        setErrorText ("Error seeking");
        return false;
    }
    if (iffFindChunk (iff, &form, nullptr, chunkMatchFormType) != iffOk)
    {
        setErrorText ("Can't find 'AIFF' chunk");
        return false;
    }
    return true;
}

bool AiffFileIn::parseChunks()
{
    if (iff == nullptr)
    {
        setErrorText ("File not open");
        return false;
    }
    ChunkRecord form;
    if (! findForm (form) || ! checkChunk (form))
        return false;

    bool haveComm = false;
    bool haveSound = false;
    // Stops as soon as both chunks are known, so later chunks are not looked at. If one kind
    // repeats before the other is found, the last one read counts.
    while (! (haveComm && haveSound))
    {
        ChunkRecord chunk {};
        const int32_t err = iffFindChunk (iff, &chunk, &form, chunkMatchAny);
        // Running out of container or file ends the walk without an error; the checks after the
        // loop then name the chunk that is absent.
        if (err == iffErrChunkNotFound || err == iffErrCantRead)
            break;
        if (err != iffOk)
        {
            setErrorText (iffErrorText (err));
            return false;
        }
        if (! checkChunk (chunk))
            return false;

        if (isId (chunk, "COMM"))
        {
            unsigned char comm[18];
            if (chunk.size < sizeof (comm) || iffRead (iff, comm, sizeof (comm)) != (int64_t) sizeof (comm))
            {
                setErrorText ("Error reading 'COMM' chunk");
                return false;
            }
            // Read as signed, so a stored 0xffff becomes -1 and is refused by the range check in
            // open.
            channelCount = big16 (comm);
            commFrames = big32 (comm + 2);
            bitCount = big16 (comm + 6);
            commRate = readExtended80 (comm + 8);
            haveComm = true;
        }
        else if (isId (chunk, "SSND"))
        {
            unsigned char header[8];
            if (chunk.size < sizeof (header) || iffRead (iff, header, sizeof (header)) != (int64_t) sizeof (header))
            {
                setErrorText ("Error reading SoundData");
                return false;
            }
            soundDataOffset = big32 (header); // the block size that follows is not used
            soundDataSize = chunk.size;
            dataStart = chunk.dataStart + 8 + soundDataOffset;
            haveSound = true;
        }

        // Seeks to an absolute offset taken from the chunk record, so a "COMM" longer than 18
        // bytes and the unread samples are both passed over.
        if (const int32_t endErr = iffEndChunk (iff, &chunk))
        {
            setErrorText (iffErrorText (endErr));
            return false;
        }
    }

    if (! haveComm)
    {
        setErrorText ("Can't find 'COMM' chunk");
        return false;
    }
    if (! haveSound)
    {
        setErrorText ("Can't find 'SSND' chunk");
        return false;
    }
    return true;
}

// The letter must agree with the sample size given to readChecked, since the converter writes
// through an untyped pointer. A width of 12 bits occupies 2 bytes and is converted as a full
// 16-bit value.
AFileIn::SampleConverter AiffFileIn::converterFor (char outType) const
{
    switch (sampleBytes)
    {
        case 1: return outType == 's' ? toShort<1> : outType == 'i' ? toInt<1> : toFloat<1>;
        case 2: return outType == 's' ? toShort<2> : outType == 'i' ? toInt<2> : toFloat<2>;
        case 3: return outType == 's' ? toShort<3> : outType == 'i' ? toInt<3> : toFloat<3>;
        case 4: return outType == 's' ? toShort<4> : outType == 'i' ? toInt<4> : toFloat<4>;
        default: return nullptr;
    }
}

int64_t AiffFileIn::readShort (int16_t* dst, int64_t frames)
{
    return readChecked (dst, frames, sizeof (int16_t), converterFor ('s'), "Illegal number of bits");
}

int64_t AiffFileIn::readInt (int32_t* dst, int64_t frames)
{
    return readChecked (dst, frames, sizeof (int32_t), converterFor ('i'), "Illegal number of bits");
}

int64_t AiffFileIn::readFloat (float* dst, int64_t frames)
{
    return readChecked (dst, frames, sizeof (float), converterFor ('f'), "Illegal number of bits");
}

int64_t AiffFileIn::layerTell()
{
    return iffTell (iff);
}

bool AiffFileIn::layerSeek (int64_t offset)
{
    return iffSeek (iff, offset) == iffOk;
}

int64_t AiffFileIn::layerRead (void* dst, int64_t numBytes)
{
    return iffRead (iff, dst, numBytes);
}

bool AiffFileIn::layerFailed()
{
    return std::ferror (iff->file) != 0;
}

bool AiffFileIn::layerFindChunk (ChunkRecord& chunk, const ChunkRecord* parent, int32_t match)
{
    return iffFindChunk (iff, &chunk, parent, match) == iffOk;
}

// iffClose frees the handle even when it reports an error, so the pointer is cleared before the
// result is examined. Closing twice is harmless: without a handle only the fields are reset.
bool AiffFileIn::close()
{
    const int32_t err = iff != nullptr ? iffClose (iff) : iffOk;
    iff = nullptr;
    opened = false;
    resetFormat();
    if (err != iffOk)
    {
        setErrorText (iffErrorText (err));
        return false;
    }
    return true;
}
