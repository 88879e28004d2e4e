// Conversion of Quorvex presets of earlier versions: the old banks of versions 5 and 6 (text
// fixtures in the old layout) read and converted, value for value as worked out by hand; the
// kind told by the product name (case ignored, no version rule); the crossover remapping;
// short records; other products; and damaged old banks refused with a message.

#include "KvPresetBank.h"
#include "QxFactoryPresets.h"
#include "QxParamTable.h"
#include "QxPresetConverter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace QxParams;

std::string fixture (const char* name)
{
    return std::string (KV_PRESET_DATA_DIR) + "/" + name;
}

KvPresetStack readBank (const char* name)
{
    KvPresetStack presets;
    const KvResult r = readPresetFile (presets, fixture (name).c_str());
    EXPECT_FALSE (r.isFailed()) << r.getMessage();
    return presets;
}

/** "Default" with the given changes. */
std::vector<float> defaultWith (const std::vector<std::pair<int, float>>& changes)
{
    std::vector<float> v = QxFactoryPresets::presets[0].params;
    for (const auto& [index, value] : changes)
        v[(size_t) index] = value;
    return v;
}

TEST (QxPresetConverter, VersionFiveRecordValueForValue)
{
    const KvPresetStack bank = readBank ("Quorvex 5 Presets.txt");
    ASSERT_EQ (bank.size(), 1u);
    const KvPreset converted = convertQxPreset (bank[0]);
    EXPECT_EQ (converted.name, "Bass Tamer");
    EXPECT_EQ (converted.getPlugName(), "Quorvex 7");
    EXPECT_EQ (converted.getVersion(), 707);
    EXPECT_TRUE (converted.info.empty());
    EXPECT_TRUE (converted.infoKeys.empty());
    // Band blocks lose the old value at offset 1 and take the key source "Int"; the old
    // Enable 1 is "Bypass" off; crossover choice 0 is 18 dB/oct; the old Dyn Mode 0 is kept.
    const std::vector<float> expected {
        2, 150,   1, -20, 1, -6, 3, 2, 5,    200, 0,
        2, 1200,  1, -24, 0, -3, 2, 1, 10,   150, 0,
        2, 20000, 0, -30, 0, 0,  2, 1, 2,    100, 0,
        0, 20000, 1, -18, 0, 0,  2, 1, 0.5f, 80,  0,
        0, 20000, 1, -18, 0, 0,  2, 1, 0.5f, 80,  0,
        0, 20000, 1, -18, 0, 0,  2, 1, 0.5f, 80,  0,
        0, 0, -3, 2, 1, 0, 0, 3, 1000, 1, 0, -0.1f,
    };
    EXPECT_EQ (converted.params, expected);
}

TEST (QxPresetConverter, VersionSixAndUnversionedRecords)
{
    const KvPresetStack bank = readBank ("Quorvex 6 Presets.txt");
    ASSERT_EQ (bank.size(), 3u);

    // Old Enable 0 is "Bypass" on; crossover 1 is 30 dB/oct; Dyn Mode 1 kept.
    const KvPreset steep = convertQxPreset (bank[0]);
    EXPECT_EQ (steep.params[(size_t) bypass], 1.0f);
    EXPECT_EQ (steep.params[(size_t) outputGain], 4.5f);
    EXPECT_EQ (steep.params[(size_t) lookahead], 3.0f);
    EXPECT_EQ (steep.params[(size_t) xoverSlope], 2.0f);
    EXPECT_EQ (steep.params[(size_t) dynMode], 1.0f);
    EXPECT_EQ (steep.params[(size_t) bandParam (3, hi)], 20000.0f);
    EXPECT_EQ (steep.params[(size_t) bandParam (3, loGain)], -3.0f);
    EXPECT_EQ (steep.params[(size_t) bandParam (3, sideChain)], 0.0f);

    // The product name in other letter case is the same product; crossover 2 is 6 dB/oct.
    const KvPreset gentle = convertQxPreset (bank[1]);
    EXPECT_EQ (gentle.params, defaultWith ({ { bandParam (0, hi), 20000 }, { bandParam (0, thresh), -24 },
                                             { bandParam (0, hiGain), -4 }, { bandParam (0, attack), 5 },
                                             { bandParam (0, release), 100 }, { bandParam (1, enable), 0 },
                                             { bandParam (1, hi), 20000 }, { bandParam (2, enable), 0 },
                                             { xoverSlope, 0 }, { dynMode, 0 } }));

    // A record without a version keeps "Vintage" whatever its old Dyn Mode says.
    const KvPreset first = convertQxPreset (bank[2]);
    EXPECT_EQ (first.params[(size_t) dynMode], 1.0f);
    EXPECT_EQ (first.params[(size_t) xoverSlope], 1.0f); // old choice 3: 18 dB/oct
    EXPECT_EQ (first.params[(size_t) outputGain], 6.0f);

    // Every converted record: key "Int", input gain 0, limiter off, side-chain EQ at its defaults.
    for (const KvPreset& old : bank)
    {
        const KvPreset c = convertQxPreset (old);
        ASSERT_EQ (c.getNumParams(), 78);
        for (int b = 0; b < numBands; ++b)
            EXPECT_EQ (c.params[(size_t) bandParam (b, sideChain)], 0.0f);
        EXPECT_EQ (c.params[(size_t) inputGain], 0.0f);
        EXPECT_EQ (c.params[(size_t) limiterEnable], 0.0f);
        EXPECT_EQ (c.params[(size_t) limiterCeiling], -0.1f);
        EXPECT_EQ (c.params[(size_t) scEqType], 3.0f);
        EXPECT_EQ (c.params[(size_t) scEqFreq], 1000.0f);
        EXPECT_EQ (c.params[(size_t) scEqWidth], 1.0f);
        EXPECT_EQ (c.params[(size_t) scMonitor], 0.0f);
    }
}

TEST (QxPresetConverter, KindsAndCrossoverChoices)
{
    KvPreset current ("Mine", 78);
    current.setPlugName ("Quorvex 7");
    current.setVersion (705);
    current.params[5] = -7.0f;
    current.setInfoValue ("k", "v");
    const KvPreset copy = convertQxPreset (current);
    EXPECT_EQ (copy, current);
    EXPECT_EQ (copy.getVersion(), 705); // never converted by version
    EXPECT_EQ (copy.name, "Mine");

    KvPreset other ("Strip", 123);
    other.setPlugName ("Ostavel 7");
    const KvPreset empty = convertQxPreset (other);
    EXPECT_TRUE (empty.name.empty());
    EXPECT_EQ (empty.getNumParams(), 0);
    EXPECT_EQ (empty.getVersion(), 0);
    EXPECT_TRUE (empty.getPlugName().empty());
    KvPreset nearly ("x", 71);
    nearly.setPlugName ("Quorvex 6x");
    EXPECT_EQ (convertQxPreset (nearly).getNumParams(), 0); // the whole name must match

    const int expected[5][2] = { { 0, 1 }, { 1, 2 }, { 2, 0 }, { 3, 1 }, { -1, 1 } };
    for (const auto& e : expected)
        EXPECT_EQ (mapLegacyCrossoverSlope (e[0]), e[1]) << e[0];

    // A short old record takes the neutral values for what it lacks.
    KvPreset shortOld ("Short", 20);
    shortOld.setPlugName ("Quorvex 6");
    for (int i = 0; i < 20; ++i)
        shortOld.params[(size_t) i] = i == 0 || i == 11 ? 2.0f : (i == 2 ? 400.0f : (i == 13 ? 5000.0f : 0.0f));
    const KvPreset c = convertQxPreset (shortOld);
    ASSERT_EQ (c.getNumParams(), 78);
    EXPECT_EQ (c.params[(size_t) bandParam (0, hi)], 400.0f);
    EXPECT_EQ (c.params[(size_t) bandParam (1, hi)], 5000.0f);
    EXPECT_EQ (c.params[(size_t) bandParam (1, thresh)], 0.0f);    // old value 15, there
    EXPECT_EQ (c.params[(size_t) bandParam (1, release)], 80.0f);  // old value 21, missing: the default
    EXPECT_EQ (c.params[(size_t) bandParam (2, enable)], 2.0f);    // old value 22, missing: the default
    EXPECT_EQ (c.params[(size_t) bypass], 0.0f);
    EXPECT_EQ (c.params[(size_t) xoverSlope], 1.0f);
}

TEST (QxPresetConverter, DamagedOldBanksAreRefusedWithAMessage)
{
    const juce::File dir = kvtest::scratchDir ("qxbanks");
    struct Case
    {
        const char* what;
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases {
        { "a record cut short", "preset name = \"Cut\", plug = Quorvex 6, version = 600, numparam = 71\n2 0 300 1\n",
          "unexpected EOF, line 2" },
        { "a header without '='", "preset name \"Broken\", plug = Quorvex 5\n", "expected '=', line 1" },
        { "not a bank", "MThd\x01\x02", "unknown input file format" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const juce::File f = dir.getChildFile ("Quorvex 6 Presets.txt");
        ASSERT_TRUE (f.replaceWithText (c.text));
        KvPresetStack presets = readBank ("Quorvex 5 Presets.txt");
        const KvResult r = readPresetFile (presets, f.getFullPathName().toRawUTF8());
        EXPECT_TRUE (r.isFailed());
        EXPECT_EQ (r.getMessage(), c.message);
        ASSERT_EQ (presets.size(), 1u); // what was there stays
        EXPECT_EQ (presets[0].name, "Bass Tamer");
    }
}
} // namespace
