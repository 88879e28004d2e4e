#pragma once
// An HRTF set: the table of head-related filter pairs (and interaural delays) from which the
// binaural synthesis renders a source. HrtfInfo is the header that fixes the geometry;
// HrtfSet adds the derived direction grid, the data, and the reader of user file pairs.
//
// Directions are numbered ring by ring (ascending elevation) and, within a ring, by stored
// azimuth index k (azimuth k * 360 / numAzims, growing toward the listener's right). A
// symmetric set stores only 0..180 degrees of each ring; the other half is read mirrored
// (ears exchanged, delay negated). Each direction holds the left ear's block of
// numBCoeff FIR taps and numACoeff unread values, then the right ear's.
//
// A set is complete before anybody else sees it and never changes afterwards, so readers on
// the audio thread take no lock.
//
// User file pair (outside input): "<path>.txt" holds the header and the delays as text, <path>
// the coefficients as big-endian 32-bit floats, optionally scrambled. Every header value is
// range-checked before anything is sized from it, the coefficient array is sized only once
// the file's length matches the header, and every coefficient must be finite and within
// maxCoeffMagnitude (HrtfFileLimits.h); a refused pair leaves a message in errorText. Both
// files are read only as regular files (after links), so every read ends: a named pipe or a
// device in a set folder is refused at once, with its kind in the message.

#include "HrtfFileLimits.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct HrtfInfo
{
    static constexpr int32_t symmetric = 0x1;
    static constexpr int32_t ITD_extracted = 0x2;
    static constexpr int32_t encrypted = 0x8;

    int32_t flags = 0;
    int32_t sampRate = 0;
    int32_t numElev = 0;
    int32_t numACoeff = 0;
    int32_t numBCoeff = 0;
    std::vector<int32_t> elevAngles; // numElev, ascending, whole degrees
    std::vector<int32_t> numAzims;   // numElev, azimuths around the full circle

    HrtfInfo() = default;
    HrtfInfo (int32_t flags, int32_t sampRate, int32_t numElev, int32_t numACoeff, int32_t numBCoeff,
              const int32_t* elevAngles, const int32_t* numAzims);

    void setNumElev (int32_t n);
    bool isSymmetric() const { return (flags & symmetric) != 0; }
    bool hasItd() const { return (flags & ITD_extracted) != 0; }
};

/** The word stream that scrambles protected coefficient files: xorshift32 (shifts 13, 17, 5)
    from the seed below, one word per coefficient in file order. Each coefficient's big-endian
    32-bit pattern is combined with its word by exclusive-or; doing it again restores it. */
struct HrtfScrambler
{
    static constexpr uint32_t seed = 0x53563748u; // "SV7H"
    uint32_t state = seed;

    uint32_t next()
    {
        uint32_t x = state;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        state = x;
        return x;
    }
};

class HrtfSet
{
public:
    std::string path;            // coefficient file of a user set; the name of a built-in set
    HrtfInfo info;
    int32_t numHrtf = 0;         // stored directions
    int32_t numCoeffPerHrtf = 0; // 2 * (numACoeff + numBCoeff)
    std::vector<int32_t> numStoredAzims;
    std::vector<float> itd;      // numHrtf entries when ITD_extracted, else empty
    std::vector<float> coeffs;   // numHrtf * numCoeffPerHrtf
    std::string errorText;
    std::string displayName;

    HrtfSet() = default;
    /** Copies the header and allocates the grid; all data 0. */
    explicit HrtfSet (const HrtfInfo& header);

    /** Derives the grid from the header and sizes the data (for trusted headers). */
    void allocate();
    /** name (when given) becomes path; copies numHrtf delays (ITD_extracted sets) and
        numHrtf * numCoeffPerHrtf coefficients. */
    void setData (const char* name, const float* delays, const float* coefficients);

    /** path, then readInfo and (when it succeeds) readCoefficients. */
    bool load (const char* filePath);

    // User file pair. Each returns false with errorText set on failure.
    bool readInfo();
    bool parseInfo (FILE* file);
    /** The next data line into line (256 bytes), applying keyword lines on the way; false at
        the end of the file. */
    bool readDataLine (FILE* file, char* line);
    void applyKeywordLine (const char* line);
    bool readCoefficients();
    /** The coefficient reader on an open binary stream (readCoefficients opens path). */
    bool readCoefficientsFrom (FILE* file);

    /** Offset of direction flatIndex's left block in coeffs; the right block follows after
        numACoeff + numBCoeff values. */
    int64_t blockOffset (int32_t flatIndex) const { return (int64_t) flatIndex * numCoeffPerHrtf; }
    int32_t blockSize() const { return info.numACoeff + info.numBCoeff; }

private:
    /** numCoeffPerHrtf, numStoredAzims and numHrtf from the header; no data sized. */
    void deriveGrid();
    bool fail (const char* format, ...) __attribute__ ((format (printf, 2, 3)));
    bool checkHeader (const std::string& infoPath, int32_t headerNumHrtf);
};

/** "<coefficient file>.txt". */
std::string hrtfInfoPath (const std::string& coefficientPath);
