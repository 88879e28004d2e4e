/*
 * Checks the free helpers of the panner against values worked out by hand: path joining and
 * screening, the test for a regular file, angle and unit arithmetic, rounding, the mono sum and
 * the search for small integer ratios. The tests share no state, so their order does not matter.
 * The one that touches the disk works in a scratch folder of its own.
 */
#include "Sv7Helpers.h"

#include "KvUtils.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST (Sv7HelpersTest, PathsJoinWithThePlatformSeparatorAndNamesStayBelowTheirFolder)
{
    const std::string sep = pathSeparator();
    EXPECT_EQ (joinPath ("HRTF", "set.bin"), "HRTF" + sep + "set.bin");
    EXPECT_EQ (joinPath ("", "set.bin"), "set.bin");
    EXPECT_EQ (joinPath ("dir" + sep, "x"), "dir" + sep + sep + "x"); // nothing removed or doubled on purpose
    EXPECT_EQ (toBackslashes ("a/b/c"), "a\\b\\c");
    EXPECT_EQ (toNativeSeparators ("CIPIC/CIPIC_003"), "CIPIC" + sep + "CIPIC_003");
    EXPECT_EQ (toNativeSeparators ("CIPIC\\CIPIC_003"), "CIPIC" + sep + "CIPIC_003");

    // Two dots count when they make up a whole component, so "x..y" and "..z/w" pass although they
    // contain them.
    for (const char* good : { "set", "CIPIC/CIPIC_003", "a\\b", "x..y", "..z/w" })
        EXPECT_TRUE (isSafeRelativePath (good)) << good;
    // Both slash styles, a drive letter and an empty name are refused on whichever platform the
    // test runs.
    for (const char* bad : { "", "/etc/passwd", "\\\\server\\x", "C:\\x", "../x", "a/../../x", "a\\..", ".." })
        EXPECT_FALSE (isSafeRelativePath (bad)) << bad;
}

TEST (Sv7HelpersTest, IsFileOnlyForExistingRegularFiles)
{
    const auto dir = kvtest::scratchDir ("sv7-isfile");
    const auto file = dir.getChildFile ("set.bin");
    ASSERT_TRUE (file.replaceWithText ("x"));
    EXPECT_TRUE (isFile (file.getFullPathName().toStdString()));
    EXPECT_FALSE (isFile (dir.getFullPathName().toStdString()));
    EXPECT_FALSE (isFile (dir.getChildFile ("missing").getFullPathName().toStdString()));
    EXPECT_FALSE (isFile (""));
}

TEST (Sv7HelpersTest, AnglesWrapAndMeasureAsTheirDefinitionsSay)
{
    struct Case
    {
        float x, wrapped;
    };
    // Results lie from 0 up to but not including 360: -725 + 3 * 360 = 355, and a full turn comes
    // back as 0.
    for (auto c : std::vector<Case> { { -30, 330 }, { 725, 5 }, { 360, 0 }, { 0, 0 }, { -360, 0 }, { -725, 355 }, { 359.5f, 359.5f } })
        EXPECT_FLOAT_EQ (wrapAngle360 (c.x), c.wrapped) << c.x;

    // First minus second, brought within half a turn: 10 - 350 = -340 becomes 20. At exactly half
    // a turn the sign of the plain difference stays, so both 180 and -180 can come out.
    EXPECT_FLOAT_EQ (wrapAngleDiff (10, 350), 20);
    EXPECT_FLOAT_EQ (wrapAngleDiff (350, 10), -20);
    EXPECT_FLOAT_EQ (wrapAngleDiff (180, 0), 180);
    EXPECT_FLOAT_EQ (wrapAngleDiff (0, 180), -180);

    // Arguments are two pairs of azimuth and elevation in degrees. The wider tolerance below
    // covers angles near 0 and 180, where an arc cosine magnifies rounding.
    EXPECT_NEAR (greatCircleAngle (0, 0, 90, 0), 90.0, 1e-9);
    EXPECT_NEAR (greatCircleAngle (-100, 0, 80, 0), 180.0, 1e-6);
    EXPECT_NEAR (greatCircleAngle (30, 90, 200, 90), 0.0, 1e-6);   // both at the pole
    EXPECT_NEAR (greatCircleAngle (12, 34, 12, 34), 0.0, 1e-6);    // equal directions, no NaN
    EXPECT_NEAR (greatCircleAngle (0, 0, 0, -45), 45.0, 1e-9);

    EXPECT_NEAR (radToDeg (degToRad (37.5)), 37.5, 1e-12);
    EXPECT_NEAR (degToRad (180.0), 3.141592653589793, 1e-15);
    EXPECT_FLOAT_EQ (feetToMetres (3.280839895), 1.0f);
    EXPECT_FLOAT_EQ (metresToFeet (1.0), 3.280839895f);
    EXPECT_FLOAT_EQ (distanceToDelay (1129.0f, 48000.0f), 48000.0f); // one second of travel
}

TEST (Sv7HelpersTest, RoundingAndTheMonoSum)
{
    EXPECT_EQ (roundHalfAway (0.5), 1.0);
    EXPECT_EQ (roundHalfAway (-0.5), -1.0);
    EXPECT_EQ (roundHalfAway (2.49), 2.0);
    // Halves go towards plus infinity here, unlike the function above. A negative zero would also
    // pass, since it compares equal to 0.0.
    EXPECT_EQ (roundUp (-0.5), 0.0);
    EXPECT_EQ (roundUp (-1.5), -1.0);
    EXPECT_EQ (absPair ({ -1.5f, 2.0f }), std::make_pair (1.5f, 2.0f));

    float a[] = { 1, 2, -3 }, b[] = { 1, 0, 3 };
    // The output is the first input, so a sample must be read before it is overwritten: (1 + 1) *
    // 0.7071 for the first, -3 + 3 = 0 for the last.
    monoSumScaled (a, b, a, 3); // in place
    EXPECT_FLOAT_EQ (a[0], 2 * 0.707106781f);
    EXPECT_FLOAT_EQ (a[1], 2 * 0.707106781f);
    EXPECT_FLOAT_EQ (a[2], 0.0f);
}

TEST (Sv7HelpersTest, RatiosFromContinuedFractions)
{
    struct Case
    {
        double x;
        int64_t num, den;
    };
    // The limit of 1000 holds for the numerator too: 384000/44100 is exactly 1280/147, but 1280 is
    // too large, so 923/106 is expected.
    const std::vector<Case> cases = {
        { 44100.0 / 48000.0, 147, 160 },
        { 3.141592653589793, 355, 113 }, // 103993/33102 passes 1000
        { 2.0, 2, 1 },
        { 0.5, 1, 2 },
        { 384000.0 / 44100.0, 923, 106 },
        { 768000.0 / 44100.0, 923, 53 },
        { 47999.0 / 44100.0, 357, 328 },
        { 96001.0 / 44100.0, 603, 277 },
    };
    for (const auto& c : cases)
    {
        const auto [num, den] = approxRatio (c.x);
        EXPECT_EQ (num, c.num) << c.x;
        EXPECT_EQ (den, c.den) << c.x;
    }

    int64_t terms[20] = {};
    const int count = continuedFraction (1280.0 / 147.0, terms, 0.0);
    // These terms build 923/106. One more term of 1 would give 1280/147 and pass the limit.
    EXPECT_EQ (std::vector<int64_t> (terms, terms + count), (std::vector<int64_t> { 8, 1, 2, 2, 2, 1, 1, 2 }));
    // The second argument is a number of terms, not an index: none gives 0/1, one gives 8/1.
    EXPECT_EQ (cfConvergent (terms, 0), (std::pair<int64_t, int64_t> (0, 1)));
    EXPECT_EQ (cfConvergent (terms, 1), (std::pair<int64_t, int64_t> (8, 1)));

    // A tolerance ends the expansion at the first convergent close enough: 3, 22/7.
    const int loose = continuedFraction (3.141592653589793, terms, 0.01);
    // 3 misses pi by 0.14, while 22/7 misses it by about 0.0013, which is within 0.01.
    EXPECT_EQ (cfConvergent (terms, loose), (std::pair<int64_t, int64_t> (22, 7)));
    // Terms too large for the limit never appear, also as the first one.
    EXPECT_EQ (continuedFraction (5000.25, terms, 0.0), 0);
}
