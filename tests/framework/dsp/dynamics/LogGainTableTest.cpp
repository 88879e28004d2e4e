// The octave-indexed level-to-gain table of the per-sample dynamics engine.

#include "DynCurve.h"
#include "LogGainTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
struct TableDeleter
{
    void operator() (LogGainTable* t) const { LogGainTable::destroy (t); }
};
using TablePtr = std::unique_ptr<LogGainTable, TableDeleter>;

const LogGainTableSpec engineLayout { 32, 2, 10 }; // 2^-32 .. 4, 340 points

TablePtr makeTable (const LogGainTableSpec& layout = engineLayout)
{
    TablePtr t (LogGainTable::create (layout));
    EXPECT_NE (t, nullptr);
    return t;
}

/** The per-sample engine's function: peak level in dB through the curve, back to linear gain. */
struct CurveGain
{
    DynCurve curve {};

    CurveGain (float ratio, float threshDb, float kneeDb)
    {
        const DynCurveSettings settings { 0, ratio, threshDb, 0.0f, kneeDb };
        settings.buildCurve (curve);
    }

    float operator() (float level) const
    {
        const float l = (float) (20.0 * std::log10 ((double) level));
        return (float) std::pow (10.0, (curve.outputDb (l) - l) / 20.0);
    }
};

float toDb (double linear)
{
    return (float) (20.0 * std::log10 (linear));
}

//==============================================================================
TEST (LogGainTableTest, LayoutAndEvaluationCount)
{
    auto t = makeTable();
    EXPECT_EQ (t->rows, 34);
    EXPECT_EQ (t->pointsPerOctave, 10);

    // Each row evaluates its 10 points and the start of the next octave for the last slope:
    // 34 * 11 = 374 evaluations, in rising order within a row.
    std::vector<float> levels;
    t->fill ([&levels] (float level) {
        levels.push_back (level);
        return level;
    });
    ASSERT_EQ (levels.size(), 374u);
    EXPECT_EQ (levels.front(), std::ldexp (1.0f, -32));
    EXPECT_EQ (levels[10], std::ldexp (1.0f, -31));   // row 0's closing level
    EXPECT_EQ (levels[11], std::ldexp (1.0f, -31));   // row 1's first point
    EXPECT_FLOAT_EQ (levels[33 * 11 + 5], 3.0f);      // 2 + 5 * 2 / 10
    EXPECT_EQ (levels.back(), 4.0f);
}

TEST (LogGainTableTest, LookupEdgesOfTheEngineTable)
{
    // f (x) = x makes every answer a level: the table of a linear function is exact up to
    // rounding.
    auto t = makeTable();
    t->fill ([] (float level) { return level; });

    struct Case
    {
        const char* what;
        float x, expected;
    };
    const float first = std::ldexp (1.0f, -32);
    const std::vector<Case> cases {
        { "exactly 2^-32: first point", first, first },
        { "below the table", std::ldexp (1.0f, -40), first },
        { "just below 2^-32", std::nextafter (first, 0.0f), first },
        { "zero", 0.0f, first },
        { "negative", -0.5f, first },
        { "subnormal", 1e-40f, first },
        { "NaN", std::numeric_limits<float>::quiet_NaN(), first },
        { "-inf", -std::numeric_limits<float>::infinity(), first },
        { "4: the value at 4", 4.0f, 4.0f },
        { "above 4", 100.0f, 4.0f },
        { "+inf", std::numeric_limits<float>::infinity(), 4.0f },
        { "just below 4", std::nextafter (4.0f, 0.0f), std::nextafter (4.0f, 0.0f) },
        // 1.55: row of [1, 2), p = (0.775 - 0.5) * 20 = 5.5: half way between 1.5 and 1.6.
        { "1.55", 1.55f, 1.55f },
        { "1", 1.0f, 1.0f },
        { "0.03125 = 2^-5", 0.03125f, 0.03125f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (t->lookup (c.x), c.expected, 2e-6f * c.expected) << c.what;

    // Linear everywhere in range.
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> exponent (-32.0f, 2.0f);
    for (int i = 0; i < 20000; ++i)
    {
        const float x = std::exp2 (exponent (rng));
        ASSERT_NEAR (t->lookup (x), x, 2e-6f * x) << x;
    }
}

TEST (LogGainTableTest, InterpolatesBetweenNeighbouringPoints)
{
    // A nonlinear function: at a point the table returns it exactly; half way the mean of the
    // two neighbours, e.g. 1.55 -> (f (1.5) + f (1.6)) / 2.
    auto t = makeTable();
    auto f = [] (float x) { return 1.0f / (1.0f + x * x); };
    t->fill (f);

    EXPECT_NEAR (t->lookup (1.55f), 0.5f * (f (1.5f) + f (1.6f)), 1e-6f);
    for (int row = 0; row < t->rows; ++row)
    {
        const float a = std::ldexp (1.0f, row - 32);
        for (int j = 0; j < 10; ++j)
        {
            const float x = a + (float) j * a / 10.0f;
            ASSERT_NEAR (t->lookup (x), f (x), 1e-6f) << "row " << row << " point " << j;
            const float mid = x + 0.5f * a / 10.0f;
            const float next = a + (float) (j + 1) * a / 10.0f;
            ASSERT_NEAR (t->lookup (mid), 0.5f * (f (x) + f (next)), 1e-6f) << "row " << row << " mid " << j;
        }
    }
}

TEST (LogGainTableTest, CompressorGainAgainstDirectComputation)
{
    // The engine's example: peak kind, -30 dB, 4:1, hard knee. 0 dB gets -22.5 dB = 0.0750;
    // every point up to 2^-5 = 0.03125 (the last below the threshold level 0.0316) holds 1.
    auto t = makeTable();
    CurveGain hard (4.0f, -30.0f, 0.0f);
    t->fill (hard);
    EXPECT_NEAR (t->lookup (1.0f), 0.0750f, 1e-4f);
    for (float x = 1e-10f; x <= 0.03125f; x *= 1.01f)
        ASSERT_NEAR (t->lookup (x), 1.0f, 1e-5f) << x;
    EXPECT_NEAR (t->lookup (0.03125f), 1.0f, 1e-5f);
    EXPECT_LT (t->lookup (0.0330f), 0.999f) << "interpolating towards the next point";

    // Accuracy of linear interpolation between points h <= x / 10 apart: the error is at most
    // h^2 / 8 * |f''|, relative to f: (0.01 / 8) * x^2 |f''| / f.
    //   Compressor above the threshold, f = c x^-0.75: x^2 f'' / f = 0.75 * 1.75 = 1.3125,
    //   so 0.0016 relative = 0.0143 dB.
    //   Gate 4 (R 0.25) below it, f = c x^3: x^2 f'' / f = 6, so 0.0075 = 0.065 dB.
    // The interval holding a hard corner (0.03125 .. 0.034375; the threshold 0.031623 lies
    // 0.119 of the way in) has a chord instead of the kink:
    //   compressor: 1 at the left point, -0.725 * 0.75 = -0.544 dB at the right one, so the
    //   chord is 0.119 * 0.544 = 0.065 dB below the 0 dB at the corner;
    //   gate: -0.103 * 3 = -0.309 dB at the left point, 0 dB at the right, so
    //   (1 - 0.119) * 0.309 = 0.272 dB at the corner.
    // A 12 dB soft knee has no corner, and its curvature is far below the power laws'.
    struct Case
    {
        const char* what;
        float ratio, kneeDb;
        float maxErrDb, maxErrDbAwayFromCorner;
    };
    const std::vector<Case> cases {
        { "4:1 hard", 4.0f, 0.0f, 0.07f, 0.015f },
        { "4:1 12 dB knee", 4.0f, 12.0f, 0.015f, 0.015f },
        { "gate 4 (R 0.25) hard", 0.25f, 0.0f, 0.28f, 0.07f },
    };
    for (const auto& c : cases)
    {
        CurveGain g (c.ratio, -30.0f, c.kneeDb);
        t->fill (g);
        float worst = 0.0f, worstAway = 0.0f;
        for (double x = std::ldexp (1.0, -32); x < 4.0; x *= 1.0005)
        {
            const float direct = g ((float) x);
            const float err = std::abs (toDb (t->lookup ((float) x)) - toDb (direct));
            worst = std::max (worst, err);
            if (std::abs (x - 0.0316) > 0.004)
                worstAway = std::max (worstAway, err);
        }
        EXPECT_LE (worst, c.maxErrDb) << c.what;
        EXPECT_LE (worstAway, c.maxErrDbAwayFromCorner) << c.what;
    }
}

TEST (LogGainTableTest, OtherSpecsAndInvalidOnes)
{
    // One point per octave: a plain octave table, linear inside each octave.
    auto t = makeTable ({ 4, 0, 1 });
    EXPECT_EQ (t->rows, 4);
    t->fill ([] (float level) { return std::log2 (level); });
    EXPECT_FLOAT_EQ (t->lookup (0.0625f), -4.0f);
    EXPECT_FLOAT_EQ (t->lookup (0.75f), -0.5f); // half way between log2 0.5 = -1 and log2 1 = 0
    EXPECT_FLOAT_EQ (t->lookup (1.0f), 0.0f);
    EXPECT_FLOAT_EQ (t->lookup (8.0f), 0.0f);

    // The extremes of the float exponent still work.
    auto wide = makeTable ({ 126, 127, 2 });
    wide->fill ([] (float level) { return level; });
    EXPECT_FLOAT_EQ (wide->lookup (std::ldexp (1.0f, -126)), std::ldexp (1.0f, -126));
    EXPECT_FLOAT_EQ (wide->lookup (std::ldexp (1.0f, 100)), std::ldexp (1.0f, 100));
    EXPECT_FLOAT_EQ (wide->lookup (std::numeric_limits<float>::max()), std::ldexp (1.0f, 127)); // the top of the table

    const std::vector<LogGainTableSpec> bad { { 0, 0, 10 }, { 32, 2, 0 }, { -1, 2, 10 }, { 127, 0, 10 }, { 0, 128, 10 } };
    for (const auto& spec : bad)
        EXPECT_EQ (LogGainTable::create (spec), nullptr) << spec.octavesBelow << " " << spec.octavesAbove << " " << spec.pointsPerOctave;
}
} // namespace
