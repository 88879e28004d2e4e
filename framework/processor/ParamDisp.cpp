/*
 * Formats numbers in a local work buffer, then copies them out cut to the caller's size, so a
 * short buffer still gets terminated text. In the other direction, simple displays scan for a
 * number in the text and list displays look for a whole name. Text that yields neither reads as 0.
 */
#include "ParamDisp.h"

#include "KvAlloc.h"
#include "KvStringUtils.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void PD_simple::getUnit (float, char* buffer, size_t size)
{
    kvCopyText (buffer, size, unit);
}

void PD_simple::valueToText (float value, char* buffer, size_t size)
{
    char work[workSize];
    std::snprintf (work, sizeof (work), format, (double) value);
    kvCopyText (buffer, size, work);
}

void PD_simple::valueToTextWithUnit (float value, char* buffer, size_t size)
{
    if (unit == nullptr || unit[0] == 0)
    {
        valueToText (value, buffer, size);
        return;
    }
    char text[workSize];
    valueToText (value, text, sizeof (text));
    char work[workSize * 2];
    std::snprintf (work, sizeof (work), "%s %s", text, unit);
    kvCopyText (buffer, size, work);
}

float PD_simple::textToValue (const char* text)
{
    if (text == nullptr)
        return 0.0f;
    // Skips leading words, so "Gain +3.5 dB" gives 3.5; the plus is stepped over because the
    // scanner accepts only a minus.
    const char* p = text + std::strcspn (text, "+-0123456789.");
    if (*p == '+')
        ++p;
    char token[workSize];
    if (! NumberScanner::scanNumber (p, token, sizeof (token)))
        return 0.0f;
    return (float) std::strtod (token, nullptr);
}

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
    // The range is tested as float before the cast, since casting NaN or a huge float to int is
    // undefined. With three names, 0.6 gives 1 and 7 gives 2.
    int index = r >= (float) (count - 1) ? count - 1 : (r > 0.0f ? (int) r : 0);
    kvCopyText (buffer, size, names[index]);
}

void PD_enum::valueToTextWithUnit (float value, char* buffer, size_t size)
{
    valueToText (value, buffer, size);
}

float PD_enum::textToValue (const char* text)
{
    for (int i = 0; i < count; ++i)
        if (equalsIgnoreCase (names[i], text))
            return (float) i;
    return 0.0f;
}

void PD_enum::clearNames()
{
    // Strings and array both go to kvFree, so an owned list must come from kvAlloc. The fields are
    // cleared afterwards so that the destructor can follow an explicit call.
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

const char* const PD_onOff::onOffNames[2] = { "Off", "On" };
