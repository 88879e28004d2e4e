/*
 * Holds what the sound file readers share: sample reads limited to the data section, frame
 * seeking, chunk lookup, conversion in passes and error texts. File access goes through the layer
 * calls, while dataStart, dataLen and frameBytes translate between frames and byte positions, so
 * these must be set before any read or seek. Converted reads fill the member buffer through
 * readBytes and pass it to a converter function. The end of the file builds readers by type and
 * rounds floats to integer samples.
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
#include <cstring>
#include <new>

AFileIn::AFileIn (int32_t type)
    : fileTypeCode (type)
{
    errorMessage[0] = 0;
    // A constructor cannot return failure, so newAFileIn checks for a missing buffer afterwards.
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

bool AFileIn::readChunk (const char* id, char** data, int64_t* length)
{
    // The outputs are cleared before any check, so a failed call leaves null and 0 in whichever
    // were given.
    if (data != nullptr)
        *data = nullptr;
    if (length != nullptr)
        *length = 0;
    if (! opened)
    {
        setErrorText ("File not open");
        return false;
    }
    if (id == nullptr || data == nullptr || length == nullptr)
    {
        setErrorText ("Can't find chunk");
        return false;
    }

    const int64_t position = layerTell();
    // The search starts from the beginning of the file and must return to this position, which a
    // stream cannot do.
    if (layerIsStream() || position < 0 || ! layerSeek (0))
    {
        setErrorText ("Error seeking");
        return false;
    }

    // Runs the search, then puts the position back whatever happened.
    const bool found = [&] {
        ChunkRecord form;
        if (! findForm (form))
            return false;

        ChunkRecord chunk {};
        // Short ids are padded with spaces and long ones cut to four characters, so "fmt" finds
        // "fmt ".
        std::memset (chunk.id, ' ', 4);
        std::memcpy (chunk.id, id, std::min<size_t> (4, std::strlen (id)));
        if (! layerFindChunk (chunk, &form, chunkMatchId))
        {
            setErrorText ("Can't find chunk");
            return false;
        }
        // Checked before allocating, so a damaged size field cannot request memory for more bytes
        // than the file holds.
        if (chunk.dataEnd() > fileLength)
        {
            setErrorText ("Error reading");
            return false;
        }
        // The extra byte takes a terminating zero, so text chunks can be used as C strings; the
        // reported length leaves it out. On success the caller owns the copy.
        auto* copy = static_cast<char*> (kvMalloc ((size_t) chunk.size + 1));
        if (copy == nullptr)
        {
            setErrorText ("Out of memory");
            return false;
        }
        if (layerRead (copy, chunk.size) != (int64_t) chunk.size)
        {
            kvFree (copy);
            setErrorText ("Error reading");
            return false;
        }
        copy[chunk.size] = 0;
        *data = copy;
        *length = chunk.size;
        return true;
    }();

    // Without the old position the next sample read would start in the wrong place, so a failure
    // here also discards a chunk that was found.
    if (! layerSeek (position))
    {
        kvFree (*data);
        *data = nullptr;
        *length = 0;
        setErrorText ("Error seeking");
        return false;
    }
    return found;
}

int64_t AFileIn::readBytes (void* dst, int64_t numBytes)
{
    if (! opened)
    {
        setErrorText ("File not open");
        return -1;
    }
    if (numBytes <= 0)
        return 0;
    const int64_t position = layerTell();
    if (dst == nullptr || position < dataStart)
    {
        setErrorText ("Error reading samples");
        return -1;
    }

    // A stream whose data length is 0 has no known end, so it is read until the layer runs dry.
    const bool unlimited = layerIsStream() && dataLen == 0;
    // With dataStart 44 and dataLen 1000, position 1000 leaves 44 bytes; a position past the data
    // leaves 0. Chunks stored after the samples are thus not read as audio.
    const int64_t wanted = unlimited ? numBytes : std::min (numBytes, std::max<int64_t> (0, dataStart + dataLen - position));
    const int64_t got = layerRead (dst, wanted);
    // A short read without a layer failure is simply the end of the data, and the smaller count is
    // returned.
    if (got < wanted && layerFailed())
    {
        setErrorText ("Error reading samples");
        return -1;
    }
    return got;
}

bool AFileIn::seek (int64_t frame, int whence)
{
    if (! opened)
    {
        setErrorText ("File not open");
        return false;
    }
    int64_t current = 0;
    if (whence == seekFromCurrent)
    {
        const int64_t position = layerTell();
        if (position < 0)
        {
            setErrorText ("Error seeking");
            return false;
        }
        // Taken from the real file position, with a partly read frame rounded down.
        current = (position - dataStart) / frameBytes;
    }
    int64_t target;
    // With dataStart 44 and 4 bytes per frame, frame 10 lies at byte 84. curFrame changes only
    // once this has succeeded.
    if (! seekTarget (frame, whence, current, frameCount, target)
        || (! layerIsStream() && ! layerSeek (dataStart + target * frameBytes)))
    {
        setErrorText ("Error seeking");
        return false;
    }
    curFrame = target;
    return true;
}

void AFileIn::resetFormat()
{
    channelCount = bitCount = sampleBytes = frameBytes = rate = 0;
    frameCount = curFrame = 0;
    dataLen = dataStart = 0;
    // Minus one means the length is unknown, and checkChunk then skips its end-of-file test.
    fileLength = -1;
}

// The result is false in every case, so an open routine can return this call directly.
bool AFileIn::failOpen()
{
    // Keeps the message that brought us here, not a close error.
    char message[errorTextSize];
    kvCopyText (message, sizeof (message), errorText());
    close();
    setErrorText (message);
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
    // Longer messages are cut to the buffer. The arguments must not point into errorMessage, since
    // it is being overwritten.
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
    // Each pass holds whole frames only, so no frame is split between two passes.
    const int64_t framesPerPass = bufferSize / frameBytes; // open guarantees frameBytes <= 32
    auto* out = static_cast<unsigned char*> (dst);
    int64_t done = 0;
    while (done < frames)
    {
        const int64_t wanted = std::min (framesPerPass, frames - done);
        const int64_t got = readBytes (buffer, wanted * frameBytes);
        // An error discards the count of earlier passes, although dst may already be partly
        // filled.
        if (got < 0)
            return -1;
        // A partial frame at the end of the data is dropped.
        const int64_t gotFrames = got / frameBytes;
        // The offset is in output bytes: after 100 stereo frames of 16-bit output it is 100 * 2 *
        // 2 = 400.
        convert (buffer, out + done * channels * outSampleBytes, gotFrames * channels);
        done += gotFrames;
        if (gotFrames < wanted)
            break;
    }
    return done;
}

int64_t AFileIn::readChecked (void* dst, int64_t frames, int outSampleBytes, SampleConverter convert,
                              const char* noConverterText)
{
    // A closed file goes on to readConverted, so the caller hears that it is not open and not that
    // a converter is missing.
    if (opened && convert == nullptr)
    {
        setErrorText (noConverterText);
        return -1;
    }
    return readConverted (dst, frames, outSampleBytes, convert);
}

bool AFileIn::checkChunk (const ChunkRecord& chunk)
{
    // A container's data starts 12 bytes after its header begins, any other chunk's 8 bytes.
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
    // In a file of 1000 bytes a container may end at 1001, but any other chunk must end by 1000.
    const int64_t slack = chunk.isContainer() ? 1 : 0;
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
        // The offset counts backwards from the end: 10 with a total of 1000 gives frame 990.
        case seekFromEnd: target = total - frame; break;
        default: return false;
    }
    // Targets outside the file are moved to its nearest end and not refused. The total itself is
    // allowed, which places the next read at the end of the data.
    target = std::max<int64_t> (0, std::min (target, total));
    return true;
}

//==============================================================================
AFileIn* newAFileIn (int type)
{
    AFileIn* reader = nullptr;
    // Every type other than AIFF gets the WAVE reader, so an unrecognised file fails when it is
    // opened, not here.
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
    // NaN would pass through the rounding, and converting it to an integer is undefined.
    if (std::isnan (x))
        return 0.0;
    // 2.5 becomes 3 and -2.5 becomes -3. In float, 0.49999997 + 0.5 would round up to 1; in double
    // it stays below 1 and truncates to 0.
    const double r = x >= 0.0f ? std::trunc ((double) x + 0.5) : std::trunc ((double) x - 0.5);
    return std::max (-bound, std::min (r, bound));
}
} // namespace

int32_t roundClipInt32 (float x)
{
    // The bound is exact in double but not in float. Being symmetric, it never yields the most
    // negative integer.
    return (int32_t) roundClip (x, 2147483647.0);
}

int16_t roundClipInt16 (float x)
{
    // The input must already be scaled to the integer range: 40000 gives 32767 and -40000 gives
    // -32767.
    return (int16_t) roundClip (x, 32767.0);
}

int8_t roundClipInt8 (float x)
{
    return (int8_t) roundClip (x, 127.0);
}
