// Section magnitudes from unit-circle points against the complex response computed directly,
// for designs of every kind and for narrow bands low down at high rates (poles and zeros
// close to the unit circle), cascades against the Butterworth magnitude, and the log-spaced
// frequency points.

#include "BiquadResponse.h"

#include "ButterworthTables.h"
#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace filtertest;

TEST (BiquadResponse, MagSquaredIsTheComplexResponse)
{
    const float rate = 44100.0f;
    const std::vector<std::pair<int, BiquadDesign>> designs = {
        { Eq2P1ZLowPass, { rate, 3000.0f, 1.0f, 0.0f, 1.0f } }, { Eq2P2ZHighPass, { rate, 80.0f, 1.0f, 0.0f, 1.0f } },
        { EqParametric, { rate, 1000.0f, 0.5f, 9.0f, 1.0f } },  { EqNotch, { rate, 60.0f, 0.2f, 0.0f, 1.0f } },
        { EqBandPass, { rate, 12000.0f, 2.0f, 0.0f, 2.0f } },   { EqHighShelf2, { rate, 8000.0f, 1.0f, -6.0f, 1.0f } },
    };
    std::vector<UnitCirclePoint> points (200);
    computeUnitCirclePoints (rate, 20.0f, 20000.0f, points.data(), 200);
    for (const auto& [type, d] : designs)
    {
        SCOPED_TRACE (type);
        const BiquadCoeffs c = designBiquad (type, d);
        std::vector<float> values (200, 2.0f);
        BiquadSection::multiplyMagSquared (c, points.data(), values.data(), 200);
        for (int i = 0; i < 200; i += 7)
        {
            const double f = 20.0 * std::pow (1000.0, i / 200.0);
            const double expected = 2.0 * std::pow (coeffsMagnitude (c, f, rate), 2.0);
            EXPECT_NEAR (values[(size_t) i], expected, 1e-5 * expected + 1e-9) << f;
        }
    }
    // The points are log spaced from the lowest frequency on, short of the highest.
    EXPECT_NEAR (points[0].cosW, std::cos (2.0 * pi * 20.0 / rate), 1e-12);
    EXPECT_NEAR (points[100].cosW, std::cos (2.0 * pi * 20.0 * std::sqrt (1000.0) / rate), 1e-9);
    EXPECT_NEAR (points[199].cos2W, std::cos (4.0 * pi * 20.0 * std::pow (1000.0, 199.0 / 200.0) / rate), 1e-9);
}

TEST (BiquadResponse, NarrowLowBandsAtHighRatesKeepTheirResponse)
{
    // Bands of a cent to a twentieth of an octave at 20 to 40 Hz: near the centre the
    // section's terms nearly cancel, and the response must still be the complex one.
    const struct
    {
        int type;
        float rate, freq, width, gainDb;
    } cases[] = {
        { EqParametric, 48000.0f, 20.0f, 0.05f, -24.0f },  { EqParametric, 96000.0f, 20.0f, 0.05f, 24.0f },
        { EqParametric, 192000.0f, 20.0f, 0.05f, -24.0f }, { EqParametric, 192000.0f, 40.0f, 0.002f, 12.0f },
        { EqNotch, 48000.0f, 25.0f, 0.05f, 0.0f },         { EqNotch, 192000.0f, 30.0f, 0.1f, 0.0f },
        { EqBandPass, 96000.0f, 20.0f, 0.05f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.type << " at " << c.freq << " Hz, " << c.rate << " Hz, " << c.width
                                         << " oct");
        const BiquadCoeffs coeffs = designBiquad (c.type, { c.rate, c.freq, c.width, c.gainDb, 1.0f });
        for (double ratio : { 0.9, 0.99, 0.999, 1.0, 1.001, 1.01, 1.1 })
        {
            const double f = c.freq * ratio;
            const double expectedDb = 20.0 * std::log10 (coeffsMagnitude (coeffs, f, c.rate));
            if (expectedDb < -100.0)
                continue;
            const double drawn = BiquadSection::magSquared (coeffs, unitCirclePointOf (c.rate, (float) f));
            ASSERT_GT (drawn, 0.0) << f;
            EXPECT_NEAR (10.0 * std::log10 (drawn), expectedDb, 0.001) << f;
        }
    }
}

TEST (BiquadResponse, CascadesFollowTheButterworthMagnitude)
{
    // 640 Hz is a grid cut-off at 48 kHz: each order's cascade is the bilinear Butterworth
    // magnitude, gain included.
    const float rate = 48000.0f, cutoff = 640.0f;
    const double tanC = std::tan (pi * cutoff / rate);
    std::vector<UnitCirclePoint> points (300);
    computeUnitCirclePoints (rate, 20.0f, 20000.0f, points.data(), 300);
    for (int slope : { 0, 4, 8 })
        for (int type : { bwLowPass, bwHighPass })
        {
            SCOPED_TRACE (testing::Message() << "slope " << slope << (type == bwLowPass ? " low-pass" : " high-pass"));
            const BiquadCascade* cascade = lookupBwBiquadCoeffs (type, rate, cutoff, 1.0f, slope);
            ASSERT_NE (cascade, nullptr);
            const int order = 2 + slope;
            std::vector<float> values (300, 1.0f);
            multiplyCascadeMagSquared (*cascade, points.data(), values.data(), 300);
            for (int i = 0; i < 300; i += 5)
            {
                const double f = 20.0 * std::pow (1000.0, i / 300.0);
                const double ratio =
                    std::pow (std::tan (pi * f / rate) / tanC, type == bwLowPass ? 2 * order : -2 * order);
                const double expectedDb = -10.0 * std::log10 (1.0 + ratio);
                if (expectedDb > -120.0)
                {
                    EXPECT_NEAR (10.0 * std::log10 (values[(size_t) i]), expectedDb, 1e-3) << f;
                }
            }
        }
}
} // namespace
