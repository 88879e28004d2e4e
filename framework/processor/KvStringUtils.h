#pragma once
// Small text helpers shared by the value displays and the file readers.

#include <cstddef>

struct NumberScanner
{
    /** Skips " \t\n\r", then reads [-]digits[.digits][(e|E)[+-]digits] (at least one digit).
        Copies the token into token (size bytes, terminated) and advances cursor past it.
        False, with cursor unchanged, when no number stands there. */
    static bool scanNumber (const char*& cursor, char* token, size_t size);
};

/** Same length and equal after ASCII lower-casing. */
bool equalsIgnoreCase (const char* a, const char* b);

/** Copies src into dst (size bytes), truncated and terminated; nothing when size < 1. */
void kvCopyText (char* dst, size_t size, const char* src);
