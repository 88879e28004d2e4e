// Conversion of presets from earlier versions of the reverb, with hand-worked values.

#include "Hk7FactoryPresets.h"
#include "Hk7PresetConverter.h"
#include "HkParamTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace HkParams;
using Hk7PresetConverter::convertLegacyPreset;

// Feeds convertLegacyPreset with presets built by hand and checks the result against worked
// numbers. The plug name, compared without regard to case, picks the path: the current product
// passes through, versions 5 and 6 share a layout of 27 values, the name without a number stands
// for a layout of ten, and the other names tried give an empty preset. The helper stamps its input
// with a name, version, description and info pair so the tests can see what is kept or dropped.
// Values the old layouts lack are largely compared with the factory bank's Default.
KvPreset legacy (const char* plugName, std::vector<float> values)
{
    KvPreset p ("Old one", (int) values.size());
    p.params = values;
    p.setPlugName (plugName);
    p.setVersion (600);
    p.info = "old description";
    p.setInfoValue ("key", "value");
    return p;
}

// Slot 19 holds 0.19, for instance, so a value that lands in the wrong parameter shows where it
// came from. The caller overwrites slots 0, 8 and 20, which are switches or need a calculation.
std::vector<float> v56Values()
{
    // Indices 0..26 of the version 5/6 layout, each its own recognisable value.
    std::vector<float> o (27);
    for (size_t i = 0; i < o.size(); ++i)
        o[i] = 0.01f * (float) i;
    return o;
}

TEST (Hk7PresetConverterTest, CurrentPresetsPassUnchangedInAnyCase)
{
    for (const char* name : { "Halvesk 7", "HALVESK 7", "halvesk 7" })
    {
        KvPreset p = legacy (name, std::vector<float> (43, 0.25f));
        const KvPreset out = convertLegacyPreset (p);
        EXPECT_EQ (out.params, p.params);
        EXPECT_EQ (out.getPlugName(), name);
        EXPECT_EQ (out.info, p.info);
    }
}

// The whole name has to match: a missing space or another number is enough to reject it. The
// result has no parameters, even though the input had 43.
TEST (Hk7PresetConverterTest, UnknownProductsGiveAnEmptyPreset)
{
    for (const char* name : { "Ostavel 7", "Halvesk 8", "", "Halvesk7" })
    {
        const KvPreset out = convertLegacyPreset (legacy (name, std::vector<float> (43, 1.0f)));
        EXPECT_EQ (out.getNumParams(), 0) << name;
        EXPECT_TRUE (out.name.empty());
        EXPECT_TRUE (out.infoKeys.empty());
    }
}

TEST (Hk7PresetConverterTest, Version56MapsItsLayout)
{
    std::vector<float> o = v56Values();
    // The sense is inverted in the new table: 1 here becomes bypass 0, and 0 in the second
    // conversion becomes bypass 1.
    o[0] = 1.0f;    // on: not bypassed
    o[8] = 0.0f;    // hall
    o[20] = 100.0f; // release time constant
    const KvPreset out = convertLegacyPreset (legacy ("Halvesk 6", o));
    ASSERT_EQ (out.getNumParams(), numParams);
    EXPECT_EQ (out.name, "Old one");
    EXPECT_EQ (out.getPlugName(), "Halvesk 7");
    EXPECT_EQ (out.getVersion(), 702);
    EXPECT_TRUE (out.infoKeys.empty()) << "old info pairs are not carried over";

    const std::vector<float>& d = Hk7FactoryPresets::presets[0].params;
    for (int i = 1; i <= 18; ++i)
    {
        if (i != 8)
        {
            EXPECT_EQ (out.params[(size_t) i], o[(size_t) i]) << i;
        }
    }
    struct Pair
    {
        int from, to;
    };
    // Past 18 the indices part, so each pair is spelled out. Slot 20 is absent because its value
    // is recalculated, not copied.
    for (const Pair& p : { Pair { 19, envHold }, Pair { 21, dryDelay }, Pair { 22, wetDelay }, Pair { 23, wetMix },
                           Pair { 24, lateMix }, Pair { 25, outputGain }, Pair { 26, diffusion } })
        EXPECT_EQ (out.params[(size_t) p.to], o[(size_t) p.from]) << p.from;
    // A fall by a factor of e is 8.685889 dB, so 100 x 8.685889 / 60 = 14.47648.
    EXPECT_NEAR (out.params[envRelease], 14.47648f, 1e-4f) << "20 log10(e) x 100 / 60";
    EXPECT_EQ (out.params[bypass], 0.0f);
    // The depth follows the algorithm in slot 8: 0.2 for hall here, 0.27272728 for plate in the
    // second conversion.
    EXPECT_EQ (out.params[modDepth], 0.2f);
    // Everything the old layout does not reach is Default's.
    for (int i : { (int) envAttScale, (int) envHoldScale, (int) envRelScale, (int) duckThresh, (int) width, (int) modRate })
        EXPECT_EQ (out.params[(size_t) i], d[(size_t) i]) << i;

    o[0] = 0.0f;
    o[8] = 1.0f;
    const KvPreset plate = convertLegacyPreset (legacy ("halvesk 5", o));
    EXPECT_EQ (plate.params[bypass], 1.0f);
    EXPECT_EQ (plate.params[lateAlg], 1.0f);
    EXPECT_EQ (plate.params[modDepth], 0.27272728f);

    // Slots 0 and 20 answer -1 because they have no plain one-to-one target: one is inverted, the
    // other rescaled.
    EXPECT_EQ (Hk7PresetConverter::lookupLegacyParam (20), -1);
    EXPECT_EQ (Hk7PresetConverter::lookupLegacyParam (0), -1);
    EXPECT_EQ (Hk7PresetConverter::lookupLegacyParam (26), diffusion);
}

TEST (Hk7PresetConverterTest, Version1)
{
    struct Case
    {
        float o6, o7;
        float edLo, edMid, edHiF, edHi, ldLo, ldMid, ldHiF, ldHi;
    };
    // o[6] and o[7]: 20000 flat, above 640 a high corner, otherwise a low corner.
    const std::vector<Case> cases {
        { 20000, 20000, 200, 0, 2000, 0, 200, 1, 2000, 1 },
        { 500, 300, 500, -12, 2000, -24, 300, 0.5f, 2000, 0.25f },
        { 5000, 8000, 200, 0, 5000, -24, 200, 1, 8000, 0.25f },
    };
    for (const Case& c : cases)
    {
        //                  0 on  1 wet 2 out 3 decay 4 size 5 wet s 6     7     8 lo   9 diff
        std::vector<float> o { 1.0f, 0.3f, -2.0f, 3.5f, 0.0f, 0.05f, c.o6, c.o7, 1.7f, 0.8f };
        const KvPreset out = convertLegacyPreset (legacy ("HALVESK", o));
        ASSERT_EQ (out.getNumParams(), numParams);
        const std::vector<float>& v = out.params;
        SCOPED_TRACE (c.o6);
        EXPECT_EQ (v[bypass], 0.0f);
        EXPECT_EQ (v[reflType], 0.0f);
        EXPECT_EQ (v[reflSize], 1.0f);
        EXPECT_EQ (v[edLoFreq], c.edLo);
        EXPECT_EQ (v[edLoGain], 0.0f);
        EXPECT_EQ (v[edMidGain], c.edMid);
        EXPECT_EQ (v[edHiFreq], c.edHiF);
        EXPECT_EQ (v[edHiGain], c.edHi);
        EXPECT_EQ (v[ldLoFreq], c.ldLo);
        EXPECT_EQ (v[ldMidScale], c.ldMid);
        EXPECT_EQ (v[ldHiFreq], c.ldHiF);
        EXPECT_EQ (v[ldHiScale], c.ldHi);
        EXPECT_EQ (v[ldLoScale], 1.7f);
        EXPECT_EQ (v[lateAlg], 0.0f);
        EXPECT_EQ (v[lateDecay], 3.5f);
        EXPECT_EQ (v[lateSize], 0.5f) << "max(0.5, 1.25 x 0 + 0.25)";
        EXPECT_EQ (v[envEnable], 0.0f);
        EXPECT_EQ (v[envThresh], -36.0f);
        EXPECT_EQ (v[envAttack], 1.0f);
        // The old values where their meanings are in this table.
        EXPECT_EQ (v[envHold], 250.0f);
        EXPECT_EQ (v[envRelease], 50.0f);
        EXPECT_EQ (v[dryDelay], 0.0f);
        EXPECT_NEAR (v[wetDelay], 50.0f, 1e-4f);
        EXPECT_EQ (v[wetMix], 0.3f);
        EXPECT_EQ (v[lateMix], 1.0f);
        EXPECT_EQ (v[outputGain], -2.0f);
        EXPECT_EQ (v[diffusion], 0.8f);
        // Env Att Scale .. Duck Thresh keep Default's values.
        for (int i = envAttScale; i <= duckThresh; ++i)
        {
            if (i != envHold && i != envRelease)
            {
                EXPECT_EQ (v[(size_t) i], Hk7FactoryPresets::presets[0].params[(size_t) i]) << i;
            }
        }
    }

    std::vector<float> big { 0.0f, 0.5f, 0.0f, 2.0f, 0.8f, 0.0f, 20000.0f, 20000.0f, 1.0f, 0.5f };
    const KvPreset out = convertLegacyPreset (legacy ("Halvesk", big));
    EXPECT_EQ (out.params[bypass], 1.0f);
    // 1.25 x 0.8 + 0.25 = 1.25, above the 0.5 floor that the cases before ran into.
    EXPECT_EQ (out.params[lateSize], 1.25f);
}
} // namespace
