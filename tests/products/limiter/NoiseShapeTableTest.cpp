// The generated noise-shape tables against every fixed tap and response value, and
// each stored response curve against the coefficients it belongs to.

#include "NoiseShapeTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace
{
// Checks the noise-shape tables from three sides: literal names, rates, tap counts and taps
// written out here; the response recomputed from the taps in double precision; and the levels that
// noiseShapeResponse looks up. Tables are indexed by shape, then by rate, and a curve is a flat
// array of frequency and level pairs. The recomputed response ties the other two together, since
// both the taps and the stored curves are compared through it.
constexpr double pi = 3.14159265358979323846;

/** 20 log10 |1 - e^-jw (h[0] + h[1] e^-jw + ...)|, w = 2 pi f / rate. */
double noiseResponseDb (const float* h, int taps, double hz, double rate)
{
    const double w = 2.0 * pi * hz / rate;
    std::complex<double> sum (0.0, 0.0);
    // Tap k is delayed by k + 1 samples, so h[0] already acts on the previous sample. At 0 Hz
    // every term is just its tap; at half the rate the terms alternate in sign, starting with
    // minus.
    for (int k = 0; k < taps; ++k)
        sum += (double) h[k] * std::polar (1.0, -w * (k + 1));
    return 20.0 * std::log10 (std::abs (1.0 - sum));
}

TEST (NoiseShapeTableTest, NamesRatesAndTapCounts)
{
    const std::vector<std::string> names { "Flat",
                                           "44.1 kHz Shape1",
                                           "44.1 kHz Shape1 Ultra",
                                           "44.1 kHz Shape2",
                                           "44.1 kHz Shape2 Ultra",
                                           "44.1 kHz Shape3",
                                           "44.1 kHz Shape3 Ultra",
                                           "44.1 kHz Shape4",
                                           "44.1 kHz Shape4 Ultra",
                                           "44.1 kHz Shape5",
                                           "96 kHz",
                                           "96 kHz Ultra" };
    // The position in this list is the rate index used by the other tests: 4 is 44100 Hz and 7 is
    // 96000 Hz.
    const std::vector<int> rates { 8000, 11025, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000 };
    const std::vector<int> taps { 48, 24, 24, 24, 24, 32, 48, 64, 64, 64 };
    // The names are looked up by shape number, so a new shape needs its name here at the same
    // position.
    for (int s = 0; s < numNoiseShapes; ++s)
    {
        const NoiseShapeTable& t = noiseShapeTables[s];
        EXPECT_EQ (t.name, names[(size_t) s]);
        // Fatal on a mismatch, because the loop below indexes ten rates and ten tap counts.
        ASSERT_EQ (t.numRates, 10);
        for (int r = 0; r < 10; ++r)
        {
            EXPECT_EQ (t.rates[r], rates[(size_t) r]);
            EXPECT_EQ (t.taps[r], s == 0 ? 1 : taps[(size_t) r]) << t.name << " " << rates[(size_t) r];
            EXPECT_LE (t.taps[r], maxNoiseShapeTaps);
            ASSERT_EQ (t.curves[r].count, noiseShapeCurvePoints);
        }
    }
    // A zero tap leaves |1 - 0| = 1, which is 0 dB at every point. Odd indices hold the levels,
    // even ones the frequencies.
    for (int r = 0; r < 10; ++r)
    {
        EXPECT_EQ (noiseShapeTables[0].coefs[r][0], 0.0f) << "Flat is a single zero tap";
        for (int i = 0; i < noiseShapeCurvePoints; ++i)
            EXPECT_EQ (noiseShapeTables[0].curves[r].points[2 * i + 1], 0.0f);
    }
}

TEST (NoiseShapeTableTest, FixedFirstTapsAtFortyFourPointOneKilohertz)
{
    struct Row
    {
        int shape;
        float taps[4];
    };
    const std::vector<Row> rows {
        { 1, { 1.4704f, -1.50002f, 1.2137f, -0.74753f } },
        { 4, { 2.51111f, -3.9127f, 4.15373f, -3.19358f } },
        { 8, { 2.87188f, -4.91481f, 6.75553f, -8.05055f } },
        { 10, { 0.01445f, -0.01431f, 0.01394f, -0.01336f } },
    };
    // Compared exactly: the literals are floats, so they round as equal float literals in a table
    // would.
    for (const Row& row : rows)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (noiseShapeTables[row.shape].coefs[4][k], row.taps[k]) << row.shape << " tap " << k;
}

TEST (NoiseShapeTableTest, FixedResponseValues)
{
    struct Point
    {
        int shape, rateIndex;
        double hz, db;
    };
    // Given to 0.01 dB.
    const std::vector<Point> points {
        { 1, 4, 0.0, -10.46 }, { 1, 4, 11025.0, -3.88 }, { 1, 4, 22050.0, 13.64 }, { 10, 7, 0.0, -9.59 }, { 10, 7, 48000.0, 10.42 },
    };
    for (const Point& p : points)
    {
        const NoiseShapeTable& t = noiseShapeTables[p.shape];
        const double rate = t.rates[p.rateIndex];
        // Half of the last given digit: -10.46 stands for anything from -10.465 to -10.455.
        EXPECT_NEAR (noiseResponseDb (t.coefs[p.rateIndex], t.taps[p.rateIndex], p.hz, rate), p.db, 0.005)
            << t.name << " " << p.hz;
        float level = 0.0f;
        const float hz = (float) p.hz;
        // These frequencies all fall on curve points (11025 Hz is point 32 of the 44.1 kHz curve),
        // so interpolation plays no part here.
        noiseShapeResponse (rate, p.shape, 1, &hz, &level);
        EXPECT_NEAR (level, p.db, 0.01) << t.name << " " << p.hz;
    }
}

TEST (NoiseShapeTableTest, EveryCurveIsTheResponseOfItsCoefficients)
{
    for (int s = 0; s < numNoiseShapes; ++s)
    {
        const NoiseShapeTable& t = noiseShapeTables[s];
        for (int r = 0; r < t.numRates; ++r)
            for (int i = 0; i < noiseShapeCurvePoints; ++i)
            {
                // Points are 1/128 of the rate apart, so point 64 lies at half the rate.
                const double hz = (double) i * t.rates[r] / 128.0;
                const float* point = t.curves[r].points + 2 * i;
                ASSERT_NEAR (point[0], hz, 1e-3) << t.name << " " << t.rates[r];
                ASSERT_NEAR (point[1], noiseResponseDb (t.coefs[r], t.taps[r], hz, t.rates[r]), 0.01)
                    << t.name << " " << t.rates[r] << " at " << hz;
            }
    }
}

TEST (NoiseShapeTableTest, ResponseLookupInterpolatesAndHoldsTheEnds)
{
    // "44.1 kHz Shape1" at 44.1 kHz: points every 344.53125 Hz.
    const float* p = noiseShapeTables[1].curves[4].points;
    // Below the curve, its first point, halfway to the second, the second, the last, and beyond
    // the last.
    const float frequencies[] = { -10.0f, 0.0f, 172.265625f, 344.53125f, 22050.0f, 30000.0f };
    float levels[6] = {};
    noiseShapeResponse (44100.0, 1, 6, frequencies, levels);
    EXPECT_EQ (levels[0], p[1]);
    EXPECT_EQ (levels[1], p[1]);
    EXPECT_NEAR (levels[2], 0.5f * (p[1] + p[3]), 1e-5f);
    EXPECT_NEAR (levels[3], p[3], 1e-5f);
    // Index 129 = 2 * 64 + 1 is the level of point 64, at 22050 Hz.
    EXPECT_EQ (levels[4], p[129]);
    EXPECT_EQ (levels[5], p[129]);

    // 16 kHz reads the 11025 Hz curve.
    const float f = 2000.0f;
    float at16k = 0.0f, at11k = 0.0f;
    // The frequency stays in Hz and is not scaled by 11025 / 16000; otherwise the two levels would
    // be read at different places on the curve.
    noiseShapeResponse (16000.0, 3, 1, &f, &at16k);
    noiseShapeResponse (11025.0, 3, 1, &f, &at11k);
    EXPECT_EQ (at16k, at11k);
}
} // namespace
