#pragma once
// Chunk-structured files read through stdio. Two twin layers: IFF (big-endian sizes,
// container "FORM") for AIFF and RIFF (little-endian sizes, container "RIFF") for WAVE.
// A chunk is a four-character id, a 32-bit size and its data, padded to an even length; a
// container carries a four-character form type after its size. The RIFF layer can also read
// a stream that cannot seek (a pipe or the standard input): it then only moves forward.
// Otherwise only a regular file is opened (after links): a named pipe or a device is refused
// without waiting, and the open says why.
// Every operation returns an error code (0 on success) that the error-text function names.
//
// The layers trust no size: a size only ever moves the file position (never sizes memory),
// and skipping always moves forward, so walking any bytes ends.

#include <cstdint>
#include <cstdio>
#include <string>

struct ByteOrderOps;

/** One chunk being read. */
struct ChunkRecord
{
    static constexpr int32_t containerFlag = 2;

    char id[4];
    uint32_t size;      // data bytes without the pad byte; for a container as stored (form type included)
    char formType[4];   // containers only
    int64_t dataStart;  // file offset after the header (after the form type for a container)
    int32_t flags;      // containerFlag

    bool isContainer() const { return (flags & containerFlag) != 0; }
    /** Offset just after the data, without the pad byte. */
    int64_t dataEnd() const { return dataStart + (int64_t) size - (isContainer() ? 4 : 0); }
    /** Offset of the next chunk: after the data and its pad byte, never before dataStart. */
    int64_t nextChunkStart() const;
};

/** Match flags of the find functions; with none any chunk matches. */
enum ChunkMatch : int32_t
{
    chunkMatchAny = 0,
    chunkMatchId = 1,       // the wanted record's id, all four characters
    chunkMatchFormType = 2  // a container with the wanted record's formType
};

/** Open modes (bit values). */
enum ChunkFileMode : int32_t
{
    chunkModeRead = 1,
    chunkModeStream = 4 // RIFF only: never seek
};

enum IffError : int32_t
{
    iffOk = 0,
    iffErrFileNotFound = 257,
    iffErrOutOfMemory,
    iffErrCantOpen,
    iffErrCantClose,
    iffErrCantRead,
    iffErrCantWrite,
    iffErrCantSeek,
    iffErrCantExpand,
    iffErrChunkNotFound,
    iffErrUnbuffered,
    iffErrPathNotFound,
    iffErrAccessDenied,
    iffErrSharingViolation,
    iffErrNetwork,
    iffErrTooManyFiles,
    iffErrInvalidFile // 272
};

enum RiffError : int32_t
{
    riffOk = 0,
    riffErrFileNotFound = 33,
    riffErrOutOfMemory,
    riffErrCantOpen,
    riffErrCantClose,
    riffErrCantRead,
    riffErrCantWrite,
    riffErrCantSeek,
    riffErrCantExpand,
    riffErrChunkNotFound,
    riffErrUnbuffered,
    riffErrPathNotFound,
    riffErrAccessDenied,
    riffErrSharingViolation,
    riffErrNetwork,
    riffErrTooManyFiles,
    riffErrInvalidFile // 48
};

//==============================================================================
struct IffChunkFile
{
    FILE* file;
    int32_t mode;       // chunkModeRead
    ByteOrderOps* ops;  // owned
};

/** Opens path for reading ("rb") when it is a regular file; null with *error (when error is not
    null) set on failure, and with why (when given) set to the reason in words when the system
    or the kind of file gave one. */
IffChunkFile* iffOpen (const char* path, int32_t* error, int32_t mode, std::string* why = nullptr);
/** Closes the file and frees the record in every case; iffErrCantClose when fclose failed. */
int32_t iffClose (IffChunkFile* file);
/** Moves to the start of the chunk after this one. */
int32_t iffEndChunk (IffChunkFile* file, const ChunkRecord* chunk);
/** From the current position, the first chunk that matches (see ChunkMatch) inside parent
    (null: anywhere). On success the position is just after the found chunk's header. */
int32_t iffFindChunk (IffChunkFile* file, ChunkRecord* chunk, const ChunkRecord* parent, int32_t match);
const char* iffErrorText (int32_t code);
/** Bytes read, 0 at the end of the file or on an error (ferror tells which). */
int64_t iffRead (IffChunkFile* file, void* dst, int64_t numBytes);
/** The file position, -1 when it cannot be had. */
int64_t iffTell (IffChunkFile* file);
int32_t iffSeek (IffChunkFile* file, int64_t offset);
/** Length of the file in bytes, -1 when it cannot be had; the position is kept. */
int64_t iffFileLength (IffChunkFile* file);

//==============================================================================
struct RiffChunkFile
{
    FILE* file;
    int32_t mode;       // chunkModeRead, chunkModeStream
    ByteOrderOps* ops;  // owned
    int64_t position;   // bytes read through the layer: the file position in stream mode
    bool ownsFile;      // false for the standard input, which is left open

    bool isStream() const { return (mode & chunkModeStream) != 0; }
};

/** Opens path for reading ("rb") when mode has chunkModeRead (else null). "-" and "stdin"
    select the standard input in binary mode. Without chunkModeStream only a regular file is
    opened; a stream may be anything its caller chose to wait on. Null with *error set on
    failure, and why as for iffOpen. */
RiffChunkFile* riffOpen (const char* path, int32_t* error, int32_t mode, std::string* why = nullptr);
int32_t riffClose (RiffChunkFile* file);
/** Moves to the start of the chunk after this one; a stream reads up to it (and cannot skip
    a chunk of size 0, whose real length is unknown). */
int32_t riffEndChunk (RiffChunkFile* file, const ChunkRecord* chunk);
/** As iffFindChunk; on a stream the parent is not checked and a chunk that does not match
    ends the search. */
int32_t riffFindChunk (RiffChunkFile* file, ChunkRecord* chunk, const ChunkRecord* parent, int32_t match);
const char* riffErrorText (int32_t code);
/** Moves forward to the absolute offset by reading. */
int32_t riffSkipTo (RiffChunkFile* file, int64_t offset);
int64_t riffRead (RiffChunkFile* file, void* dst, int64_t numBytes);
/** position on a stream, else the file position; -1 when it cannot be had. */
int64_t riffTell (RiffChunkFile* file);
/** riffErrCantSeek on a stream. */
int32_t riffSeek (RiffChunkFile* file, int64_t offset);
/** -1 on a stream or when the length cannot be had; the position is kept. */
int64_t riffFileLength (RiffChunkFile* file);
