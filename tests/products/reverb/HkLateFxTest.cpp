// The late-reverb manager: the algorithm variants by rate, the defaults it hands the hall, the
// forwarding of parameters by name, and the hall/plate switch while stopped and while running.

#include "HkHall.h"
#include "HkLateFx.h"
#include "HkPlate.h"
#include "HkTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace hktest;

namespace
{
TEST (HkLateFxTest, VariantsAndBufferFollowTheRate)
{
    struct Case
    {
        float rate;
        const char* hallName;
        int32_t bufferSize;
        uint64_t ramp;
    };
    const Case cases[] {
        { 44100.0f, "HkHall48", 65536, 176 },
        { 48000.0f, "HkHall48", 65536, 192 },
        { 48001.0f, "HkHall192", 262144, 192 },
        { 96000.0f, "HkHall192", 262144, 384 },
        { 192000.0f, "HkHall192", 262144, 768 },
    };
    for (const Case& c : cases)
    {
        HkLateFx late (c.rate);
        EXPECT_STREQ (late.getHall()->getName(), c.hallName) << c.rate;
        EXPECT_EQ (late.getBufferSize(), c.bufferSize);
        EXPECT_EQ (late.getHall()->getBuffer(), late.getPlate()->getBuffer()) << "one shared buffer";
        EXPECT_EQ (late.getRampLength(), c.ramp);
        EXPECT_EQ (late.getInterpLength(), c.ramp);
    }
}

TEST (HkLateFxTest, HallStartsWithTheTenDefaultsAndParametersAreForwardedByName)
{
    HkLateFx late (48000.0f);
    ASSERT_EQ (late.getCurrentAlgorithm(), late.getHall());
    run (late, Stereo (64));
    auto* hall = static_cast<HkHall48*> (late.getHall());
    struct Value
    {
        const char* name;
        float v;
    };
    const Value defaults[] { { "decay", 2.5f },    { "size", 1.0f },      { "loFreq", 200.0f },
                             { "loScale", 1.0f },  { "midScale", 1.0f },  { "hiFreq", 2000.0f },
                             { "hiScale", 1.0f },  { "diffusion", 0.5f }, { "modRate", 1.0f },
                             { "modDepth", 7.0f / 11.0f } };
    for (const Value& d : defaults)
        EXPECT_EQ (hall->findParam (d.name)->value, d.v) << d.name;
    EXPECT_NEAR (hall->lfoDepth.value, 7.0f / 11.0f, 1e-7f) << "modDepth carried into the hall's own record";

    late.hiScale.setPending (0.5f);
    late.loFreq.setPending (300.0f);
    run (late, Stereo (64));
    EXPECT_EQ (hall->loFreq.value, 300.0f);
    // The loFreq change started the hall's 20 ms damping glide; hiScale waits for its end.
    EXPECT_EQ (hall->hiScale.value, 1.0f);
    run (late, Stereo (960));
    run (late, Stereo (64)); // the hall takes waiting values at the start of its next block
    EXPECT_EQ (hall->hiScale.value, 0.5f);
    EXPECT_EQ (hall->loFreq.value, 300.0f);
}

TEST (HkLateFxTest, DecayIsClampedByTheReceivingAlgorithm)
{
    HkLateFx late (44100.0f);
    late.type.setPending (1.0f);
    late.decay.setPending (45.0f);
    run (late, Stereo (64));
    ASSERT_EQ (late.getCurrentAlgorithm(), late.getPlate());
    EXPECT_EQ (late.decay.value, 45.0f);
    EXPECT_EQ (late.getPlate()->decay.value, 30.0f);

    late.type.setPending (0.0f);
    run (late, Stereo (4410));
    ASSERT_EQ (late.getCurrentAlgorithm(), late.getHall());
    EXPECT_EQ (late.getHall()->decay.value, 45.0f);
}

TEST (HkLateFxTest, SwitchBeforeTheFirstBlockIsImmediate)
{
    HkLateFx late (48000.0f);
    late.type.setPending (1.0f);
    const Stereo out = run (late, impulse (4800));
    EXPECT_EQ (late.getCurrentAlgorithm(), late.getPlate());
    EXPECT_TRUE (late.isIdle());
    // No pass-through of the input: the plate's first output comes later than sample 0.
    EXPECT_EQ (out.l[0], 0.0f);
    EXPECT_EQ (out.r[0], 0.0f);
}

TEST (HkLateFxTest, SwitchWhileRunningFadesTheOldTailAndStartsEmpty)
{
    const float rate = 48000.0f;
    const size_t ramp = 192;
    // To the plate, and to 0.5, which truncates to the hall that already runs: still a switch.
    for (float target : { 1.0f, 0.5f })
    {
        HkLateFx late (rate);
        Stereo input = noise (24000, 0.5f);
        input.l.resize (48000, 0.0f);
        input.r.resize (48000, 0.0f);
        const size_t at = 36000; // the tail is still loud, the input silent
        const Stereo out = run (late, input, { 256 }, { setAt (at, late.type, target) });

        // 4 ms of fade, then silence from an algorithm that starts from an empty buffer.
        EXPECT_GT (rms (out.l, at - 1000, at), 1e-3);
        EXPECT_LT (peak (out.l, at + ramp, at + ramp + 2000), 1e-30f) << target;
        EXPECT_LT (peak (out.r, at + ramp, at + ramp + 2000), 1e-30f) << target;
        // The fade falls linearly: no sample of it exceeds the tail level before.
        EXPECT_LE (peak (out.l, at, at + ramp), 1.2f * peak (out.l, at - 2000, at));
        EXPECT_EQ (late.getCurrentAlgorithm(), target == 1.0f ? (HkLateClassFx*) late.getPlate() : late.getHall());
    }
}

TEST (HkLateFxTest, ChangesDuringASwitchWaitAndReachTheNewAlgorithm)
{
    HkLateFx late (48000.0f);
    run (late, Stereo (256));
    late.type.setPending (1.0f);
    run (late, Stereo (10)); // the fade-out has started
    late.loFreq.setPending (400.0f);
    run (late, Stereo (100));
    EXPECT_EQ (late.loFreq.value, 200.0f) << "held while the manager fades";
    run (late, Stereo (600));
    EXPECT_EQ (late.loFreq.value, 400.0f);
    EXPECT_EQ (late.getPlate()->loFreq.value, 400.0f);
}

TEST (HkLateFxTest, SwitchWhileASineRunsIsClickFree)
{
    const float rate = 48000.0f;
    const size_t second = 48000;
    HkLateFx late (rate);
    const Stereo out = run (late, sine (3 * second, 150.0, rate, 0.5f), { 256 },
                            { setAt (2 * second, late.type, 1.0f) });
    for (const Floats* ch : { &out.l, &out.r })
        EXPECT_LE (stepToPeakRatio (*ch, 2 * second - 4800, 2 * second + 9600), fadeStepBound (150.0, rate, 192.0));
}
} // namespace
