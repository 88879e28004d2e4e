/*
 * Builds the preset lists from literal values and describes them in one table. A whole preset
 * starts as a copy of preset0(), is altered through chained Builder calls and is wrapped by
 * whole() with its HRIR name. A section preset is a bare run of values whose place is given by its
 * row in tables. Positions carry all the meaning, so the order of values here has to follow the
 * parameter indices in Sv7Params.
 */
#include "Sv7FactoryPresets.h"

#include "Sv7ParamTable.h"

#include <initializer_list>

namespace
{
using namespace Sv7Params;

std::vector<float> preset0()
{
    // Starting from zeros means that a parameter not named below defaults to 0.
    std::vector<float> v ((size_t) numParams, 0.0f);
    // Writes consecutive parameters from first onwards. There is no bounds check, so a run must
    // end before numParams, and an extra value would spill into the parameters that follow.
    auto put = [&v] (int first, std::initializer_list<float> values) {
        int i = first;
        for (float x : values)
            v[(size_t) i++] = x;
    };
    put (x, { 0.0f, 9.999992f, 0.0f });
    put (width, { 0.0f });
    put (directEnable, { 1.0f, 0.0f, 0.0f });
    put (directGain, { 0.0f, -6.0f, -16.05f });
    put (directRolloff, { -4.02f, -3.96f, -1.5f });
    put (directFiltLen, { 64.0f, 16.0f });
    put (firstWallEnable, { 1, 1, 1, 1, 1, 1 });
    put (firstWallDist, { 14.7f, 13.0f, 12.8f, 14.0f, 7.0f, 5.0f });
    put (firstWallMaterial, { 12, 12, 12, 12, 14, 8 });
    put (rvbTime, { 0.6999999f, 0.4f, 1700.0f, 2600.0f, 0.0f });
    put (outputConfig, { 0.0f, 0.0f, 1.0f, 0.0f });
    put (mode, { 0.0f, 1.0f, 0.0f });
    put (spherical, { 0.0f, 1.0f, 120.0f, 4.0f, 0.0f });
    put (seqDir, { 0.0f, 0.0f, 2.0f, 0.0f, 0.5f });
    put (firstSlot, { 1.0f, -5.0f, 4.999992f, 0.0f });
    return v;
}

// Changes are applied in call order, so a later one overrides an earlier one on the same index.
// Each method returns the same object, which lets a whole preset be written as one expression on a
// temporary; whole() copies the values out before that temporary ends.
struct Builder
{
    std::vector<float> v = preset0();
    Builder& set (int index, float value)
    {
        v[(size_t) index] = value;
        return *this;
    }
    Builder& walls (std::initializer_list<float> dists, std::initializer_list<float> materials)
    {
        // The two lists are written independently. A list shorter than six leaves the remaining
        // walls at their earlier values.
        int i = 0;
        for (float d : dists)
            v[(size_t) (firstWallDist + i++)] = d;
        i = 0;
        for (float m : materials)
            v[(size_t) (firstWallMaterial + i++)] = m;
        return *this;
    }
    Builder& voxRoom()
    {
        // Sets no walls, so the room keeps those of preset0(), which are the same numbers as the
        // "Vox room" entry in buildReflection().
        return set (reflectEnable, 1).set (reverbEnable, 1).set (reverbGain, -18).set (directRolloff, -4).set (rvbTime, 0.5f)
            .set (rvbSize, 0.2f).set (rvbEDamp, 1000).set (rvbLDamp, 1000);
    }
    Builder& studio()
    {
        // Sets levels and rolloffs but does not touch reflectEnable or reverbEnable. A preset that
        // should sound with them has to turn them on itself, as "Hdphs - stereo monitor studio"
        // does.
        return set (y, 10).set (width, 30).set (reflectGain, -4.05f).set (reverbGain, -9).set (directRolloff, -3).set (reflectRolloff, -4.5f);
    }
    Builder& widen (float config)
    {
        // studio() has to come first, because it sets width to 30 and the 90 here must win. The
        // speaker presets pass config 1, 2 and 3 for 10, 20 and 30 degrees.
        studio().set (width, 90).walls ({ 15.13f, 13.515f, 15.5195f, 10.8977f, 5.0315f, 4.00075f }, { 2, 2, 6, 6, 14, 4 });
        return set (rvbTime, 1.00882f).set (rvbSize, 0.395f).set (rvbEDamp, 2000.209f).set (rvbLDamp, 4199.999f)
            .set (outputConfig, config).set (dopplerEnable, 0);
    }
    Builder& binaural (float config)
    {
        // Does not build on studio(), so reflectGain and reverbGain keep their preset0() values.
        // The position lies about 10 from the origin and half a degree to the right of straight
        // ahead.
        set (x, 0.08693695f).set (y, 9.999619f).set (width, 30).set (directGain, 7.15256e-07f).set (directRolloff, 0)
            .set (reflectRolloff, -4);
        walls ({ 10.38f, 10.095f, 12.0045f, 8.99775f, 5.0315f, 4.00075f }, { 6, 6, 6, 6, 14, 4 });
        return set (rvbTime, 1.17841f).set (rvbSize, 0.495f).set (rvbEDamp, 5082.47f).set (rvbLDamp, 8380.1f).set (rvbDelay, 0.01f)
            .set (outputConfig, config).set (dopplerEnable, 0).set (nhmEnable, 0).set (slotParam (1, 2), 5);
    }
};

KvPresetData whole (const char* name, const char* hrir, const Builder& b)
{
    KvPresetData d;
    d.name = name;
    d.params = b.v;
    // Keys and values are parallel lists, matched by position, so an added key needs a value at
    // the same index.
    d.infoKeys = { "HRIR" };
    d.infoValues = { hrir };
    return d;
}

std::vector<KvPresetData> buildMain()
{
    std::vector<KvPresetData> list;
    // An unmodified Builder, so this entry equals preset0(). It has to stay first in the list
    // because index 0 supplies the defaults.
    list.push_back (whole ("Hdphs - mono anechoic", "Human", Builder()));
    list.push_back (whole ("Hdphs - mono vox room", "Human", Builder().voxRoom()));
    // The walls repeat the "Large room" entry in buildReflection(), but as a separate copy: an
    // edit to one does not reach the other.
    list.push_back (whole ("Hdphs - mono large room", "Human",
                           Builder()
                               .set (reflectEnable, 1)
                               .set (reverbEnable, 1)
                               .set (reverbGain, -18)
                               .set (directRolloff, -4)
                               .walls ({ 39.7f, 36.5f, 57.4f, 58.4f, 24.7f, 8.2f }, { 3, 3, 3, 3, 14, 4 })
                               .set (rvbTime, 2.5f)
                               .set (rvbSize, 0.7f)
                               .set (rvbEDamp, 6199.999f)
                               .set (rvbLDamp, 7800.001f)
                               .set (rvbDelay, 0.033f)));
    list.push_back (whole ("Hdphs - stereo monitor dry", "Human", Builder().set (width, 30)));
    list.push_back (whole ("Hdphs - stereo monitor studio", "Human",
                           Builder().studio().set (reflectEnable, 1).set (reverbEnable, 1)));
    list.push_back (whole ("Spkrs - mono anechoic", "Kemar", Builder().set (outputConfig, 3)));
    list.push_back (whole ("Spkrs - mono vox room", "Kemar", Builder().voxRoom().set (outputConfig, 3)));
    // studio() leaves reflections and reverb disabled, so the walls and damping given here are
    // stored without being switched on.
    list.push_back (whole ("Spkrs - stereo anechoic", "Kemar",
                           Builder()
                               .studio()
                               .walls ({ 15, 13.5f, 15.5f, 10.8f, 5, 4 }, { 2, 2, 6, 6, 14, 4 })
                               .set (rvbTime, 0)
                               .set (rvbEDamp, 2000)
                               .set (rvbLDamp, 4199.999f)
                               .set (outputConfig, 3)
                               .set (bypass, 1)));
    list.push_back (whole ("Spkrs 10deg - widen", "Human", Builder().widen (1)));
    list.push_back (whole ("Spkrs 20deg - widen", "Human", Builder().widen (2)));
    list.push_back (whole ("Spkrs 30deg - widen", "Human", Builder().widen (3)));
    // The config argument selects the angle in the name, 1 for 10 degrees up to 4 for 40.
    list.push_back (whole ("Binaural to Spkrs 10deg", "Stereo Passthru", Builder().binaural (1)));
    list.push_back (whole ("Binaural to Spkrs 20deg", "Stereo Passthru", Builder().binaural (2)));
    list.push_back (whole ("Binaural to Spkrs 30deg", "Stereo Passthru", Builder().binaural (3)));
    list.push_back (whole ("Binaural to Spkrs 40deg", "Stereo Passthru", Builder().binaural (4)));
    return list;
}

KvPresetData section (const char* name, std::initializer_list<float> values)
{
    // Sets no info keys, so applying a section carries no HRIR choice. The number of values must
    // equal numValues in the matching row of tables; nothing here checks it.
    KvPresetData d;
    d.name = name;
    d.params.assign (values.begin(), values.end());
    return d;
}

std::vector<KvPresetData> buildDirect()
{
    // Positions are X, Y, Z with negative X to the left, positive Y in front and positive Z above.
    // Each lies about 10 from the origin: "Left Front" gives 25 + 75 = 100 and "Left Top Front" 25
    // + 25 + 50 = 100, whose square root is 10.
    return {
        section ("Center Front", { 0, 9.999992f, 0 }),
        section ("Left Front", { -5, 8.660248f, 0 }),
        section ("Right Front", { 4.999992f, 8.660248f, 0 }),
        section ("Left Surround", { -9.396919f, -3.420197f, 0 }),
        section ("Right Surround", { 9.396919f, -3.420197f, 0 }),
        section ("Left Rear Surround", { -5, -8.660248f, 0 }),
        section ("Right Rear Surround", { 4.999992f, -8.660248f, 0 }),
        section ("Left Top Front", { -5, 4.999992f, 7.071068f }),
        section ("Right Top Front", { 4.999992f, 4.999992f, 7.071075f }),
        section ("Left Top Rear", { -5, -5, 7.071068f }),
        section ("Right Top Rear", { 4.999992f, -5, 7.071068f }),
    };
}

KvPresetData room (const char* name, std::initializer_list<float> dists, std::initializer_list<float> materials)
{
    KvPresetData d;
    d.name = name;
    // Six enables, all on, then six distances and six materials make the 18 values of a reflection
    // section. Both lists need exactly six entries: one distance too few would move every material
    // down a place.
    d.params.assign (6, 1.0f);
    d.params.insert (d.params.end(), dists.begin(), dists.end());
    d.params.insert (d.params.end(), materials.begin(), materials.end());
    return d;
}

std::vector<KvPresetData> buildReflection()
{
    return {
        room ("Medium room", { 15, 13.5f, 15.5f, 10.8f, 5, 4 }, { 2, 2, 6, 6, 14, 4 }),
        room ("Booth", { 5.7f, 4.9f, 8.6f, 5.4f, 4.5f, 4 }, { 12, 12, 15, 15, 14, 11 }),
        room ("Vox room", { 14.7f, 13, 12.8f, 14, 7, 5 }, { 12, 12, 12, 12, 14, 8 }),
        room ("Live room", { 10.4f, 10.1f, 12, 9, 5, 4 }, { 6, 6, 6, 6, 14, 4 }),
        room ("Big space", { 50, 46.5f, 64.9f, 63.2f, 31.8f, 12.5f }, { 1, 1, 3, 3, 14, 4 }),
        room ("Large room", { 39.7f, 36.5f, 57.4f, 58.4f, 24.7f, 8.2f }, { 3, 3, 3, 3, 14, 4 }),
    };
}

std::vector<KvPresetData> buildReverb()
{
    // The values follow the order of the rvbTime run in preset0(). "Vox room" shows the match:
    // 0.7, 0.4, 1700, 2600, 0.
    return {
        section ("Medium room", { 1, 0.4f, 2000, 4200, 0 }),
        section ("Booth", { 0.5f, 0.2f, 1000, 1000, 0 }),
        section ("Vox room", { 0.7f, 0.4f, 1700, 2600, 0 }),
        section ("Live room", { 1.2f, 0.5f, 5000, 8300, 0.01f }),
        section ("Large room", { 2.5f, 0.7f, 6200, 7800, 0.033f }),
        section ("Big space", { 2, 0.7f, 4000, 8400, 0.03f }),
    };
}

// One waypoint of a sequence. sequence() writes its fields out in this order, four values per
// slot.
struct Slot
{
    float enable, x, y, z;
};

KvPresetData sequence (const char* name, std::initializer_list<float> head, std::initializer_list<Slot> slots)
{
    KvPresetData d;
    d.name = name;
    // The head must hold exactly ten values, since the slots are appended straight after it and
    // would otherwise land on the wrong parameters.
    d.params.assign (head.begin(), head.end());
    for (const Slot& s : slots)
        d.params.insert (d.params.end(), { s.enable, s.x, s.y, s.z });
    // Ten head values and eight slots of four make 42. A two-slot path fills 10 + 8 = 18 and gets
    // 24 zeros, which leaves its other six slots disabled; a ninth slot would be cut off.
    d.params.resize (42, 0.0f);
    return d;
}

std::vector<KvPresetData> buildSequencer()
{
    // The eighth head value equals the number of slots listed, so change both together. The first
    // head value picks how the path is travelled: "Orbit clockwise" and "Left-right thru head"
    // share the same two waypoints and differ only in having 1 or 0 there. The two orbits differ
    // only in the sixth value, 0 or 2.
    return {
        sequence ("Orbit clockwise", { 1, 1, 30, 4, 0, 0, 0, 2, 0, 0.5f }, { { 1, -10, 0, 0 }, { 1, 10, 0, 0 } }),
        sequence ("Orbit counter-clockwise", { 1, 1, 30, 4, 0, 2, 0, 2, 0, 0.5f }, { { 1, -10, 0, 0 }, { 1, 10, 0, 0 } }),
        sequence ("Left-right in front", { 0, 1, 30, 4, 0, 0, 0, 2, 0, 0.5f }, { { 1, -10, 10, 0 }, { 1, 10, 10, 0 } }),
        sequence ("Left-right thru head", { 0, 1, 30, 4, 0, 0, 0, 2, 0, 0.5f }, { { 1, -10, 0, 0 }, { 1, 10, 0, 0 } }),
        sequence ("Left-right behind", { 0, 1, 30, 4, 0, 0, 0, 2, 0, 0.5f }, { { 1, -10, -10, 0 }, { 1, 10, -10, 0 } }),
        sequence ("Up-down at front-left", { 0, 1, 30, 4, 0, 0, 0, 2, 0, 0.5f }, { { 1, -10, 10, 10 }, { 1, -10, 10, -10 } }),
        sequence ("Up-down at front-right", { 0, 1, 30, 4, 0, 0, 0, 2, 0, 0.5f }, { { 1, 10, 10, 10 }, { 1, 10, 10, -10 } }),
        sequence ("Fly-by left", { 0, 1, 30, 4, 0, 1, 1, 2, 0, 0.5f }, { { 1, -5, 50, 0 }, { 1, -5, -50, 0 } }),
        sequence ("Fly-by right", { 0, 1, 30, 4, 0, 1, 1, 2, 0, 0.5f }, { { 1, 5, 50, 0 }, { 1, 5, -50, 0 } }),
        sequence ("Spiral Down", { 1, 1, 30, 4, 0, 1, 1, 8, 0, 0.5f },
                  { { 1, 4.98252f, 0, 8.66782f }, { 1, 0, 7.07107f, 7.07107f }, { 1, -8.66026f, 0, 4.99999f },
                    { 1, 0, -9.65926f, 2.58819f }, { 1, 10, 0, 0 }, { 1, 0, 9.65926f, -2.58819f }, { 1, -8.66026f, 0, -5 },
                    { 1, 0, -7.66045f, -6.42787f } }),
        sequence ("AuditionHRIR-left", { 0, 1, 40, 4, 0, 0, 0, 4, 2, 0 },
                  { { 1, -3.161804f, 6.323601f, 0 }, { 1, -5, 0, -5 }, { 1, -3.160004f, -6.323601f, 0 }, { 1, -5, 0, 4.999992f } }),
        sequence ("AuditionHRIR-right", { 0, 1, 40, 4, 0, 0, 0, 4, 2, 0 },
                  { { 1, 3.160004f, 6.32f, 0 }, { 1, 4.999992f, 0, -5 }, { 1, 3.160004f, -6.32f, 0 }, { 1, 4.999992f, 0, 4.999992f } }),
    };
}

KvPresetData buildConversionBase()
{
    // Starts from preset0() like the first main preset, so an edit to those defaults also changes
    // what converted presets are built on.
    KvPresetData d = whole ("Hdphs - mono anechoic", "Human", Builder().set (dopplerEnable, 0));
    return d;
}
} // namespace

namespace Sv7FactoryPresets
{
// These are filled during static initialization, from top to bottom. Static objects in other
// source files must not read them while they are being constructed, because the order between
// files is not fixed.
const std::vector<KvPresetData> mainPresets = buildMain();
const std::vector<KvPresetData> directPresets = buildDirect();
const std::vector<KvPresetData> reflectionPresets = buildReflection();
const std::vector<KvPresetData> reverbPresets = buildReverb();
const std::vector<KvPresetData> sequencerPresets = buildSequencer();
const KvPresetData conversionBase = buildConversionBase();

// Each row gives the list, the values per preset and the first parameter they cover. The counts
// must agree with the builders above: 3 coordinates, 6 + 6 + 6 = 18 wall values, 5 reverb values
// and 10 + 8 * 4 = 42 sequencer values. Rows hold pointers to the lists, not copies.
const Sv7FactoryTable tables[numTables] = {
    { "", &mainPresets, Sv7Params::numParams, 0 },
    { "Direct", &directPresets, 3, Sv7Params::x },
    { "Reflection", &reflectionPresets, 18, Sv7Params::firstWallEnable },
    { "Reverb", &reverbPresets, 5, Sv7Params::rvbTime },
    { "Sequencer", &sequencerPresets, 42, Sv7Params::spherical },
};
} // namespace Sv7FactoryPresets
