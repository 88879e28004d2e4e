// The channel strip's built-in preset tables: shapes, names, info texts, the values the
// product fixes, the ranges of every value, and the conversion base.

#include "Ov7FactoryPresets.h"
#include "KvOv7C.h"
#include "Ov7ParamTable.h"

#include "FxUIParam.h"
#include "KvfxContext.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
using Table = std::vector<KvPresetData>;
namespace FP = Ov7FactoryPresets;

using kvtest::bitsOf;

::testing::AssertionResult sameFloat (float actual, float expected)
{
    // The comparison is on bit patterns with no tolerance, so neighbouring floats such as 200.0f
    // and 200.00002f count as different, and so do 0.0f and -0.0f.
    if (bitsOf (actual) == bitsOf (expected))
        return ::testing::AssertionSuccess();
    // Nine significant digits are enough to tell any two different floats apart. With the stream's
    // usual six, a mismatch of one float step would print the same number on both sides.
    return ::testing::AssertionFailure() << std::setprecision (9) << actual << " is not " << expected;
}

// Looks a preset up by name and hands back a reference, so callers can index the record without a
// null check. A missing name is recorded as a non-fatal failure, and the calling test carries on
// with a stand-by record.
const KvPresetData& named (const Table& table, const char* name)
{
    const KvPresetData* d = FP::find (table, name);
    if (d == nullptr)
    {
        ADD_FAILURE() << "no preset " << name;
        // The stand-by is static because the function returns a reference, which would dangle if
        // the record were local. Its 123 zeros match the longest record, so positions 0 to 122 can
        // still be read after a failed lookup.
        static const KvPresetData none { "", std::vector<float> (123, 0.0f), {}, {}, "" };
        return none;
    }
    return *d;
}

// Copies the names in table order, so one vector comparison checks count, order and spelling
// together.
std::vector<std::string> namesOf (const Table& table)
{
    std::vector<std::string> names;
    for (const auto& d : table)
        names.push_back (d.name);
    return names;
}

/** Whole-strip indices where a record differs from "Default", with its values there. */
std::map<int, float> differencesFromDefault (const KvPresetData& d)
{
    // The first whole-strip record is the reference, which ties this helper to the order checked
    // in MainNamesAndInfoTextsInOrder. Indices only line up for whole-strip records; a section
    // record counts from its own first parameter.
    const auto& def = FP::mainPresets.front().params;
    std::map<int, float> diff;
    // The loop runs to the length of the examined record, which must not exceed the default's 123
    // values or def[i] would read past the end. A record of 122 values is compared up to index
    // 121, and index 122 is left out of the result.
    for (size_t i = 0; i < d.params.size(); ++i)
        if (bitsOf (d.params[i]) != bitsOf (def[i]))
            diff[(int) i] = d.params[i];
    return diff;
}

// Checks that a whole-strip record differs from "Default" at exactly the expected indices. The
// first loop finds expected changes that are absent or hold another value; the second finds
// changes nobody listed. An expected entry equal to the default value therefore fails too, because
// it cannot appear in the difference map.
void expectDifferences (const KvPresetData& d, const std::map<int, float>& expected)
{
    SCOPED_TRACE (d.name);
    const auto diff = differencesFromDefault (d);
    for (const auto& [index, value] : expected)
    {
        auto it = diff.find (index);
        if (it == diff.end())
            ADD_FAILURE() << "index " << index << " holds the default, expected " << value;
        else
            EXPECT_TRUE (sameFloat (it->second, value)) << "index " << index;
    }
    // Without this second pass, a preset with extra altered values would still satisfy the first
    // loop.
    for (const auto& [index, value] : diff)
        EXPECT_TRUE (expected.count (index) != 0) << "unexpected change at " << index << ": " << value;
}

// Converts a one-based band number to the zero-based one that eqBandParam takes and yields a
// whole-strip index. For example, band (4, fFreq) asks for zero-based band 3, field 3: index 6 + 3
// * 6 + 3 = 27, which is position 21 in an EQ section record.
constexpr int band (int n, int field)
{
    return Ov7Params::eqBandParam (n - 1, field);
} // n = 1 for EQ1
// Offset 0 is the gate's switch at index 78, and offsets 1 to 14 are the values a gate section
// record holds. Position p of such a record is therefore gate (p + 1): position 2 is gate
// (dRatio), index 81.
constexpr int gate (int k)
{
    return Ov7Params::firstGate + k;
}
// Same layout as the gate: offset 0 is the switch at index 93, and the section record starts one
// later at 94. Position 5 of a compressor record is comp (dAttack), index 99.
constexpr int comp (int k)
{
    return Ov7Params::firstComp + k;
}
// One-based like the argument of band(), so the two filters follow the ten EQ bands as zero-based
// bands 10 and 11. Twelve bands of six fields give the 72 values of an EQ record.
constexpr int hpf = 11, lpf = 12;
enum
{
    // The order is the storage order of the six values of a band, so the enumerators serve
    // directly as offsets and must not be rearranged.
    fEnable,
    fType,
    fMode,
    fFreq,
    fWidth,
    fGain
};
enum
{
    // Numbering starts at 1 because offset 0 belongs to the section's switch. The fourteen
    // enumerators end at 14, which matches the fourteen values in a gate or compressor record.
    dKnee = 1,
    dThresh,
    dRatio,
    dGain,
    dMix,
    dAttack,
    dRelease,
    dMode,
    dLook,
    dScMode,
    dScMon,
    dScType,
    dScFreq,
    dScWidth
};
} // namespace

TEST (Ov7FactoryPresets, TablesHaveTheirSectionsRangesCountsAndLengths)
{
    // One expected row of the table directory. The presets pointer is compared by address, so a
    // directory entry must refer to the named vector itself, and a copy with equal contents would
    // fail.
    struct Case
    {
        const char* section;
        const Table* presets;
        int numValues, firstParam;
        size_t count;
    };
    // Rows are matched to FP::tables by position, so their order is part of what is tested. The
    // gaps between the ranges are deliberate in the layout: gate values span 79 to 92 and
    // compressor values 94 to 107, which leaves 93 outside both.
    const std::vector<Case> cases {
        { "", &FP::mainPresets, 123, 0, 43 },
        { "Gate", &FP::gatePresets, 14, 79, 10 },
        { "Comp", &FP::compPresets, 14, 94, 31 },
        { "EQ", &FP::eqPresets, 72, 6, 64 },
    };
    // Fatal on purpose, since the loop below indexes FP::tables once for each of the four rows.
    ASSERT_EQ (FP::numTables, 4);
    for (size_t t = 0; t < cases.size(); ++t)
    {
        const Case& k = cases[t];
        const Ov7FactoryTable& table = FP::tables[t];
        SCOPED_TRACE (k.section);
        EXPECT_STREQ (table.sectionName, k.section);
        EXPECT_EQ (table.presets, k.presets);
        EXPECT_EQ (table.numValues, k.numValues);
        EXPECT_EQ (table.firstParam, k.firstParam);
        // The length rule in the inner loop depends on a record's position, so a wrong count stops
        // the test here before it can produce a string of misleading length failures.
        ASSERT_EQ (k.presets->size(), k.count);
        EXPECT_LE (k.firstParam + k.numValues, Ov7Params::numParams);

        for (size_t i = 0; i < k.presets->size(); ++i)
        {
            const KvPresetData& d = (*k.presets)[i];
            // Only the last four whole-strip records stop before "Limiter Ceiling".
            const size_t expectedLength = t == 0 && i >= 39 ? 122u : (size_t) k.numValues;
            // With 43 whole-strip records, positions 39 to 42 are the short ones. Their 122 values
            // cover indices 0 to 121, so code that applies a record has to go by its real length
            // and not by numValues.
            EXPECT_EQ (d.params.size(), expectedLength) << d.name;
            EXPECT_TRUE (d.infoKeys.empty()) << d.name;
            EXPECT_TRUE (d.infoValues.empty()) << d.name;
            if (t != 0)
            {
                EXPECT_EQ (d.info, "") << d.name;
            }
        }
    }

    // Loading a section never switches it: the section ranges leave out the switches.
    for (int sw : { 3, Ov7Params::gateEnable, Ov7Params::compEnable })
        for (int t = 1; t < FP::numTables; ++t)
            EXPECT_FALSE (sw >= FP::tables[t].firstParam && sw < FP::tables[t].firstParam + FP::tables[t].numValues)
                << FP::tables[t].sectionName << " covers " << sw;
}

TEST (Ov7FactoryPresets, MainNamesAndInfoTextsInOrder)
{
    // The texts are compared character for character, including the trailing space in "Kick
    // Cleanup " and the missing full stop after the "Aggressive Rock 2-Mix" text. Lookups
    // elsewhere in these tests use the same spelling.
    const std::vector<std::pair<std::string, std::string>> expected {
        { "Default",
          "The Default preset defines all the default control values, obtained by double-clicking on a control." },
        { "Comp & EQ", "Template preset with compressor and EQ." },
        { "Comp & EQ & Sat", "Template preset with compressor, EQ, and tube saturation." },
        { "Gate & Comp & EQ", "Template preset with gate, compressor, and EQ." },
        { "Gate & Comp & EQ & Sat", "Template preset with gate, compressor, EQ, and tube saturation." },
        { "Acoustic Gtr 2", "EQ and compressor preset for acoustic guitar." },
        { "Filter Guitar Funk", "Gate, compress, and EQ for funky guitar. Adjust the thresholds." },
        { "From Pod to Metal God", "Gate, compress, and EQ for metal guitar. Adjust the thresholds." },
        { "Teeny Toy Guitar", "Compress and high-pass filter to create toy guitar sound." },
        { "Ukulelephone", "Make a guitar sound like a ukulele." },
        { "Bass Channel", "Gate, compress, and EQ for bass." },
        { "Walkin' Jazz Bass", "Compress and EQ for jazz bass." },
        { "Piano Pop", "Bright EQ and compress for piano." },
        { "Jazz Piano Ballad", "EQ and compress for jazz piano." },
        { "Sax Solo", "Gate, compress, and EQ for saxophone." },
        { "Vocal Showstopper", "De-ess and EQ for vocals." },
        { "Warm Rap Control", "De-ess and EQ for rap vocals." },
        { "Angry Rapper", "De-ess and EQ for rap vocals." },
        { "Songstress in my Ear", "De-plode and EQ for vocals." },
        { "Sexy Pop Diva", "De-ess and EQ for vocals." },
        { "Female R+B Ballad", "De-plode and EQ for vocals." },
        { "Effected Vox 1", "De-plode and EQ for vocals." },
        { "Very Nice 2-Mix Compress", "Compressor plus 4-band EQ template." },
        { "Aggressive Rock 2-Mix", "Compressor plus 4-band EQ template" },
        { "Industrial Kick", "SC gate and EQ for kick drum." },
        { "Another Top Ten Kick Drum", "Gate and EQ for kick drum." },
        { "Punchy Kick", "SC gate, compress, and EQ for kick drum." },
        { "Tight Bright Snare", "SC gate, compress, and EQ for snare." },
        { "Good Ol' Snare", "Gate, compress, and EQ for snare." },
        { "Hit Snare", "SC gate, compress, and EQ for snare." },
        { "Big Attack Snare", "SC gate, compress, and EQ for snare." },
        { "Snare 1", "SC gate and EQ for snare." },
        { "Great Toms!!", "Compress and EQ for toms." },
        { "Beastly Drum Loop", "SC gate, comp, and bandpass EQ for drum loop." },
        { "Beastly Drum Loop 2", "SC compress and EQ for drum loop." },
        { "Rock Drum Room 1", "Compress and EQ for drums." },
        { "Rock Drum Room 2", "Compress and EQ for drums." },
        { "Distorted Drum Loop", "Compress and bandpass EQ for drums." },
        { "Nook the Drum Room", "Hard compress and EQ for drums." },
        { "HiHat Cleanup", "Gate, compress, high shelf EQ, and saturation for hi-hats." },
        { "Tom Cleanup", "Gate, compress, low shelf EQ, and saturation for toms." },
        { "Kick Cleanup ", "Compress, high shelf EQ, and saturation for kicks." },
        { "Kick Overdrive", "Compress, high shelf EQ, and heavy saturation for kicks." },
    };
    // A fatal size check, because the loop indexes mainPresets with positions taken from the
    // expected list.
    ASSERT_EQ (FP::mainPresets.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (FP::mainPresets[i].name, expected[i].first) << i;
        EXPECT_EQ (FP::mainPresets[i].info, expected[i].second) << i;
    }
}

TEST (Ov7FactoryPresets, SectionNamesInOrder)
{
    const std::vector<std::string> gates {
        "Default", "Typical Fast Gate", "Tight Kick",     "Looser Kick",       "Snare 1",
        "Snare 2", "Tom Quick Decay",   "Tom Long Decay", "Lo Tom Long Decay", "Room Mic-triggered by Snare"
    };
    const std::vector<std::string> comps {
        "Default",
        "Transparent",
        "Gentle Compress",
        "Gentler Attack",
        "Brings Out Attacks",
        "Kick Tightener",
        "Much Roomier Kick",
        "Snare After-Ring",
        "Snappy Snare",
        "Softer Snare Attack",
        "Thunderous Tom",
        "Drum Room Mics",
        "A Gtr 1",
        "Funk Guitar Hard Attack",
        "Slight Crunch Rhythm Guitar",
        "Harsh Guitar Tamer",
        "Bass Evener",
        "Bass Add Punch",
        "Mid-Range Bass Attack",
        "Forgot to change Bass Strings",
        "Clacky Bass",
        "Percussive Upright Bass",
        "Out Front vocals",
        "Classic Warm Vocal",
        "Subtle Vocal Control",
        "Female Pop Vox",
        "Angry Rock Vocal",
        "Punishes Pesky Plosives",
        "De-esser 1",
        "De-esser 2",
        "80's Pop Piano",
    };
    const std::vector<std::string> eqs {
        "4-band Default",
        "Tilt_0p75",
        "Tilt_1p5",
        "Tilt_2p25",
        "Tilt_3",
        "Brighter",
        "Warmth",
        "Biting Mid-range",
        "Fat-Bottomed",
        "Pipeline",
        "Xylophonated",
        "Comb the Area!!",
        "Telephone",
        "Transmission",
        "Old Time Radio Show",
        "50Hz Hum",
        "60Hz Hum",
        "NTSC",
        "PAL-SECAM",
        "Simple Kick Solution",
        "Another Kick Drum Saved",
        "D112 Kick",
        "Industry Kick",
        "Snare 1",
        "Old Snares Never Die",
        "Typical Snare",
        "Better Snare",
        "Classic Snare",
        "Snare De-ringer",
        "Alien Snare Drum",
        "Narrow Drum Band",
        "Tingly Sidestick",
        "Synthetic Sidestick",
        "Tom Control",
        "Vintage Toms",
        "Make Room for Tom",
        "When Toms Ruled the Earth",
        "Punchy Tom",
        "Cymbal Sizzle",
        "Subtle Cymbal Shine",
        "Jazzy Ride Cymbal",
        "Ride Cymbal Recipe",
        "Hi Hats",
        "Acoustic Gtr 1",
        "Acoustic Gtr 2",
        "Nu-Metal Guitar",
        "Typical Death Metal",
        "Filtered Funk Guitar",
        "Ukelelephone",
        "Modern Rock Bass",
        "Gave my Bass Wood",
        "Deep Bass",
        "Bass DI Helper",
        "Snappy Upright Bass",
        "Male Vox 1",
        "Female Pop Vox",
        "Airy Back Vox",
        "Big Ballad Vox",
        "Stimulated BVox",
        "Bright Pop Piano",
        "Warm Piano",
        "Disco String Section",
        "Smoky Jazz Sax",
        "Sax with Attitude",
    };
    // Vector equality covers length and order as well as spelling, so inserting or moving a preset
    // needs the same edit in these lists.
    EXPECT_EQ (namesOf (FP::gatePresets), gates);
    EXPECT_EQ (namesOf (FP::compPresets), comps);
    EXPECT_EQ (namesOf (FP::eqPresets), eqs);

    // "Snare 1" names a record in each of three tables.
    EXPECT_EQ (named (FP::mainPresets, "Snare 1").params.size(), 123u);
    // The record length shows which table answered: 123 values for the whole strip, 14 for the
    // gate and 72 for the EQ. A lookup that ignored its table argument would return the same
    // length each time.
    EXPECT_EQ (named (FP::gatePresets, "Snare 1").params.size(), 14u);
    EXPECT_EQ (named (FP::eqPresets, "Snare 1").params.size(), 72u);
}

TEST (Ov7FactoryPresets, FixedValuesAreExact)
{
    // The index counts from the start of the record, so it equals a parameter index only in the
    // whole-strip table. In the other tables the section's first parameter has to be added: gate
    // position 12 is parameter 79 + 12 = 91.
    struct Case
    {
        const Table* table;
        const char* preset;
        int index; // within the record
        float expected;
    };
    const Table* M = &FP::mainPresets;
    const Table* G = &FP::gatePresets;
    const Table* C = &FP::compPresets;
    const Table* E = &FP::eqPresets;
    // Expected values are compared bit for bit, so the literals carry as many digits as their
    // float needs. Shortening 5000.001f to 5000 would make that row fail, while the EQ section's
    // own default really does hold 5000.
    const std::vector<Case> cases {
        // "Default": the float steps off round numbers, and one value from every group.
        { M, "Default", 0, 0 },
        { M, "Default", 1, 0 },
        { M, "Default", 3, 1 },
        { M, "Default", 4, 0.5f },
        { M, "Default", 5, 0.5f },
        { M, "Default", band (1, fType), 1 },
        { M, "Default", band (1, fFreq), 80 },
        { M, "Default", band (1, fWidth), 0.70710677f },
        { M, "Default", band (2, fFreq), 200.00002f },
        { M, "Default", band (3, fFreq), 1600.0002f },
        { M, "Default", band (4, fFreq), 5000.001f },
        { M, "Default", band (4, fType), 2 },
        { M, "Default", band (4, fEnable), 2 },
        { M, "Default", band (5, fEnable), 0 },
        { M, "Default", band (10, fFreq), 20 },
        { M, "Default", band (7, fWidth), 0.01f },
        { M, "Default", band (hpf, fType), 1 },
        { M, "Default", band (hpf, fFreq), 40 },
        { M, "Default", band (hpf, fWidth), 4 },
        { M, "Default", band (lpf, fFreq), 10000 },
        { M, "Default", band (lpf, fWidth), 4 },
        { M, "Default", gate (0), 0 },
        { M, "Default", gate (dRatio), 10 },
        { M, "Default", gate (dAttack), 0.1f },
        { M, "Default", gate (dLook), 1 },
        { M, "Default", gate (dScType), 2 },
        { M, "Default", gate (dScFreq), 500 },
        { M, "Default", comp (dRatio), 4 },
        { M, "Default", comp (dAttack), 2 },
        { M, "Default", comp (dMode), 2 },
        { M, "Default", comp (dLook), 0 },
        { M, "Default", 111, 1 },
        { M, "Default", 113, 0.7f },
        { M, "Default", 114, 0 },
        { M, "Default", 116, 0 },
        { M, "Default", 118, 2 },
        { M, "Default", 120, 4 },
        { M, "Default", 121, 0 },
        { M, "Default", 122, -0.10000038f },
        // Kick Overdrive: the slot order and tube type.
        { M, "Kick Overdrive", 116, 4 },
        { M, "Kick Overdrive", 117, 1 },
        { M, "Kick Overdrive", 118, 2 },
        { M, "Kick Overdrive", 119, 0 },
        { M, "Kick Overdrive", 120, 3 },
        { M, "Kick Overdrive", 114, 1 },
        { M, "Kick Overdrive", 1, 1 },
        { M, "Tom Cleanup", 1, 1 },
        { M, "Kick Cleanup ", 1, 1 },
        // Gate rows.
        { G, "Typical Fast Gate", 0, 2 },
        { G, "Typical Fast Gate", 1, -21.2855f },
        { G, "Typical Fast Gate", 6, 27.4679f },
        { G, "Typical Fast Gate", 8, 2 },
        { G, "Typical Fast Gate", 12, 616.71f },
        { G, "Typical Fast Gate", 13, 0.5686f },
        { G, "Looser Kick", 6, 157.783f },
        { G, "Looser Kick", 12, 63.7793f },
        { G, "Snare 2", 1, -55.1255f },
        { G, "Snare 2", 7, 1 },
        { G, "Tom Long Decay", 2, 6.04681f },
        { G, "Tom Long Decay", 6, 268.617f },
        { G, "Lo Tom Long Decay", 9, 1 },
        { G, "Lo Tom Long Decay", 12, 150.294f },
        { G, "Room Mic-triggered by Snare", 1, -22.08f },
        { G, "Room Mic-triggered by Snare", 2, 42.7574f },
        { G, "Room Mic-triggered by Snare", 12, 699.561f },
        { G, "Room Mic-triggered by Snare", 13, 0.3217f },
        // Compressor rows.
        { C, "Transparent", 1, -12.1572f },
        { C, "Transparent", 2, 2.36469f },
        { C, "Transparent", 5, 39.8107f },
        { C, "Transparent", 6, 1009.11f },
        { C, "Transparent", 8, 3 },
        { C, "Transparent", 12, 50.8323f },
        { C, "Transparent", 13, 0.6085f },
        { C, "Much Roomier Kick", 3, 24 },
        { C, "Much Roomier Kick", 6, 4.9342f },
        { C, "Much Roomier Kick", 11, 1 },
        { C, "Much Roomier Kick", 12, 86.3111f },
        { C, "Much Roomier Kick", 13, 2 },
        { C, "De-esser 1", 1, -40.4963f },
        { C, "De-esser 1", 2, 10.0157f },
        { C, "De-esser 1", 5, 0.109648f },
        { C, "De-esser 1", 6, 16.1343f },
        { C, "De-esser 1", 12, 7482.09f },
        { C, "80's Pop Piano", 3, 3.36f },
        { C, "80's Pop Piano", 5, 0.831764f },
        { C, "80's Pop Piano", 11, 3 },
        { C, "80's Pop Piano", 12, 20 },
        // EQ records (section positions: band b's field f at 6 (b - 1) + f).
        { E, "4-band Default", 9, 200 },
        { E, "4-band Default", 15, 1600 },
        { E, "4-band Default", 21, 5000 },
        { E, "4-band Default", 3, 80 },
        { E, "NTSC", 3, 15734 },
        { E, "NTSC", 5, 0.685716f },
        { E, "NTSC", 4, 0.01f },
        { E, "PAL-SECAM", 3, 15625 },
        { E, "PAL-SECAM", 6, 0 },
        { E, "PAL-SECAM", 7, 5 },
        { E, "PAL-SECAM", 9, 120 },
        { E, "PAL-SECAM", 57, 600 },
        { E, "Subtle Cymbal Shine", 6, 1 },
    };
    for (const auto& k : cases)
    {
        const KvPresetData& d = named (*k.table, k.preset);
        // Guards the indexing below and ends the test when a row points past its record, as index
        // 122 would in one of the 122-value records. The cast turns a negative index into a huge
        // number, which is caught here as well.
        ASSERT_LT ((size_t) k.index, d.params.size()) << k.preset;
        EXPECT_TRUE (sameFloat (d.params[(size_t) k.index], k.expected)) << k.preset << " value " << k.index;
    }
}

// Ties each section's first record to the matching stretch of the whole-strip "Default", so a
// change to one has to be made in both.
TEST (Ov7FactoryPresets, SectionDefaultsAreSlicesOfTheMainDefault)
{
    const auto& def = FP::mainPresets.front().params;
    // Copies the half-open range from first to first + n. For example, slice (79, 14) takes
    // indices 79 to 92 and stops just before the compressor's switch at 93.
    const auto slice = [&def] (int first, int n)
    { return std::vector<float> (def.begin() + first, def.begin() + first + n); };
    // These vector comparisons use ordinary float equality, not sameFloat, so 0.0f and -0.0f would
    // match here. Any other difference, even a single float step, still fails.
    EXPECT_EQ (FP::gatePresets.front().params, slice (79, 14));
    EXPECT_EQ (FP::compPresets.front().params, slice (94, 14));

    // The EQ default departs from the slice in three places, the frequencies of bands 2, 3 and 4
    // at positions 6 + 3, 12 + 3 and 18 + 3. The whole-strip record has 200.00002f, 1600.0002f and
    // 5000.001f there, and the section has the round numbers, so the copy is patched before
    // comparing.
    std::vector<float> eq = slice (6, 72);
    eq[9] = 200.0f;
    eq[15] = 1600.0f;
    eq[21] = 5000.0f;
    EXPECT_EQ (FP::eqPresets.front().params, eq);
}

TEST (Ov7FactoryPresets, TemplatesAndHiHatCleanupDifferFromDefaultExactlyAsGiven)
{
    // The two flags describe how the four templates vary; everything else in their expected
    // differences is common to all of them.
    struct Template
    {
        const char* name;
        bool gate, sat;
    };
    for (const Template& t : std::vector<Template> { { "Comp & EQ", false, false },
                                                     { "Comp & EQ & Sat", false, true },
                                                     { "Gate & Comp & EQ", true, false },
                                                     { "Gate & Comp & EQ & Sat", true, true } })
    {
        // Both frequencies lie a few float steps or less below the default 500, yet they are
        // distinct values. Because the comparison is bitwise, the templates with a gate need a
        // different literal from those without.
        const float scFreq = t.gate ? 499.99985f : 499.99997f;
        // These five changes occur in every template. The compressor's switch at 93 is a real
        // setting, while the other four are tiny deviations from the default, such as 10.000001f
        // in place of 10, and would vanish under a tolerant comparison.
        std::map<int, float> expected { { 93, 1 },
                                        { gate (dRatio), 10.000001f },
                                        { comp (dAttack), 2.0000002f },
                                        { gate (dScFreq), scFreq },
                                        { comp (dScFreq), scFreq } };
        if (t.gate)
            expected[78] = 1;
        // With saturation, index 112 becomes 1 and index 113 keeps its default 0.7, so 113 must
        // not be listed. Without it, 112 keeps the default and 113 drops to 0. "Comp & EQ" thus
        // ends with six differences, and "Gate & Comp & EQ & Sat" with seven.
        if (t.sat)
            expected[112] = 1;
        else
            expected[113] = 0;
        expectDifferences (named (FP::mainPresets, t.name), expected);
    }

    // This record is one of the 122-value ones, so the list says nothing about index 122.
    // Near-default entries such as 9999.999f for the low-pass frequency have to stay in the list,
    // since leaving one out makes it an unexpected change.
    expectDifferences (named (FP::mainPresets, "HiHat Cleanup"), {
                                                                     { 1, 1 },
                                                                     { band (1, fFreq), 1124.6079f },
                                                                     { band (1, fGain), -21.60027f },
                                                                     { band (hpf, fFreq), 100 },
                                                                     { band (hpf, fWidth), 2 },
                                                                     { band (lpf, fFreq), 9999.999f },
                                                                     { band (lpf, fWidth), 2 },
                                                                     { 78, 1 },
                                                                     { gate (dThresh), -10.247787f },
                                                                     { gate (dRatio), 10.000001f },
                                                                     { gate (dAttack), 0.5242036f },
                                                                     { gate (dRelease), 24.964085f },
                                                                     { gate (dScFreq), 499.99997f },
                                                                     { 93, 1 },
                                                                     { comp (dThresh), -17.256638f },
                                                                     { comp (dAttack), 2.0000002f },
                                                                     { comp (dScFreq), 499.99997f },
                                                                     { 108, 1 },
                                                                     { 109, -5.7228756f },
                                                                     { 110, 4.2412453f },
                                                                     { 111, 0.93490624f },
                                                                     { 112, 1 },
                                                                     { 113, 5.924375f },
                                                                 });
}

TEST (Ov7FactoryPresets, HumAndVideoNotchesAndTelephone)
{
    // Cuts the six values of zero-based band b out of an EQ section record. It would pick the
    // wrong values from a whole-strip record, whose bands start six places later.
    const auto bandOf = [] (const KvPresetData& d, int b)
    { return std::vector<float> (d.params.begin() + 6 * b, d.params.begin() + 6 * b + 6); };
    for (float mains : { 50.0f, 60.0f })
    {
        const KvPresetData& d = named (FP::eqPresets, mains == 50.0f ? "50Hz Hum" : "60Hz Hum");
        // The ten bands sit on the mains frequency and its multiples: band b holds mains * (b +
        // 1), so 50 Hz gives 50, 100 and so on up to 500, and 60 Hz ends at 600. These products
        // are whole numbers that a float holds exactly, so plain equality works.
        for (int b = 0; b < 10; ++b)
            EXPECT_EQ (bandOf (d, b), (std::vector<float> { 2, 5, 0, mains * (float) (b + 1), 0.1f, 0 }))
                << d.name << " band " << b;
        // Both filters are off here, but their stored values are still checked, because they are
        // part of the record. The high-pass frequency is 100 in these presets, not the 40 of the
        // default.
        EXPECT_EQ (bandOf (d, 10), (std::vector<float> { 0, 1, 0, 100, 4, 0 }));
        EXPECT_EQ (bandOf (d, 11), (std::vector<float> { 0, 0, 0, 10000, 4, 0 }));
    }
    for (const char* name : { "NTSC", "PAL-SECAM" })
    {
        const KvPresetData& d = named (FP::eqPresets, name);
        // One band at the line frequency is what separates the two video presets; all the other
        // bands are expected to be identical.
        const float line = std::string (name) == "NTSC" ? 15734.0f : 15625.0f;
        EXPECT_EQ (bandOf (d, 0), (std::vector<float> { 2, 5, 0, line, 0.01f, 0.685716f })) << name;
        // Bands 1 to 9 are switched off yet keep multiples of 60, from 120 to 600, in both
        // presets. For PAL-SECAM too the factor is 60 and not 50, so it must not be derived from
        // the preset's name.
        for (int b = 1; b < 10; ++b)
            EXPECT_EQ (bandOf (d, b), (std::vector<float> { 0, 5, 0, 60.0f * (float) (b + 1), 0.1f, 0 }))
                << name << " band " << b;
        EXPECT_EQ (bandOf (d, 10), (std::vector<float> { 0, 1, 0, 100, 4, 0 }));
        EXPECT_EQ (bandOf (d, 11), (std::vector<float> { 0, 0, 0, 10000, 4, 0 }));
    }

    // The rows are wrapped by width and not by band: these 30 values are bands 0 to 4, six at a
    // time. Five identical idle bands and the two filters are appended below to reach 72.
    std::vector<float> telephone {
        2,        0,     0, 224.97f, 1.9573f, 17.6914f, 2,        0,     0, 3018.99f, 1.599f, 15.2229f, 0,       2, 0,
        236.604f, 0.01f, 0, 0,       1,       0,        4874.06f, 0.01f, 0, 2,        6,      0,        900.15f, 1, 0,
    };
    for (int b = 5; b < 10; ++b)
        telephone.insert (telephone.end(), { 0, 0, 0, 20, 0.01f, 0 });
    // The two filters are on and repeat the frequencies 236.604 and 4874.06 of the switched-off
    // bands 2 and 3. Their width is 0, a value the range test below would refuse for an ordinary
    // band but does not check for filters.
    telephone.insert (telephone.end(), { 2, 1, 0, 236.604f, 0, 0, 2, 0, 0, 4874.06f, 0, 0 });
    EXPECT_EQ (named (FP::eqPresets, "Telephone").params, telephone);
}

// The enable field has three states in these tables: 0 for off, 2 for on and 1 for bypassed. The
// scan covers all twelve bands, filters included, in every table that contains EQ values.
TEST (Ov7FactoryPresets, OnlySubtleCymbalShineHasABypassedBand)
{
    for (int t = 0; t < FP::numTables; ++t)
    {
        const Ov7FactoryTable& table = FP::tables[t];
        // Skips tables that do not overlap the 72 EQ parameters, 6 to 77. Gate and compressor
        // start at 79 and 94 and drop out; the whole strip and the EQ section remain. Without
        // this, the position computed below would be negative for them.
        if (table.firstParam > Ov7Params::firstEqBand + 71
            || table.firstParam + table.numValues <= Ov7Params::firstEqBand)
            continue;
        for (const KvPresetData& d : *table.presets)
            for (int b = 0; b < Ov7Params::numEqBands; ++b)
            {
                // Rebases the parameter index to the record. Band 1 starts at parameter 12, which
                // is position 12 in a whole-strip record and 12 - 6 = 6 in an EQ one.
                const int at = Ov7Params::eqBandParam (b, 0) - table.firstParam;
                const bool bypassed = d.params[(size_t) at] == 1.0f;
                // Table 3 is the EQ section and b is zero-based, so the single expected case is
                // the second band, position 6. FixedValuesAreExact pins the same value.
                const bool expected = t == 3 && d.name == "Subtle Cymbal Shine" && b == 1;
                EXPECT_EQ (bypassed, expected) << table.sectionName << " " << d.name << " band " << b;
            }
    }
}

// Every value must be one the parameter can hold, or loading the preset would change it.
TEST (Ov7FactoryPresets, EveryValueLiesInItsParameterRange)
{
    KvOv7C container;
    auto* ctx = new KvfxContext();
    ctx->sampleRate = 48000.0f;
    ctx->numIn = 2;
    ctx->numOut = 2;
    // Fatal because the parameters queried below come from this container, and the ranges are read
    // from live parameters instead of a second list in the test.
    ASSERT_TRUE (container.createEffect (ctx));

    for (int t = 0; t < FP::numTables; ++t)
    {
        const Ov7FactoryTable& table = FP::tables[t];
        for (const KvPresetData& d : *table.presets)
        {
            SCOPED_TRACE (std::string (table.sectionName) + " " + d.name);
            for (size_t k = 0; k < d.params.size(); ++k)
            {
                const int index = table.firstParam + (int) k;
                // The pointer is dereferenced unchecked. It relies on every table range staying
                // inside numParams, which the first test verifies for the four tables.
                const FxUIParam& p = *container.getParam (index);
                const float v = d.params[k];
                // Placed before the skip below, so NaN and infinity are rejected even for
                // parameters whose range cannot be asked yet.
                ASSERT_TRUE (std::isfinite (v)) << index;
                if (p.fxParam == nullptr) // a module still being integrated answers nothing yet
                    continue;
                EXPECT_GE (v, p.getMin()) << p.getName() << " " << index;
                EXPECT_LE (v, p.getMax()) << p.getName() << " " << index;
                if (p.isInteger())
                {
                    // Integer parameters are stored as floats in the records, so a fractional
                    // value would pass the range check and still not be a state the parameter can
                    // take.
                    EXPECT_EQ (v, std::round (v)) << p.getName() << " " << index;
                }
            }

            // A switched-on shelf's width is a Q, whose range is narrower than the octaves'.
            for (int b = 0; b < 10; ++b)
            {
                // Gives a negative position for gate and compressor records: even band 9 starts at
                // parameter 60, and 60 - 79 is -19. The test on the next line uses that to skip
                // them. Only the ten ordinary bands are visited, since filters use the width field
                // with other values, such as 0.
                const int first = Ov7Params::eqBandParam (b, 0) - table.firstParam;
                // A switched-off band may keep any width, so it is skipped. A bypassed band, with
                // enable value 1, is still checked.
                if (first < 0 || first + 5 >= (int) d.params.size() || d.params[(size_t) first] == 0.0f)
                    continue;
                const float type = d.params[(size_t) first + 1], width = d.params[(size_t) first + 4];
                // The widest limits apply unless the type narrows them. The hum notches have type
                // 5 and width 0.1, which fits 0.01 to 5 but would fail the 0.5 minimum of types 1
                // and 2. Types 3 and 4 get the tightest range, and all limits are inclusive.
                float low = 0.01f, high = 5.0f;
                if (type == 3.0f || type == 4.0f)
                    low = 0.70710677f, high = 1.4142135f;
                else if (type == 1.0f || type == 2.0f)
                    low = 0.5f;
                EXPECT_TRUE (width >= low && width <= high) << "band " << b << " type " << type << " width " << width;
            }
        }
    }
}

TEST (Ov7FactoryPresets, ContentSettingsFitTheirNames)
{
    // Both lambdas return a copy of the values, so the result can be kept or indexed on the spot
    // without depending on the table.
    const auto& eq = [] (const char* name) { return named (FP::eqPresets, name).params; };
    const auto& comp = [] (const char* name) { return named (FP::compPresets, name).params; };
    // Positions within a compressor section record, each one less than the matching offset in the
    // enum at the top, because the record leaves out the switch: dAttack is 6 there and 5 here.
    constexpr int attack = 5, scMode = 9, scType = 11, scFreq = 12;

    // Kick settings let the beater through before clamping down; snare ones grab sooner.
    EXPECT_GT (comp ("Kick Tightener")[attack], comp ("Snappy Snare")[attack]);
    // De-essers listen to the sibilance band only.
    for (const char* name : { "De-esser 1", "De-esser 2" })
    {
        // Both conditions are needed: the mode value makes the test specific to the side-chain
        // setting, and the frequency floor keeps it at 4000 or higher.
        EXPECT_EQ (comp (name)[scMode], 1.0f) << name;
        EXPECT_GE (comp (name)[scFreq], 4000.0f) << name;
    }
    // The plosive catcher listens to the lows through a low-pass.
    EXPECT_EQ (comp ("Punishes Pesky Plosives")[scType], 0.0f);
    EXPECT_LE (comp ("Punishes Pesky Plosives")[scFreq], 200.0f);

    // The tilts are one family with growing slopes: shelves opposite and equal.
    float previous = 0.0f;
    // The order matters, because each preset's gain must exceed that of the one before it.
    for (const char* name : { "Tilt_0p75", "Tilt_1p5", "Tilt_2p25", "Tilt_3" })
    {
        const auto v = eq (name);
        // Gains of the first and fourth bands: field 5 of zero-based band 0, and field 5 of band
        // 3, which starts at 3 * 6 = 18.
        const float low = v[5], high = v[18 + 5];
        EXPECT_EQ (low, -high) << name;
        // As previous starts at 0, the first tilt must already have a positive high gain, and by
        // the equality above a negative low one.
        EXPECT_GT (high, previous) << name;
        previous = high;
    }
    // After the loop, previous holds the high gain of "Tilt_3", so this fixes the scale of the
    // family as well as its order. This macro allows a few float steps of difference.
    EXPECT_FLOAT_EQ (previous, 3.0f);

    // Band-limited presets switch both filters on, high-pass below low-pass.
    for (const char* name :
         { "Transmission", "Old Time Radio Show", "Narrow Drum Band", "Filtered Funk Guitar", "Pipeline" })
    {
        const auto v = eq (name);
        // Zero-based bands 10 and 11 start at positions 60 and 66, where 2 means on. Their
        // frequencies are three further, at 63 and 69, and must leave a gap for the sound to pass
        // between.
        EXPECT_EQ (v[60], 2.0f) << name;
        EXPECT_EQ (v[66], 2.0f) << name;
        EXPECT_LT (v[63], v[69]) << name;
    }
    // The two presets are told apart by the sign of the fourth band's gain, at position 23.
    EXPECT_GT (eq ("Brighter")[18 + 5], 0.0f);
    EXPECT_LT (eq ("Warmth")[18 + 5], 0.0f);
}

// The conversion base carries the name "Default" but is a record of its own, separate from the
// first whole-strip preset and different from it in nine values. Replacing one with the other
// would alter those nine.
TEST (Ov7FactoryPresets, ConversionBaseIsDefaultWithTheOlderValues)
{
    const KvPresetData& base = FP::conversionBase;
    EXPECT_EQ (base.name, "Default");
    EXPECT_EQ (base.info, "");
    EXPECT_TRUE (base.infoKeys.empty());
    EXPECT_TRUE (base.infoValues.empty());
    // Must come before the comparison, which indexes the default's 123 values by this record's
    // length.
    ASSERT_EQ (base.params.size(), 123u);
    // Plain whole-strip indices: 81 and 91 are gate (dRatio) and gate (dScFreq), and 96, 99 and
    // 106 are comp (dRatio), comp (dAttack) and comp (dScFreq). The last entry differs from the
    // default's -0.10000038f by less than a millionth, and is seen as a change because the
    // comparison is bitwise.
    expectDifferences (base, { { 1, 1 },
                               { 81, 10.222799f },
                               { 91, 20 },
                               { 96, 3.9977598f },
                               { 99, 2.0000002f },
                               { 106, 491.51996f },
                               { 111, 0 },
                               { 113, 0 },
                               { 122, -0.1f } });
}
