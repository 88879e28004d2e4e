#include "HrtfGridPos.h"

#include "BinSynth.h"
#include "Sv7TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sv7test;

namespace
{
HrtfSet symmetricRing (int32_t azims)
{
    const int32_t elev = 0;
    HrtfSet set (HrtfInfo (HrtfInfo::symmetric | HrtfInfo::ITD_extracted, 44100, 1, 0, 2, &elev, &azims));
    for (int32_t d = 0; d < set.numHrtf; ++d)
    {
        set.coeffs[(size_t) (4 * d)] = (float) d;          // left ear
        set.coeffs[(size_t) (4 * d + 2)] = 100.0f + (float) d; // right ear
        set.itd[(size_t) d] = (float) d;
    }
    return set;
}
} // namespace

TEST (HrtfGridPosTest, AzimuthsRoundAndMirror)
{
    HrtfSet set = symmetricRing (24);
    HrtfGridPos p;
    p.init (&set);

    struct Case
    {
        float az;
        int32_t stored;
        bool mirrored;
    };
    // 353 * 24 / 360 = 23.53 rounds to 24, which wraps to 0; 210 degrees is index 14, read
    // mirrored from stored index 10 (150 degrees).
    for (auto c : { Case { 353, 0, false }, Case { 210, 10, true }, Case { 180, 12, false }, Case { -90, 6, true },
                    Case { 7.4f, 0, false }, Case { 7.5f, 1, false }, Case { 725, 0, false } })
    {
        p.setDirection (0.0f, c.az);
        EXPECT_EQ (p.azIndex, c.stored) << c.az;
        EXPECT_EQ (p.mirrored, c.mirrored) << c.az;
    }

    p.setDirection (0.0f, 210.0f);
    const float* l;
    const float* r;
    p.filters (l, r);
    EXPECT_EQ (*l, 110.0f); // ears exchanged
    EXPECT_EQ (*r, 10.0f);
    EXPECT_EQ (p.itd(), -10.0f); // delay negated
    EXPECT_EQ (p.azimuth(), -150.0f);

    // Stepping walks the full circle through the mirrored half and wraps.
    p.setDirection (0.0f, 0.0f);
    p.stepDown();
    EXPECT_TRUE (p.mirrored);
    EXPECT_EQ (p.fullCircleIndex(), 23);
    p.stepUp();
    EXPECT_EQ (p.fullCircleIndex(), 0);

    HrtfSet odd = symmetricRing (17);
    p.init (&odd);
    p.setDirection (0.0f, 9.0f * 360.0f / 17.0f); // index 9 reads stored index 8 mirrored
    EXPECT_EQ (p.azIndex, 8);
    EXPECT_TRUE (p.mirrored);
}

TEST (HrtfGridPosTest, RingsAreChosenByNearestElevationWithTiesGoingUp)
{
    const int32_t elevs[] = { -40, -30, -20, -10, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90 };
    std::vector<int32_t> azims (14, 4);
    azims.back() = 1;
    HrtfSet set (HrtfInfo (0, 44100, 14, 0, 1, elevs, azims.data()));
    HrtfGridPos p;
    p.init (&set);

    struct Case
    {
        float elev;
        int32_t ring;
    };
    for (auto c : { Case { 35, 8 }, Case { 34, 7 }, Case { 95, 13 }, Case { -40, 0 }, Case { -50, 0 }, Case { -34.9f, 1 }, Case { 0, 4 } })
    {
        p.setDirection (c.elev, 0.0f);
        EXPECT_EQ (p.ring, c.ring) << c.elev;
    }
    p.setDirection (90.0f, 270.0f);
    EXPECT_EQ (p.flatIndex, 13 * 4); // the pole stores one direction
}

TEST (HrtfGridPosTest, InterpolationBlendsNeighboursLinearlyAndKeepsMeasuredDirections)
{
    HrtfSet set = makeLinearSet();
    HrtfGridPos cursor;
    cursor.init (&set);
    float left[4], right[4], scratch[16], itd = 0.0f;

    struct Case
    {
        float elev, az, expectLeft, expectRight;
    };
    // Between 15-degree azimuths and 10-degree rings the left filter (the azimuth) and the
    // right filter (the elevation) come back as the requested direction.
    for (auto c : { Case { 0, 0, 0, 0 }, Case { 10, 30, 30, 10 }, Case { 3, 7, 7, 3 }, Case { -14, 52, 52, -14 },
                    Case { 5, 22.5f, 22.5f, 5 }, Case { 20, 344, 344, 20 }, Case { 25, 15, 15, 20 } /* above the top ring */ })
    {
        interpolateHrtf (cursor, c.elev, c.az, left, right, 4, itd, scratch);
        for (int t = 0; t < 4; ++t)
        {
            EXPECT_NEAR (left[t], c.expectLeft, 1e-3f) << c.elev << " " << c.az;
            EXPECT_NEAR (right[t], c.expectRight, 1e-4f) << c.elev << " " << c.az;
        }
        EXPECT_NEAR (itd, c.expectLeft / 10.0f, 1e-4f);
    }

    // Azimuths just below 360 blend the last measured direction (345) with the first (0 = 360).
    interpolateHrtf (cursor, 0.0f, 352.0f, left, right, 4, itd, scratch);
    EXPECT_NEAR (left[0], 345.0f * (8.0f / 15.0f) + 0.0f * (7.0f / 15.0f), 1e-3f);

    // On a grid direction of a real set the stored filters come back unblended.
    HrtfSet sym = symmetricRing (24);
    cursor.init (&sym);
    float l2[2], r2[2], s2[8];
    interpolateHrtf (cursor, 0.0f, 150.0f, l2, r2, 2, itd, s2);
    EXPECT_EQ (l2[0], 10.0f);
    EXPECT_EQ (r2[0], 110.0f);
    EXPECT_EQ (itd, 10.0f);
}

TEST (HrtfGridPosTest, DirectionsRoundHalfAwayFromZero)
{
    EXPECT_EQ (roundDegrees (0.5f), 1.0f);
    EXPECT_EQ (roundDegrees (-0.5f), -1.0f);
    EXPECT_EQ (roundDegrees (0.4f), 0.0f);
    EXPECT_EQ (roundDegrees (-0.4f), 0.0f);
    EXPECT_EQ (roundDegrees (179.5f), 180.0f);
}
