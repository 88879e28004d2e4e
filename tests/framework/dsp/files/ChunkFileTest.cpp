// The IFF and RIFF chunk layers: walking chunks with pad bytes, the bounds of a container,
// error codes and texts, the standard input, and memory from the allocation hooks.

#include "ChunkFile.h"
#include "KvAlloc.h"
#include "NonRegularFileSupport.h"
#include "SoundFileTestSupport.h"
#include "TestSupport.h"

#include <climits>
#include <fcntl.h>

using namespace kvtest;

namespace
{
// A FORM (or RIFF) holding "ODD " of three bytes (padded) and "SSND", followed by a
// top-level "TAIL" chunk outside the container.
Bytes containerWithTail (bool big)
{
    Bytes file = joinChunks ({ { "ODD ", Bytes { 1, 2, 3 } }, { "SSND", Bytes (10, 7) } }, big, big ? "AIFF" : "WAVE");
    const size_t tail = file.size();
    file.resize (tail + 12);
    std::memcpy (&file[tail], "TAIL", 4);
    put32 (file, tail + 4, 4, big);
    return file;
}

ChunkRecord wantedId (const char* id)
{
    ChunkRecord c {};
    std::memcpy (c.id, id, 4);
    return c;
}

ChunkRecord wantedForm (const char* formType)
{
    ChunkRecord c {};
    std::memcpy (c.formType, formType, 4);
    return c;
}
} // namespace

TEST (ChunkFileIff, FindSkipsOddChunksWithTheirPadAndStopsAtTheContainerEnd)
{
    TempDir dir;
    const std::string path = dir.write ("a.aiff", containerWithTail (true));
    int32_t err = -1;
    IffChunkFile* f = iffOpen (path.c_str(), &err, chunkModeRead);
    ASSERT_NE (f, nullptr);
    EXPECT_EQ (err, iffOk);

    ChunkRecord form = wantedForm ("AIFF");
    ASSERT_EQ (iffFindChunk (f, &form, nullptr, chunkMatchFormType), iffOk);
    EXPECT_TRUE (form.isContainer());
    EXPECT_EQ (std::memcmp (form.id, "FORM", 4), 0);
    EXPECT_EQ (form.dataStart, 12);
    EXPECT_EQ (form.size, 4u + 8 + 4 + 8 + 10);

    ChunkRecord sound = wantedId ("SSND");
    ASSERT_EQ (iffFindChunk (f, &sound, &form, chunkMatchId), iffOk);
    EXPECT_EQ (sound.dataStart, 12 + 12 + 8); // after "ODD " with its pad byte
    EXPECT_EQ (sound.size, 10u);
    EXPECT_FALSE (sound.isContainer());
    EXPECT_EQ (iffTell (f), sound.dataStart);

    // "TAIL" lies past the container: the search ends as not found, not as a read error.
    ASSERT_EQ (iffSeek (f, form.dataStart), iffOk);
    ChunkRecord tail = wantedId ("TAIL");
    EXPECT_EQ (iffFindChunk (f, &tail, &form, chunkMatchId), iffErrChunkNotFound);
    EXPECT_EQ (iffErrChunkNotFound, 265);

    // Without a parent the walk reaches the end of the file.
    ASSERT_EQ (iffSeek (f, form.dataStart), iffOk);
    ChunkRecord missing = wantedId ("MARK");
    EXPECT_EQ (iffFindChunk (f, &missing, nullptr, chunkMatchId), iffErrCantRead);

    EXPECT_EQ (iffClose (f), iffOk);
}

TEST (ChunkFileRiff, FindSkipsOddChunksWithTheirPadAndStopsAtTheContainerEnd)
{
    TempDir dir;
    const std::string path = dir.write ("a.wav", containerWithTail (false));
    RiffChunkFile* f = riffOpen (path.c_str(), nullptr, chunkModeRead);
    ASSERT_NE (f, nullptr);

    ChunkRecord form = wantedForm ("WAVE");
    ASSERT_EQ (riffFindChunk (f, &form, nullptr, chunkMatchFormType), riffOk);
    ChunkRecord sound = wantedId ("SSND");
    ASSERT_EQ (riffFindChunk (f, &sound, &form, chunkMatchId), riffOk);
    EXPECT_EQ (sound.dataStart, 32);

    // Any chunk matches without match flags; ending it moves past the pad byte.
    ASSERT_EQ (riffSeek (f, form.dataStart), riffOk);
    ChunkRecord any {};
    ASSERT_EQ (riffFindChunk (f, &any, &form, chunkMatchAny), riffOk);
    EXPECT_EQ (std::memcmp (any.id, "ODD ", 4), 0);
    ASSERT_EQ (riffEndChunk (f, &any), riffOk);
    EXPECT_EQ (riffTell (f), 24);

    ChunkRecord tail = wantedId ("TAIL");
    EXPECT_EQ (riffFindChunk (f, &tail, &form, chunkMatchId), riffErrChunkNotFound);
    EXPECT_EQ (riffErrChunkNotFound, 41);
    EXPECT_EQ (riffFileLength (f), (int64_t) containerWithTail (false).size());
    EXPECT_EQ (riffClose (f), riffOk);
}

TEST (ChunkFileRiff, StreamsMoveOnlyForward)
{
    TempDir dir;
    const std::string path = dir.write ("a.wav", containerWithTail (false));
    RiffChunkFile* f = riffOpen (path.c_str(), nullptr, chunkModeRead | chunkModeStream);
    ASSERT_NE (f, nullptr);
    EXPECT_EQ (riffFileLength (f), -1);
    EXPECT_EQ (riffSeek (f, 0), riffErrCantSeek);

    ChunkRecord form = wantedForm ("WAVE");
    ASSERT_EQ (riffFindChunk (f, &form, nullptr, chunkMatchFormType), riffOk);
    EXPECT_EQ (riffTell (f), 12);

    // A chunk that does not match ends the search on a stream.
    ChunkRecord sound = wantedId ("SSND");
    EXPECT_EQ (riffFindChunk (f, &sound, &form, chunkMatchId), riffErrChunkNotFound);
    EXPECT_EQ (riffTell (f), 20);

    ChunkRecord odd {};
    std::memcpy (odd.id, "ODD ", 4);
    odd.size = 3;
    odd.dataStart = 20;
    ASSERT_EQ (riffEndChunk (f, &odd), riffOk); // reads 3 bytes and the pad byte
    EXPECT_EQ (riffTell (f), 24);
    EXPECT_EQ (riffSkipTo (f, 20), riffErrCantSeek);

    ChunkRecord empty = odd;
    empty.size = 0;
    EXPECT_EQ (riffEndChunk (f, &empty), riffErrCantSeek); // a size of 0 cannot be skipped
    EXPECT_EQ (riffSkipTo (f, 1000), riffErrCantRead);     // past the end
    EXPECT_EQ (riffClose (f), riffOk);
}

TEST (ChunkFileRiff, DashAndStdinReadTheStandardInputButStdoutIsAFile)
{
    const Bytes bytes = containerWithTail (false);
    for (const char* path : { "-", "stdin" })
    {
        ScopedStdinFrom input (bytes);
        RiffChunkFile* f = riffOpen (path, nullptr, chunkModeRead | chunkModeStream);
        ASSERT_NE (f, nullptr) << path;
        EXPECT_EQ (f->file, stdin);
        ChunkRecord form = wantedForm ("WAVE");
        EXPECT_EQ (riffFindChunk (f, &form, nullptr, chunkMatchFormType), riffOk);
        EXPECT_EQ (riffClose (f), riffOk); // leaves the standard input open
        EXPECT_NE (fcntl (0, F_GETFD), -1);
    }

    // "stdout" has no special meaning: a file of that name in the working directory.
    TempDir dir;
    dir.write ("stdout", bytes);
    char cwd[PATH_MAX];
    ASSERT_NE (getcwd (cwd, sizeof (cwd)), nullptr);
    ASSERT_EQ (chdir (dir.path.c_str()), 0);
    RiffChunkFile* f = riffOpen ("stdout", nullptr, chunkModeRead);
    EXPECT_EQ (chdir (cwd), 0);
    ASSERT_NE (f, nullptr);
    EXPECT_NE (f->file, stdout);
    ChunkRecord form = wantedForm ("WAVE");
    EXPECT_EQ (riffFindChunk (f, &form, nullptr, chunkMatchFormType), riffOk);
    EXPECT_EQ (riffClose (f), riffOk);
}

TEST (ChunkFileOpen, FailuresReportTheirCode)
{
    int32_t err = 0;
    EXPECT_EQ (iffOpen ("/nonexistent/x.aiff", &err, chunkModeRead), nullptr);
    EXPECT_EQ (err, iffErrCantOpen);
    EXPECT_EQ (riffOpen ("/nonexistent/x.wav", &err, chunkModeRead), nullptr);
    EXPECT_EQ (err, riffErrCantOpen);
    EXPECT_EQ (riffOpen (soundFixture ("wav-8-mono-11025.wav").c_str(), &err, 0), nullptr); // no read bit
    EXPECT_EQ (riffOpen (nullptr, nullptr, chunkModeRead), nullptr);

    for (int failAt : { 1, 2 }) // the record, then its byte-order table
    {
        {
            ScopedCountingHooks hooks;
            hookCounts.failAt = failAt;
            EXPECT_EQ (iffOpen (soundFixture ("aiff-8-mono-8000.aiff").c_str(), &err, chunkModeRead), nullptr);
            EXPECT_EQ (err, iffErrOutOfMemory);
            EXPECT_EQ (hookCounts.frees, failAt - 1);
        }
        {
            ScopedCountingHooks hooks;
            hookCounts.failAt = failAt;
            EXPECT_EQ (riffOpen (soundFixture ("wav-8-mono-11025.wav").c_str(), &err, chunkModeRead), nullptr);
            EXPECT_EQ (err, riffErrOutOfMemory);
            EXPECT_EQ (hookCounts.frees, failAt - 1);
        }
    }
    {
        ScopedCountingHooks hooks;
        iffClose (iffOpen (soundFixture ("aiff-8-mono-8000.aiff").c_str(), nullptr, chunkModeRead));
        EXPECT_EQ (hookCounts.allocs, 2);
        EXPECT_EQ (hookCounts.frees, 2);
    }
}

TEST (ChunkFileOpen, PipesAndDevicesAreOpenedOnlyAsAStreamAskedFor)
{
    // A named pipe would hold the open until a writer came, a device reads without end: a
    // file is refused at once, with the reason, and frees what it took.
    TempDir dir;
    const NonRegularFiles others (dir.path);
    const char* const kinds[] = { "is a named pipe, not a regular file", "is a named pipe, not a regular file",
                                  "is a device, not a regular file", "is a folder, not a regular file" };
    for (size_t i = 0; i < others.all.size(); ++i)
    {
        SCOPED_TRACE (others.all[i].what);
        const char* path = others.all[i].path.c_str();
        ScopedCountingHooks hooks;
        int32_t iffErr = 0, riffErr = 0;
        std::string iffWhy, riffWhy;
        IffChunkFile* iff = nullptr;
        RiffChunkFile* riff = nullptr;
        others.withoutWaiting ([&] { iff = iffOpen (path, &iffErr, chunkModeRead, &iffWhy); });
        others.withoutWaiting ([&] { riff = riffOpen (path, &riffErr, chunkModeRead, &riffWhy); });
        EXPECT_EQ (iff, nullptr);
        EXPECT_EQ (riff, nullptr);
        EXPECT_EQ (iffErr, iffErrCantOpen);
        EXPECT_EQ (riffErr, riffErrCantOpen);
        EXPECT_EQ (iffWhy, kinds[i]);
        EXPECT_EQ (riffWhy, kinds[i]);
        iffClose (iff);
        riffClose (riff);
        EXPECT_EQ (hookCounts.allocs, hookCounts.frees);
    }
    // A stream is whatever its caller chose to read, a device included.
    RiffChunkFile* zero = riffOpen (others.all[2].path.c_str(), nullptr, chunkModeRead | chunkModeStream);
    ASSERT_NE (zero, nullptr);
    char bytes[4] = { 1, 1, 1, 1 };
    EXPECT_EQ (riffRead (zero, bytes, 4), 4);
    EXPECT_EQ (bytes[3], 0);
    EXPECT_EQ (riffClose (zero), riffOk);
}

TEST (ChunkFileOpen, ErrorTextsOfBothLayers)
{
    const char* texts[] = { "File not found", "Out of memory", "Can't open", "Can't close", "Can't read",
                            "Can't write", "Can't seek", "Can't expand file", "Chunk not found", "Unbuffered",
                            "Path not found", "Access denied", "Sharing violation", "Network error",
                            "Too many files open", "invalid file" };
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_STREQ (iffErrorText (257 + i), texts[i]);
        EXPECT_STREQ (riffErrorText (33 + i), texts[i]);
    }
    for (int code : { 0, 32, 49, 256, 273, -1 })
    {
        EXPECT_STREQ (iffErrorText (code), "Unknown AIFF error");
        EXPECT_STREQ (riffErrorText (code), "Unknown WAV error");
    }
    EXPECT_STREQ (iffErrorText (40), "Unknown AIFF error"); // the other layer's codes are unknown
    EXPECT_STREQ (riffErrorText (264), "Unknown WAV error");
}

TEST (ChunkFileRecord, NextChunkAlwaysMovesForward)
{
    ChunkRecord odd {};
    odd.size = 5;
    odd.dataStart = 100;
    EXPECT_EQ (odd.dataEnd(), 105);
    EXPECT_EQ (odd.nextChunkStart(), 106);

    ChunkRecord container {};
    container.flags = ChunkRecord::containerFlag;
    container.dataStart = 12;
    container.size = 20; // form type included
    EXPECT_EQ (container.dataEnd(), 28);
    container.size = 0; // a damaged container
    EXPECT_EQ (container.nextChunkStart(), 12);

    ChunkRecord huge {};
    huge.size = 0xffffffffu;
    huge.dataStart = 8;
    EXPECT_EQ (huge.nextChunkStart(), 8 + 0xffffffffLL + 1);
}
