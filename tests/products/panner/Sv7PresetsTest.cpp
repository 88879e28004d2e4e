// The panner's built-in presets (the main list, the four section lists, the conversion base)
// and the conversion of presets written by earlier versions.

#include "KvDPanC.h"
#include "Sv7FactoryPresets.h"
#include "Sv7ParamTable.h"
#include "Sv7PresetConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
namespace F = Sv7FactoryPresets;

// Finds the value by the position of its key in the parallel lists. The loop stops at the shorter
// list, so a key without a value is never read past the end and yields "(none)", which then shows
// in the failure message.
std::string hrirOf (const KvPresetData& p)
{
    for (size_t i = 0; i < p.infoKeys.size() && i < p.infoValues.size(); ++i)
        if (p.infoKeys[i] == "HRIR")
            return p.infoValues[i];
    return "(none)";
}

/** A legacy whole-state preset: 47 values, position in polar form, metres. */
KvPreset legacyWhole (const char* product = "Selvane 6")
{
    KvPreset p ("Old", 47);
    p.setPlugName (product);
    p.setVersion (610);
    // Each slot in this range gets half its own index, so a value taken from a wrong slot is
    // noticed. Old 7 holds 3.5 and must turn up as new 3, because these slots move down by four.
    for (int j = 7; j <= 42; ++j)
        p.params[(size_t) j] = (float) (j * 0.5);
    p.params[43] = 0.0f; // metres
    // Lies outside the half-index pattern and moves by five instead of four, to new slot 39.
    p.params[44] = -3.0f;
    // The number of the HRTF set. The converter turns it into the "HRIR" info value instead of
    // copying it as a parameter.
    p.params[45] = 0.0f;
    // Becomes Doppler Enable, new slot 40. It is 1 because the conversion base holds 0 there, so a
    // missing copy would show.
    p.params[46] = 1.0f;
    return p;
}
} // namespace

TEST (Sv7FactoryPresetsTest, MainListNamesAndSets)
{
    // Order matters as much as spelling, since entries are compared by position. The table of
    // changes in OtherPresetsDifferFromPresetZeroWhereListed follows the same order, so a preset
    // inserted or moved here must be moved there too.
    const std::vector<std::pair<const char*, const char*>> expected = {
        { "Hdphs - mono anechoic", "Human" },        { "Hdphs - mono vox room", "Human" },
        { "Hdphs - mono large room", "Human" },      { "Hdphs - stereo monitor dry", "Human" },
        { "Hdphs - stereo monitor studio", "Human" }, { "Spkrs - mono anechoic", "Kemar" },
        { "Spkrs - mono vox room", "Kemar" },        { "Spkrs - stereo anechoic", "Kemar" },
        { "Spkrs 10deg - widen", "Human" },          { "Spkrs 20deg - widen", "Human" },
        { "Spkrs 30deg - widen", "Human" },          { "Binaural to Spkrs 10deg", "Stereo Passthru" },
        { "Binaural to Spkrs 20deg", "Stereo Passthru" }, { "Binaural to Spkrs 30deg", "Stereo Passthru" },
        { "Binaural to Spkrs 40deg", "Stereo Passthru" },
    };
    ASSERT_EQ (F::mainPresets.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const KvPresetData& p = F::mainPresets[i];
        EXPECT_EQ (p.name, expected[i].first);
        // Compares the whole key list, so an additional key fails as well as a missing one.
        EXPECT_EQ (p.infoKeys, std::vector<std::string> { "HRIR" });
        EXPECT_EQ (hrirOf (p), expected[i].second);
        EXPECT_EQ (p.params.size(), 87u);
        EXPECT_TRUE (p.info.empty());
    }
}

TEST (Sv7FactoryPresetsTest, PresetZeroValues)
{
    // The 59 values in head fill slots 0 to 58; the remaining 28, up to slot 86, stay zero and are
    // compared too.
    std::vector<float> v (87, 0.0f);
    const float head[] = { 0, 9.999992f, 0, 0, 1, 0, 0, 0, -6, -16.05f, -4.02f, -3.96f, -1.5f, 64, 16, 1, 1, 1, 1, 1, 1,
                           14.7f, 13, 12.8f, 14, 7, 5, 12, 12, 12, 12, 14, 8, 0.6999999f, 0.4f, 1700, 2600, 0, 0, 0, 1,
                           0, 0, 1, 0, 0, 1, 120, 4, 0, 0, 0, 2, 0, 0.5f, 1, -5, 4.999992f, 0 };
    std::copy (std::begin (head), std::end (head), v.begin());
    // An exact comparison of floats, without tolerance: values such as 9.999992f have to stay as
    // they are and not be rounded to 10.
    EXPECT_EQ (F::mainPresets[0].params, v);

    // The conversion base differs in Doppler Enable only.
    v[40] = 0.0f;
    EXPECT_EQ (F::conversionBase.params, v);
    EXPECT_EQ (F::conversionBase.name, "Hdphs - mono anechoic");
    EXPECT_EQ (hrirOf (F::conversionBase), "Human");
}

TEST (Sv7FactoryPresetsTest, OtherPresetsDifferFromPresetZeroWhereListed)
{
    using Changes = std::map<int, float>;
    const Changes voxRoom = { { 5, 1 }, { 6, 1 }, { 9, -18 }, { 10, -4 }, { 33, 0.5f }, { 34, 0.2f }, { 35, 1000 }, { 36, 1000 } };
    const Changes studio = { { 1, 10 }, { 3, 30 }, { 8, -4.05f }, { 9, -9 }, { 10, -3 }, { 11, -4.5f } };
    // Takes the first set by value, so the shared sets stay unchanged, and lets the second one win
    // on a common index. Slot 3, for example, is 30 in studio but 90 in widen.
    const auto with = [] (Changes c, const Changes& more) {
        for (const auto& kv : more)
            c[kv.first] = kv.second;
        return c;
    };
    const Changes widen = with (studio, { { 3, 90 }, { 21, 15.13f }, { 22, 13.515f }, { 23, 15.5195f }, { 24, 10.8977f },
                                          { 25, 5.0315f }, { 26, 4.00075f }, { 27, 2 }, { 28, 2 }, { 29, 6 }, { 30, 6 }, { 31, 14 },
                                          { 32, 4 }, { 33, 1.00882f }, { 34, 0.395f }, { 35, 2000.209f }, { 36, 4199.999f }, { 40, 0 } });
    // Built directly on preset zero, not on studio, so slots 8 and 9 keep the values -6 and -16.05
    // here.
    const Changes binaural = { { 0, 0.08693695f }, { 1, 9.999619f }, { 3, 30 }, { 7, 7.15256e-07f }, { 10, 0 }, { 11, -4 },
                               { 21, 10.38f }, { 22, 10.095f }, { 23, 12.0045f }, { 24, 8.99775f }, { 25, 5.0315f }, { 26, 4.00075f },
                               { 27, 6 }, { 28, 6 }, { 29, 6 }, { 30, 6 }, { 31, 14 }, { 32, 4 }, { 33, 1.17841f }, { 34, 0.495f },
                               { 35, 5082.47f }, { 36, 8380.1f }, { 37, 0.01f }, { 40, 0 }, { 43, 0 }, { 57, 5 } };
    // One entry per main preset, in list order. Slot 38 follows the names: it stays 0 for the
    // headphone presets, is 1 to 4 for the 10 to 40 degree ones, and 3 for the speaker presets
    // that give no angle.
    const std::vector<Changes> expected = {
        {},
        voxRoom,
        { { 5, 1 }, { 6, 1 }, { 9, -18 }, { 10, -4 }, { 21, 39.7f }, { 22, 36.5f }, { 23, 57.4f }, { 24, 58.4f }, { 25, 24.7f },
          { 26, 8.2f }, { 27, 3 }, { 28, 3 }, { 29, 3 }, { 30, 3 }, { 31, 14 }, { 32, 4 }, { 33, 2.5f }, { 34, 0.7f },
          { 35, 6199.999f }, { 36, 7800.001f }, { 37, 0.033f } },
        { { 3, 30 } },
        with (studio, { { 5, 1 }, { 6, 1 } }),
        { { 38, 3 } },
        with (voxRoom, { { 38, 3 } }),
        with (studio, { { 21, 15 }, { 22, 13.5f }, { 23, 15.5f }, { 24, 10.8f }, { 25, 5 }, { 26, 4 }, { 27, 2 }, { 28, 2 },
                        { 29, 6 }, { 30, 6 }, { 31, 14 }, { 32, 4 }, { 33, 0 }, { 35, 2000 }, { 36, 4199.999f }, { 38, 3 }, { 41, 1 } }),
        with (widen, { { 38, 1 } }),
        with (widen, { { 38, 2 } }),
        with (widen, { { 38, 3 } }),
        with (binaural, { { 38, 1 } }),
        with (binaural, { { 38, 2 } }),
        with (binaural, { { 38, 3 } }),
        with (binaural, { { 38, 4 } }),
    };
    ASSERT_EQ (F::mainPresets.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE (F::mainPresets[i].name);
        // Starts from a fresh copy of preset zero for each entry, so changes don't carry over from
        // one preset to the next. An intended edit to preset zero therefore shifts the expectation
        // for all the others.
        std::vector<float> want = F::mainPresets[0].params;
        for (const auto& [index, value] : expected[i])
            want[(size_t) index] = value;
        // Goes through all slots, not just the listed ones, so a difference that is missing from
        // the table fails too.
        for (size_t k = 0; k < want.size(); ++k)
            EXPECT_EQ (F::mainPresets[i].params[k], want[k]) << "parameter " << k;
    }
}

TEST (Sv7FactoryPresetsTest, ValuesLieInTheParameterRangesButOne)
{
    KvDPanC c;
    auto* ctx = c.createDefaultContext();
    // The ranges are read from the parameter objects of a live effect, so the test stops here if
    // the effect can't be created.
    ASSERT_TRUE (c.createEffect (ctx));
    for (int t = 0; t < F::numTables; ++t)
    {
        const Sv7FactoryTable& table = F::tables[t];
        for (const KvPresetData& p : *table.presets)
        {
            // Has to be an assertion that ends the test, because the loop below indexes the values
            // up to numValues.
            ASSERT_EQ ((int) p.params.size(), table.numValues) << table.sectionName << " " << p.name;
            for (int k = 0; k < table.numValues; ++k)
            {
                // Section presets store only their own slice, so the offset is added to find the
                // parameter. Value 2 of a Reverb preset, with firstParam 33, is checked against
                // parameter 35.
                const int index = table.firstParam + k;
                const float v = p.params[(size_t) k];
                const FxUIParam* d = c.getParam (index);
                // "Spkrs - stereo anechoic" stores Rvb Time 0, below its range; applying it clamps.
                if (p.name == "Spkrs - stereo anechoic" && index == Sv7Params::rvbTime)
                {
                    // Pins both the stored 0 and the 0.5 it is clamped to, then skips the range
                    // check, which 0 can't pass. The exemption needs both preset name and
                    // parameter to match, so other values out of range still fail.
                    EXPECT_EQ (v, 0.0f);
                    EXPECT_EQ (d->clamp (v), 0.5f);
                    continue;
                }
                EXPECT_GE (v, d->getMin()) << p.name << " " << d->getName();
                EXPECT_LE (v, d->getMax()) << p.name << " " << d->getName();
                if (d->isInteger())
                {
                    EXPECT_EQ (v, std::round (v)) << p.name << " " << d->getName();
                }
            }
        }
    }
}

TEST (Sv7FactoryPresetsTest, SectionLists)
{
    struct Case
    {
        const char* section;
        size_t entries;
        int values, first;
        const char* firstName;
        const char* lastName;
    };
    // Rows match F::tables by position, so a new table needs a row at the same place. The slices
    // don't overlap: Direct covers parameters 0 to 2, Reflection 15 to 32, Reverb 33 to 37 and
    // Sequencer 45 to 86, the last of the 87.
    const std::vector<Case> cases = {
        { "", 15, 87, 0, "Hdphs - mono anechoic", "Binaural to Spkrs 40deg" },
        { "Direct", 11, 3, 0, "Center Front", "Right Top Rear" },
        { "Reflection", 6, 18, 15, "Medium room", "Large room" },
        { "Reverb", 6, 5, 33, "Medium room", "Big space" },
        { "Sequencer", 12, 42, 45, "Orbit clockwise", "AuditionHRIR-right" },
    };
    for (int t = 0; t < F::numTables; ++t)
    {
        const Sv7FactoryTable& table = F::tables[t];
        const Case& k = cases[(size_t) t];
        SCOPED_TRACE (k.section);
        EXPECT_STREQ (table.sectionName, k.section);
        EXPECT_EQ (table.presets->size(), k.entries);
        EXPECT_EQ (table.numValues, k.values);
        EXPECT_EQ (table.firstParam, k.first);
        EXPECT_EQ (table.presets->front().name, k.firstName);
        EXPECT_EQ (table.presets->back().name, k.lastName);
        // Table 0 is the main list, whose presets name an HRIR set. Section presets must carry no
        // info, so they have no set of their own to name.
        if (t > 0)
        {
            for (const KvPresetData& p : *table.presets)
                EXPECT_TRUE (p.infoKeys.empty() && p.infoValues.empty()) << p.name;
        }
    }
    // A section never reaches its list's switch: Reflect Enable 5, Reverb Enable 6, Seq Enable 44.
    EXPECT_GT (F::tables[2].firstParam, 6);
    EXPECT_GT (F::tables[3].firstParam, 6);
    EXPECT_EQ (F::tables[4].firstParam, 45);

    // A point at distance 10 and azimuth -110 degrees: 10 * sin(-110) = -9.396919 to the left and
    // 10 * cos(-110) = -3.420197 to the rear, at ear height.
    EXPECT_EQ (F::directPresets[3].params, (std::vector<float> { -9.396919f, -3.420197f, 0 }));
    for (const KvPresetData& p : F::reflectionPresets)
        for (int w = 0; w < 6; ++w)
            EXPECT_EQ (p.params[(size_t) w], 1.0f) << p.name;
    EXPECT_EQ (F::reflectionPresets[1].params,
               (std::vector<float> { 1, 1, 1, 1, 1, 1, 5.7f, 4.9f, 8.6f, 5.4f, 4.5f, 4, 12, 12, 15, 15, 14, 11 }));
    EXPECT_EQ (F::reverbPresets[3].params, (std::vector<float> { 1.2f, 0.5f, 5000, 8300, 0.01f }));

    // The 42 values are ten leading ones and eight groups of four. This preset fills two groups,
    // starting at 10 and 14, and the rest stays zero.
    std::vector<float> orbit (42, 0.0f);
    const float head[] = { 1, 1, 30, 4, 0, 0, 0, 2, 0, 0.5f, 1, -10, 0, 0, 1, 10, 0, 0 };
    std::copy (std::begin (head), std::end (head), orbit.begin());
    EXPECT_EQ (F::sequencerPresets[0].params, orbit);
    const KvPresetData& spiral = F::sequencerPresets[9];
    EXPECT_EQ (spiral.name, "Spiral Down");
    EXPECT_EQ (spiral.params[7], 8.0f);
    // The fourth value of the last group, index 41 and so the end of the slice. It equals -10 *
    // sin(40 degrees), which shows that the eighth group is really filled.
    EXPECT_EQ (spiral.params[10 + 4 * 7 + 3], -6.42787f);
}

//==============================================================================

TEST (Sv7PresetConverterTest, PolarPositionInMetresOrFeet)
{
    KvPreset p = legacyWhole();
    p.params[0] = 90.0f; // azimuth
    p.params[1] = 0.0f;
    p.params[2] = 3.0f;
    // Zero selects the polar form in slots 0 to 2; 1 selects the cartesian form in slots 3 to 5.
    p.params[6] = 0.0f;
    const KvPreset m = convertSv7Preset (p);
    // x is distance * cos(elevation) * sin(azimuth), so 3 m at 90 degrees gives 3, and 3 * 3.28084
    // = 9.84252 feet. New presets hold feet.
    EXPECT_NEAR (m.params[0], 9.84252f, 1e-4f);
    EXPECT_NEAR (m.params[1], 0.0f, 1e-5f);
    EXPECT_EQ (m.params[2], 0.0f);
    // Wall distances (old 25..30, new 21..26) scaled from metres.
    for (int k = 21; k <= 26; ++k)
        EXPECT_NEAR (m.params[(size_t) k], (k + 4) * 0.5f * 3.28084f, 1e-4f) << k;

    // Only the unit flag changes, so the same input must now come through unscaled. The wall
    // distances can be compared exactly, as no multiplication takes place.
    p.params[43] = 1.0f; // feet
    const KvPreset f = convertSv7Preset (p);
    EXPECT_NEAR (f.params[0], 3.0f, 1e-5f);
    for (int k = 21; k <= 26; ++k)
        EXPECT_EQ (f.params[(size_t) k], (k + 4) * 0.5f) << k;

    // Elevation up, azimuth to the left, and the cartesian form.
    p.params[0] = -30.0f;
    p.params[1] = 45.0f;
    p.params[2] = 2.0f;
    const KvPreset e = convertSv7Preset (p);
    // Still in feet, so nothing is scaled: x = -0.7071, y = 1.2247 and z = 1.4142. Negative
    // azimuth must give negative x, positive elevation positive z.
    EXPECT_NEAR (e.params[0], -2.0 * std::cos (M_PI / 4) * 0.5, 1e-5);
    EXPECT_NEAR (e.params[1], 2.0 * std::cos (M_PI / 4) * std::cos (M_PI / 6), 1e-5);
    EXPECT_NEAR (e.params[2], 2.0 * std::sin (M_PI / 4), 1e-5);
    // The polar values stay set in slots 0 to 2 and must now be ignored.
    p.params[6] = 1.0f;
    p.params[3] = 1.5f;
    p.params[4] = -2.0f;
    p.params[5] = 0.25f;
    p.params[43] = 0.0f;
    const KvPreset c = convertSv7Preset (p);
    EXPECT_NEAR (c.params[0], 1.5f * 3.28084f, 1e-5f);
    EXPECT_NEAR (c.params[1], -2.0f * 3.28084f, 1e-5f);
    EXPECT_NEAR (c.params[2], 0.25f * 3.28084f, 1e-5f);
}

TEST (Sv7PresetConverterTest, WholePresetLayout)
{
    // The lower-case name checks that products are matched without regard to case, while the
    // result gets the fixed spelling "Selvane 7".
    KvPreset p = legacyWhole ("selvane 5");
    p.params[45] = 1.0f; // set number 1
    const KvPreset out = convertSv7Preset (p);
    EXPECT_EQ (out.getPlugName(), "Selvane 7");
    EXPECT_EQ (out.getVersion(), 708);
    EXPECT_EQ (out.name, "Old");
    ASSERT_EQ (out.getNumParams(), 87);
    // New slot k comes from old slot k + 4. The wall distances, 21 to 26, are left out because
    // this preset is in metres and they get scaled; PolarPositionInMetresOrFeet covers them.
    for (int k = 3; k <= 38; ++k)
        if (k < 21 || k > 26)
        {
            EXPECT_EQ (out.params[(size_t) k], (k + 4) * 0.5f) << k;
        }
    EXPECT_EQ (out.params[39], -3.0f);
    EXPECT_EQ (out.params[40], 1.0f);
    EXPECT_EQ (out.params[41], 0.0f);
    // Everything past the old layout comes from the conversion base.
    for (int k = 42; k < 87; ++k)
        EXPECT_EQ (out.params[(size_t) k], F::conversionBase.params[(size_t) k]) << k;
    std::string hrir;
    EXPECT_TRUE (out.getInfoValue ("HRIR", hrir));
    // Set number 1 has to replace the "Human" that the conversion base brings along.
    EXPECT_EQ (hrir, "KEMAR");

    // Without old value 46 Doppler Enable stays the base's 0; a short preset keeps the base elsewhere.
    KvPreset shortOne ("Short", 20);
    // With 20 values the last old slot is 19, which feeds new 15. New 17 would need old 21, so it
    // keeps the base's 1.
    shortOne.setPlugName ("Selvane 6");
    shortOne.params[6] = 1.0f;
    shortOne.params[3] = 1.0f;
    const KvPreset s = convertSv7Preset (shortOne);
    EXPECT_EQ (s.params[40], 0.0f);
    EXPECT_EQ (s.params[3], 0.0f); // old 7 was 0
    EXPECT_EQ (s.params[17], F::conversionBase.params[17]);
    EXPECT_NEAR (s.params[0], 3.28084f, 1e-5f); // no unit flag: metres
    EXPECT_TRUE (s.getInfoValue ("HRIR", hrir));
    EXPECT_EQ (hrir, "Human");
}

TEST (Sv7PresetConverterTest, HrtfNumbers)
{
    // The fraction is cut off, not rounded: 1.9 counts as 1 and 1199.9 as 1199. Numbers from 1000
    // to 1199 give a CIPIC name with number - 1000 padded to three digits, and what fits no set
    // falls back to "Human".
    const std::vector<std::pair<float, const char*>> cases = {
        { 0.0f, "Human" },   { 1.0f, "KEMAR" },   { 1.9f, "KEMAR" },   { 2.0f, "Human" },
        { -1.0f, "Human" },  { -0.5f, "Human" },  { 1000.0f, "CIPIC/CIPIC_000" },
        { 1003.0f, "CIPIC/CIPIC_003" },           { 1199.0f, "CIPIC/CIPIC_199" },
        { 1199.9f, "CIPIC/CIPIC_199" },           { 1200.0f, "Human" }, { 999.0f, "Human" },
    };
    for (const auto& [number, name] : cases)
    {
        EXPECT_EQ (legacyHrtfName (number), name) << number;
        KvPreset p = legacyWhole();
        p.params[45] = number;
        std::string hrir;
        EXPECT_TRUE (convertSv7Preset (p).getInfoValue ("HRIR", hrir));
        EXPECT_EQ (hrir, name) << number;
    }
}

TEST (Sv7PresetConverterTest, SectionPresets)
{
    // Direct: the position only, never scaled.
    KvPreset d ("Spot", 7);
    d.setPlugName ("Selvane 6 Direct");
    // Polar again: elevation 90 at distance 4 points straight up, giving (0, 0, 4). Seven old
    // values shrink to three, as only the resulting position is kept.
    d.params = { 0, 90, 4, 0, 0, 0, 0 };
    const KvPreset dc = convertSv7Preset (d);
    EXPECT_EQ (dc.getPlugName(), "Selvane 7 Direct");
    EXPECT_EQ (dc.getVersion(), 708);
    ASSERT_EQ (dc.getNumParams(), 3);
    EXPECT_NEAR (dc.params[0], 0.0f, 1e-5f);
    EXPECT_NEAR (dc.params[1], 0.0f, 1e-5f);
    EXPECT_NEAR (dc.params[2], 4.0f, 1e-5f);
    EXPECT_TRUE (dc.infoKeys.empty());

    // Reverb: values as they are.
    KvPreset r ("Hall", 5);
    r.setPlugName ("SELVANE 5 REVERB");
    r.params = { 2, 0.5f, 3000, 4000, 0.02f };
    const KvPreset rc = convertSv7Preset (r);
    EXPECT_EQ (rc.getPlugName(), "Selvane 7 Reverb");
    EXPECT_EQ (rc.params, r.params);

    // Reflection: two named rooms were stored in metres.
    struct Case
    {
        const char* name;
        bool scaled;
    };
    // The name must match as a whole but in any case: "large ROOM" is scaled, "Large room 2" is
    // not.
    for (const Case& k : { Case { "Big space", true }, Case { "large ROOM", true }, Case { "Large room 2", false },
                           Case { "Booth", false } })
    {
        SCOPED_TRACE (k.name);
        KvPreset p (k.name, 18);
        p.setPlugName ("Selvane 5 Reflection");
        for (int i = 0; i < 18; ++i)
            p.params[(size_t) i] = (float) (i + 1);
        const KvPreset out = convertSv7Preset (p);
        EXPECT_EQ (out.getPlugName(), "Selvane 7 Reflection");
        for (int i = 0; i < 18; ++i)
        {
            // Values 6 to 11 of the section are the wall distances, parameters 21 to 26 of a whole
            // preset. The six values on either side must never be scaled.
            const bool wall = i >= 6 && i < 12;
            // Multiplies in double and narrows once at the end, since the comparison below is
            // exact. For i = 6 that is 7 * 3.28084 = 22.96588.
            const float want = wall && k.scaled ? (float) ((i + 1) * 3.28084) : (float) (i + 1);
            EXPECT_EQ (out.params[(size_t) i], want) << i;
        }
    }
}

TEST (Sv7PresetConverterTest, CurrentPresetsPassOthersBecomeEmpty)
{
    for (const char* product : { "Selvane 7", "selvane 7 direct", "Selvane 7 Reverb", "SELVANE 7 REFLECTION", "Selvane 7 Sequencer" })
    {
        KvPreset p ("Mine", 4);
        p.setPlugName (product);
        // Differs from the 708 given to converted presets, so a current preset that was wrongly
        // converted or restamped would be noticed. The product name alone decides, even with just
        // four values.
        p.setVersion (701);
        p.params = { 1, 2, 3, 4 };
        p.setInfoValue ("HRIR", "Kemar");
        const KvPreset out = convertSv7Preset (p);
        EXPECT_EQ (out.getPlugName(), product);
        EXPECT_EQ (out.getVersion(), 701);
        EXPECT_EQ (out.params, p.params);
        EXPECT_EQ (out.infoValues, p.infoValues);
    }
    // Covers an empty name, another product, a version too old to convert, a section with no
    // conversion from version 6, and a current name with an extra word, which shows that a
    // matching beginning is not enough.
    for (const char* product : { "", "Ostavel 7", "Selvane 4", "Selvane 6 Sequencer", "Selvane 7 Extra" })
    {
        KvPreset p ("Other", 3);
        p.setPlugName (product);
        const KvPreset out = convertSv7Preset (p);
        // A preset that can't be converted comes back blank, not as an error or an unchanged copy,
        // so callers can tell it by its empty product name and zero parameters.
        EXPECT_EQ (out.name, "") << product;
        EXPECT_EQ (out.getPlugName(), "");
        EXPECT_EQ (out.getNumParams(), 0);
        EXPECT_TRUE (out.infoKeys.empty());
        EXPECT_EQ (out.getVersion(), 0);
    }
}
