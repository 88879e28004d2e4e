// The static level curve of gates and compressors: straight segments joined by a circular
// arc tangent to both.

#include "DynCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
DynCurve build (float ratio, float threshDb, float kneeDb, float gainDb = 0.0f)
{
    DynCurve curve {};
    const DynCurveSettings settings { 0, ratio, threshDb, gainDb, kneeDb };
    settings.buildCurve (curve);
    return curve;
}

struct CurveCase
{
    const char* what;
    float ratio, threshDb, kneeDb, gainDb;
    std::vector<std::pair<float, float>> inOut; // input dB -> output dB
};

//==============================================================================
TEST (DynCurveTest, OutputsAgainstHandComputedValues)
{
    // Compressor R = 4, T = -30, K = 12 (s = 1/sqrt 2 = 0.70711):
    //   upper direction (1, 0.25) / 1.03078 = (0.97014, 0.24254)
    //   lower tangent (-30 - 12 s, -30 - 12 s) = (-38.485, -38.485)
    //   upper tangent (-30 + 12 * 0.97014, -30 + 12 * 0.24254) = (-18.358, -27.090)
    //   w = 0.97014 s - s 0.24254 = 0.51450
    //   t = (20.127 * 0.97014 + 11.395 * 0.24254) / 0.51450 = 43.324 = radius
    //   centre (-38.485 + 43.324 s, -38.485 - 43.324 s) = (-7.851, -69.120)
    //   arc at -36: -69.120 + sqrt (43.324^2 - 28.149^2) = -69.120 + 32.933 = -36.187
    //   arc at -30: -69.120 + sqrt (1876.97 - 490.58) = -31.886
    //   arc at -24: -69.120 + sqrt (1876.97 - 260.79) = -28.918
    //   above -18.358: -27.090 + (x + 18.358) / 4, so -18 -> -27.0, -10 -> -25.0, 0 -> -22.5
    // Gate with user ratio 2 passes R = 0.5; T = -40, K = 6:
    //   lower direction (1, 2) / sqrt 5 = (0.44721, 0.89443), tangent (-42.683, -45.367)
    //   below it: -45.367 + (x + 42.683) * 2, so -60 -> -80.0
    //   upper tangent (-40 + 6 s, ...) = -35.757: -30 is on the unity segment
    const std::vector<CurveCase> cases {
        { "compressor 4:1 soft", 4.0f, -30.0f, 12.0f, 0.0f,
          { { -60.0f, -60.0f }, { -40.0f, -40.0f }, { -36.0f, -36.187f }, { -30.0f, -31.886f }, { -24.0f, -28.918f },
            { -18.0f, -27.0f }, { -10.0f, -25.0f }, { 0.0f, -22.5f } } },
        // Hard corner: -24 -> -30 + 6 / 4 = -28.5.
        { "compressor 4:1 hard", 4.0f, -30.0f, 0.0f, 0.0f,
          { { -60.0f, -60.0f }, { -30.0f, -30.0f }, { -24.0f, -28.5f }, { 0.0f, -22.5f } } },
        // Maximum ratio: 0 -> -20 + 20 / 50 = -19.6.
        { "compressor 50:1 hard", 50.0f, -20.0f, 0.0f, 0.0f, { { -40.0f, -40.0f }, { 0.0f, -19.6f } } },
        // The display passes the makeup as gain: -40 -> -34, -20 -> -30 + 6 + 10 / 2 = -19.
        { "compressor 2:1 with +6 dB", 2.0f, -30.0f, 0.0f, 6.0f, { { -40.0f, -34.0f }, { -20.0f, -19.0f } } },
        { "gate 2 (R 0.5) soft", 0.5f, -40.0f, 6.0f, 0.0f, { { -60.0f, -80.0f }, { -40.0f, -40.838f }, { -30.0f, -30.0f } } },
        // Hard gate: -50 -> -40 - 10 * 2 = -60; a user ratio 4 (R 0.25) drops 4 dB per dB:
        // -46 -> -40 - 6 * 4 = -64.
        { "gate 2 (R 0.5) hard", 0.5f, -40.0f, 0.0f, 0.0f, { { -50.0f, -60.0f }, { -40.0f, -40.0f }, { -20.0f, -20.0f } } },
        { "gate 4 (R 0.25) hard", 0.25f, -40.0f, 0.0f, 0.0f, { { -46.0f, -64.0f }, { -10.0f, -10.0f } } },
        // Gate at the maximum user ratio 50: -41 -> -40 - 50 = -90.
        { "gate 50 (R 0.02) hard", 0.02f, -40.0f, 0.0f, 0.0f, { { -41.0f, -90.0f }, { -39.0f, -39.0f } } },
        { "ratio 1 is the identity", 1.0f, -30.0f, 12.0f, 0.0f,
          { { -100.0f, -100.0f }, { -31.0f, -31.0f }, { -30.0f, -30.0f }, { -25.0f, -25.0f }, { 6.0f, 6.0f } } },
        { "ratio 1 plus gain", 1.0f, -30.0f, 12.0f, 3.0f, { { -60.0f, -57.0f }, { -30.0f, -27.0f }, { 0.0f, 3.0f } } },
        // Vertical lower segment: everything left of the knee is -96.
        { "ratio 0 hard", 0.0f, -40.0f, 0.0f, 0.0f, { { -100.0f, -96.0f }, { -40.5f, -96.0f }, { -30.0f, -30.0f } } },
        { "ratio 0 soft", 0.0f, -40.0f, 6.0f, 0.0f, { { -40.01f, -96.0f }, { -20.0f, -20.0f } } },
    };

    for (const auto& c : cases)
    {
        const DynCurve curve = build (c.ratio, c.threshDb, c.kneeDb, c.gainDb);
        for (const auto& [in, out] : c.inOut)
        {
            EXPECT_NEAR (curve.outputDb (in), out, 1.5e-3f) << c.what << " at " << in;
            EXPECT_NEAR (curve.gainDb (in), out - in, 1.5e-3f) << c.what << " at " << in;
        }
    }
}

TEST (DynCurveTest, GeometryOfTheKnee)
{
    // The compressor example above.
    const DynCurve c = build (4.0f, -30.0f, 12.0f);
    EXPECT_FLOAT_EQ (c.kneeX, -30.0f);
    EXPECT_FLOAT_EQ (c.kneeY, -30.0f);
    EXPECT_NEAR (c.lowerX, -38.485f, 1e-3f);
    EXPECT_NEAR (c.lowerY, -38.485f, 1e-3f);
    EXPECT_NEAR (c.upperX, -18.358f, 1e-3f);
    EXPECT_NEAR (c.upperY, -27.090f, 1e-3f);
    EXPECT_NEAR (c.centreX, -7.851f, 1e-3f);
    EXPECT_NEAR (c.centreY, -69.120f, 1e-3f);
    EXPECT_NEAR (c.radius, 43.324f, 1e-3f);

    // A hard corner: the centre is the corner, radius 0.
    const DynCurve hard = build (4.0f, -30.0f, 0.0f);
    EXPECT_FLOAT_EQ (hard.centreX, -30.0f);
    EXPECT_FLOAT_EQ (hard.centreY, -30.0f);
    EXPECT_FLOAT_EQ (hard.radius, 0.0f);
    EXPECT_FLOAT_EQ (hard.lowerX, hard.upperX);
}

TEST (DynCurveTest, KneeInvariantsForCompressorsAndGates)
{
    struct Case
    {
        float ratio, threshDb, kneeDb, gainDb;
    };
    const std::vector<Case> cases {
        { 1.5f, -20.0f, 6.0f, 0.0f },  { 4.0f, -30.0f, 12.0f, 0.0f }, { 50.0f, -10.0f, 24.0f, 4.0f },
        { 0.5f, -40.0f, 6.0f, 0.0f },  { 0.25f, -60.0f, 12.0f, 0.0f }, { 0.02f, -72.0f, 24.0f, -3.0f },
        { 0.0f, -40.0f, 6.0f, 0.0f },  { 4.0f, 0.0f, 1.0f, 0.0f },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (testing::Message() << "ratio " << k.ratio << " knee " << k.kneeDb);
        const DynCurve c = build (k.ratio, k.threshDb, k.kneeDb, k.gainDb);

        if (k.ratio > 0.0f)
        {
            EXPECT_LT (c.lowerX, c.kneeX);
        }
        else
        {
            EXPECT_EQ (c.lowerX, c.kneeX); // vertical lower segment: the arc starts at the corner
        }
        EXPECT_LT (c.kneeX, c.upperX);
        // The knee spans T - K * lowerDirX .. T + K * upperDirX, since K is measured along the segments.
        EXPECT_NEAR (c.lowerX, k.threshDb - k.kneeDb * c.lowerDirX, 1e-4f);
        EXPECT_NEAR (c.upperX, k.threshDb + k.kneeDb * c.upperDirX, 1e-4f);
        EXPECT_NEAR (std::hypot (c.lowerDirX, c.lowerDirY), 1.0f, 1e-6f);
        EXPECT_NEAR (std::hypot (c.upperDirX, c.upperDirY), 1.0f, 1e-6f);

        // Both tangent points on the circle; the centre below the curve.
        const float tol = 2e-5f * std::max (1.0f, c.radius);
        EXPECT_NEAR (std::hypot (c.lowerX - c.centreX, c.lowerY - c.centreY), c.radius, tol);
        EXPECT_NEAR (std::hypot (c.upperX - c.centreX, c.upperY - c.centreY), c.radius, tol);
        EXPECT_LT (c.centreY, c.outputDb (c.centreX));

        // Concave: the curve never rises above either segment's line.
        for (float x = c.lowerX - 10.0f; x < c.upperX + 10.0f; x += 0.25f)
        {
            const float y = c.outputDb (x);
            if (c.lowerDirX > 0.0f)
            {
                EXPECT_LE (y, c.lowerY + (x - c.lowerX) * c.lowerDirY / c.lowerDirX + 1e-4f) << x;
            }
            EXPECT_LE (y, c.upperY + (x - c.upperX) * c.upperDirY / c.upperDirX + 1e-4f) << x;
        }
    }
}

TEST (DynCurveTest, SegmentsOutsideTheKneeFollowTheRatio)
{
    // Compressor: y = x + G below, T + G + (x - T) / R above. Expander: the reverse.
    struct Case
    {
        float ratio, threshDb, kneeDb, gainDb;
    };
    const std::vector<Case> cases {
        { 2.0f, -30.0f, 6.0f, 0.0f }, { 8.0f, -12.0f, 12.0f, 5.0f }, { 0.5f, -40.0f, 12.0f, 0.0f }, { 0.1f, -50.0f, 6.0f, -2.0f },
    };

    for (const auto& k : cases)
    {
        const DynCurve c = build (k.ratio, k.threshDb, k.kneeDb, k.gainDb);
        const float T = k.threshDb, G = k.gainDb;
        for (float x = -140.0f; x <= 20.0f; x += 0.5f)
        {
            if (x >= c.lowerX && x < c.upperX)
                continue;
            const bool below = x < c.lowerX;
            const bool unitySide = (k.ratio > 1.0f) == below;
            const float expected = unitySide ? x + G : T + G + (x - T) / k.ratio;
            EXPECT_NEAR (c.outputDb (x), expected, 2e-3f) << "ratio " << k.ratio << " at " << x;
        }
    }
}

TEST (DynCurveTest, KneeIsContinuousWithContinuousSlope)
{
    // At each join compare the value from both sides, and the segment's slope with the
    // arc's secant from the join over d: a kink (e.g. an arc that misses the tangent) shows
    // as a difference of the order of 1 - 1/R, far above the secant's curvature error
    // (about (1 + slope^2)^1.5 / radius * d / 2 < 0.002 here).
    struct Case
    {
        float ratio, kneeDb;
    };
    const std::vector<Case> cases {
        { 1.5f, 6.0f }, { 4.0f, 12.0f }, { 4.0f, 1.0f }, { 50.0f, 24.0f }, { 0.5f, 6.0f }, { 0.25f, 12.0f },
    };
    const float d = 1e-3f;

    for (const auto& k : cases)
    {
        SCOPED_TRACE (testing::Message() << "ratio " << k.ratio << " knee " << k.kneeDb);
        const DynCurve c = build (k.ratio, -30.0f, k.kneeDb);
        const double lowerSlope = c.lowerDirY / c.lowerDirX;
        const double upperSlope = c.upperDirY / c.upperDirX;

        // Lower join: line value at lowerX vs arc just right of it.
        const float xl = c.lowerX;
        EXPECT_NEAR (c.outputDb (std::nextafter (xl, -1e9f)), c.outputDb (xl), 1e-4f);
        EXPECT_NEAR (c.outputDb (xl), c.lowerY, 1e-4f);
        const double arcSlopeLower = ((double) c.outputDb (xl + d) - c.lowerY) / d;
        EXPECT_NEAR (arcSlopeLower, lowerSlope, 0.01 + 0.01 * lowerSlope);

        // Upper join: arc just left of upperX vs the line there.
        const float xu = c.upperX;
        EXPECT_NEAR (c.outputDb (std::nextafter (xu, -1e9f)), c.outputDb (xu), 1e-4f);
        EXPECT_NEAR (c.outputDb (xu), c.upperY, 1e-4f);
        const double arcSlopeUpper = ((double) c.upperY - c.outputDb (xu - d)) / d;
        EXPECT_NEAR (arcSlopeUpper, upperSlope, 0.01 + 0.01 * upperSlope);

        // Inside the arc the slope falls monotonically from one segment's to the other's.
        double previous = lowerSlope + 1e-3;
        const float step = (xu - xl) / 16.0f;
        for (float x = xl + step; x + step < xu; x += step)
        {
            const double slope = ((double) c.outputDb (x + 0.5f * step) - c.outputDb (x - 0.5f * step)) / step;
            EXPECT_LE (slope, previous) << x;
            EXPECT_GE (slope, upperSlope - 1e-3) << x;
            previous = slope;
        }
    }
}

TEST (DynCurveTest, ParallelSegmentsLeaveCentreAndRadiusAsTheyWere)
{
    DynCurve curve {};
    curve.centreX = 123.0f;
    curve.centreY = -45.0f;
    curve.radius = 6.0f;
    const DynCurveSettings settings { 0, 1.0f, -20.0f, 0.0f, 12.0f };
    settings.buildCurve (curve);

    EXPECT_FLOAT_EQ (curve.lowerX, -20.0f);
    EXPECT_FLOAT_EQ (curve.upperX, -20.0f);
    EXPECT_FLOAT_EQ (curve.lowerY, -20.0f);
    EXPECT_FLOAT_EQ (curve.upperY, -20.0f);
    EXPECT_FLOAT_EQ (curve.centreX, 123.0f);
    EXPECT_FLOAT_EQ (curve.centreY, -45.0f);
    EXPECT_FLOAT_EQ (curve.radius, 6.0f);
    EXPECT_FLOAT_EQ (curve.outputDb (-20.0f), -20.0f);
}

TEST (DynCurveTest, ExtremeSettingsStayFinite)
{
    const std::vector<float> ratios { 0.0f, 0.02f, 0.5f, 1.0f, 1.0001f, 50.0f, 1e6f };
    const std::vector<float> knees { 0.0f, 0.001f, 24.0f, 96.0f };
    const std::vector<float> thresholds { -72.0f, 0.0f };

    for (float r : ratios)
        for (float k : knees)
            for (float t : thresholds)
            {
                const DynCurve c = build (r, t, k);
                std::vector<float> inputs { -200.0f, -144.0f, c.lowerX, c.upperX, c.kneeX, 24.0f };
                for (float x : { c.lowerX, c.upperX })
                {
                    inputs.push_back (std::nextafter (x, -1e9f));
                    inputs.push_back (std::nextafter (x, 1e9f));
                }
                for (float x = -150.0f; x <= 30.0f; x += 0.37f)
                    inputs.push_back (x);

                for (float x : inputs)
                    ASSERT_TRUE (std::isfinite (c.outputDb (x))) << "ratio " << r << " knee " << k << " thresh " << t << " at " << x;
            }
}
} // namespace
