/*
 * Pairs each choice parameter with its texts: a constructor passes a static name table and its
 * length to PD_enum, and a name's place in the table is the parameter value it stands for. The
 * knee display gathers its names from the engine's knee table when it is constructed.
 */
#include "QxDisplays.h"

#include "QxdFx.h"

namespace
{
// Reads the length from the array's type, so a table can grow without a count to keep in step.
template <int N>
constexpr int countOf (const char* const (&)[N])
{
    return N;
}

const char* const lookNames[] = { "Off", "1 msec", "2 msec", "5 msec" };
const char* const xoverNames[] = { "6 dB/oct", "18 dB/oct", "30 dB/oct" };
const char* const dynModeNames[] = { "Clean", "Vintage" };
const char* const bandEnableNames[] = { "Off", "Mute", "On", "Solo" };
const char* const sideChainNames[] = { "Int", "Int Wide", "Int EQ", "Ext", "Ext Wide", "Ext EQ" };
const char* const scEqTypeNames[] = { "Lowpass", "Highpass", "Notch", "Bandpass" };
const char* const scMonNames[] = { "Off", "Band1", "Band2", "Band3", "Band4", "Band5", "Band6" };
} // namespace

namespace QxDisplays
{
PD_look::PD_look() : PD_enum (lookNames, countOf (lookNames)) {}
PD_xover::PD_xover() : PD_enum (xoverNames, countOf (xoverNames)) {}
PD_dynMode::PD_dynMode() : PD_enum (dynModeNames, countOf (dynModeNames)) {}
PD_bandEnable::PD_bandEnable() : PD_enum (bandEnableNames, countOf (bandEnableNames)) {}
PD_sideChain::PD_sideChain() : PD_enum (sideChainNames, countOf (sideChainNames)) {}
PD_scEqType::PD_scEqType() : PD_enum (scEqTypeNames, countOf (scEqTypeNames)) {}
PD_scMon::PD_scMon() : PD_enum (scMonNames, countOf (scMonNames)) {}

PD_knee::PD_knee()
{
    // This array ends with the constructor, so the names have to be copied out of it.
    const char* names[qxdKneeTypeCount];
    for (int i = 0; i < qxdKneeTypeCount; ++i)
        names[i] = qxdKneeTypes[i].name;
    copyNames (names, qxdKneeTypeCount);
}
} // namespace QxDisplays
