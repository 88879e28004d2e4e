// The per-sample (vintage) dynamics engine on its own: table gains per detector kind, the
// smoother's attack step, look-ahead on audio but not on the key, dry mix, key selection,
// meters (each value handed to the editor's reads exactly once) and events, the reset value of
// the smoother, and key-source changes.

#include "DynTestSupport.h"
#include "HandoverTestSupport.h"

#include "DynEvents.h"
#include "DynVFx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace dyntest;

constexpr float rate = 48000.0f;

std::unique_ptr<DynVFx> makeEngine (bool gate, const Values& values, int channels = 1, DynEventI* sink = nullptr)
{
    return makeEngineWith<DynVFx> (rate, gate, values, channels, sink);
}

TEST (DynVFxTable, SettledGainIsTheCurveAtTheDetectorValue)
{
    // DC keeps every detector kind constant. Levels on table points (powers of two) are exact.
    struct Case
    {
        const char* label;
        bool gate;
        float peakMode, halfMode;
        float dc;
        double expectedDb;
    };
    const double loud = staticGainDb (false, -30.0, 4.0, 0.0, 0.0);
    const std::vector<Case> cases = {
        { "peak at 1.0", false, 1, 0, 1.0f, loud },                       // -22.5 dB, 0.0750
        { "peak at 2^-5, last point below the threshold", false, 1, 0, 0.03125f, 0.0 },
        { "peak far below", false, 1, 0, 0.001f, 0.0 },
        { "mean square of 1.0", false, 0, 0, 1.0f, loud },                // the same gain for a mean square of 1
        { "mean square of 0.25", false, 0, 0, 0.5f, staticGainDb (false, -30.0, 4.0, 0.0, 10.0 * std::log10 (0.25)) },
        { "half-wave ignores negative samples", false, 1, 1, -1.0f, 0.0 },
        { "half-wave, positive", false, 1, 1, 1.0f, loud },
        { "gate below threshold", true, 1, 0, 1.0f / 1024.0f, staticGainDb (true, -40.0, 4.0, 0.0, 20.0 * std::log10 (1.0 / 1024.0)) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto fx = makeEngine (c.gate, { { "thresh", c.gate ? -40.0f : -30.0f }, { "ratio", 4.0f }, { "knee", 0.0f },
                                        { "peakMode", c.peakMode }, { "halfMode", c.halfMode } });
        const size_t n = 48000;
        const Channels in { Floats (n, c.dc) };
        const Channels out = run (*fx, in);
        EXPECT_NEAR (gainToDb (out[0][n - 1] / in[0][n - 1]), c.expectedDb, 0.0005);
    }
}

TEST (DynVFxTable, SmootherMovesByOneOverAttackTimePerSample)
{
    // Peak detection has no attack time, so the static gain jumps with the level and the
    // smoother closes 1 / (0.002 * 48000) of the remaining distance per sample.
    auto fx = makeEngine (false, { { "thresh", -30.0f }, { "ratio", 4.0f }, { "knee", 0.0f }, { "attack", 2.0f } });
    const size_t step = 4800, n = 9600;
    const Channels in { Floats (n) };
    Channels x = in;
    for (size_t i = step; i < n; ++i)
        x[0][i] = 1.0f;
    const Channels out = run (*fx, x);

    const double target = dbToGain (-22.5), keep = 1.0 - 1.0 / 96.0;
    for (size_t k : { 0, 1, 95, 479 })
        EXPECT_NEAR (out[0][step + k], target + (1.0 - target) * std::pow (keep, (double) k + 1.0), 1.0e-5) << k;
}

TEST (DynVFxLookAhead, AudioIsDelayedButTheKeyIsNot)
{
    // 5 ms at 48 kHz: 240 samples. A step that reaches the output 240 samples late meets a
    // gain that has been falling for those 240 samples (attack 2 ms); without look-ahead the
    // step passes almost untouched at first.
    const size_t step = 4800, n = 9600;
    Channels x { Floats (n, 0.0f) };
    for (size_t i = step; i < n; ++i)
        x[0][i] = 1.0f;

    auto ahead = makeEngine (false, { { "thresh", -30.0f }, { "ratio", 4.0f }, { "look", 5.0f } });
    auto plain = makeEngine (false, { { "thresh", -30.0f }, { "ratio", 4.0f } });
    const Channels outAhead = run (*ahead, x), outPlain = run (*plain, x);

    for (size_t i = 0; i < step + 240; ++i)
        ASSERT_EQ (outAhead[0][i], 0.0f) << i;
    EXPECT_LT (outAhead[0][step + 240], 0.2f);
    EXPECT_GT (outPlain[0][step], 0.95f);
}

TEST (DynVFxMix, ZeroMixIsTheDelayedDrySignalAndHalfMixBlends)
{
    const size_t n = 9600;
    const Channels in = noise (2, n, 0.9, 31);

    auto dryOnly = makeEngine (false, { { "mix", 0.0f }, { "look", 5.0f }, { "thresh", -40.0f } }, 2);
    const Channels out = run (*dryOnly, in);
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 240; i < n; ++i)
            ASSERT_EQ (out[ch][i], in[ch][i - 240]) << ch << " " << i;

    // Half mix of a steady signal: 0.5 dry + 0.5 wet at the static gain.
    auto half = makeEngine (false, { { "mix", 0.5f }, { "thresh", -30.0f }, { "ratio", 4.0f }, { "knee", 0.0f } });
    const Channels steady = steadySine (1, 48000, 1.0);
    const Channels blended = run (*half, steady);
    const double wet = dbToGain (staticGainDb (false, -30.0, 4.0, 0.0, -3.0103));
    EXPECT_NEAR (gainDbOver (steady[0], blended[0], 38400, 48000), gainToDb (0.5 + 0.5 * wet), 0.02);
}

TEST (DynVFxKey, ExternalModeWithoutSideChainUsesTheMainInput)
{
    auto fx = makeEngine (false, { { "SC mode", 2.0f }, { "thresh", -30.0f }, { "ratio", 4.0f }, { "knee", 0.0f } });
    const Channels in = steadySine (1, 48000, 1.0);
    const Channels out = run (*fx, in);
    EXPECT_NEAR (gainDbOver (in[0], out[0], 38400, 48000), staticGainDb (false, -30.0, 4.0, 0.0, -3.0103), 0.03);
}

TEST (DynVFxKey, FilteredAndPlainKeysCrossFadeOnlyWhenTheFilterChanges)
{
    // Monitoring the key: switching between two unfiltered or two filtered sources is
    // immediate, between unfiltered and filtered a cross-fade of one ramp (192 samples).
    auto fx = makeEngine (false, { { "SC monitor", 1.0f } });
    const size_t n = 9600, toExternal = 2400, toFiltered = 4800, toOtherFiltered = 7200;
    const Channels in = sine (1, n, 200.0, 1.0, rate);

    const Channels out = run (*fx, in, {}, { 96 }, [&] (Fx& f, size_t pos) {
        auto& engine = static_cast<DynVFx&> (f);
        if (pos == toExternal)
            f.findParam ("SC mode")->setPending (2.0f);
        else if (pos == toFiltered)
            f.findParam ("SC mode")->setPending (3.0f);
        else if (pos == toOtherFiltered)
            f.findParam ("SC mode")->setPending (1.0f);

        // Unfiltered to unfiltered and filtered to filtered are immediate; the change to
        // the filter commits after its cross-fade (192 samples), at the next block's start.
        const int expected = pos > toOtherFiltered ? 1 : (pos > toFiltered + 192 ? 3 : (pos > toExternal ? 2 : 0));
        if (pos != toExternal && pos != toFiltered + 192 && pos != toOtherFiltered)
        {
            EXPECT_EQ (engine.getScMode(), expected) << "at " << pos;
        }
    });

    // Before the change the monitor plays the key itself.
    for (size_t i = 0; i < toFiltered; ++i)
        ASSERT_EQ (out[0][i], in[0][i]) << i;
    // The cross-fade adds at most |plain - filtered| / 192 <= 2 / 192 to the key's own steps.
    const float keyStep = (float) (2.0 * pi * 200.0 / rate);
    EXPECT_LE (maxStep (out[0], toFiltered - 10, n), keyStep * 1.05f + 2.0f / 192.0f);
}

TEST (DynVFxMeters, MeanSquareReadsTenLogAndEventsTakeTheRoot)
{
    // A full-scale 1 kHz sine: peak reads 0 dB; the mean square (5 ms) reads 0.5, -3 dB,
    // within its ripple at 2 kHz (under 0.1 dB).
    for (float peakMode : { 1.0f, 0.0f })
    {
        SCOPED_TRACE (peakMode != 0.0f ? "peak" : "mean square");
        EventSink sink;
        auto fx = makeEngine (false, { { "peakMode", peakMode }, { "thresh", -72.0f } }, 1, &sink);
        const Channels in = sine (1, 24000, 1000.0, 1.0, rate);
        float level = 0.0f, gain = 0.0f;
        run (*fx, in);
        ASSERT_TRUE (fx->readMeters (level, gain)); // restarts them after the settling
        run (*fx, in);
        ASSERT_TRUE (fx->readMeters (level, gain));
        EXPECT_NEAR (level, peakMode != 0.0f ? 0.0 : -3.0103, 0.1);
        EXPECT_LT (gain, -20.0f);
        EXPECT_FALSE (fx->readMeters (level, gain));

        // Events: one per 5 ms control block after the reset events; the level in dB of the
        // amplitude (square root of a mean square), the same as the meter.
        const DynEvent& last = sink.events.back();
        EXPECT_FALSE (last.isReset);
        EXPECT_EQ (last.sampleCount % 240, 0);
        EXPECT_NEAR (last.level(), peakMode != 0.0f ? 0.0 : -3.0103, 0.1);
    }
}

TEST (DynVFxMeters, AControlBlockMeasuredWhileTheEditorReadsIsReportedOnce)
{
    // Control blocks of one sample, so that the audio thread hands the meters over as often as
    // it can: a loud sample (0.5, which the peak detector reads as -6.02 dB) and then silence
    // (the 1 ms release has the level 0.18 dB lower) at a time; the editor's reads on another
    // thread take the meters without pause. Each loud block reaches exactly one read, and no
    // read shows the restart values (the level floor) for blocks that were measured.
    auto fx = makeEngine (false, { { "thresh", -20.0f }, { "ratio", 50.0f } });
    ASSERT_TRUE (fx->setControlBlockLength (1));
    float sample = 0.0f;
    float* io[1] = { &sample };
    const auto play = [&] (float x)
    {
        sample = x;
        fx->processBlock (io, io, 1);
    };
    for (int k = 0; k < 100; ++k)
    {
        play (0.5f);
        play (0.0f);
    }
    float level = 0.0f, gain = 0.0f;
    ASSERT_TRUE (fx->readMeters (level, gain));
    EXPECT_NEAR (level, -6.0206f, 1e-3f);
    play (0.5f); // hands the silent sample's block over
    ASSERT_TRUE (fx->readMeters (level, gain));
    EXPECT_NEAR (level, -6.0206f - 0.18f, 0.01f);
    play (0.0f); // hands the loud sample's block over
    ASSERT_TRUE (fx->readMeters (level, gain));
    EXPECT_NEAR (level, -6.0206f, 1e-3f);
    EXPECT_FALSE (fx->readMeters (level, gain));

    int restarts = 0;
    const int marks = 3000;
    const int reads = kvtest::marksReported (
        marks,
        [&]
        {
            play (0.5f);
            play (0.0f);
        },
        [&]
        {
            float dB = 0.0f, gainDb = 0.0f;
            if (! fx->readMeters (dB, gainDb))
                return false;
            restarts += dB == DynVFx::floorDb ? 1 : 0;
            return dB > -6.1f;
        });
    EXPECT_EQ (reads, marks);
    EXPECT_EQ (restarts, 0);
}

TEST (DynVFxReset, SmootherRestartsAtUnityGainReduction)
{
    // Makeup has its own ramp: right after a reset the output carries the makeup once.
    auto fx = makeEngine (false, { { "makeupGain", 12.0f }, { "thresh", -30.0f }, { "ratio", 4.0f } });
    run (*fx, steadySine (1, 24000, 1.0)); // deep in compression
    fx->reset();
    const Channels quiet = steadySine (1, 480, 0.001);
    const Channels out = run (*fx, quiet);
    for (size_t i = 0; i < 480; ++i)
        ASSERT_NEAR (out[0][i] / quiet[0][i], dbToGain (12.0), 1.0e-4) << i;
}

TEST (DynVFxEnable, DisablingFadesToTheInputAndResetsTheState)
{
    EventSink sink;
    auto fx = makeEngine (false, { { "thresh", -30.0f }, { "ratio", 8.0f } }, 1, &sink);
    const size_t n = 24000, switchAt = 12000;
    const Channels in = sine (1, n, 50.0, 1.0, rate);

    const Channels out = run (*fx, in, {}, { 240 }, [&] (Fx& f, size_t pos) {
        if (pos == switchAt)
            f.findParam ("enable")->setPending (0.0f);
    });

    EXPECT_FALSE (fx->isActive());
    EXPECT_EQ (fx->getSampleCount(), 0);
    EXPECT_TRUE (sink.events.back().isReset);
    for (size_t i = switchAt + 192; i < n; ++i)
        ASSERT_EQ (out[0][i], in[0][i]) << i;
    // The input's own steps (50 Hz) plus two fading paths of peak 1 over 192 samples.
    EXPECT_LE (maxStep (out[0], switchAt - 10, switchAt + 400), maxStep (in[0], 0, n) + 2.0f / 192.0f);
}
} // namespace
