// Reverberation time of the late reverb measured from its impulse response (octave bands,
// backward integration, T30), the damping controls, and a bounded tank at the longest decay.

#include "HkLateFx.h"
#include "HkTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace hktest;

namespace
{
struct Settings
{
    float type, decay;
    float loScale = 1.0f, midScale = 1.0f, hiScale = 1.0f;
    float size = 1.0f;
};

/** The left output's impulse response with the factory default's modulation depth. */
Floats impulseResponse (float rate, const Settings& s, double seconds)
{
    HkLateFx late (rate);
    late.type.setPending (s.type);
    late.decay.setPending (s.decay);
    late.size.setPending (s.size);
    late.loScale.setPending (s.loScale);
    late.midScale.setPending (s.midScale);
    late.hiScale.setPending (s.hiScale);
    late.modDepth.setPending (0.2f);
    return run (late, impulse ((size_t) (seconds * rate))).l;
}

double midT30 (const Floats& ir, float rate)
{
    return 0.5 * (t30 (octaveBand (ir, rate, 500.0), rate) + t30 (octaveBand (ir, rate, 1000.0), rate));
}

TEST (HkDecayTest, MidBandT30FollowsTheDecay)
{
    // Where the tanks' decay tables hold: the plate up to about 4 s (its upper table entries
    // give longer decays than they name), the hall from about 15 to 20 s (its nested allpasses
    // ring for about 1.6 s on their own, which lengthens the shorter decays).
    struct Case
    {
        float type, decay;
    };
    const std::vector<Case> cases { { 1.0f, 2.5f }, { 1.0f, 4.0f }, { 0.0f, 15.0f }, { 0.0f, 20.0f } };
    for (float rate : { 48000.0f, 96000.0f })
        for (const Case& c : cases)
        {
            const Floats ir = impulseResponse (rate, { c.type, c.decay }, 1.2 * c.decay + 1.0);
            const double t = midT30 (ir, rate);
            EXPECT_NEAR (t, c.decay, 0.1 * c.decay) << (c.type == 0 ? "hall " : "plate ") << c.decay << " s at " << rate;
        }
}

TEST (HkDecayTest, LongerDecayGivesLongerT30InEveryBand)
{
    const float rate = 48000.0f;
    for (float type : { 0.0f, 1.0f })
    {
        std::vector<double> previous (5, 0.0);
        for (float decay : { 2.5f, 5.0f, 10.0f })
        {
            const Floats ir = impulseResponse (rate, { type, decay }, 1.6 * decay + 1.0);
            int band = 0;
            for (double fc : { 250.0, 500.0, 1000.0, 2000.0, 4000.0 })
            {
                const double t = t30 (octaveBand (ir, rate, fc), rate);
                EXPECT_GT (t, 1.3 * previous[(size_t) band]) << type << " " << decay << " " << fc;
                previous[(size_t) band++] = t;
            }
        }
    }
}

TEST (HkDecayTest, DampingShortensTheDecayWhereItActs)
{
    const float rate = 48000.0f;
    for (float type : { 0.0f, 1.0f })
    {
        const Floats flat = impulseResponse (rate, { type, 5.0f }, 7.0);
        const Floats lowDamped = impulseResponse (rate, { type, 5.0f, 0.4f, 1.0f, 1.0f }, 7.0);
        const Floats highDamped = impulseResponse (rate, { type, 5.0f, 1.0f, 1.0f, 0.4f }, 7.0);
        auto band = [rate] (const Floats& ir, double fc) { return t30 (octaveBand (ir, rate, fc), rate); };

        // Below the 200 Hz corner the low scale acts, above the 2 kHz corner the high one.
        EXPECT_LT (band (lowDamped, 125.0), 0.7 * band (flat, 125.0)) << type;
        EXPECT_NEAR (band (lowDamped, 1000.0), band (flat, 1000.0), 0.1 * band (flat, 1000.0)) << type;
        EXPECT_LT (band (highDamped, 8000.0), 0.7 * band (flat, 8000.0)) << type;
        EXPECT_NEAR (band (highDamped, 500.0), band (flat, 500.0), 0.1 * band (flat, 500.0)) << type;
    }
}

TEST (HkDecayTest, TankStaysBoundedAtTheLongestDecay)
{
    // The largest loop gains: 60 s at the smallest size, every band scale at 4; a minute of noise.
    const float rate = 48000.0f;
    const size_t second = 48000;
    for (float type : { 0.0f, 1.0f })
    {
        HkLateFx late (rate);
        for (auto [p, v] : { std::pair { &late.type, type }, { &late.decay, 60.0f }, { &late.size, 0.5f },
                             { &late.loScale, 4.0f }, { &late.midScale, 4.0f }, { &late.hiScale, 4.0f } })
            p->setPending (v);
        const Stereo out = run (late, noise (60 * second, 0.25f), { 512 });
        ASSERT_TRUE (allFinite (out));
        const double early = rms (out.l, 20 * second, 30 * second);
        const double late50 = rms (out.l, 50 * second, 60 * second);
        EXPECT_LT (late50, 1.2 * early) << "the energy has settled, not growing";
        EXPECT_LT (peak (out.l, 0, out.size()), 30.0f) << type;
        EXPECT_LT (peak (out.r, 0, out.size()), 30.0f) << type;
    }
}
} // namespace
