/*
 * Checks a fractional delay line against values worked out by hand, formulas and a second line fed
 * one sample at a time. Line owns a FracDelay from init to release, and the helper run pushes a
 * whole signal through it as one block. The delay keeps its past samples between calls, so
 * successive blocks continue one signal. The last test swaps the allocation hooks and resets them
 * at its end.
 */
#include "FracDelay.h"

#include "DspTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Pairs init with release, so the ring is given back at the end of the scope; the hook test relies
// on that moment.
struct Line
{
    FracDelay d {};
    Line (int32_t flags, int32_t maxDelay, float initial) { EXPECT_TRUE (FracDelay::init (&d, flags, maxDelay, initial)); }
    ~Line() { FracDelay::release (&d); }
    FracDelay* operator->() { return &d; }
    FracDelay* get() { return &d; }
};

std::vector<float> run (FracDelay* d, const std::vector<float>& x)
{
    std::vector<float> y (x.size());
    d->process (d, x.data(), y.data(), x.size());
    return y;
}
} // namespace

TEST (FracDelayTest, RingSizesFollowModeAndMaximum)
{
    // Sizes are powers of two with room beyond the maximum delay for the taps a mode reads: 62
    // still fits 64 in linear mode, while 61 in cubic mode already needs 128.
    EXPECT_EQ (FracDelay::ringSize (FracDelay::modeInteger, 40), 64);
    EXPECT_EQ (FracDelay::ringSize (FracDelay::modeLinear, 35), 64);
    EXPECT_EQ (FracDelay::ringSize (FracDelay::modeCubic, 38), 64);
    EXPECT_EQ (FracDelay::ringSize (FracDelay::modeInteger, 0), 4);
    EXPECT_EQ (FracDelay::ringSize (FracDelay::modeLinear, 62), 64);
    EXPECT_EQ (FracDelay::ringSize (FracDelay::modeCubic, 61), 128);

    FracDelay d {};
    EXPECT_FALSE (FracDelay::init (&d, 3, 10, 0.0f)); // mode 3 does not exist
    EXPECT_EQ (d.process, nullptr);
    ASSERT_TRUE (FracDelay::init (&d, 5, 10, 2.6f)); // bit 2 reads whole samples
    EXPECT_EQ (d.delay, 3.0f);
    FracDelay::release (&d);
}

TEST (FracDelayTest, KnownSamplesOfEachMode)
{
    // With delay 2.25 the last input, 5, reads between the samples 2 and 3 steps back, which are 3
    // and 2: 0.75 * 3 + 0.25 * 2 = 2.75.
    Line lin (FracDelay::modeLinear, 16, 2.25f);
    float y = 0.0f;
    for (float x : { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f })
        y = lin->tick (lin.get(), x);
    EXPECT_FLOAT_EQ (y, 0.75f * 3.0f + 0.25f * 2.0f);

    Line integer (FracDelay::modeInteger, 16, 0.0f);
    // Integer mode rounds, 2.5 going up to 3, and holds negative delays at 0.
    integer->setDelayNow (integer.get(), 2.5f);
    EXPECT_EQ (integer->delay, 3.0f);
    integer->setDelayNow (integer.get(), -1.0f);
    EXPECT_EQ (integer->delay, 0.0f);
    EXPECT_EQ (integer->tick (integer.get(), 0.625f), 0.625f); // delay 0 passes the input

    const auto at0 = FracDelay::lagrangeWeights (0.0f);
    EXPECT_EQ ((std::vector<float> { at0.c0, at0.c1, at0.c2, at0.c3 }), (std::vector<float> { 1, 0, 0, 0 }));
    const auto half = FracDelay::lagrangeWeights (0.5f);
    EXPECT_EQ ((std::vector<float> { half.c0, half.c1, half.c2, half.c3 }), (std::vector<float> { 0.3125f, 0.9375f, -0.3125f, 0.0625f }));
    // Weights that sum to 1 keep a constant signal at its level. The step of 1/16 is exact in a
    // float, so the loop checks 16 fractions.
    for (float f = 0.0f; f < 1.0f; f += 0.0625f)
    {
        const auto w = FracDelay::lagrangeWeights (f);
        EXPECT_NEAR (w.c0 + w.c1 + w.c2 + w.c3, 1.0f, 1e-6f) << f;
    }
}

TEST (FracDelayTest, FractionalDelaysMatchIndependentReferences)
{
    // Linear interpolation is exact on a ramp and Lagrange on a cubic: the delayed signal is
    // the same curve shifted by the delay (t - 1 for the cubic, whose nodes start one sample
    // behind). A sine checks the linear mode against the plain two-tap formula.
    auto cubic = [] (double t) { return 0.001 * t * t * t - 0.02 * t * t + 0.3 * t - 1.0; };
    for (float delay : { 0.0f, 0.25f, 1.5f, 7.75f, 20.125f })
    {
        SCOPED_TRACE (delay);
        const int n = 64;
        std::vector<float> ramp (n), poly (n), sine (n);
        for (int i = 0; i < n; ++i)
        {
            ramp[i] = (float) i * 0.01f;
            poly[i] = (float) cubic (i);
            sine[i] = (float) std::sin (0.3 * i);
        }

        Line lin (FracDelay::modeLinear, 40, delay);
        const auto yr = run (lin.get(), ramp);
        Line cub (FracDelay::modeCubic, 40, delay);
        const auto yp = run (cub.get(), poly);
        Line lin2 (FracDelay::modeLinear, 40, delay);
        const auto ys = run (lin2.get(), sine);

        const int whole = (int) delay;
        const float f = delay - (float) whole;
        // The longest delay, 20.125, reaches 23 samples back with the cubic's four taps, so from
        // 24 on the taps hold real input.
        for (int i = 24; i < n; ++i) // past the initial silence of every path
        {
            EXPECT_NEAR (yr[i], ((float) i - delay) * 0.01f, 2e-6f) << i;
            EXPECT_NEAR (yp[i], cubic (i - delay), 1e-4) << i;
            EXPECT_NEAR (ys[i], (1 - f) * sine[i - whole] + f * sine[i - whole - 1], 1e-6f) << i;
        }
    }
}

TEST (FracDelayTest, GlidesEndWhereTheirModeSaysAndBlocksEqualTicks)
{
    // Integer mode: a glide from 0 to 3 over 6 samples interpolates and lands on 3 exactly.
    Line a (FracDelay::modeInteger, 16, 0.0f);
    a->rampLength = 6;
    // Six samples from 0 to 3 make steps of 0.5: the sample at index 1 is read with delay 0.5 and
    // gives 2 - 0.5 = 1.5.
    a->setDelay (a.get(), 3.0f);
    std::vector<float> ramp (12);
    for (int i = 0; i < 12; ++i)
        ramp[i] = (float) (i + 1);
    const auto y = run (a.get(), ramp);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR (y[i], (float) (i + 1) - 0.5f * (float) i, 1e-5f) << i; // delay i * 0.5
    EXPECT_EQ (a->delay, 3.0f);
    for (int i = 6; i < 12; ++i)
        EXPECT_EQ (y[i], (float) (i + 1 - 3));

    // Linear mode ends where the sum of its steps ends.
    Line b (FracDelay::modeLinear, 16, 0.0f);
    b->rampLength = 6;
    b->setDelay (b.get(), 3.0f);
    run (b.get(), ramp);
    float sum = 0.0f;
    for (int i = 0; i < 6; ++i)
        sum += 0.5f;
    EXPECT_EQ (b->delay, sum);

    // Every mode: one block, in place, equals sample-by-sample ticks, glides included.
    for (int32_t mode : { FracDelay::modeInteger, FracDelay::modeLinear, FracDelay::modeCubic })
    {
        SCOPED_TRACE (mode);
        Line blocks (mode, 40, 1.3f), ticks (mode, 40, 1.3f);
        std::vector<float> x (300);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (float) std::sin (0.1 * (double) i) + (float) (i % 7) * 0.01f;
        std::vector<float> inPlace = x, expected (x.size());
        size_t pos = 0;
        // The lengths add up to 300 and cut the glides at different places: after 5 samples a
        // glide of 37 is unfinished when the next target is set, while a block of 100 outlasts
        // one.
        for (size_t len : { (size_t) 5, (size_t) 50, (size_t) 1, (size_t) 100, (size_t) 144 })
        {
            for (FracDelay* d : { blocks.get(), ticks.get() })
            {
                d->rampLength = 37;
                d->setDelay (d, 2.0f + (float) len * 0.2f);
            }
            // Input and output are the same buffer, so process has to read each sample before it
            // overwrites that place.
            blocks->process (blocks.get(), inPlace.data() + pos, inPlace.data() + pos, len);
            for (size_t i = pos; i < pos + len; ++i)
                expected[i] = ticks->tick (ticks.get(), x[i]);
            pos += len;
        }
        EXPECT_EQ (inPlace, expected);
    }
}

TEST (FracDelayTest, GlidingDelayIsClickFree)
{
    // A 1 kHz sine at 48 kHz whose delay glides 0 -> 30 -> 2 samples: each output step stays
    // within what the sine itself does at the pitch the glide gives.
    Line d (FracDelay::modeLinear, 40, 0.0f);
    const double w = 2.0 * M_PI * 1000.0 / 48000.0;
    std::vector<float> x (4800);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) std::sin (w * (double) i);
    std::vector<float> y;
    for (float target : { 30.0f, 2.0f })
    {
        d->rampLength = 480;
        d->setDelay (d.get(), target);
        // Both passes feed the same 2400 samples, exactly 50 periods of 48 samples, so the second
        // joins the first without a phase jump.
        std::vector<float> half (x.begin(), x.begin() + 2400);
        const auto out = run (d.get(), half);
        y.insert (y.end(), out.begin(), out.end());
    }
    // The fall from 30 to 2 raises the pitch by 28 / 480; the bound allows 30 / 480.
    const float maxSlope = (float) w * (1.0f + 30.0f / 480.0f);
    EXPECT_LT (kvtest::maxStep (y), maxSlope * 1.01f);
}

namespace
{
int altAllocs = 0, altFrees = 0;
void* countingAlloc (size_t n)
{
    ++altAllocs;
    return std::malloc (n);
}
void countingFree (void* p)
{
    ++altFrees;
    std::free (p);
}
} // namespace

TEST (FracDelayTest, FlagPicksTheSecondHookTripleForTheRing)
{
    // The hooks stay in place until the inner scope has destroyed both lines, so the ring is freed
    // through the pair that allocated it. The line without the flag must leave both counters
    // alone.
    fracDelaySetAltHooks (countingAlloc, countingFree);
    {
        Line d (FracDelay::modeLinear | FracDelay::flagAltHooks, 8, 0.0f);
        Line plain (FracDelay::modeLinear, 8, 0.0f);
    }
    fracDelaySetAltHooks (nullptr, nullptr);
    EXPECT_EQ (altAllocs, 1);
    EXPECT_EQ (altFrees, 1);
}
