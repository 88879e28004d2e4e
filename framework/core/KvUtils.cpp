/*
 * Reads numbers out of text and writes them back independently of the process locale, next to
 * small helpers for text, tables and encoding. scanFloat runs scanNumber, which walks a loose
 * number pattern and has collect copy the span into the scanner's buffer, and strtodC then judges
 * that copy. Each scan overwrites the buffer, so a returned pointer holds its text only until the
 * next one. Outside the scanner, the only lasting state is the C locale objects, created on first
 * use.
 */
#include "KvUtils.h"

#include "KvAlloc.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#if defined(__APPLE__)
 #include <xlocale.h>
#endif

namespace
{
bool isBlank (char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit (char c)
{
    return c >= '0' && c <= '9';
}

// c must not be 0, or the run would go on past the terminator; the callers here pass '-' and '.'.
const char* skipRun (const char* p, char c)
{
    while (*p == c)
        ++p;
    return p;
}

const char* skipDigits (const char* p)
{
    while (isDigit (*p))
        ++p;
    return p;
}

template <typename T>
int32_t nearestIndex (T x, const T* values, int32_t count)
{
    if (values == nullptr || count < 1)
        return -1;
    // The two end tests leave x strictly inside the table, so the search below starts with x
    // already bracketed.
    if (x <= values[0])
        return 0;
    if (x >= values[count - 1])
        return count - 1;

    // Keeps values[lo] <= x < values[hi] until the two are neighbours. With {1, 2, 4} and x = 3,
    // mid = 1 moves lo to 1; both distances are then 1 and the tie gives index 1.
    int32_t lo = 0, hi = count - 1;
    while (lo + 1 < hi)
    {
        const int32_t mid = (lo + hi) / 2;
        if (x < values[mid])
            hi = mid;
        else
            lo = mid;
    }
    return x - values[lo] > values[hi] - x ? hi : lo;
}
} // namespace

//==============================================================================
NumberScanner::NumberScanner (int64_t cap)
    : capacity (cap < 1 ? 1 : cap), buffer (inlineBuffer), end (inlineBuffer)
{
    if (capacity > defaultCapacity)
    {
        // One byte more than the capacity is requested. If that fails, the inline buffer stays in
        // use and capacity drops to its size, so collect cannot write past it.
        if (auto* memory = static_cast<char*> (kvMalloc ((size_t) capacity + 1)))
            buffer = end = memory;
        else
            capacity = defaultCapacity;
    }
    buffer[0] = 0;
}

NumberScanner::~NumberScanner()
{
    // The pointer itself records ownership: anything but the inline buffer came from kvMalloc.
    if (buffer != inlineBuffer)
        kvFree (buffer);
}

void NumberScanner::collect (const char* start, const char* stop)
{
    int64_t len = (int64_t) (stop - start);
    // One place is kept for the terminator, so a capacity of 1 stores nothing but an empty text.
    const int64_t maxLen = capacity - 1;
    if (len > maxLen)
        len = maxLen;
    if (len > 0)
        std::memcpy (buffer, start, (size_t) len);
    end = buffer + (len > 0 ? len : 0);
    *end = 0;
}

const char* NumberScanner::scanToken (const char*& cursor, const char* characters)
{
    const char* p = cursor;
    // The test for 0 is needed because strchr also finds the terminator of the set, which would
    // carry the scan past the end of the text.
    if (p != nullptr && characters != nullptr)
        while (*p != 0 && std::strchr (characters, *p) != nullptr)
            ++p;
    // Must run before cursor moves, as cursor is still the start of the run. A run too long for
    // the buffer is cut there, yet cursor passes all of it.
    collect (cursor, p);
    cursor = p;
    return buffer;
}

bool NumberScanner::scanNumber (const char*& cursor, const char*& out)
{
    // Empties the buffer first, so that after a failure getText does not show the token of an
    // earlier scan.
    collect (cursor, cursor);
    if (cursor == nullptr)
        return false;

    const char* p = cursor;
    while (isBlank (*p))
        ++p;
    const char* start = p;

    p = skipRun (p, '-');
    const char* digitsStart = p;
    p = skipDigits (p);
    const bool intDigits = p != digitsStart;
    p = skipRun (p, '.');
    const char* fracStart = p;
    p = skipDigits (p);
    const bool fracDigits = p != fracStart;
    // Digits on one side of the point are enough: "-.5" and "5." pass, while "-." fails with
    // cursor after the point.
    if (! intDigits && ! fracDigits)
    {
        cursor = p;
        return false;
    }

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        const char* expStart = p;
        p = skipDigits (p);
        // An exponent mark without digits fails the whole number instead of falling back to the
        // part before it: "3em" returns false with cursor at 'm'.
        if (p == expStart)
        {
            cursor = p;
            return false;
        }
    }

    collect (start, p);
    cursor = p;
    out = buffer;
    return true;
}

bool NumberScanner::scanFloat (const char*& cursor, float& value)
{
    const char* token = nullptr;
    if (! scanNumber (cursor, token))
        return false;
    // cursor has already moved past the number here, so a strict failure on "1.5dB" leaves it at
    // 'd'.
    if ((flags & strictFlag) != 0 && *cursor != 0 && ! isBlank (*cursor))
        return false;

    char* stop = nullptr;
    const double v = strtodC (token, &stop);
    // Both ways of refusing a token end here: for "--5" strtod takes nothing and stop equals
    // token; for "1..5" it takes "1." and stops at the second point.
    if (stop == token || *stop != 0)
        return false;
    value = (float) v;
    return true;
}

//==============================================================================
double strtodC (const char* text, char** end)
{
#if defined(_WIN32)
    static const _locale_t cLocale = _create_locale (LC_NUMERIC, "C");
    return cLocale != nullptr ? _strtod_l (text, end, cLocale) : std::strtod (text, end);
#else
    // Created once, under the language's thread-safe static initialisation, and kept for the life
    // of the process. If creation fails, the current locale's strtod is used.
    static const locale_t cLocale = ::newlocale (LC_NUMERIC_MASK, "C", (locale_t) 0);
    return cLocale != (locale_t) 0 ? ::strtod_l (text, end, cLocale) : std::strtod (text, end);
#endif
}

int snprintfC (char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start (args, format);
#if defined(_WIN32)
    static const _locale_t cLocale = _create_locale (LC_NUMERIC, "C");
    // With _TRUNCATE a text that does not fit returns -1, whereas vsnprintf returns the length the
    // full text would have had; a caller testing for truncation has to allow for both.
    const int n = cLocale != nullptr ? _vsnprintf_s_l (buffer, size, _TRUNCATE, format, cLocale, args)
                                     : std::vsnprintf (buffer, size, format, args);
#else
    // uselocale is per thread: the host's own locale stays as it is for every other thread.
    static const locale_t cLocale = ::newlocale (LC_NUMERIC_MASK, "C", (locale_t) 0);
    const locale_t previous = cLocale != (locale_t) 0 ? ::uselocale (cLocale) : (locale_t) 0;
    const int n = std::vsnprintf (buffer, size, format, args);
    // Without this the calling thread would stay in the C numeric locale after the call. previous
    // is 0 only when no switch took place.
    if (previous != (locale_t) 0)
        ::uselocale (previous);
#endif
    va_end (args);
    return n;
}

std::string formatString (const char* format, ...)
{
    if (format == nullptr)
        return {};

    // Past this an error is not a matter of room; give up instead of doubling forever.
    constexpr size_t maxErrorSize = (size_t) 1 << 20;

    // A first guess that spares most short texts a second pass: "%d dB" has 5 characters and gets
    // 60 bytes.
    std::string result (2 * std::strlen (format) + 50, '\0');
    for (;;)
    {
        // Restarted on each pass, because vsnprintf uses up the argument list.
        va_list args;
        va_start (args, format);
        const int n = std::vsnprintf (&result[0], result.size(), format, args);
        va_end (args);

        if (n < 0)
        {
            if (result.size() >= maxErrorSize)
                return {};
            result.resize (result.size() * 2);
        }
        else if ((size_t) n >= result.size())
        {
            // n leaves out the terminator, so n equal to the size was already cut. The exact need
            // is now known: n = 60 in 60 bytes grows to 61 and the next pass fits.
            result.resize ((size_t) n + 1);
        }
        else
        {
            result.resize ((size_t) n);
            return result;
        }
    }
}

bool equalsIgnoreCase (const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    // The casts matter: tolower is undefined for negative values, which a plain char above 127 can
    // be.
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (std::tolower ((unsigned char) *a) != std::tolower ((unsigned char) *b))
            return false;
    // At least one text has ended here, so this is true only when both have: "ab" against "abc"
    // compares 0 with 'c'.
    return *a == *b;
}

void kvCopyText (char* dst, size_t size, const char* src)
{
    if (dst == nullptr || size < 1)
        return;
    if (src == nullptr)
        src = "";
    size_t len = std::strlen (src);
    if (len > size - 1)
        len = size - 1;
    // memmove lets src lie inside dst, for example when a prefix is removed in place.
    std::memmove (dst, src, len);
    dst[len] = 0;
}

int32_t nextPow2 (int64_t n)
{
    // The bound also ends the loop before p could overflow. n = 5 gives 8; zero and negative n
    // give 1.
    constexpr int32_t largest = (int32_t) 1 << 30;
    int32_t p = 1;
    while (p < n && p < largest)
        p *= 2;
    return p;
}

int32_t findNearestIndex (float x, const float* values, int32_t count)
{
    return nearestIndex (x, values, count);
}

int32_t findNearestIndex (double x, const double* values, int32_t count)
{
    return nearestIndex (x, values, count);
}

int32_t getSoundFileType (const char* path)
{
    if (path == nullptr)
        return kvSoundFileOther;
    const char* dot = std::strrchr (path, '.');
    if (dot == nullptr)
        return kvSoundFileOther;

    // A local copy, since the lookup upper-cases its argument. Cutting at 8 characters cannot
    // cause a false match, as the known extensions have at most 4.
    char extension[9];
    std::strncpy (extension, dot + 1, 8);
    // strncpy writes no terminator when the extension has 8 or more characters.
    extension[8] = 0;
    return getSoundFileTypeOfExtension (extension);
}

int32_t getSoundFileTypeOfExtension (char* extension)
{
    if (extension == nullptr)
        return kvSoundFileOther;
    for (char* c = extension; *c != 0; ++c)
        *c = (char) std::toupper ((unsigned char) *c);

    if (std::strcmp (extension, "WAV") == 0 || std::strcmp (extension, "WAVE") == 0)
        return kvSoundFileWave;
    if (std::strcmp (extension, "AIF") == 0 || std::strcmp (extension, "AIFF") == 0)
        return kvSoundFileAiff;
    return kvSoundFileOther;
}

bool isValidUtf8 (const char* text, size_t length)
{
    const auto* p = reinterpret_cast<const unsigned char*> (text);
    size_t i = 0;
    while (i < length)
    {
        const unsigned c = p[i];
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        size_t extra;
        unsigned minimum, codePoint;
        // The lead byte sets how many bytes follow, the smallest code point that needs this
        // length, and the first payload bits. A stray continuation byte matches no pattern and is
        // refused.
        if ((c & 0xe0) == 0xc0)
            extra = 1, minimum = 0x80, codePoint = c & 0x1f;
        else if ((c & 0xf0) == 0xe0)
            extra = 2, minimum = 0x800, codePoint = c & 0x0f;
        else if ((c & 0xf8) == 0xf0)
            extra = 3, minimum = 0x10000, codePoint = c & 0x07;
        else
            return false;
        // Checked before the bytes that follow are read; i < length holds here, so the unsigned
        // subtraction cannot wrap.
        if (length - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            if ((p[i + k] & 0xc0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            codePoint = (codePoint << 6) | (p[i + k] & 0x3f);
        }
        // The minimum catches overlong forms: C0 80 decodes to 0, below 0x80.
        if (codePoint < minimum || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

