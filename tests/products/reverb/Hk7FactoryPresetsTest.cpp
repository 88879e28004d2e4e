// The factory bank: "Default" value by value, the character of every preset, the values all
// presets share and the Mod Depth counts.

#include "Hk7FactoryPresets.h"
#include "HkParamTable.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
using namespace HkParams;
const std::vector<KvPresetData>& bank = Hk7FactoryPresets::presets;

TEST (Hk7FactoryPresetsTest, DefaultHoldsEveryDefault)
{
    ASSERT_EQ (bank.size(), 43u);
    const float expected[numParams] { 0, 2, 1, 200, 0, -2.28571f, 9811.87f, -12.1905f, 0, 2.5f, 1, 195.308f, 1.51906f,
                                      1, 2924.01f, 0.602838f, 0, -12, 1, 1, 250, 1, 50, 1, 0, 0, -30, 2, 8, 180, 0, 0,
                                      1, 0, 0, 1, 0.5f, 0.397f, 0, 0.5f, 1, 0.2f, 0.5f };
    EXPECT_EQ (bank[0].name, "Default");
    ASSERT_EQ (bank[0].params.size(), (size_t) numParams);
    for (int i = 0; i < numParams; ++i)
        EXPECT_EQ (bank[0].params[(size_t) i], expected[i]) << i;

    // "Concert Hall" is Default but for Env Release 5 ms and EDamp HiFreq 9811.863.
    EXPECT_EQ (bank[1].name, "Concert Hall");
    for (int i = 0; i < numParams; ++i)
    {
        const float want = i == envRelease ? 5.0f : (i == edHiFreq ? 9811.863f : expected[i]);
        EXPECT_EQ (bank[1].params[(size_t) i], want) << i;
    }
}

TEST (Hk7FactoryPresetsTest, EveryPresetHasItsCharacter)
{
    struct Row
    {
        const char* name;
        float pattern, reflSize, alg, decay, size, wetDelay, wetMix, lateMix;
    };
    const std::vector<Row> rows {
        { "Default", 2, 1, 0, 2.5f, 1, 0, 0.5f, 0.397f },
        { "Concert Hall", 2, 1, 0, 2.5f, 1, 0, 0.5f, 0.397f },
        { "Small Hall", 1, 0.99f, 0, 1.78f, 1.18f, 115, 0.5f, 0.377f },
        { "Bloom Hall", 0, 1.5f, 0, 2.5f, 1.5f, 25, 0.4f, 1 },
        { "Opera Hall", 2, 1.12f, 0, 3.613f, 1.19f, 35, 0.5f, 0.697f },
        { "Wet Hall", 2, 1, 0, 2.5f, 1, 0, 1, 1 },
        { "Ducked Wet Hall", 2, 1, 0, 2.5f, 1, 0, 1, 1 },
        { "Dark Church", 3, 1.23f, 0, 1.78f, 1.11f, 50, 0.5f, 0.74f },
        { "Chamber", 8, 1.5f, 0, 1.955f, 1, 0, 0.3485f, 0.5f },
        { "Bright Guitar Chamber", 6, 1.061f, 0, 1.238f, 0.7487f, 0, 0.4f, 0.5f },
        { "Big Drum Chamber", 8, 1.22f, 0, 1.485f, 1.01f, 0, 0.3885f, 0.5f },
        { "Room", 6, 0.8692f, 0, 0.9987f, 0.8692f, 0, 0.5f, 0.397f },
        { "Lead Vocal Room", 5, 0.5f, 0, 0.7544f, 0.57f, 15, 0.5f, 0.5f },
        { "Small Bright Room", 5, 1, 0, 0.5f, 0.81f, 10, 0.4f, 0.5f },
        { "Brassy Bright Room", 4, 0.95f, 0, 0.9545f, 0.64f, 10, 0.34f, 0.22f },
        { "Warm Booth", 5, 1, 0, 0.5859f, 0.5877f, 0, 0.5f, 0.25f },
        { "Drum plate", 9, 1, 1, 2.953f, 1, 0, 0.5f, 0.5f },
        { "Wet Plate", 9, 0.5f, 1, 2.377f, 0.61f, 0, 1, 1 },
        { "Ducked Wet Plate", 9, 0.5f, 1, 2.377f, 0.61f, 0, 1, 1 },
        { "Tame Plate", 9, 1, 1, 1.077f, 0.85f, 0, 0.36f, 0.24f },
        { "Vocal Plate", 9, 1, 1, 1.462f, 1.13f, 0, 0.196f, 0.67f },
        { "Bright Vocal Plate", 9, 1, 1, 1.569f, 1.13f, 0, 0.36f, 0.67f },
        { "Gated Plate", 9, 0.5f, 1, 2.377f, 0.61f, 0, 0.4f, 1 },
        { "Beat Gated Plate", 9, 0.5f, 1, 2.377f, 0.61f, 0, 0.4f, 1 },
        { "Reverse Plate", 0, 1.5f, 1, 2.5f, 0.5f, 0, 0.66f, 0.5f },
        { "Beat Reverse Plate", 0, 1.5f, 1, 2.5f, 0.5f, 0, 0.744f, 0.5f },
        { "Bright Slapback", 1, 1.23f, 1, 0.8305f, 0.7627f, 40.2f, 0.35f, 0.4004f },
        { "Vocal Ambience", 6, 1.5f, 0, 0.61f, 1.249f, 5, 0.35f, 0 },
        { "Vocal Stage", 10, 1.12f, 0, 0.6716f, 0.64f, 45, 0.5f, 0.396f },
        { "Choir Loft", 1, 0.6f, 0, 1.865f, 0.65f, 105, 0.61f, 0.64f },
        { "Space for Metal Guitar", 1, 1.073f, 0, 1.575f, 0.8627f, 105, 0.61f, 0.64f },
        { "80's Big Hair Gated Snare", 4, 1.323f, 0, 4.632f, 0.53f, 20, 0.5f, 0.5f },
        { "Tight Gated Toms", 8, 0.78f, 1, 2.153f, 0.86f, 10, 0.5f, 0.41f },
        { "Shotgun Gated Snare", 0, 0.5f, 1, 1.253f, 0.5f, 0, 0.5f, 0.5f },
        { "In the Cave", 1, 1.14f, 0, 2.377f, 1.5f, 145, 0.5f, 0.66f },
        { "Ghostly Ending", 1, 0.5f, 0, 6.034f, 1.5f, 105, 0.69f, 0.64f },
        { "Gigantic", 2, 1, 0, 4.266f, 1.2f, 80, 0.5f, 0.74f },
        { "Trailing into the Mist", 12, 1.5f, 0, 2.377f, 1.5f, 145, 0.5f, 0.66f },
        { "Pad Generation", 11, 1.5f, 0, 41.4f, 1.5f, 115, 1, 0.66f },
        { "Beat Echo", 0, 1, 1, 0.9976f, 0.5f, 0, 0.5f, 0 },
        { "Beat Echo Verb", 9, 1, 1, 0.9976f, 0.5f, 0, 0.5f, 0.0972f },
        { "Infinite", 0, 1.5f, 0, 60, 1.5f, 0, 0.5f, 1 },
        { "Filtered SlapDelay", 10, 1.38f, 0, 0.6067f, 0.96f, 130, 0.5f, 0.5f },
    };
    ASSERT_EQ (rows.size(), bank.size());
    for (size_t p = 0; p < rows.size(); ++p)
    {
        const Row& r = rows[p];
        const std::vector<float>& v = bank[p].params;
        SCOPED_TRACE (r.name);
        EXPECT_EQ (bank[p].name, r.name);
        EXPECT_FALSE (bank[p].info.empty());
        EXPECT_TRUE (bank[p].infoKeys.empty() && bank[p].infoValues.empty());
        EXPECT_EQ (v[reflType], r.pattern);
        EXPECT_EQ (v[reflSize], r.reflSize);
        EXPECT_EQ (v[lateAlg], r.alg);
        EXPECT_EQ (v[lateDecay], r.decay);
        EXPECT_EQ (v[lateSize], r.size);
        EXPECT_EQ (v[wetDelay], r.wetDelay);
        EXPECT_EQ (v[wetMix], r.wetMix);
        EXPECT_EQ (v[lateMix], r.lateMix);

        // Shared by all.
        const std::map<int, float> common { { bypass, 0 },        { envThresh, -12 },     { duckThresh, -30 },
                                            { duckRatio, 2 },     { duckAttack, 8 },      { duckRelease, 180 },
                                            { dryDelayScale, 1 }, { wetDelayScale, 1 },   { outputGain, 0 },
                                            { width, 0.5f } };
        for (const auto& [i, value] : common)
            EXPECT_EQ (v[(size_t) i], value) << i;
        EXPECT_EQ (v[modRate], p == 28 ? 2.0f : 1.0f);
    }
}

TEST (Hk7FactoryPresetsTest, EnvelopeDuckerAndSyncSettings)
{
    struct Special
    {
        int preset;
        std::map<int, float> values;
    };
    const std::vector<Special> specials {
        { 6, { { duckEnable, 1 } } },
        { 18, { { duckEnable, 1 } } },
        { 22, { { envEnable, 1 }, { envAttack, 1 }, { envHold, 250 }, { envRelease, 5 }, { envSync, 0 } } },
        { 23, { { envEnable, 1 }, { envSync, 3 }, { envAttScale, 0 }, { envHoldScale, 1 }, { envRelScale, 0.0496f } } },
        { 24, { { envEnable, 1 }, { envAttack, 200 }, { envHold, 1 }, { envRelease, 2.895297f }, { dryDelay, 200 } } },
        { 25, { { envEnable, 1 }, { envSync, 4 }, { envAttScale, 1 }, { envHoldScale, 0 }, { envRelScale, 0.048f },
                { dryDelaySync, 4 }, { dryDelayScale, 1 } } },
        { 31, { { envEnable, 1 }, { envSync, 4 }, { envAttScale, 1 }, { envHoldScale, 1 }, { envRelScale, 0.304f } } },
        { 32, { { envEnable, 1 }, { envSync, 4 }, { envAttScale, 0.192f }, { envHoldScale, 1 }, { envRelScale, 0.44f } } },
        { 33, { { envEnable, 1 }, { envSync, 5 }, { envAttScale, 0.0488f }, { envHoldScale, 1 }, { envRelScale, 0.1024f } } },
        { 39, { { wetDelaySync, 3 } } },
        { 40, { { wetDelaySync, 3 } } },
    };
    std::map<int, const Special*> byPreset;
    for (const Special& s : specials)
        byPreset[s.preset] = &s;
    for (size_t p = 0; p < bank.size(); ++p)
    {
        SCOPED_TRACE (bank[p].name);
        const std::vector<float>& v = bank[p].params;
        std::map<int, float> want { { envEnable, 0 }, { envSync, 0 }, { duckEnable, 0 }, { dryDelay, 0 },
                                    { dryDelaySync, 0 }, { wetDelaySync, 0 } };
        if (byPreset.count ((int) p) != 0)
            for (const auto& [i, value] : byPreset[(int) p]->values)
                want[i] = value;
        for (const auto& [i, value] : want)
            EXPECT_EQ (v[(size_t) i], value) << i;
    }
}

TEST (Hk7FactoryPresetsTest, ModDepthCounts)
{
    std::map<float, int> counts;
    for (const KvPresetData& p : bank)
        ++counts[p.params[modDepth]];
    EXPECT_EQ (counts[0.2f], 14);
    EXPECT_EQ (counts[0.2727273f], 15);
    EXPECT_EQ (counts[0.636363f], 12);
    EXPECT_EQ (counts[0.4f], 2);
    EXPECT_EQ (bank[12].params[modDepth], 0.4f);
    EXPECT_EQ (bank[28].params[modDepth], 0.4f);
    for (size_t p = 0; p < bank.size(); ++p)
    {
        if (bank[p].params[lateAlg] == 1.0f)
        {
            EXPECT_EQ (bank[p].params[modDepth], 0.2727273f) << bank[p].name;
        }
    }
}
} // namespace
