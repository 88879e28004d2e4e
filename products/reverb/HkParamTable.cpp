/*
 * Maps each host index to the part of the reverb that holds the parameter, the record name used
 * there, and how the value is shown and scaled. The table is constant and is reached only through
 * HkParams::row, so readers share it without any setup. A row's position is its index, which ties
 * this list to the Index enum.
 */
#include "HkParamTable.h"

namespace
{
using M = HkModule;
using D = HkDisp;

// Row order must match HkParams::Index, and nothing checks it: too many rows fail to compile, but
// too few leave trailing rows with null names. For the late rows, dspName must equal the name
// HkLateFx gives its record, including case, as in loFreq. Diffusion is a graph row even though
// the late stage has a record of that name. Rows without a sixth entry get power 1.
const HkParamRow rows[HkParams::numParams] = {
    { "Bypass",          M::graph,  "Bypass",          D::onOff,       0x04 },
    { "ReflType",        M::graph,  "Refl Type",       D::reflType,    0x04 },
    { "ReflSize",        M::graph,  "Refl Size",       D::scale,       0 },
    { "EDamp LoFreq",    M::graph,  "EDamp loFreq",    D::hertz,       0x01 },
    { "EDamp LoGain",    M::graph,  "EDamp loGain",    D::decibels,    0 },
    { "EDamp MidGain",   M::graph,  "EDamp midGain",   D::decibels,    0 },
    { "EDamp HiFreq",    M::graph,  "EDamp hiFreq",    D::hertz,       0x01 },
    { "EDamp HiGain",    M::graph,  "EDamp hiGain",    D::decibels,    0 },
    { "Late Alg",        M::late,   "type",            D::lateAlgType, 0x04 },
    { "Late Decay",      M::late,   "decay",           D::seconds,     0x01, HkParams::lateDecayPower },
    { "Late Size",       M::late,   "size",            D::scale,       0 },
    { "LDamp LoFreq",    M::late,   "loFreq",          D::hertz,       0x01 },
    { "LDamp LoScale",   M::late,   "loScale",         D::scale,       0x01 },
    { "LDamp MidScale",  M::late,   "midScale",        D::scale,       0x01 },
    { "LDamp HiFreq",    M::late,   "hiFreq",          D::hertz,       0x01 },
    { "LDamp HiScale",   M::late,   "hiScale",         D::scale,       0x01 },
    { "Env Enable",      M::graph,  "Env enable",      D::onOff,       0x04 },
    { "Env Thresh",      M::graph,  "Env thresh",      D::decibels,    0 },
    { "Env Attack",      M::graph,  "Env attack",      D::msec,        0x01 },
    { "Env Att Scale",   M::graph,  "Env att scale",   D::scale,       0 },
    { "Env Hold",        M::graph,  "Env hold",        D::msec,        0x01 },
    { "Env Hold Scale",  M::graph,  "Env hold scale",  D::scale,       0 },
    { "Env Release",     M::graph,  "Env release",     D::msec,        0x01 },
    { "Env Rel Scale",   M::graph,  "Env rel scale",   D::scale,       0 },
    { "Env Sync",        M::graph,  "Env sync",        D::sync,        0x04 },
    { "Duck Enable",     M::ducker, "enable",          D::onOff,       0x04 },
    { "Duck Thresh",     M::ducker, "thresh",          D::decibels,    0 },
    { "Duck Ratio",      M::ducker, "ratio",           D::ratio,       0 },
    { "Duck Attack",     M::ducker, "attack",          D::msec,        0x01 },
    { "Duck Release",    M::ducker, "release",         D::msec,        0x01 },
    { "Dry Delay",       M::graph,  "Dry delay",       D::msec,        0 },
    { "Dry Delay Sync",  M::graph,  "Dry delay sync",  D::sync,        0x04 },
    { "Dry Delay Scale", M::graph,  "Dry delay scale", D::scale,       0 },
    { "Wet Delay",       M::graph,  "Wet delay",       D::msec,        0 },
    { "Wet Delay Sync",  M::graph,  "Wet delay sync",  D::sync,        0x04 },
    { "Wet Delay Scale", M::graph,  "Wet delay scale", D::scale,       0 },
    { "Wet Mix",         M::graph,  "Wet mix",         D::percent,     0 },
    { "Late Mix",        M::graph,  "Late mix",        D::percent,     0 },
    { "Output Gain",     M::graph,  "Output gain",     D::decibels,    0 },
    { "Diffusion",       M::graph,  "Diffusion",       D::percent,     0 },
    { "Mod Rate",        M::late,   "modRate",         D::fineHertz,   0 },
    { "Mod Depth",       M::late,   "modDepth",        D::percent,     0 },
    { "Width",           M::graph,  "Width",           D::width,       0 },
};
} // namespace

const HkParamRow& HkParams::row (int index)
{
    // An index of -1 or 43 yields the Bypass row, so the reference is always valid, but a caller
    // cannot tell a bad index from index 0.
    return rows[index >= 0 && index < numParams ? index : 0];
}
