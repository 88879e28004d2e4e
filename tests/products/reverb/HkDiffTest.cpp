// The early-reflection diffuser: its stage lengths, plain delays at diffusion 0, separate
// channels, an allpass's flat magnitude and the 30 ms glide of a diffusion change.

#include "HkDiff.h"
#include "HkTestSupport.h"

#include <gtest/gtest.h>

#include <complex>

using namespace hktest;

namespace
{
TEST (HkDiffTest, DiffusionZeroMakesBothChannelsPlainDelays)
{
    struct Case
    {
        float rate;
        int32_t l;
    };
    for (const Case& c : { Case { 44100.0f, 759 }, Case { 48000.0f, 826 }, Case { 192000.0f, 3304 } })
    {
        HkDiff diff (c.rate);
        EXPECT_EQ (diff.getStageLength(), c.l);
        diff.diffusion.setPending (0.0f);
        const Stereo out = run (diff, impulse (8192, 1.0f, 0.5f, 10), { 100, 37 });
        for (size_t i = 0; i < out.size(); ++i)
        {
            EXPECT_EQ (out.l[i], i == 10 + (size_t) c.l ? 1.0f : 0.0f) << c.rate << " " << i;
            EXPECT_EQ (out.r[i], i == 10 + (size_t) c.l ? 0.5f : 0.0f) << c.rate << " " << i;
        }
    }
}

TEST (HkDiffTest, ChannelsStayApartAndKeepTheirEnergy)
{
    for (float d : { 0.5f, 1.0f })
    {
        HkDiff diff (48000.0f);
        diff.diffusion.setPending (d);
        const Stereo left = run (diff, impulse (48000, 1.0f, 0.0f));
        EXPECT_EQ (peak (left.r, 0, left.size()), 0.0f) << "a left impulse never reaches the right output";
        // Two allpasses in series pass all the energy of an impulse (what is left after 1 s is negligible).
        double energy = 0.0;
        for (float v : left.l)
            energy += (double) v * v;
        EXPECT_NEAR (energy, 1.0, 1e-3) << d;

        HkDiff other (48000.0f);
        other.diffusion.setPending (d);
        const Stereo right = run (other, impulse (48000, 0.0f, 1.0f));
        EXPECT_EQ (peak (right.l, 0, right.size()), 0.0f);
    }
}

TEST (HkDiffTest, DiffusionChangeGlidesOver30Ms)
{
    HkDiff diff (48000.0f); // 1440-sample ramp
    EXPECT_FLOAT_EQ (diff.getG1(), 0.375f);
    EXPECT_FLOAT_EQ (diff.getG2(), 0.3125f);
    diff.diffusion.setPending (0.0f);
    run (diff, Stereo (16)); // not running yet: at once
    EXPECT_EQ (diff.getG1(), 0.0f);

    diff.diffusion.setPending (1.0f);
    run (diff, Stereo (720));
    EXPECT_NEAR (diff.getG1(), 0.375f, 1e-3f) << "halfway to 0.75";
    EXPECT_NEAR (diff.getG2(), 0.3125f, 1e-3f);
    run (diff, Stereo (720));
    EXPECT_FLOAT_EQ (diff.getG1(), 0.75f);
    EXPECT_FLOAT_EQ (diff.getG2(), 0.625f);
}
} // namespace
