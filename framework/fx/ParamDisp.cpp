/*
 * Turns parameter values into display text and typed text back into values. Formatting builds each
 * text in a local work buffer and copies it out cut to the caller's size; parsing goes through
 * scanValue, and text without a usable number gives 0. In the PD_simple family the form with unit
 * calls the virtual valueToText and adds the unit, so a subclass that changes only the number
 * keeps the joined form. Pan and width share the position helpers and differ in their word table,
 * while PD_enum also manages the memory of its names.
 */
#include "ParamDisp.h"

#include "KvAlloc.h"
#include "KvUtils.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
void formatValue (char* buffer, size_t size, const char* format, double value)
{
    char work[ParamDisp::workSize];
    snprintfC (work, sizeof (work), format != nullptr ? format : "%g", value);
    kvCopyText (buffer, size, work);
}

void joinTexts (char* buffer, size_t size, const char* first, const char* separator, const char* second)
{
    char work[ParamDisp::workSize];
    // A negative result is an encoding failure that can leave the work buffer without a usable
    // text, so the result becomes empty instead.
    if (std::snprintf (work, sizeof (work), "%s%s%s", first, separator, second) < 0)
        work[0] = 0;
    kvCopyText (buffer, size, work);
}

bool isEmpty (const char* text)
{
    return text == nullptr || text[0] == 0;
}

/** A number at the cursor (the scanner passes over blanks); the cursor ends after it. */
bool scanValue (const char*& cursor, double& value)
{
    if (cursor == nullptr)
        return false;
    NumberScanner scanner;
    const char* token = nullptr;
    if (! scanner.scanNumber (cursor, token))
        return false;
    value = strtodC (token);
    return true;
}

/** The number of a typed text after any leading characters that cannot start one. */
double scanSimple (const char* text)
{
    if (text == nullptr)
        return 0.0;
    // Without any such character strcspn stops at the terminator, so p stays inside the text and
    // the result is 0. "Gain: +3.5 dB" stops at the '+', steps over it and reads 3.5; a '-' is
    // left in place as part of the number.
    const char* p = text + std::strcspn (text, "+-0123456789.");
    if (*p == '+')
        ++p;
    double value = 0.0;
    return scanValue (p, value) ? value : 0.0;
}

/** A number at the start of the text, multiplied by 1000 when one of the suffix letters
    follows it (after blanks). */
double scanWithThousandsSuffix (const char* text, const char* suffixLetters)
{
    const char* p = text;
    double value = 0.0;
    if (! scanValue (p, value))
        return 0.0;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
        ++p;
    // strchr also finds the terminating zero, so without the test for 0 a plain "500" would count
    // as having a suffix and become 500000. With "kK", "1.5 kHz" gives 1500; with "sS", "20 ms"
    // stays 20 because the m comes first.
    if (*p != 0 && std::strchr (suffixLetters, *p) != nullptr)
        value *= 1000.0;
    return value;
}

bool containsAnyOf (const char* text, const char* letters)
{
    return text != nullptr && std::strpbrk (text, letters) != nullptr;
}

//==============================================================================
// Pan and width: three named positions, other values as a percentage of a scale.
struct PositionWords
{
    const char* words[3];
    double scale;
};

// The scale is the percentage that belongs to value 1. Width uses 200, which puts its middle
// position "stereo", value 0.5, at 100 percent.
const PositionWords panWords { { "left", "mid", "right" }, 100.0 };
const PositionWords widthWords { { "mono", "stereo", "max" }, 200.0 };

// Only exact values match: 0.5 has a name, while 0.499 gives -1 and is shown as a rounded
// percentage. Half the index is the value again, which is how positionTextToValue turns a word
// back.
int namedPosition (float value)
{
    if (value == 0.0f)
        return 0;
    if (value == 0.5f)
        return 1;
    if (value == 1.0f)
        return 2;
    return -1;
}

void positionText (const PositionWords& w, float value, char* buffer, size_t size)
{
    const int i = namedPosition (value);
    if (i >= 0)
        kvCopyText (buffer, size, w.words[i]);
    else
        formatValue (buffer, size, "%.0f", (double) value * w.scale);
}

const char* positionUnit (float value)
{
    return namedPosition (value) >= 0 ? "" : "%";
}

void positionTextWithUnit (const PositionWords& w, float value, char* buffer, size_t size)
{
    char text[ParamDisp::workSize];
    positionText (w, value, text, sizeof (text));
    joinTexts (buffer, size, text, "", positionUnit (value));
}

bool isWord (const char* text)
{
    if (isEmpty (text))
        return false;
    for (const char* c = text; *c != 0; ++c)
        if (! std::isalpha ((unsigned char) *c) && *c != '_')
            return false;
    return true;
}

float positionTextToValue (const PositionWords& w, const char* text)
{
    if (text == nullptr)
        return 0.0f;
    if (isWord (text))
    {
        for (int i = 0; i < 3; ++i)
            if (equalsIgnoreCase (text, w.words[i]))
                return 0.5f * (float) i;
        return 0.0f;
    }
    const char* p = text;
    double value = 0.0;
    if (! scanValue (p, value))
        return 0.0f;
    // Limited before the division so that the result stays within 0 to 1: for width, "150%" gives
    // 0.75 and "250" gives 1.
    value = value < 0.0 ? 0.0 : (value > w.scale ? w.scale : value);
    return (float) (value / w.scale);
}
} // namespace

//==============================================================================
void PD_simple::getUnit (float, char* buffer, size_t size)
{
    kvCopyText (buffer, size, unit);
}

void PD_simple::valueToText (float value, char* buffer, size_t size)
{
    formatValue (buffer, size, format, (double) value);
}

void PD_simple::valueToTextWithUnit (float value, char* buffer, size_t size)
{
    if (isEmpty (unit))
    {
        valueToText (value, buffer, size);
        return;
    }
    char text[workSize];
    valueToText (value, text, sizeof (text));
    joinTexts (buffer, size, text, " ", unit);
}

float PD_simple::textToValue (const char* text)
{
    return (float) scanSimple (text);
}

//==============================================================================
float PD_invRatio::textToValue (const char* text)
{
    if (text == nullptr)
        return 0.0f;
    const char* p = text;
    if (const char* colon = std::strchr (text, ':'))
        p = colon + 1;
    double value = 0.0;
    if (! scanValue (p, value))
        return 0.0f;
    // A fraction is taken as the ratio itself and inverted, so 0.25 becomes 4. Zero fails the test
    // and is returned unchanged, which avoids dividing by it.
    if (value > 0.0 && value < 1.0)
        value = 1.0 / value;
    return (float) value;
}

//==============================================================================
void PD_valAsPercent::valueToText (float value, char* buffer, size_t size)
{
    formatValue (buffer, size, format, (double) value * 100.0);
}

float PD_valAsPercent::textToValue (const char* text)
{
    return PD_simple::textToValue (text) / 100.0f;
}

//==============================================================================
float PD_msec::textToValue (const char* text)
{
    return (float) scanWithThousandsSuffix (text, "sS");
}

void PD_fineMsec::valueToText (float value, char* buffer, size_t size)
{
    const char* f = value < 1.0f ? "%.2f" : (value < 10.0f ? "%.1f" : "%.0f");
    formatValue (buffer, size, f, (double) value);
}

//==============================================================================
void PD_Hz::valueToTextWithUnit (float value, char* buffer, size_t size)
{
    // Only the form with unit changes scale: 1500 becomes "1.50 kHz" and 12500 "12.5 kHz", while
    // the inherited valueToText prints plain hertz. textToValue accepts both.
    if (value < 1000.0f)
        formatValue (buffer, size, "%.0f Hz", (double) value);
    else if (value < 10000.0f)
        formatValue (buffer, size, "%.2f kHz", (double) value / 1000.0);
    else
        formatValue (buffer, size, "%.1f kHz", (double) value / 1000.0);
}

float PD_Hz::textToValue (const char* text)
{
    return (float) scanWithThousandsSuffix (text, "kK");
}

//==============================================================================
float PD_negScan::textToValue (const char* text)
{
    const char* p = text;
    double value = 0.0;
    if (! scanValue (p, value))
        return 0.0f;
    return (float) (value > 0.0 ? -value : value);
}

//==============================================================================
void PD_dist::setMetres (bool metres)
{
    inMetres = metres;
    unit = metres ? "m" : "ft";
}

void PD_dist::valueToText (float value, char* buffer, size_t size)
{
    formatValue (buffer, size, format, inMetres ? (double) value * metresPerFoot : (double) value);
}

float PD_dist::textToValue (const char* text)
{
    const double value = scanSimple (text);
    const bool saysFeet = containsAnyOf (text, "fF");
    const bool saysMetres = containsAnyOf (text, "mM");
    // A unit in the text overrides the display setting, and feet win when both letters occur.
    // While showing metres, "10" gives 32.8 feet and "10 ft" stays 10; while showing feet, "3 m"
    // gives 9.84.
    const bool readAsMetres = inMetres ? ! saysFeet : (saysMetres && ! saysFeet);
    return (float) (readAsMetres ? value * feetPerMetre : value);
}

//==============================================================================
void PD_fineHz::valueToText (float value, char* buffer, size_t size)
{
    // The limits sit where rounding would add a digit: 9.996 with two decimals would print
    // "10.00", so it already gets one and prints "10.0". In the same way 99.96 prints "100".
    const char* f = value < 9.995f ? "%.2f" : (value < 99.95f ? "%.1f" : "%.0f");
    formatValue (buffer, size, f, (double) value);
}

//==============================================================================
void PD_simpleUnitsFirst::valueToTextWithUnit (float value, char* buffer, size_t size)
{
    if (isEmpty (unit))
    {
        valueToText (value, buffer, size);
        return;
    }
    char text[workSize];
    valueToText (value, text, sizeof (text));
    joinTexts (buffer, size, unit, "", text);
}

//==============================================================================
void PD_enum::getUnit (float, char* buffer, size_t size)
{
    kvCopyText (buffer, size, "");
}

void PD_enum::valueToText (float value, char* buffer, size_t size)
{
    if (count <= 0 || names == nullptr)
    {
        kvCopyText (buffer, size, "unknown");
        return;
    }
    // NaN or huge values land on an end of the list, never outside it.
    const float r = std::round (value);
    // The upper end is tested before the cast because converting a float too large for int is
    // undefined. With three names, 1.6 rounds to 2 and picks the last, 7 picks it too, -3 gives 0,
    // and NaN fails both comparisons and also gives 0.
    const int index = r >= (float) (count - 1) ? count - 1 : (r > 0.0f ? (int) r : 0);
    kvCopyText (buffer, size, names[index]);
}

void PD_enum::valueToTextWithUnit (float value, char* buffer, size_t size)
{
    valueToText (value, buffer, size);
}

float PD_enum::textToValue (const char* text)
{
    if (text == nullptr || names == nullptr)
        return 0.0f;
    for (int i = 0; i < count; ++i)
        if (equalsIgnoreCase (names[i], text))
            return (float) i;
    return 0.0f;
}

void PD_enum::clearNames()
{
    // Borrowed lists, such as the static names of PD_onOff, are not freed. The texts go before the
    // array that holds their pointers, and the fields are reset afterwards so that a later call,
    // for example from the destructor, frees nothing twice.
    if (ownsNames && names != nullptr)
    {
        for (int i = 0; i < count; ++i)
            kvFree (const_cast<char*> (names[i]));
        kvFree (const_cast<const char**> (names));
    }
    names = nullptr;
    count = 0;
    ownsNames = false;
}

void PD_enum::setNames (const char* const* newNames, int newCount, bool owned)
{
    clearNames();
    names = newNames;
    // A null array or a count below 1 gives count 0, for which valueToText answers "unknown". An
    // owned array that is not null stays owned even then, so clearNames still frees it.
    count = newNames != nullptr && newCount > 0 ? newCount : 0;
    ownsNames = owned && newNames != nullptr;
}

bool PD_enum::copyNames (const char* const* source, int sourceCount)
{
    clearNames();
    if (source == nullptr || sourceCount <= 0)
        return true;

    auto** copies = static_cast<char**> (kvCalloc ((size_t) sourceCount * sizeof (char*)));
    if (copies == nullptr)
        return false;
    for (int i = 0; i < sourceCount; ++i)
    {
        copies[i] = kvStrDup (source[i] != nullptr ? source[i] : "");
        if (copies[i] == nullptr)
        {
            // Only the entries before i hold copies here. The old list is already cleared and
            // setNames has not run, so the display is left with an empty list.
            for (int j = 0; j < i; ++j)
                kvFree (copies[j]);
            kvFree (copies);
            return false;
        }
    }
    setNames (copies, sourceCount, true);
    return true;
}

const char* const PD_onOff::onOffNames[2] = { "Off", "On" };

//==============================================================================
void PD_pan::getUnit (float value, char* buffer, size_t size)
{
    kvCopyText (buffer, size, positionUnit (value));
}

void PD_pan::valueToText (float value, char* buffer, size_t size)
{
    positionText (panWords, value, buffer, size);
}

void PD_pan::valueToTextWithUnit (float value, char* buffer, size_t size)
{
    positionTextWithUnit (panWords, value, buffer, size);
}

float PD_pan::textToValue (const char* text)
{
    return positionTextToValue (panWords, text);
}

void PD_width::getUnit (float value, char* buffer, size_t size)
{
    kvCopyText (buffer, size, positionUnit (value));
}

void PD_width::valueToText (float value, char* buffer, size_t size)
{
    positionText (widthWords, value, buffer, size);
}

// 0.25 gives "50%", without the blank that PD_simple puts before its unit, and 1 gives just "max".
void PD_width::valueToTextWithUnit (float value, char* buffer, size_t size)
{
    positionTextWithUnit (widthWords, value, buffer, size);
}

float PD_width::textToValue (const char* text)
{
    return positionTextToValue (widthWords, text);
}
