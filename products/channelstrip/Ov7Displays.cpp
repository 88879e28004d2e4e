/*
 * Holds the texts and constants behind the channel strip's list parameters and turns an index into
 * a name, a millisecond or decibel value, or a filter design code. The displays pass their name
 * tables to PD_enum, while the Ov7Tables functions clamp the index before reading, so an
 * out-of-range setting lands on the nearest end. Table order is the meaning of the stored index,
 * so reordering a row changes what existing settings select.
 */
#include "Ov7Displays.h"

#include <cstdio>

namespace
{
// Takes the array by reference, so its length is known at compile time and a plain pointer is
// rejected.
template <size_t N>
constexpr int countOf (const char* const (&)[N])
{
    return (int) N;
}

// With 7 entries, -1 becomes 0 and 9 becomes 6. The count must be at least 1, since 0 would give
// -1.
int clampIndex (int index, int count)
{
    return index < 0 ? 0 : (index >= count ? count - 1 : index);
}

const char* const kneeNames[] = { "Soft", "Medium", "Hard" };
const char* const lookNames[] = { "Off", "1 msec", "2 msec", "5 msec", "10 msec", "20 msec", "50 msec" };
const char* const dynModeNames[] = { "Clean", "Cln RMS", "Vintage", "Vnt RMS", "VntWarm" };
const char* const scModeNames[] = { "Int", "Int EQ", "Ext", "Ext EQ" };
const char* const offBypOnNames[] = { "Off", "Byp", "On" };
const char* const eqScTypeNames[] = { "Lowpass", "Highpass", "Bandpass", "Notch" };
const char* const eqModeNames[] = { "Linked", "Mid", "Side", "Left", "Right" };
const char* const slopeNames[] = { "12 dB/o", "18 dB/o", "24 dB/o", "30 dB/o", "36 dB/o",
                                   "42 dB/o", "48 dB/o", "54 dB/o", "60 dB/o" };
const char* const tubeTypeNames[] = { "12AU7", "12AX7" };
const char* const upsampNames[] = { "Off", "2x" };
const char* const routeNames[] = { "Gate", "Tube", "EQ", "Trans", "Comp" };

struct EqTypeRow
{
    const char* name;
    int designCode;
};

// Name and design code share a row so they cannot drift apart. KvOv7C::onEqTypeChanged relies on
// the shelves staying at 1 to 4.
const EqTypeRow eqTypes[Ov7Tables::numEqTypes] = {
    { "Parametric", 3 }, { "Low Shelf", 10 }, { "High Shelf", 11 }, { "Vint LS", 8 },
    { "Vint HS", 9 },    { "Notch", 4 },      { "Bandpass", 5 },
};

// Runs parallel to lookNames: index 3 is "5 msec" and 5.
const int lookaheadMs[Ov7Tables::numLookaheads] = { 0, 1, 2, 5, 10, 20, 50 };
const float kneeDb[Ov7Tables::numKnees] = { 12.0f, 6.0f, 0.0f };

// These catch a differing number of entries, not a differing order.
static_assert (sizeof (lookNames) / sizeof (lookNames[0]) == Ov7Tables::numLookaheads, "look-ahead names");
static_assert (sizeof (kneeNames) / sizeof (kneeNames[0]) == Ov7Tables::numKnees, "knee names");
static_assert (sizeof (eqScTypeNames) / sizeof (eqScTypeNames[0]) == Ov7Tables::numEqScTypes, "filter names");
} // namespace

PD_knee::PD_knee() : PD_enum (kneeNames, countOf (kneeNames)) {}
PD_look::PD_look() : PD_enum (lookNames, countOf (lookNames)) {}
PD_dynMode::PD_dynMode() : PD_enum (dynModeNames, countOf (dynModeNames)) {}
PD_scMode::PD_scMode() : PD_enum (scModeNames, countOf (scModeNames)) {}
PD_offBypOn::PD_offBypOn() : PD_enum (offBypOnNames, countOf (offBypOnNames)) {}
PD_eqScType::PD_eqScType() : PD_enum (eqScTypeNames, countOf (eqScTypeNames)) {}
PD_eqMode::PD_eqMode() : PD_enum (eqModeNames, countOf (eqModeNames)) {}
PD_slope::PD_slope() : PD_enum (slopeNames, countOf (slopeNames)) {}
PD_tubeType::PD_tubeType() : PD_enum (tubeTypeNames, countOf (tubeTypeNames)) {}
PD_upsamp::PD_upsamp() : PD_enum (upsampNames, countOf (upsampNames)) {}
PD_route::PD_route() : PD_enum (routeNames, countOf (routeNames)) {}

PD_eqType::PD_eqType()
{
    // A temporary list is enough, because copyNames makes the display's own copies.
    const char* names[Ov7Tables::numEqTypes];
    for (int i = 0; i < Ov7Tables::numEqTypes; ++i)
        names[i] = eqTypes[i].name;
    copyNames (names, Ov7Tables::numEqTypes);
}

void PD_drive::valueToText (float value, char* buffer, size_t size)
{
    if (size == 0)
        return;
    // The stored 7.5 is printed as 75; textToValue divides by ten to get back.
    std::snprintf (buffer, size, format, (double) value * 10.0);
}

float PD_drive::textToValue (const char* text)
{
    return PD_simple::textToValue (text) / 10.0f;
}

namespace Ov7Tables
{
int eqTypeFromIndex (int index)
{
    return eqTypes[clampIndex (index, numEqTypes)].designCode;
}

const char* eqTypeName (int index)
{
    return eqTypes[clampIndex (index, numEqTypes)].name;
}

const char* eqScTypeName (int index)
{
    return eqScTypeNames[clampIndex (index, numEqScTypes)];
}

int lookaheadMsFromIndex (int index)
{
    return lookaheadMs[clampIndex (index, numLookaheads)];
}

float kneeDbFromIndex (int index)
{
    return kneeDb[clampIndex (index, numKnees)];
}
} // namespace Ov7Tables
