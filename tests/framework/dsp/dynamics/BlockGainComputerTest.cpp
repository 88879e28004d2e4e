// The block-rate gain computer of the clean dynamics engine, driven as its owner drives it:
// the key of each chunk goes into the detector before the chunk's audio is processed, and
// chunks end on block boundaries.

#include "BlockGainComputer.h"
#include "LevelDetector.h"
#include "GainRamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using Floats = std::vector<float>;

constexpr float sampleRate = 48000.0f;
constexpr int blockLen = 72; // 1.5 ms

float fromDb (double dB)
{
    return (float) std::pow (10.0, dB / 20.0);
}

struct DetectorDeleter
{
    void operator() (LevelDetector* d) const { LevelDetector::destroy (d); }
};
struct ComputerDeleter
{
    void operator() (BlockGainComputer* c) const { BlockGainComputer::destroy (c); }
};

/** Detector and gain computer wired as the clean engine wires them. */
struct Engine
{
    std::unique_ptr<LevelDetector, DetectorDeleter> detector;
    std::unique_ptr<BlockGainComputer, ComputerDeleter> gc;
    int channels;

    explicit Engine (int numChannels = 1, float rate = sampleRate)
        : detector (LevelDetector::create (numChannels, (int) (rate * 1.5f / 1000.0f))),
          gc (BlockGainComputer::create (rate, numChannels, 1.5f, detector.get())),
          channels (numChannels)
    {
        EXPECT_NE (detector, nullptr);
        EXPECT_NE (gc, nullptr);
    }

    void setCurve (float ratio, float threshDb, float kneeDb)
    {
        gc->setRatio (ratio);
        gc->setThreshold (threshDb);
        gc->setKnee (kneeDb);
    }

    /** One chunk of a mono (or dual-mono) key and audio; audio in place. */
    void chunk (const float* key, float* const* audio, uint64_t n)
    {
        const float* keys[] = { key, key };
        detector->process (keys, n);
        gc->process (audio, n);
    }

    /** The owner's loop: chunks of at most maxChunk, cut at boundaries. Returns the smoothed
        gain after every chunk that ended on a boundary. */
    std::vector<float> run (const Floats& key, Floats& audio, uint64_t maxChunk)
    {
        std::vector<float> gains;
        uint64_t pos = 0;
        while (pos < key.size())
        {
            // As the clean engine does, the first chunk after a reset is a whole block.
            const int64_t toBoundary = gc->samplesToBoundary();
            const uint64_t limit = toBoundary > 0 ? std::min (maxChunk, (uint64_t) toBoundary) : (uint64_t) gc->blockLen;
            const uint64_t n = std::min (limit, (uint64_t) key.size() - pos);
            float* a[] = { audio.data() + pos, audio.data() + pos };
            chunk (key.data() + pos, a, n);
            pos += n;
            if (gc->samplesToBoundary() == gc->blockLen)
                gains.push_back (gc->smoothedGain);
        }
        return gains;
    }
};

//==============================================================================
TEST (BlockGainComputerTest, BlockLengthAndBallisticsCoefficients)
{
    // round (rate * 1.5 / 1000); 44100 -> 66.15 -> 66; a rate too low for one sample -> 1.
    const std::vector<std::pair<float, int>> lengths { { 48000.0f, 72 }, { 44100.0f, 66 }, { 96000.0f, 144 }, { 8000.0f, 12 }, { 100.0f, 1 } };
    for (const auto& [rate, len] : lengths)
    {
        std::unique_ptr<BlockGainComputer, ComputerDeleter> gc (BlockGainComputer::create (rate, 1, 1.5f, nullptr));
        ASSERT_NE (gc, nullptr);
        EXPECT_EQ (gc->blockLen, len) << rate;
    }

    // coef = 0.15^(1.5 / T): 20 ms: e^(0.075 ln 0.15) = e^(-0.142284) = 0.867375;
    // 80 ms: 0.15^0.01875 = 0.965054; 10 ms: 0.15^0.15 = 0.752339; 100 ms: 0.15^0.015 = 0.971944;
    // T equal to the block: 0.15. A time of 0 gives 1 (the ballistics hold).
    Engine e;
    EXPECT_NEAR (e.gc->attackCoef, 0.867375f, 1e-6f);
    EXPECT_NEAR (e.gc->releaseCoef, 0.965054f, 1e-6f);
    const std::vector<std::pair<float, float>> coefs { { 20.0f, 0.867375f }, { 80.0f, 0.965054f }, { 10.0f, 0.752339f },
                                                       { 100.0f, 0.971944f }, { 1.5f, 0.15f }, { 0.0f, 1.0f } };
    for (const auto& [ms, coef] : coefs)
    {
        e.gc->setAttack (ms);
        e.gc->setRelease (ms);
        EXPECT_NEAR (e.gc->attackCoef, coef, 1e-6f) << ms;
        EXPECT_NEAR (e.gc->releaseCoef, coef, 1e-6f) << ms;
        EXPECT_EQ (e.gc->attackMs, ms);
    }

    EXPECT_EQ (BlockGainComputer::create (sampleRate, 0, 1.5f, nullptr), nullptr);
    EXPECT_EQ (BlockGainComputer::create (sampleRate, 3, 1.5f, nullptr), nullptr);
    EXPECT_EQ (BlockGainComputer::create (0.0f, 1, 1.5f, nullptr), nullptr);
}

TEST (BlockGainComputerTest, StaticGainAtTheBoundaryFollowsTheCurve)
{
    // A DC key of L dB reads L; the static gain is outputDb (L) - L, floored at -144.
    struct Case
    {
        const char* what;
        float ratio, threshDb, kneeDb, keyDb, gainDb;
    };
    const std::vector<Case> cases {
        // Above a hard knee: -30 + 30 / 4 = -22.5, gain -22.5.
        { "compressor 4:1 above", 4.0f, -30.0f, 0.0f, 0.0f, -22.5f },
        { "compressor 4:1 below", 4.0f, -30.0f, 0.0f, -40.0f, 0.0f },
        // At the corner of a 12 dB knee: -31.886 (hand-computed in DynCurveTest).
        { "compressor 4:1 soft at threshold", 4.0f, -30.0f, 12.0f, -30.0f, -1.886f },
        // Gate with user ratio 2 (R 0.5), -50: -40 - 10 * 2 = -60, gain -10.
        { "gate 2 below", 0.5f, -40.0f, 0.0f, -50.0f, -10.0f },
        // User ratio 4 (R 0.25): 3 dB less gain per dB below: -46 -> -64, gain -18.
        { "gate 4 below", 0.25f, -40.0f, 0.0f, -46.0f, -18.0f },
        { "gate 4 above", 0.25f, -40.0f, 0.0f, -20.0f, 0.0f },
        // Deep below a gate: -40 + (-100) * 50 = -5040, gain -4900: floored.
        { "gate 50 floored", 0.02f, -40.0f, 0.0f, -140.0f, -144.0f },
    };

    for (const auto& c : cases)
    {
        Engine e;
        e.setCurve (c.ratio, c.threshDb, c.kneeDb);
        const Floats key ((size_t) blockLen, fromDb (c.keyDb));
        Floats audio ((size_t) blockLen, 1.0f);
        e.run (key, audio, blockLen);

        EXPECT_NEAR (e.gc->levelDb, c.keyDb, 1e-3f) << c.what;
        EXPECT_NEAR (e.gc->gainDb, c.gainDb, 2e-3f) << c.what;
        EXPECT_NEAR (e.gc->targetGain, fromDb (c.gainDb), 1e-5f * std::max (1e-3f, fromDb (c.gainDb))) << c.what;
    }
}

TEST (BlockGainComputerTest, BallisticsRampEachBlockAndCover85PercentInTheAttackTime)
{
    // Compressor 4:1 at -30 dB with a 0 dB DC key: target 10^(-22.5/20) = 0.0749894.
    // Attack 30 ms = 20 blocks of 1.5 ms: coef = 0.15^(1/20), so after 20 boundaries the
    // remaining distance is 0.15 of the step: 0.0749894 + 0.15 * (1 - 0.0749894) = 0.2137485.
    Engine e;
    e.setCurve (4.0f, -30.0f, 0.0f);
    e.gc->setAttack (30.0f);
    const float target = 0.0749894f;
    const float coef = e.gc->attackCoef;

    const Floats key ((size_t) blockLen, 1.0f);
    float previousGain = 1.0f; // the ramp starts where the output is
    float expected = 1.0f;
    int boundaries = 0;
    for (int block = 0; block < 19; ++block)
    {
        // The first call after the reset meets a boundary at once and another one when it
        // takes its first full block: two ballistics steps before any sample is processed.
        const int steps = block == 0 ? 2 : 1;
        for (int s = 0; s < steps; ++s)
            expected = target - (target - expected) * coef;
        boundaries += steps;

        Floats audio ((size_t) blockLen, 1.0f);
        float* a[] = { audio.data() };
        e.chunk (key.data(), a, blockLen);
        ASSERT_NEAR (e.gc->smoothedGain, expected, 1e-6f) << block;
        ASSERT_EQ (e.gc->meterBlocks, boundaries);

        // A linear ramp across the block from the previous gain to the new one.
        const float step = (expected - previousGain) / (float) blockLen;
        for (int i = 0; i < blockLen; ++i)
            ASSERT_NEAR (audio[(size_t) i], previousGain + step * (float) i, 2e-6f) << "block " << block << " sample " << i;
        previousGain = expected;
    }
    EXPECT_EQ (boundaries, 20);
    EXPECT_NEAR (e.gc->smoothedGain, target + 0.15f * (1.0f - target), 1e-5f);
}

TEST (BlockGainComputerTest, AttackAndReleaseSwapForGates)
{
    // One call after a reset makes two steps: g = t - (t - g0) * coef^2. Attack 10 ms
    // (0.752339 per block), release 100 ms (0.971944).
    struct Case
    {
        const char* what;
        float ratio, threshDb, keyDb, startGain;
        bool expectAttack;
    };
    const std::vector<Case> cases {
        { "compressor: falling gain attacks", 4.0f, -30.0f, 0.0f, 1.0f, true },
        { "compressor: rising gain releases", 4.0f, -30.0f, -40.0f, 0.1f, false },
        // Gate 4 at -40: a -50 dB key gives -40 - 40 = -80, gain -30 dB, below the start.
        { "gate: closing releases", 0.25f, -40.0f, -50.0f, 1.0f, false },
        { "gate: opening attacks", 0.25f, -40.0f, -20.0f, 0.01f, true },
    };

    for (const auto& c : cases)
    {
        Engine e;
        e.setCurve (c.ratio, c.threshDb, 0.0f);
        e.gc->setAttack (10.0f);
        e.gc->setRelease (100.0f);
        e.gc->smoothedGain = c.startGain;

        const Floats key ((size_t) blockLen, fromDb (c.keyDb));
        Floats audio ((size_t) blockLen, 1.0f);
        e.run (key, audio, blockLen);

        const double t = e.gc->targetGain;
        const double coef = c.expectAttack ? 0.752339 : 0.971944;
        EXPECT_NEAR (e.gc->smoothedGain, t - (t - c.startGain) * coef * coef, 1e-6) << c.what;
    }
}

TEST (BlockGainComputerTest, BoundariesWhateverTheOwnerSplits)
{
    struct Case
    {
        std::vector<uint64_t> calls;
        int meterBlocks;
        int64_t toBoundary;
    };
    // After a reset the counter is 0: the first call meets a boundary before any sample, then
    // one every 72 samples, on the chunk that completes a block.
    const std::vector<Case> cases {
        { { 0 }, 0, 0 },            { { 10 }, 1, 62 },           { { 10, 62 }, 2, 72 },
        { { 10, 62, 0 }, 2, 72 },   { { 72 }, 2, 72 },           { { 10, 62, 200 }, 4, 16 },
        { { 1000 }, 14, 8 },       { { 71, 1, 1 }, 2, 71 },
    };

    for (const auto& c : cases)
    {
        Engine e;
        Floats audio (2000, 1.0f);
        uint64_t pos = 0;
        for (uint64_t n : c.calls)
        {
            float* a[] = { audio.data() + pos };
            e.gc->process (a, n);
            pos += n;
        }
        EXPECT_EQ (e.gc->meterBlocks, c.meterBlocks) << testing::PrintToString (c.calls);
        EXPECT_EQ (e.gc->samplesToBoundary(), c.toBoundary) << testing::PrintToString (c.calls);
    }

    // With the key fed chunk by chunk ahead of the audio, the gain at each boundary does not
    // depend on how the owner cuts the blocks.
    Floats key (72 * 60);
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = (float) (std::sin ((double) i * 0.05) * std::exp (-(double) i / 1500.0));

    std::vector<std::vector<float>> runs;
    for (uint64_t maxChunk : { 72, 13, 50, 1 })
    {
        Engine e;
        e.setCurve (3.0f, -20.0f, 6.0f);
        e.gc->setAttack (5.0f);
        Floats audio (key.size(), 1.0f);
        runs.push_back (e.run (key, audio, maxChunk));
        for (float v : audio)
            ASSERT_TRUE (std::isfinite (v));
    }
    for (size_t r = 1; r < runs.size(); ++r)
        EXPECT_EQ (runs[r], runs[0]) << r;
}

TEST (BlockGainComputerTest, MakeupJumpsOrRampsOverOneBlock)
{
    // Ratio 1: unity block gain, so the output is the makeup alone.
    // +6 dB = 1.995262, -6 dB = 0.501187.
    Engine e;
    e.setCurve (1.0f, -30.0f, 6.0f);
    const Floats key ((size_t) blockLen * 3, 0.5f);
    Floats audio ((size_t) blockLen, 1.0f);

    e.gc->setMakeup (6.0f, false);
    EXPECT_EQ (e.gc->makeupDb, 6.0f);
    float* a[] = { audio.data() };
    e.chunk (key.data(), a, blockLen);
    for (float v : audio)
        ASSERT_NEAR (v, 1.995262f, 1e-5f);

    e.gc->setMakeup (-6.0f, true);
    Floats twoBlocks ((size_t) blockLen * 2, 1.0f);
    float* b[] = { twoBlocks.data() };
    e.chunk (key.data(), b, 2 * blockLen);
    const float step = (0.501187f - 1.995262f) / (float) blockLen;
    for (int i = 0; i < blockLen; ++i)
        ASSERT_NEAR (twoBlocks[(size_t) i], 1.995262f + step * (float) i, 1e-5f) << i;
    for (int i = blockLen; i < 2 * blockLen; ++i)
        ASSERT_NEAR (twoBlocks[(size_t) i], 0.501187f, 1e-6f) << i;

    // The same value again does not start a ramp.
    e.gc->setMakeup (-6.0f, true);
    EXPECT_FALSE (e.gc->makeupRamp->isRamping());
}

TEST (BlockGainComputerTest, MetersAndReset)
{
    Engine e (2);
    e.setCurve (4.0f, -30.0f, 0.0f);
    e.gc->setMakeup (3.0f, false);

    // Two blocks at 0 dB then two at -40 dB: the meters keep the largest level and the
    // smallest gain of the four boundaries.
    Floats key (4 * (size_t) blockLen, 1.0f);
    std::fill (key.begin() + 2 * blockLen, key.end(), 0.01f);
    Floats left (key.size(), 1.0f), right (key.size(), -0.5f);
    float minGain = 1.0f;
    for (int block = 0; block < 4; ++block)
    {
        float* a[] = { left.data() + block * blockLen, right.data() + block * blockLen };
        e.chunk (key.data() + block * blockLen, a, blockLen);
        minGain = std::min (minGain, e.gc->smoothedGain);
    }
    // Both channels carry the same gain.
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_FLOAT_EQ (right[i], -0.5f * left[i]) << i;

    float level = 0.0f, gain = 0.0f;
    EXPECT_TRUE (e.gc->readMeters (level, gain));
    EXPECT_NEAR (level, 0.0f, 1e-4f);
    EXPECT_NEAR (gain, 20.0f * std::log10 (minGain), 1e-4f);
    EXPECT_LT (gain, -1.0f);
    EXPECT_TRUE (e.gc->readMeters (level, gain));
    EXPECT_EQ (level, -160.0f);
    EXPECT_EQ (gain, 0.0f);
    EXPECT_EQ (e.gc->meterBlocks, 0);

    // Reset: unity gain at once, next call starts at a boundary, history cleared; a running
    // makeup ramp lands on its target.
    e.gc->setMakeup (-6.0f, true);
    e.gc->reset();
    EXPECT_EQ (e.gc->smoothedGain, 1.0f);
    EXPECT_EQ (e.gc->samplesToBoundary(), 0);
    EXPECT_FLOAT_EQ (e.detector->readLevel(), -144.0f);
    EXPECT_FALSE (e.gc->makeupRamp->isRamping());
    Floats audio (10, 1.0f), audio2 (10, 1.0f);
    float* a[] = { audio.data(), audio2.data() };
    e.gc->process (a, 0);
    EXPECT_EQ (e.gc->samplesToBoundary(), 0) << "no samples, no boundary";
    e.gc->process (a, 10);
    for (float v : audio)
        EXPECT_NEAR (v, 0.501187f, 1e-6f); // silence key: no reduction, only the makeup
}

TEST (BlockGainComputerTest, BadInputAndExtremeSettingsStayFinite)
{
    struct Settings
    {
        const char* what;
        float ratio, threshDb, kneeDb, attackMs, releaseMs;
    };
    const std::vector<Settings> settings {
        { "ratio 1", 1.0f, -30.0f, 12.0f, 2.0f, 5.0f },
        { "compressor 50:1 soft", 50.0f, -72.0f, 24.0f, 0.1f, 1.0f },
        { "gate 50 hard at 0 dB", 0.02f, 0.0f, 0.0f, 0.1f, 1.0f },
        { "gate 50 soft", 0.02f, -72.0f, 24.0f, 1000.0f, 2000.0f },
        { "zero attack and release", 4.0f, -30.0f, 0.0f, 0.0f, 0.0f },
        { "zero attack gate", 0.25f, -40.0f, 6.0f, 0.0f, 5.0f },
    };

    struct Signal
    {
        const char* what;
        float value;
        int halfPeriod; // 0: DC
    };
    const std::vector<Signal> signals {
        { "silence", 0.0f, 0 },          { "full-scale DC", 1.0f, 0 },       { "full-scale square", 1.0f, 30 },
        { "Nyquist square", 1.0f, 1 },   { "denormal DC", 1e-40f, 0 },      { "denormal square", 1e-40f, 7 },
    };

    for (const auto& s : settings)
        for (const auto& sig : signals)
        {
            Engine e (2);
            e.setCurve (s.ratio, s.threshDb, s.kneeDb);
            e.gc->setAttack (s.attackMs);
            e.gc->setRelease (s.releaseMs);

            Floats key (72 * 200);
            for (size_t i = 0; i < key.size(); ++i)
                key[i] = sig.halfPeriod > 0 && (i / (size_t) sig.halfPeriod) % 2 == 1 ? -sig.value : sig.value;
            Floats audio (key.size());
            for (size_t i = 0; i < audio.size(); ++i)
                audio[i] = (i / 40) % 2 == 0 ? 1.0f : -1.0f;
            e.run (key, audio, 100);

            for (float v : audio)
                ASSERT_TRUE (std::isfinite (v) && std::abs (v) <= 1.0f + 1e-6f) << s.what << " / " << sig.what;
            EXPECT_TRUE (e.gc->smoothedGain > 0.0f && e.gc->smoothedGain <= 1.0f) << s.what << " / " << sig.what;
            EXPECT_GE (e.gc->gainDb, -144.0f) << s.what << " / " << sig.what;
            float level = 0.0f, gain = 0.0f;
            e.gc->readMeters (level, gain);
            EXPECT_TRUE (std::isfinite (level) && std::isfinite (gain)) << s.what << " / " << sig.what;
        }
}
} // namespace
