/*
 * Pins the distance gain to its inverse power law and to its sample-by-sample glide. Both tests
 * use a reference distance of 2 and a limit of 100. They place the gain with setDistanceNow, then
 * set the ramp length before setDistance or setExponent starts a glide, which advances as process
 * runs.
 */
#include "DistanceGain.h"

#include <gtest/gtest.h>

#include <vector>

TEST (DistanceGainTest, LawFollowsTheInversePowerBetweenItsLimits)
{
    struct Case
    {
        float exponent, distance, gain;
    };
    DistanceGain g {};
    // Distances are held to 2..100 before gain = (2 / distance) ^ exponent: 400 counts as 100 and
    // gives 2 / 100 = 0.02.
    for (auto c : { Case { 1, 1, 1.0f }, Case { 1, 2, 1.0f }, Case { 1, 4, 0.5f }, Case { 1, 100, 0.02f },
                    Case { 1, 400, 0.02f }, Case { 2, 4, 0.25f }, Case { 2, 8, 0.0625f }, Case { 0, 50, 1.0f } })
    {
        DistanceGain::init (&g, 2.0f, 100.0f, 1.0f, c.exponent);
        g.setDistanceNow (c.distance);
        EXPECT_FLOAT_EQ (g.gain, c.gain) << c.exponent << " " << c.distance;
    }
    g.lawOn = 0;
    g.setDistanceNow (50.0f);
    EXPECT_FLOAT_EQ (g.gain, 1.0f); // law off: the reference gain everywhere
}

TEST (DistanceGainTest, ChangesGlideLinearlyAndRepeatsStartNothing)
{
    DistanceGain g {};
    DistanceGain::init (&g, 2.0f, 100.0f, 1.0f, 1.0f);
    g.setDistanceNow (2.0f);
    g.setRampLength (4);
    g.setDistance (4.0f);
    EXPECT_EQ (g.remaining, 4u);
    std::vector<float> ones (8, 1.0f), out (8);
    g.process (ones.data(), out.data(), 8);
    EXPECT_EQ (out, (std::vector<float> { 1.0f, 0.875f, 0.75f, 0.625f, 0.5f, 0.5f, 0.5f, 0.5f }));

    g.setDistance (4.0f); // the same distance: no second glide
    EXPECT_EQ (g.remaining, 0u);
    g.setExponent (2.0f); // glides to the new law at the stored distance
    EXPECT_EQ (g.remaining, 4u);
    g.process (ones.data(), out.data(), 8);
    EXPECT_FLOAT_EQ (out[7], 0.25f);
}
