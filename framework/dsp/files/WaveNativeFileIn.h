#pragma once
// WAVE reader (RIFF form type "WAVE"): little-endian integer samples of 8 (unsigned, 128 is
// zero), 16, 24 or 32 bits, or 32-bit float samples; 1 to 8 channels. The "fmt " chunk may be
// the 16-byte form (or longer) or the extensible form with the integer PCM sub-format. Other
// chunks are skipped, in any order on a seekable file.
//
// With setStreaming the file (or "-" / "stdin", the standard input) is read strictly forward:
// "fmt " must come before "data", every chunk before "data" needs its real size, and a "data"
// size of 0 means "until the end of the stream".
//
// Float scaling of a sample x: 8 bits (x - 128) / 127, 16 bits x / 32767, 24 bits x / 2^23,
// 32-bit integers x / 2^31, float samples as stored.

#include "AFileIn.h"

struct RiffChunkFile;

class WaveNativeFileIn : public AFileIn
{
public:
    static constexpr int16_t formatPcm = 1;
    static constexpr int16_t formatFloat = 3;
    static constexpr int formatExtensible = 0xfffe;

    WaveNativeFileIn();
    ~WaveNativeFileIn() override;

    bool open (const char* path) override;
    int64_t readShort (int16_t* dst, int64_t frames) override;
    int64_t readInt (int32_t* dst, int64_t frames) override;
    int64_t readFloat (float* dst, int64_t frames) override;
    bool close() override;

    /** 1 integer PCM (also for the extensible PCM form), 3 float. */
    int16_t getFormatTag() const { return formatTag; }

    /** Finds the "WAVE" container and reads "fmt " and the place of "data"; the values are
        checked by open. */
    bool parseFmt();

private:
    RiffChunkFile* riff = nullptr;
    int16_t formatTag = 0;

    // As read by parseFmt.
    int32_t fmtTag = 0;
    uint32_t fmtRate = 0;

    void resetFormat();
    bool findForm (ChunkRecord& form) override;
    int64_t layerTell() override;
    bool layerSeek (int64_t offset) override;
    int64_t layerRead (void* dst, int64_t numBytes) override;
    bool layerFailed() override;
    bool layerIsStream() override;
    bool layerFindChunk (ChunkRecord& chunk, const ChunkRecord* parent, int32_t match) override;
    bool readFmt (const ChunkRecord& chunk);
    SampleConverter converterFor (char outType) const; // 's', 'i' or 'f'
};
