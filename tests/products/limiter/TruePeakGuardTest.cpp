// The last true-peak stage: what stays under the ceiling passes untouched, delayed by the
// look-ahead; what passes it between the samples is brought to it, with the gain lowered in
// time; mono and stereo detect alike; the peak kernels' fused and paired forms give the plain
// kernel's results bit for bit.

#include "TruePeakGuard.h"

#include "LimiterTestSupport.h"
#include "PeakKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace lmtest;

/** The guard over the channels in blocks that repeat the given sizes, held at ceiling. */
Channels runGuard (TruePeakGuard& g, Channels x, float ceiling, const std::vector<size_t>& blocks = { 256 })
{
    size_t pos = 0;
    for (size_t b = 0; pos < x[0].size(); ++b)
    {
        const size_t n = std::min (blocks[b % blocks.size()], x[0].size() - pos);
        float* ptr[2] = {};
        for (size_t c = 0; c < x.size(); ++c)
            ptr[c] = x[c].data() + pos;
        g.process (ptr, n, ceiling);
        pos += n;
    }
    return x;
}

struct Guard
{
    TruePeakGuard g {};
    Guard (float rate, int channels, bool on = true)
    {
        EXPECT_TRUE (g.init (rate, channels, 256));
        g.setActive (on, false);
    }
    ~Guard() { g.free(); }
};

TEST (TruePeakGuardTest, WhatStaysUnderTheCeilingPassesDelayedByTheLookAhead)
{
    const Channels x { noise (20000, 0.3, 1), noise (20000, 0.3, 2) }; // true peak under 0.6
    for (bool on : { true, false })
    {
        SCOPED_TRACE (on);
        Guard guard (48000.0f, 2, on);
        const Channels y = runGuard (guard.g, x, 0.9f, { 256, 31, 1 });
        const size_t d = on ? (size_t) TruePeakGuard::lookahead : 0;
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < x[c].size(); ++i)
                ASSERT_EQ (y[c][i], i < d ? 0.0f : x[c][i - d]) << c << " " << i;
    }
    EXPECT_EQ (TruePeakGuard::lookahead, 63);
}

TEST (TruePeakGuardTest, InterSamplePeaksAreBroughtToTheCeiling)
{
    // A sine at a quarter of the rate, 45 degrees off its samples: the samples sit at 0.71 of
    // its peak, 3 dB under, and the peak is 1 dB over the ceiling. The guard settles on the
    // gain that brings the peak (as its longest interpolator reads it) to the ceiling less its
    // margin: the samples end 1 dB + 3 dB under.
    constexpr double rate = 48000.0;
    const float ceiling = (float) std::pow (10.0, -1.0 / 20.0);
    const Floats s = sine (12000, rate / 4.0, rate, 1.0, pi / 4.0);
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        Guard guard ((float) rate, channels);
        const Channels y = runGuard (guard.g, Channels ((size_t) channels, s), ceiling);
        const double tp = truePeak8x (y[0], 4000);
        EXPECT_LE (toDb (tp), -1.0);
        EXPECT_GE (toDb (tp), -1.0 - TruePeakGuard::marginDb - 0.01);
        EXPECT_NEAR (toDb (samplePeak (y[0], 4000)), -1.0 - 3.01, 0.03);
    }
}

TEST (TruePeakGuardTest, AClickIsMetInTimeAndLeftBehind)
{
    // A probe of 0.01 shows the gain on every sample. A click of 2 at sample 3000 needs the
    // gain under ceiling / 2 there: it falls over the ramp before it, which the look-ahead
    // holds, and is back at 1 within the release time after it.
    constexpr size_t at = 3000;
    const float ceiling = 0.5f;
    Floats x (8000, 0.01f);
    x[at] = 2.0f;
    Guard guard (48000.0f, 1);
    const Floats y = runGuard (guard.g, { x }, ceiling)[0];
    const size_t d = TruePeakGuard::lookahead;
    EXPECT_LE (samplePeak (y), ceiling);
    EXPECT_LE (truePeak8x (y), ceiling * 1.0001);
    EXPECT_NEAR (y[at + d], ceiling * std::pow (10.0, -TruePeakGuard::marginDb / 20.0), 1e-3);
    // Untouched until the ramp that ends on the interval before the click.
    for (size_t i = 0; i + TruePeakGuard::rampLength + 1 < at; ++i)
        ASSERT_EQ (y[i + d], 0.01f) << i;
    EXPECT_LT (y[at - TruePeakGuard::rampLength + 1 + d], 0.01f);
    // Then the gain recovers: within 1e-3 of 1 ten release times later.
    const size_t tenReleases = (size_t) (10.0 * TruePeakGuard::releaseMs * 48.0);
    EXPECT_NEAR (y[at + d + TruePeakGuard::rampLength + tenReleases] / 0.01, 1.0, 1e-3);
}

TEST (TruePeakGuardTest, StereoDetectsAsMonoDoes)
{
    // The paired kernel on two equal channels gives the plain kernel's levels: the same gains.
    const Floats x = noise (30000, 1.2, 5);
    Guard mono (44100.0f, 1), stereo (44100.0f, 2);
    const Floats m = runGuard (mono.g, { x }, 0.8f, { 256, 7 })[0];
    const Channels s = runGuard (stereo.g, { x, x }, 0.8f, { 256, 7 });
    EXPECT_EQ (m, s[0]);
    EXPECT_EQ (m, s[1]);
    EXPECT_LT (mono.g.smallestGain, 0.9f) << "the noise was limited";
}

TEST (PeakKernelsTest, FusedAndPairedFormsGiveThePlainKernelsResults)
{
    // Three sets of random taps on windows of 48, as the guard uses them, against the plain
    // kernel one set and one window at a time; and the plain kernel against a double sum.
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    const int rows[] = { 48, 24, 12 }, offsets[] = { 0, 12, 18 };
    std::vector<float> taps[3], paired[3];
    for (int i = 0; i < 3; ++i)
    {
        taps[i].resize ((size_t) rows[i] * peakKernelLanes);
        for (float& t : taps[i])
            t = u (rng);
        paired[i].resize ((size_t) rows[i] * pairedKernelLanes);
        for (int b = 0; b < rows[i]; ++b)
            for (int p = 0; p < pairedKernelLanes; ++p)
                paired[i][(size_t) (b * pairedKernelLanes + p)] =
                    taps[i][(size_t) (b * peakKernelLanes + p % peakKernelLanes)];
    }
    alignas (64) float pairedWindow[48 * pairedKernelLanes];
    std::vector<float> w0 (48), w1 (48);
    for (int trial = 0; trial < 200; ++trial)
    {
        for (int b = 0; b < 48; ++b)
        {
            w0[(size_t) b] = u (rng);
            w1[(size_t) b] = u (rng);
            storePairedSample (pairedWindow + b * pairedKernelLanes, w0[(size_t) b], w1[(size_t) b]);
        }
        float plain = 0.0f;
        double reference = 0.0;
        PeakPointSet sets[3], pairedSets[3];
        for (int i = 0; i < 3; ++i)
        {
            sets[i] = { taps[i].data(), offsets[i], rows[i] };
            pairedSets[i] = { paired[i].data(), offsets[i], rows[i] };
            for (const std::vector<float>* w : { &w0, &w1 })
            {
                plain = std::max (plain, peakOfPoints (taps[i].data(), w->data() + offsets[i], rows[i]));
                for (int p = 0; p < peakKernelLanes; ++p)
                {
                    double sum = 0.0;
                    for (int b = 0; b < rows[i]; ++b)
                        sum += (double) taps[i][(size_t) (b * peakKernelLanes + p)] * (*w)[(size_t) (b + offsets[i])];
                    reference = std::max (reference, std::abs (sum));
                }
            }
        }
        const float* windows[2] = { w0.data(), w1.data() };
        ASSERT_EQ (peakOfPointSets (sets, 3, windows, 2), plain) << trial;
        ASSERT_EQ (peakOfPointSetsPaired (pairedSets, 3, pairedWindow), plain) << trial;
        ASSERT_NEAR (plain, reference, 1e-5 * reference) << trial;
    }
}
} // namespace
