/*
 * Turns parameter values into text and typed text back into values for the noise shape, the
 * upsampling factor and the loudness targets. Zero is the special value of the factor and -200
 * that of a target; both are caught before the general formatting and shown without a unit. The
 * versions with a unit build on valueToText, so the special cases carry through.
 */
#include "LmDisplays.h"

#include "NoiseShapeTable.h"
#include "KvUtils.h"

#include <cmath>
#include <cstdio>

PD_ditherShape::PD_ditherShape()
{
    const char* names[numNoiseShapes];
    for (int i = 0; i < numNoiseShapes; ++i)
        names[i] = noiseShapeTables[i].name;
    copyNames (names, numNoiseShapes);
}

void PD_upsampleFactor::getUnit (float value, char* buffer, size_t size)
{
    kvCopyText (buffer, size, value == 0.0f ? "" : unit);
}

void PD_upsampleFactor::valueToText (float value, char* buffer, size_t size)
{
    if (value == 0.0f)
    {
        kvCopyText (buffer, size, "Off");
        return;
    }
    char work[workSize];
    std::snprintf (work, sizeof (work), format, 1 << (int) value);
    kvCopyText (buffer, size, work);
}

void PD_upsampleFactor::valueToTextWithUnit (float value, char* buffer, size_t size)
{
    if (value == 0.0f)
    {
        kvCopyText (buffer, size, "Off");
        return;
    }
    char number[workSize];
    valueToText (value, number, sizeof (number));
    char work[2 * workSize + 2];
    std::snprintf (work, sizeof (work), "%s%s", number, unit);
    kvCopyText (buffer, size, work);
}

float PD_upsampleFactor::textToValue (const char* text)
{
    const float factor = PD_simple::textToValue (text);
    // Rounding picks the nearest exponent: "3" gives log2 = 1.58, so 2, which then shows as "4".
    // Zero and negative input skip the logarithm, which has no finite result there.
    return factor > 0.0f ? std::round (std::log2 (factor)) : 0.0f;
}

void PD_target_dB::getUnit (float value, char* buffer, size_t size)
{
    kvCopyText (buffer, size, std::isinf (value) || value <= -200.0f ? "" : unit);
}

void PD_target_dB::valueToText (float value, char* buffer, size_t size)
{
    if (std::isinf (value) || value <= -200.0f)
    {
        kvCopyText (buffer, size, "");
        return;
    }
    PD_simple::valueToText (value, buffer, size);
}

void PD_target_dB::valueToTextWithUnit (float value, char* buffer, size_t size)
{
    char number[workSize];
    valueToText (value, number, sizeof (number));
    // An empty number means no target, and a unit alone would look like a value.
    if (number[0] == 0 || unit == nullptr || unit[0] == 0)
    {
        kvCopyText (buffer, size, number);
        return;
    }
    char work[2 * workSize + 2];
    std::snprintf (work, sizeof (work), "%s %s", number, unit);
    kvCopyText (buffer, size, work);
}

float PD_target_dB::textToValue (const char* text)
{
    if (text == nullptr)
        return -200.0f;
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    // Blank text has to mean "no target", because that is how such a value is shown; 0 would be a
    // real target level.
    return *p == 0 ? -200.0f : PD_simple::textToValue (text);
}
