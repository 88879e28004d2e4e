// The plate: its tank layout, loop gain straight from the table, the order in which the two
// position groups move on a size change, and a size change while audio runs.

#include "HkPlate.h"
#include "HkTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace hktest;

namespace
{
std::unique_ptr<HkPlate48> makePlate (float rate)
{
    if (rate <= 48000.0f)
        return std::make_unique<HkPlate48> (rate, nullptr);
    return std::make_unique<HkPlate192> (rate, nullptr);
}

TEST (HkPlateTest, LayoutAtTheUsualRates)
{
    HkPlate48 p44 (44100.0f, nullptr);
    EXPECT_EQ (p44.getT0(), 1341);
    EXPECT_EQ (p44.getT1(), 25133);
    EXPECT_EQ (p44.getHeadroom(), 88);
    EXPECT_EQ (p44.getBranch (0).end, 17202);
    EXPECT_EQ (p44.getBranch (1).end, 41438);
    const int32_t inputs[5] { 0, 210, 369, 930, 1341 };
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (p44.getInputPositions()[k], inputs[k]);
    EXPECT_EQ (p44.getBranch (0).modW, 1341 + 88 + 1);

    HkPlate48 p48 (48000.0f, nullptr);
    EXPECT_EQ (p48.getT0(), 1459);
    EXPECT_EQ (p48.getT1(), 27355);
    EXPECT_EQ (p48.getHeadroom(), 95);
    EXPECT_EQ (p48.getBufferSize(), 65536);
    HkPlate192 p96 (96000.0f, nullptr);
    EXPECT_EQ (p96.getBufferSize(), 262144);
}

TEST (HkPlateTest, LargestSizeKeepsTheBranchesApartAndInsideTheBuffer)
{
    // Branch 1 ends just before t1; branch 2 at most t1 + trunc(24457.5 a).
    struct Case
    {
        float rate;
        int32_t lastB;
    };
    for (const Case& c : { Case { 44100.0f, 49590 }, Case { 48000.0f, 53975 }, Case { 192000.0f, 215899 } })
    {
        auto plate = makePlate (c.rate);
        plate->size.setPending (1.5f);
        run (*plate, Stereo (64));
        EXPECT_LE (plate->getBranch (0).end, plate->getT1() - 1) << c.rate;
        EXPECT_LE (plate->getBranch (1).end, c.lastB) << c.rate;
        EXPECT_LT (plate->getBranch (1).end, plate->getBufferSize()) << c.rate;
    }
}

TEST (HkPlateTest, LoopGainComesFromTheTableAlone)
{
    HkPlate48 plate (44100.0f, nullptr);
    EXPECT_NEAR (plate.getLoopGainValue(), 0.3f + 0.1f * 0.39f / 0.68f, 1e-6f); // 2.5 s: 0.357353
    EXPECT_NEAR (plate.getModulationDepth(), 56.0f, 1e-4f) << "7/11 of 88 samples";

    struct Case
    {
        float decay, size, gain;
    };
    const std::vector<Case> cases {
        { 1.0f, 1.0f, 0.0f },      // below 1.07 s: no recirculation at all
        { 30.0f, 0.5f, 0.952f },   // 60 s beyond the table's 34 s
        { 45.0f, 1.0f, 0.92f + 0.032f * 8.0f / 12.0f }, // clamped to 30 s: between 22 and 34 s
    };
    for (const Case& c : cases)
    {
        HkPlate48 p (44100.0f, nullptr);
        p.decay.setPending (c.decay);
        p.size.setPending (c.size);
        run (p, Stereo (64));
        EXPECT_NEAR (p.getLoopGainValue(), c.gain, 1e-5f) << c.decay << " " << c.size;
    }
}

TEST (HkPlateTest, GrowingMovesTheBackGroupFirstShrinkingTheFront)
{
    const float rate = 48000.0f;
    const size_t ramp = 192; // 4 ms
    for (const auto& [from, to] : { std::pair { 1.0f, 1.2f }, std::pair { 1.2f, 1.0f } })
    {
        HkPlate48 plate (rate, nullptr);
        plate.size.setPending (from);
        run (plate, Stereo (1000));
        const int32_t endBefore = plate.getBranch (0).end, ap1Before = plate.getBranch (0).ap1End;

        // The decay re-derivation glides first, then the first group fades (one ramp each) and
        // moves between two ramps.
        plate.size.setPending (to);
        run (plate, Stereo (2 * ramp + 8), { 1 });
        const bool backMoved = plate.getBranch (0).end != endBefore;
        const bool frontMoved = plate.getBranch (0).ap1End != ap1Before;
        EXPECT_EQ (backMoved, to > from) << from << " -> " << to;
        EXPECT_EQ (frontMoved, to < from) << from << " -> " << to;

        run (plate, Stereo (6 * ramp), { 1 });
        EXPECT_NE (plate.getBranch (0).end, endBefore);
        EXPECT_NE (plate.getBranch (0).ap1End, ap1Before);
    }
}

TEST (HkPlateTest, SizeChangeWhileRunningIsClickFree)
{
    const float rate = 48000.0f;
    HkPlate48 plate (rate, nullptr);
    const size_t second = 48000;
    const Stereo out = run (plate, sine (3 * second, 150.0, rate, 0.5f), { 256 }, { setAt (2 * second, plate.size, 1.4f) });
    for (const Floats* ch : { &out.l, &out.r })
        EXPECT_LE (stepToPeakRatio (*ch, 2 * second - 4800, 2 * second + 9600), fadeStepBound (150.0, rate, 192.0));
    EXPECT_GT (rms (out.l, 2 * second + 24000, 3 * second), 0.3 * rms (out.l, second, 2 * second));
}
} // namespace
