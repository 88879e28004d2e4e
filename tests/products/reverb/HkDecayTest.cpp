// Reverberation time of the late reverb measured from its impulse response (octave bands,
// backward integration, T30) against "Late Decay" and against the loop theory of each tank,
// the damping controls, and a bounded tank at the longest decay.

#include "HkLateFx.h"
#include "HkPlainHallNetwork.h"
#include "HkTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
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

constexpr float defaultModDepth = 0.2f; // the factory default's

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
    late.modDepth.setPending (defaultModDepth);
    return run (late, impulse ((size_t) (seconds * rate))).l;
}

/** The loop gain per pass the decay tables give (decay in seconds at size 1, gain), linear
    between entries and held at both ends; the hall's gain is kept within 0.01 .. 0.99. */
double tableGain (float type, double decayAtSize1)
{
    struct Entry
    {
        double decay, gain;
    };
    static const Entry hall[] { { 1.08, 0.0 },  { 1.29, 0.1 }, { 1.67, 0.2 },  { 2.19, 0.3 },  { 2.48, 0.4 },  { 3.13, 0.5 },
                                { 4.29, 0.6 },  { 5.91, 0.7 }, { 7.0, 0.8 },   { 13.0, 0.85 }, { 21.0, 0.9 },  { 25.0, 0.92 },
                                { 33.0, 0.94 }, { 49.0, 0.96 }, { 60.0, 0.97 }, { 82.0, 0.98 }, { 180.0, 0.99 } };
    static const Entry plate[] { { 1.07, 0.0 }, { 1.57, 0.2 }, { 2.11, 0.3 }, { 2.79, 0.4 },  { 3.6, 0.5 },   { 4.75, 0.6 },
                                 { 6.52, 0.7 }, { 9.0, 0.8 },  { 11.0, 0.85 }, { 17.0, 0.9 }, { 22.0, 0.92 }, { 34.0, 0.952 } };
    const Entry* t = type == 0.0f ? hall : plate;
    const size_t n = type == 0.0f ? std::size (hall) : std::size (plate);
    double g = decayAtSize1 <= t[0].decay ? t[0].gain : t[n - 1].gain;
    for (size_t i = 1; i < n; ++i)
        if (decayAtSize1 > t[i - 1].decay && decayAtSize1 <= t[i].decay)
            g = t[i - 1].gain + (t[i].gain - t[i - 1].gain) * (decayAtSize1 - t[i - 1].decay) / (t[i].decay - t[i - 1].decay);
    return type == 0.0f ? std::clamp (g, 0.01, 0.99) : g;
}

/** The loop theory: one pass through a path (hall) or branch (plate) multiplies the
    recirculating signal by the table's loop gain g and delays it by the pass time, so its
    energy falls 60 dB in 3 x pass / -log10(g) seconds. The pass is half the round trip of the
    tank layout (hall paths 11332 and 12870, plate branches 15861 and 16305 samples at
    44.1 kHz, times rate / 44100 and the size, truncated as the positions are), less what the
    modulated sections skip on average: their headroom plus one sample, less half the depth
    (hall: four sections of 44 samples headroom; plate: two of 88). */
double loopTheoryRt60 (float type, float decay, float size, float rate, float modDepth = defaultModDepth)
{
    const float a = rate / 44100.0f, x = size * a;
    auto at = [x] (float c) { return (double) (int32_t) (c * x); };
    const bool hall = type == 0.0f;
    const double roundTrip = hall ? at (11332.0f) + at (12870.0f) : at (15861.0f) + at (16305.0f);
    const float headroom = hall ? 44.0f : 88.0f;
    const double skipped = (hall ? 4.0 : 2.0) * ((int32_t) (headroom * a) + 1 - 0.5 * (double) (a * modDepth * headroom));
    const double pass = 0.5 * (roundTrip - skipped) / (double) rate;
    return 3.0 * pass / -std::log10 (tableGain (type, (double) decay / (double) size));
}

double midT30 (const Floats& ir, float rate)
{
    return 0.5 * (t30 (octaveBand (ir, rate, 500.0), rate) + t30 (octaveBand (ir, rate, 1000.0), rate));
}

TEST (HkDecayTest, MidBandT30FollowsTheDecay)
{
    // Where "Late Decay" holds: the plate up to about 4 s (its upper table entries give longer
    // decays than they name), the hall from about 15 to 20 s, where the storage of its doubly
    // nested allpass (see MidBandT30AgainstTheLoopTheory) and its table's entries, which name
    // longer decays than their gains give there, happen to cancel.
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

TEST (HkDecayTest, MidBandT30AgainstTheLoopTheory)
{
    // The plate follows its loop theory within 10 % (its branch allpasses add 4 to 9 %, most at
    // the lower loop gains). Its table entries agree with the theory up to about 5 s, which is
    // where it follows "Late Decay" (MidBandT30FollowsTheDecay); above, the table's gains give
    // up to 40 % longer decays than the entries name.
    // The hall's doubly nested allpass (outer gain 0.6 over 5043 samples at 44.1 kHz and size
    // 1) rings about 1.5 s on its own and stores energy in every pass: its slow modes lengthen
    // the tail to 1.2 .. 1.5 times the loop theory, never below it. With its allpasses opened
    // the same network decays within 3 % of the theory; HkHallTest checks the hall against a
    // plain rendering of that network.
    struct Case
    {
        float type, decay, size, rate;
    };
    const std::vector<Case> cases {
        { 1, 2.5f, 1, 48000 },  { 1, 4, 1, 48000 },   { 1, 5, 1, 96000 },   { 1, 10, 1, 48000 },
        { 1, 20, 1, 96000 },    { 1, 2.5f, 0.6f, 48000 }, { 1, 7, 1.4f, 48000 },
        { 0, 2.5f, 1, 48000 },  { 0, 5, 1, 96000 },   { 0, 10, 1, 48000 },  { 0, 20, 1, 48000 },
        { 0, 5, 0.6f, 48000 },  { 0, 5, 1.4f, 96000 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.type == 0 ? "hall " : "plate ") << c.decay << " s, size " << c.size
                                         << ", " << c.rate << " Hz");
        Settings s { c.type, c.decay };
        s.size = c.size;
        const double measured = midT30 (impulseResponse (c.rate, s, 1.6 * c.decay + 1.0), c.rate);
        const double theory = loopTheoryRt60 (c.type, c.decay, c.size, c.rate);
        if (c.type == 1.0f)
        {
            EXPECT_NEAR (measured, theory, 0.1 * theory);
        }
        else
        {
            EXPECT_GT (measured, theory);
            EXPECT_LT (measured, 1.6 * theory);
        }
    }
}

TEST (HkDecayTest, HallStorageIsItsAllpassesAlone)
{
    // The hall's network without modulation (which the hall equals, HkHallTest): with its
    // allpasses opened it decays as the loop theory says; with them it runs well beyond.
    const float rate = 48000.0f;
    for (float decay : { 2.5f, 10.0f })
    {
        const float g = (float) tableGain (0.0f, decay);
        auto t30Of = [&] (PlainHallNetwork::Gains gains) {
            PlainHallNetwork net (rate, 1.0f, gains);
            Floats left ((size_t) ((1.6 * decay + 1.0) * rate));
            float r = 0.0f;
            for (size_t i = 0; i < left.size(); ++i)
                net.process (i == 0 ? 1.0f : 0.0f, i == 0 ? 1.0f : 0.0f, left[i], r);
            return midT30 (left, rate);
        };
        const double theory = loopTheoryRt60 (0.0f, decay, 1.0f, rate, 0.0f);
        EXPECT_NEAR (t30Of ({ g, 0, 0, 0, 0, 0, 0, 0 }), theory, 0.05 * theory) << decay;
        EXPECT_GT (t30Of ({ g }), 1.2 * theory) << decay;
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
