/*
 * Builds the flat list of host parameters from short row templates and hands out rows by host
 * index, together with their names. The templates are expanded in a fixed sequence: general rows,
 * EQ bands, gate, compressor, transient shaper and tube, route slots, then polarity and limiter
 * ceiling. A row's place in that sequence is its host index, so inserting or moving a row shifts
 * the ones behind it. The table is filled on the first lookup and is constant from then on.
 */
#include "Ov7ParamTable.h"

#include <array>
#include <cstdio>
#include <iterator>

namespace
{
using M = Ov7Module;
using D = Ov7Disp;
using C = Ov7Callback;

// Flags as hosts see them: 0x01 log, 0x04 integer, 0x08 owned name, 0x10 latency,
// 0x40 read-only, 0x80 not automatable.

const Ov7ParamRow headRows[] = {
    { "Bypass",         M::graph, "bypass",      D::onOff,    0x04 },
    { "Limiter Enable", M::graph, "limitEnable", D::onOff,    0x14, C::bypassLatency },
    { "Output Gain",    M::graph, "outGain",     D::decibels, 0 },
    { "EQ enable",      M::graph, "eqEnable",    D::onOff,    0x04 },
    { "Pan",            M::graph, "pan",         D::pan,      0 },
    { "Width",          M::graph, "width",       D::width,    0 },
};

// Bands EQ1..EQ10: peaking and shelving.
const Ov7ParamRow eqBandRows[Ov7Params::paramsPerBand] = {
    { "%s Enable", M::eqBand, "enable", D::offBypOn, 0x0C },
    { "%s Type",   M::eqBand, "type",   D::eqType,   0x0C, C::eqType },
    { "%s Mode",   M::eqBand, "mode",   D::eqMode,   0x0C },
    { "%s Freq",   M::eqBand, "freq",   D::hertz,    0x09 },
    { "%s Width",  M::eqBand, "width",  D::octaves,  0x08 },
    { "%s Gain",   M::eqBand, "height", D::decibels, 0x08 },
};

// HPF and LPF: fixed type; "height" is a placeholder nothing reads.
const Ov7ParamRow filterBandRows[Ov7Params::paramsPerBand] = {
    { "%s Enable", M::eqBand, "enable", D::offBypOn, 0x0C },
    { "%s Type",   M::eqBand, "type",   D::eqScType, 0x4C },
    { "%s Mode",   M::eqBand, "mode",   D::eqMode,   0x0C },
    { "%s Freq",   M::eqBand, "freq",   D::hertz,    0x09 },
    { "%s Slope",  M::eqBand, "slope",  D::slope,    0x08 },
    { "%s Gain",   M::eqBand, "height", D::decibels, 0x88 },
};

// Indexed by band number, so HPF and LPF must stay at 10 and 11 to match hpfBand and lpfBand.
const char* const eqBandNames[Ov7Params::numEqBands] = { "EQ1", "EQ2", "EQ3", "EQ4", "EQ5", "EQ6",
                                                         "EQ7", "EQ8", "EQ9", "EQ10", "HPF", "LPF" };

// Gate and compressor; module gate is replaced by comp for the second section.
const Ov7ParamRow gateRows[Ov7Params::paramsPerDyn] = {
    { "%s Enable",      M::graph, "gateEnable", D::onOff,     0x1C, C::bypassLatency },
    { "%s Knee",        M::gate,  "knee",       D::knee,      0x0C },
    { "%s Thresh",      M::gate,  "thresh",     D::threshold, 0x08 },
    { "%s Ratio",       M::gate,  "ratio",      D::invRatio,  0x09 },
    { "%s Gain",        M::gate,  "gain",       D::decibels,  0x08 },
    { "%s Mix",         M::gate,  "mix",        D::percent,   0x08 },
    { "%s Attack",      M::gate,  "attack",     D::attack,    0x09 },
    { "%s Release",     M::gate,  "release",    D::release,   0x09 },
    { "%s Mode",        M::gate,  "mode",       D::dynMode,   0x0C },
    { "%s Look",        M::gate,  "look",       D::look,      0x1C, C::bypassLatency },
    { "%s SC Mode",     M::gate,  "scMode",     D::scMode,    0x0C },
    { "%s SC Mon",      M::gate,  "scMon",      D::onOff,     0x0C },
    { "%s SC EQ Type",  M::gate,  "eqType",     D::eqScType,  0x0C },
    { "%s SC EQ Freq",  M::gate,  "eqFreq",     D::hertz,     0x09 },
    { "%s SC EQ Width", M::gate,  "eqWidth",    D::octaves,   0x08 },
};

const Ov7ParamRow tailRows[] = {
    { "Trans Enable", M::graph,        "transEnable", D::onOff,    0x04 },
    { "Trans Att",    M::transient,    "attGain",     D::decibels, 0 },
    { "Trans Sus",    M::transient,    "susGain",     D::decibels, 0 },
    { "Trans Mix",    M::transientMix, "mix",         D::percent,  0 },
    // The upsampled tube adds latency: both switches move the bypass delay and the report.
    { "Tube Enable",  M::graph,        "tubeEnable",  D::onOff,    0x14, C::bypassLatency },
    { "Tube Drive",   M::tube,         "drive",       D::drive,    0 },
    { "Tube Type",    M::tube,         "tube",        D::tubeType, 0x04 },
    { "Tube Upsamp",  M::tube,         "upsample",    D::upsamp,   0x14, C::bypassLatency },
};

const Ov7ParamRow slotRow = { "Slot %d", M::route, "routeN", D::route, 0x0C };

// The ceiling row spells out the default callback, arg and argName just to reach the last member,
// versionHint, which is 2 here and 1 in the other rows.
const Ov7ParamRow endRows[] = {
    { "Polarity",        M::polarity, "polarity",     D::integer,  0x04 },
    { "Limiter Ceiling", M::graph,    "limitCeiling", D::decibels, 0, C::none, 0, nullptr, 2 },
};

// 6 + 12 * 6 + 2 * 15 + 8 + 5 + 2 = 123. This also keeps the unchecked writes in buildTable inside
// the array. It proves the total, not the order: index constants such as firstGate = 78 must be
// kept in step by hand.
static_assert (std::size (headRows) + Ov7Params::numEqBands * Ov7Params::paramsPerBand + 2 * Ov7Params::paramsPerDyn
                       + std::size (tailRows) + Ov7Params::numSlots + std::size (endRows)
                   == Ov7Params::numParams,
               "host parameter count");

using Table = std::array<Ov7ParamRow, Ov7Params::numParams>;

Table buildTable()
{
    Table t {};
    int i = 0;
    for (const auto& r : headRows)
        t[(size_t) i++] = r;

    for (int b = 0; b < Ov7Params::numEqBands; ++b)
    {
        const Ov7ParamRow* rows = b < Ov7Params::hpfBand ? eqBandRows : filterBandRows;
        for (int k = 0; k < Ov7Params::paramsPerBand; ++k)
        {
            // Works on a copy because the template serves several bands. Band 10 with k = 3 lands
            // at 6 + 6 * 10 + 3 = 69, the same as eqBandParam (10, 3), and is named "HPF Freq".
            Ov7ParamRow r = rows[k];
            r.arg = b;
            r.argName = eqBandNames[b];
            t[(size_t) i++] = r;
        }
    }

    const char* const sectionNames[2] = { "Gate", "Comp" };
    for (int s = 0; s < 2; ++s)
    {
        for (int k = 0; k < Ov7Params::paramsPerDyn; ++k)
        {
            Ov7ParamRow r = gateRows[k];
            r.arg = s;
            r.argName = sectionNames[s];
            // The gate rows double as the compressor's. Their one graph row is the enable switch,
            // so the else branch renames just that; another graph row added there would become
            // "compEnable" too.
            if (s == 1)
            {
                if (r.module == M::gate)
                    r.module = M::comp;
                else
                    r.dspName = "compEnable";
                if (r.display == D::invRatio)
                    r.display = D::ratio;
            }
            t[(size_t) i++] = r;
        }
    }

    for (const auto& r : tailRows)
        t[(size_t) i++] = r;

    for (int slot = 0; slot < Ov7Params::numSlots; ++slot)
    {
        Ov7ParamRow r = slotRow;
        r.arg = slot;
        t[(size_t) i++] = r;
    }

    for (const auto& r : endRows)
        t[(size_t) i++] = r;

    return t;
}

const Table& table()
{
    // Initialised once, even if several threads make the first call, so references returned by row
    // stay valid.
    static const Table t = buildTable();
    return t;
}
} // namespace

namespace Ov7Params
{
const Ov7ParamRow& row (int index)
{
    // The range test comes before the cast, since a negative index would turn into a huge size_t.
    // Both -1 and 123 yield the Bypass row.
    return table()[(size_t) (index >= 0 && index < numParams ? index : 0)];
}

void formatName (const Ov7ParamRow& r, char* buffer, size_t size)
{
    if (size == 0)
        return;
    // Names without the 0x08 flag are printed as plain text, so a percent sign in one would not be
    // read as a format.
    if ((r.flags & 0x08) == 0)
        std::snprintf (buffer, size, "%s", r.name);
    else if (r.module == Ov7Module::route)
        std::snprintf (buffer, size, r.name, r.arg + 1);
    else
        std::snprintf (buffer, size, r.name, r.argName != nullptr ? r.argName : "");
}
} // namespace Ov7Params
