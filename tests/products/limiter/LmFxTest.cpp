// The limiter's graph: true peak against the ceiling at every oversampling factor, bypass and
// limiter-off paths, click-free switches, loudness and true-peak measurement, and the meters.

#include "LmFx.h"

#include "BlockLimiter.h"
#include "DspTestSupport.h"
#include "HandoverTestSupport.h"
#include "LimiterTestSupport.h"
#include "LoudnessStateKeeper.h"
#include "UpsampledFx.h"
#include "WaitSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using namespace lmtest;

/** The graph over the channels in blocks that repeat the given sizes, in place. */
Channels run (LmFx& fx, Channels x, const std::vector<size_t>& blocks = { 256 })
{
    const size_t n = x[0].size();
    size_t pos = 0;
    for (size_t b = 0; pos < n; ++b)
    {
        const size_t len = std::min (blocks[b % blocks.size()], n - pos);
        float* ptr[2] = {};
        for (size_t c = 0; c < x.size(); ++c)
            ptr[c] = x[c].data() + pos;
        fx.processBlock (ptr, ptr, len);
        pos += len;
    }
    return x;
}

/** A graph with dither off, the given settings applied as a host would (pending values). */
std::unique_ptr<LmFx> makeGraph (float rate, int channels, std::initializer_list<std::pair<FxParam LmFx::*, float>> settings,
                                 float factor = 0.0f)
{
    auto fx = std::make_unique<LmFx> (rate, channels);
    EXPECT_TRUE (fx->isValid());
    fx->dithEnableParam.setPending (0.0f);
    for (const auto& [record, value] : settings)
        ((*fx).*record).setPending (value);
    fx->getWrapper()->factorParam.setPending (factor);
    return fx;
}

Floats bandLimitedNoise (size_t n, double cutoff, unsigned seed)
{
    // White noise through a Hann-windowed sinc low-pass (257 taps), cutoff in fractions of the rate.
    const Floats w = noise (n + 256, 1.0, seed);
    std::vector<double> h (257);
    for (int k = 0; k <= 256; ++k)
    {
        const double t = k - 128;
        const double s = t == 0 ? 2.0 * cutoff : std::sin (2.0 * pi * cutoff * t) / (pi * t);
        h[(size_t) k] = s * (0.5 - 0.5 * std::cos (2.0 * pi * k / 256.0));
    }
    Floats y (n);
    for (size_t i = 0; i < n; ++i)
    {
        double a = 0.0;
        for (int k = 0; k <= 256; ++k)
            a += h[(size_t) k] * w[i + (size_t) k];
        y[i] = (float) (2.0 * a);
    }
    return y;
}

struct Material
{
    const char* name;
    Channels signal;
    bool fullBand; // content up to half the rate
};

std::vector<Material> materials (double rate, size_t n)
{
    Floats clipped = sine (n, 997.0, rate, 4.0);
    for (float& v : clipped)
        v = std::clamp (v, -1.0f, 1.0f);
    Floats clicks (n, 0.0f);
    std::mt19937 rng (5);
    for (size_t i = 1000; i < n; i += 997 + rng() % 500)
        clicks[i] = (rng() & 1) != 0 ? 1.0f : -0.9f;
    const Floats isp = sine (n, rate / 4.0, rate, 1.0, pi / 4.0); // samples at 0.71 of the peak
    return {
        { "white noise", { noise (n, 1.0, 1), noise (n, 1.0, 2) }, true },
        { "noise below 0.4 fs", { bandLimitedNoise (n, 0.4, 3), bandLimitedNoise (n, 0.4, 4) }, false },
        { "clipped sine", { clipped, clipped }, false },
        { "clicks", { clicks, clicks }, false },
        { "sine at fs/4, 45 degrees", { isp, isp }, false },
    };
}

TEST (LmFxTest, TruePeakStaysWithinTheDesignToleranceOfTheCeiling)
{
    // Tolerances in dB over the ceiling, measured by an independent 8x interpolator (a long
    // one, near the ideal reconstruction):
    // - host rate, true-peak mode: 0.1 dB below 0.4 fs, 1 dB for white noise reaching half
    //   the rate (how much of what lies near half the rate an interpolator sees depends on
    //   its length: no detector of the limiter's settles it; LmCeilingTest reads shorter
    //   meters too);
    // - 2x, 4x, 8x: 0.1 dB, the output predicted through the resamplers' own response;
    // - host rate, sample-peak mode: the samples never pass the ceiling.
    constexpr float ceilingDb = -1.0f;
    for (double rate : { 44100.0, 48000.0 })
    {
        const size_t n = (size_t) (rate / 2);
        for (const Material& m : materials (rate, n))
            for (int factor = 0; factor <= 3; ++factor)
                for (bool truePeak : { false, true })
                {
                    if (factor > 0 && ! truePeak)
                        continue;
                    SCOPED_TRACE (testing::Message() << m.name << " at " << rate << ", factor " << factor << (truePeak ? ", true peak" : ", sample peak"));
                    auto fx = makeGraph ((float) rate, 2,
                                         { { &LmFx::threshParam, -6.0f }, { &LmFx::outLevelParam, ceilingDb }, { &LmFx::releaseParam, 50.0f },
                                           { &LmFx::truePeakModeParam, truePeak ? 1.0f : 0.0f } },
                                         (float) factor);
                    const Channels y = run (*fx, m.signal);
                    const size_t settled = (size_t) (rate * 0.05);
                    if (! truePeak)
                    {
                        EXPECT_LE (std::max (samplePeak (y[0], settled), samplePeak (y[1], settled)),
                                   std::pow (10.0, ceilingDb / 20.0) * (1.0 + 1e-6));
                        continue;
                    }
                    const double tolerance = factor > 0 ? 0.1 : (m.fullBand ? 1.0 : 0.1);
                    double over = toDb (truePeak8x (y[0], settled)) - ceilingDb;
                    if (m.signal[0] != m.signal[1])
                        over = std::max (over, toDb (truePeak8x (y[1], settled)) - ceilingDb);
                    EXPECT_LE (over, tolerance);
                }
    }
}

TEST (LmFxTest, BypassedIsTheInputDelayedByTheLatencyAndMeasuresNothing)
{
    for (int factor : { 0, 2 })
    {
        SCOPED_TRACE (factor);
        auto fx = makeGraph (48000.0f, 2, { { &LmFx::bypassParam, 1.0f } }, (float) factor);
        const int latency = limiterLatency (48000.0, factor, false);
        fx->setBypassLatency (latency);
        run (*fx, { Floats (512, 0.0f), Floats (512, 0.0f) }); // the switch happens
        ASSERT_FALSE (fx->isActive());
        MeterReading reading;
        fx->readOutputMeter (reading);
        const int32_t resets = fx->getResetCount();
        const uint64_t measured = fx->getLoudnessSamples();

        const Floats x = noise (5000, 0.9, 3);
        const Channels y = run (*fx, { x, x }, { 100, 256 });
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ (y[1][i], i < (size_t) latency ? 0.0f : x[i - (size_t) latency]) << i;
        EXPECT_FALSE (fx->readOutputMeter (reading)) << "the output meter stands still";
        EXPECT_EQ (fx->getLoudnessSamples(), measured);
        EXPECT_EQ (fx->getResetCount(), resets);
    }
}

TEST (LmFxTest, LimiterOffPassesTheInputWithoutDelay)
{
    auto fx = makeGraph (44100.0f, 2, { { &LmFx::limitEnableParam, 0.0f }, { &LmFx::inGainParam, 12.0f } }, 3.0f);
    run (*fx, { Floats (256, 0.0f), Floats (256, 0.0f) });
    const Floats x = noise (3000, 0.5, 4);
    const Channels y = run (*fx, { x, x });
    EXPECT_EQ (y[0], x);

    // With dither: the input reduced to 16 bits, within a step.
    fx->dithEnableParam.setPending (1.0f);
    fx->dithShapeParam.setPending (0.0f);
    const Channels d = run (*fx, { x, x });
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double k = d[0][i] * 32768.0;
        ASSERT_EQ (k, std::round (k));
        ASSERT_NEAR (d[0][i], x[i], 1.5 / 32768.0);
    }
}

TEST (LmFxTest, SwitchesAreClickFree)
{
    // A tone under the ceiling, so limited, unlimited and bypassed paths differ only in delay:
    // every switch cross-fades (1 ms), and entering bypass lines up with the processed signal.
    constexpr float rate = 48000.0f;
    const Floats x = sine (48000, 440.0, rate, 0.5);
    const float toneStep = (float) (0.5 * 2.0 * pi * 440.0 / rate);
    for (int factor : { 0, 1, 3 })
    {
        SCOPED_TRACE (factor);
        auto fx = makeGraph (rate, 1, { { &LmFx::threshParam, 0.0f }, { &LmFx::outLevelParam, -0.01f } }, (float) factor);
        fx->setBypassLatency (limiterLatency (rate, factor, false));
        Floats y;
        std::vector<std::pair<size_t, std::pair<FxParam LmFx::*, float>>> events {
            { 6000, { &LmFx::bypassParam, 1.0f } }, { 12000, { &LmFx::bypassParam, 0.0f } },
            { 24000, { &LmFx::limitEnableParam, 0.0f } }, { 32000, { &LmFx::limitEnableParam, 1.0f } },
            { 40000, { &LmFx::bypassParam, 1.0f } },
        };
        size_t pos = 0;
        for (const auto& [at, change] : events)
        {
            const Channels part = run (*fx, { Floats (x.begin() + (long) pos, x.begin() + (long) at) }, { 256, 77 });
            y.insert (y.end(), part[0].begin(), part[0].end());
            ((*fx).*(change.first)).setPending (change.second);
            pos = at;
        }
        const Channels rest = run (*fx, { Floats (x.begin() + (long) pos, x.end()) });
        y.insert (y.end(), rest[0].begin(), rest[0].end());

        // A cross-fade between two tones of amplitude 0.5 moves at most 1.0 per ramp of 48.
        EXPECT_LT (kvtest::maxStep (Floats (y.begin() + 2000, y.end())), toneStep + 1.0f / 48.0f + 1e-3f);
        // Entering bypass at 6000 and at 40000: the output is the input delayed throughout.
        const size_t latency = (size_t) limiterLatency (rate, factor, false);
        for (size_t i : { size_t { 6100 }, size_t { 40100 } })
            EXPECT_NEAR (y[i], x[i - latency], 0.002f) << i;
    }
}

TEST (LmFxTest, LoudnessOfAReferenceToneAndTruePeakOfAKnownTone)
{
    // EBU reference: a stereo 1 kHz sine at -23 dBFS reads -23.0 LUFS.
    {
        const double amplitude = std::pow (10.0, -23.0 / 20.0);
        auto fx = makeGraph (48000.0f, 2, { { &LmFx::limitEnableParam, 0.0f }, { &LmFx::loudSyncParam, 0.0f } });
        const Floats x = sine (48000 * 6, 1000.0, 48000.0, amplitude);
        run (*fx, { x, x });
        LoudnessData data;
        ASSERT_TRUE (fx->getEbur128Data (data));
        EXPECT_NEAR (data.integrated, -23.0, 0.1);
        EXPECT_NEAR (data.maxShortTerm, -23.0, 0.1);
        EXPECT_NEAR (data.maxMomentary, -23.0, 0.1);
        double il = 0.0;
        ASSERT_TRUE (fx->getNamedValue ("LUFS_il", &il));
        EXPECT_NEAR (il, -23.0, 0.1);
        EXPECT_FALSE (fx->getEbur128Data (data)) << "nothing new since the last snapshot";
    }
    // A tone at a fifth of the rate, 36 degrees in: its samples are 0.44 dB under its peak of
    // -6.02 dBFS, which the true-peak reading finds. (96 kHz: libebur128 interpolates only 2x
    // there, so an eighth of the rate, 22.5 degrees in, 0.69 dB under.)
    for (float rate : { 44100.0f, 48000.0f, 96000.0f })
    {
        auto fx = makeGraph (rate, 2, { { &LmFx::limitEnableParam, 0.0f }, { &LmFx::loudSyncParam, 0.0f } });
        const Floats x = rate < 96000.0f ? sine ((size_t) rate, rate / 5.0, rate, 0.5, pi / 5.0) : sine ((size_t) rate, rate / 8.0, rate, 0.5, pi / 8.0);
        ASSERT_LT (samplePeak (x), 0.5 * std::pow (10.0, -0.4 / 20.0)) << "the samples miss the peak";
        run (*fx, { x, x });
        double tp = 0.0;
        ASSERT_TRUE (fx->getNamedValue ("lufs_TP", &tp));
        EXPECT_NEAR (tp, -6.02, 0.1) << rate;
        LoudnessData data;
        ASSERT_TRUE (fx->getEbur128Data (data));
        EXPECT_NEAR (data.truePeakDb, -6.02, 0.1) << rate;
    }
}

TEST (LmFxTest, LoudnessMaximaWaitForTheirWindows)
{
    auto fx = makeGraph (48000.0f, 2, { { &LmFx::limitEnableParam, 0.0f }, { &LmFx::loudSyncParam, 0.0f } });
    const Floats x = sine (48000 * 4, 1000.0, 48000.0, 0.1);
    double momentary = 0.0, shortTerm = 0.0;
    struct Step
    {
        size_t until; // samples measured
        bool momentary, shortTerm;
    };
    size_t pos = 0;
    for (const Step& s : { Step { 18000, false, false }, Step { 30000, true, false }, Step { 140000, true, false }, Step { 160000, true, true } })
    {
        run (*fx, { Floats (x.begin() + (long) pos, x.begin() + (long) s.until), Floats (x.begin() + (long) pos, x.begin() + (long) s.until) });
        pos = s.until;
        ASSERT_TRUE (fx->getNamedValue ("lufs_MAX_LM", &momentary));
        ASSERT_TRUE (fx->getNamedValue ("lufs_max_st", &shortTerm));
        EXPECT_EQ (momentary > -200.0, s.momentary) << s.until << ": " << momentary;
        EXPECT_EQ (shortTerm > -200.0, s.shortTerm) << s.until << ": " << shortTerm;
    }
    double untouched = 123.0;
    EXPECT_FALSE (fx->getNamedValue ("lufs_XX", &untouched));
    EXPECT_EQ (untouched, 123.0);
}

TEST (LmFxTest, LoudnessFollowsTheTransport)
{
    auto fx = makeGraph (48000.0f, 2, { { &LmFx::limitEnableParam, 0.0f } });
    const Channels tone { sine (4800, 1000.0, 48000.0, 0.1), sine (4800, 1000.0, 48000.0, 0.1) };
    run (*fx, { Floats (256, 0.0f), Floats (256, 0.0f) });
    const int32_t start = fx->getResetCount();
    const uint64_t before = fx->getLoudnessSamples();

    fx->setPlayState (false, false); // stopped: with "Loud Sync" on nothing is measured
    run (*fx, tone);
    EXPECT_EQ (fx->getLoudnessSamples(), before);
    fx->setPlayState (false, true); // a jump while stopped only stores the flag
    EXPECT_EQ (fx->getResetCount(), start);

    fx->setPlayState (true, false); // playing again: the measurement goes on where it stood
    run (*fx, tone);
    EXPECT_EQ (fx->getLoudnessSamples(), before + 4800);
    EXPECT_EQ (fx->getResetCount(), start);

    fx->setPlayState (true, true); // a loop back while playing restarts it
    EXPECT_EQ (fx->getResetCount(), start + 1);
    EXPECT_EQ (fx->getLoudnessSamples(), 0u);
    fx->lufsInit(); // nothing measured since: no second restart
    EXPECT_EQ (fx->getResetCount(), start + 1);

    fx->loudSyncParam.setPending (0.0f); // without sync the transport does not matter
    fx->setPlayState (false, false);
    run (*fx, tone);
    EXPECT_EQ (fx->getLoudnessSamples(), 4800u);
}

TEST (LmFxTest, MaximumIntegratedLoudnessIsTheLargestReadingAfterAnyBlock)
{
    // A tone that swells and fades, in blocks of every size: the graph's maximum equals the
    // largest integrated loudness that a state fed the same audio gives after each block.
    constexpr double rate = 44100.0;
    const size_t n = (size_t) rate * 6;
    Floats x = sine (n, 440.0, rate, 1.0);
    for (size_t i = 0; i < n; ++i)
        x[i] *= (float) (0.02 + 0.5 * std::sin (pi * (double) i / (double) n) * std::sin (pi * (double) i / (double) n));
    auto fx = makeGraph ((float) rate, 2, { { &LmFx::limitEnableParam, 0.0f }, { &LmFx::loudSyncParam, 0.0f } });
    ebur128_state* reference = ebur128_init (2, (unsigned long) rate, 127);
    double expected = -200.0;
    std::vector<float> frames;
    std::mt19937 rng (3);
    for (size_t pos = 0; pos < n;)
    {
        const size_t len = std::min<size_t> (1 + rng() % 700, n - pos);
        const Floats part (x.begin() + (long) pos, x.begin() + (long) (pos + len));
        run (*fx, { part, part }, { len });
        frames.clear();
        for (float v : part)
            frames.insert (frames.end(), { v, v });
        ebur128_add_frames_float (reference, frames.data(), len);
        double il = 0.0;
        if (ebur128_loudness_global (reference, &il) == EBUR128_SUCCESS)
            expected = std::max (expected, il);
        pos += len;
    }
    ebur128_destroy (&reference);
    LoudnessData data;
    ASSERT_TRUE (fx->getEbur128Data (data));
    EXPECT_GT (data.maxIntegrated, data.integrated + 0.5f) << "the fade lowers the integrated loudness";
    EXPECT_EQ (data.maxIntegrated, (float) expected);
}

TEST (LmFxTest, LoudnessRestartWithoutAReadyStateStartsWithTheNextOne)
{
    // Restarts take a state made ahead of time. The keeper's thread is stopped here, so a
    // second restart finds none: it counts, and the measurement starts afresh once the keeper
    // has made one, reading what a new graph reads from the same audio.
    auto fx = makeGraph (48000.0f, 2, { { &LmFx::limitEnableParam, 0.0f }, { &LmFx::loudSyncParam, 0.0f } });
    const double amplitude = std::pow (10.0, -20.0 / 20.0);
    const Floats tone = sine (4800, 1000.0, 48000.0, amplitude);
    run (*fx, { tone, tone });
    LoudnessStateKeeper& keeper = *fx->getLoudnessKeeper();
    ASSERT_TRUE (keeper.stop (kvtest::patienceMs));
    keeper.service();
    const int32_t start = fx->getResetCount();

    fx->lufsInit(); // takes the ready state
    EXPECT_EQ (fx->getResetCount(), start + 1);
    run (*fx, { tone, tone });
    EXPECT_EQ (fx->getLoudnessSamples(), 4800u);

    fx->lufsInit(); // none ready
    EXPECT_EQ (fx->getResetCount(), start + 2);
    run (*fx, { tone, tone });
    EXPECT_EQ (fx->getLoudnessSamples(), 0u);
    LoudnessData data;
    EXPECT_FALSE (fx->getEbur128Data (data));
    fx->lufsInit(); // nothing measured since the last restart
    EXPECT_EQ (fx->getResetCount(), start + 2);

    keeper.service();
    const Floats x = sine (48000 * 4, 1000.0, 48000.0, amplitude);
    run (*fx, { x, x });
    EXPECT_EQ (fx->getLoudnessSamples(), x.size());
    ASSERT_TRUE (fx->getEbur128Data (data));

    auto fresh = makeGraph (48000.0f, 2, { { &LmFx::limitEnableParam, 0.0f }, { &LmFx::loudSyncParam, 0.0f } });
    run (*fresh, { x, x });
    LoudnessData expected;
    ASSERT_TRUE (fresh->getEbur128Data (expected));
    EXPECT_NEAR (data.integrated, -20.0, 0.1);
    EXPECT_EQ (data.integrated, expected.integrated);
    EXPECT_EQ (data.maxMomentary, expected.maxMomentary);
    EXPECT_EQ (data.maxShortTerm, expected.maxShortTerm);
    EXPECT_EQ (data.shortTerm, expected.shortTerm);
    EXPECT_EQ (data.truePeakDb, expected.truePeakDb);
    EXPECT_EQ (data.resetCount, start + 2);
}

TEST (LmFxTest, MetersReadPeaksPerChannel)
{
    for (bool truePeak : { false, true })
    {
        SCOPED_TRACE (truePeak);
        // Mono: both fields give the channel's level.
        auto mono = makeGraph (48000.0f, 1, { { &LmFx::truePeakModeParam, truePeak ? 1.0f : 0.0f }, { &LmFx::limitEnableParam, 0.0f } });
        run (*mono, { Floats (64, 0.0f) });
        MeterReading r;
        mono->readInputMeter (r);
        run (*mono, { sine (4800, 1000.0, 48000.0, 0.5) });
        ASSERT_TRUE (mono->readInputMeter (r));
        EXPECT_NEAR (r.leftDb, -6.02, 0.05);
        EXPECT_EQ (r.leftDb, r.rightDb);

        // Stereo: each side its own; a read clears them.
        auto stereo = makeGraph (48000.0f, 2, { { &LmFx::truePeakModeParam, truePeak ? 1.0f : 0.0f }, { &LmFx::limitEnableParam, 0.0f } });
        run (*stereo, { sine (4800, 1000.0, 48000.0, 0.5), sine (4800, 1000.0, 48000.0, 0.25) });
        ASSERT_TRUE (stereo->readOutputMeter (r));
        EXPECT_NEAR (r.leftDb, -6.02, 0.05);
        EXPECT_NEAR (r.rightDb, -12.04, 0.05);
        MeterReading again { 1.0f, 2.0f, false };
        EXPECT_FALSE (stereo->readOutputMeter (again));
        if (truePeak)
        {
            EXPECT_EQ (again.leftDb, 1.0f) << "true-peak mode leaves the reading untouched";
        }
    }

    // Gain reduction: the smallest gain since the last read, in dB.
    auto fx = makeGraph (48000.0f, 1, { { &LmFx::threshParam, -12.0f } });
    MeterReading g;
    EXPECT_FALSE (fx->readGainReduction (g)) << "nothing processed yet";
    EXPECT_EQ (g.leftDb, 0.0f);
    run (*fx, { sine (9600, 1000.0, 48000.0, 1.0) });
    ASSERT_TRUE (fx->readGainReduction (g));
    EXPECT_NEAR (g.leftDb, -12.0, 0.2);
    EXPECT_EQ (g.leftDb, g.rightDb);
}

TEST (LmFxTest, TheMetersReportTheKindOfPeakTheAudioThreadSwitchedTo)
{
    // A sine at a quarter of the rate, 45 degrees off its peaks: its samples reach 0.71 of its
    // peak. At amplitude 0.5 the sample peak reads -9.03 dB, the true peak -6.02 dB.
    auto fx = makeGraph (48000.0f, 2, { { &LmFx::limitEnableParam, 0.0f } });
    const Floats x = sine (64, 12000.0, 48000.0, 0.5, pi / 4.0);
    constexpr float samplePeakDb = -9.03f, truePeakDb = -6.02f;
    const auto play = [&] (bool truePeak)
    {
        fx->truePeakModeParam.setPending (truePeak ? 1.0f : 0.0f);
        run (*fx, { x, x });
    };
    play (false);
    MeterReading r;
    fx->readInputMeter (r);

    // One after another: each read shows the mode the last block ran in.
    for (bool truePeak : { true, false, true, false })
    {
        play (truePeak);
        ASSERT_TRUE (fx->readInputMeter (r)) << truePeak;
        EXPECT_NEAR (r.leftDb, truePeak ? truePeakDb : samplePeakDb, 0.05) << truePeak;
        EXPECT_EQ (r.leftDb, r.rightDb);
    }

    // The audio thread switches before every block while the window reads without pause: a read
    // reports the block in the mode it found (the next read may report it again in the new one),
    // always one of the two peaks, and no block goes unreported.
    bool truePeak = false;
    int otherLevels = 0;
    const int marks = 500;
    const int reports = kvtest::marksReported (
        marks,
        [&]
        {
            truePeak = ! truePeak;
            play (truePeak);
        },
        [&]
        {
            MeterReading reading;
            if (! fx->readInputMeter (reading))
                return false;
            const bool known =
                std::abs (reading.leftDb - samplePeakDb) < 0.05f || std::abs (reading.leftDb - truePeakDb) < 0.05f;
            otherLevels += known ? 0 : 1;
            return true;
        });
    EXPECT_GE (reports, marks);
    EXPECT_EQ (otherLevels, 0);
}

TEST (LmFxTest, APeakMeasuredWhileTheEditorReadsTheMeterIsReportedOnce)
{
    // The audio thread plays one block with a peak at a time; the editor's reads on another
    // thread take and clear the meter without pause. Each block's peak reaches one read, and
    // no read shows the floor for samples of a block that had its peak.
    for (bool truePeak : { false, true })
    {
        SCOPED_TRACE (truePeak);
        auto fx = makeGraph (48000.0f, 2, { { &LmFx::truePeakModeParam, truePeak ? 1.0f : 0.0f } });
        run (*fx, { Floats (256, 0.0f), Floats (256, 0.0f) });
        MeterReading r;
        fx->readInputMeter (r);
        Channels block { Floats (64, 0.0f), Floats (64, 0.0f) };
        block[0][20] = 0.5f;
        const int marks = 1000;
        int floors = 0;
        const int reads = kvtest::marksReported (
            marks,
            [&]
            {
                Channels copy = block; // processed in place
                float* io[2] = { copy[0].data(), copy[1].data() };
                fx->processBlock (io, io, 64);
            },
            [&]
            {
                MeterReading reading;
                if (! fx->readInputMeter (reading))
                    return false;
                floors += reading.leftDb > -10.0f ? 0 : 1;
                return reading.leftDb > -10.0f;
            });
        EXPECT_EQ (reads, marks);
        EXPECT_EQ (floors, 0);
    }
}
} // namespace
