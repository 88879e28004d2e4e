#pragma once
// AIFF reader (form type "AIFF" only; AIFF-C and other forms are refused): signed big-endian
// integer samples of 1 to 32 bits in 1 to 4 bytes, 1 to 8 channels. Chunks may come in any
// order; chunks other than "COMM" and "SSND" are skipped.
//
// Float scaling of a sample x of its stored width: 1 byte x / 127, 2 bytes x / 32767,
// 3 bytes x * 2^8 / 2147483647, 4 bytes x / 2147483647.

#include "AFileIn.h"

struct IffChunkFile;

/** An 80-bit IEEE 754 extended number, big-endian (10 bytes). Exponent 32767 gives infinity. */
double readExtended80 (const unsigned char* bytes);

class AiffFileIn : public AFileIn
{
public:
    AiffFileIn();
    ~AiffFileIn() override;

    bool open (const char* path) override;
    int64_t readShort (int16_t* dst, int64_t frames) override;
    int64_t readInt (int32_t* dst, int64_t frames) override;
    int64_t readFloat (float* dst, int64_t frames) override;
    bool close() override;

    /** Finds the "AIFF" container from the start of the file and reads "COMM" and "SSND";
        the values are checked by open. */
    bool parseChunks();

private:
    IffChunkFile* iff = nullptr;

    // As read by parseChunks.
    uint32_t commFrames = 0;
    double commRate = 0.0;
    uint32_t soundDataSize = 0;   // "SSND" size
    uint32_t soundDataOffset = 0;

    void resetFormat();
    bool findForm (ChunkRecord& form) override;
    int64_t layerTell() override;
    bool layerSeek (int64_t offset) override;
    int64_t layerRead (void* dst, int64_t numBytes) override;
    bool layerFailed() override;
    bool layerFindChunk (ChunkRecord& chunk, const ChunkRecord* parent, int32_t match) override;
    SampleConverter converterFor (char outType) const; // 's', 'i' or 'f'
};
