// The piecewise-linear breakpoint table.

#include "LinearTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr LinearTable::Breakpoint slopePoints[] {
    { 0.70710677f, 0.53f }, { 1.0f, 0.66f }, { 1.2f, 0.74f }, { 1.4142135f, 0.80f },
};

TEST (LinearTableTest, InterpolatesBetweenBreakpointsAndHoldsTheEnds)
{
    const LinearTable table { slopePoints, 4 };
    const float inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        float x, y;
    };
    const std::vector<Case> cases {
        // At the breakpoints.
        { 0.70710677f, 0.53f }, { 1.0f, 0.66f }, { 1.2f, 0.74f }, { 1.4142135f, 0.80f },
        // Outside: the end values.
        { 0.0f, 0.53f }, { -5.0f, 0.53f }, { -inf, 0.53f }, { 1.5f, 0.80f }, { 100.0f, 0.80f }, { inf, 0.80f },
        // Between: linear in each segment.
        { 1.1f, 0.70f },
        { 0.85355339f, 0.53f + 0.13f * 0.5f },
        { 1.3071068f, 0.74f + 0.06f * 0.5f },
        { 1.05f, 0.68f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (table.lookup (c.x), c.y, 2e-6f) << c.x;

    EXPECT_EQ (table.lookup (1.2f), 0.74f) << "exactly at a breakpoint";
    EXPECT_TRUE (std::isnan (table.lookup (std::numeric_limits<float>::quiet_NaN())));
}

TEST (LinearTableTest, EveryIntervalOfALongTableIsFound)
{
    // y = x^2 sampled at 0..99: the bisection must land in the right segment everywhere,
    // including the first and last ones.
    std::vector<LinearTable::Breakpoint> points;
    for (int i = 0; i < 100; ++i)
        points.push_back ({ (float) i, (float) (i * i) });
    const LinearTable table { points.data(), (int32_t) points.size() };

    for (int i = 0; i < 99; ++i)
        for (float t : { 0.0f, 0.25f, 0.5f, 0.999f })
        {
            const float x = (float) i + t;
            const float expected = (float) (i * i) + t * (float) (2 * i + 1);
            EXPECT_NEAR (table.lookup (x), expected, 1e-3f * (1.0f + expected)) << x;
        }
}

TEST (LinearTableTest, SingleOrMissingBreakpoints)
{
    const LinearTable::Breakpoint one[] { { 2.0f, 7.0f } };
    const LinearTable single { one, 1 };
    for (float x : { -1.0f, 2.0f, 3.0f })
        EXPECT_EQ (single.lookup (x), 7.0f);

    // A vertical step (two breakpoints at one x) is taken from its right-hand side.
    const LinearTable::Breakpoint step[] { { 0.0f, 0.0f }, { 1.0f, 1.0f }, { 1.0f, 5.0f }, { 2.0f, 5.0f } };
    const LinearTable stepTable { step, 4 };
    EXPECT_FLOAT_EQ (stepTable.lookup (0.5f), 0.5f);
    EXPECT_FLOAT_EQ (stepTable.lookup (1.0f), 5.0f);
    EXPECT_FLOAT_EQ (stepTable.lookup (1.5f), 5.0f);

    const LinearTable empty { nullptr, 0 };
    EXPECT_EQ (empty.lookup (1.0f), 0.0f);
}
} // namespace
