#pragma once
// Small stateless helpers shared by the value displays, file readers and DSP set-up.

#include <cstddef>
#include <cstdint>
#include <string>

#if defined(__GNUC__)
 #define KV_PRINTF_FORMAT(fmt, args) __attribute__ ((format (printf, fmt, args)))
#else
 #define KV_PRINTF_FORMAT(fmt, args)
#endif

/** Reads tokens and numbers from a text into its own buffer.
    Scanners of the default capacity keep the buffer inside the object, so text
    conversion does no heap allocation; larger ones allocate it once at construction. */
class NumberScanner
{
public:
    static constexpr int64_t defaultCapacity = 128;

    /** A capacity below 1 is raised to 1 (the buffer then only ever holds an empty text). */
    explicit NumberScanner (int64_t capacity = defaultCapacity);
    ~NumberScanner();

    NumberScanner (const NumberScanner&) = delete;
    NumberScanner& operator= (const NumberScanner&) = delete;

    /** Moves cursor over the longest run of characters from the set, keeping at most
        capacity - 1 of them in the buffer; returns the (terminated) buffer. */
    const char* scanToken (const char*& cursor, const char* characters);

    /** Blanks, then runs of '-', digits, '.', digits and an optional exponent. On success the
        token is in the buffer, out points to it and cursor is after it. On failure cursor is
        after whatever was taken. The text may still be odd ("--5", "1..5"); strtod decides. */
    bool scanNumber (const char*& cursor, const char*& out);

    /** scanNumber, then the token converted by strtodC into value (as float). With strictFlag
        in flags the number must be followed by the end of the text or a blank, tab, newline
        or carriage return. False (value untouched) when no number was found, the character
        after it breaks the strict rule, or strtod does not take the whole token ("--5",
        "1..5"): such text is no number, not a zero. */
    bool scanFloat (const char*& cursor, float& value);

    static constexpr uint32_t strictFlag = 1;
    uint32_t flags = 0;

    const char* getText() const noexcept { return buffer; }
    int64_t getLength() const noexcept { return (int64_t) (end - buffer); }
    int64_t getCapacity() const noexcept { return capacity; }

private:
    void collect (const char* start, const char* stop);

    int64_t capacity;
    char* buffer;
    char* end;
    char inlineBuffer[defaultCapacity + 1];
};

/** strtod in the C locale ('.' is the decimal point) whatever locale the host process set:
    files and typed values read the same under a decimal-comma locale. end as strtod's. */
double strtodC (const char* text, char** end = nullptr);

/** snprintf in the C locale: value texts a host shows come back through strtodC, so they
    must be written with '.' too. Allocates nothing. */
int snprintfC (char* buffer, size_t size, const char* format, ...) KV_PRINTF_FORMAT (3, 4);

/** printf into a std::string of whatever length the result needs.
    An encoding error that persists up to 1 MiB of buffer gives an empty string. */
std::string formatString (const char* format, ...) KV_PRINTF_FORMAT (1, 2);

/** Same length and equal after the C library's lower-casing. Two nulls are equal. */
bool equalsIgnoreCase (const char* a, const char* b);

/** Copies src into dst (size bytes), truncated and terminated; nothing when size < 1. */
void kvCopyText (char* dst, size_t size, const char* src);

/** Smallest power of two >= n, at least 1 and at most 2^30. */
int32_t nextPow2 (int64_t n);

/** Index of the entry nearest to x in an ascending table (ties to the lower index);
    -1 for an empty table. */
int32_t findNearestIndex (float x, const float* values, int32_t count);
int32_t findNearestIndex (double x, const double* values, int32_t count);

/** Sound-file type codes; the same codes select the reader. */
enum KvSoundFileType : int32_t
{
    kvSoundFileOther = 0,
    kvSoundFileWave = 1,
    kvSoundFileAiff = 2
};

/** Type from the path's extension (text after the last '.', first 8 characters). */
int32_t getSoundFileType (const char* path);
/** Type of an extension without the dot; upper-cases the text in place. */
int32_t getSoundFileTypeOfExtension (char* extension);

/** Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF, no
    truncated sequence. Text from outside is checked with this before any UTF-8 decoder that
    trusts its input sees it. */
bool isValidUtf8 (const char* text, size_t length);
