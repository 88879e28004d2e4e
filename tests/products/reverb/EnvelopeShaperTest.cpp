// The envelope shaper: coefficients, the attack-and-hold length, the release's 60 dB, the
// re-arm hysteresis and the meters; and the tempo law that sets its times in the graph.

#include "EnvelopeShaper.h"
#include "HkFx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
struct Shaper
{
    EnvelopeShaper env;
    explicit Shaper (float rate) { env.init (rate); }

    /** The curve for a constant level over n samples (both channels). */
    std::vector<float> level (float a, size_t n)
    {
        std::vector<float> x (n, a), curve (n);
        const float* in[2] { x.data(), x.data() };
        env.process (in, curve.data(), (int64_t) n);
        return curve;
    }
};

TEST (EnvelopeShaperTest, CoefficientsAndAttackHoldLength)
{
    Shaper r (48000.0f);
    r.env.setAttackMs (100.0f);
    EXPECT_FLOAT_EQ (r.env.attackCoef, 1.0f / 4800.0f);
    EXPECT_FLOAT_EQ (r.env.coefForMs (0.0f), 1.0f) << "limited to 1";

    r.env.setThresholdDb (-20.0f);
    r.env.setAttackMs (1.0f);
    r.env.setHoldMs (1.0f);
    EXPECT_EQ (r.env.attackHoldLength, 96);
    r.level (0.5f, 1);
    EXPECT_EQ (r.env.state, 1);
    r.level (0.5f, 94);
    EXPECT_EQ (r.env.state, 1) << "95 samples in";
    r.level (0.5f, 1);
    EXPECT_EQ (r.env.state, 2) << "the 96th sample ends attack and hold";

    // Both times 0 still give one sample of attack.
    Shaper z (48000.0f);
    z.env.setThresholdDb (-20.0f);
    z.env.setAttackMs (0.0f);
    z.env.setHoldMs (0.0f);
    const std::vector<float> c = z.level (0.5f, 2);
    EXPECT_EQ (c[0], 1.0f);
}

TEST (EnvelopeShaperTest, ReleaseFalls60DbInItsTime)
{
    const float rate = 48000.0f;
    Shaper r (rate);
    r.env.setThresholdDb (-20.0f);
    r.env.setAttackMs (1.0f);
    r.env.setHoldMs (10.0f);
    r.env.setReleaseMs (1000.0f);
    r.level (0.5f, 528); // attack and hold: 48 + 480 samples
    ASSERT_EQ (r.env.state, 2);
    const float top = r.env.envelope;
    const std::vector<float> fall = r.level (0.0f, 48000);
    EXPECT_NEAR (20.0f * std::log10 (fall.back() / top), -60.0f, 0.1f);
}

TEST (EnvelopeShaperTest, RearmsOnlyAfterFalling12DbBelowTheThreshold)
{
    Shaper r (48000.0f);
    r.env.setThresholdDb (-20.0f); // 0.1
    r.env.setAttackMs (1.0f);
    r.env.setHoldMs (1.0f);
    r.env.setReleaseMs (100.0f);
    r.level (0.2f, 200);
    ASSERT_EQ (r.env.state, 2);

    // 6 dB below the threshold: the release goes on, no retrigger.
    const std::vector<float> hover = r.level (0.05f, 4800);
    EXPECT_EQ (r.env.state, 2);
    EXPECT_LT (hover.back(), hover.front());

    // More than 12 dB below, long enough for the 4 ms detector to fall: armed again, and the
    // next crossing retriggers from the current envelope.
    r.level (0.01f, 4800);
    EXPECT_EQ (r.env.state, 0);
    const float before = r.env.envelope;
    const std::vector<float> again = r.level (0.2f, 1);
    EXPECT_EQ (r.env.state, 1);
    EXPECT_NEAR (again[0], before + (1.0f - before) * r.env.attackCoef, 1e-6f);
}

TEST (EnvelopeShaperTest, MetersReadAndClear)
{
    Shaper r (48000.0f);
    float in = 0, env = 0;
    EXPECT_FALSE (r.env.readMeters (in, env));
    EXPECT_EQ (in, -144.0f);
    EXPECT_EQ (env, -144.0f);
    r.env.setThresholdDb (-40.0f);
    r.env.setAttackMs (1.0f);
    r.level (0.5f, 480);
    EXPECT_TRUE (r.env.readMeters (in, env));
    EXPECT_NEAR (in, -6.0206f, 1e-3f);
    // 48 samples of attack (1 ms, no hold) reach 1 - (1 - 1/48)^48 before the release.
    EXPECT_NEAR (env, 20.0f * std::log10 (1.0f - std::pow (1.0f - 1.0f / 48.0f, 48.0f)), 1e-3f);
    EXPECT_FALSE (r.env.readMeters (in, env)) << "cleared by the read";
}

TEST (EnvelopeShaperTest, TimesFollowTheTempoLaw)
{
    struct Case
    {
        int sync;
        float freeMs, scale;
        double tempo;
        float ms;
    };
    const std::vector<Case> cases {
        { 4, 100.0f, 0.5f, 120.0, 125.0f },  // 1/8 note at 120 BPM, scale 0.5: 500 x 0.5 x 0.5
        { 0, 100.0f, 0.5f, 120.0, 100.0f },  // "Time": the free value, no scale
        { 1, 0.0f, 1.0f, 60.0, 4000.0f },    // whole note at 60 BPM
        { 3, 0.0f, 2.0f, 90.0, 1333.3334f }, // 1/4 note at 90 BPM, doubled
        { 5, 0.0f, 1.0f, 0.0, 125.0f },      // no usable tempo: 120 BPM
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ (HkFx::getSyncedTimeMs (c.sync, c.freeMs, c.scale, c.tempo), c.ms) << c.sync << " " << c.tempo;

    // In the graph: Env Sync 1/8 note, attack scale 0.5 at 120 BPM.
    HkFx fx (48000.0f);
    fx.envSync.setPending (4.0f);
    fx.envAttScale.setPending (0.5f);
    float l[16] {}, r[16] {};
    float* io[2] { l, r };
    fx.processBlock (io, io, 16);
    EXPECT_FLOAT_EQ (fx.getEnvelope().attackMs, 125.0f);
    EXPECT_NEAR (fx.getEnvelope().attackCoef, 1.0f / 6000.0f, 1e-9f);

    // A tempo change re-derives the times at the next block.
    fx.setTempo (60.0);
    fx.processBlock (io, io, 16);
    EXPECT_FLOAT_EQ (fx.getEnvelope().attackMs, 250.0f);
}

TEST (EnvelopeShaperTest, AttackHoldLengthStaysInTheCountersRange)
{
    constexpr int32_t most = std::numeric_limits<int32_t>::max();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float rate, attackMs, holdMs;
        int32_t samples;
    };
    const std::vector<Case> cases {
        { 48000.0f, 1.0f, 1.0f, 96 },
        { 192000.0f, 4000.0f, 4000.0f, 1536000 },   // the longest free times
        { 192000.0f, 11184.0f, 0.0f, 2147328 },     // still counted exactly
        { 192000.0f, 4.8e7f, 4.8e7f, most },        // whole notes at 0.01 BPM, scale 2: 1.8e10 samples
        { 192000.0f, 11184810.0f, 0.0f, most - 127 }, // the largest float below 2^31
        { 48000.0f, inf, 1.0f, most },
        { 48000.0f, std::nanf (""), 1.0f, 0 },
    };
    for (const Case& c : cases)
    {
        Shaper s (c.rate);
        s.env.setAttackMs (c.attackMs);
        s.env.setHoldMs (c.holdMs);
        EXPECT_EQ (s.env.attackHoldLength, c.samples) << c.rate << " " << c.attackMs << " " << c.holdMs;
    }

    // In the graph: a whole note at 0.01 BPM at 192 kHz, and the envelope still opens.
    HkFx fx (192000.0f);
    fx.setTempo (0.01);
    fx.envEnable.setPending (1.0f);
    fx.envThresh.setPending (-40.0f);
    fx.envSync.setPending (1.0f);
    fx.envAttScale.setPending (2.0f);
    fx.envHoldScale.setPending (2.0f);
    std::vector<float> l (256, 0.5f), r (256, 0.5f);
    float* io[2] { l.data(), r.data() };
    fx.processBlock (io, io, 256);
    EXPECT_EQ (fx.getEnvelope().attackHoldLength, most);
    EXPECT_EQ (fx.getEnvelope().state, 1);
    EXPECT_GT (fx.getEnvelope().envelope, 0.0f);
}
} // namespace
