// The limiter's factory presets and loudness targets against their tables, the conversion of
// presets of earlier versions, and applying presets and targets to a processor.

#include "LmFactoryPresets.h"

#include "LmParams.h"
#include "LmProcessor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using namespace LmParams;

// Takes the count before the next statement moves the vector's contents into the record; read
// after the move, it would no longer be the length given. The name defaults to "P" for the cases
// that do not look at it.
KvPreset presetOf (const char* plugName, int version, std::vector<float> values, const char* name = "P")
{
    KvPreset p (name, (int) values.size());
    p.params = std::move (values);
    p.setPlugName (plugName);
    p.setVersion (version);
    return p;
}

TEST (LmFactoryPresetsTest, FactoryTable)
{
    // clang-format off
    const std::vector<std::pair<const char*, std::vector<float>>> table {
        { "Default",               { 0, 1, -6,   100, -0.1f, 0, 16, 3,  0, 1, 0, 1, 1, -200, -200,  0, 0, 0, 0 } },
        { "Analyze",               { 0, 0, -0.1f, 100, -0.1f, 0, 16, 3,  0, 1, 1, 1, 1, -200, -200,  0, 0, 0, 0 } },
        { "CD Mastering High",     { 0, 0, -6,   100, -0.1f, 1, 16, 3,  0, 1, 0, 1, 1, -9,   -0.1f, 0, 0, 0, 0 } },
        { "CD Mastering Med",      { 0, 0, -6,   100, -0.1f, 1, 16, 3,  0, 1, 0, 1, 1, -15,  -0.1f, 0, 0, 0, 0 } },
        { "CD Mastering Low",      { 0, 0, -6,   100, -0.1f, 1, 16, 3,  0, 1, 0, 1, 1, -18,  -0.1f, 0, 0, 0, 0 } },
        { "DVD Mastering",         { 0, 0, -6,   100, -0.1f, 1, 24, 10, 0, 1, 0, 1, 1, -16,  -0.1f, 0, 0, 0, 0 } },
        { "Track Peak Limit Soft", { 0, 1, -6,   100, -0.1f, 0, 16, 1,  0, 1, 0, 1, 1, -200, -200,  0, 0, 0, 0 } },
        { "Track Peak Limit Med",  { 0, 1, -12,  100, -0.1f, 0, 16, 1,  0, 1, 0, 1, 1, -200, -200,  0, 0, 0, 0 } },
        { "Track Peak Limit Hard", { 0, 1, -24,  100, -0.1f, 0, 16, 1,  0, 1, 0, 1, 1, -200, -200,  0, 0, 0, 0 } },
    };
    // clang-format on
    ASSERT_EQ (LmPresets::factoryPresets.size(), table.size());
    // Both tables are read with the same index, which is why the size check above is an ASSERT:
    // with a shorter factory list the loop would run past its end.
    for (size_t i = 0; i < table.size(); ++i)
    {
        const KvPresetData& p = LmPresets::factoryPresets[i];
        EXPECT_EQ (p.name, table[i].first);
        // Compares the length as well as the values, without a tolerance, so a row with 18 or 20
        // values fails too.
        EXPECT_EQ (p.params, table[i].second) << p.name;
        EXPECT_FALSE (p.info.empty()) << p.name;
        EXPECT_TRUE (p.infoKeys.empty());
    }
    EXPECT_EQ (LmPresets::factoryPresets[1].info,
               "The Analyze preset disables the limiter and enables loudness display. Now play your audio to analyze.");
    // The conversion fills in values that an old record lacks from this base, so it has to stay
    // equal to the "Default" row; positions 15 to 18 are 0 in it.
    EXPECT_EQ (LmPresets::conversionBase.params, table[0].second);
    EXPECT_EQ (LmPresets::conversionBase.info, "Default preset applies 6 dB gain and limits to -0.1 dB");
}

TEST (LmFactoryPresetsTest, LoudnessTargets)
{
    // The two numbers stand in the order in which a target stores them: loudness first, true peak
    // second. -200 in both means that there is no target.
    const std::vector<std::tuple<const char*, float, float>> table {
        { "None", -200, -200 },         { "EBU R128", -23, -1 },   { "ATSC A/85", -24, -2 },   { "AES Music Streaming", -16, -1 },
        { "Amazon Music", -14, -2 },    { "Apple Music", -16, -1 }, { "CD high", -9, -0.1f },   { "CD med", -15, -0.1f },
        { "CD low", -18, -0.1f },       { "Pandora", -14, -1 },     { "Podcast", -16, -1 },     { "Spotify", -14, -1 },
        { "Spotify Loud", -11, -2 },    { "Spotify Quiet", -23, -1 }, { "Tidal", -14, -1 },     { "YouTube", -14, -1 },
    };
    ASSERT_EQ (LmPresets::loudnessTargets.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i)
    {
        const KvPresetData& t = LmPresets::loudnessTargets[i];
        EXPECT_EQ (t.name, std::get<0> (table[i]));
        // A target is exactly two values, so one with a further value would fail here even if the
        // first two were right.
        EXPECT_EQ (t.params, (std::vector<float> { std::get<1> (table[i]), std::get<2> (table[i]) })) << t.name;
        EXPECT_FALSE (t.info.empty());
    }
    EXPECT_EQ (LmPresets::loudnessTargets[1].info, "Broadcast targets recommended by EBU.");
}

// Takes one record of each kind through the conversion: old names are rebuilt, the current name
// passes, targets are copied and an unknown product comes back empty.
TEST (LmFactoryPresetsTest, ConversionByProductName)
{
    // Version 6, 15 values, first 1 ("on"): bypass off, values 15..18 from the base.
    std::vector<float> v6 (15, 0.5f);
    // The first value turns its meaning round: old records store "on", current ones "bypass", so 1
    // has to become 0 and 0 has to become 1.
    v6[0] = 1.0f;
    const KvPreset fromV6 = convertLimiterPreset (presetOf ("Lumeric 6", 600, v6, "Old"));
    ASSERT_EQ (fromV6.getNumParams(), numParams);
    EXPECT_EQ (fromV6.params[bypass], 0.0f);
    // 0.5 appears nowhere in the base, so finding it at positions 1 to 14 proves that those values
    // came from the old record.
    for (int i = 1; i < 15; ++i)
        EXPECT_EQ (fromV6.params[(size_t) i], 0.5f) << i;
    for (int i = 15; i < numParams; ++i)
        EXPECT_EQ (fromV6.params[(size_t) i], LmPresets::conversionBase.params[(size_t) i]) << i;
    EXPECT_EQ (fromV6.getPlugName(), "Lumeric 7");
    // The version is rewritten along with the name, from 600 to 704, the same pair that the
    // current record further down carries.
    EXPECT_EQ (fromV6.getVersion(), 704);
    EXPECT_EQ (fromV6.name, "Old");
    EXPECT_TRUE (fromV6.info.empty());

    // The first value 0 ("off") becomes bypassed; the oldest names convert the same way.
    for (const char* name : { "Lumeric 5", "LUMERIC", "lumeric 6" })
        EXPECT_EQ (convertLimiterPreset (presetOf (name, 500, { 0.0f, 1.0f })).params[bypass], 1.0f) << name;

    // "lumeric 7" in lower case: the dispatch matches, the exact test does not, so the record is
    // rebuilt with the proper name and its 19 values.
    std::vector<float> current (19, 0.25f);
    KvPreset lower = presetOf ("lumeric 7", 704, current);
    lower.setInfoValue ("key", "value");
    const KvPreset rebuilt = convertLimiterPreset (lower);
    EXPECT_EQ (rebuilt.getPlugName(), "Lumeric 7");
    // The first value stays 0.25: the on/off reversal for the older names must not touch a record
    // that already has the current layout.
    EXPECT_EQ (rebuilt.params, current);
    std::string info;
    EXPECT_TRUE (rebuilt.getInfoValue ("key", info));

    // A current record passes unchanged; targets are copied; other products give nothing.
    const KvPreset same = presetOf ("Lumeric 7", 704, current, "Mine");
    EXPECT_EQ (convertLimiterPreset (same).params, current);
    EXPECT_EQ (convertLimiterPreset (same).name, "Mine");
    // Two values must stay two: a target that was filled up from the base to 19 would no longer
    // equal its source.
    const KvPreset target = presetOf ("Lumeric 7 Targets", 704, { -14.0f, -1.0f });
    EXPECT_EQ (convertLimiterPreset (target).params, target.params);
    // The 19 values would fit the limiter, yet the product name decides. The refusal shows as an
    // empty record with version 0, not as an error.
    const KvPreset other = convertLimiterPreset (presetOf ("Ostavel 7", 710, current));
    EXPECT_TRUE (other.params.empty());
    EXPECT_TRUE (other.name.empty());
    EXPECT_TRUE (other.getPlugName().empty());
    EXPECT_EQ (other.getVersion(), 0);
    // A longer record of this version keeps only the first 19 values.
    const KvPreset longer = normalizeLimiterPreset (presetOf ("Lumeric 7", 703, std::vector<float> (25, 1.0f)));
    // Calls the normalizing step directly, with 25 values under version 703; the six beyond the
    // limiter's own parameters are dropped.
    EXPECT_EQ (longer.getNumParams(), numParams);
}

TEST (LmFactoryPresetsTest, AnalyzeAndTargetsApplyToTheProcessor)
{
    auto p = std::make_unique<LmProcessor>();
    p->init();
    // The last argument is the parameter that receives the first value: 0 for a whole preset, and
    // loudTarget for the pair further down.
    p->applyPreset (KvPreset (LmPresets::factoryPresets[1], numParams), false, 0); // "Analyze"
    EXPECT_EQ (p->getParamValue (limiterEnable), 0.0f);
    EXPECT_EQ (p->getParamValue (truePeakEnable), 1.0f);
    EXPECT_EQ (p->getParamValue (loudEnable), 1.0f);

    // A target sets "Loud Target" and "TruePeak Target".
    const KvPreset ebu (LmPresets::loudnessTargets[1], 2);
    // The two values land on consecutive parameters from loudTarget on, so truePeakTarget has to
    // remain directly behind it; otherwise -1 would end up in another parameter.
    p->applyPreset (ebu, false, loudTarget);
    EXPECT_EQ (p->getParamValue (loudTarget), -23.0f);
    EXPECT_EQ (p->getParamValue (truePeakTarget), -1.0f);
    // The parameter's own text has one decimal and no unit; the window's target box shows the same
    // value as "-23.0 LUFS".
    EXPECT_EQ (p->getParamText (loudTarget), juce::String ("-23.0"));
}
} // namespace
