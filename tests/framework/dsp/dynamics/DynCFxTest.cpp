// The block-rate (clean) dynamics engine on its own: its 1.5 ms block grid, ballistics per
// block, the gate's expansion, key-source changes without a ramp, meters (each value handed to
// the editor's reads exactly once) and events.

#include "DynTestSupport.h"
#include "HandoverTestSupport.h"

#include "BlockGainComputer.h"
#include "DynCFx.h"
#include "DynEvents.h"
#include "ScBiquadFx.h"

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

std::unique_ptr<DynCFx> makeEngine (bool gate, const Values& values, int channels = 1, DynEventI* sink = nullptr)
{
    return makeEngineWith<DynCFx> (rate, gate, values, channels, sink);
}

TEST (DynCFxBlocks, PiecesEndOnTheGainComputersBoundaries)
{
    // Whatever the host blocks, the key is measured and the audio ramped in pieces that end
    // on the 72-sample grid (or at the end of what the engine was given); the first piece
    // after a reset is one full block.
    for (uint64_t hostBlock : { 100u, 7u, 512u, 1u })
    {
        SCOPED_TRACE ("host block " + std::to_string (hostBlock));
        auto fx = makeEngine (false, {}, 2);
        ASSERT_EQ (fx->getBlockLength(), 72);
        RecordingTap tap;
        fx->setTap (&tap, 5);
        const size_t n = 2000;
        run (*fx, noise (2, n, 0.5, 41), {}, { hostBlock });

        std::vector<int64_t> ends;
        int64_t pos = 0;
        for (const auto& call : tap.calls)
            if (call.kind == SpectTapIFace::kindPre)
                ends.push_back (pos += call.n);
        ASSERT_EQ (pos, (int64_t) n);
        EXPECT_EQ (tap.calls.front().n, std::min<int64_t> (72, (int64_t) hostBlock));

        // Every boundary is a piece end; a piece that ends elsewhere ends a host or control block.
        for (int64_t b = 72; b < (int64_t) n; b += 72)
            EXPECT_NE (std::find (ends.begin(), ends.end(), b), ends.end()) << b;
        for (int64_t e : ends)
            EXPECT_TRUE (e % 72 == 0 || e % (int64_t) hostBlock == 0 || e % 240 == 0 || e == (int64_t) n) << e;
    }
}

TEST (DynCFxBallistics, EachBlockKeepsTheCoefficientsShareOfTheDistance)
{
    // Gains at sample 720 k (on the 1.5 ms and the 5 ms grid) are exactly the ballistics
    // values; ten blocks apart the remaining distance shrinks by (0.15^(1.5 / T))^10.
    struct Case
    {
        const char* label;
        bool gate;
        bool risingLevel;
        float attack, release;
        float timeUsed;
    };
    const std::vector<Case> cases = {
        { "compressor attack 20 ms", false, true, 20.0f, 80.0f, 20.0f },
        { "compressor release 80 ms", false, false, 20.0f, 80.0f, 80.0f },
        { "gate opens with the attack", true, true, 20.0f, 80.0f, 20.0f },
        { "gate closes with the release", true, false, 20.0f, 80.0f, 80.0f },
    };

    const size_t step = 72000, n = 72000 + 48000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto fx = makeEngine (c.gate, { { "thresh", c.gate ? -40.0f : -30.0f }, { "ratio", c.gate ? 2.0f : 10.0f },
                                        { "attack", c.attack }, { "release", c.release } });
        const double loud = c.gate ? 0.1 : 1.0, quiet = c.gate ? 0.001 : 0.003;
        const Channels in = steadySineEnvelope (1, n, [&] (size_t i) { return (i < step) == c.risingLevel ? quiet : loud; });
        const Channels out = run (*fx, in, {}, { 720 }); // host blocks on the grid

        // The first sample of a block carries the gain the previous block's ramp landed on
        // (its inner samples accumulate rounding in the ramp's steps).
        auto gainAt = [&] (size_t i) { return (double) out[0][i] / (double) in[0][i]; };
        const double final = gainAt (n - 1);
        const double perTen = std::pow (std::pow (0.15, 1.5 / c.timeUsed), 10.0);
        const double change = final - gainAt (step);
        // Skip the detector's window after the step (a falling level is seen 4-5 blocks
        // late) and stop before the distance left drowns in rounding.
        int checked = 0;
        for (size_t k = step + 720; k + 720 < n; k += 720, ++checked)
        {
            if (std::abs (gainAt (k + 720) - final) < 1.0e-3 * std::abs (change))
                break;
            const double ratio = (gainAt (k + 720) - final) / (gainAt (k) - final);
            EXPECT_NEAR (ratio, perTen, 1.0e-3) << "at " << k;
        }
        EXPECT_GE (checked, 3);
    }
}

TEST (DynCFxGate, BelowTheThresholdTheGainFallsRatioMinusOneDbPerDb)
{
    // Ratio 4, threshold -40 dB: 3 dB of gain per dB of level below the threshold.
    for (int mode : { 1, 0 }) // peak, mean square
    {
        for (double level : { -36.0, -40.0, -45.0, -50.0, -55.0 })
        {
            SCOPED_TRACE ("mode " + std::to_string (mode) + ", level " + std::to_string (level));
            auto fx = makeEngine (true, { { "thresh", -40.0f }, { "ratio", 4.0f }, { "mode", (float) mode },
                                          { "attack", 1.0f }, { "release", 1.0f } });
            const Channels in = steadySine (1, 24000, std::pow (10.0, (level + 3.0103) / 20.0));
            const Channels out = run (*fx, in);
            const double expected = level >= -40.0 ? 0.0 : 3.0 * (level + 40.0);
            EXPECT_NEAR (gainDbOver (in[0], out[0], 19200, 24000), expected, 0.01);
        }
    }
}

TEST (DynCFxKey, KeySourceChangesAtTheNextPieceWithoutARamp)
{
    // Monitoring: the plain key up to the change, then from that very sample the key
    // through the side-chain filter (as a filter of its own, started there, produces it).
    auto fx = makeEngine (false, { { "SC monitor", 1.0f } });
    const size_t n = 4800, change = 2400;
    const Channels in = noise (1, n, 0.5, 43);
    const Channels out = run (*fx, in, {}, { 480 }, [&] (Fx& f, size_t pos) {
        if (pos == change)
            f.findParam ("SC mode")->setPending (1.0f);
    });

    ScBiquadFx reference (rate, 1, "reference");
    Channels tail { Floats (in[0].begin() + (long) change, in[0].end()) };
    const Channels filtered = run (reference, tail);

    for (size_t i = 0; i < change; ++i)
        ASSERT_EQ (out[0][i], in[0][i]) << i;
    for (size_t i = change; i < n; ++i)
        ASSERT_NEAR (out[0][i], filtered[0][i - change], 1.0e-6f) << i;
    EXPECT_GT (std::abs (out[0][change + 5] - in[0][change + 5]), 1.0e-3f); // it does filter
}

TEST (DynCFxMeters, GainRestartsAtZeroDbAndEventsFollowControlBlocks)
{
    EventSink sink;
    auto fx = makeEngine (false, { { "thresh", -30.0f }, { "ratio", 4.0f } }, 1, &sink);
    float level = 0.0f, gain = 0.0f;

    // Below the threshold: no reduction, so the gain meter reads its restart value 0 dB.
    run (*fx, steadySine (1, 4800, 0.01));
    ASSERT_TRUE (fx->readMeters (level, gain));
    EXPECT_EQ (gain, 0.0f);
    EXPECT_NEAR (level, -43.0103, 0.001);
    EXPECT_FALSE (fx->readMeters (level, gain));

    sink.events.clear();
    run (*fx, steadySine (1, 24000, 1.0));
    ASSERT_TRUE (fx->readMeters (level, gain));
    const double expected = staticGainDb (false, -30.0, 4.0, 0.0, -3.0103);
    EXPECT_NEAR (gain, expected, 0.01);
    EXPECT_NEAR (level, -3.0103, 0.001);

    ASSERT_EQ (sink.events.size(), 100u);
    for (size_t i = 0; i < sink.events.size(); ++i)
    {
        EXPECT_FALSE (sink.events[i].isReset);
        EXPECT_EQ (sink.events[i].sampleCount, (int64_t) (4800 + 240 * i));
    }
    EXPECT_NEAR (sink.events.back().gain(), expected, 0.01);
    EXPECT_NEAR (sink.events.back().level(), -3.0103, 0.001);
}

TEST (DynCFxMeters, AControlBlockMeasuredWhileTheEditorReadsIsReportedOnce)
{
    // The audio thread hands a loud control block (level -6 dB, gain -6 dB) and then a quiet one
    // (-60 dB, no reduction) at a time, as the gain computer's boundaries would leave them; the
    // editor's reads on another thread take the meters without pause. Each loud block reaches
    // exactly one read, its level and gain together, and no read shows the restart values
    // (the level floor) for blocks that were measured.
    auto fx = makeEngine (false, {});
    BlockGainComputer* gc = fx->getGainComputer();
    ASSERT_NE (gc, nullptr);
    const auto controlBlock = [&] (float levelDb, float gain)
    {
        gc->meterMaxLevel = levelDb;
        gc->meterMinGain = gain;
        gc->meterBlocks = 1;
        fx->onControlBlock();
    };
    int restarts = 0, split = 0;
    const int marks = 3000;
    const int reads = kvtest::marksReported (
        marks,
        [&]
        {
            controlBlock (-6.0f, 0.5f);
            controlBlock (-60.0f, 1.0f);
        },
        [&]
        {
            float level = 0.0f, gain = 0.0f;
            if (! fx->readMeters (level, gain))
                return false;
            restarts += level == DynCFx::floorDb ? 1 : 0;
            const bool loud = level > -20.0f;
            split += loud != (gain < -5.0f) ? 1 : 0;
            return loud;
        });
    EXPECT_EQ (reads, marks);
    EXPECT_EQ (restarts, 0);
    EXPECT_EQ (split, 0);
}
} // namespace
