/*
 * Text helpers that scan, compare and copy without writing past the given size. The scanner works
 * on its own pointer and moves the caller's cursor only on success. Each output keeps one byte for
 * its terminator.
 */
#include "KvStringUtils.h"

#include <cctype>
#include <cstring>

bool NumberScanner::scanNumber (const char*& cursor, char* token, size_t size)
{
    const char* p = cursor;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
        ++p;
    const char* start = p;
    if (*p == '-')
        ++p;
    int digits = 0;
    while (std::isdigit ((unsigned char) *p))
        ++p, ++digits;
    if (*p == '.')
    {
        ++p;
        while (std::isdigit ((unsigned char) *p))
            ++p, ++digits;
    }
    // Digits on either side of the point count, so "5." and ".5" pass and "-." does not.
    if (digits == 0)
        return false;
    if (*p == 'e' || *p == 'E')
    {
        // In "2em" no digit follows the e, so the token is "2" and the cursor stays on the e.
        const char* e = p + 1;
        if (*e == '+' || *e == '-')
            ++e;
        if (std::isdigit ((unsigned char) *e))
        {
            while (std::isdigit ((unsigned char) *e))
                ++e;
            p = e;
        }
    }
    if (token != nullptr && size > 0)
    {
        size_t len = (size_t) (p - start);
        if (len > size - 1)
            len = size - 1;
        std::memcpy (token, start, len);
        token[len] = 0;
    }
    cursor = p;
    return true;
}

bool equalsIgnoreCase (const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (std::tolower ((unsigned char) *a) != std::tolower ((unsigned char) *b))
            return false;
    // At least one string has ended here: "On" against "Only" compares the terminator with 'l' and
    // fails.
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
    std::memcpy (dst, src, len);
    dst[len] = 0;
}
