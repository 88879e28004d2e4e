// The side-chain EQ's correction tables against the given rows, and what they do: the
// three-section cascade designed through them is 3 dB down at the frequency the user sets.

#include "QxScEqTables.h"

#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace filtertest;

TEST (QxScEqTables, FrequencyTablesMatchTheGivenRows)
{
    struct Row
    {
        int k;
        float lowX, highX, y;
    };
    const std::vector<Row> rows = {
        { 0, 0.000467139f, 0.00091741f, 0.000654498f },  { 24, 0.00186856f, 0.00366964f, 0.00261799f },
        { 72, 0.0298953f, 0.0587083f, 0.0418879f },      { 120, 0.471724f, 0.913689f, 0.670206f },
        { 146, 1.63436f, 2.52647f, 3.00912f },
    };
    const LinearTable& lp = QxScEq::lowpassTable();
    const LinearTable& hp = QxScEq::highpassTable();
    ASSERT_EQ (lp.count, 147);
    ASSERT_EQ (hp.count, 147);
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.k);
        EXPECT_NEAR (lp.points[r.k].y, r.y, r.y * 1e-5f);
        EXPECT_NEAR (hp.points[r.k].y, r.y, r.y * 1e-5f);
        // The rows were measured, ours are solved exactly: they agree within 0.1 % (0.0015 oct).
        EXPECT_NEAR (lp.points[r.k].x, r.lowX, r.lowX * 1e-3f);
        EXPECT_NEAR (hp.points[r.k].x, r.highX, r.highX * 1e-3f);
    }
    for (int k = 1; k < 147; ++k)
    {
        EXPECT_GT (lp.points[k].x, lp.points[k - 1].x) << k;
        EXPECT_GT (hp.points[k].x, hp.points[k - 1].x) << k;
    }
}

TEST (QxScEqTables, WidthTablesAndCorrectedDesigns)
{
    EXPECT_NEAR (QxScEq::notchTable().points[63].y, 0.1f * std::pow (2.0f, 63.0f / 12.0f), 1e-5f);
    EXPECT_NEAR (QxScEq::bandpassTable().points[63].y, 0.1f * std::pow (2.0f, 6.3f), 1e-4f);

    const BiquadDesign d { 48000.0f, 1000.0f, 0.15f, 0.0f, 1.0f };
    EXPECT_FLOAT_EQ (QxScEq::adjustDesign (QxScEq::notch, d).width, 0.1f); // below 0.2061: the first
    const BiquadDesign wide { 48000.0f, 1000.0f, 4.0f, 0.0f, 1.0f };
    const float w = QxScEq::adjustDesign (QxScEq::bandpass, wide).width;
    EXPECT_GT (w, 0.1f * std::pow (2.0f, 5.8f)); // between the rows for 3.794 and 4.162
    EXPECT_LT (w, 0.1f * std::pow (2.0f, 5.9f));

    // Beyond the last x both frequency tables give the last design frequency, 22988 Hz at
    // 48 kHz; below the first x the first, 5 Hz.
    for (int type : { QxScEq::lowpass, QxScEq::highpass })
    {
        EXPECT_NEAR (QxScEq::adjustDesign (type, { 48000.0f, 20000.0f, 1.0f, 0.0f, 1.0f }).freq, 22988.0f, 1.0f);
        EXPECT_NEAR (QxScEq::adjustDesign (type, { 48000.0f, 2.0f, 1.0f, 0.0f, 1.0f }).freq, 5.0f, 0.01f);
    }

    // Corrected high-pass and single-zero low-pass cascades are 3 dB down where asked, at any rate.
    for (float rate : { 44100.0f, 96000.0f })
        for (float f : { 100.0f, 1000.0f, 5000.0f })
            for (int type : { QxScEq::lowpass, QxScEq::highpass })
            {
                const BiquadDesign a = QxScEq::adjustDesign (type, { rate, f, 1.0f, 0.0f, 1.0f });
                const BiquadCoeffs c = designBiquad (QxScEq::displayDesignType (type), a);
                EXPECT_NEAR (3.0 * toDb (coeffsMagnitude (c, f, rate)), halfPowerDb, 0.02) << f << " at " << rate;
            }
    EXPECT_EQ (QxScEq::engineDesignType (QxScEq::lowpass), Eq2P2ZLowPass);
    EXPECT_EQ (QxScEq::displayDesignType (QxScEq::lowpass), Eq2P1ZLowPass);
    EXPECT_EQ (QxScEq::engineDesignType (QxScEq::notch), EqNotch);
}
} // namespace
