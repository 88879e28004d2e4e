// Conversion of the channel strip's older presets. Expected records are worked out here from
// the older layouts field by field, not by running the converter's own steps.

#include "Ov7PresetConverter.h"
#include "Ov7FactoryPresets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr float notNumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinite = std::numeric_limits<float>::infinity();
constexpr float q707 = 0.70710677f;

KvPreset record (const std::string& plugName, std::vector<float> values, int version = 0,
                 const std::string& name = "Mine")
{
    KvPreset p (name, 0);
    p.params = std::move (values);
    p.setPlugName (plugName);
    p.setVersion (version);
    return p;
}

/** Values compared bit for bit, NaN included; the first difference is reported. */
::testing::AssertionResult sameValues (const std::vector<float>& actual, const std::vector<float>& expected)
{
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << actual.size() << " values, expected " << expected.size();
    for (size_t i = 0; i < actual.size(); ++i)
        if (std::memcmp (&actual[i], &expected[i], sizeof (float)) != 0)
            return ::testing::AssertionFailure()
                   << std::setprecision (9) << "value " << i << " is " << actual[i] << ", expected " << expected[i];
    return ::testing::AssertionSuccess();
}

std::vector<float> defaultSlice (int first, int n)
{
    const auto& d = Ov7FactoryPresets::mainPresets.front().params;
    return std::vector<float> (d.begin() + first, d.begin() + first + n);
}

/** Writes values from an index on. */
void put (std::vector<float>& v, int first, std::initializer_list<float> values)
{
    for (float x : values)
        v[(size_t) first++] = x;
}

// The untouched results of the older section layouts.
const std::vector<float> noFilters { 0, 1, 0, 100, 4, 0, 0, 0, 0, 10000, 4, 0 }; // HPF then LPF

/** The 72 EQ values of ten bands that are all "off, parametric, 1 kHz, 1 octave, 0 dB". */
std::vector<float> eqOfNeutralBands()
{
    std::vector<float> v;
    for (int b = 0; b < 10; ++b)
        v.insert (v.end(), { 0, 0, 0, 1000, 1, 0 });
    v.insert (v.end(), noFilters.begin(), noFilters.end());
    return v;
}

std::vector<float> legacyNeutralBands (int numBands)
{
    std::vector<float> v;
    for (int b = 0; b < numBands; ++b)
        v.insert (v.end(), { 0, 0, 1000, 1, 0 });
    return v;
}
} // namespace

TEST (Ov7PresetConverter, TheKindIsToldByPlugNameIgnoringCase)
{
    struct Case
    {
        const char* plugName;
        int numValues;
        const char* resultPlugName; // null: the empty record
        int resultValues;
    };
    const std::vector<Case> cases {
        { "Ostavel 7", 123, "Ostavel 7", 123 },
        { "ostavel 7 eq", 72, "ostavel 7 eq", 72 }, // current records keep their own spelling
        { "OSTAVEL 7 COMP", 14, "OSTAVEL 7 COMP", 14 },
        { "Ostavel 7 Gate", 14, "Ostavel 7 Gate", 14 },
        { "Ostavel", 72, "Ostavel 7", 123 },
        { "OSTAVEL", 72, "Ostavel 7", 123 },
        { "Ostavel 5", 103, "Ostavel 7", 123 },
        { "oSTAVEL 6", 103, "Ostavel 7", 123 },
        { "Ostavel 5 EQ", 50, "Ostavel 7 EQ", 72 },
        { "Ostavel 6 eq", 50, "Ostavel 7 EQ", 72 },
        { "Ostavel 5 Comp", 13, "Ostavel 7 Comp", 14 },
        { "OSTAVEL 6 COMP", 13, "Ostavel 7 Comp", 14 },
        { "Ostavel 5 Gate", 13, "Ostavel 7 Gate", 14 },
        { "Ostavel 6 gate", 13, "Ostavel 7 Gate", 14 },
        { "Ostavel 6 ", 103, nullptr, 0 },
        { " Ostavel 6", 103, nullptr, 0 },
        { "Ostavel 8", 123, nullptr, 0 },
        { "Ostavel 7 Trans", 4, nullptr, 0 },
        { "Ostavel 6 Comp2", 13, nullptr, 0 },
        { "", 123, nullptr, 0 },
        { "Kv Test", 3, nullptr, 0 },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.plugName);
        KvPreset source = record (k.plugName, std::vector<float> ((size_t) k.numValues, 0.25f), 650, "Named");
        source.setInfo ("about it");
        source.setInfoValue ("key", "value");
        const KvPreset r = convertPresetByPlugName (source);
        if (k.resultPlugName == nullptr)
        {
            EXPECT_EQ (r.name, "");
            EXPECT_EQ (r.getNumParams(), 0);
            EXPECT_EQ (r.getPlugName(), "");
            EXPECT_EQ (r.getVersion(), 0);
            EXPECT_EQ (r.info, "");
            EXPECT_TRUE (r.infoKeys.empty());
            continue;
        }
        EXPECT_EQ (r.name, "Named");
        EXPECT_EQ (r.getPlugName(), k.resultPlugName);
        EXPECT_EQ (r.getNumParams(), k.resultValues);
        const bool current = std::string (k.resultPlugName) == k.plugName;
        // A current record keeps everything; a converted one only its name.
        EXPECT_EQ (r.getVersion(), current ? 650 : 710);
        EXPECT_EQ (r.info, current ? "about it" : "");
        EXPECT_EQ (r.infoKeys.size(), current ? 1u : 0u);
    }
}

TEST (Ov7PresetConverter, Version709SwapsTheTubeTypesOfWholeStripsOnly)
{
    struct Case
    {
        const char* plugName;
        int version, numValues;
        float tubeType;
        int expectedVersion;
        float expectedTubeType; // at 114 when the record reaches it
    };
    const std::vector<Case> cases {
        { "Ostavel 7", 709, 123, 1, 710, 0 },
        { "Ostavel 7", 709, 123, 0, 710, 1 },
        { "Ostavel 7", 709, 123, 0.5f, 710, 1 },
        { "Ostavel 7", 709, 123, notNumber, 710, 1 },
        { "ostavel 7", 709, 123, 1, 710, 0 },
        { "Ostavel 7", 709, 115, 1, 710, 0 },
        { "Ostavel 7", 708, 123, 1, 708, 1 },
        { "Ostavel 7", 710, 123, 1, 710, 1 },
        { "Ostavel 7", 0, 123, 1, 0, 1 },
        { "Ostavel 7 EQ", 709, 123, 1, 709, 1 }, // only whole strips carried the fault
        { "Ostavel 7 Gate", 709, 14, 1, 709, 1 },
        { "Ostavel 7", 709, 100, 1, 710, 1 }, // too short to hold a tube type: values as they are
        { "Ostavel 7", 709, 0, 1, 710, 1 },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (testing::Message() << k.plugName << " v" << k.version << ", " << k.numValues << " values, type "
                                         << k.tubeType);
        std::vector<float> values ((size_t) k.numValues);
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = (float) i * 0.5f;
        if (k.numValues > 114)
            values[114] = k.tubeType;
        KvPreset source = record (k.plugName, values, k.version);
        source.setInfoValue ("ViewState", "x");

        const KvPreset r = convertPresetByPlugName (source);
        EXPECT_EQ (r.getVersion(), k.expectedVersion);
        EXPECT_EQ (r.getPlugName(), k.plugName);
        EXPECT_EQ (r.infoKeys, source.infoKeys);
        std::vector<float> expected = values;
        if (k.numValues > 114)
            expected[114] = k.expectedTubeType;
        EXPECT_TRUE (sameValues (r.params, expected));
    }
}

namespace
{
/** A legacy strip (103 values) whose every field is set, and its conversion by hand. */
struct LegacyStrip
{
    std::vector<float> source = std::vector<float> (103, 99.0f); // 99 wherever nothing may be read
    std::vector<float> expected = Ov7FactoryPresets::conversionBase.params;

    LegacyStrip()
    {
        // EQ bands: on, legacy type, frequency, width, gain.
        put (source, 0,
             {
                 1, 1,  100,  3,    4,  // low shelf: Q fixed at 0.707
                 1, 0,  500,  1.5f, -3, // parametric
                 1, 5,  8000, 2,    5,  // low-pass band, on: becomes the LPF
                 0, 6,  120,  1,    0,  // high-pass band, off: stays a plain (off) shelf
                 1, 9,  3000, 2.5f, 2,  // old low shelf: keeps its width
                 2, 7,  60,   0.1f, 0,  // notch
                 1, 8,  700,  1,    1,  // bandpass
                 1, 11, 900,  1,    1,  // unknown type
                 1, -1, 950,  1,    1,  // unknown type
                 1, 6,  90,   0.3f, 6,  // high-pass band, on: becomes the HPF
             });
        put (expected, 6,
             {
                 1, 1, 0, 100,  q707, 4,    1, 0, 0, 500, 1.5f, -3,   0,    1, 0, 8000, 2,   5,  0, 2, 0, 120, 1,
                 0, 1, 1, 0,    3000, 2.5f, 2, 2, 5, 0,   60,   0.1f, 0,    1, 6, 0,    700, 1,  1, 1, 0, 0,   900,
                 1, 1, 1, 0,    0,    950,  1, 1, 0, 2,   0,    90,   0.3f, 6, 2, 1,    0,   90, 0, 0, // HPF
                 2, 0, 0, 8000, 0,    0, // LPF, replaced below when the strip's low-pass is on
             });

        // Gate: on, then knee, thresh, ratio, gain, attack, release, mode, look, SC mode,
        // SC mon, SC filter type, SC freq, SC width.
        put (source, 50, { 1, 2, -40, 8, -2, 0.5f, 200, 1, 3, 2, 1, 6, 150, 0.7f });
        put (expected, 78, { 1, 2, -40, 8, -2, 1, 0.5f, 200, 1, 3, 1, 1, 1, 150, 4 });
        // Compressor.
        put (source, 64, { 1, 0, -20, 3, 5, 10, 300, 4, 2, 5, 0, 7, 2000, 1.5f });
        put (expected, 93, { 1, 0, -20, 3, 5, 1, 10, 300, 4, 2, 3, 0, 3, 2000, 1.5f });

        // 78..91 and 93 are not carried over; 92 = 0 puts the EQ last.
        put (source, 92, { 0, 99, 0, 1, 12000, 0, 30, -6, 0, 0, 77 });
        expected[3] = 0;  // EQ off
        expected[2] = -6; // output gain
        expected[0] = 1;  // processing off: bypassed
        expected[1] = 0;  // limiter off
        put (expected, 4, { 0.5f, 0.5f });
        put (expected, 116, { 0, 1, 3, 4, 2 });
        put (expected, 72, { 2, 0, 0, 12000, 8 }); // the strip's low-pass at 60 dB/o, gain as the EQ left it
    }
};
} // namespace

TEST (Ov7PresetConverter, LegacyStripEveryField)
{
    const LegacyStrip strip;
    for (const char* kind : { "Ostavel 5", "Ostavel 6" })
    {
        KvPreset source = record (kind, strip.source, 600, "Old Strip");
        source.setInfo ("from long ago");
        source.setInfoValue ("k", "v");
        const KvPreset r = convertPresetByPlugName (source);
        EXPECT_TRUE (sameValues (r.params, strip.expected)) << kind;
        EXPECT_EQ (r.name, "Old Strip");
        EXPECT_EQ (r.info, "");
        EXPECT_TRUE (r.infoKeys.empty());
        EXPECT_TRUE (r.infoValues.empty());
    }

    // What the base alone decides, whatever the source held.
    const KvPreset r = convertPresetByPlugName (record ("Ostavel 6", strip.source));
    for (int i : { 108, 109, 110, 111, 112, 113, 114, 115, 121 })
        EXPECT_EQ (r.params[(size_t) i], 0.0f) << i;
    EXPECT_EQ (r.params[122], -0.1f);
}

TEST (Ov7PresetConverter, LegacyStripSwitchesAndGarbage)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, float>> sourceChanges;
        std::vector<std::pair<int, std::vector<float>>> expectedChanges; // (first index, values)
    };
    const std::vector<Case> cases {
        { "EQ order ahead", { { 92, 1 } }, { { 116, { 0, 1, 2, 3, 4 } } } },
        { "EQ order not a number reads as not 0", { { 92, notNumber } }, { { 116, { 0, 1, 2, 3, 4 } } } },
        { "processing on", { { 100, 1 } }, { { 0, { 0 } } } },
        { "processing not a number reads as on", { { 100, notNumber } }, { { 0, { 0 } } } },
        { "limiter on", { { 101, 1 } }, { { 1, { 1 } } } },
        { "strip low-pass off leaves the EQ's", { { 95, 0 } }, { { 72, { 2, 0, 0, 8000, 0, 0 } } } },
        { "strip high-pass on replaces the EQ's", { { 97, 1 }, { 98, 30 } }, { { 66, { 2, 1, 0, 30, 8, 0 } } } },
        { "gate and compressor off", { { 50, 0 }, { 64, 0 } }, { { 78, { 0 } }, { 93, { 0 } } } },
        { "SC mode 7 and up is internal", { { 59, 7 } }, { { 88, { 0 } } } },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        LegacyStrip strip;
        for (const auto& [i, v] : k.sourceChanges)
            strip.source[(size_t) i] = v;
        for (const auto& [first, values] : k.expectedChanges)
            for (size_t j = 0; j < values.size(); ++j)
                strip.expected[first + j] = values[j];
        EXPECT_TRUE (sameValues (convertPresetByPlugName (record ("Ostavel 6", strip.source)).params, strip.expected));
    }
}

TEST (Ov7PresetConverter, FirstVersionStrip)
{
    std::vector<float> source (72, 0.0f);
    put (source, 0,
         {
             1, 3, 9000, 1, 0,  // first-version type 3: the low-pass band
             1, 4, 80,   1, 0,  // type 4: the high-pass band
             1, 2, 6000, 3, 2,  // high shelf
             1, 1, 90,   3, -2, // low shelf
         });
    put (source, 50, { 5, 0, 1 });             // not carried, EQ last, EQ on
    put (source, 53, { 0, 2, -35, 5, 1, 80 }); // gate off, knee, thresh, ratio, attack, release
    put (source, 59,
         { 1, 1, -25, 3, 5, 150, 2, 3, 4 }); // comp on, knee, thresh, ratio, attack, release, gain, mode, look
    put (source, 68, { -3, 1234, 1.5f, 1 }); // gate gain, unread, output gain, processing on

    std::vector<float> expected = Ov7FactoryPresets::conversionBase.params;
    put (expected, 0, { 0, 0, 1.5f, 1, 0.5f, 0.5f });
    put (expected, 6,
         {
             0, 1, 0, 9000, 1, 0, 0, 2, 0, 80, 1, 0, 1, 2, 0, 6000, q707, 2, 1, 1, 0, 90, q707, -2,
         });
    for (int b = 4; b < 10; ++b)
        put (expected, 6 + 6 * b, { 0, 0, 0, 0, 0, 0 });
    put (expected, 66, { 2, 1, 0, 80, 0, 0, 2, 0, 0, 9000, 0, 0 });
    // The gate was off but carries a gain, so it comes on at ratio 1; side-chains notch at 100 Hz.
    put (expected, 78, { 1, 2, -35, 1, -3, 1, 1, 80, 0, 0, 0, 0, 3, 100, 1 });
    put (expected, 93, { 1, 1, -25, 3, 2, 1, 5, 150, 3, 4, 0, 0, 3, 100, 1 });
    put (expected, 116, { 0, 1, 3, 4, 2 });

    KvPreset in = record ("Ostavel", source, 100, "First");
    in.setInfo ("ancient");
    const KvPreset r = convertPresetByPlugName (in);
    EXPECT_TRUE (sameValues (r.params, expected));
    EXPECT_EQ (r.name, "First");
    EXPECT_EQ (r.getVersion(), 710);
    EXPECT_EQ (r.info, "");

    // The gate gain rule: gate Enable, Ratio and Gain for (source 53, source 68).
    struct GateCase
    {
        float on, gain;
        float enable, ratio, resultGain;
    };
    const std::vector<GateCase> gateCases {
        { 0, -3, 1, 1, -3 },     { 0, 0.5f, 0, 5, 0 }, { 0, 1, 1, 1, 1 },   { 0, -1, 1, 1, -1 },
        { 1, 0.5f, 1, 5, 0.5f }, { 1, -6, 1, 5, -6 },  { 2, -3, 1, 1, -3 }, { 0, notNumber, 0, 5, 0 },
    };
    for (const auto& g : gateCases)
    {
        SCOPED_TRACE (testing::Message() << "on " << g.on << " gain " << g.gain);
        std::vector<float> s = source;
        s[53] = g.on;
        s[68] = g.gain;
        const KvPreset c = convertPresetByPlugName (record ("Ostavel", s));
        EXPECT_EQ (c.params[78], g.enable);
        EXPECT_EQ (c.params[81], g.ratio);
        EXPECT_EQ (c.params[82], g.resultGain);
    }

    // Processing off bypasses; the first version had no limiter and no strip filters.
    std::vector<float> off = source;
    off[71] = 0;
    off[51] = 1;
    const KvPreset c = convertPresetByPlugName (record ("Ostavel", off));
    EXPECT_EQ (c.params[0], 1.0f);
    EXPECT_TRUE (sameValues (std::vector<float> (c.params.begin() + 116, c.params.begin() + 121), { 0, 1, 2, 3, 4 }));
}

TEST (Ov7PresetConverter, FirstVersionStripThroughTheLegacyLayout)
{
    std::vector<float> source (72);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = 0.5f + (float) i;
    const KvPreset legacy = convertFirstStrip (record ("Ostavel", source, 0, "First"));
    EXPECT_EQ (legacy.name, "First");
    EXPECT_EQ (legacy.getPlugName(), "");
    EXPECT_EQ (legacy.getVersion(), 600);

    std::vector<float> expected (103, 0.0f);
    for (int i = 0; i < 50; ++i)
        expected[(size_t) i] = source[(size_t) i];
    for (int b = 0; b < 10; ++b)
        if (expected[(size_t) (5 * b + 1)] > 2.0f) // all but band 1's 1.5
            expected[(size_t) (5 * b + 1)] += 2.0f;
    put (expected, 50, { 53.5f, 54.5f, 55.5f, 56.5f, 0, 57.5f, 58.5f, 0, 0, 0, 0, 7, 100, 1 });
    put (expected, 64, { 59.5f, 60.5f, 61.5f, 62.5f, 65.5f, 63.5f, 64.5f, 66.5f, 67.5f, 0, 0, 7, 100, 1 });
    put (expected, 78, { 0, 60.5f, 61.5f, 62.5f, 65.5f, 63.5f, 64.5f, 66.5f, 67.5f, 0, 0, 7, 100, 1 });
    expected[54] = 68.5f; // the gate is off (53.5 is not 1) but |68.5| >= 1: on at ratio 1
    expected[50] = 1;
    expected[53] = 1;
    put (expected, 92, { 51.5f, 50.5f, 52.5f, 0, 20000, 0, 20, 70.5f, 71.5f, 0 });
    EXPECT_TRUE (sameValues (legacy.params, expected));
}

TEST (Ov7PresetConverter, LegacyEqBands)
{
    struct Case
    {
        const char* what;
        std::vector<float> band;     // on, type, freq, width, gain (placed as band 3)
        std::vector<float> expected; // Enable, Type, Mode, Freq, Width, Gain
        std::vector<float> filters;  // HPF then LPF
    };
    const std::vector<Case> cases {
        { "low-pass band on",
          { 1, 5, 8000, 2, 3 },
          { 0, 1, 0, 8000, 2, 3 },
          { 0, 1, 0, 100, 4, 0, 2, 0, 0, 8000, 0, 0 } },
        { "low-pass band off", { 0, 5, 8000, 2, 3 }, { 0, 1, 0, 8000, 2, 3 }, noFilters },
        { "high-pass band on",
          { 1, 6.9f, 50, 2, 0 },
          { 0, 2, 0, 50, 2, 0 },
          { 2, 1, 0, 50, 0, 0, 0, 0, 0, 10000, 4, 0 } },
        { "on-flag not a number counts as on",
          { notNumber, 5, 8000, 2, 3 },
          { 0, 1, 0, 8000, 2, 3 },
          { 0, 1, 0, 100, 4, 0, 2, 0, 0, 8000, 0, 0 } },
        { "low shelf", { 1, 1, 200, 3, 6 }, { 1, 1, 0, 200, q707, 6 }, noFilters },
        { "high shelf", { 2, 2, 9000, 0.2f, -6 }, { 2, 2, 0, 9000, q707, -6 }, noFilters },
        { "vintage low shelf", { 1, 3, 100, 1.2f, 2 }, { 1, 3, 0, 100, 1.2f, 2 }, noFilters },
        { "vintage high shelf", { 1, 4, 8000, 1.2f, 2 }, { 1, 4, 0, 8000, 1.2f, 2 }, noFilters },
        { "notch", { 1, 7, 60, 0.1f, 0 }, { 1, 5, 0, 60, 0.1f, 0 }, noFilters },
        { "bandpass", { 1, 8, 700, 1, 0 }, { 1, 6, 0, 700, 1, 0 }, noFilters },
        { "old low shelf keeps its width", { 1, 9, 150, 3, 2 }, { 1, 1, 0, 150, 3, 2 }, noFilters },
        { "old high shelf keeps its width", { 1, 10.5f, 7000, 3, 2 }, { 1, 2, 0, 7000, 3, 2 }, noFilters },
        { "type past the table", { 1, 11, 500, 1, 1 }, { 1, 0, 0, 500, 1, 1 }, noFilters },
        { "negative type", { 1, -1, 500, 1, 1 }, { 1, 0, 0, 500, 1, 1 }, noFilters },
        { "fraction below zero truncates to 0", { 1, -0.5f, 500, 1, 1 }, { 1, 0, 0, 500, 1, 1 }, noFilters },
        { "type not a number", { 1, notNumber, 500, 1, 1 }, { 1, 0, 0, 500, 1, 1 }, noFilters },
        { "infinite type", { 1, infinite, 500, 1, 1 }, { 1, 0, 0, 500, 1, 1 }, noFilters },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        std::vector<float> source = legacyNeutralBands (10);
        for (int i = 0; i < 5; ++i)
            source[(size_t) (15 + i)] = k.band[(size_t) i];
        std::vector<float> expected = eqOfNeutralBands();
        for (int i = 0; i < 6; ++i)
            expected[(size_t) (18 + i)] = k.expected[(size_t) i];
        for (int i = 0; i < 12; ++i)
            expected[(size_t) (60 + i)] = k.filters[(size_t) i];
        for (const char* kind : { "Ostavel 5 EQ", "Ostavel 6 EQ" })
            EXPECT_TRUE (sameValues (convertPresetByPlugName (record (kind, source)).params, expected)) << kind;
    }

    // Several bands turning into one filter: the highest-numbered band wins.
    std::vector<float> source = legacyNeutralBands (10);
    put (source, 5, { 1, 5, 5000, 1, 0 });
    put (source, 35, { 1, 5, 7000, 1, 0 });
    put (source, 40, { 0, 5, 9000, 1, 0 }); // off: no filter
    const KvPreset r = convertPresetByPlugName (record ("Ostavel 6 EQ", source));
    EXPECT_TRUE (sameValues (std::vector<float> (r.params.begin() + 66, r.params.end()), { 2, 0, 0, 7000, 0, 0 }));
}

TEST (Ov7PresetConverter, LegacyDynamicsSideChainRecoding)
{
    struct Case
    {
        float scMode, scType;
        float expectedMode, expectedType, expectedWidth;
    };
    const std::vector<Case> cases {
        { 2, 6, 1, 1, 4 },     // internal EQ, high-pass: its width becomes the slope 4
        { 2, 7, 1, 3, 0.7f },  // notch keeps the width
        { 0, 5, 0, 0, 4 },     // low-pass
        { -1, 8, 0, 2, 0.7f }, // bandpass
        { 1, 0, 1, 2, 0.7f },
        { 3.9f, 2, 1, 2, 0.7f },
        { 4, 6.5f, 3, 1, 4 },
        { 6.9f, 3, 3, 2, 0.7f },
        { 7, 7, 0, 3, 0.7f },
        { 100, 5.5f, 0, 0, 4 },
        { notNumber, notNumber, 0, 2, 0.7f },
        { infinite, -infinite, 0, 2, 0.7f },
        { -infinite, infinite, 0, 2, 0.7f },
    };
    for (const auto& k : cases)
        for (const bool gate : { true, false })
        {
            SCOPED_TRACE (testing::Message()
                          << (gate ? "gate" : "comp") << " mode " << k.scMode << " type " << k.scType);
            const std::vector<float> source { 2, -40, 8, -2, 0.5f, 200, 1, 3, k.scMode, 1, k.scType, 150, 0.7f };
            const KvPreset r =
                convertPresetByPlugName (record (gate ? "Ostavel 5 Gate" : "Ostavel 6 Comp", source, 600, "Dyn"));
            EXPECT_EQ (r.getPlugName(), gate ? "Ostavel 7 Gate" : "Ostavel 7 Comp");
            EXPECT_EQ (r.name, "Dyn");
            EXPECT_TRUE (sameValues (r.params, { 2, -40, 8, -2, 1, 0.5f, 200, 1, 3, k.expectedMode, 1, k.expectedType,
                                                 150, k.expectedWidth }));
        }
}

// Records shorter than their layout read the missing values as absent parts (off bands, the
// strip on, dynamics at "Default"); longer ones are read only as far as their layout goes.
TEST (Ov7PresetConverter, WrongLengthRecords)
{
    const std::vector<float> gateDefault = defaultSlice (79, 14);
    const std::vector<float> compDefault = defaultSlice (94, 14);
    const LegacyStrip strip;

    // An empty legacy section is the current "Default" section.
    EXPECT_TRUE (sameValues (convertPresetByPlugName (record ("Ostavel 6 Gate", {})).params, gateDefault));
    EXPECT_TRUE (sameValues (convertPresetByPlugName (record ("Ostavel 6 Comp", {})).params, compDefault));

    // Five gate values: the rest from "Default".
    {
        std::vector<float> expected = gateDefault;
        put (expected, 0, { 2, -50, 20, 3 });
        expected[5] = 4;
        EXPECT_TRUE (
            sameValues (convertPresetByPlugName (record ("Ostavel 5 Gate", { 2, -50, 20, 3, 4 })).params, expected));
    }

    // A long dynamics record: the extra values are ignored.
    {
        const std::vector<float> source { 2, -40, 8, -2, 0.5f, 200, 1, 3, 2, 1, 6, 150, 0.7f, 55, 66 };
        EXPECT_TRUE (sameValues (convertPresetByPlugName (record ("Ostavel 5 Comp", source)).params,
                                 { 2, -40, 8, -2, 1, 0.5f, 200, 1, 3, 1, 1, 1, 150, 4 }));
    }

    // Seven EQ values: band 1 whole, band 2 with on and type only.
    {
        std::vector<float> expected = eqOfNeutralBands();
        put (expected, 0, { 1, 0, 0, 300, 2, 4, 1, 1, 0, 1000, q707, 0 });
        EXPECT_TRUE (
            sameValues (convertPresetByPlugName (record ("Ostavel 6 EQ", { 1, 0, 300, 2, 4, 1, 1 })).params, expected));
    }

    // A legacy strip without its limiter value keeps the base's limiter; a longer one reads
    // as its first 103 values.
    {
        std::vector<float> source (strip.source.begin(), strip.source.begin() + 101);
        std::vector<float> expected = strip.expected;
        expected[1] = 1;
        EXPECT_TRUE (sameValues (convertPresetByPlugName (record ("Ostavel 5", source)).params, expected));

        std::vector<float> longer = strip.source;
        longer.insert (longer.end(), { 1, 2, 3, 4, 5 });
        EXPECT_TRUE (sameValues (convertPresetByPlugName (record ("Ostavel 5", longer)).params, strip.expected));
    }

    // A legacy strip cut inside the gate section: no compressor, the strip on, EQ ahead.
    {
        std::vector<float> source (strip.source.begin(), strip.source.begin() + 56);
        std::vector<float> expected = Ov7FactoryPresets::conversionBase.params;
        put (expected, 4, { 0.5f, 0.5f });
        for (int i = 0; i < 72; ++i)
            expected[(size_t) (6 + i)] = strip.expected[(size_t) (6 + i)];
        put (expected, 72, { 2, 0, 0, 8000, 0, 0 }); // the EQ's own low-pass: the strip's is missing
        expected[78] = 1;
        put (expected, 79, { 2, -40, 8, -2, 1, 0.5f });
        for (int i = 6; i < 14; ++i)
            expected[(size_t) (79 + i)] = gateDefault[(size_t) i];
        for (int i = 0; i < 14; ++i)
            expected[(size_t) (94 + i)] = compDefault[(size_t) i];
        expected[93] = 0;
        EXPECT_TRUE (sameValues (convertPresetByPlugName (record ("Ostavel 6", source)).params, expected));
    }

    // Empty strips of both older kinds: every band off, sections off at "Default", processing.
    for (const char* kind : { "Ostavel", "Ostavel 6" })
    {
        SCOPED_TRACE (kind);
        const KvPreset r = convertPresetByPlugName (record (kind, {}));
        ASSERT_EQ (r.getNumParams(), 123);
        std::vector<float> expected = Ov7FactoryPresets::conversionBase.params;
        put (expected, 4, { 0.5f, 0.5f });
        const std::vector<float> eq = eqOfNeutralBands();
        for (int i = 0; i < 72; ++i)
            expected[(size_t) (6 + i)] = eq[(size_t) i];
        if (std::string (kind) == "Ostavel")
        {
            // The first version pins both side-chains to a 100 Hz notch and has no limiter.
            expected[1] = 0;
            put (expected, 88, { 0, 0, 3, 100, 1 });
            put (expected, 103, { 0, 0, 3, 100, 1 });
            for (int i : { 0, 1, 2, 3, 4, 5, 6, 7, 8 })
                expected[(size_t) (79 + i)] = gateDefault[(size_t) i];
            for (int i : { 0, 1, 2, 3, 4, 5, 6, 7, 8 })
                expected[(size_t) (94 + i)] = compDefault[(size_t) i];
            expected[79 + 7] = 0; // the first version's gate had no mode or look-ahead
            expected[79 + 8] = 0;
        }
        else
        {
            for (int i = 0; i < 14; ++i)
            {
                expected[(size_t) (79 + i)] = gateDefault[(size_t) i];
                expected[(size_t) (94 + i)] = compDefault[(size_t) i];
            }
        }
        expected[78] = 0;
        expected[93] = 0;
        EXPECT_TRUE (sameValues (r.params, expected));
    }
}

TEST (Ov7PresetConverter, TheSourceIsNeverChanged)
{
    const LegacyStrip strip;
    for (const char* kind : { "Ostavel", "Ostavel 6", "Ostavel 6 EQ", "Ostavel 6 Gate", "Ostavel 7" })
    {
        KvPreset source = record (kind, strip.source, 709, "Keep");
        source.setInfoValue ("a", "b");
        const KvPreset copy = source;
        (void) convertPresetByPlugName (source);
        EXPECT_EQ (source, copy) << kind;
        EXPECT_EQ (source.getPlugName(), kind);
        EXPECT_EQ (source.getVersion(), 709);
    }
}
