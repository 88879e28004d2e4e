// The gate/compressor module: static gain per engine and detector, attack and release
// times, look-ahead delay, the gate's threshold, click-free engine, mode and enable
// switches, events and meters, the spectrum tap, side-chain keys, hostile input and block
// splitting.

#include "DynTestSupport.h"

#include "DynCFx.h"
#include "DynFx.h"
#include "DynVFx.h"
#include "ScBiquadFx.h"
#include "KvAlloc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace dyntest;

constexpr float rate48 = 48000.0f;
constexpr double steadyLevelOffsetDb = -3.0103; // steadySine: level below its amplitude

using Values = std::vector<std::pair<const char*, float>>;

void set (Fx& fx, const Values& values)
{
    for (const auto& [name, v] : values)
    {
        FxParam* p = fx.findParam (name);
        EXPECT_NE (p, nullptr) << name;
        if (p != nullptr)
            p->setPending (v);
    }
}

std::unique_ptr<DynFx> makeFx (bool gate, const Values& values, int channels = 1, float rate = rate48)
{
    auto fx = std::make_unique<DynFx> (rate, channels, gate);
    set (*fx, values);
    return fx;
}

std::vector<DynEvent> drain (DynFx& fx)
{
    std::vector<DynEvent> all;
    DynEvent e {};
    while (fx.readEvent (e))
        all.push_back (e);
    return all;
}

size_t ms (double milliseconds, double rate = rate48)
{
    return (size_t) std::lround (milliseconds * rate / 1000.0);
}

//==============================================================================
// Static gain: with a detector that reads a constant level, the gain measured from the
// output settles on the static curve at that level.

struct StaticCase
{
    const char* label;
    bool gate;
    int mode;
    float thresh, ratio;
    int kneeIndex;
    double amplitudeDb;
    float makeup;
    double toleranceDb;
};

TEST (DynFxStaticGain, SettlesOnTheCurveAtTheDetectedLevel)
{
    // Clean engine: the half-wave detector reads the exact level, the block gain is constant,
    // so only float rounding is left (0.01 dB). Vintage: the table is exact at its points
    // and linear between points 1/10 octave apart; away from a hard corner the chord of the
    // gain curve stays within about 0.02 dB (0.03 dB allowed). Half-wave detection decays
    // by up to 0.37 dB during the two negative samples of each period (1 ms release), which
    // moves the gain by up to 0.28 dB at ratio 4 (0.3 dB allowed).
    const std::vector<StaticCase> cases = {
        { "clean peak, hard knee", false, 0, -30.0f, 4.0f, 2, 0.0, 0.0f, 0.01 },
        { "clean peak, soft knee inside", false, 0, -20.0f, 2.5f, 0, -15.0, 0.0f, 0.01 },
        { "clean rms, medium knee, makeup", false, 1, -40.0f, 10.0f, 1, -6.0, 6.0f, 0.01 },
        { "clean below threshold", false, 0, -20.0f, 4.0f, 2, -40.0, 0.0f, 0.01 },
        { "vintage peak, hard knee", false, 2, -30.0f, 4.0f, 2, 0.0, 0.0f, 0.03 },
        { "vintage peak, soft knee inside", false, 2, -20.0f, 2.5f, 0, -15.0, 0.0f, 0.03 },
        { "vintage rms, medium knee, makeup", false, 3, -40.0f, 10.0f, 1, -6.0, 6.0f, 0.03 },
        { "vintage below threshold", false, 3, -20.0f, 4.0f, 2, -40.0, 0.0f, 0.03 },
        { "vintage half-wave", false, 4, -30.0f, 4.0f, 2, 0.0, 0.0f, 0.3 },
        { "vintage ratio 50", false, 2, -72.0f, 50.0f, 2, 0.0, 24.0f, 0.03 },
        { "gate peak below", true, 0, -40.0f, 4.0f, 2, -50.0, 0.0f, 0.01 },
        { "gate rms, soft knee", true, 1, -30.0f, 2.0f, 0, -36.0, 0.0f, 0.01 },
        { "gate above threshold", true, 0, -40.0f, 4.0f, 2, -20.0, 0.0f, 0.01 },
        { "gate floored at -144 dB", true, 0, -30.0f, 50.0f, 2, -70.0, 0.0f, 0.01 },
    };

    const size_t n = ms (1200.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto fx = makeFx (c.gate, { { "mode", (float) c.mode }, { "thresh", c.thresh }, { "ratio", c.ratio },
                                    { "knee", (float) c.kneeIndex }, { "gain", c.makeup }, { "attack", 1.0f },
                                    { "release", 10.0f } });
        const Channels in = steadySine (1, n, std::pow (10.0, c.amplitudeDb / 20.0));
        const Channels out = run (*fx, in);

        const double level = c.amplitudeDb + steadyLevelOffsetDb;
        const double expected = staticGainDb (c.gate, c.thresh, c.ratio, DynFx::kneeDbFromIndex (c.kneeIndex), level)
                                + c.makeup;
        EXPECT_NEAR (gainDbOver (in[0], out[0], n - ms (200.0), n), expected, c.toleranceDb);
    }
}

//==============================================================================
// Attack and release: after a level step the gain covers the engine's share of the change
// (clean: 85 %, vintage: 1 - 1/e, one time constant) in the set time.

struct TimingCase
{
    const char* label;
    bool gate;
    int mode;
    bool attackPhase; // the step makes the gain move in the attack direction
    float timeMs;
};

/** Time for the gain to go from 1 % to `fraction` of the change after `step`, scaled to the
    full time from the onset of a one-pole (or per-block geometric) curve, in ms. Starting
    at 1 % discounts detector lag (the clean window, the vintage detector's release). */
double measuredTimeMs (const Floats& in, const Floats& out, size_t step, double fraction)
{
    const size_t n = in.size();
    std::vector<double> g (n);
    for (size_t i = 0; i < n; ++i)
        g[i] = std::abs ((double) out[i] / (double) in[i]);

    double before = 0.0, after = 0.0;
    for (size_t i = step - 200; i < step; ++i)
        before += g[i] / 200.0;
    for (size_t i = n - 1000; i < n; ++i)
        after += g[i] / 1000.0;

    auto crossing = [&] (double f) {
        for (size_t i = step; i < n; ++i)
        {
            const double fi = (g[i] - before) / (after - before);
            if (fi >= f)
            {
                const double fp = (g[i - 1] - before) / (after - before);
                return (double) (i - 1) + (f - fp) / (fi - fp);
            }
        }
        return -1.0e9;
    };

    const double t1 = crossing (0.01), tF = crossing (fraction);
    const double shareAfterOnePercent = 1.0 - std::log (0.99) / std::log (1.0 - fraction);
    return (tF - t1) / shareAfterOnePercent / rate48 * 1000.0;
}

TEST (DynFxTiming, AttackAndReleaseMatchTheirParameters)
{
    // The clean engine decides once per 1.5 ms block and ramps linearly between decisions,
    // and its 5 ms control blocks (and the host's blocks) make some ramps start late: from
    // 20 ms on that stays under 3 % (10 ms reads about 9 % long). The vintage detector's own
    // 1 ms release delays a falling level the same way, so its release cases start at 20 ms.
    const std::vector<TimingCase> cases = {
        { "clean attack 20", false, 0, true, 20.0f },
        { "clean attack 100", false, 0, true, 100.0f },
        { "clean attack 300", false, 0, true, 300.0f },
        { "clean release 20", false, 0, false, 20.0f },
        { "clean release 200", false, 0, false, 200.0f },
        { "clean release 1000", false, 0, false, 1000.0f },
        { "vintage attack 0.5", false, 2, true, 0.5f },
        { "vintage attack 2", false, 2, true, 2.0f },
        { "vintage attack 50", false, 2, true, 50.0f },
        { "vintage release 20", false, 2, false, 20.0f },
        { "vintage release 200", false, 2, false, 200.0f },
        { "vintage release 1000", false, 2, false, 1000.0f },
        { "gate opens with attack 50", true, 0, true, 50.0f },
        { "gate closes with release 100", true, 1, false, 100.0f },
    };

    const size_t step = 72000; // on both the 1.5 ms and the 5 ms grid
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const float other = 5.0f;
        auto fx = makeFx (c.gate, { { "mode", (float) c.mode },
                                    { "thresh", c.gate ? -40.0f : -30.0f },
                                    { "ratio", c.gate ? 2.0f : 10.0f },
                                    { "knee", 2.0f },
                                    { "attack", c.attackPhase ? c.timeMs : other },
                                    { "release", c.attackPhase ? other : c.timeMs } });

        // Compressor: attack is a rising level; gate: attack is a rising level too (opening).
        const bool risingLevel = c.attackPhase;
        const double loud = c.gate ? 0.1 : 1.0, quiet = c.gate ? 0.001 : 0.003;
        const size_t n = step + ms (12.0 * c.timeMs + 100.0);
        const Channels in = steadySineEnvelope (1, n, [&] (size_t i) {
            return (i < step) == risingLevel ? quiet : loud;
        });
        const Channels out = run (*fx, in);

        const double fraction = c.mode <= 1 ? 0.85 : 1.0 - std::exp (-1.0);
        const double measured = measuredTimeMs (in[0], out[0], step, fraction);
        EXPECT_NEAR (measured, c.timeMs, 0.05 * c.timeMs);
    }
}

//==============================================================================
TEST (DynFxLookAhead, DelaysTheSignalByTheRoundedChoice)
{
    struct Case
    {
        float rate;
        int mode;
    };
    const std::vector<Case> cases = { { 44100.0f, 0 }, { 44100.0f, 2 }, { 48000.0f, 0 },
                                      { 48000.0f, 2 }, { 96000.0f, 0 }, { 96000.0f, 3 } };

    for (const auto& c : cases)
    {
        for (int choice = 0; choice < DynFx::numLookChoices; ++choice)
        {
            const double lookMs = DynFx::lookaheadMsFromIndex (choice);
            const auto delay = (size_t) std::lround (lookMs * c.rate / 1000.0);
            SCOPED_TRACE (std::to_string (c.rate) + " Hz, mode " + std::to_string (c.mode) + ", "
                          + std::to_string (lookMs) + " ms");

            // Far below the threshold: the gain is 1 and the output is the delayed input.
            auto fx = makeFx (false, { { "mode", (float) c.mode }, { "look", (float) choice } }, 2, c.rate);
            const size_t n = delay + 8192;
            const Channels in = noise (2, n, 0.003, 7);
            const Channels out = run (*fx, in, {}, { 333 });

            float worst = 0.0f;
            for (size_t ch = 0; ch < 2; ++ch)
            {
                for (size_t i = 0; i < delay; ++i)
                    worst = std::max (worst, std::abs (out[ch][i]));
                for (size_t i = delay; i < n; ++i)
                    worst = std::max (worst, std::abs (out[ch][i] - in[ch][i - delay]));
            }
            EXPECT_LT (worst, 1.0e-6f);
        }
    }
}

//==============================================================================
TEST (DynFxGate, OpensAboveAndClosesBelowTheSameThreshold)
{
    // The gate has no hysteresis: a level reached from below and from above gets the same
    // gain, unity at and above the threshold and (level - threshold) * (ratio - 1) dB below.
    const double thresh = -40.0, ratio = 3.0;
    const std::vector<double> levels = { -52, -48, -44, -42, -41, -39, -38, -36, -32, -28 };
    const size_t hold = ms (200.0), measure = ms (100.0);

    for (int mode : { 0, 1 })
    {
        SCOPED_TRACE ("gate mode " + std::to_string (mode));
        auto fx = makeFx (true, { { "mode", (float) mode }, { "thresh", (float) thresh }, { "ratio", (float) ratio },
                                  { "knee", 2.0f }, { "attack", 1.0f }, { "release", 1.0f } });

        std::vector<double> sequence = levels;
        sequence.insert (sequence.end(), levels.rbegin(), levels.rend());
        const size_t n = hold * sequence.size();
        const Channels in = steadySineEnvelope (1, n, [&] (size_t i) {
            return std::pow (10.0, (sequence[i / hold] - steadyLevelOffsetDb) / 20.0);
        });
        const Channels out = run (*fx, in);

        std::vector<double> gains;
        for (size_t k = 0; k < sequence.size(); ++k)
            gains.push_back (gainDbOver (in[0], out[0], (k + 1) * hold - measure, (k + 1) * hold));

        for (size_t k = 0; k < levels.size(); ++k)
        {
            const double rising = gains[k], falling = gains[sequence.size() - 1 - k];
            const double expected = levels[k] >= thresh ? 0.0 : (levels[k] - thresh) * (ratio - 1.0);
            EXPECT_NEAR (rising, expected, 0.02) << "level " << levels[k];
            EXPECT_NEAR (falling, rising, 0.02) << "level " << levels[k];
        }
    }
}

//==============================================================================
// Switches while a loud signal plays: no step beyond what the signal itself does plus what
// a cross-fade of two bounded paths can add per sample.

struct SwitchCase
{
    const char* label;
    bool gate;
    Values before;
    Values change;
    bool cleanAfter;
};

TEST (DynFxSwitching, EngineModeEnableAndMonitorChangesDoNotClick)
{
    const std::vector<SwitchCase> cases = {
        { "clean peak to clean rms", false, { { "mode", 0 } }, { { "mode", 1 } }, true },
        { "clean rms to vintage peak", false, { { "mode", 1 } }, { { "mode", 2 } }, false },
        { "vintage peak to vintage rms", false, { { "mode", 2 } }, { { "mode", 3 } }, false },
        { "vintage rms to half-wave", false, { { "mode", 3 } }, { { "mode", 4 } }, false },
        { "half-wave to clean peak", false, { { "mode", 4 } }, { { "mode", 0 } }, true },
        { "clean peak to vintage rms", false, { { "mode", 0 } }, { { "mode", 3 } }, false },
        { "disable clean", false, { { "mode", 0 } }, { { "enable", 0 } }, true },
        { "disable vintage", false, { { "mode", 2 } }, { { "enable", 0 } }, false },
        { "enable clean", false, { { "mode", 0 }, { "enable", 0 } }, { { "enable", 1 } }, true },
        { "enable vintage", false, { { "mode", 2 }, { "enable", 0 } }, { { "enable", 1 } }, false },
        { "enable and engine change together", false, { { "mode", 0 }, { "enable", 0 } },
          { { "enable", 1 }, { "mode", 2 } }, false },
        { "disable and engine change together", false, { { "mode", 2 } }, { { "enable", 0 }, { "mode", 0 } }, true },
        { "monitor on, clean", false, { { "mode", 0 } }, { { "scMon", 1 } }, true },
        { "monitor on, vintage", false, { { "mode", 2 } }, { { "scMon", 1 } }, false },
        { "monitor off, clean", false, { { "mode", 0 }, { "scMon", 1 } }, { { "scMon", 0 } }, true },
        { "monitor off, vintage", false, { { "mode", 2 }, { "scMon", 1 } }, { { "scMon", 0 } }, false },
        { "vintage key to filtered key", false, { { "mode", 2 }, { "scMon", 1 } }, { { "scMode", 1 } }, false },
        { "gate peak to gate rms", true, { { "mode", 0 } }, { { "mode", 1 } }, true },
        { "disable gate", true, { { "mode", 0 } }, { { "enable", 0 } }, true },
    };

    // 50 Hz at full scale: the input moves at most 2 pi 50 / 48000 = 0.0065 per sample.
    // Without makeup no path amplifies, so that also bounds every settled output; a
    // cross-fade of two paths of peak 1 adds at most 1 / rampLength per path.
    const size_t switchAt = ms (500.0), n = ms (1000.0);
    const Channels in = sine (1, n, 50.0, 1.0, rate48, pi / 2.0); // the change meets a crest
    const float inputStep = maxStep (in[0], 1, n);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto fx = makeFx (c.gate, { { "thresh", c.gate ? -20.0f : -30.0f }, { "ratio", 8.0f }, { "knee", 2.0f },
                                    { "attack", 10.0f }, { "release", 50.0f } });
        set (*fx, c.before);
        const auto rampLength = (float) fx->getInterpLength();

        const Channels out = run (
            *fx, in, {}, { 256 },
            [&] (Fx& f, size_t pos) {
                if (pos == switchAt)
                    set (f, c.change);
            },
            false, { switchAt });

        EXPECT_EQ (fx->isCleanActive(), c.cleanAfter);
        const float allowance = 2.0f * maxAbs (in[0], 0, n) / rampLength;
        EXPECT_LE (maxStep (out[0], switchAt - ms (10.0), switchAt + ms (200.0)), inputStep + allowance);
        // The first ramp after the construction switch settled long before.
        EXPECT_LE (maxStep (out[0], ms (100.0), switchAt), inputStep);
    }
}

int allocCalls = 0;

void* countingAlloc (size_t size)
{
    ++allocCalls;
    return std::malloc (size);
}

TEST (DynFxSwitching, ProcessingAndSwitchingTakeNoMemory)
{
    // Engine, enable, monitor and key changes, events and meters, all through the hooks.
    auto fx = makeFx (false, { { "look", 3.0f } }, 2);
    fx->setNumSideChain (2);
    const size_t n = ms (400.0);
    const Channels main = noise (2, n, 0.8, 51), side = noise (2, n, 0.8, 52);
    run (*fx, main, side); // past the first block's one-off work

    kvSetAllocHooks (&countingAlloc, nullptr, nullptr);
    allocCalls = 0;
    const std::vector<Values> changes = { { { "mode", 2.0f } }, { { "scMode", 3.0f } }, { { "scMon", 1.0f } },
                                          { { "enable", 0.0f } }, { { "enable", 1.0f } }, { { "mode", 1.0f } },
                                          { { "scMode", 0.0f }, { "scMon", 0.0f } } };
    for (const auto& change : changes)
    {
        set (*fx, change);
        run (*fx, main, side, { 128 });
        float level = 0.0f, gain = 0.0f;
        fx->readMeters (level, gain);
    }
    EXPECT_EQ (allocCalls, 0);
    kvSetAllocHooks (nullptr, nullptr, nullptr);
}

//==============================================================================
TEST (DynFxModes, ModeSetsEngineDetectorAndHalfWave)
{
    struct Case
    {
        bool gate;
        float mode;
        bool clean, peak, half;
    };
    const std::vector<Case> cases = {
        { false, 0.0f, true, true, false },  { false, 1.0f, true, false, false },
        { false, 2.0f, false, true, false }, { false, 3.9f, false, false, false },
        { false, 4.0f, false, true, true },  { true, 0.0f, true, true, false },
        { true, 1.0f, true, false, false },  { true, 3.0f, true, false, false }, // a gate's mode stops at 1
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.gate ? "gate mode " : "compressor mode ") + std::to_string (c.mode));
        auto fx = makeFx (c.gate, { { "mode", c.mode } });
        run (*fx, { Floats (64) });

        EXPECT_EQ (fx->isCleanActive(), c.clean);
        EXPECT_EQ (fx->cleanMode.getValue(), c.clean ? 1.0f : 0.0f);
        EXPECT_EQ (fx->peakMode.getValue(), c.peak ? 1.0f : 0.0f);
        EXPECT_EQ (fx->halfMode.getValue(), c.half ? 1.0f : 0.0f);

        // Both engines carry the detector kind, the idle one included.
        run (*fx->getCleanEngine(), { Floats (8) });
        run (*fx->getVintageEngine(), { Floats (8) });
        EXPECT_EQ (fx->getCleanEngine()->mode.getValue(), c.peak ? 1.0f : 0.0f);
        EXPECT_EQ (fx->getVintageEngine()->peakMode.getValue(), c.peak ? 1.0f : 0.0f);
        EXPECT_EQ (fx->getVintageEngine()->halfMode.getValue(), c.half ? 1.0f : 0.0f);
    }
}

TEST (DynFxModes, ParametersReachBothEnginesConverted)
{
    struct Case
    {
        const char* name;
        float value;
        const char* cleanName;
        const char* vintageName;
        float expected;
    };
    const std::vector<Case> cases = {
        { "knee", 1.7f, "knee", "knee", 6.0f },          { "knee", 0.0f, "knee", "knee", 12.0f },
        { "knee", 2.0f, "knee", "knee", 0.0f },          { "look", 5.9f, "look", "look", 20.0f },
        { "look", 6.0f, "look", "look", 50.0f },         { "thresh", -12.5f, "thresh", "thresh", -12.5f },
        { "ratio", 7.0f, "ratio", "ratio", 7.0f },       { "gain", 6.0f, "gain", "makeupGain", 6.0f },
        { "mix", 0.25f, "mix", "mix", 0.25f },           { "attack", 33.0f, "attack", "attack", 33.0f },
        { "release", 444.0f, "release", "release", 444.0f }, { "scMode", 3.0f, "SC mode", "SC mode", 3.0f },
        { "scMon", 1.0f, "SC monitor", "SC monitor", 1.0f }, { "eqType", 1.8f, "eqType", "eqType", 1.0f },
        { "eqFreq", 250.0f, "eqFreq", "eqFreq", 250.0f }, { "eqWidth", 2.5f, "eqWidth", "eqWidth", 2.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.name) + " " + std::to_string (c.value));
        auto fx = makeFx (false, { { c.name, c.value } });
        run (*fx, { Floats (64) });
        // The idle engine takes its values when it next runs.
        run (*fx->getVintageEngine(), { Floats (8) });
        // The side-chain filters take theirs when they next run, in a filtered key mode.
        auto valueOf = [] (const FxParam* p) { return p->isPending() ? p->pendingValue.load() : p->getValue(); };
        const FxParam* cleanParam = fx->getCleanEngine()->findParam (c.cleanName);
        const FxParam* vintageParam = fx->getVintageEngine()->findParam (c.vintageName);
        ASSERT_NE (cleanParam, nullptr);
        ASSERT_NE (vintageParam, nullptr);
        EXPECT_EQ (valueOf (cleanParam), c.expected);
        EXPECT_EQ (valueOf (vintageParam), c.expected);
    }
}

TEST (DynFxModes, ChoiceTablesAndEventDelay)
{
    EXPECT_EQ (DynFx::kneeDbFromIndex (-1), 12.0f);
    EXPECT_EQ (DynFx::kneeDbFromIndex (1), 6.0f);
    EXPECT_EQ (DynFx::kneeDbFromIndex (7), 0.0f);
    EXPECT_EQ (DynFx::lookaheadMsFromIndex (-1), 0.0f);
    EXPECT_EQ (DynFx::lookaheadMsFromIndex (3), 5.0f);
    EXPECT_EQ (DynFx::lookaheadMsFromIndex (9), 50.0f);

    DynFx gate (rate48, 1, true), comp (44100.0f, 2, false);
    EXPECT_STREQ (gate.getName(), "DynFxGate");
    EXPECT_STREQ (comp.getName(), "DynFxComp");
    EXPECT_EQ (gate.getEventDelay(), 288);
    EXPECT_EQ (comp.getEventDelay(), 264);
    set (comp, { { "mode", 2.0f } });
    run (comp, { Floats (16), Floats (16) });
    EXPECT_EQ (comp.getEventDelay(), 220);
}

//==============================================================================
TEST (DynFxEvents, QueueKeepsTheNewest200)
{
    auto fx = makeFx (false, {});
    drain (*fx);

    // 300 control blocks: the pending reset event, then one event per block from the second.
    const size_t block = 240;
    run (*fx, { noise (1, 300 * block, 0.5, 3)[0] }, {}, { 1000 });

    std::vector<DynEvent> events (400);
    ASSERT_EQ (fx->readEvents (events.data(), 400), 200);
    for (int i = 0; i < 200; ++i)
    {
        EXPECT_FALSE (events[(size_t) i].isReset);
        EXPECT_EQ (events[(size_t) i].sampleCount, (int64_t) ((100 + i) * (int) block));
    }
    EXPECT_EQ (fx->readEvents (events.data(), 400), 0);
}

TEST (DynFxEvents, ResetShowsOldCountThenZeroThenGrowingCounts)
{
    auto fx = makeFx (false, {});
    run (*fx, { noise (1, 2400, 0.5, 4)[0] });
    drain (*fx);

    fx->reset();
    run (*fx, { noise (1, 3 * 240, 0.5, 5)[0] });
    const std::vector<DynEvent> events = drain (*fx);

    ASSERT_GE (events.size(), 4u);
    EXPECT_TRUE (events[0].isReset);
    EXPECT_EQ (events[0].sampleCount, 2400);
    EXPECT_EQ (events[0].level(), -144.0f);
    EXPECT_EQ (events[0].gain(), 0.0f);
    size_t i = 1;
    for (; i < events.size() && events[i].isReset; ++i)
        EXPECT_EQ (events[i].sampleCount, 0);
    ASSERT_EQ (events.size() - i, 2u);
    EXPECT_EQ (events[i].sampleCount, 240);
    EXPECT_EQ (events[i + 1].sampleCount, 480);
}

TEST (DynFxMeters, ReportLevelAndGainInDbWithTheirFloors)
{
    struct Case
    {
        const char* label;
        bool gate;
        int mode;
        double amplitudeDb; // steadySine; below -300: silence
        double level, gain, tolerance;
    };
    // Compressor threshold -30 dB, ratio 4; gate threshold -40 dB, ratio 4. A loud steady
    // sine reads 3.01 dB below its amplitude in every detector kind.
    const double loudGain = staticGainDb (false, -30.0, 4.0, 0.0, steadyLevelOffsetDb);
    const std::vector<Case> cases = {
        { "compressor clean, silence", false, 0, -999.0, -144.0, 0.0, 0.0 },
        { "compressor vintage, silence", false, 2, -999.0, -144.0, 0.0, 0.0 },
        { "gate, silence", true, 0, -999.0, -144.0, -144.0, 0.001 },
        { "compressor clean, loud", false, 0, 0.0, steadyLevelOffsetDb, loudGain, 0.01 },
        { "compressor clean rms, loud", false, 1, 0.0, steadyLevelOffsetDb, loudGain, 0.01 },
        { "compressor vintage, loud", false, 2, 0.0, steadyLevelOffsetDb, loudGain, 0.03 },
        { "compressor vintage rms, loud", false, 3, 0.0, steadyLevelOffsetDb, loudGain, 0.03 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto fx = makeFx (c.gate, { { "mode", (float) c.mode }, { "thresh", c.gate ? -40.0f : -30.0f },
                                    { "ratio", 4.0f }, { "knee", 2.0f }, { "attack", 1.0f } });
        const size_t n = ms (500.0);
        const Channels in = c.amplitudeDb < -300.0 ? Channels { Floats (n) }
                                                   : steadySine (1, n, std::pow (10.0, c.amplitudeDb / 20.0));
        run (*fx, in);
        float level = 1.0f, gain = 1.0f;
        ASSERT_TRUE (fx->readMeters (level, gain)); // restarts them
        run (*fx, in);
        ASSERT_TRUE (fx->readMeters (level, gain));
        EXPECT_NEAR (level, c.level, std::max (c.tolerance, 0.001));
        EXPECT_NEAR (gain, c.gain, c.tolerance + 0.0001);
        EXPECT_FALSE (fx->readMeters (level, gain));
    }
}

//==============================================================================
TEST (DynFxTap, OnlyTheRunningEngineShowsEveryKeySample)
{
    auto fx = makeFx (false, {}, 2);
    RecordingTap tap;
    fx->setTap (&tap, 1);

    const size_t n = 4800;
    run (*fx, noise (2, n, 0.5, 9), {}, { 100 });
    EXPECT_EQ (tap.samplesOf (SpectTapIFace::kindPre), (int64_t) n);
    EXPECT_EQ (tap.samplesOf (SpectTapIFace::kindPost), (int64_t) n);
    for (const auto& call : tap.calls)
    {
        EXPECT_EQ (call.source, 1);
        EXPECT_EQ (call.channels, 2);
    }

    // Across an engine change the old engine taps until it hands over: still one tap per sample.
    set (*fx, { { "mode", 2.0f } });
    run (*fx, noise (2, n, 0.5, 10), {}, { 100 });
    EXPECT_FALSE (fx->isCleanActive());
    EXPECT_EQ (tap.samplesOf (SpectTapIFace::kindPre), (int64_t) (2 * n));
    EXPECT_EQ (fx->getCleanEngine()->getTap(), nullptr);
    EXPECT_EQ (fx->getVintageEngine()->getTap(), &tap);
}

TEST (DynFxTap, FilteredKeyIsShownAfterTheFilterAndDrivesTheDetector)
{
    // A 100 Hz key against the default band-pass at 1 kHz (one octave): the post tap shows
    // the key more than 20 dB down, and the compressor hardly acts on it.
    for (int mode : { 0, 2 })
    {
        SCOPED_TRACE ("mode " + std::to_string (mode));
        const size_t n = ms (500.0);
        const Channels in = sine (1, n, 100.0, 1.0, rate48);

        auto plain = makeFx (false, { { "mode", (float) mode }, { "scMode", 0.0f } });
        auto filtered = makeFx (false, { { "mode", (float) mode }, { "scMode", 1.0f } });
        RecordingTap tap;
        filtered->setTap (&tap, 0);
        const Channels outPlain = run (*plain, in);
        const Channels outFiltered = run (*filtered, in);

        const size_t from = ms (300.0);
        EXPECT_LT (rms (tap.post[0], from, n), 0.1 * rms (tap.pre[0], from, n));
        EXPECT_LT (gainDbOver (in[0], outPlain[0], from, n), -15.0);
        EXPECT_GT (gainDbOver (in[0], outFiltered[0], from, n), -3.0);
    }
}

//==============================================================================
TEST (DynFxSideChain, ExternalKeyControlsTheMainSignal)
{
    struct Case
    {
        const char* label;
        int mode;
        int mainChannels, scChannels;
        float scMode;
        bool compressed; // by the loud key
    };
    const std::vector<Case> cases = {
        { "clean, internal key", 0, 2, 2, 0.0f, false },
        { "clean, external stereo key", 0, 2, 2, 2.0f, true },
        { "clean, external mono key for stereo", 0, 2, 1, 2.0f, true },
        { "clean, external key missing", 0, 2, 0, 2.0f, false },
        { "vintage, internal key", 2, 2, 2, 0.0f, false },
        { "vintage, external stereo key", 2, 2, 2, 2.0f, true },
        { "vintage, external mono key for stereo", 3, 2, 1, 2.0f, true },
        { "vintage, external key missing", 2, 1, 0, 2.0f, false },
    };

    const size_t n = ms (500.0), from = ms (300.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto fx = makeFx (false, { { "mode", (float) c.mode }, { "scMode", c.scMode }, { "thresh", -30.0f },
                                   { "ratio", 4.0f }, { "knee", 2.0f } },
                          c.mainChannels);
        fx->setNumSideChain (c.scChannels);
        const Channels main = steadySine (c.mainChannels, n, 0.01);
        const Channels side = steadySine (c.scChannels, n, 1.0);
        const Channels out = run (*fx, main, side);

        const double expected = c.compressed ? staticGainDb (false, -30.0, 4.0, 0.0, steadyLevelOffsetDb) : 0.0;
        for (int ch = 0; ch < c.mainChannels; ++ch)
            EXPECT_NEAR (gainDbOver (main[(size_t) ch], out[(size_t) ch], from, n), expected, 0.03);
    }
}

TEST (DynFxSideChain, MonitorPlaysTheKey)
{
    for (int mode : { 0, 2 })
    {
        SCOPED_TRACE ("mode " + std::to_string (mode));
        auto fx = makeFx (false, { { "mode", (float) mode }, { "scMode", 2.0f }, { "scMon", 1.0f } }, 2);
        fx->setNumSideChain (2);
        const size_t n = 4800;
        const Channels main = noise (2, n, 0.5, 11), side = noise (2, n, 0.5, 12);
        const Channels out = run (*fx, main, side);
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < n; ++i)
                ASSERT_EQ (out[ch][i], side[ch][i]) << "channel " << ch << " sample " << i;
    }
}

//==============================================================================
TEST (DynFxRobustness, HostileInputAndExtremeSettingsStayFinite)
{
    const size_t n = ms (300.0);
    Channels square (2, Floats (n));
    for (size_t i = 0; i < n; ++i)
        square[0][i] = square[1][i] = (i / 24) % 2 == 0 ? 1.0f : -1.0f;
    const std::vector<std::pair<const char*, Channels>> signals = {
        { "silence", Channels (2, Floats (n)) },
        { "DC +1", Channels (2, Floats (n, 1.0f)) },
        { "DC -1", Channels (2, Floats (n, -1.0f)) },
        { "full-scale square", square },
        { "denormal range", noise (2, n, 1.0e-39, 13) },
        { "far above full scale", noise (2, n, 1.0e6, 14) },
    };
    const std::vector<std::pair<const char*, Values>> settings = {
        { "defaults", {} },
        { "ratio 1", { { "ratio", 1.0f } } },
        { "ratio 50, hard knee, low threshold", { { "ratio", 50.0f }, { "knee", 2.0f }, { "thresh", -72.0f } } },
        { "zero attack and release", { { "attack", 0.0f }, { "release", 0.0f } } },
        { "longest times, 50 ms look-ahead, makeup", { { "attack", 1000.0f }, { "release", 2000.0f }, { "look", 6.0f }, { "gain", 24.0f } } },
        { "filtered key, half mix", { { "scMode", 1.0f }, { "mix", 0.5f } } },
    };

    for (bool gate : { false, true })
        for (int mode = 0; mode <= (gate ? 1 : 4); ++mode)
            for (const auto& [settingName, values] : settings)
                for (const auto& [signalName, signal] : signals)
                {
                    SCOPED_TRACE (std::string (gate ? "gate" : "compressor") + " mode " + std::to_string (mode) + ", "
                                  + settingName + ", " + signalName);
                    auto fx = makeFx (gate, values, 2);
                    set (*fx, { { "mode", (float) mode } });
                    const Channels out = run (*fx, signal, {}, { 97 });

                    bool finite = true, silent = true;
                    for (const auto& ch : out)
                        for (float s : ch)
                        {
                            finite = finite && std::isfinite (s);
                            silent = silent && s == 0.0f;
                        }
                    EXPECT_TRUE (finite);
                    if (std::string (signalName) == "silence")
                    {
                        EXPECT_TRUE (silent);
                    }

                    float level = 0.0f, gainDb = 0.0f;
                    if (fx->readMeters (level, gainDb))
                    {
                        EXPECT_FALSE (std::isnan (level));
                        EXPECT_FALSE (std::isnan (gainDb));
                    }
                }
}

//==============================================================================
// Block splitting. The vintage engine and every ramp are counted in samples, so any split
// gives the same output. The clean engine ramps each 1.5 ms block's gain from where the
// piece ending on that block's boundary starts, so its output is the same for any split
// that keeps to that grid, and for any split at all once the gain has settled.
// Values are set where both runs start a block with the module idle: a value that arrives
// during a ramp waits for the first block start after it, which the split decides.

struct SplitCase
{
    const char* label;
    int mode;
    Blocks blocks;
    bool inPlace;
    bool transients; // switches and level changes while running
};

TEST (DynFxBlocks, AnySplitGivesTheOutputOfOneBlock)
{
    const std::vector<SplitCase> cases = {
        { "vintage, random splits", 2, randomBlocks (97, 700, 21), false, true },
        { "vintage rms, random splits in place", 3, randomBlocks (89, 300, 22), true, true },
        { "vintage half-wave, single samples and empties", 4, { 1, 0, 1, 2, 0, 3 }, false, true },
        { "clean, splits on the 1.5 ms grid", 0, { 72, 144, 0, 720, 216 }, false, true },
        { "clean rms, grid splits in place", 1, { 288, 72, 1440 }, true, true },
        { "clean, random splits, settled signal", 0, randomBlocks (101, 500, 23), false, false },
    };

    const size_t n = ms (800.0);
    const size_t changes[] = { 7200, 14400, 21600, 25920, 28800 }; // 150 ms apart or more, on the 1.5 ms grid
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const Channels main = c.transients ? steadySineEnvelope (2, n, [&] (size_t i) { return i < n / 3 ? 0.05 : (i < 2 * n / 3 ? 1.0 : 0.2); })
                                           : steadySine (2, n, 0.8);
        const Channels side = noise (2, n, 0.7, 24);

        auto process = [&] (const Blocks& blocks, bool inPlace) {
            auto fx = makeFx (false, { { "mode", (float) c.mode }, { "attack", 3.0f }, { "release", 20.0f }, { "look", 2.0f } }, 2);
            fx->setNumSideChain (2);
            BeforeBlock before = [&] (Fx& f, size_t pos) {
                if (! c.transients)
                    return;
                if (pos == changes[0])
                    set (f, { { "scMode", 3.0f } });
                else if (pos == changes[1])
                    set (f, { { "enable", 0.0f } });
                else if (pos == changes[2])
                    set (f, { { "enable", 1.0f } });
                else if (pos == changes[3])
                    set (f, { { "scMon", 1.0f } });
                else if (pos == changes[4])
                    set (f, { { "scMon", 0.0f }, { "gain", 6.0f }, { "mix", 0.7f } });
            };
            return run (*fx, main, side, blocks, before, inPlace, { std::begin (changes), std::end (changes) });
        };

        const Channels whole = process ({ n }, false);
        const Channels split = process (c.blocks, c.inPlace);
        const size_t from = c.transients ? 0 : ms (400.0);
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = from; i < n; ++i)
                ASSERT_EQ (split[ch][i], whole[ch][i]) << "channel " << ch << " sample " << i;
    }
}
} // namespace
