/*
 * Checks how a set's storage follows from its header: flags and azimuth counts fix how many
 * directions each ring stores, and that total with the coefficients per ear sizes the arrays.
 */
#include "HrtfSet.h"

#include <gtest/gtest.h>

#include <numeric>

TEST (HrtfSetTest, GridFollowsTheHeaderWithHalfRingsForSymmetricSets)
{
    struct Case
    {
        int32_t flags, azims, stored;
    };
    // 24 azimuths store 0..180 (13); an odd count stores up to the last one below 180 (17 -> 9);
    // a pole stores one direction either way.
    for (auto c : { Case { 1, 24, 13 }, Case { 1, 17, 9 }, Case { 1, 1, 1 }, Case { 0, 1, 1 }, Case { 0, 24, 24 }, Case { 3, 12, 7 } })
    {
        const int32_t elev = 0;
        HrtfSet set (HrtfInfo (c.flags, 44100, 1, 0, 8, &elev, &c.azims));
        EXPECT_EQ (set.numStoredAzims, std::vector<int32_t> { c.stored }) << c.flags << " " << c.azims;
        EXPECT_EQ (set.numHrtf, c.stored);
    }

    const int32_t elevs[] = { -40, 0, 90 };
    const int32_t azims[] = { 14, 24, 1 };
    // With 14 azimuths a symmetric ring stores 14 / 2 + 1 = 8 directions, 24 give 13 and the pole
    // 1, so 22 in all, each holding 2 ears * 128 taps = 256 floats.
    HrtfSet set (HrtfInfo (HrtfInfo::symmetric | HrtfInfo::ITD_extracted, 44100, 3, 0, 128, elevs, azims));
    EXPECT_EQ (set.numHrtf, 8 + 13 + 1);
    EXPECT_EQ (set.numCoeffPerHrtf, 256);
    EXPECT_EQ (set.coeffs.size(), (size_t) 22 * 256);
    EXPECT_EQ (set.itd.size(), (size_t) 22);
    EXPECT_EQ (set.blockOffset (5) + set.blockSize(), 5 * 256 + 128); // right ear of direction 5
    // A fresh set is silent and undelayed.
    EXPECT_EQ (std::accumulate (set.coeffs.begin(), set.coeffs.end(), 0.0f), 0.0f);
    EXPECT_EQ (std::accumulate (set.itd.begin(), set.itd.end(), 0.0f), 0.0f);
    EXPECT_TRUE (set.path.empty() && set.errorText.empty() && set.displayName.empty());
}

TEST (HrtfSetTest, SetsWithoutExtractedDelaysCarryNoDelayArray)
{
    const int32_t elev = 0, azims = 8;
    HrtfSet set (HrtfInfo (HrtfInfo::symmetric, 48000, 1, 2, 4, &elev, &azims));
    EXPECT_TRUE (set.itd.empty());
    // Each ear holds 4 B and 2 A coefficients, so a direction takes 2 * (4 + 2) = 12 floats.
    EXPECT_EQ (set.numCoeffPerHrtf, 12); // A coefficients are carried in the layout

    std::vector<float> data (set.coeffs.size());
    std::iota (data.begin(), data.end(), 1.0f);
    // One delay for each of the 8 / 2 + 1 = 5 stored directions; without ITD_extracted, setData
    // must leave itd empty even when delays are passed.
    const float delays[] = { 9, 9, 9, 9, 9 };
    set.setData ("name", delays, data.data());
    EXPECT_EQ (set.path, "name");
    EXPECT_EQ (set.coeffs, data);
    EXPECT_TRUE (set.itd.empty());
}

TEST (HrtfSetTest, HeaderCopiesAndRingResizes)
{
    const int32_t elevs[] = { -10, 10 };
    const int32_t azims[] = { 4, 6 };
    HrtfInfo a (2, 44100, 2, 0, 16, elevs, azims);
    HrtfInfo b = a;
    b.elevAngles[0] = 5;
    EXPECT_EQ (a.elevAngles[0], -10); // copies own their arrays
    // Growing from 2 rings to 3 keeps the existing entries, including the edited 5, and zero-fills
    // the new one in both arrays.
    b.setNumElev (3);
    EXPECT_EQ (b.elevAngles, (std::vector<int32_t> { 5, 10, 0 }));
    EXPECT_EQ (b.numAzims, (std::vector<int32_t> { 4, 6, 0 }));
}
