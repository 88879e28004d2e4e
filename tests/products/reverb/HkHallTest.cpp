// The hall: its impulse response against a plain network of its stages, its tank layout at
// the usual rates and sizes, the parameter derivations, and size changes while audio runs
// and while stopped.

#include "HkHall.h"
#include "HkPlainHallNetwork.h"
#include "HkTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace hktest;

namespace
{
std::unique_ptr<HkHall48> makeHall (float rate)
{
    if (rate <= 48000.0f)
        return std::make_unique<HkHall48> (rate, nullptr);
    return std::make_unique<HkHall192> (rate, nullptr);
}

TEST (HkHallTest, AtRestTheTankIsThePlainNetworkOfItsStages)
{
    // Modulation depth 0 and flat damping leave the hall time-invariant: its impulse response
    // is that of the plain network of its layout, at any rate and size.
    struct Case
    {
        float rate, size, decay, loopGain;
    };
    const std::vector<Case> cases {
        { 44100.0f, 1.0f, 2.5f, 0.4f + 0.1f * 0.02f / 0.65f },      // the table at 2.5 s
        { 48000.0f, 0.8f, 2.5f, 0.4f + 0.1f * 0.645f / 0.65f },     // 3.125 s at size 1
        { 96000.0f, 1.3f, 10.0f, 0.8f + 0.05f * (10.0f / 1.3f - 7.0f) / 6.0f }, // 7.69 s at size 1
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, size " << c.size);
        auto hall = makeHall (c.rate);
        hall->size.setPending (c.size);
        hall->decay.setPending (c.decay);
        hall->modDepth.setPending (0.0f);
        run (*hall, Stereo (1)); // not running yet: everything lands at once
        ASSERT_NEAR (hall->getLoopGainValue(), c.loopGain, 1e-5f);

        const size_t n = (size_t) (1.2 * c.rate);
        const Stereo out = run (*hall, impulse (n, 1.0f, 0.5f));
        PlainHallNetwork ref (c.rate, c.size, { c.loopGain });
        float worst = 0.0f, largest = 0.0f;
        for (size_t i = 0; i < n; ++i)
        {
            float l = 0.0f, r = 0.0f;
            ref.process (i == 0 ? 1.0f : 0.0f, i == 0 ? 0.5f : 0.0f, l, r);
            worst = std::max ({ worst, std::abs (out.l[i] - l), std::abs (out.r[i] - r) });
            largest = std::max ({ largest, std::abs (l), std::abs (r) });
        }
        EXPECT_GT (largest, 0.5f);
        EXPECT_LT (worst, 1e-5f * largest);
    }
}

TEST (HkHallTest, LayoutAtTheUsualRates)
{
    struct Case
    {
        float rate;
        int32_t e, h, endA, endB, bufferSize;
    };
    // e = 1 + trunc(16999.5 a), h = trunc(44 a), ends 11332 x and e + 12870 x.
    const std::vector<Case> cases {
        { 44100.0f, 17000, 44, 11332, 29870, 65536 },
        { 48000.0f, 18503, 47, 12334, 32511, 65536 },
        { 96000.0f, 37006, 95, 24668, 65022, 262144 },
    };
    for (const Case& c : cases)
    {
        auto hall = makeHall (c.rate);
        EXPECT_EQ (hall->getPathBBase(), c.e) << c.rate;
        EXPECT_EQ (hall->getHeadroom(), c.h) << c.rate;
        EXPECT_EQ (hall->getPath (0).end, c.endA) << c.rate;
        EXPECT_EQ (hall->getPath (1).end, c.endB) << c.rate;
        EXPECT_EQ (hall->getBufferSize(), c.bufferSize) << c.rate;
        EXPECT_EQ (hall->getPath (0).mod1W, hall->getPath (0).mod1R + c.h + 1);
    }
}

TEST (HkHallTest, LargestSizeStaysInsideBothRegionsAndTheBuffer)
{
    // Path A ends below e; path B ends at most e + trunc(19305 a).
    struct Case
    {
        float rate;
        int32_t lastB;
    };
    for (const Case& c : { Case { 44100.0f, 36305 }, Case { 48000.0f, 39515 }, Case { 192000.0f, 158060 } })
    {
        auto hall = makeHall (c.rate);
        hall->size.setPending (1.5f);
        Stereo silence (64);
        run (*hall, silence);
        EXPECT_EQ (hall->scale.value, 1.5f);
        EXPECT_LT (hall->getPath (0).end, hall->getPathBBase()) << c.rate;
        EXPECT_LE (hall->getPath (1).end, c.lastB) << c.rate;
        EXPECT_LT (hall->getPath (1).end + hall->getHeadroom(), hall->getBufferSize()) << c.rate;
    }
}

TEST (HkHallTest, ParametersDeriveLoopGainDepthAndDiffusion)
{
    HkHall48 hall (44100.0f, nullptr);
    // Construction: decay 2.5 s at size 1 and the hall's own depth default 0.2 of 44 samples.
    EXPECT_NEAR (hall.getLoopGainValue(), 0.4f + 0.1f * 0.02f / 0.65f, 1e-6f);
    EXPECT_NEAR (hall.getModulationDepth(), 44.0f * 0.2f, 1e-5f);

    // Before the first block the hall is not running: everything lands at once.
    hall.decay.setPending (45.0f);
    hall.modDepth.setPending (1.0f);
    hall.modRate.setPending (3.0f);
    run (hall, Stereo (64));
    EXPECT_EQ (hall.decay.value, 45.0f) << "the hall's decay reaches 60 s";
    EXPECT_NEAR (hall.getLoopGainValue(), 0.94f + 0.02f * 12.0f / 16.0f, 1e-6f); // between 33 and 49 s
    EXPECT_EQ (hall.lfoDepth.value, 1.0f);
    EXPECT_NEAR (hall.getModulationDepth(), 44.0f, 1e-5f);
    EXPECT_EQ (hall.lfoRate.value, 3.0f);

    // While running, a change glides over 20 ms (882 samples at 44.1 kHz).
    hall.decay.setPending (2.5f);
    run (hall, Stereo (441));
    const float halfway = hall.getLoopGainValue();
    EXPECT_GT (halfway, 0.5f);
    EXPECT_LT (halfway, 0.9f);
    run (hall, Stereo (441));
    EXPECT_NEAR (hall.getLoopGainValue(), 0.403077f, 1e-5f);

    // A size change re-derives the loop gain from the decay and the new scale.
    hall.size.setPending (0.8f);
    run (hall, Stereo (44100));
    EXPECT_EQ (hall.scale.value, 0.8f);
    EXPECT_NEAR (hall.getLoopGainValue(), 0.4f + 0.1f * 0.645f / 0.65f, 1e-5f); // 3.125 s at size 1
}

TEST (HkHallTest, SizeChangeWhileRunningIsClickFreeAndRebuildsTheTail)
{
    const float rate = 48000.0f;
    HkHall48 hall (rate, nullptr);
    const size_t second = 48000;
    const Stereo input = sine (3 * second, 150.0, rate, 0.5f);
    const Stereo out = run (hall, input, { 256 }, { setAt (2 * second, hall.size, 0.7f) });

    // Through the change the output stays a sine whose level moves: no step beyond the sine's
    // own and the fades' (five old taps fall and five new ones rise, |c| adding up to 2.2 each
    // way, with the loop and allpass gains).
    for (const Floats* ch : { &out.l, &out.r })
        EXPECT_LE (stepToPeakRatio (*ch, 2 * second - 4800, 2 * second + 9600), fadeStepBound (150.0, rate, 960.0, 6.0));
    // The reverberation builds again at the new size.
    EXPECT_GT (rms (out.l, 2 * second + 24000, 3 * second), 0.3 * rms (out.l, second, 2 * second));
    EXPECT_EQ (hall.scale.value, 0.7f);
    EXPECT_EQ (hall.getPath (1).end, hall.getPathBBase() + (int32_t) (12870.0f * (0.7f * (rate / 44100.0f))));
}
} // namespace
