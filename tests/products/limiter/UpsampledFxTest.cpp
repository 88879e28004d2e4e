// The oversampling wrapper around the limiter: factor 0 is the plain limiter, settings survive
// factor changes, the resamplers deliver their exact counts, a factor change while streaming
// is a gap without clicks or stale audio, the output prediction is what the chain plays, the
// output clip follows a ceiling change without cutting into it, and the gain reduction reaches
// the editor's reads once.

#include "UpsampledFx.h"

#include "BlockLimiter.h"
#include "DspTestSupport.h"
#include "HandoverTestSupport.h"
#include "LimiterTestSupport.h"
#include "TestSupport.h"
#include "TruePeakGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <tuple>

namespace
{
using namespace lmtest;

std::unique_ptr<UpsampledTPLimiterFx> makeWrapper (float rate, int channels, float factor)
{
    auto w = std::make_unique<UpsampledTPLimiterFx> (rate, channels);
    FxParam::init (&w->factorParam, w.get(), "upsample log factor", 0.0f, 3.0f, 0.0f, &UpsampledFx::onFactorChanged, true);
    w->setInterpLength ((uint64_t) (rate * 0.001f));
    w->factorParam.setValue (factor); // not running: switches at once
    return w;
}

/** The wrapper over one channel (copied to every channel) in blocks of at most 256. */
Floats runWrapper (UpsampledFx& w, const Floats& x, int channels, const std::vector<size_t>& blocks = { 256 },
                   size_t switchAt = 0, float newFactor = 0.0f)
{
    Channels buf (channels, x);
    size_t pos = 0;
    for (size_t b = 0; pos < x.size(); ++b)
    {
        if (switchAt != 0 && pos >= switchAt)
        {
            w.factorParam.setPending (newFactor);
            switchAt = 0;
        }
        const size_t n = std::min (blocks[b % blocks.size()], x.size() - pos);
        float* ptr[2] = {};
        for (int c = 0; c < channels; ++c)
            ptr[c] = buf[(size_t) c].data() + pos;
        w.processBlock (ptr, ptr, n);
        pos += n;
    }
    return buf[0];
}

void setLimiter (BlockLimiterState& s)
{
    s.setThresholdDb (-9.0f, false);
    s.setCeilingDb (-1.5f, false);
    s.setInputGainDb (2.0f, false);
    s.setRelease (70.0f);
    s.setAutoRelease (true);
    s.setTruePeakMode (true, false);
}

TEST (UpsampledFxTest, FactorZeroIsThePlainLimiter)
{
    // In sample-peak mode the plain limiter alone; in true-peak mode the plain limiter without
    // its own interpolator, then the last true-peak stage.
    const Floats x = noise (20000, 1.0, 11);
    for (bool truePeak : { false, true })
    {
        SCOPED_TRACE (truePeak);
        auto w = makeWrapper (48000.0f, 2, 0.0f);
        setLimiter (*w->getLimiterState());
        w->getLimiterState()->setTruePeakMode (truePeak, false);
        TPLimiterFx plain (48000.0f, 2);
        setLimiter (plain.getState());
        plain.getState().setTruePeakMode (truePeak, false);
        plain.getState().ownInterpolator = ! truePeak;
        TruePeakGuard guard {};
        ASSERT_TRUE (guard.init (48000.0f, 2, 256));
        guard.setActive (truePeak, false);

        const Floats viaWrapper = runWrapper (*w, x, 2, { 256, 17 });
        Channels direct { x, x };
        for (size_t pos = 0; pos < x.size(); pos += 256)
        {
            float* ptr[2] = { direct[0].data() + pos, direct[1].data() + pos };
            const uint64_t n = std::min<uint64_t> (256, x.size() - pos);
            plain.processBlock (ptr, ptr, n);
            guard.process (ptr, n, plain.getState().ceiling);
        }
        guard.free();
        EXPECT_EQ (viaWrapper, direct[0]);
    }
}

TEST (UpsampledFxTest, FactorChangesKeepEverySetting)
{
    auto w = makeWrapper (44100.0f, 2, 0.0f);
    setLimiter (*w->getLimiterState());
    for (float factor : { 3.0f, 1.0f, 0.0f, 2.0f })
    {
        w->factorParam.setValue (factor);
        BlockLimiterState* s = w->getLimiterState();
        ASSERT_NE (s, nullptr);
        EXPECT_EQ (w->getFactorIndex(), (int) factor);
        EXPECT_FLOAT_EQ (s->rate, 44100.0f * (float) (1 << (int) factor));
        EXPECT_FLOAT_EQ (s->getThresholdDb(), -9.0f);
        EXPECT_FLOAT_EQ (s->getCeilingDb(), -1.5f);
        EXPECT_FLOAT_EQ (s->getInputGainDb(), 2.0f);
        EXPECT_FLOAT_EQ (s->getReleaseMs(), 70.0f);
        EXPECT_TRUE (s->getAutoRelease());
        EXPECT_TRUE (s->getTruePeakMode());
        EXPECT_FLOAT_EQ (s->preGain, std::pow (10.0f, 2.0f / 20.0f) * std::pow (10.0f, -1.5f / 20.0f) / std::pow (10.0f, -9.0f / 20.0f));
    }
}

TEST (UpsampledFxTest, ResamplersDeliverExactCountsAtEveryFactor)
{
    // A wrong count would be logged; a quiet 1 kHz tone comes out at its level, only scaled by
    // the ceiling's pre-gain (threshold 0 dB), and delayed by the latency.
    const kvtest::ScopedLogCapture capture;
    logSetLevel (5);
    for (int factor = 0; factor <= 3; ++factor)
    {
        SCOPED_TRACE (factor);
        auto w = makeWrapper (48000.0f, 1, (float) factor);
        w->getLimiterState()->setThresholdDb (0.0f, false);
        w->getLimiterState()->setCeilingDb (-0.01f, false);
        const Floats x = sine (12000, 1000.0, 48000.0, 0.1);
        const Floats y = runWrapper (*w, x, 1, { 256 });
        const size_t latency = (size_t) limiterLatency (48000.0, factor, false);
        double worst = 0.0;
        for (size_t i = 2000; i < y.size(); ++i)
        {
            // The oversampled chains are up to half a sample early: compare with the tone
            // delayed by that fraction.
            const double lag = (double) latency - (factor == 0 ? 0.0 : 1.0 / (1 << factor));
            const double expected = 0.1 * std::pow (10.0, -0.01 / 20.0) * std::sin (2.0 * pi * 1000.0 * ((double) i - lag) / 48000.0);
            worst = std::max (worst, std::abs (y[i] - expected));
        }
        EXPECT_LT (worst, 1e-4);
    }
    EXPECT_FALSE (kvtest::LogCapture::anyLineContains ("unexpected"));
}

TEST (UpsampledFxTest, FactorChangeWhileStreamingIsAClickFreeGapWithoutStaleAudio)
{
    constexpr float rate = 48000.0f;
    const Floats x = sine (48000, 997.0, rate, 0.5);
    struct Case
    {
        float from, to;
        bool truePeak; // the limiter of the new factor keeps its detector's history otherwise
    };
    for (const auto& [from, to, truePeak] :
         std::vector<Case> { { 0.0f, 3.0f, false }, { 3.0f, 0.0f, false }, { 1.0f, 2.0f, false }, { 2.0f, 0.0f, true }, { 0.0f, 1.0f, true } })
    {
        SCOPED_TRACE (testing::Message() << from << " -> " << to << (truePeak ? ", true peak" : ""));
        // Before: a run at the new factor that played something else, limiting hard, so stale
        // history would show.
        auto w = makeWrapper (rate, 1, to);
        w->getLimiterState()->setThresholdDb (-15.0f, false);
        w->getLimiterState()->setTruePeakMode (truePeak, false);
        runWrapper (*w, noise (4000, 0.9, 5), 1);
        w->factorParam.setValue (from);
        w->getLimiterState()->setThresholdDb (0.0f, false);
        runWrapper (*w, noise (4000, 0.9, 6), 1);

        // The switch starts at a block start: 48 samples (1 ms) fade the old chain out, then
        // the new one is silent for its latency and fades in.
        constexpr size_t switchAt = 47 * 256, fade = 48;
        const Floats y = runWrapper (*w, x, 1, { 256 }, switchAt, to);
        const size_t latency = (size_t) limiterLatency (rate, (int) to, truePeak);

        // Click-free: no step larger than the sine's own plus a 1 ms fade's.
        const float sineStep = (float) (0.5 * 2.0 * pi * 997.0 / rate);
        EXPECT_LT (kvtest::maxStep (Floats (y.begin() + 4000, y.end())), sineStep + 0.5f / (float) fade + 1e-3f);

        // The gap is silent: nothing of what the factor played before comes back.
        const size_t newFrom = switchAt + fade;
        EXPECT_EQ (samplePeak (Floats (y.begin() + (long) newFrom, y.begin() + (long) (newFrom + latency))), 0.0);

        // After the fade-in the new chain plays exactly what a new wrapper at that factor
        // plays from the same input.
        auto fresh = makeWrapper (rate, 1, to);
        fresh->getLimiterState()->setTruePeakMode (truePeak, false);
        const Floats tail (x.begin() + (long) newFrom, x.end());
        const Floats expected = runWrapper (*fresh, tail, 1, { 256 - fade, 256 });
        for (size_t i = latency + fade; i < tail.size(); ++i)
            ASSERT_EQ (y[newFrom + i], expected[i]) << i;
    }
}

TEST (UpsampledFxTest, PredictionIsWhatTheChainPlays)
{
    // Quiet noise is not limited: the output is the input through the resamplers and the
    // limiter's delays (in true-peak mode the last stage's too), scaled by the pre-gain. The
    // prediction's points, made from the input, are that output at their times (between its
    // samples in true-peak mode, on them in sample-peak mode), within what cutting the
    // cascade's response to 63 taps leaves. Where
    // the limiter's delay is not a whole number of host samples (44.1 kHz at 4x and 8x,
    // 48 kHz at 8x in true-peak mode) a prediction that took the images' phase as for a
    // whole number would be 1 % off in true-peak mode and wholly off on the samples.
    const Floats x = noise (5000, 0.3, 12);
    for (float rate : { 44100.0f, 48000.0f })
        for (int k = 1; k <= 3; ++k)
            for (bool truePeak : { false, true })
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, factor " << k << (truePeak ? ", true peak" : ""));
                auto w = makeWrapper (rate, 1, (float) k);
                BlockLimiterState& s = *w->getLimiterState();
                s.setThresholdDb (0.0f, false);
                s.setCeilingDb (-0.01f, false);
                s.setTruePeakMode (truePeak, false);
                const Floats y = runWrapper (*w, x, 1);
                float g = 0.0f;
                ASSERT_TRUE (s.readGainReduction (g));
                ASSERT_EQ (g, 1.0f) << "not limited";

                const int r = 1 << k;
                const double limiterRate = (double) rate * r;
                const auto stored = (double) (2 * limiterBlockLength (limiterRate)
                                              + (truePeak ? (uint64_t) truePeakDelayLength (limiterRate) : 0));
                const double delay = stored / r + 63.0 - 1.0 / r + (truePeak ? (double) TruePeakGuard::lookahead : 0.0);
                const float* taps = w->getPredictionTaps (k, truePeak);
                ASSERT_NE (taps, nullptr);
                double worst = 0.0, peak = 0.0;
                for (size_t t = 500; t < 4000; ++t)
                    for (int p = 0; p < UpsampledTPLimiterFx::predictionPoints; ++p)
                    {
                        if (! truePeak && p != w->getSamplePeakPoint (k))
                            continue;
                        double predicted = 0.0;
                        for (int b = 0; b < UpsampledTPLimiterFx::predictionTaps; ++b)
                            predicted += (truePeak ? taps[b * UpsampledTPLimiterFx::predictionPoints + p] : taps[b])
                                         * x[t - 63 + (size_t) b];
                        predicted *= s.preGain;
                        const double time = (double) t - 31.0 + p / 8.0 + delay;
                        if (! truePeak)
                        {
                            ASSERT_EQ (time, std::round (time)) << "on an output sample";
                        }
                        const double actual = truePeak ? bandLimitedAt (y, time) : y[(size_t) time];
                        worst = std::max (worst, std::abs (predicted - actual));
                        peak = std::max (peak, std::abs (actual));
                    }
                // Off the output's samples the response's cut tail weighs more.
                EXPECT_LT (worst, (truePeak ? 0.006 : 0.001) * peak);
            }
}

TEST (UpsampledFxTest, OutputClipFollowsACeilingChangeWithoutCuttingIntoIt)
{
    // A tone limited hard into the ceiling while the ceiling drops by 6 dB and comes back.
    // What was limited to the higher ceiling is still in the chain when it drops: a clip that
    // took the lower one at once would flatten its tops (equal neighbouring samples). Once the
    // change has passed, the output is limited into the new ceiling and never over it.
    constexpr float rate = 48000.0f;
    for (float factor : { 1.0f, 3.0f })
    {
        SCOPED_TRACE (factor);
        auto w = makeWrapper (rate, 1, factor);
        BlockLimiterState& s = *w->getLimiterState();
        s.setThresholdDb (-6.0f, false);
        s.setCeilingDb (-1.0f, false);
        const Floats x = sine (36000, 997.0, rate, 1.0);
        Floats y;
        for (const auto& [from, to, ceilingDb] :
             { std::tuple { 0, 12032, -1.0f }, std::tuple { 12032, 24064, -7.0f }, std::tuple { 24064, 36000, -1.0f } })
        {
            s.setCeilingDb (ceilingDb, true);
            const Floats part = runWrapper (*w, Floats (x.begin() + from, x.begin() + to), 1);
            y.insert (y.end(), part.begin(), part.end());
        }
        size_t flat = 0;
        for (size_t i = 1; i < y.size(); ++i)
            if (std::abs (y[i]) > 0.3f && std::abs (y[i]) == std::abs (y[i - 1]))
                ++flat;
        EXPECT_EQ (flat, 0u) << "samples cut flat";
        for (const auto& [from, to, ceilingDb] :
             { std::tuple { 4000, 12000, -1.0f }, std::tuple { 16000, 24000, -7.0f },
               std::tuple { 28000, 36000, -1.0f } })
        {
            const double peak = samplePeak (Floats (y.begin() + from, y.begin() + to));
            EXPECT_LE (peak, std::pow (10.0, ceilingDb / 20.0) * (1.0 + 1e-6)) << from;
            EXPECT_GT (toDb (peak), ceilingDb - 0.5) << from << ": limited into it (releasing after a change)";
        }
    }
}

TEST (UpsampledFxTest, ResetClearsTheResamplersHistory)
{
    auto w = makeWrapper (44100.0f, 2, 2.0f);
    runWrapper (*w, noise (3000, 1.0, 9), 2);
    w->reset();
    const Floats y = runWrapper (*w, Floats (2000, 0.0f), 2);
    EXPECT_EQ (samplePeak (y), 0.0);
}

TEST (UpsampledFxTest, AGainReductionMeasuredWhileTheEditorReadsIsReportedOnce)
{
    // The audio thread plays, at a time, a limiter block with a click 0.1 % louder than the one
    // before and a quiet block: each click lowers the gain to a new smallest value (its attack
    // and hold may fall into different blocks, but within far less than 0.05 % of each other).
    // The editor's reads on another thread take the gain reduction without pause. Each click's
    // gain reaches exactly one read, and no read shows the restart value (1, no reduction)
    // while the limiter holds the gain far below it.
    auto w = makeWrapper (48000.0f, 1, 0.0f);
    BlockLimiterState& s = *w->getLimiterState();
    s.setThresholdDb (0.0f, false);
    s.setCeilingDb (0.0f, false);
    s.setRelease (1000.0f);
    const auto N = (size_t) s.N;
    float amplitude = 2.0f;
    Floats block (N);
    const auto play = [&]
    {
        amplitude *= 1.001f;
        std::fill (block.begin(), block.end(), 0.0f);
        block[N / 2] = amplitude;
        float* io[1] = { block.data() };
        w->processBlock (io, io, N);
        std::fill (block.begin(), block.end(), 0.0f);
        w->processBlock (io, io, N);
    };
    for (int k = 0; k < 4; ++k)
        play();
    float smallest = 1.0f;
    ASSERT_TRUE (w->readGainReduction (smallest));
    ASSERT_LT (smallest, 0.51f);

    int restarts = 0;
    const int marks = 3000;
    const int reads = kvtest::marksReported (marks, play,
                                             [&]
                                             {
                                                 float g = 0.0f;
                                                 if (! w->readGainReduction (g))
                                                     return false;
                                                 restarts += g >= 1.0f ? 1 : 0;
                                                 if (g >= smallest * (1.0f - 5e-4f))
                                                     return false;
                                                 smallest = g;
                                                 return true;
                                             });
    EXPECT_EQ (reads, marks);
    EXPECT_EQ (restarts, 0);
    EXPECT_NEAR (smallest, 1.0f / amplitude, 1e-3f / amplitude);
}
} // namespace
