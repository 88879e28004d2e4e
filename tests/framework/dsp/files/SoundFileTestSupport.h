#pragma once
// Shared by the sound-file reader tests: the committed fixtures, the signal they hold (made
// by tools/data/make-soundfile-fixtures.sh), temporary files, and chunk files taken apart and
// put together again so a test can corrupt or rearrange a valid file.

#include "AFileIn.h"
#include "KvUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace kvtest
{
using Bytes = std::vector<uint8_t>;

inline std::string soundFixture (const char* name)
{
    return std::string (KV_SOUNDFILE_DATA_DIR) + "/" + name;
}

/** The fixture signal at depth bits (see the generator script), interleaved. */
inline std::vector<int64_t> fixtureSignal (int bits, int channels, int64_t frames)
{
    const int64_t half = int64_t { 1 } << (bits - 1);
    const int64_t special[5] = { -half, half - 1, 0, -1, 1 };
    std::vector<int64_t> values;
    int64_t x = 12345;
    for (int64_t f = 0, n = 0; f < frames; ++f)
    {
        for (int c = 0; c < channels; ++c, ++n)
        {
            x = (x * 48271) % 2147483647;
            if (f < 5)
                values.push_back (special[(f + c) % 5]);
            else if (bits == 32)
                values.push_back (2 * x - half + n % 2);
            else
                values.push_back ((x >> (31 - bits)) - half);
        }
    }
    return values;
}

inline Bytes readBytesOf (const std::string& path)
{
    Bytes bytes;
    if (FILE* f = std::fopen (path.c_str(), "rb"))
    {
        uint8_t block[4096];
        for (size_t n; (n = std::fread (block, 1, sizeof (block), f)) > 0;)
            bytes.insert (bytes.end(), block, block + n);
        std::fclose (f);
    }
    return bytes;
}

inline void writeBytesTo (const std::string& path, const Bytes& bytes)
{
    FILE* f = std::fopen (path.c_str(), "wb");
    ASSERT_NE (f, nullptr) << path;
    if (! bytes.empty())
    {
        ASSERT_EQ (std::fwrite (bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    std::fclose (f);
}

/** A directory of its own under /tmp, removed with everything in it. */
struct TempDir
{
    std::string path;

    TempDir()
    {
        char name[] = "/tmp/kvsoundfile-XXXXXX";
        if (mkdtemp (name) != nullptr)
            path = name;
    }
    ~TempDir()
    {
        std::error_code ignored;
        if (! path.empty())
            std::filesystem::remove_all (path, ignored);
    }
    std::string file (const std::string& name) const { return path + "/" + name; }
    /** Writes bytes to a file of that name and returns its path. */
    std::string write (const std::string& name, const Bytes& bytes) const
    {
        const std::string p = file (name);
        writeBytesTo (p, bytes);
        return p;
    }
};

/** The process's standard input reads bytes from a pipe while this lives. On the way out
    whatever stdio still buffers is drained, so the next user of stdin starts clean. */
struct ScopedStdinFrom
{
    int saved = -1;

    explicit ScopedStdinFrom (const Bytes& bytes)
    {
        int fds[2];
        if (pipe (fds) != 0)
            return;
        // Small inputs fit the pipe's buffer, so no writer thread is needed.
        EXPECT_EQ (write (fds[1], bytes.data(), bytes.size()), (ssize_t) bytes.size());
        close (fds[1]);
        saved = dup (0);
        dup2 (fds[0], 0);
        close (fds[0]);
        clearerr (stdin);
    }
    ~ScopedStdinFrom()
    {
        if (saved < 0)
            return;
        while (std::fgetc (stdin) != EOF)
        {
        }
        dup2 (saved, 0);
        close (saved);
        clearerr (stdin);
    }
    ScopedStdinFrom (const ScopedStdinFrom&) = delete;
    ScopedStdinFrom& operator= (const ScopedStdinFrom&) = delete;
};

//==============================================================================
inline uint32_t get32 (const Bytes& b, size_t at, bool big)
{
    return big ? (uint32_t) b[at] << 24 | (uint32_t) b[at + 1] << 16 | (uint32_t) b[at + 2] << 8 | b[at + 3]
               : (uint32_t) b[at + 3] << 24 | (uint32_t) b[at + 2] << 16 | (uint32_t) b[at + 1] << 8 | b[at];
}

inline void put32 (Bytes& b, size_t at, uint32_t v, bool big)
{
    for (int k = 0; k < 4; ++k)
        b[at + (size_t) k] = (uint8_t) (v >> (big ? 24 - 8 * k : 8 * k));
}

inline void put16 (Bytes& b, size_t at, uint16_t v, bool big)
{
    b[at] = (uint8_t) (big ? v >> 8 : v);
    b[at + 1] = (uint8_t) (big ? v : v >> 8);
}

/** One chunk inside a container; pad false leaves out the pad byte of an odd size. */
struct TestChunk
{
    std::string id;
    Bytes data;
    bool pad = true;
};

/** The chunks of a valid container file (FORM when big, else RIFF), in file order. */
inline std::vector<TestChunk> splitChunks (const Bytes& file, bool big)
{
    std::vector<TestChunk> chunks;
    size_t at = 12;
    while (at + 8 <= file.size())
    {
        TestChunk c;
        c.id.assign (reinterpret_cast<const char*> (&file[at]), 4);
        const size_t size = get32 (file, at + 4, big);
        if (at + 8 + size > file.size())
            break;
        c.data.assign (file.begin() + (long) at + 8, file.begin() + (long) (at + 8 + size));
        chunks.push_back (c);
        at += 8 + size + (size & 1);
    }
    return chunks;
}

/** A container file ("FORM" big-endian or "RIFF" little-endian) of the chunks, sizes correct. */
inline Bytes joinChunks (const std::vector<TestChunk>& chunks, bool big, const char* formType)
{
    Bytes file (12, 0);
    std::memcpy (file.data(), big ? "FORM" : "RIFF", 4);
    std::memcpy (file.data() + 8, formType, 4);
    for (const TestChunk& c : chunks)
    {
        const size_t at = file.size();
        file.resize (at + 8);
        std::memcpy (&file[at], c.id.data(), 4);
        put32 (file, at + 4, (uint32_t) c.data.size(), big);
        file.insert (file.end(), c.data.begin(), c.data.end());
        if ((c.data.size() & 1) != 0 && c.pad)
            file.push_back (0);
    }
    put32 (file, 4, (uint32_t) (file.size() - 8), big);
    return file;
}

/** Offset of the header of the first chunk with this id inside the container, or 0. */
inline size_t chunkOffset (const Bytes& file, const char* id, bool big)
{
    size_t at = 12;
    while (at + 8 <= file.size())
    {
        if (std::memcmp (&file[at], id, 4) == 0)
            return at;
        const size_t size = get32 (file, at + 4, big);
        at += 8 + size + (size & 1);
    }
    return 0;
}

//==============================================================================
struct ReaderDeleter
{
    void operator() (AFileIn* reader) const { delete reader; }
};
using ReaderPtr = std::unique_ptr<AFileIn, ReaderDeleter>;

/** A reader chosen by the path's extension, as callers do. */
inline ReaderPtr readerFor (const std::string& path)
{
    return ReaderPtr (newAFileIn (getSoundFileType (path.c_str())));
}

/** Every frame as int32 through readInt in calls of step frames. */
inline std::vector<int32_t> readAllInt (AFileIn& in, int64_t step)
{
    std::vector<int32_t> all, block ((size_t) (step * in.numChannels()));
    for (int64_t n; (n = in.readInt (block.data(), step)) > 0;)
        all.insert (all.end(), block.begin(), block.begin() + n * in.numChannels());
    return all;
}
} // namespace kvtest
