/*
 * The first request builds one constant table, and later lookups read from it. The constructor
 * appends rows in host order, so a row's place in the code is its parameter index and must agree
 * with the constants in Sv7Params. Names are either literals, wall names printed into the table
 * itself, or formats that formatName completes with a slot number. The material and output
 * configuration lists stand apart as plain constant arrays.
 */
#include "Sv7ParamTable.h"

#include "DPanFx.h"
#include "FxUIParam.h"

#include <cstdio>

namespace
{
constexpr int32_t logMap = FxUIParam::logarithmic;
constexpr int32_t ints = FxUIParam::integerSteps;
constexpr int32_t ownDisp = FxUIParam::ownsDisplay;
constexpr int32_t ownName = FxUIParam::ownsName;

using D = Sv7Disp;
using B = Sv7Bind;
using P = DPanFx;

// The position in this list is also the wall number used for binding, so reordering the names
// would attach them to other walls.
const char* const walls[6] = { "Left", "Right", "Front", "Back", "Top", "Bottom" };

// Rows point into wallNames of the same object, so a copied Table would still refer to the
// original's text. The single static instance avoids that.
struct Table
{
    Sv7ParamRow rows[Sv7Params::numParams];
    // Three kinds times six walls. The longest text, "Bottom Refl Material", needs 21 bytes with
    // its terminator.
    char wallNames[18][32];

    Table()
    {
        // Counts the rows added so far. The calls below must add up to numParams, and inserting a
        // row shifts the index of each one after it.
        int i = 0;
        auto add = [this, &i] (Sv7ParamRow r) { rows[i++] = r; };
        add ({ "X", D::dist, 0, B::engine, P::pX });
        add ({ "Y", D::dist, 0, B::engine, P::pY });
        add ({ "Z", D::dist, 0, B::engine, P::pZ });
        add ({ "Width", D::dirWidth, ownDisp, B::engine, P::pWidth });
        add ({ "Direct Enable", D::onOff, ints, B::engine, P::pDirectEnable });
        add ({ "Reflect Enable", D::onOff, ints, B::engine, P::pReflectEnable });
        add ({ "Reverb Enable", D::onOff, ints, B::engine, P::pReverbEnable });
        add ({ "Direct Gain", D::decibels, 0, B::engine, P::pDirectGain });
        add ({ "Reflect Gain", D::decibels, 0, B::engine, P::pReflectGain });
        // Hall rows are bound through the record name at the end; their arg stays 0.
        add ({ "Reverb Gain", D::decibels, 0, B::hall, 0, "gain" });
        add ({ "Direct Rolloff", D::decibels, 0, B::engine, P::pDirectRolloff });
        add ({ "Reflect Rolloff", D::decibels, 0, B::engine, P::pReflectRolloff });
        add ({ "Reverb Rolloff", D::decibels, 0, B::engine, P::pReverbRolloff });
        add ({ "Direct FiltLen", D::integer, ints, B::engine, P::pDirectFiltLen });
        add ({ "Reflect FiltLen", D::integer, ints, B::engine, P::pReflectFiltLen });
        const char* const kinds[3] = { "Enable", "Dist", "Material" };
        // The kind is the outer loop, so the six walls of one kind are adjacent. With k = 1 and w
        // = 2 the text is "Front Refl Dist" in wallNames[8], and the row index is 15 + 8 = 23,
        // which is firstWallDist + 2.
        for (int k = 0; k < 3; ++k)
            for (int w = 0; w < 6; ++w)
            {
                std::snprintf (wallNames[k * 6 + w], sizeof (wallNames[0]), "%s Refl %s", walls[w], kinds[k]);
                const char* name = wallNames[k * 6 + w];
                // Enable and material rows carry the bare wall number, while a distance is an
                // engine parameter of its own, which relies on the six wall distances being
                // consecutive in DPanFx.
                if (k == 0)
                    add ({ name, D::onOff, ints, B::reflectionEnable, w });
                else if (k == 1)
                    add ({ name, D::dist, 0, B::engine, P::pWallDist0 + w });
                else
                    add ({ name, D::material, ints, B::reflectionMaterial, w });
            }
        add ({ "Rvb Time", D::seconds, logMap, B::hall, 0, "reverbTime", 1.572713f });
        add ({ "Rvb Size", D::percent, 0, B::hall, 0, "scaleCtl" });
        add ({ "Rvb EDamp", D::hertz, logMap, B::hall, 0, "bandwidthFreq" });
        add ({ "Rvb LDamp", D::hertz, logMap, B::hall, 0, "dampingFreq" });
        add ({ "Rvb Delay", D::secAsMsec, ownDisp, B::hall, 0, "predelay" });
        add ({ "Output Config", D::config, ownDisp | ints, B::engine, P::pOutputConfig });
        add ({ "Gain", D::decibels, 0, B::engine, P::pGain });
        add ({ "Doppler Enable", D::onOff, ints, B::engine, P::pDopplerEnable });
        add ({ "Bypass", D::onOff, ints, B::engine, P::pBypass });
        // The one row without a binding. It still occupies index 42, which keeps the rows after it
        // in place.
        add ({ "Mode", D::mode, ownDisp | ints, B::none, 0 });
        add ({ "NHM Enable", D::onOff, ints, B::engine, P::pNhmEnable });
        add ({ "Seq Enable", D::onOff, ints, B::engine, P::pSeqEnable });
        add ({ "Spherical", D::onOff, ints, B::engine, P::pSpherical });
        add ({ "Sync", D::value, ints, B::engine, P::pSync });
        add ({ "LFO Rate", D::value, 0, B::engine, P::pLfoRate });
        add ({ "Beat Mul", D::beatMul, ownDisp | ints, B::engine, P::pBeatMul });
        add ({ "Beat Mod", D::beatMod, ownDisp | ints, B::engine, P::pBeatMod });
        add ({ "Seq Dir", D::seqDir, ownDisp | ints, B::engine, P::pSeqDir });
        add ({ "Mute Flyback", D::onOff, ints, B::engine, P::pMuteFlyback });
        add ({ "Num Slots", D::integer, ints, B::engine, P::pNumSlots });
        add ({ "Interp Shape", D::shape, ownDisp | ints, B::engine, P::pInterpShape });
        add ({ "Shape Warp", D::value, 0, B::engine, P::pShapeWarp });
        // Host rows are grouped by slot, four to a slot, while the engine ids step by one per slot
        // within a property. For s = 2 the X row is 55 + 8 + 1 = 64, equal to slotParam (3, 1),
        // and drives pSlotX0 + 2.
        for (int s = 0; s < 8; ++s)
        {
            add ({ "Slot%d Enable", D::onOff, ownName | ints, B::engine, P::pSlotEnable0 + s });
            add ({ "Slot%d X", D::dist, ownName, B::engine, P::pSlotX0 + s });
            add ({ "Slot%d Y", D::dist, ownName, B::engine, P::pSlotY0 + s });
            add ({ "Slot%d Z", D::dist, ownName, B::engine, P::pSlotZ0 + s });
        }
    }
};

const Table& table()
{
    // A function-local static is built on first use, once even with several threads, so callers do
    // not depend on the initialization order of other globals.
    static const Table t;
    return t;
}
} // namespace

const char* const sv7MaterialNames[19] = {
    "Perfect reflector", "Poured concrete", "Plaster on brick", "Concrete block, painted", "Wooden floor",
    "Damped plaster on brick", "Plaster on lath", "Glass window", "Wooden platform", "Concrete block, unpainted",
    "Leather seating", "Heavy carpet on concrete", "Curtain", "Heavy carpet on padding", "Acoustic tile",
    "Thick padding", "Thick padding, extended", "Plush seating", "Audience",
};

const char* const sv7OutputConfigNames[5] = { "Headphones", "Spkrs 10 deg", "Spkrs 20 deg", "Spkrs 30 deg", "Spkrs 40 deg" };
// Parallel to the names above: entry 2 is "Spkrs 20 deg" and 20.
const int32_t sv7OutputConfigAngles[5] = { 0, 10, 20, 30, 40 };

const Sv7ParamRow& Sv7Params::row (int index)
{
    // The index is used unchecked, so it must lie in 0 to numParams - 1.
    return table().rows[index];
}

void Sv7Params::formatName (int index, char* buffer, int size)
{
    const Sv7ParamRow& r = row (index);
    // Only a flagged name is used as a format; others go through "%s", so a percent sign in them
    // would print as itself. Index 64 gives (64 - 55) / 4 + 1 = slot 3. Text that does not fit
    // size is cut.
    if ((r.flags & FxUIParam::ownsName) != 0)
        std::snprintf (buffer, (size_t) size, r.name, (index - firstSlot) / 4 + 1);
    else
        std::snprintf (buffer, (size_t) size, "%s", r.name);
}
