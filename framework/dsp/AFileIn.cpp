/*
 * Holds what the sound file readers share: error text, transfer buffer, chunk check, seek
 * arithmetic and the read loop, with the factory and the sample rounding. readConverted fetches
 * raw bytes through readBytes into the buffer and has the convert callback write them to the
 * caller's memory. Failures are described in errorMessage, which openFile turns into a KvResult.
 * The buffer is allocated at construction, so a reader needs its hasBuffer test before use, as
 * newAFileIn does.
 */
#include "AFileIn.h"

#include "AiffFileIn.h"
#include "ChunkFile.h"
#include "KvAlloc.h"
#include "KvUtils.h"
#include "WaveNativeFileIn.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <new>

AFileIn::AFileIn (int32_t type)
    : fileTypeCode (type)
{
    errorMessage[0] = 0;
    buffer = static_cast<unsigned char*> (kvMalloc ((size_t) bufferSize));
}

AFileIn::~AFileIn()
{
    kvFree (buffer);
}

bool AFileIn::isOpen() const
{
    return opened;
}

int AFileIn::fileType() const
{
    return fileTypeCode;
}

void AFileIn::setErrorText (const char* text)
{
    kvCopyText (errorMessage, sizeof (errorMessage), text != nullptr ? text : "");
}

const char* AFileIn::errorText() const
{
    return errorMessage;
}

void AFileIn::emptyHook()
{
}

void AFileIn::setStreaming (bool flag)
{
    streaming = flag;
}

bool AFileIn::readChunk (const char*, char** data, int64_t* length)
{
    // The outputs are cleared before the failure is reported, so a caller holding old values does
    // not go on using them.
    if (data != nullptr)
        *data = nullptr;
    if (length != nullptr)
        *length = 0;
    setErrorText ("not implemented");
    return false;
}

KvResult AFileIn::openFile (const char* path)
{
    if (open (path))
        return KvResult::success();
    return KvResult::error (errorText());
}

void AFileIn::setErrorTextF (const char* format, ...)
{
    va_list args;
    va_start (args, format);
    std::vsnprintf (errorMessage, sizeof (errorMessage), format, args);
    va_end (args);
}

int64_t AFileIn::readConverted (void* dst, int64_t frames, int outSampleBytes, SampleConverter convert)
{
    if (! opened)
    {
        setErrorText ("File not open");
        return -1;
    }
    if (frames <= 0)
        return 0;
    if (dst == nullptr || convert == nullptr)
    {
        setErrorText ("Error reading samples");
        return -1;
    }

    const int64_t frameBytes = bytesPerFrame();
    const int64_t channels = numChannels();
    const int64_t framesPerPass = bufferSize / frameBytes; // open guarantees frameBytes <= 32
    auto* out = static_cast<unsigned char*> (dst);
    int64_t done = 0;
    while (done < frames)
    {
        const int64_t wanted = std::min (framesPerPass, frames - done);
        // A negative result gives up the whole call with -1, even when earlier passes have already
        // filled part of dst.
        const int64_t got = readBytes (buffer, wanted * frameBytes);
        if (got < 0)
            return -1;
        // A partial frame at the end of the data is dropped.
        const int64_t gotFrames = got / frameBytes;
        // The offset counts output bytes, not file bytes: after 100 stereo frames of 4-byte
        // samples it is 800.
        convert (buffer, out + done * channels * outSampleBytes, gotFrames * channels);
        done += gotFrames;
        // A short pass is taken as the end of the data; the caller sees it as a return value below
        // frames.
        if (gotFrames < wanted)
            break;
    }
    return done;
}

bool AFileIn::checkChunk (const ChunkRecord& chunk)
{
    // Steps back over the header to name its position: id and size take 8 bytes, and a container
    // has 4 more for its form type.
    const int64_t headerStart = chunk.dataStart - (chunk.isContainer() ? 12 : 8);
    for (int i = 0; i < 4; ++i)
    {
        const auto c = (unsigned char) chunk.id[i];
        if (c < 0x20 || c > 0x7e)
        {
            setErrorTextF ("Invalid chunk id at byte %lld (an odd-sized chunk without its pad byte?)",
                           (long long) headerStart);
            return false;
        }
    }
    const int64_t slack = chunk.isContainer() ? 1 : 0;
    // A negative fileLength turns this check off. In a file of 1000 bytes a container may end at
    // 1001, any other chunk at 1000 at most.
    if (fileLength >= 0 && chunk.dataEnd() > fileLength + slack)
    {
        setErrorTextF ("Chunk '%.4s' (%lu bytes at byte %lld) runs past the end of the file (%lld bytes)",
                       chunk.id, (unsigned long) chunk.size, (long long) headerStart, (long long) fileLength);
        return false;
    }
    return true;
}

bool AFileIn::seekTarget (int64_t frame, int whence, int64_t currentFrame, int64_t total, int64_t& target)
{
    // Offsets beyond any real file are clamped first so the sums below cannot overflow.
    constexpr int64_t limit = int64_t { 1 } << 40;
    frame = std::max (-limit, std::min (frame, limit));
    switch (whence)
    {
        case seekFromStart: target = frame; break;
        case seekFromCurrent: target = currentFrame + frame; break;
        // Counts backwards from the end, unlike fseek: frame 100 of a total of 1000 gives 900.
        case seekFromEnd: target = total - frame; break;
        default: return false;
    }
    // Seeking outside the data is no error but stops at its edge: from frame 50, a step of -80
    // lands on 0.
    target = std::max<int64_t> (0, std::min (target, total));
    return true;
}

//==============================================================================
AFileIn* newAFileIn (int type)
{
    AFileIn* reader = nullptr;
    // Every type other than AIFF, kvSoundFileOther included, gets the wave reader. The caller owns
    // the result.
    if (type == kvSoundFileAiff)
        reader = new (std::nothrow) AiffFileIn();
    else
        reader = new (std::nothrow) WaveNativeFileIn();

    if (reader != nullptr && ! reader->hasBuffer())
    {
        delete reader;
        return nullptr;
    }
    return reader;
}

namespace
{
// Rounds half away from zero in double (exact for every float), then clips to +-bound.
double roundClip (float x, double bound)
{
    // NaN has to go first, because converting it to an integer is undefined.
    if (std::isnan (x))
        return 0.0;
    // In float, 0.49999997 + 0.5 would already round up to 1; in double it stays below and
    // truncates to 0. 2.5 gives 3 and -2.5 gives -3.
    const double r = x >= 0.0f ? std::trunc ((double) x + 0.5) : std::trunc ((double) x - 0.5);
    return std::max (-bound, std::min (r, bound));
}
} // namespace

int32_t roundClipInt32 (float x)
{
    // The bound is exact in double but not in float, where it would become 2147483648 and overflow
    // the cast.
    return (int32_t) roundClip (x, 2147483647.0);
}

int16_t roundClipInt16 (float x)
{
    // The range is symmetric: 40000 gives 32767 and -40000 gives -32767, so -32768 is never
    // returned.
    return (int16_t) roundClip (x, 32767.0);
}

int8_t roundClipInt8 (float x)
{
    return (int8_t) roundClip (x, 127.0);
}
