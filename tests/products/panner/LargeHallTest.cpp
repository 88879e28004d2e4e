#include "LargeHall.h"

#include "BiquadDesign.h"
#include "Sv7TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
/** Runs the hall over stereo input in blocks; returns {left, right}. */
std::pair<std::vector<float>, std::vector<float>> run (LargeHall& hall, const std::vector<float>& left,
                                                       const std::vector<float>& right, size_t block = 512)
{
    std::vector<float> outL (left.size()), outR (left.size());
    for (size_t i = 0; i < left.size(); i += block)
    {
        const size_t n = std::min (block, left.size() - i);
        float* in[2] = { const_cast<float*> (left.data()) + i, const_cast<float*> (right.data()) + i };
        float* out[2] = { outL.data() + i, outR.data() + i };
        hall.processBlock (in, out, n);
    }
    return { outL, outR };
}

/** T60 of an impulse response from its Schroeder backward integral, fitted over -5 .. -25 dB. */
double schroederT60 (const std::vector<float>& h, double rate)
{
    std::vector<double> energy (h.size());
    double sum = 0.0;
    for (size_t i = h.size(); i-- > 0;)
    {
        sum += (double) h[i] * h[i];
        energy[i] = sum;
    }
    const double total = energy[0];
    size_t a = 0, b = 0;
    for (size_t i = 0; i < h.size(); ++i)
    {
        const double db = 10.0 * std::log10 (energy[i] / total);
        if (a == 0 && db <= -5.0)
            a = i;
        if (db <= -25.0)
        {
            b = i;
            break;
        }
    }
    if (a == 0 || b == 0)
        return 0.0;
    return 60.0 / 20.0 * (double) (b - a) / rate;
}
} // namespace

TEST (LargeHallTest, GeometryFollowsTheRate)
{
    struct Case
    {
        float rate;
        int32_t e1, e2, c, modDepth, block, ramp;
    };
    for (auto c : { Case { 44100, 17000, 36306, 112918, 112, 126, 1323 }, Case { 48000, 18503, 39516, 111313, 121, 137, 1440 } })
    {
        LargeHall hall (c.rate);
        EXPECT_EQ (hall.getRegionEnd1(), c.e1);
        EXPECT_EQ (hall.getRegionEnd2(), c.e2);
        EXPECT_EQ (hall.getPredelayLength(), c.c);
        EXPECT_EQ (hall.getModDepth(), c.modDepth);
        EXPECT_EQ (hall.getControlBlockLength(), (uint64_t) c.block);
        EXPECT_EQ (hall.getInterpLength(), (uint64_t) c.ramp);
    }
    LargeHall hall (44100.0f);
    EXPECT_EQ (hall.getTankOffset (LargeHall::nodeFeedbackFromHalf1), 11332);
    EXPECT_EQ (hall.getTankOffset (LargeHall::nodeFeedbackFromHalf2), 17000 + 12870);

    // The longest predelay fits its line at every rate up to 192 kHz.
    LargeHall fast (192000.0f);
    fast.predelay.setPending (0.25f);
    std::vector<float> z (16, 0.0f);
    run (fast, z, z);
    EXPECT_EQ (fast.getPredelayOffset (3) - fast.getPredelayOffset (2), 48000);
    EXPECT_EQ (fast.getPredelayLength(), 52040);
}

TEST (LargeHallTest, ParametersGiveTheirCoefficients)
{
    LargeHall hall (48000.0f);
    // A new hall: feedback from the 2.5 s reverb time (not the 0.7 default), shelf flat.
    EXPECT_FLOAT_EQ (hall.getFeedback(), 0.4030769f);
    EXPECT_EQ (hall.lsHeight.value, 0.0f);
    EXPECT_FLOAT_EQ (hall.getDampingPole(), (float) onePoleCoef (48000.0f, 4200.0f));
    EXPECT_FLOAT_EQ (hall.getBandwidthPole(), (float) onePoleCoef (48000.0f, 6700.0f));
    EXPECT_EQ (hall.getInputGain(), 1.0f);
    EXPECT_EQ (hall.getOutputGain(), 1.0f);
    EXPECT_EQ (hall.getMix(), 0.5f);

    struct Case
    {
        float reverbTime, scale, feedback;
    };
    for (auto c : { Case { 7.0f, 1.0f, 0.8f }, Case { 1.0f, 1.0f, 0.01f }, Case { 1.08f, 1.0f, 0.01f }, Case { 60.0f, 0.5f, 0.9838775f } })
    {
        LargeHall h (48000.0f);
        h.scaleCtl.setPending (c.scale - 0.5f);
        h.reverbTime.setPending (c.reverbTime);
        std::vector<float> z (16, 0.0f);
        run (h, z, z);
        EXPECT_NEAR (h.getFeedback(), c.feedback, 1e-6f) << c.reverbTime << " " << c.scale;
    }

    // A low-frequency reverb-time factor of 2 raises the feedback shelf by the table's ratio.
    LargeHall shelf (48000.0f);
    shelf.lfRTScale.setPending (2.0f);
    std::vector<float> z (16, 0.0f);
    run (shelf, z, z);
    EXPECT_NEAR (shelf.lsHeight.value, 20.0 * std::log10 (0.6438272 / 0.4030769), 1e-4);
    shelf.lfRTScale.setPending (1.0f);
    run (shelf, z, z);
    EXPECT_EQ (shelf.lsHeight.value, 0.0f);

    // 20 kHz means no damping at any rate; values above the range are clamped to it.
    for (float rate : { 44100.0f, 96000.0f })
    {
        LargeHall h (rate);
        h.dampingFreq.setPending (30000.0f);
        run (h, z, z);
        EXPECT_EQ (h.dampingFreq.value, 20000.0f);
        EXPECT_EQ (h.getDampingPole(), 0.0f);
    }

    // Size: 0.5 + the control; an unchanged size changes nothing.
    LargeHall size (48000.0f);
    size.scaleCtl.setPending (0.2f);
    run (size, z, z);
    EXPECT_FLOAT_EQ (size.scale.value, 0.7f);
    EXPECT_EQ (size.getTankOffset (1), (int32_t) (0.7f * (48000.0f / 44100.0f) * 245.0f));
}

TEST (LargeHallTest, FirstEchoArrivesThroughBothAllpassesDirectPaths)
{
    // 44.1 kHz, mix 1, predelay 0: an impulse of height h on the right input reaches the right
    // output 17 samples later as w0 * kI1 * kI2 * (1 - pB) * gIn * h (the epsilon offset taken out
    // by subtracting a silent run).
    LargeHall hall (44100.0f), silent (44100.0f);
    for (LargeHall* h : { &hall, &silent })
        h->fxMix.setPending (1.0f);
    std::vector<float> zero (64, 0.0f), impulse (64, 0.0f);
    impulse[0] = 0.5f;
    const auto [l, r] = run (hall, zero, impulse);
    const auto [l0, r0] = run (silent, zero, zero);
    const float pB = (float) onePoleCoef (44100.0f, 6700.0f);
    for (int i = 0; i < 17; ++i)
        EXPECT_NEAR (r[(size_t) i] - r0[(size_t) i], 0.0f, 1e-12f) << i;
    EXPECT_NEAR (r[17] - r0[17], 0.875f * 0.375f * 0.3125f * (1.0f - pB) * 1.0f * 0.5f, 1e-7f);
    EXPECT_EQ (hall.getBase(), LargeHall::bufferLength - 64);
}

TEST (LargeHallTest, DecayFollowsTheReverbTime)
{
    // T60 from the Schroeder integral of the impulse response with the damping open: it grows
    // with the reverb time and stays within a quarter of it over the useful range.
    const float rate = 48000.0f;
    double previous = 0.0;
    for (float rt : { 1.5f, 2.5f, 4.0f, 8.0f })
    {
        LargeHall hall (rate);
        hall.fxMix.setPending (1.0f);
        hall.dampingFreq.setPending (20000.0f);
        hall.bandwidthFreq.setPending (20000.0f);
        hall.reverbTime.setPending (rt);
        const size_t n = (size_t) (rate * rt * 1.5f);
        std::vector<float> x (n, 0.0f);
        x[0] = 1.0f;
        const auto [l, r] = run (hall, x, x, 4096);
        std::vector<float> mono (n);
        for (size_t i = 0; i < n; ++i)
            mono[i] = l[i] + r[i];
        const double t60 = schroederT60 (mono, rate);
        std::printf ("[ figures  ] reverb time %.1f s: measured T60 %.2f s\n", (double) rt, t60);
        EXPECT_GT (t60, previous);
        EXPECT_NEAR (t60, rt, rt / 4.0);
        previous = t60;
    }
}

TEST (LargeHallTest, BypassLeavesTheDryInputAfterItsRamp)
{
    LargeHall hall (48000.0f);
    hall.fxMix.setPending (1.0f);
    hall.gain.setPending (-6.0f);
    std::vector<float> noise (48000);
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> uni (-0.5f, 0.5f);
    for (float& v : noise)
        v = uni (rng);
    run (hall, noise, noise);
    hall.bypass.setPending (1.0f);
    const auto [l, r] = run (hall, noise, noise);
    const float g = (float) std::pow (10.0, -6.0 / 20.0);
    for (size_t i = 1440; i < noise.size(); ++i) // after the 30 ms ramp
    {
        ASSERT_NEAR (l[i], g * noise[i], 1e-6f) << i;
        ASSERT_NEAR (r[i], g * noise[i], 1e-6f) << i;
    }
}

TEST (LargeHallTest, PredelayAndSizeChangeWithoutJumps)
{
    // While streaming, the predelay offsets move only while the input is faded out, and a size
    // change moves the tank only while its allpasses and feedback are faded out; the output of
    // a steady tone stays free of steps beyond what the tone allows.
    const float rate = 48000.0f;
    LargeHall hall (rate);
    hall.fxMix.setPending (1.0f);
    const double w = 2.0 * M_PI * 220.0 / rate;
    std::vector<float> tone (4800);
    size_t t = 0;
    auto next = [&] {
        for (auto& v : tone)
            v = 0.3f * (float) std::sin (w * (double) t++);
    };
    std::vector<float> out;
    float peak = 0.0f;
    for (int block = 0; block < 60; ++block)
    {
        if (block == 20)
            hall.predelay.setPending (0.2f);
        if (block == 40)
            hall.scaleCtl.setPending (0.9f);
        next();
        const int32_t pdBefore = hall.getPredelayOffset (3);
        for (size_t i = 0; i < tone.size(); i += 48)
        {
            std::vector<float> piece (tone.begin() + (long) i, tone.begin() + (long) i + 48);
            const int32_t before = hall.getPredelayOffset (3);
            const auto [l, r] = run (hall, piece, piece, 48);
            if (hall.getPredelayOffset (3) != before)
            {
                // The taps moved while the input was silent; the fade-in after them has had at
                // most this piece's 48 samples of its 1440.
                EXPECT_LE (hall.getInputGain(), 48.0f / 1440.0f + 1e-6f);
            }
            out.insert (out.end(), l.begin(), l.end());
        }
        (void) pdBefore;
    }
    for (float v : out)
        peak = std::max (peak, std::fabs (v));
    std::vector<float> steps (out.begin() + 4800, out.end());
    float maxStep = 0.0f;
    for (size_t i = 1; i < steps.size(); ++i)
        maxStep = std::max (maxStep, std::fabs (steps[i] - steps[i - 1]));
    EXPECT_LT (maxStep, peak * (float) w * 3.0f);
    EXPECT_FLOAT_EQ (hall.scale.value, 1.4f);
}

TEST (LargeHallTest, LongestDecayStaysBoundedAndModulationIsSmooth)
{
    // 60 s of noise at the longest reverb time: the output stays finite and bounded (a stable
    // tank, however long it rings). Then a 500 Hz tone: the modulated delays move once per
    // control block, interpolated between samples, so next to the tone (and its slow chorus)
    // there is no broadband zipper.
    const float rate = 48000.0f;
    LargeHall hall (rate);
    hall.fxMix.setPending (1.0f);
    hall.reverbTime.setPending (60.0f);
    std::mt19937 rng (9);
    std::uniform_real_distribution<float> uni (-1.0f, 1.0f);
    std::vector<float> noise (48000);
    float peak = 0.0f;
    for (int second = 0; second < 60; ++second)
    {
        for (float& v : noise)
            v = uni (rng);
        const auto [l, r] = run (hall, noise, noise, 1024);
        for (size_t i = 0; i < noise.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i]));
            peak = std::max ({ peak, std::fabs (l[i]), std::fabs (r[i]) });
        }
    }
    EXPECT_LT (peak, 20.0f);
    std::printf ("[ figures  ] 60 s of full-scale noise at 60 s reverb time: output peak %.2f\n", (double) peak);

    // A 500 Hz tone through the tank with the delays modulated at the default rate and with the
    // modulation stopped: stepping the modulated delays once per control block would add
    // broadband zipper noise, so the energy above 4 kHz (in three bands) may not exceed the
    // unmodulated tank's by more than 1 dB.
    auto highBands = [rate] (float lfoRate) {
        LargeHall tone (rate);
        tone.fxMix.setPending (1.0f);
        tone.lfoRate.setPending (lfoRate);
        tone.dampingFreq.setPending (20000.0f);
        tone.bandwidthFreq.setPending (20000.0f);
        const size_t n = 1 << 16;
        std::vector<float> x (n);
        for (size_t i = 0; i < n; ++i)
            x[i] = (float) std::sin (2.0 * M_PI * 500.0 * (double) i / rate);
        run (tone, x, x);
        const auto [l, r] = run (tone, x, x);
        std::vector<float> seg (l.begin() + 20000, l.begin() + 20000 + 16384);
        for (size_t i = 0; i < seg.size(); ++i)
            seg[i] *= (float) (0.5 - 0.5 * std::cos (2.0 * M_PI * (double) i / 16384.0));
        std::vector<double> bands (3, 0.0);
        for (int k = 1; k < 8192; ++k)
        {
            const double f = (double) k * rate / 16384.0;
            if (f < 4000.0)
                continue;
            const double m = sv7test::magnitudeAt (seg.data(), 16384, f, rate);
            bands[f < 8000.0 ? 0 : (f < 16000.0 ? 1 : 2)] += m * m;
        }
        return bands;
    };
    const auto still = highBands (0.0f), moving = highBands (0.125f);
    for (size_t b = 0; b < 3; ++b)
        EXPECT_LT (10.0 * std::log10 (moving[b] / still[b]), 1.0) << b;
}

TEST (LargeHallTest, AfterAResetTheTankPlaysAsANewOne)
{
    // A host's stop and start resets the hall; a steady tone's level in the tank depends on the
    // modulation's phase, so anything left running (write position, modulators, dither sign)
    // would make each bounce of the same audio sound different.
    const float rate = 48000.0f;
    const size_t n = 48000;
    std::vector<float> x (n);
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-0.1f, 0.1f);
    for (size_t i = 0; i < n; ++i)
        x[i] = 0.5f * (float) std::sin (2.0 * 3.141592653589793 * 220.0 * (double) i / rate) + noise (rng);
    LargeHall fresh (rate), used (rate);
    for (LargeHall* h : { &fresh, &used })
    {
        h->fxMix.setPending (1.0f);
        h->reverbTime.setPending (2.0f);
    }
    const auto first = run (fresh, x, x);
    run (used, x, x);
    used.reset();
    const auto again = run (used, x, x);
    EXPECT_EQ (again.first, first.first);
    EXPECT_EQ (again.second, first.second);
}
