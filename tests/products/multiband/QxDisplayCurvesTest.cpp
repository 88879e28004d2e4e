// The multiband display curves: the crossover response tables at their given entries, the
// band response against the crossover as it really splits (measured from the engine's
// splitter), power-complementary neighbours, and the side-chain EQ curve at its centre points,
// its corner table's end and its single-zero low-pass design.

#include "KvQxdC.h"
#include "QxDisplayCurves.h"
#include "QxParamTable.h"

#include "BandSplitter.h"
#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using namespace filtertest;

std::unique_ptr<KvQxdC> makeContainer (float rate)
{
    auto c = std::make_unique<KvQxdC>();
    auto* ctx = new KvfxContext();
    ctx->sampleRate = rate;
    EXPECT_TRUE (c->createEffect (ctx));
    return c;
}

TEST (QxDisplayCurves, CrossoverTablesHoldTheGivenEntries)
{
    struct Row
    {
        int slope;
        float values[6]; // entries 0, 24, 48, 60, 72, 96
    };
    const std::vector<Row> rows {
        { 0, { 0.9980531f, 0.9701503f, 0.7071068f, 0.4470566f, 0.2420346f, 0.0600431f } },
        { 1, { 0.9999999f, 0.999878f, 0.7071068f, 0.123874f, 0.01552048f, 0.00021764f } },
        { 2, { 1.0f, 0.9999995f, 0.7071068f, 0.03116635f, 0.00096589f, 0.00000079f } },
    };
    const int entries[6] = { 0, 24, 48, 60, 72, 96 };
    for (const auto& r : rows)
    {
        const auto* t = QxDisplayCurves::crossoverResponse (r.slope);
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR (t[entries[k]].value, r.values[k], r.values[k] * 2e-4f + 1e-7f) << r.slope << " entry " << entries[k];
        for (int i = 0; i < 96; ++i)
            EXPECT_FLOAT_EQ (t[i].step, t[i + 1].value - t[i].value);
        EXPECT_EQ (t[96].step, 0.0f);
    }
}

TEST (QxDisplayCurves, BandResponseFollowsTheCrossoverAsItSplits)
{
    // Two bands split at a grid point, 18 dB/oct: the drawn response of each band against the
    // magnitude of the engine's own splitter, measured. The table is read at 97/8 entries an
    // octave, so t octaves from the edge draw the response at t' = (t + 4) 12.125 / 12 - 4
    // (every edge 0.04 octave low); the drawing matches the measurement there, within 0.1 dB
    // at the crossover the tables are measured at (320 Hz at 48 kHz) and within 1 dB at 1 kHz,
    // where the digital filter's slope steepens toward half the rate, where the band is above
    // -40 dB. Neighbours are power complementary either way.
    const float rate = 48000.0f;
    for (const auto& [point, tolerance] : { std::pair<int, double> { 18, 0.1 }, std::pair<int, double> { 23, 1.0 } })
    {
        SCOPED_TRACE (point);
        const float edge = CrossoverGrid::pointFrequency (point) * rate / 2.0f;
        BandSplitter* s = BandSplitter::create (rate, 1);
        s->setTopology (2);
        s->setSlope (1);
        s->setCrossoverFreq (0, edge);
        std::vector<Floats> bands (2, Floats (1 << 15));
        std::vector<Floats> store (24, Floats (256));
        float* b[6][2];
        float* t[6][2];
        for (int i = 0; i < 6; ++i)
            for (int c = 0; c < 2; ++c)
            {
                b[i][c] = store[(size_t) (2 * i + c)].data();
                t[i][c] = store[(size_t) (12 + 2 * i + c)].data();
            }
        const Floats x = impulse (1 << 15);
        for (size_t pos = 0; pos < x.size(); pos += 256)
        {
            const float* in[2] = { x.data() + pos, x.data() + pos };
            s->split (in, b, t, 256);
            for (int i = 0; i < 2; ++i)
                std::copy (b[i][0], b[i][0] + 256, bands[(size_t) i].begin() + (long) pos);
        }
        BandSplitter::destroy (s);

        const int n = 200;
        std::vector<float> points (n), low (n), high (n);
        QxDisplayCurves::makeLogFrequencyAxis (rate, points.data(), 20.0f, 20000.0f, n);
        QxDisplayCurves::bandResponse (points.data(), low.data(), n, 20.0f, edge, rate, 1);
        QxDisplayCurves::bandResponse (points.data(), high.data(), n, edge, 20000.0f, rate, 1);
        for (int i = 0; i < n; i += 3)
        {
            const double f = 20.0 * std::pow (1000.0, i / (double) (n - 1));
            const double read = (std::log2 (f / edge) + 4.0) * 12.125 / 12.0 - 4.0;
            for (int k = 0; k < 2; ++k)
            {
                const double measured = toDb (measuredMagnitude (bands[(size_t) k], edge * std::pow (2.0, read), rate));
                const double drawn = toDb ((k == 0 ? low : high)[(size_t) i]);
                if (measured > -40.0)
                {
                    EXPECT_NEAR (drawn, measured, tolerance) << (k == 0 ? "band 1 at " : "band 2 at ") << f;
                }
            }
            EXPECT_NEAR (low[(size_t) i] * low[(size_t) i] + high[(size_t) i] * high[(size_t) i], 1.0f, 1e-5f);
        }
    }
    // At the band edge itself: a little below 3 dB down, the table's crossover entry 0.04 octave on.
    const float atEdge = QxDisplayCurves::crossoverLowPass (1, 0.0f);
    const float shifted = QxDisplayCurves::crossoverLowPass (1, 4.0f * 12.0f / 12.125f - 4.0f);
    EXPECT_NEAR (shifted, 0.7071068f, 1e-6f);
    EXPECT_LT (atEdge, 0.7071068f);
    EXPECT_GT (atEdge, 0.67f);
}

TEST (QxDisplayCurves, BandResponseDbOfTheContainer)
{
    auto c = makeContainer (48000.0f);
    const int n = 100;
    std::vector<float> points (n), out (n);
    c->makeLogFrequencyAxis (points.data(), 20.0f, 20000.0f, n);
    EXPECT_NEAR (points[0], std::log2 (20.0f / 24000.0f), 1e-6f);
    EXPECT_NEAR (points[(size_t) n - 1], std::log2 (20000.0f / 24000.0f), 1e-6f);

    // One band from 20 Hz to 20 kHz: flat at its power gain.
    const float gains[6] = { -4.5f, 3.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    c->getParam (QxParams::bandParam (0, QxParams::hi))->setValue (20000.0f);
    c->getParam (QxParams::bandParam (1, QxParams::enable))->setValue (0.0f);
    c->getBandResponseDb (points.data(), out.data(), gains, n);
    for (float v : out)
        EXPECT_NEAR (v, -4.5f, 1e-4f);

    // Two bands split at 1000 Hz, both at 0 dB, sum to 0 dB everywhere.
    const float zero[6] = {};
    c->getParam (QxParams::bandParam (0, QxParams::hi))->setValue (1000.0f);
    c->getParam (QxParams::bandParam (1, QxParams::enable))->setValue (2.0f);
    c->getParam (QxParams::bandParam (1, QxParams::hi))->setValue (20000.0f);
    c->getParam (QxParams::bandParam (2, QxParams::enable))->setValue (0.0f);
    c->getBandResponseDb (points.data(), out.data(), zero, n);
    for (float v : out)
        EXPECT_NEAR (v, 0.0f, 1e-4f);

    // A band "Off" ends the run: band 1 off draws nothing.
    c->getParam (QxParams::bandParam (0, QxParams::enable))->setValue (0.0f);
    c->getBandResponseDb (points.data(), out.data(), zero, n);
    for (float v : out)
        EXPECT_EQ (v, -144.0f);
}

TEST (QxDisplayCurves, SideChainEqCurve)
{
    auto c = makeContainer (48000.0f);
    const int n = 256;
    struct Case
    {
        int type;
        float rate, freq;
    };
    auto curve = [&] (int type, float rate, float freq, std::vector<float>& values) {
        const QxDisplayCurves::Axis axis { rate, 20.0f, 20000.0f, n };
        std::vector<UnitCirclePoint> points (n);
        computeUnitCirclePoints (rate, 20.0f, 20000.0f, points.data(), n);
        values.assign (n, 1.0f);
        const BiquadDesign request { rate, freq, 1.0f, 0.0f, 1.0f };
        for (int k = 0; k < 3; ++k)
            c->getScEqCurve (type, request, axis, points.data(), values.data());
        return (int) std::lround (n * std::log (freq / 20.0) / std::log (1000.0));
    };
    std::vector<float> v;
    const int bp = curve (3, 48000.0f, 1000.0f, v);
    EXPECT_EQ (v[(size_t) bp], 1.0f); // the band-pass's exact unity at its centre
    EXPECT_LT (v[(size_t) bp - 20], 0.9f);
    const int notch = curve (2, 48000.0f, 1000.0f, v);
    EXPECT_EQ (v[(size_t) notch], 0.0f); // the notch's exact null (-144 dB drawn)
    EXPECT_GT (v[(size_t) notch + 40], 0.9f);

    // Low-pass at 10 kHz, 48 kHz: the drawn single-zero cascade is 3 dB down at 10 kHz.
    const BiquadDesign lp = QxDisplayCurves::scEqAdjustDesign (0, { 48000.0f, 10000.0f, 1.0f, 0.0f, 1.0f });
    const BiquadCoeffs lpc = designBiquad (QxDisplayCurves::scEqTypeToDesignType (0), lp);
    EXPECT_NEAR (3.0 * toDb (coeffsMagnitude (lpc, 10000.0, 48000.0)), halfPowerDb, 0.02);
    // 20 kHz at 44.1 kHz lies past the corner table: its last design corner, 21120 Hz there.
    EXPECT_NEAR (QxDisplayCurves::scEqAdjustDesign (0, { 44100.0f, 20000.0f, 1.0f, 0.0f, 1.0f }).freq, 21120.0f, 2.0f);
    EXPECT_EQ (QxDisplayCurves::scEqTypeToDesignType (0), 0);
    EXPECT_EQ (QxDisplayCurves::scEqTypeToDesignType (1), 2);
    EXPECT_EQ (QxDisplayCurves::scEqTypeToDesignType (2), 4);
    EXPECT_EQ (QxDisplayCurves::scEqTypeToDesignType (7), 5);
}
} // namespace
