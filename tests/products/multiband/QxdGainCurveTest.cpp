// The band curve against its worked reference values: hard and round corners, separate and
// overlapping knees, falling and rising curves, flat cases, and the strict boundaries.

#include "QxdGainCurve.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Builds a gain curve from five settings and reads gains back at chosen levels. The table test
// runs build and then gainAt for each case and compares the points with worked values. The next
// test checks the stored knee positions, then walks along several curves in small steps to catch
// jumps and bends. The last one covers the exact corner levels and the block call that works in
// place.
struct Point
{
    float levelDb, gainDb;
};

struct Case
{
    const char* what;
    // In order: a reference level, the gain of the low-level plateau, the gain of the high-level
    // plateau, the ratio and the knee radius. The reference level is the lower corner of a falling
    // curve but the upper corner of a rising one, so { -40, -20, 0, 3, 0 } has its corners at -50
    // and -40.
    QxdGainCurveSettings settings;
    std::vector<Point> points;
    // Knee cases allow 1e-3 because their expected gains are rounded to three decimals. The flat
    // cases use 0, which demands the plateau value exactly.
    float tolerance;
};

TEST (QxdGainCurve, ReferenceValues)
{
    // A falling slope is 1 / ratio - 1 and a rising one is ratio - 1. Ratio 2 falls 0.5 dB per dB,
    // so -28, 2 dB past the corner at -30, gives -1. Ratio 3 rises 2 dB per dB, so -47 gives -20 +
    // 3 * 2 = -14.
    const std::vector<Case> cases = {
        { "falling, hard corners at -30 and -10",
          { -30.0f, 0.0f, -10.0f, 2.0f, 0.0f },
          { { -40.0f, 0.0f }, { -28.0f, -1.0f }, { -20.0f, -5.0f }, { -12.0f, -9.0f }, { -10.0f, -10.0f }, { 0.0f, -10.0f } },
          1e-5f },
        { "falling, knee radius 12 (separate arcs)",
          { -30.0f, 0.0f, -10.0f, 2.0f, 12.0f },
          { { -40.0f, 0.0f }, { -30.0f, -0.339f }, { -28.0f, -1.016f }, { -25.0f, -2.5f }, { -10.0f, -9.661f },
            { -8.0f, -9.971f }, { 0.0f, -10.0f } },
          1e-3f },
        { "rising, hard corners at -50 and -40",
          { -40.0f, -20.0f, 0.0f, 3.0f, 0.0f },
          { { -60.0f, -20.0f }, { -50.0f, -20.0f }, { -47.0f, -14.0f }, { -45.0f, -10.0f }, { -40.0f, 0.0f }, { -10.0f, 0.0f } },
          1e-5f },
        { "rising, knee 24: the arcs meet at (-45, -10)",
          { -40.0f, -20.0f, 0.0f, 3.0f, 24.0f },
          { { -70.0f, -20.0f }, { -60.0f, -19.576f }, { -45.0f, -10.0f }, { -40.0f, -4.871f }, { -30.0f, -0.424f },
            { -25.0f, 0.0f } },
          1e-3f },
        { "falling by 3 dB, knee 24: overlapping, plateau from -18.648",
          { -30.0f, 0.0f, -3.0f, 2.0f, 24.0f },
          { { -27.0f, -1.5f }, { -18.6f, -3.0f }, { 0.0f, -3.0f }, { -50.0f, 0.0f } },
          1e-3f },
        { "upward compression of quiet signals",
          { -30.0f, 6.0f, 0.0f, 2.0f, 0.0f },
          { { -50.0f, 6.0f }, { -30.0f, 6.0f }, { -24.0f, 3.0f }, { -18.0f, 0.0f }, { 0.0f, 0.0f } },
          1e-5f },
        { "ratio 1: flat at the larger plateau",
          { -30.0f, 0.0f, -10.0f, 1.0f, 12.0f },
          { { -90.0f, 0.0f }, { -30.0f, 0.0f }, { 0.0f, 0.0f } },
          0.0f },
        { "ratio 1, rising: flat at the larger plateau",
          { -30.0f, -12.0f, 3.0f, 1.0f, 0.0f },
          { { -90.0f, 3.0f }, { 0.0f, 3.0f } },
          0.0f },
        { "equal plateaus: flat whatever the ratio",
          { -40.0f, 4.0f, 4.0f, 10.0f, 24.0f },
          { { -96.0f, 4.0f }, { -40.0f, 4.0f }, { 0.0f, 4.0f } },
          0.0f },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.what);
        QxdGainCurve curve;
        QxdGainCurve::build (tc.settings, curve);
        for (const auto& p : tc.points)
            EXPECT_NEAR (QxdGainCurve::gainAt (curve, p.levelDb), p.gainDb, tc.tolerance) << "at " << p.levelDb;
    }
}

TEST (QxdGainCurve, KneePointsAndContinuity)
{
    QxdGainCurve c;
    QxdGainCurve::build ({ -30.0f, 0.0f, -10.0f, 2.0f, 12.0f }, c);
    EXPECT_EQ (c.downward, 1);
    EXPECT_EQ (c.hasKnee, 1);
    // The knee is an arc of radius 12 tangent to plateau and slope. With the slope's angle atan
    // (0.5), both tangent points lie 12 * tan (angle / 2) = 2.833 from the corner: -30 - 2.833 on
    // the plateau, and -30 + 2.833 * cos (angle) = -27.466 on the slope.
    EXPECT_NEAR (c.loKneeStartX, -32.833f, 1e-3f);
    EXPECT_NEAR (c.loKneeEndX, -27.466f, 1e-3f);
    EXPECT_NEAR (c.hiKneeStartX, -12.534f, 1e-3f);
    EXPECT_NEAR (c.hiKneeEndX, -7.167f, 1e-3f);

    QxdGainCurve o;
    QxdGainCurve::build ({ -40.0f, -20.0f, 0.0f, 3.0f, 24.0f }, o);
    // Here the two arcs would overlap, so no straight piece is left and they join at the midpoint
    // (-45, -10). Each keeps radius 24 and covers 10 dB of gain: 24 * (1 - cos a) = 10 gives 24 *
    // sin a = 19.494, hence -45 - 19.494 and -45 + 19.494.
    EXPECT_NEAR (o.loKneeStartX, -64.494f, 1e-3f);
    EXPECT_NEAR (o.hiKneeEndX, -25.506f, 1e-3f);
    EXPECT_FLOAT_EQ (o.loKneeEndX, o.hiKneeStartX);

    // Every shape joins without a step and without a bend: neighbouring points 0.01 dB apart
    // differ by at most the steepest slope (2 dB/dB here) times the spacing, and the slope
    // changes smoothly.
    for (const QxdGainCurveSettings& s : { QxdGainCurveSettings { -30.0f, 0.0f, -10.0f, 2.0f, 12.0f },
                                           QxdGainCurveSettings { -40.0f, -20.0f, 0.0f, 3.0f, 24.0f },
                                           QxdGainCurveSettings { -30.0f, 0.0f, -3.0f, 2.0f, 24.0f },
                                           QxdGainCurveSettings { -20.0f, 12.0f, -12.0f, 50.0f, 6.0f } })
    {
        QxdGainCurve k;
        QxdGainCurve::build (s, k);
        // Level -96 is on the flat low plateau of all four curves, so 0 is the true slope to start
        // from.
        float previous = QxdGainCurve::gainAt (k, -96.0f), previousSlope = 0.0f;
        for (float x = -95.99f; x < 0.0f; x += 0.01f)
        {
            const float g = QxdGainCurve::gainAt (k, x);
            const float slope = (g - previous) / 0.01f;
            EXPECT_LE (std::abs (g - previous), 0.021f) << x;
            EXPECT_LE (std::abs (slope - previousSlope), 0.2f) << x;
            previous = g;
            previousSlope = slope;
        }
    }
}

TEST (QxdGainCurve, BoundariesBelongToThePieceOnTheirRightAndEvaluateMatches)
{
    QxdGainCurve c;
    QxdGainCurve::build ({ -30.0f, 0.0f, -10.0f, 2.0f, 0.0f }, c);
    EXPECT_EQ (c.hasKnee, 0);
    EXPECT_EQ (QxdGainCurve::gainAt (c, c.loCornerX), 0.0f); // the slope's first point
    EXPECT_EQ (QxdGainCurve::gainAt (c, c.hiCornerX), -10.0f);

    float levels[] = { -40.0f, -28.0f, -20.0f, -5.0f };
    // The buffer is input and output at once: the four levels are replaced by their gains.
    QxdGainCurve::evaluate (c, levels, 4);
    EXPECT_NEAR (levels[0], 0.0f, 1e-5f);
    EXPECT_NEAR (levels[1], -1.0f, 1e-5f);
    EXPECT_NEAR (levels[2], -5.0f, 1e-5f);
    EXPECT_NEAR (levels[3], -10.0f, 1e-5f);
}
} // namespace
