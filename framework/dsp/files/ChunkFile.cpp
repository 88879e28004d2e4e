/*
 * Walks the chunks of IFF and RIFF files through C stdio. The two layers mirror each other and
 * share the header reader, the matching rule and the error table; they differ in container id,
 * size byte order and error codes. A find call reads headers from the current position, skips each
 * chunk that does not match and leaves the file at the first data byte of the one that does. Only
 * the RIFF layer handles streams: there the offset is counted in position by riffRead and
 * riffSkipTo, so all reading must go through them.
 */
#include "ChunkFile.h"

#include "ByteOrderOps.h"
#include "KvAlloc.h"
#include "KvPlatform.h"

#include <cstring>

#if defined(_WIN32)
 #include <fcntl.h>
 #include <io.h>
#endif

namespace
{
// 64-bit offsets everywhere: chunk sizes are unsigned 32-bit, so offsets pass 2 GiB.
int64_t fileTell (FILE* f)
{
#if defined(_WIN32)
    return (int64_t) _ftelli64 (f);
#else
    return (int64_t) ftello (f);
#endif
}

bool fileSeek (FILE* f, int64_t offset, int whence)
{
#if defined(_WIN32)
    return _fseeki64 (f, offset, whence) == 0;
#else
    return fseeko (f, (off_t) offset, whence) == 0;
#endif
}

// Measures by seeking to the end and back. If the way back fails the result is -1 even though the
// length was read, because the caller's position is lost.
int64_t fileLength (FILE* f)
{
    const int64_t here = fileTell (f);
    if (here < 0 || ! fileSeek (f, 0, SEEK_END))
        return -1;
    const int64_t length = fileTell (f);
    if (! fileSeek (f, here, SEEK_SET))
        return -1;
    return length;
}

int64_t fileRead (FILE* f, void* dst, int64_t numBytes)
{
    // A negative count would turn into a huge size_t in fread. A short result does not tell the
    // end of the file from an error.
    if (numBytes <= 0)
        return 0;
    return (int64_t) std::fread (dst, 1, (size_t) numBytes, f);
}

// Indexed by code minus the layer's first code, so the order of the texts is tied to the order of
// the error codes of both layers.
const char* const errorTexts[] = {
    "File not found", "Out of memory", "Can't open", "Can't close", "Can't read", "Can't write",
    "Can't seek", "Can't expand file", "Chunk not found", "Unbuffered", "Path not found",
    "Access denied", "Sharing violation", "Network error", "Too many files open", "invalid file"
};
constexpr int32_t numErrorTexts = (int32_t) (sizeof (errorTexts) / sizeof (errorTexts[0]));

const char* errorTextFrom (int32_t code, int32_t first, const char* unknown)
{
    const int32_t index = code - first;
    return index >= 0 && index < numErrorTexts ? errorTexts[index] : unknown;
}

// The form type test takes precedence when both bits are set, and only containers can pass it.
// With neither bit set any chunk matches.
bool matches (const ChunkRecord& found, const ChunkRecord& wanted, int32_t match)
{
    if ((match & chunkMatchFormType) != 0)
        return found.isContainer() && std::memcmp (found.formType, wanted.formType, 4) == 0;
    if ((match & chunkMatchId) != 0)
        return std::memcmp (found.id, wanted.id, 4) == 0;
    return true;
}

// Everything the twin layers share, bound to one layer's codes, container id and size order.
struct Layer
{
    const char* containerId;
    bool bigEndianSizes;
    int32_t errCantRead, errCantSeek, errNotFound, errInvalid;
};

constexpr Layer iffLayer { "FORM", true, iffErrCantRead, iffErrCantSeek, iffErrChunkNotFound, iffErrInvalidFile };
constexpr Layer riffLayer { "RIFF", false, riffErrCantRead, riffErrCantSeek, riffErrChunkNotFound, riffErrInvalidFile };

// Reads one chunk header at the current position into found; position is where the header
// starts and is advanced past it.
template <typename File, typename ReadFn>
int32_t readHeader (const Layer& layer, File* file, ReadFn read, int64_t& position, ChunkRecord& found)
{
    // Fewer than 8 bytes left in the file also ends up as the cannot-read code, so a caller
    // walking to the end of a file meets that code there.
    unsigned char header[8];
    if (read (file, header, 8) != 8)
        return layer.errCantRead;

    std::memset (&found, 0, sizeof (found));
    std::memcpy (found.id, header, 4);
    uint32_t size;
    std::memcpy (&size, header + 4, 4);
    if (layer.bigEndianSizes)
        file->ops->fromBig32InPlace (&size);
    else
        file->ops->fromLittle32InPlace (&size);
    found.size = size;
    position += 8;

    // A container's form type is read as part of its header, so a container at offset 0 has its
    // data at 12 and any other chunk at 8. After a match the next find therefore starts at the
    // first child.
    if (std::memcmp (found.id, layer.containerId, 4) == 0)
    {
        if (read (file, found.formType, 4) != 4)
            return layer.errCantRead;
        found.flags = ChunkRecord::containerFlag;
        position += 4;
    }
    found.dataStart = position;
    return 0;
}
} // namespace

// Odd-sized chunks are followed by a pad byte: with size 5 and data ending at 25 the next chunk
// starts at 26. The result is never below dataStart, so each skip in a find loop moves past the
// header just read and the loop cannot revisit it.
int64_t ChunkRecord::nextChunkStart() const
{
    const int64_t end = dataEnd() + (size & 1);
    return end > dataStart ? end : dataStart;
}

//==============================================================================
IffChunkFile* iffOpen (const char* path, int32_t* error, int32_t mode, std::string* why)
{
    auto fail = [error] (int32_t code) -> IffChunkFile* {
        if (error != nullptr)
            *error = code;
        return nullptr;
    };

    // Fails before anything is allocated. In the failures below, whatever was obtained so far is
    // freed before returning.
    if (path == nullptr || (mode & chunkModeRead) == 0)
        return fail (iffErrCantOpen);

    auto* file = static_cast<IffChunkFile*> (kvCalloc (sizeof (IffChunkFile)));
    if (file == nullptr)
        return fail (iffErrOutOfMemory);
    file->ops = newSwapByteOrderOps();
    if (file->ops == nullptr)
    {
        kvFree (file);
        return fail (iffErrOutOfMemory);
    }
    file->mode = mode;
    file->file = kv::openRegularFile (path, "rb", why);
    if (file->file == nullptr)
    {
        kvFree (file->ops);
        kvFree (file);
        return fail (iffErrCantOpen);
    }
    if (error != nullptr)
        *error = iffOk;
    return file;
}

int32_t iffClose (IffChunkFile* file)
{
    if (file == nullptr)
        return iffOk;
    // The memory is freed whether or not fclose succeeds, so the handle is invalid after this call
    // in either case.
    const bool closed = file->file == nullptr || std::fclose (file->file) == 0;
    kvFree (file->ops);
    kvFree (file);
    return closed ? iffOk : iffErrCantClose;
}

int32_t iffEndChunk (IffChunkFile* file, const ChunkRecord* chunk)
{
    return iffSeek (file, chunk->nextChunkStart());
}

// chunk carries the wanted id or form type in and the found record out; it stays unchanged on
// failure. A container that does not match is skipped whole, without a look at its children.
int32_t iffFindChunk (IffChunkFile* file, ChunkRecord* chunk, const ChunkRecord* parent, int32_t match)
{
    auto read = [] (IffChunkFile* f, void* dst, int64_t n) { return iffRead (f, dst, n); };
    for (;;)
    {
        int64_t position = iffTell (file);
        if (position < 0)
            return iffErrInvalidFile;
        // Tests where the next header would start, so a position left before the parent or at its
        // end gives not found instead of reading a neighbouring chunk.
        if (parent != nullptr && (position < parent->dataStart || position >= parent->dataEnd()))
            return iffErrChunkNotFound;

        ChunkRecord found;
        if (const int32_t err = readHeader (iffLayer, file, read, position, found))
            return err;
        if (matches (found, *chunk, match))
        {
            *chunk = found;
            return iffOk;
        }
        if (const int32_t err = iffEndChunk (file, &found))
            return err;
    }
}

const char* iffErrorText (int32_t code)
{
    return errorTextFrom (code, iffErrFileNotFound, "Unknown AIFF error");
}

int64_t iffRead (IffChunkFile* file, void* dst, int64_t numBytes)
{
    return fileRead (file->file, dst, numBytes);
}

int64_t iffTell (IffChunkFile* file)
{
    return fileTell (file->file);
}

// Offsets past the end of the file are normally accepted by stdio; the next header read then comes
// up short and ends the walk.
int32_t iffSeek (IffChunkFile* file, int64_t offset)
{
    return offset >= 0 && fileSeek (file->file, offset, SEEK_SET) ? iffOk : iffErrCantSeek;
}

int64_t iffFileLength (IffChunkFile* file)
{
    return fileLength (file->file);
}

//==============================================================================
RiffChunkFile* riffOpen (const char* path, int32_t* error, int32_t mode, std::string* why)
{
    auto fail = [error] (int32_t code) -> RiffChunkFile* {
        if (error != nullptr)
            *error = code;
        return nullptr;
    };

    if (path == nullptr || (mode & chunkModeRead) == 0)
        return fail (riffErrCantOpen);

    auto* file = static_cast<RiffChunkFile*> (kvCalloc (sizeof (RiffChunkFile)));
    if (file == nullptr)
        return fail (riffErrOutOfMemory);
    file->ops = newSwapByteOrderOps();
    if (file->ops == nullptr)
    {
        kvFree (file);
        return fail (riffErrOutOfMemory);
    }
    file->mode = mode;

    // These two names select standard input whatever the mode says.
    if (std::strcmp (path, "-") == 0 || std::strcmp (path, "stdin") == 0)
    {
        bool binary = true;
#if defined(_WIN32)
        // In text mode Windows would translate line ends and stop at a 0x1a byte, which corrupts
        // sample data.
        binary = _setmode (_fileno (stdin), _O_BINARY) != -1;
#endif
        if (! binary)
        {
            kvFree (file->ops);
            kvFree (file);
            return fail (riffErrCantOpen);
        }
        file->file = stdin;
        // Keeps riffClose from closing standard input, which belongs to the process.
        file->ownsFile = false;
    }
    else
    {
        const bool stream = (mode & chunkModeStream) != 0;
        // Plain fopen also accepts a named pipe, which suits reading forward only. why can receive
        // a text only on the other path.
        file->file = stream ? std::fopen (path, "rb") : kv::openRegularFile (path, "rb", why);
        if (file->file == nullptr)
        {
            kvFree (file->ops);
            kvFree (file);
            return fail (riffErrCantOpen);
        }
        file->ownsFile = true;
    }
    if (error != nullptr)
        *error = riffOk;
    return file;
}

int32_t riffClose (RiffChunkFile* file)
{
    if (file == nullptr)
        return riffOk;
    // A borrowed file counts as closed without calling fclose.
    const bool closed = file->file == nullptr || ! file->ownsFile || std::fclose (file->file) == 0;
    kvFree (file->ops);
    kvFree (file);
    return closed ? riffOk : riffErrCantClose;
}

int32_t riffEndChunk (RiffChunkFile* file, const ChunkRecord* chunk)
{
    if (! file->isStream())
        return riffSeek (file, chunk->nextChunkStart());
    // With a size of 0 a stream gives no hint where the chunk ends, and it cannot seek to look, so
    // the walk stops here.
    if (chunk->size == 0)
        return riffErrCantSeek;
    return riffSkipTo (file, chunk->nextChunkStart());
}

// On a file this works like iffFindChunk. On a stream the parent's range is not tested and just
// one header is read.
int32_t riffFindChunk (RiffChunkFile* file, ChunkRecord* chunk, const ChunkRecord* parent, int32_t match)
{
    auto read = [] (RiffChunkFile* f, void* dst, int64_t n) { return riffRead (f, dst, n); };
    const bool stream = file->isStream();
    for (;;)
    {
        int64_t position = riffTell (file);
        if (position < 0)
            return riffErrInvalidFile;
        if (parent != nullptr && ! stream && (position < parent->dataStart || position >= parent->dataEnd()))
            return riffErrChunkNotFound;

        ChunkRecord found;
        if (const int32_t err = readHeader (riffLayer, file, read, position, found))
            return err;
        if (matches (found, *chunk, match))
        {
            *chunk = found;
            return riffOk;
        }
        // The header is already consumed and chunk is left unchanged, so a second call would read
        // on from inside the data of the unmatched chunk. A caller that wants to step over chunks
        // itself has to ask for any chunk and use riffEndChunk.
        if (stream)
            return riffErrChunkNotFound;
        if (const int32_t err = riffEndChunk (file, &found))
            return err;
    }
}

const char* riffErrorText (int32_t code)
{
    return errorTextFrom (code, riffErrFileNotFound, "Unknown WAV error");
}

// Moves forward by reading byte by byte, as a stream allows nothing else. From position 44 to
// offset 50 it reads six bytes; an equal offset reads none and a smaller one is refused.
int32_t riffSkipTo (RiffChunkFile* file, int64_t offset)
{
    if (offset < file->position)
        return riffErrCantSeek;
    while (file->position < offset)
    {
        if (std::fgetc (file->file) == EOF)
            return riffErrCantRead;
        // Counted per byte, so position stays correct when the stream ends early.
        ++file->position;
    }
    return riffOk;
}

int64_t riffRead (RiffChunkFile* file, void* dst, int64_t numBytes)
{
    const int64_t got = fileRead (file->file, dst, numBytes);
    // Advances by what arrived, not by what was asked for, so a short read keeps riffTell right on
    // a stream.
    file->position += got;
    return got;
}

int64_t riffTell (RiffChunkFile* file)
{
    return file->isStream() ? file->position : fileTell (file->file);
}

int32_t riffSeek (RiffChunkFile* file, int64_t offset)
{
    // A stream is refused even when offset is its current position. position changes only once the
    // seek has succeeded.
    if (file->isStream() || offset < 0 || ! fileSeek (file->file, offset, SEEK_SET))
        return riffErrCantSeek;
    file->position = offset;
    return riffOk;
}

// Gives -1 for a stream, the same value as a failed measurement.
int64_t riffFileLength (RiffChunkFile* file)
{
    return file->isStream() ? -1 : fileLength (file->file);
}
