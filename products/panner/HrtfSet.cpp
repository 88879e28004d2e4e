/*
 * Holds an HRTF set in memory, either zeroed from a given header or loaded from a coefficient file
 * and the info text beside it. Loading runs in a fixed order: the text is parsed and
 * range-checked, deriveGrid works out the counts from it, and the binary file must then match
 * those counts exactly. Most steps report trouble through fail, which stores a message and returns
 * false, so the first failure ends the chain. The coefficients are unscrambled if flagged, brought
 * to native byte order and checked value by value.
 */
#include "HrtfSet.h"

#include "ByteOrderOps.h"
#include "KvAlloc.h"
#include "KvPlatform.h"
#include "KvUtils.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace
{
// The extra byte is for the terminating zero that fgets writes.
constexpr int lineSize = HrtfFileLimits::maxInfoLineBytes + 1;
const char* const intFieldChars = "0123456789+-";

bool isLineBlank (char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/** One integer field: blanks, then a run of digits and signs converted as atol does (an
    inner sign ends the number). False when the line ends first or the run is empty. */
bool readIntField (NumberScanner& scanner, const char*& cursor, int32_t& value)
{
    while (isLineBlank (*cursor))
        ++cursor;
    const char* token = scanner.scanToken (cursor, intFieldChars);
    if (*token == 0)
        return false;
    // Values outside 32 bits are pinned to the nearest limit instead of wrapping round into a
    // plausible number: 3000000000 becomes 2147483647.
    const long long v = std::strtoll (token, nullptr, 10);
    value = v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : (int32_t) v);
    return true;
}

/** Reads up to count integers of a line into out; returns how many were read. */
int32_t readIntFields (const char* line, int32_t count, std::vector<int32_t>& out)
{
    // out must already hold count elements, because they are written by index. A short line gives
    // a smaller return value, which callers compare with count; further numbers on the line are
    // ignored.
    NumberScanner scanner;
    const char* cursor = line;
    int32_t n = 0;
    for (; n < count; ++n)
        if (! readIntField (scanner, cursor, out[(size_t) n]))
            break;
    return n;
}
} // namespace

//==============================================================================
HrtfInfo::HrtfInfo (int32_t f, int32_t rate, int32_t elevCount, int32_t aCount, int32_t bCount,
                    const int32_t* elevs, const int32_t* azims)
    : flags (f), sampRate (rate), numElev (elevCount), numACoeff (aCount), numBCoeff (bCount)
{
    // A negative count gives empty arrays instead of a huge size. Otherwise both pointers must
    // offer elevCount values.
    const size_t n = (size_t) (elevCount > 0 ? elevCount : 0);
    elevAngles.assign (elevs, elevs + n);
    numAzims.assign (azims, azims + n);
}

void HrtfInfo::setNumElev (int32_t n)
{
    numElev = n;
    // Rings that remain keep their values and added ones start at zero, so both arrays stay as
    // long as numElev says.
    const size_t count = (size_t) (n > 0 ? n : 0);
    elevAngles.resize (count, 0);
    numAzims.resize (count, 0);
}

std::string hrtfInfoPath (const std::string& coefficientPath)
{
    // The suffix goes after the full name, extension included: set.bin is described by
    // set.bin.txt.
    return coefficientPath + ".txt";
}

//==============================================================================
HrtfSet::HrtfSet (const HrtfInfo& header) : info (header)
{
    allocate();
}

void HrtfSet::deriveGrid()
{
    // One direction holds A and B coefficients for two ears: 128 B taps and no A coefficients make
    // 256 floats.
    numCoeffPerHrtf = 2 * (info.numACoeff + info.numBCoeff);
    numStoredAzims.assign ((size_t) (info.numElev > 0 ? info.numElev : 0), 0);
    numHrtf = 0;
    for (size_t r = 0; r < numStoredAzims.size(); ++r)
    {
        // A ring missing from numAzims counts as having no azimuths, which avoids reading past the
        // end of the array.
        const int32_t azims = r < info.numAzims.size() ? info.numAzims[r] : 0;
        // A symmetric ring keeps the azimuths from the front to the back on one side. Of 8 it
        // stores indices 0 to 4, and HrtfGridPos maps 5 to 7 onto 3 to 1; of 7 it stores 0 to 3.
        numStoredAzims[r] = info.isSymmetric() ? azims / 2 + 1 : azims;
        numHrtf += numStoredAzims[r];
    }
}

void HrtfSet::allocate()
{
    deriveGrid();
    // Both factors are widened before multiplying, so the product isn't formed in 32 bits.
    coeffs.assign ((size_t) numHrtf * (size_t) numCoeffPerHrtf, 0.0f);
    if (info.hasItd())
        itd.assign ((size_t) numHrtf, 0.0f);
    else
        itd.clear();
}

// Null arguments leave their part of the set as it was. The arrays passed in must hold numHrtf
// delays and coeffs.size() coefficients, and the sizes come from an earlier allocation.
void HrtfSet::setData (const char* name, const float* delays, const float* coefficients)
{
    if (name != nullptr)
        path = name;
    if (info.hasItd() && numHrtf > 0 && delays != nullptr)
        std::memcpy (itd.data(), delays, sizeof (float) * (size_t) numHrtf);
    if (coefficients != nullptr && ! coeffs.empty())
        std::memcpy (coeffs.data(), coefficients, sizeof (float) * coeffs.size());
}

bool HrtfSet::load (const char* filePath)
{
    path = filePath != nullptr ? filePath : "";
    // The order matters: readCoefficients takes its sizes from what readInfo has established, and
    // is skipped when that fails, so the first error message survives.
    return readInfo() && readCoefficients();
}

bool HrtfSet::fail (const char* format, ...)
{
    va_list args;
    va_start (args, format);
    char text[1024];
    // vsnprintf cuts the text to the buffer and still terminates it, so a long path shortens the
    // message and does no more.
    std::vsnprintf (text, sizeof (text), format, args);
    va_end (args);
    errorText = text;
    return false;
}

//==============================================================================
// Info text file

void HrtfSet::applyKeywordLine (const char* line)
{
    const char* p = line;
    while (*p == '%')
        ++p;
    while (*p == ' ' || *p == '\t')
        ++p;
    const char* keyStart = p;
    while (*p != 0 && *p != ' ' && *p != '\t' && *p != '\n' && *p != ':')
        ++p;
    const size_t keyLength = (size_t) (p - keyStart);
    // The length is tested as well, since strncmp over 11 characters alone would accept a longer
    // key that merely begins with displayName.
    if (keyLength != 11 || std::strncmp (keyStart, "displayName", 11) != 0)
        return;
    // Separators may be mixed freely, so "%% displayName: Large Head" and "%%displayName Large
    // Head" both give a name starting at "Large". Blanks inside the name are kept.
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == ':')
        ++p;
    displayName = p;
}

bool HrtfSet::readDataLine (FILE* file, char* line)
{
    while (std::fgets (line, lineSize, file) != nullptr)
    {
        // Only the first character decides. Lines starting with % are skipped, those with %% are
        // offered as keywords on the way, and an empty line counts as data.
        if (line[0] != '%')
            return true;
        if (line[1] == '%')
            applyKeywordLine (line);
    }
    return false;
}

bool HrtfSet::checkHeader (const std::string& infoPath, int32_t headerNumHrtf)
{
    (void) infoPath;
    const char* p = path.c_str();
    for (int32_t r = 0; r < info.numElev; ++r)
    {
        const int32_t elev = info.elevAngles[(size_t) r];
        // HrtfGridPos::setDirection stops at the first ring above the request, which finds the
        // nearest one only if the elevations strictly ascend.
        if (elev < -90 || elev > 90 || (r > 0 && elev <= info.elevAngles[(size_t) r - 1]))
            return fail ("Bad elevation %d in elevs(1,:) of '%s' (expected ascending -90..90)\n", elev, p);
        const int32_t azims = info.numAzims[(size_t) r];
        // At least one azimuth is required because angles are worked out by dividing by this
        // count.
        if (azims < 1 || azims > HrtfFileLimits::maxAzims)
            return fail ("Bad azimuth count %d in elevs(2,:) of '%s' (expected 1..%d)\n", azims, p,
                         HrtfFileLimits::maxAzims);
    }

    // Runs after the ring checks so that the totals are summed from counts already in range. The
    // header's own number of directions is then merely compared, never used as a size.
    deriveGrid();
    if (headerNumHrtf != numHrtf)
        return fail ("inconsistent number of hrtfs, header has %d, expected %d\n", headerNumHrtf, numHrtf);

    if (! HrtfFileLimits::fitsTotal (numHrtf, numCoeffPerHrtf))
        return fail ("HRTF data of '%s' too large (%lld floats, limit %lld)\n", p,
                     (long long) numHrtf * numCoeffPerHrtf, (long long) HrtfFileLimits::maxTotalFloats);
    return true;
}

bool HrtfSet::parseInfo (FILE* file)
{
    const char* p = path.c_str();
    char line[lineSize];

    if (! readDataLine (file, line))
        return fail ("Can't read info line of '%s'\n", p);

    static const char* const fieldNames[] = { "sampRate", "numElev", "numHrtf", "flags", "numBCoeff", "numACoeff" };
    // The fields stand in the order of fieldNames. The ring count stays in fields[1] until it has
    // passed its range check, because setNumElev sizes two arrays from it.
    int32_t fields[6] = {};
    {
        NumberScanner scanner;
        const char* cursor = line;
        for (int i = 0; i < 6; ++i)
            if (! readIntField (scanner, cursor, fields[i]))
                return fail ("Can't read %s from info of '%s'\n", fieldNames[i], p);
    }
    const int32_t headerNumHrtf = fields[2];
    info.sampRate = fields[0];
    info.flags = fields[3];
    info.numBCoeff = fields[4];
    info.numACoeff = fields[5];

    // Ranges first: nothing is sized from a header value that has not been checked.
    if (info.sampRate < HrtfFileLimits::minSampRate || info.sampRate > HrtfFileLimits::maxSampRate)
        return fail ("Bad sampRate %d in info of '%s' (expected %d..%d)\n", info.sampRate, p,
                     HrtfFileLimits::minSampRate, HrtfFileLimits::maxSampRate);
    if (fields[1] < 0 || fields[1] > HrtfFileLimits::maxNumElev)
        return fail ("Bad numElev %d in info of '%s' (expected 0..%d)\n", fields[1], p, HrtfFileLimits::maxNumElev);
    if (info.numBCoeff < 1 || info.numBCoeff > HrtfFileLimits::maxBCoeff)
        return fail ("Bad numBCoeff %d in info of '%s' (expected 1..%d)\n", info.numBCoeff, p,
                     HrtfFileLimits::maxBCoeff);
    if (info.numACoeff < 0 || info.numACoeff > HrtfFileLimits::maxACoeff)
        return fail ("Bad numACoeff %d in info of '%s' (expected 0..%d)\n", info.numACoeff, p,
                     HrtfFileLimits::maxACoeff);
    // The arrays must have their full length before the next two lines are parsed, since
    // readIntFields writes into them by index.
    info.setNumElev (fields[1]);

    if (! readDataLine (file, line))
        return fail ("Can't read elevs(1,:) line of '%s'\n", p);
    if (readIntFields (line, info.numElev, info.elevAngles) < info.numElev)
        return fail ("Can't parse elevs(1,:) line of '%s'\n", p);
    if (! readDataLine (file, line))
        return fail ("Can't read elevs(2,:) line of '%s'\n", p);
    if (readIntFields (line, info.numElev, info.numAzims) < info.numElev)
        return fail ("Can't parse elevs(2,:) line of '%s'\n", p);

    // Also sets numHrtf, which the delay loop below relies on.
    if (! checkHeader (hrtfInfoPath (path), headerNumHrtf))
        return false;

    // Drops delays left from an earlier load, so a set without them ends with an empty array.
    itd.clear();
    if (! info.hasItd())
        return true;

    // The delay array grows with the lines actually present, never ahead of them.
    const float maxItd = HrtfFileLimits::maxItdSamples (info.sampRate);
    NumberScanner scanner;
    for (int32_t i = 0; i < numHrtf; ++i)
    {
        if (! readDataLine (file, line))
            return fail ("Error reading ITD data in '%s'\n", p);
        const char* cursor = line;
        float value = 0.0f;
        // One delay is taken per data line, in flat direction order; whatever follows it on the
        // line is ignored.
        if (! scanner.scanFloat (cursor, value))
            return fail ("Error parsing ITD data in '%s'\n", p);
        if (! std::isfinite (value) || std::fabs (value) > maxItd)
            return fail ("ITD value %g out of range in '%s' (limit %g samples)\n", (double) value, p, (double) maxItd);
        itd.push_back (value);
    }
    return true;
}

bool HrtfSet::readInfo()
{
    const std::string infoPath = hrtfInfoPath (path);
    std::string why;
    FILE* file = kv::openRegularFile (infoPath.c_str(), "r", &why);
    if (file == nullptr)
        return fail ("Can't open '%s'%s\n", infoPath.c_str(), kv::refusalSuffix (infoPath.c_str(), why).c_str());
    // parseInfo returns from many places, so the file is opened and closed out here, where one
    // fclose covers them all.
    const bool ok = parseInfo (file);
    std::fclose (file);
    return ok;
}

//==============================================================================
// Coefficient file

bool HrtfSet::readCoefficients()
{
    std::string why;
    FILE* file = kv::openRegularFile (path.c_str(), "rb", &why);
    if (file == nullptr)
        return fail ("Can't open '%s'%s\n", path.c_str(), kv::refusalSuffix (path.c_str(), why).c_str());
    const bool ok = readCoefficientsFrom (file);
    std::fclose (file);
    return ok;
}

bool HrtfSet::readCoefficientsFrom (FILE* file)
{
    const char* p = path.c_str();
    // The header must have come through parseInfo (or be a trusted one) before its counts
    // size anything.
    if (info.numBCoeff < 1 || numCoeffPerHrtf != 2 * (info.numACoeff + info.numBCoeff)
        || ! HrtfFileLimits::fitsTotal (numHrtf, numCoeffPerHrtf))
        return fail ("No valid header for '%s'\n", p);

    // The length is taken by seeking to the end, then the position is put back so that reading
    // starts at the first word.
    if (std::fseek (file, 0, SEEK_END) != 0)
        return fail ("Can't seek to end of '%s'\n", p);
    const long length = std::ftell (file);
    if (length < 0 || std::fseek (file, 0, SEEK_SET) != 0)
        return fail ("Can't seek to start of '%s'\n", p);

    const long count = (long) numHrtf * (long) numCoeffPerHrtf;
    // The file holds nothing but 4-byte floats: 710 directions of 256 coefficients are 181760
    // floats, so 727040 bytes are expected. A longer or shorter file doesn't belong to this
    // header.
    const long expectedBytes = 4 * count;
    if (length != expectedBytes)
        return fail ("File '%s' is wrong size (%ld bytes, expected %ld)\n", p, length, expectedBytes);

    coeffs.assign ((size_t) count, 0.0f);
    // An empty set skips the read and counts as complete with 0 floats.
    const size_t got = count > 0 ? std::fread (coeffs.data(), 4, (size_t) count, file) : 0;
    if ((long) got != count)
    {
        coeffs.clear();
        return fail ("Error reading file '%s', (read %ld floats, expected %ld)\n", p, (long) got, count);
    }

    // Raw words as stored: the scrambler works on the big-endian patterns, so its word is
    // brought into the same byte order before the exclusive-or.
    ByteOrderOps* ops = newSwapByteOrderOps();
    if (ops == nullptr)
    {
        coeffs.clear();
        return fail ("Out of memory reading '%s'\n", p);
    }
    if ((info.flags & HrtfInfo::encrypted) != 0)
    {
        HrtfScrambler scrambler;
        for (long i = 0; i < count; ++i)
        {
            // The bits travel through an integer with memcpy, because at this point the stored
            // pattern isn't yet a meaningful float. next() is called once per word, so the words
            // have to be handled in file order from the first.
            uint32_t word;
            std::memcpy (&word, &coeffs[(size_t) i], 4);
            word ^= ops->fromBig32 (scrambler.next());
            std::memcpy (&coeffs[(size_t) i], &word, 4);
        }
    }
    // Must follow the exclusive-or, which works on the stored byte order, and precede the checks
    // below, which need native floats.
    ops->fromBig32Array (coeffs.data(), count);
    kvFree (ops);

    for (long i = 0; i < count; ++i)
    {
        const float c = coeffs[(size_t) i];
        // Tested before the magnitude, since a comparison with NaN is false and the range test
        // alone would let it through.
        if (! std::isfinite (c))
        {
            coeffs.clear();
            return fail ("Coefficient %ld of '%s' is not a finite number\n", i, p);
        }
        if (std::fabs (c) > HrtfFileLimits::maxCoeffMagnitude)
        {
            // Emptying the array on failure keeps a partly checked set from being left behind as
            // if it were loaded.
            coeffs.clear();
            return fail ("Coefficient %ld of '%s' is out of range (%g, limit %g)\n", i, p, (double) c,
                         (double) HrtfFileLimits::maxCoeffMagnitude);
        }
    }
    return true;
}
