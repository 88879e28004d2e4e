// The wavetable LFO and its sine and cosine tables.

#include "WavetableLfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586476925;

TEST (WavetableLfoTest, TablesHoldTheFormulaToSixPlacesAndWrapSmoothly)
{
    struct Case
    {
        const char* name;
        const WavetableLfo::Point* table;
        double (*fn) (int);
    };
    const std::vector<Case> cases {
        { "sine", WavetableLfo::sineTable(), [] (int i) { return 0.5 + 0.5 * std::sin (twoPi * i / 256.0); } },
        { "cosine", WavetableLfo::cosineTable(), [] (int i) { return 0.5 + 0.5 * std::cos (twoPi * i / 256.0); } },
    };
    for (const auto& c : cases)
        for (int i = 0; i < 256; ++i)
        {
            // Six decimal places plus float rounding of the stored value.
            EXPECT_NEAR (c.table[i].value, c.fn (i), 5.0e-7 + 6.0e-8) << c.name << " " << i;
            EXPECT_NEAR (c.table[i].slope, c.fn ((i + 1) % 256) - c.fn (i), 5.0e-7 + 1.0e-9) << c.name << " " << i;
        }

    // The last slope leads back to the first value.
    for (const auto* t : { WavetableLfo::sineTable(), WavetableLfo::cosineTable() })
        EXPECT_NEAR (t[255].value + t[255].slope, t[0].value, 2.0e-6f);
}

TEST (WavetableLfoTest, OutputAtKnownPhases)
{
    struct Case
    {
        const WavetableLfo::Point* table;
        float phase, expected;
    };
    const std::vector<Case> cases {
        { WavetableLfo::sineTable(), 0.0f, 0.5f },
        { WavetableLfo::sineTable(), 64.0f, 1.0f },
        { WavetableLfo::sineTable(), 128.0f, 0.5f },
        { WavetableLfo::sineTable(), 192.0f, 0.0f },
        { WavetableLfo::sineTable(), 0.5f, 0.5f + 0.5f * 0.012271f },       // 0.5061355
        { WavetableLfo::cosineTable(), 0.0f, 1.0f },
        { WavetableLfo::cosineTable(), 64.0f, 0.5f },
        { WavetableLfo::cosineTable(), 128.0f, 0.0f },
        { WavetableLfo::cosineTable(), 0.5f, 1.0f - 0.5f * 0.000151f },     // 0.9999245
    };
    for (const auto& c : cases)
    {
        WavetableLfo lfo;
        lfo.init (1.0f, 1000.0f, c.table, c.phase / 256.0f);
        EXPECT_NEAR (lfo.getOutput(), c.expected, 1.0e-6f) << c.phase;
    }
}

TEST (WavetableLfoTest, RateSetsIncrementAndCycleLength)
{
    // 0.125 Hz at 350 updates a second: 256 * 0.125 / 350 = 0.09142857 positions, 2800 advances a cycle.
    WavetableLfo lfo;
    lfo.init (0.125f, 350.0f, WavetableLfo::sineTable(), 0.0f);
    EXPECT_NEAR (lfo.increment, 0.09142857f, 1.0e-7f);

    int wraps = 0, wrapAt = -1;
    float previous = lfo.phase;
    for (int n = 1; n <= 2800; ++n)
    {
        const float p = lfo.advance();
        if (p < previous)
        {
            ++wraps;
            wrapAt = n;
        }
        previous = p;
    }
    EXPECT_EQ (wraps, 1);
    // Float accumulation may put the wrap one advance either side of 2800.
    EXPECT_NEAR (wrapAt, 2800, 1);
    // ... and the phase ends back at the start within the float rounding of 2800 sums.
    EXPECT_LT (std::fmin (lfo.phase, 256.0f - lfo.phase), 1.0e-2f);

    lfo.setRate (0.25f);
    EXPECT_NEAR (lfo.increment, 2.0f * 0.09142857f, 2.0e-7f);
}

TEST (WavetableLfoTest, PhaseWrapsOnceAndStaysInTheTable)
{
    WavetableLfo lfo;
    lfo.init (0.0f, 1.0f, WavetableLfo::sineTable(), 0.0f);
    lfo.phase = 255.95f;
    lfo.increment = 0.1f;
    EXPECT_NEAR (lfo.advance(), 0.05f, 1.0e-4f);

    // Phases given in cycles land inside the table, whole cycles dropped.
    for (float cycles : { 0.0f, 0.25f, 0.999999f, 1.0f, 2.5f, -0.25f })
    {
        lfo.setPhase (cycles);
        EXPECT_GE (lfo.phase, 0.0f) << cycles;
        EXPECT_LT (lfo.phase, 256.0f) << cycles;
    }
    lfo.setPhase (-0.25f);
    EXPECT_NEAR (lfo.phase, 192.0f, 1.0e-4f);
}

TEST (WavetableLfoTest, TickedOutputFollowsTheSineAndTheCosineLeadsByAQuarter)
{
    // 3 Hz at 1 kHz over two cycles: linear interpolation of 256 points stays within
    // (2 pi / 256)^2 / 8 * 0.5 of the true curve, plus the six-place rounding.
    WavetableLfo sine, cosine;
    const float rate = 3.0f, updateRate = 1000.0f;
    sine.init (rate, updateRate, WavetableLfo::sineTable(), 0.1f);
    cosine.init (rate, updateRate, WavetableLfo::cosineTable(), 0.1f);
    double maxErr = 0.0;
    for (int n = 1; n <= 667; ++n)
    {
        sine.tick();
        cosine.tick();
        const double cycles = 0.1 + (double) n * rate / updateRate;
        maxErr = std::fmax (maxErr, std::fabs (sine.getOutput() - (0.5 + 0.5 * std::sin (twoPi * cycles))));
        maxErr = std::fmax (maxErr, std::fabs (cosine.getOutput() - (0.5 + 0.5 * std::cos (twoPi * cycles))));
    }
    // Phase accumulated in float drifts by a few 1e-5 positions over 667 advances.
    EXPECT_LT (maxErr, 6.0e-5);
}
} // namespace
