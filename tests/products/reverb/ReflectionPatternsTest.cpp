// The committed early-reflection table against every statistic the patterns must keep, the
// taps given in full, and the generator that wrote it.

#include "ReflectionModel.h"
#include "ReflectionPattern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Expected figures are rounded, times to 0.01 ms and gains and sums to four decimals, so the
// checks compare within tolerances. Only the two counts are compared exactly.
struct ChannelStats
{
    int count;
    double firstMs, lastMs, largest, sumSquares;
    int negatives;
};

struct PatternStats
{
    const char* name;
    ChannelStats left, right;
};

// Per channel: taps, first and last tap time (ms), largest |gain|, sum of squared gains,
// negative gains.
const std::vector<PatternStats> expected {
    { "Anechoic", { 1, 0, 0, 1, 1, 0 }, { 1, 0, 0, 1, 1, 0 } },
    { "Hall1", { 43, 14.22, 148.91, 0.2536, 0.8702, 21 }, { 42, 14.22, 148.96, 0.2695, 0.8778, 23 } },
    { "Hall2", { 40, 24.54, 120.16, 0.2799, 0.6835, 15 }, { 54, 25.26, 123.88, 0.2539, 0.7073, 25 } },
    { "Cathedral", { 53, 12.04, 99.07, 0.3082, 0.8380, 32 }, { 56, 12.02, 98.37, 0.2323, 0.7143, 30 } },
    { "Nightclub", { 63, 1.34, 112.38, 0.1857, 0.8103, 30 }, { 56, 1.50, 110.73, 0.2530, 0.9233, 33 } },
    { "Room1", { 29, 6.44, 123.06, 0.3601, 0.7720, 16 }, { 50, 5.51, 122.65, 0.1983, 0.8059, 24 } },
    { "Room2", { 60, 0.32, 62.65, 0.2952, 1.0680, 29 }, { 41, 0.07, 62.00, 0.3599, 0.9005, 22 } },
    { "Chamber1", { 26, 0.11, 46.96, 0.4273, 0.6555, 18 }, { 17, 5.78, 48.03, 0.6603, 0.7395, 11 } },
    { "Chamber2", { 31, 0.77, 18.59, 0.3795, 0.9768, 25 }, { 53, 0.61, 18.59, 0.2531, 1.0095, 40 } },
    { "Plate1", { 35, 0.11, 18.59, 0.4177, 1.2109, 24 }, { 37, 0.09, 18.62, 0.4316, 1.2261, 19 } },
    { "Plate2", { 24, 0.14, 18.50, 0.4127, 1.1949, 14 }, { 25, 0.14, 18.78, 0.4075, 1.3163, 15 } },
    { "Echo", { 1, 150, 150, 1, 1, 0 }, { 1, 150, 150, 1, 1, 0 } },
    { "Ping-pong", { 3, 100, 300, 0.707, 0.6558, 0 }, { 3, 50, 250, 1, 1.3125, 0 } },
};

TEST (ReflectionPatternsTest, EveryChannelKeepsItsStatistics)
{
    // Fatal on a mismatch, because the loop indexes expected with the table's own pattern numbers.
    // Rows must therefore stand in table order.
    ASSERT_EQ ((int) expected.size(), reflectionPatternCount);
    for (int p = 0; p < reflectionPatternCount; ++p)
    {
        const ReflectionPattern& pattern = reflectionPatterns[p];
        EXPECT_STREQ (pattern.name, expected[(size_t) p].name);
        for (int c = 0; c < 2; ++c)
        {
            SCOPED_TRACE (std::string (pattern.name) + (c == 0 ? " left" : " right"));
            const ChannelStats& s = c == 0 ? expected[(size_t) p].left : expected[(size_t) p].right;
            const ReflectionChannel& ch = pattern.channels[c];
            // Every expected count is at least 1, so once this holds, times[0] and times[ch.count
            // - 1] both name real taps.
            ASSERT_EQ (ch.count, s.count);
            ASSERT_LE (ch.count, reflectionMaxTapsPerChannel);

            // The nearest grid points to the given times (the grid step is 0.0227 ms).
            EXPECT_NEAR (ch.times[0] * 1000.0, s.firstMs, 0.5 / 44.1 + 1e-6);
            // Half a grid step is about 0.0113 ms. Tap 627 of "Hall1" lies at 14.2177 ms and
            // passes against 14.22, while its grid neighbours, 0.0227 ms away, fail.
            EXPECT_NEAR (ch.times[ch.count - 1] * 1000.0, s.lastMs, 0.5 / 44.1 + 1e-6);

            double largest = 0.0, sum = 0.0;
            int negatives = 0;
            for (int k = 0; k < ch.count; ++k)
            {
                const double samples = ch.times[k] * 44100.0;
                // The tolerance grows with the tap time because the rounding error of a stored
                // time does too: at 150 ms, sample 6615, it is about 0.0076 samples.
                EXPECT_NEAR (samples, std::round (samples), 1e-3 + 1e-6 * samples) << "on the 1/44100 s grid: " << k;
                if (k > 0)
                {
                    // Comparing rounded indices makes two taps on the same grid point fail even if
                    // their stored times differ slightly.
                    EXPECT_GT (std::round (samples), std::round (ch.times[k - 1] * 44100.0)) << "ascending, no repeats: " << k;
                }
                EXPECT_GE (std::abs (ch.gains[k]), 0.04f) << k;
                largest = std::max (largest, (double) std::abs (ch.gains[k]));
                // The cast makes the product and the sum double. "Ping-pong" left gives 0.499849 +
                // 0.124609 + 0.031329 = 0.655787, within 5e-5 of 0.6558.
                sum += (double) ch.gains[k] * ch.gains[k];
                negatives += ch.gains[k] < 0.0f ? 1 : 0;
            }
            EXPECT_NEAR (largest, s.largest, 5e-5);
            EXPECT_NEAR (sum, s.sumSquares, 5e-5);
            EXPECT_EQ (negatives, s.negatives);
        }
    }
}

TEST (ReflectionPatternsTest, GivenTapsAreKeptAsGiven)
{
    // The first left taps of "Hall1": 627, 776 and 829 samples of 44100 Hz.
    const ReflectionChannel& hall1 = reflectionPatterns[1].channels[0];
    const int samples[3] { 627, 776, 829 };
    const float gains[3] { 0.218506f, 0.0905457f, -0.163177f };
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_NEAR (hall1.times[k] * 44100.0, samples[k], 1e-3);
        // Gains must match exactly, whereas times get a tolerance because most sample positions
        // divided by 44100 have no exact binary value.
        EXPECT_EQ (hall1.gains[k], gains[k]);
    }

    struct Tap
    {
        int pattern, channel, index;
        float seconds, gain;
    };
    // Pattern numbers follow the order of expected: 0 is "Anechoic", 11 "Echo", 12 "Ping-pong".
    // The last alternates right and left every 50 ms from 50 to 300 ms, each gain about 0.707
    // times the one before.
    const std::vector<Tap> taps {
        { 0, 0, 0, 0.0f, 1.0f },   { 0, 1, 0, 0.0f, 1.0f },   { 11, 0, 0, 0.15f, 1.0f },  { 11, 1, 0, 0.15f, 1.0f },
        { 12, 0, 0, 0.1f, 0.707f }, { 12, 0, 1, 0.2f, 0.353f }, { 12, 0, 2, 0.3f, 0.177f },
        { 12, 1, 0, 0.05f, 1.0f },  { 12, 1, 1, 0.15f, 0.5f },  { 12, 1, 2, 0.25f, 0.25f },
    };
    for (const Tap& t : taps)
    {
        const ReflectionChannel& ch = reflectionPatterns[t.pattern].channels[t.channel];
        EXPECT_FLOAT_EQ (ch.times[t.index], t.seconds) << t.pattern;
        EXPECT_EQ (ch.gains[t.index], t.gain) << t.pattern;
    }
}

// Compares the generator's text with the committed file byte for byte, so a hand edit of the table
// fails just as a changed generator does.
TEST (ReflectionPatternsTest, GeneratorWritesTheCommittedSource)
{
    // Binary mode keeps line endings untranslated, which an exact comparison needs.
    std::ifstream file (KV_REFLECTION_TABLE_SOURCE, std::ios::binary);
    // Stops here if the file cannot be opened, which would otherwise look like a drifted table.
    ASSERT_TRUE (file.good());
    std::stringstream committed;
    committed << file.rdbuf();
    EXPECT_EQ (reflgen::writeTableSource(), committed.str())
        << "regenerate with kv_reflgen, or the generator has drifted from the committed table";
}
} // namespace
