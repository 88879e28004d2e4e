/*
 * Checks a filter that depends on source distance and ear angle, from its table to its running
 * output. The table's values, shape and cell selection come first, then the shelf designs as
 * transfer functions, and last the filter object. The object is measured through its impulse
 * response after each change of settings, and its ramps are followed by reading its state between
 * blocks.
 */
#include "NhmFilter.h"

#include "Sv7TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
// Evaluates the biquad on the unit circle and returns its gain in dB. The denominator starts with
// a fixed 1, so the coefficients must already be divided by a0, with a1 and a2 added rather than
// subtracted.
double responseDb (const BiquadCoefs& c, double f, double rate)
{
    // Holds e^(-jw), the one-sample delay, so b1 takes its first power and b2 its square. At f = 0
    // it is 1 and the result is the plain ratio of the coefficient sums.
    const std::complex<double> z = std::polar (1.0, -2.0 * M_PI * f / rate);
    return 20.0 * std::log10 (std::abs ((c.b0 + c.b1 * z + c.b2 * z * z) / (1.0 + c.a1 * z + c.a2 * z * z)));
}

/** The filter's impulse response after its settings have settled. */
std::vector<float> impulseResponse (NhmFilter& f, size_t n)
{
    std::vector<float> x (n, 0.0f), y (n);
    x[0] = 1.0f;
    // The callers reuse one filter for several measurements, so a tail left by the last one must
    // not add to this response.
    f.clear();
    f.process (x.data(), y.data(), n);
    return y;
}
} // namespace

TEST (NhmFilterTest, TableHoldsTheGivenEntriesAndItsShape)
{
    struct Given
    {
        float distance;
        int angle, kind;
        float gain, frequency, shelf;
    };
    // Angles are multiples of 5 because the column is angle / 5: 45 gives 9 and 180 gives 36. In
    // these rows kind 2 carries a shelf, kind 1 has none, and kind 0 has neither shelf nor
    // frequency.
    const std::vector<Given> given = {
        { 0.13625f, 0, 2, 7.14118f, 403.175f, -3.79538f },    { 0.13625f, 45, 2, 1.42604f, 1015.94f, -4.77202f },
        { 0.13625f, 90, 1, 0.648709f, 2560, 0 },              { 0.13625f, 180, 1, 0.418557f, 4063.75f, 0 },
        { 0.290611f, 0, 2, 1.74062f, 320, -1.39318f },        { 0.290611f, 90, 2, 0.898612f, 3225.4f, -3.83962f },
        { 0.290611f, 180, 1, 0.673141f, 12901.6f, 0 },        { 0.70326f, 0, 2, 1.14461f, 320, -0.368111f },
        { 0.70326f, 90, 2, 0.984675f, 3225.4f, -0.94799f },   { 0.70326f, 180, 2, 0.891847f, 6450.8f, -0.723515f },
        { 1.5f, 90, 0, 1, 0, 0 },
    };
    for (const auto& g : given)
    {
        const NhmEntry e = nhmTable[nhmDistanceIndex (g.distance)][g.angle / 5];
        EXPECT_EQ (e.kind, g.kind) << g.distance << " " << g.angle;
        EXPECT_EQ (e.gain, g.gain) << g.distance << " " << g.angle;
        EXPECT_EQ (e.frequency, g.frequency) << g.distance << " " << g.angle;
        EXPECT_EQ (e.shelfDb, g.shelf) << g.distance << " " << g.angle;
    }

    // Each distance is about 1.1346 times the one before, so the 20 rows are evenly spaced on a
    // logarithmic scale from 0.13625 to 1.5.
    const float expectedDistances[] = { 0.13625f, 0.154584f, 0.175386f, 0.198987f, 0.225763f, 0.256143f, 0.290611f,
                                        0.329717f, 0.374085f, 0.424423f, 0.481536f, 0.546333f, 0.61985f, 0.70326f,
                                        0.797894f, 0.905262f, 1.02708f, 1.16529f, 1.32209f, 1.5f };
    for (int r = 0; r < nhmNumDistances; ++r)
        EXPECT_EQ (nhmDistances[r], expectedDistances[r]);

    for (int r = 0; r < nhmNumDistances; ++r)
        for (int a = 0; a < nhmNumAngles; ++a)
        {
            const NhmEntry& e = nhmTable[r][a];
            if (r == nhmNumDistances - 1)
            {
                // Unity at 1.5 m.
                EXPECT_EQ (e.gain, 1.0f);
                EXPECT_EQ (e.shelfDb, 0.0f);
                continue;
            }
            // Low-pass kinds only close to the head and facing away from the ear: from 70
            // degrees at the nearest distance to 160 degrees at the eighth.
            if (e.kind == 1)
            {
                EXPECT_LT (r, 8) << r << " " << a;
                EXPECT_GE (a * 5, r == 0 ? 70 : 75) << r << " " << a;
            }
            // The check above only limits where kind 1 may occur. Rows 0 and 7 are pinned
            // completely: kind 1 starts at column 14 (70 degrees) and column 32 (160 degrees).
            if (r == 0)
            {
                EXPECT_EQ (e.kind, a * 5 >= 70 ? 1 : 2) << a;
            }
            if (r == 7)
            {
                EXPECT_EQ (e.kind, a * 5 >= 160 ? 1 : 2) << a;
            }
        }
    // Emphasis toward the ear grows as the source comes closer.
    for (int r = 0; r + 1 < nhmNumDistances; ++r)
    {
        EXPECT_GT (nhmTable[r][0].gain, 1.0f) << r;
        EXPECT_GT (nhmTable[r][0].gain, nhmTable[r + 1][0].gain) << r;
    }
}

TEST (NhmFilterTest, DistanceAndAngleSelectTheirCells)
{
    struct Case
    {
        float metres, angle;
        int row, column;
    };
    // Rows 0 and 1 meet between 0.145 and 0.146, near the middle of 0.13625 and 0.154584.
    // Distances outside the table take its first or last row, and angles outside 0 to 180 take
    // column 0 or 36. An angle of 2.5 rounds up to column 1, while 92 goes to column 18.
    for (auto c : { Case { 0.145f, 0, 0, 0 }, Case { 0.146f, 0, 1, 0 }, Case { 0.05f, 0, 0, 0 }, Case { 3.0f, 0, 19, 0 },
                    Case { 0.5f, 2.5f, 10, 1 }, Case { 0.5f, -10, 10, 0 }, Case { 0.5f, 200, 10, 36 }, Case { 1.5f, 92, 19, 18 } })
    {
        NhmParams p;
        p.modelOn = 1;
        p.distanceMetres = c.metres;
        p.earAngle = c.angle;
        const NhmEntry e = nhmEntry (p);
        const NhmEntry& expected = nhmTable[c.row][c.column];
        EXPECT_EQ (e.gain, expected.gain) << c.metres << " " << c.angle;
        EXPECT_EQ (e.frequency, expected.frequency) << c.metres << " " << c.angle;
    }
    NhmParams off;
    off.modelOn = 0;
    off.distanceMetres = 0.13625f;
    EXPECT_EQ (nhmEntry (off).gain, 1.0f);
}

TEST (NhmFilterTest, ShelfDesignsReachTheirGains)
{
    // The given design at the nearest distance facing the ear: about +17.1 dB at 20 Hz,
    // +15.2 dB at the corner (half the shelf) and +13.3 dB above 2 kHz.
    const BiquadCoefs c = highShelfDesign (48000.0, 403.175, -3.79538, 0.70710677, 7.14118);
    // The design's last argument is a linear gain: 20 * log10 (7.14118) is about 17.07 dB, the
    // level below the shelf.
    EXPECT_NEAR (responseDb (c, 20.0, 48000.0), 17.07, 0.05);
    EXPECT_NEAR (responseDb (c, 403.175, 48000.0), 17.07 - 3.79538 / 2.0, 0.05);
    EXPECT_NEAR (responseDb (c, 4000.0, 48000.0), 17.07 - 3.79538, 0.05);

    // First-order shelf as the late reverb runs it, H = (b1 + b0 z^-1) / (1 + pole z^-1):
    // the shelf at 0 Hz, unity at the Nyquist frequency; 0 dB is a plain one-sample delay.
    for (double g : { 6.0, -6.0, 12.0 })
    {
        const FirstOrderShelf s = firstOrderShelfDesign (48000.0, 250.0, g, 1.0);
        // At 0 Hz z^-1 is 1, which gives (b0 + b1) / (1 + pole); at the Nyquist frequency it is
        // -1, which gives (b1 - b0) / (1 - pole). The second needs the absolute value because the
        // delay turns the sign: the flat case yields -1.
        EXPECT_NEAR ((s.b0 + s.b1) / (1.0 + s.pole), std::pow (10.0, g / 20.0), 1e-9) << g;
        EXPECT_NEAR (std::fabs ((s.b1 - s.b0) / (1.0 - s.pole)), 1.0, 1e-9) << g;
        EXPECT_LT (std::fabs (s.pole), 1.0);
    }
    const FirstOrderShelf flat = firstOrderShelfDesign (48000.0, 250.0, 0.0, 1.0);
    EXPECT_EQ (flat.b0, 1.0);
    EXPECT_EQ (flat.b1, 0.0);
    EXPECT_EQ (flat.pole, 0.0);
}

TEST (NhmFilterTest, FilterIsUnityFromOneAndAHalfMetresAndBoostsTheNearEarCloser)
{
    NhmFilter f;
    NhmFilter::init (&f, 48000.0f);
    NhmParams p;
    p.modelOn = 1;
    p.earAngle = 0.0f;
    for (float metres : { 1.5f, 3.0f, 30.0f })
    {
        p.distanceMetres = metres;
        f.setParams (p, false);
        const auto h = impulseResponse (f, 16);
        EXPECT_EQ (h[0], 1.0f) << metres;
        for (size_t i = 1; i < h.size(); ++i)
            EXPECT_EQ (h[i], 0.0f) << metres;
    }

    // At the nearest distance the near ear (angle 0) gets the table's low-frequency gain and the
    // far side (180) its low-pass: measured on the running filter's impulse response.
    p.distanceMetres = 0.13625f;
    f.setParams (p, false);
    // 16384 samples last about 0.34 s, nearly seven periods of the lowest frequency measured, 20
    // Hz.
    auto h = impulseResponse (f, 16384);
    EXPECT_NEAR (20.0 * std::log10 (sv7test::magnitudeAt (h.data(), 16384, 20.0, 48000.0)), 17.07, 0.1);
    EXPECT_NEAR (20.0 * std::log10 (sv7test::magnitudeAt (h.data(), 16384, 8000.0, 48000.0)), 17.07 - 3.795, 0.1);
    p.earAngle = 180.0f;
    f.setParams (p, false);
    h = impulseResponse (f, 16384);
    EXPECT_NEAR (20.0 * std::log10 (sv7test::magnitudeAt (h.data(), 16384, 20.0, 48000.0)), 20.0 * std::log10 (0.418557), 0.1);
    // 4063.75 Hz is the table's frequency for this cell, where the low-pass lies 3 dB under its
    // passband: about -7.57 - 3 = -10.57 dB.
    EXPECT_NEAR (20.0 * std::log10 (sv7test::magnitudeAt (h.data(), 16384, 4063.75, 48000.0)), 20.0 * std::log10 (0.418557) - 3.0, 0.3);
}

TEST (NhmFilterTest, RampsRunToTheirEndAndTheModelSwitchesOff)
{
    NhmFilter f;
    NhmFilter::init (&f, 48000.0f);
    f.setRampLength (100);
    NhmParams near;
    near.modelOn = 1;
    near.distanceMetres = 0.2f;
    f.setParams (near, true);
    std::vector<float> x (40, 0.0f), y (40);
    f.process (x.data(), y.data(), 40);
    EXPECT_EQ (f.remaining, 60u);

    NhmParams off = near;
    off.modelOn = 0;
    f.setParams (off, true); // waits for the running ramp
    EXPECT_TRUE (f.pendingSet);
    // The first ramp has 60 samples left, so these 80 carry the filter past its end and the
    // waiting settings take over. The 200 samples after that cover the whole second ramp of 100.
    f.process (x.data(), y.data(), 40);
    f.process (x.data(), y.data(), 40);
    EXPECT_EQ (f.currentParams.modelOn, 0);
    std::vector<float> rest (200, 0.0f), out (200);
    f.process (rest.data(), out.data(), 200);
    EXPECT_EQ (f.active, 0);
    EXPECT_EQ (f.current.b0, 1.0);

    // Bypassed, the input is copied.
    std::vector<float> z { 0.5f, -0.25f, 1.0f }, w (3);
    f.process (z.data(), w.data(), 3);
    EXPECT_EQ (w, z);
}
