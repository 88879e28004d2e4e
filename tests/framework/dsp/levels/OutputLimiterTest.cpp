// The block look-ahead output limiter: ceiling, latency, gain trajectory, block splits, meters.

#include "OutputLimiter.h"
#include "HandoverTestSupport.h"
#include "KvAlloc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using Floats = std::vector<float>;
using Channels = std::vector<Floats>;

struct LimiterDeleter
{
    void operator() (OutputLimiter* limiter) const { OutputLimiter::destroy (limiter); }
};
using LimiterPtr = std::unique_ptr<OutputLimiter, LimiterDeleter>;

LimiterPtr makeLimiter (float sampleRate, int channels)
{
    LimiterPtr limiter (OutputLimiter::create (sampleRate, channels));
    EXPECT_NE (limiter, nullptr);
    return limiter;
}

/** Runs input through the limiter in blocks that repeat the given sizes (a size of 0 is a
    call with no samples); in place feeds the output buffers as the input. */
Channels run (OutputLimiter& limiter, const Channels& input, const std::vector<uint64_t>& blocks = { 1u << 30 },
              bool inPlace = false)
{
    const size_t numCh = input.size();
    const size_t len = input[0].size();
    Channels out (numCh, Floats (len, -99.0f));
    if (inPlace)
        out = input;

    std::vector<const float*> in (numCh);
    std::vector<float*> dst (numCh);
    size_t pos = 0;
    for (size_t b = 0; pos < len; ++b)
    {
        const size_t n = std::min<size_t> (blocks[b % blocks.size()], len - pos);
        for (size_t ch = 0; ch < numCh; ++ch)
        {
            in[ch] = inPlace ? out[ch].data() + pos : input[ch].data() + pos;
            dst[ch] = out[ch].data() + pos;
        }
        limiter.process (in.data(), dst.data(), n);
        pos += n;
    }
    return out;
}

float peakOf (const Channels& x)
{
    float p = 0.0f;
    for (const auto& ch : x)
        for (float s : ch)
            p = std::max (p, std::fabs (s));
    return p;
}

float dbToGain (double dB)
{
    return (float) std::pow (10.0, dB / 20.0);
}

//==============================================================================
// Test material, each channel different, scaled so that the largest |x| is `level`.

enum class Material
{
    noise,     // uniform white noise
    bursts,    // noise whose level jumps every few hundred samples: attack after release
    clipped,   // noise driven into a hard clip: flat tops at the peak level
    impulses,  // quiet noise with sparse full-level clicks
    squares,   // full-level squares of several periods, down to the Nyquist frequency
};

const char* nameOf (Material m)
{
    switch (m)
    {
        case Material::noise: return "noise";
        case Material::bursts: return "bursts";
        case Material::clipped: return "clipped";
        case Material::impulses: return "impulses";
        case Material::squares: return "squares";
    }
    return "?";
}

Channels makeMaterial (Material m, int numCh, size_t len, float level, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> uni (-1.0f, 1.0f);
    Channels x (numCh, Floats (len, 0.0f));
    for (int ch = 0; ch < numCh; ++ch)
    {
        Floats& c = x[ch];
        switch (m)
        {
            case Material::noise:
                for (float& s : c)
                    s = uni (rng);
                break;
            case Material::bursts:
            {
                float env = 1.0f;
                for (size_t i = 0; i < len; ++i)
                {
                    if (i % 347 == 0)
                        env = std::pow (10.0f, -2.0f * std::fabs (uni (rng)));
                    c[i] = env * uni (rng);
                }
                c[len / 2] = 1.0f;
                break;
            }
            case Material::clipped:
                for (float& s : c)
                    s = std::clamp (4.0f * uni (rng), -1.0f, 1.0f);
                break;
            case Material::impulses:
                for (float& s : c)
                    s = 0.01f * uni (rng);
                for (size_t i = 0; i < len / 500; ++i)
                    c[(size_t) (std::fabs (uni (rng)) * (float) (len - 1))] = uni (rng) < 0.0f ? -1.0f : 1.0f;
                break;
            case Material::squares:
            {
                const size_t periods[] = { 2, 7, 100, 1000 };
                for (size_t i = 0; i < len; ++i)
                {
                    const size_t period = periods[(i * 4 / len + (size_t) ch) % 4];
                    c[i] = (i % period) < period / 2 ? 1.0f : -1.0f;
                }
                break;
            }
        }
    }
    const float scale = level / peakOf (x);
    for (auto& c : x)
        for (float& s : c)
            s *= scale;
    return x;
}

/** x delayed by d samples (silence first), same length. */
Channels delayed (const Channels& x, size_t d)
{
    Channels y (x.size(), Floats (x[0].size(), 0.0f));
    for (size_t ch = 0; ch < x.size(); ++ch)
        for (size_t i = d; i < x[ch].size(); ++i)
            y[ch][i] = x[ch][i - d];
    return y;
}

//==============================================================================
TEST (OutputLimiterTest, BlockLengthLatencyAndCrossfadeTable)
{
    struct Case
    {
        float sampleRate;
        uint64_t blockLen;
    };
    const std::vector<Case> cases { { 44100.0f, 66 }, { 48000.0f, 72 }, { 88200.0f, 132 },
                                    { 96000.0f, 144 }, { 192000.0f, 288 }, { 22050.0f, 33 } };
    const double pi = 3.14159265358979323846;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        LimiterPtr limiter = makeLimiter (c.sampleRate, 2);
        EXPECT_EQ (limiter->blockLen, c.blockLen);
        EXPECT_EQ (limiter->getLatencySamples(), 2 * c.blockLen);

        const float* t = limiter->xfadeTable;
        EXPECT_EQ (t[0], 1.0f);
        for (uint64_t i = 0; i < c.blockLen; ++i)
        {
            EXPECT_EQ (t[i], (float) ((std::cos ((double) i * pi / (double) c.blockLen) + 1.0) / 2.0)) << i;
            if (i > 0)
            {
                EXPECT_LT (t[i], t[i - 1]) << i;
            }
        }
        EXPECT_GT (t[c.blockLen - 1], 0.0f);
    }
}

TEST (OutputLimiterTest, InitialSettings)
{
    LimiterPtr limiter = makeLimiter (48000.0f, 2);
    EXPECT_EQ (limiter->numChannels, 2);
    EXPECT_FLOAT_EQ (limiter->ceiling, 0.98855311f);
    EXPECT_FLOAT_EQ (limiter->threshold, 0.98855311f);
    EXPECT_EQ (limiter->unityGain, 1.0f);
    EXPECT_EQ (limiter->gain, 1.0f);
    EXPECT_EQ (limiter->target, 1.0f);
    EXPECT_EQ (limiter->releaseMs, 100.0f);
    EXPECT_FLOAT_EQ (limiter->releaseCoef, 0.985f);
    EXPECT_EQ (limiter->minGainSinceRead, 1.0f);
    EXPECT_EQ (limiter->state, OutputLimiter::steady);
    EXPECT_EQ (limiter->bufIndex, 0);
    for (int b = 0; b < 2; ++b)
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_TRUE (std::all_of (limiter->blockBuf[b][ch], limiter->blockBuf[b][ch] + 72, [] (float s) { return s == 0.0f; }));

    EXPECT_EQ (makeLimiter (48000.0f, 12)->numChannels, OutputLimiter::maxChannels);
}

TEST (OutputLimiterTest, ReleaseTimeIsAtLeastThreeMilliseconds)
{
    struct Case
    {
        float ms, expectedMs, coef;
    };
    const std::vector<Case> cases { { 1.0f, 3.0f, 0.5f },     { -10.0f, 3.0f, 0.5f },  { 3.0f, 3.0f, 0.5f },
                                    { 100.0f, 100.0f, 0.985f }, { 1000.0f, 1000.0f, 0.9985f } };
    LimiterPtr limiter = makeLimiter (48000.0f, 1);
    for (const auto& c : cases)
    {
        limiter->setRelease (c.ms);
        EXPECT_EQ (limiter->releaseMs, c.expectedMs) << c.ms;
        EXPECT_FLOAT_EQ (limiter->releaseCoef, c.coef) << c.ms;
    }
}

//==============================================================================
// Well below the threshold the limiter is a pure delay times the unity gain.

TEST (OutputLimiterTest, QuietInputComesOutDelayedExactly)
{
    struct Case
    {
        float sampleRate;
        int channels;
        float thresholdDb, ceilingDb;
        double unityDb; // expected unity gain
        std::vector<uint64_t> blocks;
    };
    const std::vector<Case> cases {
        { 48000.0f, 2, -0.1f, -0.1f, 0.0, { 512 } },
        { 44100.0f, 1, -0.1f, -0.1f, 0.0, { 1 } },
        { 96000.0f, 8, -0.1f, -0.1f, 0.0, { 37, 200 } },
        { 48000.0f, 2, -6.0f, -0.1f, 5.9, { 72 } },     // quiet signals come out 1.97 times louder
        { 48000.0f, 2, -0.1f, -6.0f, -5.9, { 100 } },
        { 192000.0f, 2, -12.0f, -12.0f, 0.0, { 4096 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.sampleRate << " Hz, " << c.channels << " ch, threshold "
                                           << c.thresholdDb << ", ceiling " << c.ceilingDb);
        LimiterPtr limiter = makeLimiter (c.sampleRate, c.channels);
        limiter->setThresholdDb (c.thresholdDb);
        limiter->setCeilingDb (c.ceilingDb);
        EXPECT_NEAR (limiter->unityGain, dbToGain (c.unityDb), 1e-6);
        EXPECT_EQ (limiter->gain, limiter->unityGain);

        // Peaks 20 dB below the threshold.
        const Channels input = makeMaterial (Material::noise, c.channels, 5000, 0.1f * limiter->threshold, 7);
        const Channels out = run (*limiter, input, c.blocks);

        Channels expected = delayed (input, (size_t) limiter->getLatencySamples());
        for (auto& ch : expected)
            for (float& s : ch)
                s *= limiter->unityGain;
        EXPECT_EQ (out, expected);
        EXPECT_EQ (limiter->state, OutputLimiter::steady);
    }
}

TEST (OutputLimiterTest, AnImpulseIsDelayedByTheReportedLatency)
{
    struct Case
    {
        float sampleRate;
        size_t position;
    };
    const std::vector<Case> cases { { 44100.0f, 0 },  { 44100.0f, 65 },  { 44100.0f, 66 }, { 48000.0f, 0 },
                                    { 48000.0f, 71 }, { 48000.0f, 500 }, { 96000.0f, 1 }, { 192000.0f, 999 } };

    for (const auto& c : cases)
    {
        for (const std::vector<uint64_t>& blocks : { std::vector<uint64_t> { 1u << 20 }, std::vector<uint64_t> { 1 },
                                                     std::vector<uint64_t> { 13, 64 } })
        {
            SCOPED_TRACE (::testing::Message() << c.sampleRate << " Hz, impulse at " << c.position << ", blocks of "
                                               << blocks[0]);
            LimiterPtr limiter = makeLimiter (c.sampleRate, 2);
            Channels input (2, Floats (2000, 0.0f));
            input[0][c.position] = 0.001f;
            input[1][c.position + 3] = -0.001f;
            const Channels out = run (*limiter, input, blocks);

            const size_t latency = (size_t) limiter->getLatencySamples();
            for (size_t i = 0; i < 2000; ++i)
            {
                EXPECT_EQ (out[0][i], i == c.position + latency ? 0.001f : 0.0f) << i;
                EXPECT_EQ (out[1][i], i == c.position + 3 + latency ? -0.001f : 0.0f) << i;
            }
        }
    }
}

//==============================================================================
// The output never passes the ceiling, whatever comes in. Float arithmetic may land a
// sample a few ulps above it (x * (ceiling / peak) is not exactly the ceiling), no more.

struct CeilingSettings
{
    float thresholdDb, ceilingDb, releaseMs;
};

TEST (OutputLimiterTest, OutputNeverExceedsTheCeiling)
{
    const std::vector<CeilingSettings> settings {
        { -0.1f, -0.1f, 100.0f }, { -3.0f, -3.0f, 3.0f }, { -12.0f, -12.0f, 1000.0f },
        { -6.0f, -0.1f, 50.0f },  { 0.0f, -1.0f, 10.0f },
    };
    const std::vector<Material> materials { Material::noise, Material::bursts, Material::clipped, Material::impulses,
                                            Material::squares };
    const std::vector<double> drivesDb { 0.0, 6.0, 20.0, 40.0 };
    const std::vector<uint64_t> blocks { 256, 1, 71, 3, 1000 };

    unsigned seed = 1;
    for (const auto& s : settings)
        for (Material m : materials)
            for (double drive : drivesDb)
            {
                SCOPED_TRACE (::testing::Message() << nameOf (m) << " +" << drive << " dB, threshold " << s.thresholdDb
                                                   << ", ceiling " << s.ceilingDb << ", release " << s.releaseMs);
                LimiterPtr limiter = makeLimiter (48000.0f, 2);
                limiter->setThresholdDb (s.thresholdDb);
                const float ceiling = limiter->setCeilingDb (s.ceilingDb);
                limiter->setRelease (s.releaseMs);

                // Drive is measured against the threshold: what enters there leaves at the ceiling.
                const float level = limiter->threshold * dbToGain (drive);
                const Channels input = makeMaterial (m, 2, 24000, level, ++seed);
                const Channels out = run (*limiter, input, blocks);

                const float peak = peakOf (out);
                EXPECT_LE (peak, ceiling * (1.0f + 4e-7f));
                for (const auto& ch : out)
                    EXPECT_TRUE (std::all_of (ch.begin(), ch.end(), [] (float x) { return std::isfinite (x); }));

                // Every material holds many samples at its peak: limiting must actually reach the
                // ceiling, not stay far below it.
                if (drive > 0.0)
                {
                    EXPECT_GT (peak, ceiling * 0.9f);
                }
            }
}

TEST (OutputLimiterTest, PeakAtTheThresholdLeavesAtTheCeilingWithoutLimiting)
{
    // Threshold and ceiling equal: the unity gain is exactly 1, so a block peak equal to the
    // ceiling passes the test with equality and must not trigger an attack; the next float up
    // must.
    LimiterPtr probe = makeLimiter (48000.0f, 1);
    const float ceiling = probe->ceiling;

    struct Case
    {
        float level;
        bool limits;
    };
    const std::vector<Case> cases { { ceiling, false }, { std::nextafter (ceiling, 2.0f), true }, { 0.5f, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        LimiterPtr limiter = makeLimiter (48000.0f, 1);
        Channels input (1, Floats (1000, 0.0f));
        for (size_t i = 0; i < 1000; i += 2)
            input[0][i] = i % 4 == 0 ? c.level : -c.level;
        const Channels out = run (*limiter, input);
        EXPECT_EQ (limiter->state != OutputLimiter::steady, c.limits);
        if (! c.limits)
        {
            EXPECT_EQ (out, delayed (input, 144));
        }
        EXPECT_LE (peakOf (out), ceiling);
    }
}

//==============================================================================
// Gain trajectory around one full-scale sample, read from a steady DC on the other channel.

class LimiterGainTest : public ::testing::Test
{
protected:
    static constexpr float dc = 0.01f;

    /** Channel 0 carries dc throughout, channel 1 one sample of `spike` at spikeAt; returns
        the gain applied at each output sample (from channel 0). */
    Floats gainAround (OutputLimiter& limiter, size_t len, size_t spikeAt, float spike,
                       const std::vector<uint64_t>& blocks = { 1u << 20 })
    {
        Channels input { Floats (len, dc), Floats (len, 0.0f) };
        input[1][spikeAt] = spike;
        output = run (limiter, input, blocks);
        Floats g (len, 0.0f);
        for (size_t i = 0; i < len; ++i)
            g[i] = output[0][i] / dc;
        return g;
    }

    Channels output;
};

TEST_F (LimiterGainTest, AFullScaleSampleGlidesDownHoldsAtTheCeilingAndReleases)
{
    const uint64_t L = 72;
    const size_t spikeBlock = 5, spikeAt = spikeBlock * L + 10, len = 48000;
    LimiterPtr limiter = makeLimiter (48000.0f, 2);
    const float ceiling = limiter->ceiling;
    const double c = limiter->releaseCoef, u = limiter->unityGain;
    const Floats g = gainAround (*limiter, len, spikeAt, 1.0f);

    // The full-scale sample itself leaves exactly at the ceiling, two blocks late.
    EXPECT_EQ (output[1][spikeAt + 2 * L], ceiling);
    EXPECT_LE (peakOf (output), ceiling);

    // Output block b plays input block b - 2: input block 4 (the one before the spike) is
    // played in output block 6 with the raised-cosine glide from 1 to the ceiling, input block
    // 5 in output block 7 at the target.
    const double target = ceiling;
    for (size_t i = 2 * L; i < (spikeBlock + 1) * L; ++i)
        ASSERT_EQ (g[i], 1.0f) << i;
    for (size_t j = 0; j < L; ++j)
    {
        const double r = limiter->xfadeTable[j];
        EXPECT_NEAR (g[(spikeBlock + 1) * L + j], r + (1.0 - r) * target, 1e-6) << j;
    }
    for (size_t j = 0; j < L; ++j)
        EXPECT_NEAR (g[(spikeBlock + 2) * L + j], target, 1e-6) << j;

    // Release: each block starts where the one-pole step p = u - (u - target) c^k has got to
    // and ramps linearly to the next step, so no sample-to-sample change exceeds the block's
    // step / L, and the gain only rises.
    // (The model runs in double, the limiter in float: block starts drift apart by a few 1e-6.)
    double p = target, step = 0.0;
    for (size_t k = 0; (spikeBlock + 4 + k) * L < len; ++k)
    {
        const size_t start = (spikeBlock + 3 + k) * L;
        const double next = u - (u - p) * c;
        EXPECT_NEAR (g[start], p, 5e-6) << "release block " << k;
        const double previousStep = step;
        step = (next - p) / (double) L;
        for (size_t j = k == 0 ? 1 : 0; j < L; ++j)
        {
            // Into a block's first sample the previous ramp takes its last step.
            const double d = (double) g[start + j] - (double) g[start + j - 1];
            ASSERT_NEAR (d, j == 0 ? previousStep : step, 3e-7) << "release block " << k << " sample " << j;
            ASSERT_GE (g[start + j], g[start + j - 1] - 1.2e-7f);
        }
        p = next;
    }
    // 100 ms release: after about 0.9 s the gain is back at unity.
    EXPECT_NEAR (g[len - 1], 1.0f, 1e-5f);
    EXPECT_EQ (limiter->state, OutputLimiter::release);
}

TEST_F (LimiterGainTest, ReleaseTimeSetsTheRecovery)
{
    // A spike 20 dB over sets the gain to 0.1; after t ms of release it has recovered the
    // fraction 1 - c^(t / 1.5) of the distance to unity.
    struct Case
    {
        float releaseMs;
        double afterMs;
    };
    const std::vector<Case> cases { { 3.0f, 6.0f }, { 20.0f, 30.0f }, { 100.0f, 150.0f }, { 500.0f, 600.0f } };
    for (const auto& rc : cases)
    {
        SCOPED_TRACE (rc.releaseMs);
        LimiterPtr limiter = makeLimiter (48000.0f, 2);
        limiter->setRelease (rc.releaseMs);
        const size_t spikeAt = 720;
        const Floats g = gainAround (*limiter, 96000, spikeAt, 10.0f * limiter->ceiling, { 333 });

        const double target = 0.1, c = limiter->releaseCoef;
        const size_t releaseStart = (spikeAt / 72 + 3) * 72;
        const size_t blocks = (size_t) (rc.afterMs / 1.5);
        const double expected = 1.0 - (1.0 - target) * std::pow (c, (double) blocks);
        EXPECT_NEAR (g[releaseStart + blocks * 72], expected, 1e-5);
    }
}

TEST_F (LimiterGainTest, ALoudSampleInOneChannelLowersEveryChannel)
{
    LimiterPtr limiter = makeLimiter (48000.0f, 2);
    const Floats g = gainAround (*limiter, 2000, 800, 4.0f);
    EXPECT_NEAR (*std::min_element (g.begin() + 144, g.end()), limiter->ceiling / 4.0f, 1e-6);
}

TEST_F (LimiterGainTest, CeilingChangesAreCarriedByTheRelease)
{
    LimiterPtr limiter = makeLimiter (48000.0f, 2);
    gainAround (*limiter, 2000, 100, 2.0f);
    ASSERT_EQ (limiter->state, OutputLimiter::release);

    // Lowering the ceiling 12 dB while releasing: the gain follows the release down to the new
    // unity gain instead of jumping.
    limiter->setCeilingDb (-12.1f);
    const float unity = limiter->unityGain;
    EXPECT_NEAR (unity, dbToGain (-12.0), 1e-6);
    const Floats g = gainAround (*limiter, 48000, 47999, 0.0f);
    EXPECT_GT (g[0], 2.0f * unity);
    float largestStep = 0.0f;
    for (size_t i = 1; i < g.size(); ++i)
        largestStep = std::max (largestStep, std::fabs (g[i] - g[i - 1]));
    EXPECT_LT (largestStep, 0.01f);
    EXPECT_NEAR (g.back(), unity, 1e-4f);
}

//==============================================================================
TEST (OutputLimiterTest, AnyBlockSplitAndInPlaceGiveTheSameOutput)
{
    struct Case
    {
        Material material;
        double driveDb;
        float sampleRate;
        int channels;
    };
    const std::vector<Case> cases { { Material::bursts, 20.0, 48000.0f, 2 },
                                    { Material::impulses, 40.0, 44100.0f, 1 },
                                    { Material::clipped, 6.0, 96000.0f, 3 },
                                    { Material::noise, 0.0, 48000.0f, 8 } };
    const std::vector<std::vector<uint64_t>> splits { { 1 }, { 2 }, { 7, 0, 3 }, { 71 }, { 72 }, { 73, 144 },
                                                      { 4096 }, { 0, 1000, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << nameOf (c.material) << " +" << c.driveDb << " dB, " << c.channels << " ch");
        const Channels input = makeMaterial (c.material, c.channels, 9000, dbToGain (c.driveDb), 99);

        LimiterPtr reference = makeLimiter (c.sampleRate, c.channels);
        const Channels expected = run (*reference, input);
        float refGain, refPeak;
        std::vector<float> refChan (c.channels);
        reference->readMeters (&refGain, &refPeak, c.channels, refChan.data());

        for (const auto& blocks : splits)
            for (bool inPlace : { false, true })
            {
                SCOPED_TRACE (::testing::Message() << ::testing::PrintToString (blocks) << (inPlace ? " in place" : ""));
                LimiterPtr limiter = makeLimiter (c.sampleRate, c.channels);
                EXPECT_EQ (run (*limiter, input, blocks, inPlace), expected);

                float gainDb, peakDb;
                std::vector<float> chan (c.channels);
                limiter->readMeters (&gainDb, &peakDb, c.channels, chan.data());
                EXPECT_EQ (gainDb, refGain);
                EXPECT_EQ (peakDb, refPeak);
                EXPECT_EQ (chan, refChan);
            }
    }
}

TEST (OutputLimiterTest, OutputShiftedOntoAnotherChannelsInputIsNotCorrupted)
{
    // Outputs that overlap a different channel's input (channel 1 writes where channel 0 reads)
    // must also go through the input copy.
    const Channels input = makeMaterial (Material::bursts, 2, 3000, 3.0f, 5);
    LimiterPtr reference = makeLimiter (48000.0f, 2);
    const Channels expected = run (*reference, input, { 50 });

    LimiterPtr limiter = makeLimiter (48000.0f, 2);
    Floats a = input[0], b = input[1];
    const float* in[2] = { a.data(), b.data() };
    float* out[2] = { b.data(), a.data() }; // swapped: each output overwrites the other input
    for (size_t pos = 0; pos < 3000; pos += 50)
    {
        const float* inAt[2] = { in[0] + pos, in[1] + pos };
        float* outAt[2] = { out[0] + pos, out[1] + pos };
        limiter->process (inAt, outAt, 50);
    }
    EXPECT_EQ (b, expected[0]);
    EXPECT_EQ (a, expected[1]);
}

TEST (OutputLimiterTest, ResetStartsAgainFromSilenceAtUnityGain)
{
    const Channels loud = makeMaterial (Material::clipped, 2, 5000, 8.0f, 3);
    const Channels quiet = makeMaterial (Material::noise, 2, 5000, 0.2f, 4);

    for (size_t stopAt : { size_t { 5000 }, size_t { 4999 - 30 } })
    {
        SCOPED_TRACE (stopAt);
        LimiterPtr limiter = makeLimiter (48000.0f, 2);
        Channels part = loud;
        for (auto& ch : part)
            ch.resize (stopAt);
        run (*limiter, part, { 100 });
        ASSERT_NE (limiter->state, OutputLimiter::steady);

        limiter->reset();
        EXPECT_EQ (limiter->state, OutputLimiter::steady);
        EXPECT_EQ (limiter->blockPos, 0u);
        EXPECT_EQ (limiter->bufIndex, 0);
        EXPECT_EQ (limiter->gain, 1.0f);
        EXPECT_EQ (limiter->target, 1.0f);
        float gainDb, peakDb;
        limiter->readMeters (&gainDb, &peakDb, 0, nullptr);
        EXPECT_EQ (peakDb, -144.0f);
        EXPECT_EQ (gainDb, 0.0f);

        // Nothing of the loud signal survives: the same as a new limiter.
        EXPECT_EQ (run (*limiter, quiet, { 77 }), delayed (quiet, 144));
    }
}

//==============================================================================
TEST (OutputLimiterTest, Meters)
{
    LimiterPtr limiter = makeLimiter (48000.0f, 2);

    // Silence reads the floor.
    run (*limiter, Channels (2, Floats (1000, 0.0f)));
    float gainDb = 1.0f, peakDb = 1.0f;
    float chan[2] = { 1.0f, 1.0f };
    EXPECT_EQ (limiter->readMeters (&gainDb, &peakDb, 2, chan), 1);
    EXPECT_EQ (peakDb, -144.0f);
    EXPECT_EQ (gainDb, 0.0f);
    EXPECT_EQ (chan[0], -144.0f);
    EXPECT_EQ (chan[1], -144.0f);

    // A full-scale 1 kHz sine on the left (it hits 1.0 exactly), half scale on the right.
    Channels sine (2, Floats (4800));
    for (size_t i = 0; i < 4800; ++i)
    {
        sine[0][i] = (float) std::sin (2.0 * 3.14159265358979323846 * (double) i / 48.0);
        sine[1][i] = 0.5f * sine[0][i];
    }
    run (*limiter, sine, { 480 });
    EXPECT_EQ (limiter->samplesSinceRead, 4800u);
    EXPECT_EQ (limiter->readMeters (&gainDb, &peakDb, 2, chan), 1);
    EXPECT_NEAR (peakDb, 0.0f, 1e-5f);
    EXPECT_NEAR (chan[0], 0.0f, 1e-5f);
    EXPECT_NEAR (chan[1], -6.0206f, 1e-4f);
    EXPECT_NEAR (gainDb, -0.1f, 1e-4f); // the deepest gain pulls a 0 dB peak down to the ceiling
    EXPECT_EQ (limiter->samplesSinceRead, 0u);
    EXPECT_EQ (limiter->peakSinceRead, 0.0f);
    EXPECT_EQ (limiter->minGainSinceRead, 1.0f);

    // A caller with another channel count gets the overall values only; the channel peaks
    // keep accumulating for the next matching read.
    run (*limiter, sine, { 480 });
    chan[0] = chan[1] = 7.0f;
    limiter->readMeters (&gainDb, &peakDb, 1, chan);
    EXPECT_EQ (chan[0], 7.0f);
    EXPECT_EQ (chan[1], 7.0f);
    EXPECT_NEAR (peakDb, 0.0f, 1e-5f);
    limiter->readMeters (&gainDb, &peakDb, 2, chan);
    EXPECT_NEAR (chan[0], 0.0f, 1e-5f);
    EXPECT_EQ (peakDb, -144.0f);

    // Every read starts a new interval for the channel peaks too.
    run (*limiter, Channels (2, Floats (1000, 0.0f)));
    limiter->readMeters (&gainDb, &peakDb, 2, chan);
    EXPECT_EQ (chan[0], -144.0f);
    EXPECT_EQ (chan[1], -144.0f);
}

TEST (OutputLimiterTest, APeakWrittenWhileTheMetersAreReadIsReportedOnce)
{
    // The audio thread plays one block with a peak at a time; the reader, on its own thread,
    // reads and clears the meters without pause. Each block's peak reaches exactly one read,
    // overall and per channel, however the two threads interleave.
    LimiterPtr limiter = makeLimiter (48000.0f, 2);
    const auto len = (size_t) limiter->blockLen;
    Channels block (2, Floats (len, 0.0f));
    block[0][len / 2] = 0.5f;
    block[1][len / 3] = -0.25f;
    std::vector<const float*> in { block[0].data(), block[1].data() };
    Channels out (2, Floats (len));
    std::vector<float*> outPtrs { out[0].data(), out[1].data() };
    int peaks = 0, left = 0, right = 0;
    const int marks = 3000;
    const int reads = kvtest::marksReported (
        marks, [&] { limiter->process (in.data(), outPtrs.data(), len); },
        [&]
        {
            float gainDb = 0.0f, peakDb = 0.0f, chan[2] = {};
            limiter->readMeters (&gainDb, &peakDb, 2, chan);
            peaks += peakDb > -7.0f ? 1 : 0;
            left += chan[0] > -7.0f ? 1 : 0;
            right += chan[1] > -13.0f ? 1 : 0;
            return peakDb > -7.0f;
        });
    EXPECT_EQ (reads, marks);
    EXPECT_EQ (peaks, marks);
    EXPECT_EQ (left, marks);
    EXPECT_EQ (right, marks);
}

TEST (OutputLimiterTest, AmpToDb)
{
    const std::vector<std::pair<float, float>> cases {
        { 1.0f, 0.0f },  { 0.5f, -6.0206f }, { 10.0f, 20.0f },     { 0.0f, -144.0f },
        { -1.0f, -144.0f }, { 1e-8f, -144.0f }, { 1e-7f, -140.0f }, { 6.3e-8f, -144.0f },
    };
    for (const auto& [x, dB] : cases)
        EXPECT_NEAR (ampToDb (x), dB, 1e-4f) << x;
}

TEST (OutputLimiterTest, DegenerateInputStaysFinite)
{
    struct Case
    {
        const char* name;
        float (*sample) (size_t i, size_t ch);
    };
    const std::vector<Case> cases {
        { "silence", [] (size_t, size_t) { return 0.0f; } },
        { "denormals", [] (size_t i, size_t ch) { return (float) ((i * 7 + ch) % 13) * 1e-39f * ((i & 1) ? 1.0f : -1.0f); } },
        { "full-scale Nyquist square", [] (size_t i, size_t) { return (i & 1) ? 1.0f : -1.0f; } },
        { "full-scale slow square", [] (size_t i, size_t ch) { return ((i + ch * 300) / 500) % 2 ? 1.0f : -1.0f; } },
        { "huge square", [] (size_t i, size_t) { return (i / 3) % 2 ? 1e30f : -1e30f; } },
        { "huge then tiny", [] (size_t i, size_t) { return i < 1000 ? 1e30f : 1e-38f; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Channels input (2, Floats (20000));
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < 20000; ++i)
                input[ch][i] = c.sample (i, ch);

        LimiterPtr limiter = makeLimiter (48000.0f, 2);
        const Channels out = run (*limiter, input, { 64 });
        for (const auto& ch : out)
            EXPECT_TRUE (std::all_of (ch.begin(), ch.end(), [] (float x) { return std::isfinite (x); }));
        EXPECT_LE (peakOf (out), limiter->ceiling * (1.0f + 4e-7f));
        EXPECT_TRUE (std::isfinite (limiter->gain) && limiter->gain >= 0.0f && limiter->gain <= 1.0f);

        float gainDb, peakDb, chan[2];
        limiter->readMeters (&gainDb, &peakDb, 2, chan);
        EXPECT_TRUE (std::isfinite (gainDb) && std::isfinite (peakDb) && std::isfinite (chan[0]) && std::isfinite (chan[1]));
    }
}

//==============================================================================
// Memory

int allocCalls = 0, freeCalls = 0, allowedAllocs = 0;

void* countingAlloc (size_t size)
{
    if (++allocCalls > allowedAllocs)
        return nullptr;
    return std::malloc (size);
}

void countingFree (void* memory)
{
    ++freeCalls;
    std::free (memory);
}

TEST (OutputLimiterTest, RecordAndBuffersComeFromTheHooks)
{
    for (int channels : { 1, 2, 8 })
    {
        SCOPED_TRACE (channels);
        allocCalls = freeCalls = 0;
        allowedAllocs = 1000;
        kvSetAllocHooks (countingAlloc, countingFree, nullptr);
        OutputLimiter* limiter = OutputLimiter::create (48000.0f, channels);
        ASSERT_NE (limiter, nullptr);
        // The record, the crossfade table, and two block buffers and a copy per channel.
        EXPECT_EQ (allocCalls, 2 + 3 * channels);
        OutputLimiter::destroy (limiter);
        EXPECT_EQ (freeCalls, allocCalls);

        OutputLimiter embedded;
        EXPECT_TRUE (embedded.init (44100.0f, channels));
        embedded.freeBuffers();
        EXPECT_EQ (embedded.xfadeTable, nullptr);
        EXPECT_EQ (freeCalls, allocCalls);
        kvSetAllocHooks (nullptr, nullptr, nullptr);
    }
}

TEST (OutputLimiterTest, WithoutBuffersTheLimiterClipsAtTheCeilingWithoutLatency)
{
    for (int allowed : { 1, 2, 4 }) // the record, then the table and some channel buffers
    {
        SCOPED_TRACE (allowed);
        allocCalls = freeCalls = 0;
        allowedAllocs = allowed;
        kvSetAllocHooks (countingAlloc, countingFree, nullptr);
        LimiterPtr limiter (OutputLimiter::create (48000.0f, 2));
        ASSERT_NE (limiter, nullptr);
        EXPECT_EQ (limiter->xfadeTable, nullptr);
        EXPECT_EQ (limiter->getLatencySamples(), 0u);
        EXPECT_EQ (freeCalls, allowed - 1); // the partial buffers were handed back

        const Channels quiet = makeMaterial (Material::noise, 2, 1000, 0.5f, 1);
        EXPECT_EQ (run (*limiter, quiet, { 100 }), quiet);

        const Channels loud = makeMaterial (Material::bursts, 2, 1000, 10.0f, 2);
        const Channels out = run (*limiter, loud, { 100 });
        EXPECT_EQ (peakOf (out), limiter->ceiling);

        float gainDb, peakDb, chan[2];
        limiter->readMeters (&gainDb, &peakDb, 2, chan);
        EXPECT_NEAR (peakDb, 20.0f, 1e-4f);
        EXPECT_NEAR (gainDb, -20.1f, 1e-4f);

        limiter.reset();
        EXPECT_EQ (freeCalls, allowed);
        kvSetAllocHooks (nullptr, nullptr, nullptr);
    }
}
} // namespace
