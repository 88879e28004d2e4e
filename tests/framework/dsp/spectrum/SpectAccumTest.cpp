// The spectrum averager and its level gate.

#include "SpectAccum.h"
#include "SpectProc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using Floats = std::vector<float>;
}

// Drives one accumulator through its whole life. Two adds of an 8-point spectrum give the mean
// times the constructor's scale of 2: in bin 4, (5 + 9) / 2 * 2 = 14.
TEST (SpectAccum, AveragesWhatWasAdded)
{
    SpectAccum accum (2.0f);
    EXPECT_EQ (accum.getAverage(), nullptr) << "no buffers before init";

    accum.init (8);
    ASSERT_EQ (accum.numBins, 5);
    const float* avg = accum.getAverage();
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (avg[k], 0.0f) << "zeros before the first add";

    const Floats a = { 1, 2, 3, 4, 5 }, b = { 3, 2, 1, 0, 9 }, c = { 8, 8, 8, 8, 8 };
    accum.add (a.data());
    accum.add (b.data());
    // Samples count as adds times the FFT length, 2 * 8, not as bins.
    EXPECT_EQ (accum.getNumSamples(), 16);
    const Floats twoScaled = { 4, 4, 4, 4, 14 };
    avg = accum.getAverage();
    for (int k = 0; k < 5; ++k)
        EXPECT_FLOAT_EQ (avg[k], twoScaled[(size_t) k]) << k;

    // Unchanged until the next add; then all three count.
    accum.average[0] = -1.0f;
    // The planted -1 survives a repeated read because the average is recomputed only after a new
    // add. The third add then overwrites it: (1 + 3 + 8) * 2 / 3 = 8.
    EXPECT_EQ (accum.getAverage()[0], -1.0f);
    accum.add (c.data());
    const Floats threeScaled = { 8, 8, 8, 8, 44.0f / 3.0f };
    avg = accum.getAverage();
    for (int k = 0; k < 5; ++k)
        EXPECT_FLOAT_EQ (avg[k], threeScaled[(size_t) k]) << k;

    accum.clear();
    EXPECT_EQ (accum.getNumSamples(), 0);
    accum.add (a.data());
    EXPECT_FLOAT_EQ (accum.getAverage()[4], 10.0f);

    // A new length starts empty.
    accum.init (4);
    EXPECT_EQ (accum.numBins, 3);
    EXPECT_EQ (accum.getNumSamples(), 0);
    EXPECT_EQ (accum.getAverage()[0], 0.0f);

    // Length 0 leaves no bins and no average, and the gate must answer false without needing a
    // buffer.
    accum.init (0);
    EXPECT_EQ (accum.numBins, 0);
    EXPECT_EQ (accum.getAverage(), nullptr);
    EXPECT_FALSE (accum.isAboveThreshold (a.data()));
}

TEST (SpectAccum, ThresholdIsOnTheMeanOverTheFftLength)
{
    SpectAccum accum (1.0f);
    EXPECT_FLOAT_EQ (accum.threshDb, -72.0f);
    // The dB setter's cached linear form: 10^(-72 / 10) is about 6.31e-8.
    EXPECT_NEAR (accum.threshPow, 6.3095734e-8f, 1e-14f);
    accum.init (8);

    struct Case
    {
        float threshDb;
        Floats power;
        bool above;
    };
    // The power sum is divided by the length 8 and compared inclusively: 8 / 8 = 1 passes at 0 dB,
    // 7.99 / 8 does not.
    const std::vector<Case> cases = {
        // 5e-7 / 8 = 6.25e-8 is just below -72 dB (divided by the 5 bins it would be above).
        { -72.0f, { 1e-7f, 1e-7f, 1e-7f, 1e-7f, 1e-7f }, false },
        { -80.0f, { 1e-7f, 1e-7f, 1e-7f, 1e-7f, 1e-7f }, true },
        { 0.0f, { 2, 2, 2, 1, 1 }, true }, // exactly at the threshold
        { 0.0f, { 2, 2, 2, 1, 0.99f }, false },
        { -160.0f, { 0, 0, 0, 0, 0 }, false },
    };
    for (const auto& c : cases)
    {
        accum.setThreshDb (c.threshDb);
        EXPECT_EQ (accum.isAboveThreshold (c.power.data()), c.above) << c.threshDb;
    }
}

// At the analyser's default scaling the gate reads a frame's mean-square level: a tone of
// amplitude 0.1 is at -23 dB.
TEST (SpectAccum, GateReadsTheAnalysersMeanSquare)
{
    const int n = 2048;
    SpectParams p (n);
    SpectProc* proc = SpectProc::create (p, 1);
    ASSERT_NE (proc, nullptr);
    // The tone's mean square is 0.1^2 / 2 = 0.005, or -23.01 dB, so thresholds of -22.5 and -23.5
    // bracket it. At 123.4 cycles per window its power is spread over several bins, which the
    // gate's sum has to gather.
    Floats x (n);
    for (int t = 0; t < n; ++t)
        x[(size_t) t] = 0.1f * (float) std::sin (2.0 * M_PI * 123.4 * t / n);
    const float* chans[] = { x.data() };
    proc->putSamples (chans, n);
    Floats power (n / 2 + 1);
    float* dst[] = { power.data() };
    ASSERT_TRUE (proc->getSpect (proc->getKey(), dst));
    // The spectrum was copied into power, so the engine can go before the gate is tested.
    SpectProc::destroy (proc);

    SpectAccum accum (1.0f);
    accum.init (n);
    accum.setThreshDb (-22.5f);
    EXPECT_FALSE (accum.isAboveThreshold (power.data()));
    accum.setThreshDb (-23.5f);
    EXPECT_TRUE (accum.isAboveThreshold (power.data()));
}
