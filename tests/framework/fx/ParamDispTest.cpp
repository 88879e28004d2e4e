// Value displays: texts shown for values, values read from typed texts, round trips
// between the two, buffer truncation and the name lists of choice displays.

#include "ParamDisp.h"

#include "LocaleSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Borrowed by the choice displays and used as the source for copied lists. The array has static
// storage, so a display that only keeps the pointer never outlives its names. The length is passed
// separately, which lets a test offer just the first two entries.
const char* const threeNames[] = { "First", "Second", "Third" };

/** One instance of every generic display, named for trace output. */
struct Displays
{
    PD_simple simpleDb { "%.2f", "dB" };
    PD_simple simpleNoUnit { "%.1f", "" };
    PD_dB dB;
    PD_int integer;
    PD_octaves2 octaves;
    PD_Q q;
    PD_ratio ratio;
    PD_invRatio invRatio;
    PD_valAsPercent percent;
    PD_msec msec;
    PD_fineMsec fineMsec;
    PD_Hz hz;
    PD_negScan negScan;
    PD_negDb negDb;
    PD_dist feet;
    PD_dist metres;
    PD_HzUnits hzUnits;
    PD_fineHz fineHz;
    PD_simpleUnitsFirst unitsFirst { "%.1f", "x" };
    PD_simpleUnitsFirst unitsFirstNoUnit { "%.1f", "" };
    PD_enum choices { threeNames, 3 };
    // Constructed without a list, so it covers the case of no choices: any value shows "unknown"
    // and any text reads as 0.
    PD_enum empty;
    PD_onOff onOff;
    PD_pan pan;
    PD_width width;

    // Distance displays start in feet, so only this one has to be switched. Both distance displays
    // then run through the same tables in different units.
    Displays() { metres.setMetres (true); }

    struct Named
    {
        const char* name;
        ParamDisp* display;
    };

    // The entries point into this object, so they are valid only while it lives and stays in
    // place. The list is kept by hand: a display added as a member but not here would be skipped
    // by the null text and truncation tests, with nothing failing.
    std::vector<Named> all()
    {
        return { { "simpleDb", &simpleDb }, { "simpleNoUnit", &simpleNoUnit }, { "dB", &dB },
                 { "int", &integer }, { "octaves2", &octaves }, { "Q", &q }, { "ratio", &ratio },
                 { "invRatio", &invRatio }, { "valAsPercent", &percent }, { "msec", &msec },
                 { "fineMsec", &fineMsec }, { "Hz", &hz }, { "negScan", &negScan }, { "negDb", &negDb },
                 { "dist feet", &feet }, { "dist metres", &metres }, { "HzUnits", &hzUnits },
                 { "fineHz", &fineHz }, { "unitsFirst", &unitsFirst }, { "unitsFirst no unit", &unitsFirstNoUnit },
                 { "enum", &choices }, { "enum empty", &empty }, { "onOff", &onOff }, { "pan", &pan },
                 { "width", &width } };
    }
};

// Returning the char array builds the string up to the first terminator, so this relies on the
// display ending its text. With a workSize buffer the result holds at most workSize - 1
// characters.
std::string textOf (ParamDisp& d, float v)
{
    char buffer[ParamDisp::workSize];
    d.valueToText (v, buffer, sizeof (buffer));
    return buffer;
}

std::string textWithUnitOf (ParamDisp& d, float v)
{
    char buffer[ParamDisp::workSize];
    d.valueToTextWithUnit (v, buffer, sizeof (buffer));
    return buffer;
}

std::string unitOf (ParamDisp& d, float v)
{
    char buffer[ParamDisp::workSize];
    d.getUnit (v, buffer, sizeof (buffer));
    return buffer;
}

// GoogleTest creates a new fixture object for each test, so a change made to a display in one test
// cannot reach another.
class ParamDispTest : public ::testing::Test
{
protected:
    Displays d;
};

//==============================================================================
struct ShowCase
{
    // Points at a member of the fixture's Displays. One row checks three separate calls for the
    // same value: the bare text, the text with its unit, and the unit alone.
    ParamDisp* display;
    float value;
    const char* text;
    const char* withUnit;
    const char* unit;
};

// Rows sit on the edges where a format changes. Hz switches to kHz at 1000 only in the text with
// unit; the bare text and getUnit stay in hertz. Its decimals follow the unrounded value: 9999 is
// 9.999 kHz and shows as "10.00 kHz", while 12345 shows one decimal. Fine hertz goes by the
// rounded value instead, so 9.996 becomes "10.0" and not "10.00". Metres come from stored feet: 10
// × 0.3048 = 3.048, shown as "3.05".
TEST_F (ParamDispTest, ValuesAreShownWithTheFormatsAndUnitsOfEachDisplay)
{
    // Converting NaN to an integer is undefined in C++, and so is converting 3.0e9 to a 32-bit
    // int. The choice rows therefore need a defined answer for both: NaN gives the first name, the
    // huge value the last.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<ShowCase> cases = {
        { &d.simpleDb, 1.234f, "1.23", "1.23 dB", "dB" },
        { &d.simpleNoUnit, 2.0f, "2.0", "2.0", "" },
        { &d.dB, -6.04f, "-6.0", "-6.0 dB", "dB" },
        { &d.integer, 3.6f, "4", "4", "" },
        { &d.octaves, 1.234f, "1.23", "1.23 oct", "oct" },
        { &d.q, 0.7071f, "0.707", "0.707 Q", "Q" },
        { &d.ratio, 4.0f, "4.0:1", "4.0:1", "" },
        { &d.invRatio, 4.0f, "1:4.0", "1:4.0", "" },
        { &d.percent, 0.25f, "25", "25 %", "%" },
        { &d.msec, 12.4f, "12", "12 ms", "ms" },
        { &d.fineMsec, 0.456f, "0.46", "0.46 ms", "ms" },
        { &d.fineMsec, 4.56f, "4.6", "4.6 ms", "ms" },
        { &d.fineMsec, 45.6f, "46", "46 ms", "ms" },
        { &d.fineMsec, -2.0f, "-2.00", "-2.00 ms", "ms" },
        { &d.hz, 999.4f, "999", "999 Hz", "Hz" },
        { &d.hz, 1000.0f, "1000", "1.00 kHz", "Hz" },
        { &d.hz, 9999.0f, "9999", "10.00 kHz", "Hz" },
        { &d.hz, 12345.0f, "12345", "12.3 kHz", "Hz" },
        { &d.negScan, -3.0f, "-3.0", "-3.0 dB", "dB" },
        { &d.negDb, -18.0f, "-18.0", "-18.0 dB", "dB" },
        { &d.feet, 10.0f, "10.00", "10.00 ft", "ft" },
        { &d.metres, 10.0f, "3.05", "3.05 m", "m" },
        { &d.hzUnits, 440.2f, "440", "440 Hz", "Hz" },
        { &d.fineHz, 9.99f, "9.99", "9.99 Hz", "Hz" },
        { &d.fineHz, 9.996f, "10.0", "10.0 Hz", "Hz" },
        { &d.fineHz, 99.94f, "99.9", "99.9 Hz", "Hz" },
        { &d.fineHz, 99.96f, "100", "100 Hz", "Hz" },
        { &d.unitsFirst, 2.0f, "2.0", "x2.0", "x" },
        { &d.unitsFirstNoUnit, 2.0f, "2.0", "2.0", "" },
        // Choices: rounded half away from zero, then limited to the list.
        { &d.choices, 2.6f, "Third", "Third", "" },
        { &d.choices, -1.0f, "First", "First", "" },
        { &d.choices, 7.0f, "Third", "Third", "" },
        { &d.choices, 0.5f, "Second", "Second", "" },
        { &d.choices, 1.49f, "Second", "Second", "" },
        { &d.choices, -0.5f, "First", "First", "" },
        { &d.choices, nan, "First", "First", "" },
        { &d.choices, 3.0e9f, "Third", "Third", "" },
        { &d.empty, 0.0f, "unknown", "unknown", "" },
        { &d.onOff, 0.0f, "Off", "Off", "" },
        { &d.onOff, 1.0f, "On", "On", "" },
        // Pan and width: named positions carry no unit, others are percentages without a blank.
        { &d.pan, 0.0f, "left", "left", "" },
        { &d.pan, 0.5f, "mid", "mid", "" },
        { &d.pan, 1.0f, "right", "right", "" },
        { &d.pan, 0.25f, "25", "25%", "%" },
        { &d.pan, 0.999f, "100", "100%", "%" },
        { &d.width, 0.0f, "mono", "mono", "" },
        { &d.width, 0.5f, "stereo", "stereo", "" },
        { &d.width, 1.0f, "max", "max", "" },
        { &d.width, 0.75f, "150", "150%", "%" },
        { &d.width, 0.25f, "50", "50%", "%" },
    };

    for (const auto& c : cases)
    {
        // All rows share the same three expectations, so a failure's line number does not tell
        // which row broke. The trace adds the expected text and the value.
        SCOPED_TRACE (std::string ("expected '") + c.withUnit + "' for " + std::to_string (c.value));
        // The left side is a std::string, so the comparison with the const char* goes by
        // characters and not by address.
        EXPECT_EQ (textOf (*c.display, c.value), c.text);
        EXPECT_EQ (textWithUnitOf (*c.display, c.value), c.withUnit);
        EXPECT_EQ (unitOf (*c.display, c.value), c.unit);
    }
}

//==============================================================================
struct ReadCase
{
    ParamDisp* display;
    const char* text;
    float value;
};

// The displays differ in what they accept. The simple display skips leading text and takes "+3" as
// 3, while milliseconds must start with the number, so "+20" gives 0. The inverse ratio reads
// after a colon, so "ratio 1:4" gives 4 but "x4" gives 0; without a colon 0.25 becomes 1 / 0.25 =
// 4, and 0 stays 0 instead of being divided by. Names must match in full: "Secon" and "right1"
// give 0. In "3 m ft" the feet win.
TEST_F (ParamDispTest, TypedTextsGiveTheseValues)
{
    // Feet in one metre, 1 / 0.3048. Distances are stored in feet, so "3 m" has to read as about
    // 9.84.
    const float metre = 3.280839895f;
    const std::vector<ReadCase> cases = {
        // Any leading text is skipped; a '+' before the number is its sign; the rest is ignored.
        { &d.simpleDb, "Gain -6.5 dB", -6.5f },
        { &d.simpleDb, "+3", 3.0f },
        { &d.simpleDb, "abc", 0.0f },
        { &d.simpleDb, "", 0.0f },
        { &d.simpleDb, "1e2", 100.0f },
        { &d.simpleDb, "  7", 7.0f },
        { &d.simpleDb, ".5dB", 0.5f },
        { &d.simpleDb, "--5", 0.0f },
        { &d.simpleDb, "1..5", 1.0f },
        { &d.dB, "-12.3", -12.3f },
        { &d.integer, "12", 12.0f },
        { &d.octaves, "1.25 oct", 1.25f },
        { &d.q, "0.707Q", 0.707f },
        { &d.ratio, "4:1", 4.0f },
        { &d.ratio, "4.0:1", 4.0f },
        // Inverse ratio: after the first colon, and values below 1 are inverted.
        { &d.invRatio, "1:2.5", 2.5f },
        { &d.invRatio, "0.5", 2.0f },
        { &d.invRatio, "1", 1.0f },
        { &d.invRatio, "1:4", 4.0f },
        { &d.invRatio, "4", 4.0f },
        { &d.invRatio, "0.25", 4.0f },
        { &d.invRatio, "ratio 1:4", 4.0f },
        { &d.invRatio, "1:", 0.0f },
        { &d.invRatio, "0", 0.0f },
        { &d.invRatio, "x4", 0.0f },
        { &d.percent, "25", 0.25f },
        { &d.percent, "25 %", 0.25f },
        { &d.percent, "150%", 1.5f },
        // Milliseconds: a number at the start, "s" after it means seconds.
        { &d.msec, "0.25s", 250.0f },
        { &d.msec, "250", 250.0f },
        { &d.msec, "250 ms", 250.0f },
        { &d.msec, "1.5 s", 1500.0f },
        { &d.msec, "1.5S", 1500.0f },
        { &d.msec, "20ms", 20.0f },
        { &d.msec, " 20", 20.0f },
        { &d.msec, "s", 0.0f },
        { &d.msec, "+20", 0.0f },
        { &d.fineMsec, "0.5s", 500.0f },
        { &d.fineMsec, "0.46 ms", 0.46f },
        // Hertz: "k" after the number means kHz.
        { &d.hz, "2k", 2000.0f },
        { &d.hz, "k", 0.0f },
        { &d.hz, "1.5k", 1500.0f },
        { &d.hz, "1.5 kHz", 1500.0f },
        { &d.hz, "2K", 2000.0f },
        { &d.hz, "440", 440.0f },
        { &d.hz, "440 Hz", 440.0f },
        // Never-positive levels.
        { &d.negScan, "3", -3.0f },
        { &d.negScan, "-3", -3.0f },
        { &d.negScan, "0", 0.0f },
        { &d.negScan, "abc", 0.0f },
        { &d.negDb, "6 dB", -6.0f },
        // Distances, stored in feet.
        { &d.feet, "10", 10.0f },
        { &d.feet, "3 ft", 3.0f },
        { &d.feet, "3 m", 3.0f * metre },
        { &d.feet, "3M", 3.0f * metre },
        { &d.feet, "3 m ft", 3.0f },
        { &d.metres, "3", 3.0f * metre },
        { &d.metres, "3 m", 3.0f * metre },
        { &d.metres, "10 ft", 10.0f },
        { &d.metres, "10F", 10.0f },
        { &d.fineHz, "12.5", 12.5f },
        { &d.unitsFirst, "x2.5", 2.5f },
        // Choices by name in any case.
        { &d.choices, "second", 1.0f },
        { &d.choices, "THIRD", 2.0f },
        { &d.choices, "Fourth", 0.0f },
        { &d.choices, "Secon", 0.0f },
        { &d.choices, "", 0.0f },
        { &d.choices, "2", 0.0f },
        { &d.empty, "First", 0.0f },
        { &d.onOff, "on", 1.0f },
        { &d.onOff, "OFF", 0.0f },
        // Pan: words or a percentage limited to 0..100.
        { &d.pan, "RIGHT", 1.0f },
        { &d.pan, "Mid", 0.5f },
        { &d.pan, "left", 0.0f },
        { &d.pan, "center", 0.0f },
        { &d.pan, "left_", 0.0f },
        { &d.pan, "150", 1.0f },
        { &d.pan, "-20", 0.0f },
        { &d.pan, "25", 0.25f },
        { &d.pan, "25%", 0.25f },
        { &d.pan, " 40", 0.4f },
        { &d.pan, "right1", 0.0f },
        { &d.pan, "", 0.0f },
        // Width: words or a percentage limited to 0..200.
        { &d.width, "Stereo", 0.5f },
        { &d.width, "MAX", 1.0f },
        { &d.width, "mono", 0.0f },
        { &d.width, "wide", 0.0f },
        { &d.width, "300", 1.0f },
        { &d.width, "100", 0.5f },
        { &d.width, "50%", 0.25f },
    };

    // EXPECT_FLOAT_EQ allows a difference of 4 units in the last place, which leaves room for the
    // rounding in scaled readings such as 40 / 100 or 3 × 3.28.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (c.display->textToValue (c.text), c.value) << "text '" << c.text << "'";
}

TEST_F (ParamDispTest, NullTextGivesZeroEverywhere)
{
    // Compared exactly, since the result has to be a plain zero and not the outcome of a
    // calculation. The name in the message tells which display failed.
    for (const auto& n : d.all())
        EXPECT_EQ (n.display->textToValue (nullptr), 0.0f) << n.name;
}

TEST_F (ParamDispTest, SwitchingDistanceUnitsChangesTextUnitAndReading)
{
    // A display of its own, so the test also pins the default unit, which the setup of Displays
    // relies on.
    PD_dist dist;
    EXPECT_FALSE (dist.isMetres());
    dist.setMetres (true);
    EXPECT_TRUE (dist.isMetres());
    EXPECT_EQ (unitOf (dist, 1.0f), "m");
    EXPECT_EQ (textWithUnitOf (dist, 1.0f), "0.30 m");
    // A number typed without a unit is taken in the unit currently selected, so the same "1" is
    // 3.28 feet here and 1 foot after switching back.
    EXPECT_FLOAT_EQ (dist.textToValue ("1"), 3.280839895f);

    dist.setMetres (false);
    EXPECT_EQ (unitOf (dist, 1.0f), "ft");
    EXPECT_EQ (textWithUnitOf (dist, 1.0f), "1.00 ft");
    EXPECT_FLOAT_EQ (dist.textToValue ("1"), 1.0f);
}

//==============================================================================
// Round trips: a shown text read back gives the value rounded to the shown decimals.
// The shown number is value × scale (percent, metres, kHz), so the expected value is
// round (value × scale, decimals) / scale.

struct RoundTripCase
{
    // There are two pairs of decimals and scale because the text with unit can be coarser than the
    // bare one. For 1234 Hz the bare text "1234" reads back as 1234, but "1.23 kHz" has 2 decimals
    // at scale 0.001 and can only give 1230.
    ParamDisp* display;
    float value;
    int decimals;
    double scale;
    int decimalsWithUnit;
    double scaleWithUnit;
};

// Works in double so that the expected value does not pick up float errors on the way. For example
// 0.257 with 0 decimals and scale 100 becomes 25.7, rounds to 26 and returns 0.26. The scale must
// not be zero.
float roundedTo (float value, int decimals, double scale)
{
    const double p = std::pow (10.0, decimals);
    return (float) (std::round ((double) value * scale * p) / p / scale);
}

// None of the values lies exactly halfway between two shown numbers, where std::round goes away
// from zero and a text format may round the other way. Keep to that when adding rows. Width uses
// scale 200 because its full range shows as 0 to 200 percent: 0.333 gives 66.6, shown as 67, which
// reads back as 0.335. Named positions fit the same formula, since "mid" and "stereo" both read as
// exactly 0.5.
std::vector<RoundTripCase> roundTripCases (Displays& d)
{
    // Metres in one foot, the scale from the stored feet to the number shown in metres.
    const double ft = 0.3048;
    return {
        { &d.simpleDb, -6.237f, 2, 1, 2, 1 },
        { &d.simpleNoUnit, 3.14f, 1, 1, 1, 1 },
        { &d.dB, -6.04f, 1, 1, 1, 1 },
        { &d.dB, 12.0f, 1, 1, 1, 1 },
        { &d.integer, 41.7f, 0, 1, 0, 1 },
        { &d.integer, -3.2f, 0, 1, 0, 1 },
        { &d.octaves, 1.234f, 2, 1, 2, 1 },
        { &d.q, 0.7071f, 3, 1, 3, 1 },
        { &d.q, 12.3456f, 3, 1, 3, 1 },
        { &d.ratio, 4.26f, 1, 1, 1, 1 },
        { &d.ratio, 1.0f, 1, 1, 1, 1 },
        { &d.invRatio, 4.0f, 1, 1, 1, 1 },
        { &d.invRatio, 1.27f, 1, 1, 1, 1 },
        { &d.invRatio, 20.0f, 1, 1, 1, 1 },
        { &d.percent, 0.257f, 0, 100, 0, 100 },
        { &d.percent, 1.5f, 0, 100, 0, 100 },
        { &d.msec, 12.4f, 0, 1, 0, 1 },
        { &d.msec, 1999.7f, 0, 1, 0, 1 },
        { &d.fineMsec, 0.456f, 2, 1, 2, 1 },
        { &d.fineMsec, 4.56f, 1, 1, 1, 1 },
        { &d.fineMsec, 45.6f, 0, 1, 0, 1 },
        { &d.hz, 999.4f, 0, 1, 0, 1 },
        { &d.hz, 1234.0f, 0, 1, 2, 0.001 },
        { &d.hz, 12345.0f, 0, 1, 1, 0.001 },
        { &d.hz, 20.2f, 0, 1, 0, 1 },
        { &d.negScan, -3.14f, 1, 1, 1, 1 },
        { &d.negScan, 0.0f, 1, 1, 1, 1 },
        { &d.negDb, -48.06f, 1, 1, 1, 1 },
        { &d.feet, 12.344f, 2, 1, 2, 1 },
        { &d.metres, 10.0f, 2, ft, 2, ft },
        { &d.metres, 33.3f, 2, ft, 2, ft },
        { &d.hzUnits, 440.2f, 0, 1, 0, 1 },
        { &d.fineHz, 5.678f, 2, 1, 2, 1 },
        { &d.fineHz, 45.67f, 1, 1, 1, 1 },
        { &d.fineHz, 456.7f, 0, 1, 0, 1 },
        { &d.unitsFirst, 2.26f, 1, 1, 1, 1 },
        { &d.unitsFirstNoUnit, 2.26f, 1, 1, 1, 1 },
        { &d.choices, 0.0f, 0, 1, 0, 1 },
        { &d.choices, 1.0f, 0, 1, 0, 1 },
        { &d.choices, 2.0f, 0, 1, 0, 1 },
        { &d.onOff, 0.0f, 0, 1, 0, 1 },
        { &d.onOff, 1.0f, 0, 1, 0, 1 },
        { &d.pan, 0.0f, 0, 100, 0, 100 },
        { &d.pan, 0.5f, 0, 100, 0, 100 },
        { &d.pan, 1.0f, 0, 100, 0, 100 },
        { &d.pan, 0.333f, 0, 100, 0, 100 },
        { &d.width, 0.0f, 0, 200, 0, 200 },
        { &d.width, 0.5f, 0, 200, 0, 200 },
        { &d.width, 1.0f, 0, 200, 0, 200 },
        { &d.width, 0.333f, 0, 200, 0, 200 },
    };
}

// Shared by the tests with and without a decimal-comma locale, so both hold the displays to the
// same results. The messages quote the text because the rows share these lines.
void expectShownTextsReadBack (const std::vector<RoundTripCase>& cases)
{
    for (const auto& c : cases)
    {
        const std::string text = textOf (*c.display, c.value);
        const std::string withUnit = textWithUnitOf (*c.display, c.value);
        const float expected = roundedTo (c.value, c.decimals, c.scale);
        const float expectedWithUnit = roundedTo (c.value, c.decimalsWithUnit, c.scaleWithUnit);
        // The tolerance is relative for large values and absolute below 1. An expected 1230 may be
        // off by 0.00123, while an expected 0 still has a margin of 1e-6 instead of none.
        EXPECT_NEAR (c.display->textToValue (text.c_str()), expected, 1e-6f * std::fmax (1.0f, std::fabs (expected)))
            << "text '" << text << "'";
        EXPECT_NEAR (c.display->textToValue (withUnit.c_str()), expectedWithUnit,
                     1e-6f * std::fmax (1.0f, std::fabs (expectedWithUnit)))
            << "text '" << withUnit << "'";
    }
}

TEST_F (ParamDispTest, ShownTextsReadBackAsTheShownValue)
{
    expectShownTextsReadBack (roundTripCases (d));
}

// A host that runs with a decimal-comma locale still gets texts that read back.
TEST_F (ParamDispTest, ShownTextsReadBackUnderADecimalCommaLocale)
{
    // A named object lives until the end of the test, so it spans both the search for commas and
    // the read-back. As an unnamed temporary it would be gone after this statement.
    const kvtest::DecimalCommaLocale locale;
    if (! locale.active)
        GTEST_SKIP() << "no locale with a decimal comma available";
    const auto cases = roundTripCases (d);
    // Reading back alone is not enough: a display that both wrote and read commas would pass it.
    // This loop requires that the bare texts contain no comma at all.
    for (const auto& c : cases)
        EXPECT_EQ (textOf (*c.display, c.value).find (','), std::string::npos);
    expectShownTextsReadBack (cases);
}

//==============================================================================
// Truncation: every text operation writes at most size - 1 characters and a terminator,
// never past size, and nothing at all for size 0.

using TextOp = void (ParamDisp::*) (float, char*, size_t);

TEST_F (ParamDispTest, TextsAreCutToTheCallersBufferAndSizeZeroWritesNothing)
{
    const std::vector<std::pair<const char*, TextOp>> ops = {
        { "getUnit", &ParamDisp::getUnit },
        { "valueToText", &ParamDisp::valueToText },
        { "valueToTextWithUnit", &ParamDisp::valueToTextWithUnit },
    };
    // Two values that lead to different texts: 0.25 makes pan show a percentage with its unit, and
    // 1234.5 takes Hz into its kHz form and lies beyond the end of the choice list.
    const std::vector<float> values = { 0.25f, 1234.5f };

    for (const auto& n : d.all())
        for (const auto& [opName, op] : ops)
            for (float v : values)
            {
                SCOPED_TRACE (std::string (n.name) + " " + opName + " of " + std::to_string (v));
                char full[ParamDisp::workSize];
                (n.display->*op) (v, full, sizeof (full));
                // The text from a full workSize buffer is the reference for all the shorter ones,
                // so length is at most workSize - 1.
                const size_t length = std::strlen (full);

                // The sizes run from nothing, through terminator only and each possible cut, to an
                // exact fit at length + 1 and one spare byte at length + 2. For "25%" that is 0 to
                // 5: size 3 keeps "25" and size 4 is the first to hold the whole text.
                for (size_t size = 0; size <= length + 2; ++size)
                {
                    // The largest size tried is length + 2, at most workSize + 1, so at least 7
                    // bytes always lie beyond the size passed in and can reveal an overrun.
                    char buffer[ParamDisp::workSize + 8];
                    std::memset (buffer, '#', sizeof (buffer));
                    (n.display->*op) (v, buffer, size);

                    // Size 0 needs its own case because size is unsigned, and size - 1 would wrap
                    // round to a huge number.
                    const size_t kept = size == 0 ? 0 : std::min (size - 1, length);
                    // With size 0 the buffer holds only fill characters and no terminator, so
                    // building a string from it would read past its end.
                    if (size > 0)
                    {
                        EXPECT_EQ (std::string (buffer), std::string (full, kept)) << "size " << size;
                    }
                    // Counts the terminator too. The check is stricter than staying within size:
                    // for "25%" at size 5, four bytes are written and the fifth must keep its
                    // fill, so padding the rest of the buffer with zeros would fail.
                    const size_t written = size == 0 ? 0 : kept + 1;
                    // ASSERT leaves the test at the first wrong byte, which keeps one overrun from
                    // producing a failure for each byte that follows.
                    for (size_t i = written; i < sizeof (buffer); ++i)
                        ASSERT_EQ (buffer[i], '#') << "size " << size << ", byte " << i;
                }
            }
}

TEST (ParamDispLongTextTest, TextsLongerThanTheWorkBufferAreCutToIt)
{
    // A hundred decimals make the text far longer than usual: 1e30 has 31 digits before the point,
    // so the full text is 31 + 1 + 100 = 132 characters.
    PD_simple wide ("%.100f", "dB");
    const std::string reference = [] {
        char text[512];
        std::snprintf (text, sizeof (text), "%.100f", (double) 1.0e30f);
        return std::string (text);
    }();
    // Guards the premise of the test. If workSize were raised beyond this text, nothing would be
    // cut and the test would no longer show anything.
    ASSERT_GT (reference.size(), ParamDisp::workSize);

    char buffer[512];
    // The caller's 512 bytes could hold the whole text, so any cut seen here comes from the work
    // buffer and not from the size passed in.
    wide.valueToText (1.0e30f, buffer, sizeof (buffer));
    EXPECT_EQ (std::string (buffer), reference.substr (0, ParamDisp::workSize - 1));

    // The number alone already fills the work buffer, so no room is left for the blank and the
    // unit and the result equals the bare text.
    wide.valueToTextWithUnit (1.0e30f, buffer, sizeof (buffer));
    EXPECT_EQ (std::string (buffer), reference.substr (0, ParamDisp::workSize - 1));
}

//==============================================================================
// Name lists: owned copies come from the framework allocator and are all returned.

using kvtest::hookCounts;

class EnumNamesTest : public ::testing::Test
{
    // As a fixture member this outlives the locals of the test body, so frees made by a display's
    // destructor at the end of a test still happen while the hooks exist.
    kvtest::ScopedCountingHooks hooks;
};

TEST_F (EnumNamesTest, CopiedNamesAreIndependentOfTheSourceAndFreedByClearNames)
{
    // Writable arrays instead of literals, because the test changes a name after copying to prove
    // that the display kept its own characters.
    char first[] = "Hall";
    char second[] = "Plate";
    const char* source[] = { first, second };

    PD_enum display;
    ASSERT_TRUE (display.copyNames (source, 2));
    EXPECT_TRUE (display.getOwnsNames());
    EXPECT_EQ (display.getCount(), 2);
    // One allocation for the pointer array and one for each of the two names.
    EXPECT_EQ (hookCounts.allocs, 3);

    first[0] = 'W';
    EXPECT_EQ (textOf (display, 0.0f), "Hall");
    EXPECT_EQ (display.textToValue ("plate"), 1.0f);

    display.clearNames();
    EXPECT_EQ (hookCounts.frees, 3);
    EXPECT_FALSE (display.getOwnsNames());
    EXPECT_EQ (display.getCount(), 0);
    EXPECT_EQ (textOf (display, 0.0f), "unknown");

    // Clearing an already empty list must free nothing, so the count stays at 3. Otherwise an
    // explicit clear followed by the destructor would free the names twice.
    display.clearNames();
    EXPECT_EQ (hookCounts.frees, 3);
}

TEST_F (EnumNamesTest, DestructorFreesOwnedNamesOnly)
{
    {
        // The inner scope runs the destructors before the counts are checked.
        PD_enum owned;
        ASSERT_TRUE (owned.copyNames (threeNames, 3));
        PD_enum borrowed (threeNames, 3);
        PD_onOff onOff;
    }
    // All four come from the copied list, one array and three names. The borrowed list and the
    // on/off display add neither allocations nor frees.
    EXPECT_EQ (hookCounts.allocs, 4);
    EXPECT_EQ (hookCounts.frees, 4);
}

TEST_F (EnumNamesTest, ReplacingAListFreesTheOwnedOne)
{
    PD_enum display;
    ASSERT_TRUE (display.copyNames (threeNames, 3));
    // The new list is borrowed, but the old one was owned and must be released before its pointer
    // is replaced. Its count of 2 applies at once, so the value 5 is limited to "Second".
    display.setNames (threeNames, 2, false);
    EXPECT_EQ (hookCounts.frees, 4);
    EXPECT_FALSE (display.getOwnsNames());
    EXPECT_EQ (textOf (display, 5.0f), "Second");

    // Now the display only borrows, so clearing must leave the count at 4; a fifth free would hit
    // the static array.
    display.clearNames();
    EXPECT_EQ (hookCounts.frees, 4);
}

TEST_F (EnumNamesTest, FailedCopyLeavesAnEmptyListAndNoLeak)
{
    // Copying three names takes four allocations, so each one gets its turn to fail, from the
    // array itself to the last name.
    for (int failAt = 1; failAt <= 4; ++failAt)
    {
        SCOPED_TRACE (failAt);
        // The reset has to come before failAt is set, or it would wipe the setting, and before the
        // display is made, so that each round counts only its own calls.
        hookCounts = {};
        hookCounts.failAt = failAt;
        PD_enum display;
        EXPECT_FALSE (display.copyNames (threeNames, 3));
        EXPECT_EQ (display.getCount(), 0);
        EXPECT_EQ (textOf (display, 0.0f), "unknown");
        // The failed request is counted in allocs but has nothing to free. With allocs at 3, for
        // example, exactly 2 blocks must have been returned, and this is checked before the
        // destructor runs, so copyNames itself has to clean up.
        EXPECT_EQ (hookCounts.frees, hookCounts.allocs - 1);
    }
}
} // namespace
