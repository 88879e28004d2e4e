/*
 * Turns a spectrum record into text and back, and derives mean power and log-spaced dB curves from
 * it. The format field decides how data is understood: raw formats hold one value per bin, while
 * segments hold frequency and level pairs. Loading goes through one line parser that first
 * collects keywords, then numbers, and checks the lengths only at the end of the stream. Callers
 * should therefore look at the result before using a loaded record. Segment curves are resampled
 * to linear power before they are averaged, whereas the dB curve interpolates them directly.
 */
#include "SpectFile.h"

#include "FreqSegments.h"
#include "KvAlloc.h"
#include "KvPlatform.h"
#include "KvUtils.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int lineSize = 256;  // longer lines are read as several
constexpr int valueSize = 128; // a keyword's value keeps at most 127 characters
constexpr float floorDb = -160.0f;
constexpr int segmentPowerPoints = 513;

/** One line of prefix and "%g" of the value in the C locale: a file written under a
    decimal-comma locale must read back. */
void printNumberLine (FILE* f, const char* prefix, double value)
{
    // Six significant digits are kept, so 0.123456789 is stored as 0.123457. The conversion adds
    // no terminating zero, which is why the length goes to the print call as a precision.
    char text[64];
    const auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::general, 6);
    std::fprintf (f, "%s%.*s\n", prefix, (int) (result.ptr - text), text);
}

/** A parsed double as float; out-of-range magnitudes become infinities rather than undefined. */
float toFloat (double d)
{
    // NaN fails both comparisons and passes through the cast as NaN.
    if (d > FLT_MAX)
        return INFINITY;
    if (d < -FLT_MAX)
        return -INFINITY;
    return (float) d;
}

/** atoi without its overflow: the leading integer, clamped to the int range. */
int toInt (const char* text)
{
    // Text without leading digits gives 0, which readStream later reports as a missing fftLen.
    const long v = std::strtol (text, nullptr, 10);
    return (int) std::clamp (v, (long) INT_MIN, (long) INT_MAX);
}

/** Drops the line end: the LF and a CR before it. */
void stripLineEnd (char* line)
{
    // The LF has to go first, because the CR is only recognised as the last character: "12\r\n"
    // becomes "12\r", then "12".
    size_t n = std::strlen (line);
    if (n > 0 && line[n - 1] == '\n')
        line[--n] = 0;
    if (n > 0 && line[n - 1] == '\r')
        line[--n] = 0;
}

// An empty line counts as blank. The cast keeps bytes above 127 from reaching isspace as negative
// values, which would be undefined.
bool isBlankText (const char* text)
{
    for (; *text != 0; ++text)
        if (! std::isspace ((unsigned char) *text))
            return false;
    return true;
}

/** Log-frequency interpolation weight of f between a and b, limited to 0 .. 1 (0 for NaN). */
double logWeight (double f, double a, double b)
{
    // With a = 100 and b = 10000, f = 1000 gives 0.5. A lower edge of 0 Hz has no logarithm, so it
    // yields weight 0 and the caller stays on the lower point's level.
    const double e = f > 0.0 && a > 0.0 ? std::log (f / a) / std::log (b / a) : 0.0;
    if (! (e > 0.0))
        return 0.0;
    return e < 1.0 ? e : 1.0;
}
} // namespace

// readStream compares against these same spellings, so a change here must be made there too.
// "Unknown" is not among the names it accepts, so a record written without a format cannot be read
// back.
const char* SpectFile::formatName (int f)
{
    switch (f)
    {
        case formatRawMagSquared: return "RawMagSquared";
        case formatRawMagnitude: return "RawMagnitude";
        case formatFreqSegments: return "FreqSegments";
        default: return "Unknown";
    }
}

int SpectFile::numSegments() const
{
    // Two floats make a pair; an odd value left over is not counted.
    return format == formatFreqSegments ? (int) (data.size() / 2) : 0;
}

int SpectFile::numRawBins() const
{
    if (fftLen < 1)
        return 0;
    // An fftLen of 1024 gives 513 bins, or 500 if data holds just 500 values.
    return (int) std::min ((size_t) (fftLen / 2 + 1), data.size());
}

void SpectFile::setRawMagSquared (const float* power, int len, float rate)
{
    format = formatRawMagSquared;
    fftLen = len;
    sampRate = rate;
    rawMarker = 1;
    // The caller must supply len / 2 + 1 values, 513 for a length of 1024. A null pointer empties
    // data, but the length, rate and format set above stay.
    if (power != nullptr && len >= 0)
        data.assign (power, power + len / 2 + 1);
    else
        data.clear();
}

KvResult SpectFile::write (const char* path) const
{
    std::string why;
    FILE* f = path != nullptr ? kv::openRegularFileForWriting (path, &why) : nullptr;
    if (f == nullptr)
        return KvResult::error ("error creating file" + kv::refusalSuffix (path, why));

    printNumberLine (f, "sampRate: ", (double) sampRate);
    std::fprintf (f, "fftLen: %d\n", fftLen);
    std::fprintf (f, "format: %s\n", formatName (format));
    // The file holds one line of information; anything after a line break would be misread.
    const std::string firstLine = info.substr (0, info.find_first_of ("\r\n"));
    if (! firstLine.empty())
        std::fprintf (f, "info: %s\n", firstLine.c_str());
    // This line must come after all keywords, because the reader takes everything below it for
    // numbers.
    std::fprintf (f, "data:\n");
    for (const float v : data)
        printNumberLine (f, "", (double) v);
    std::fclose (f);
    return KvResult::success();
}

KvResult SpectFile::read (const char* path)
{
    std::string why;
    FILE* f = path != nullptr ? kv::openRegularFile (path, "r", &why) : nullptr;
    if (f == nullptr)
    {
        // An earlier format would otherwise survive and make old contents look freshly loaded.
        format = formatUnknown;
        return KvResult::error ("error opening file" + kv::refusalSuffix (path, why));
    }
    KvResult result = readStream (f);
    std::fclose (f);
    return result;
}

KvResult SpectFile::readStream (FILE* file)
{
    format = formatUnknown;
    if (file == nullptr)
        return KvResult::error ("error opening file");

    char line[lineSize];
    bool inData = false;
    int lineNumber = 0;
    while (std::fgets (line, lineSize, file) != nullptr)
    {
        // Comment lines are counted as well, so the number in the error message matches the file
        // as long as each line fits the buffer.
        ++lineNumber;
        if (line[0] == '#')
            continue;
        stripLineEnd (line);

        if (inData)
        {
            // A blank line stands for the value 0 and still takes up a bin, so it counts towards
            // the length checks below.
            if (isBlankText (line))
            {
                data.push_back (0.0f);
                continue;
            }
            // atof would read any text as 0; a line that holds no number is a damaged file.
            char* end = nullptr;
            const double v = strtodC (line, &end);
            // Only the start of the line has to parse; text after the number is not examined.
            if (end == line)
                return KvResult::error (formatString ("expected a number on line %d", lineNumber));
            data.push_back (toFloat (v));
            continue;
        }

        char* colon = std::strchr (line, ':');
        // Header lines without a colon are skipped, and so are keywords that match none of the
        // names below.
        if (colon == nullptr)
            continue;
        *colon = 0;
        const char* keyword = line;
        const char* start = colon + 1;
        while (*start == ' ' || *start == '\t' || *start == '\r' || *start == '\n')
            ++start;
        char value[valueSize];
        kvCopyText (value, sizeof (value), start);

        if (equalsIgnoreCase (keyword, "info"))
            info = value;
        else if (equalsIgnoreCase (keyword, "sampRate"))
            sampRate = toFloat (strtodC (value));
        else if (equalsIgnoreCase (keyword, "fftLen"))
            fftLen = toInt (value);
        else if (equalsIgnoreCase (keyword, "format"))
        {
            if (equalsIgnoreCase (value, "RawMagnitude"))
                format = formatRawMagnitude;
            else if (equalsIgnoreCase (value, "RawMagSquared"))
                format = formatRawMagSquared;
            else if (equalsIgnoreCase (value, "FreqSegments"))
                format = formatFreqSegments;
            else
                return KvResult::error ("unknown format");
        }
        else if (equalsIgnoreCase (keyword, "data"))
        {
            // Values from an earlier read are dropped here, not at the start of the call. From now
            // on no keyword is recognised, so the header must be complete by this point.
            data.clear();
            inData = true;
        }
    }

    if (format == formatUnknown)
        return KvResult::error ("missing format command");
    if (! inData)
        return KvResult::error ("missing data command");

    if (format == formatFreqSegments)
    {
        if (data.size() % 2 != 0)
            return KvResult::error ("expected even length data");
        for (size_t i = 0; i < data.size(); i += 2)
        {
            // Frequencies end up as divisors and inside logarithms, so the first must be above 0
            // and each later one above its predecessor: 100 followed by 100 is refused. Written as
            // positive tests, the comparisons reject NaN too.
            const bool ok = i == 0 ? data[i] > 0.0f : data[i] > data[i - 2];
            if (! ok)
                return KvResult::error ("expected increasing frequency segments");
        }
        // Segments carry their own frequencies, so neither fftLen nor sampRate is required for
        // them.
        return KvResult::success();
    }

    if (fftLen == 0)
        return KvResult::error ("missing fftlen");
    if (sampRate == 0.0f)
        return KvResult::error ("missing sampRate");
    // For an fftLen of 1024 exactly 513 values must follow the data line.
    if ((long long) data.size() != (long long) (fftLen / 2) + 1)
        return KvResult::error ("expected data length equal to fftlen / 2 + 1");
    return KvResult::success();
}

void SpectFile::segmentsToPower (std::vector<float>& out, float sampleRate) const
{
    const double nyq = sampleRate / 2.0;
    std::vector<double> freqs, levels;
    const int n = numSegments();
    if (n > 0)
    {
        // An extra point at 0 Hz repeats the first level, which holds the curve flat below the
        // first segment.
        if (data[0] > 0.0f)
        {
            freqs.push_back (0.0);
            levels.push_back (data[1]);
        }
        bool ended = false;
        for (int s = 0; s < n && ! ended; ++s)
        {
            const double f = data[(size_t) (2 * s)];
            const double level = data[(size_t) (2 * s + 1)];
            // The first segment at or above Nyquist is moved to Nyquist with its level unchanged,
            // and later ones are ignored. At 48 kHz a point at 30000 Hz is treated as one at 24000
            // Hz.
            ended = ! (f < nyq);
            freqs.push_back (ended ? nyq : f);
            levels.push_back (level);
        }
        // When all segments lie below Nyquist, the last level is held up to it, so the table
        // covers the whole range.
        if (! ended)
        {
            freqs.push_back (nyq);
            levels.push_back (levels.back());
        }
    }
    else
    {
        freqs = { 0.0, nyq };
        levels = { 0.0, 0.0 };
    }

    const size_t last = freqs.size() - 1;
    out.assign ((size_t) segmentPowerPoints, 0.0f);
    for (int k = 0; k < segmentPowerPoints; ++k)
    {
        // Points lie 1/1024 of the rate apart, so k = 512 falls on Nyquist: 46.875 Hz steps reach
        // 24000 Hz at 48 kHz.
        const double f = k * (double) sampleRate / 1024.0;
        size_t i = 0;
        // Stops at the first point above f, or at the last point when f is Nyquist itself, so i -
        // 1 and i enclose f.
        while (i < last && ! (freqs[i] > f))
            ++i;
        double level = levels[0];
        if (i > 0)
        {
            const double e = logWeight (f, freqs[i - 1], freqs[i]);
            level = (1.0 - e) * levels[i - 1] + e * levels[i];
        }
        // Levels are power decibels: -10 dB becomes 0.1.
        out[(size_t) k] = toFloat (std::pow (10.0, level / 10.0));
    }
}

float SpectFile::meanLevel() const
{
    double total = 0.0;
    switch (format)
    {
        case formatRawMagSquared:
        case formatRawMagnitude:
        {
            const int n = numRawBins();
            if (n < 1)
                return 0.0f;
            // Magnitudes are squared before summing, so 0.5 contributes 0.25 and both raw formats
            // give comparable means.
            for (int k = 0; k < n; ++k)
                total += format == formatRawMagnitude ? (double) data[(size_t) k] * data[(size_t) k]
                                                      : (double) data[(size_t) k];
            return toFloat (total / n);
        }
        case formatFreqSegments:
        {
            std::vector<float> power;
            // The curve is sampled at evenly spaced frequencies, so the mean weighs every hertz
            // alike and high octaves count for more than low ones.
            segmentsToPower (power, 48000.0f);
            for (const float p : power)
                total += p;
            return toFloat (total / (double) power.size());
        }
        default:
            return 0.0f;
    }
}

float* SpectFile::toLogFreqDb (float fMin, float fMax, int numPoints, float widthOct, bool divideByFftLen) const
{
    if (numPoints < 1)
        return nullptr;
    float* out = kvAllocArray<float> ((size_t) numPoints);
    if (out == nullptr)
        return nullptr;

    if (format == formatFreqSegments)
    {
        const int n = numSegments();
        const double ratio = (double) fMax / fMin;
        for (int i = 0; i < numPoints; ++i)
        {
            if (n == 0)
            {
                out[i] = 0.0f;
                continue;
            }
            // The exponent stops short of 1, so fMax is not reached: 20 to 20000 Hz in 3 points
            // gives 20, 200 and 2000 Hz.
            const double f = fMin * std::pow (ratio, (double) i / numPoints);
            int j = 0;
            while (j < n && ! (data[(size_t) (2 * j)] > f))
                ++j;
            // Outside the segments the nearest end level is held; only between two of them is
            // anything interpolated.
            if (j == 0)
                out[i] = data[1];
            else if (j == n)
                out[i] = data[(size_t) (2 * n - 1)];
            else
            {
                const double f0 = data[(size_t) (2 * j - 2)], f1 = data[(size_t) (2 * j)];
                const double l0 = data[(size_t) (2 * j - 1)], l1 = data[(size_t) (2 * j + 1)];
                // Halfway in octaves is halfway in dB: from 0 dB at 100 Hz to -12 dB at 10000 Hz,
                // 1000 Hz gets m = 0.5 and -6 dB.
                const double m = std::log (f / f0) / std::log (f1 / f0);
                out[i] = (float) ((1.0 - m) * l0 + m * l1);
            }
        }
        return out;
    }

    // A record of unknown format, or one whose bins do not match fftLen, comes back as this flat
    // floor and not as null.
    std::fill (out, out + numPoints, floorDb);
    const bool raw = format == formatRawMagSquared || format == formatRawMagnitude;
    // The mapping receives the bins as a bare pointer, so data has to be complete before it is
    // handed over.
    if (raw && fftLen > 0 && numRawBins() == fftLen / 2 + 1)
    {
        const FreqSegments segments (sampRate, fMin, fMax, numPoints, fftLen, divideByFftLen ? 1.0f / fftLen : 1.0f);
        segments.mapPowerToDb (out, data.data(), 2, widthOct);
    }
    return out;
}
