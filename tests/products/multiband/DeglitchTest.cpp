// The deglitcher: a plain 32-sample delay until triggered; a trigger smooths a switch so the
// step shrinks by the coefficient's peak; queued triggers count down and run in order, and a
// fifth waiting one is dropped.

#include "Deglitch.h"

#include "DspTestSupport.h"
#include "FilterTestSupport.h"
#include "KvLog.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace filtertest;
using DeglitchPtr = kvtest::DestroyPtr<Deglitch>;

/** Lines of the log that contain text. */
int logCount (const char* text)
{
    int n = 0;
    for (const auto& line : kvtest::LogCapture::texts())
        n += line.find (text) != std::string::npos ? 1 : 0;
    return n;
}

Floats run (Deglitch& d, const Floats& x, size_t block, const std::function<void (size_t)>& hook = nullptr)
{
    Floats y (x.size());
    for (size_t pos = 0; pos < x.size(); pos += block)
    {
        if (hook)
            hook (pos);
        const float* in[1] = { x.data() + pos };
        float* out[1] = { y.data() + pos };
        d.process (in, out, std::min (block, x.size() - pos));
    }
    return y;
}

/** One channel of the smoother written out: y = (1 - k) d + k y over a cycle of `count`. */
Floats reference (const Floats& x, const std::vector<std::pair<size_t, int>>& cycles, float kmax)
{
    Floats y (x.size());
    const float step = kmax * 0.03125f;
    float k = 0.0f, state = 0.0f;
    int remaining = 0;
    size_t next = 0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        if (next < cycles.size() && cycles[next].first == i)
        {
            remaining = cycles[next++].second;
            k = 0.0f;
            state = 0.0f;
        }
        const float d = i >= 32 ? x[i - 32] : 0.0f;
        if (remaining <= 0)
        {
            y[i] = d;
            continue;
        }
        state = (1.0f - k) * d + k * state;
        y[i] = state;
        k += remaining > 32 ? step : -step;
        --remaining;
    }
    return y;
}

TEST (Deglitch, WithoutTriggerItDelaysBy32Samples)
{
    DeglitchPtr d (Deglitch::create (1, 0.95f));
    ASSERT_NE (d, nullptr);
    const Floats x = noise (1000, 1);
    const Floats y = run (*d, x, 77);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ (y[i], i >= 32 ? x[i - 32] : 0.0f) << i;

    DeglitchPtr three (Deglitch::create (3, 0.95f));
    EXPECT_EQ (three->numChannels, 2);
    DeglitchPtr none (Deglitch::create (0, 0.95f));
    EXPECT_EQ (none->numChannels, 0);
}

TEST (Deglitch, TriggerSmoothsASwitchAndTheStepShrinks)
{
    // A source switch from a 200 Hz sine to one of another phase and level: without the
    // deglitcher's trigger the output jumps by the full difference 32 samples later; with it
    // the largest step is a small fraction of that, and the output follows the model.
    const size_t at = 512;
    Floats x (2048);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = i < at ? (float) std::sin (2.0 * pi * 200.0 * (double) i / 48000.0)
                      : -0.8f * (float) std::cos (2.0 * pi * 200.0 * (double) i / 48000.0);
    const float jump = std::abs (x[at] - x[at - 1]);

    DeglitchPtr plain (Deglitch::create (1, 0.95f));
    const Floats unsmoothed = run (*plain, x, 128);
    EXPECT_NEAR (maxStep (unsmoothed), jump, 1e-6f);

    DeglitchPtr d (Deglitch::create (1, 0.95f));
    const Floats y = run (*d, x, 128, [&] (size_t pos) {
        if (pos == at)
            d->queueTrigger();
    });
    EXPECT_LT (maxStep (y), 0.25f * jump);
    EXPECT_LT (maxDiff (y, reference (x, { { at, 64 } }, 0.95f)), 1e-6f);
}

TEST (Deglitch, QueuedTriggersRunInOrder)
{
    const Floats x = noise (1200, 2);
    const kvtest::ScopedLogCapture log;

    // Two triggers in one block: the second counts down with the first and comes out at 0.
    {
        DeglitchPtr d (Deglitch::create (1, 0.95f));
        const Floats y = run (*d, x, 100, [&] (size_t pos) {
            if (pos == 200)
            {
                d->queueTrigger();
                d->queueTrigger();
            }
        });
        EXPECT_LT (maxDiff (y, reference (x, { { 200, 64 } }, 0.95f)), 1e-6f);
        EXPECT_EQ (logCount ("dequeuing unexpected trigger count 0"), 1);
    }

    // A trigger 40 samples after another waits and runs 40 samples: 8 rising, 32 falling,
    // so the coefficient ends below zero.
    {
        DeglitchPtr d (Deglitch::create (1, 0.95f));
        const Floats y = run (*d, x, 40, [&] (size_t pos) {
            if (pos == 200 || pos == 240)
                d->queueTrigger();
        });
        EXPECT_LT (maxDiff (y, reference (x, { { 200, 64 }, { 264, 40 } }, 0.95f)), 1e-6f);
        EXPECT_NEAR (d->channels[0].k, (8.0f - 32.0f) * 0.95f / 32.0f, 1e-5f);
    }

    // Four wait; a fifth is dropped with a log line.
    {
        DeglitchPtr d (Deglitch::create (1, 0.95f));
        for (int i = 0; i < 6; ++i)
            d->queueTrigger();
        EXPECT_EQ (d->channels[0].queueCount, 4);
        EXPECT_EQ (logCount ("queue exceeded, expect click!"), 1);
        d->reset();
        EXPECT_EQ (d->channels[0].queueCount, 0);
        EXPECT_EQ (d->channels[0].remaining, 0);
    }
}
} // namespace
