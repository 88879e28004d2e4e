/*
 * Expands the parameter descriptions into one table of 78 rows while static objects are
 * initialised, then serves rows by host index. Eleven band rows act as templates, copied six times
 * with just the band number changed; the twelve global rows follow. The copies share their name
 * format, so the band number enters the text when formatName() is called.
 */
#include "QxParamTable.h"

#include <array>
#include <cstdio>

namespace
{
using O = QxOwner;
using D = QxDisp;
using C = QxCallback;

// Flags as hosts see them: 0x01 log, 0x04 integer, 0x08 owned name, 0x10 latency.
// The band block; "bandEnable_", "bandHi_" and "bandSC_" are the engine's per-band records.
const QxParamRow bandRows[QxParams::paramsPerBand] = {
    { "Band%d Enable",    O::engine, "bandEnable_", D::bandEnable, 0x0C, C::none, 0 },
    { "Band%d Hi",        O::engine, "bandHi_",     D::hertz,      0x09, C::none, 0 },
    { "Band%d DynEnable", O::band,   "enable",      D::onOff,      0x0C, C::none, 0 },
    { "Band%d Thresh",    O::band,   "thresh",      D::threshold,  0x08, C::none, 0 },
    { "Band%d LoGain",    O::band,   "loGain",      D::decibels,   0x08, C::none, 0 },
    { "Band%d HiGain",    O::band,   "hiGain",      D::decibels,   0x08, C::none, 0 },
    { "Band%d Ratio",     O::band,   "ratio",       D::value,      0x09, C::none, 0 },
    { "Band%d Knee",      O::band,   "kneeType",    D::knee,       0x0C, C::none, 0 },
    { "Band%d Att",       O::band,   "attack",      D::time,       0x09, C::none, 0 },
    { "Band%d Rel",       O::band,   "release",     D::time,       0x09, C::none, 0 },
    { "Band%d SC",        O::engine, "bandSC_",     D::sideChain,  0x0C, C::none, 0 },
};

// The order must match the constants from bypass to limiterCeiling. The size works out as 78 - 6 *
// 11 = 12, so an extra row does not compile, but a missing one would leave an empty row at the
// end.
const QxParamRow globalRows[QxParams::numParams - QxParams::numBands * QxParams::paramsPerBand] = {
    { "Bypass",          O::engine, "qxdBypass",    D::onOff,     0x04, C::none,          -1 },
    { "Input Gain",      O::engine, "qxdIn",        D::decibels,  0x00, C::none,          -1 },
    { "Output Gain",     O::engine, "qxdOut",       D::decibels,  0x00, C::none,          -1 },
    { "Lookahead Delay", O::engine, "qxdLookahead", D::look,      0x14, C::bypassLatency, -1 },
    { "Crossover Slope", O::engine, "qxdXover",     D::xover,     0x04, C::none,          -1 },
    { "Dyn Mode",        O::engine, "qxdMode",      D::dynMode,   0x04, C::none,          -1 },
    { "SC Monitor",      O::engine, "qxdScMon",     D::scMon,     0x04, C::none,          -1 },
    { "SC EQ Type",      O::engine, "scEqType",     D::scEqType,  0x04, C::none,          -1 },
    { "SC EQ Freq",      O::engine, "scEqFreq",     D::hertz,     0x01, C::none,          -1 },
    { "SC EQ Width",     O::engine, "scEqWidth",    D::octaves,   0x00, C::none,          -1 },
    { "Limiter Enable",  O::engine, "limiter",      D::onOff,     0x14, C::bypassLatency, -1 },
    { "Limiter Ceiling", O::engine, "limiter ceil", D::decibels,  0x00, C::none,          -1 },
};

std::array<QxParamRow, QxParams::numParams> makeRows()
{
    std::array<QxParamRow, QxParams::numParams> rows {};
    for (int b = 0; b < QxParams::numBands; ++b)
        for (int k = 0; k < QxParams::paramsPerBand; ++k)
        {
            // A copy, since the template serves all six bands. Band 2 with offset 3 lands at 11 *
            // 2 + 3 = 25, which is "Band3 Thresh" to the host.
            QxParamRow r = bandRows[k];
            r.band = b;
            rows[(size_t) QxParams::bandParam (b, k)] = r;
        }
    // Row 3 of the global table, for example, goes to 66 + 3 = 69, the look-ahead.
    for (size_t g = 0; g < std::size (globalRows); ++g)
        rows[(size_t) QxParams::bypass + g] = globalRows[g];
    return rows;
}

const std::array<QxParamRow, QxParams::numParams> allRows = makeRows();
} // namespace

namespace QxParams
{
const QxParamRow& row (int index)
{
    // An index of -1 or 78 gives the row of "Band1 Enable", so the reference is valid for any
    // input.
    return allRows[(size_t) (index >= 0 && index < numParams ? index : 0)];
}

void formatName (const QxParamRow& r, char* buffer, size_t size)
{
    // Flag 0x08 marks names that hold a %d, so flag and name must agree. Long names are cut to fit
    // the buffer.
    if ((r.flags & 0x08) != 0)
        std::snprintf (buffer, size, r.name, r.band + 1);
    else
        std::snprintf (buffer, size, "%s", r.name);
}
} // namespace QxParams
