// The shared late-reverb rules: decay time to loop gain and back, band gains, the damping
// designs and the damping curve the editor draws.

#include "HkHall.h"
#include "HkPlate.h"
#include "HkResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
TEST (HkLateClassFxTest, LoopGainFollowsTheDecayTablesWithinTheLimits)
{
    HkHall48 hall (44100.0f, nullptr);
    HkPlate48 plate (44100.0f, nullptr);
    struct Case
    {
        HkLateClassFx* fx;
        float decay, delayScale, gain;
    };
    const std::vector<Case> cases {
        { &hall, 2.5f, 1.0f, 0.4f + 0.1f * 0.02f / 0.65f },          // 0.403077, between 2.48 and 3.13
        { &hall, 0.5f, 1.0f, 0.01f },                                 // table 0 below 1.08, raised to the floor
        { &hall, 60.0f, 0.5f, 0.98f + 0.01f * 38.0f / 98.0f },        // 120 s between 82 and 180: 0.9839
        { &hall, 60.0f, 0.3f, 0.99f },                                // 200 s beyond the table
        { &hall, 5.0f, 2.0f, 0.4f + 0.1f * 0.02f / 0.65f },           // decay / scale is looked up
        { &plate, 2.5f, 1.0f, 0.3f + 0.1f * 0.39f / 0.68f },          // 0.357353
        { &plate, 30.0f, 0.5f, 0.952f },                              // 60 s beyond the last decay, 34
        { &plate, 1.0f, 1.0f, 0.01f },
    };
    for (const Case& c : cases)
        EXPECT_NEAR (c.fx->getLoopGain (c.decay, c.delayScale), c.gain, 1e-6f) << c.fx->getName() << " " << c.decay;

    // The inverse lookup returns the decay, times the delay scale.
    EXPECT_NEAR (hall.getDecayForGain (0.4f + 0.1f * 0.02f / 0.65f, 1.0f), 2.5f, 1e-4f);
    EXPECT_NEAR (hall.getDecayForGain (0.85f, 1.5f), 13.0f * 1.5f, 1e-4f);
    EXPECT_NEAR (plate.getDecayForGain (0.5f, 1.0f), 3.6f, 1e-5f);
    // A gain below the floor reads as 0.01: 1.07 + 0.5 x 0.01 / 0.2.
    EXPECT_NEAR (plate.getDecayForGain (0.0f, 1.0f), 1.095f, 1e-6f);
}

TEST (HkLateClassFxTest, BandGainMakesABandDecayScaleTimesAsLong)
{
    HkHall48 hall (48000.0f, nullptr);
    // Hall, decay 2.5 s, size 1: 20 log10 (g(1.25) / g(2.5)) and 20 log10 (g(5) / g(2.5)).
    EXPECT_NEAR (hall.getBandGainDb (0.5f, 2.5f, 1.0f), -13.94f, 0.01f);
    EXPECT_NEAR (hall.getBandGainDb (2.0f, 2.5f, 1.0f), 4.07f, 0.01f);
    EXPECT_NEAR (hall.getBandGainDb (1.0f, 2.5f, 1.0f), 0.0f, 1e-6f);
    // Scale 4 at decay 30: the scaled decay stops at 60 s, g(60) = 0.97 against g(30) = 0.9325.
    EXPECT_NEAR (hall.getBandGainDb (4.0f, 30.0f, 1.0f), 20.0f * std::log10 (0.97f / 0.9325f), 1e-4f);
}

TEST (HkLateClassFxTest, DampingDesignsAreFlatAtTheMiddleBandsGain)
{
    HkHall48 hall (48000.0f, nullptr);
    BiquadDesign lo {}, hi {};
    hall.getDampingDesigns ({ 200.0f, 1.0f, 1.0f, 2000.0f, 1.0f, 2.5f, 1.0f }, lo, hi);
    EXPECT_EQ (lo.gainDb, 0.0f);
    EXPECT_EQ (hi.gainDb, 0.0f);
    EXPECT_EQ (hi.scale, 1.0f);

    hall.getDampingDesigns ({ 300.0f, 0.5f, 2.0f, 3000.0f, 2.0f, 2.5f, 1.0f }, lo, hi);
    EXPECT_EQ (lo.freq, 300.0f);
    EXPECT_EQ (hi.freq, 3000.0f);
    EXPECT_EQ (lo.rate, 48000.0f);
    EXPECT_NEAR (lo.gainDb, -13.94f - 4.07f, 0.02f);
    EXPECT_NEAR (hi.gainDb, 0.0f, 1e-5f);
    EXPECT_NEAR (hi.scale, std::pow (10.0f, 4.07f / 20.0f), 2e-3f);
}

TEST (HkLateClassFxTest, DecayCurveIsTheDampingScaleAtEachFrequency)
{
    HkPlate48 plate (48000.0f, nullptr);
    const float freqs[] = { 10.0f, 20.0f, 1000.0f, 22000.0f, 23900.0f };
    std::vector<HkUnitPoint> points;
    for (float f : freqs)
        points.push_back (HkResponse::pointAt (f, 48000.0));
    std::vector<float> values (points.size());

    struct Case
    {
        float lo, mid, hi;
        float expected[5];
        float tolerance;
    };
    const std::vector<Case> cases {
        { 1.0f, 1.0f, 1.0f, { 1, 1, 1, 1, 1 }, 1e-5f },
        { 2.0f, 2.0f, 2.0f, { 2, 2, 2, 2, 2 }, 1e-4f },
        // Shelves at 100 Hz and 8 kHz: far below, between and far above the corners the curve
        // is the outer and the middle scales.
        { 0.5f, 1.0f, 3.0f, { 0.5f, 0.5f, 1.0f, 3.0f, 3.0f }, 0.04f },
        { 4.0f, 0.5f, 0.25f, { 4.0f, 4.0f, 0.5f, 0.25f, 0.25f }, 0.04f },
    };
    for (const Case& c : cases)
    {
        plate.getDecayCurve ({ 100.0f, c.lo, c.mid, 8000.0f, c.hi, 2.5f, 1.0f }, values.data(), points.data(),
                             (int) points.size());
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR (values[i], c.expected[i], c.tolerance * c.expected[i]) << c.lo << " " << freqs[i];
    }
}
} // namespace
