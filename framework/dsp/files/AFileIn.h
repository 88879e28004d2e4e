#pragma once
// Readers of uncompressed sound files (AIFF and WAVE) through C stdio. A reader hands out
// interleaved frames as 16-bit, 32-bit or float samples whatever the width stored in the
// file, and keeps the text of its last error.
//
// Typical use:
//     AFileIn* in = newAFileIn (getSoundFileType (path));   // KvUtils.h; null without memory
//     KvResult r = in->openFile (path);                      // or: if (! in->open (path)) in->errorText()
//     int channels = in->numChannels(), rate = in->sampleRate();
//     float frames[256 * AFileIn::maxChannels];
//     for (int64_t n; (n = in->readFloat (frames, 256)) > 0;) { ... n frames ... }
//     delete in;                                             // closes
//
// Nothing in a file is trusted: an open that succeeds guarantees 1 to maxChannels channels,
// a sample rate of 1 to maxSampleRate Hz, a supported sample layout and sample data that lies
// inside the file. Reads never go past the sample data. No header value sizes memory except
// readChunk's copy, which is limited by the length of the file.
//
// A reader belongs to one thread at a time. Not for the audio thread (file I/O).

#include "KvResult.h"

#include <cstdint>

struct ChunkRecord;

class AFileIn
{
public:
    static constexpr int32_t defaultBufferSize = 2048;
    static constexpr int32_t errorTextSize = 128;
    static constexpr int32_t maxChannels = 8;
    /** Rates above this are refused: nothing audio-like runs faster, and callers size
        analysis buffers from the rate. */
    static constexpr int32_t maxSampleRate = 10000000;

    /** seek origins */
    enum { seekFromStart = 0, seekFromCurrent = 1, seekFromEnd = 2 };

    /** Implementations close the file first. */
    virtual ~AFileIn();

    virtual bool isOpen() const;
    /** 1 WAVE, 2 AIFF (the KvSoundFileType codes). */
    virtual int fileType() const;
    /** Keeps at most errorTextSize - 1 characters. */
    virtual void setErrorText (const char* text);
    /** The last error; empty when none happened since construction or the last open. */
    virtual const char* errorText() const;
    virtual void emptyHook();
    /** Set before open: read a WAVE file (or "-" / "stdin") as a stream that never seeks. */
    virtual void setStreaming (bool flag);

    /** Opens and checks the file; positions at frame 0. On failure the reader is closed and
        errorText names the problem. An open reader is closed first. */
    virtual bool open (const char* path) = 0;
    virtual int64_t numFrames() const { return frameCount; }
    virtual int numChannels() const { return channelCount; }
    /** As stored in the file (AIFF: 1 to 32, WAVE: 8, 16, 24 or 32). */
    virtual int bitsPerSample() const { return bitCount; }
    /** 0 for both formats. */
    virtual int formatVariant() const { return 0; }
    /** (bitsPerSample + 7) / 8 */
    virtual int bytesPerSample() const { return sampleBytes; }
    /** numChannels * bytesPerSample */
    virtual int bytesPerFrame() const { return frameBytes; }
    /** Hz (an AIFF rate with a fraction is truncated). */
    virtual int sampleRate() const { return rate; }
    /** Copies the content of the first chunk with the four-character id inside the file's
        container into new memory of length + 1 bytes (the last one 0) from the allocation
        hooks; the caller frees it with kvFree. The read position is kept. False (and
        data null) when the chunk is absent, runs past the end of the file, cannot be read or
        the file is a stream. */
    virtual bool readChunk (const char* id, char** data, int64_t* length);

    /** Raw sample bytes, never past the end of the sample data (a stream whose data size is 0
        reads to its end); the count read (0 at the end), -1 on an error. */
    virtual int64_t readBytes (void* dst, int64_t numBytes);
    /** Interleaved frames. Integers are placed in the top bits with their sign (a narrower
        result drops low bits); floats scale to about +-1. The frames delivered (fewer at the
        end of the data, 0 once there), -1 on an error. Any count, 0 included. */
    virtual int64_t readShort (int16_t* dst, int64_t frames) = 0;
    virtual int64_t readInt (int32_t* dst, int64_t frames) = 0;
    virtual int64_t readFloat (float* dst, int64_t frames) = 0;

    /** Moves to frame (seekFromStart), to the current frame + frame (seekFromCurrent) or to
        numFrames - frame (seekFromEnd), clamped to [0, numFrames]. On a stream only tell
        changes. */
    virtual bool seek (int64_t frame, int whence);
    /** The frame set by the last seek (0 after open; reading does not move it). */
    virtual int64_t tell() const { return curFrame; }
    /** True also when nothing was open. */
    virtual bool close() = 0;

    /** open as a result: success, or failure with errorText as its message. */
    KvResult openFile (const char* path);

    AFileIn (const AFileIn&) = delete;
    AFileIn& operator= (const AFileIn&) = delete;

protected:
    /** type: 1 WAVE, 2 AIFF. Check hasBuffer() after construction. */
    explicit AFileIn (int32_t type);

    bool hasBuffer() const { return buffer != nullptr; }
    /** Clears the format and data fields to their closed state. */
    void resetFormat();
    /** Closes, keeping the error text that caused the failure; always false. */
    bool failOpen();
    /** printf into errorText. */
    void setErrorTextF (const char* format, ...)
#if defined(__GNUC__)
        __attribute__ ((format (printf, 2, 3)))
#endif
        ;

    /** Converts count samples stored in the file's layout at src to dst. */
    using SampleConverter = void (*) (const unsigned char* src, void* dst, int64_t count);

    /** The conversion loop shared by the read functions: whole frames through the buffer with
        readBytes, convert writes outSampleBytes per sample. */
    int64_t readConverted (void* dst, int64_t frames, int outSampleBytes, SampleConverter convert);
    /** readConverted for an open reader that has a converter; without one (a sample layout
        with no conversion) sets noConverterText and gives -1. */
    int64_t readChecked (void* dst, int64_t frames, int outSampleBytes, SampleConverter convert,
                         const char* noConverterText);

    // The chunk layer under the reader (IFF or RIFF): what the shared chunk, sample and seek
    // code needs of it.
    /** The file position, -1 when it cannot be had. */
    virtual int64_t layerTell() = 0;
    virtual bool layerSeek (int64_t offset) = 0;
    /** Bytes read, fewer at the end of the file or on an error (layerFailed tells which). */
    virtual int64_t layerRead (void* dst, int64_t numBytes) = 0;
    virtual bool layerFailed() = 0;
    /** From the current position, the first matching chunk inside parent (null: anywhere). */
    virtual bool layerFindChunk (ChunkRecord& chunk, const ChunkRecord* parent, int32_t match) = 0;
    /** A stream only moves forward. */
    virtual bool layerIsStream() { return false; }
    /** Finds the file's container from the current position (AIFF: from the start);
        sets the error text. */
    virtual bool findForm (ChunkRecord& form) = 0;

    /** Checks a chunk met while walking the container: a readable id (a misread odd-sized
        chunk without its pad byte shows here) and, when the file length is known, data that
        ends inside the file (a container may miss its final pad byte). Sets the error text. */
    bool checkChunk (const ChunkRecord& chunk);

    /** The clamped target of a seek; false for an unknown whence. currentFrame is used for
        seekFromCurrent. */
    static bool seekTarget (int64_t frame, int whence, int64_t currentFrame, int64_t total, int64_t& target);

    friend AFileIn* newAFileIn (int type);

    int32_t fileTypeCode;
    bool opened = false;
    int64_t dataLen = 0;     // bytes of sample data
    int64_t dataStart = 0;   // file offset of the first sample byte
    int64_t fileLength = -1; // bytes, -1 for a stream
    unsigned char* buffer = nullptr; // bufferSize bytes, from the allocation hooks
    int32_t bufferSize = defaultBufferSize;
    bool streaming = false;
    char errorMessage[errorTextSize];

    // Set by open from the checked header values.
    int32_t channelCount = 0;
    int32_t bitCount = 0;
    int32_t sampleBytes = 0;
    int32_t frameBytes = 0;
    int32_t rate = 0;
    int64_t frameCount = 0;
    int64_t curFrame = 0;
};

/** An AIFF reader for type 2, a WAVE reader for any other type; closed, with its 2048-byte
    buffer and empty error text. Null when memory could not be obtained. Delete when done. */
AFileIn* newAFileIn (int type);

/** x already scaled to the integer range, rounded half away from zero and clipped
    symmetrically to +-2147483647, +-32767 or +-127. NaN gives 0. */
int32_t roundClipInt32 (float x);
int16_t roundClipInt16 (float x);
int8_t roundClipInt8 (float x);
