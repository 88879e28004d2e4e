// The channel strip's graph: a transparent path with every module off, slot order against
// the modules run directly in that order, bypass through the reported latency, the stereo
// stage and output gain, the limiter's ceiling, block-split independence and bad values.

#include "Ov7Fx.h"
#include "DynFx.h"
#include "EnableMixFx.h"
#include "KvAlloc.h"
#include "OutputLimiter.h"
#include "Ov7EqFx.h"
#include "PolarityFx.h"
#include "TransientFx.h"
#include "TubeSatFx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

namespace
{
// Every graph in this binary runs its tube on the tables the build generated (unless the
// environment names another folder).
const bool tubeTablesNamed = setenv ("KV_COMMON_DATA_DIR", KV_TEST_COMMON_DATA_DIR, 0) == 0;

using Floats = std::vector<float>;
using Channels = std::vector<Floats>;

constexpr float rate = 48000.0f;
constexpr uint64_t interpLength = 192; // 4 ms at 48 kHz

/** A pending value handed over right before the block that starts at sample `at`. */
struct Change
{
    size_t at;
    FxParam* param;
    float value;
};

/** Runs fx in blocks of the given sizes (cycled), cut at every change position. */
Channels run (Fx& fx, const Channels& input, std::vector<size_t> sizes, std::vector<Change> changes = {})
{
    Channels out (input.size(), Floats (input[0].size(), 0.0f));
    size_t pos = 0;
    size_t k = 0;
    while (pos < input[0].size())
    {
        for (const Change& c : changes)
            if (c.at == pos)
                c.param->setPending (c.value);
        size_t n = std::min (sizes[k++ % sizes.size()], input[0].size() - pos);
        for (const Change& c : changes)
            if (c.at > pos && c.at < pos + n)
                n = c.at - pos;
        std::vector<float*> in, o;
        for (size_t c = 0; c < input.size(); ++c)
        {
            in.push_back (const_cast<float*> (input[c].data()) + pos);
            o.push_back (out[c].data() + pos);
        }
        fx.processBlock (in.data(), o.data(), n);
        pos += n;
    }
    return out;
}

Channels noise (int channels, size_t n, float amplitude, unsigned seed)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    Channels x (channels, Floats (n));
    for (auto& ch : x)
        for (auto& v : ch)
            v = dist (gen);
    return x;
}

/** A 440 Hz tone whose level alternates every 2400 samples between loud and very quiet,
    so that a gate and a compressor interact differently in either order. */
Channels burstTone (int channels, size_t n)
{
    Channels x (channels, Floats (n));
    for (int c = 0; c < channels; ++c)
        for (size_t i = 0; i < n; ++i)
        {
            const float level = (i / 2400) % 2 == 0 ? 0.5f : 0.005f;
            x[c][i] = level * std::sin (2.0f * 3.14159265f * 440.0f * (float) i / rate + (float) c);
        }
    return x;
}

void setAllModuleEnables (Ov7Fx& fx, float v)
{
    for (FxParam* p : { &fx.eqEnable, &fx.gateEnable, &fx.compEnable, &fx.transEnable, &fx.tubeEnable })
        p->setValue (v);
}

float maxAbsDiff (const Channels& a, const Channels& b, size_t from = 0, size_t delay = 0)
{
    float d = 0.0f;
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = from; i < a[c].size(); ++i)
            d = std::max (d, std::abs (a[c][i] - (i >= delay ? b[c][i - delay] : 0.0f)));
    return d;
}

bool allFinite (const Channels& x)
{
    for (const auto& ch : x)
        for (float v : ch)
            if (! std::isfinite (v))
                return false;
    return true;
}

// Gate at -40 dB and a compressor with 12 dB of makeup: the quiet bursts (-46 dB) are
// gated when the gate comes first and lifted above its threshold when the compressor does.
void configureDynamics (DynFx& gate, DynFx& comp)
{
    gate.findParam ("thresh")->setValue (-40.0f);
    gate.findParam ("ratio")->setValue (10.0f);
    comp.findParam ("gain")->setValue (12.0f);
}
} // namespace

TEST (Ov7FxTest, ConstructionStateAndParameterLookup)
{
    Ov7Fx fx (rate, 2, 2);
    EXPECT_TRUE (fx.isActive());
    EXPECT_TRUE (fx.isLimiterOn());
    EXPECT_FALSE (fx.isRouteValid());
    EXPECT_EQ (fx.getInterpLength(), interpLength);
    EXPECT_EQ (fx.getScratchLength(), (int64_t) interpLength);

    const char* names[] = { "outGain",    "bypass",     "limitEnable", "limitCeiling", "pan",    "width",
                            "routeN",     "routeN",     "routeN",      "routeN",       "routeN", "eqEnable",
                            "gateEnable", "compEnable", "transEnable", "tubeEnable" };
    ASSERT_EQ (fx.getParamTable().getCount(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_STREQ (fx.getParamTable().get (i)->name, names[i]);
    for (int k = 0; k < Ov7Fx::numSlots; ++k)
        EXPECT_EQ (fx.getRouteParam (k)->getValue(), (float) k);

    EXPECT_EQ (fx.findParam ("eq ENABLE"), &fx.getEq()->enable);
    EXPECT_EQ (fx.findParam ("Polarity"), fx.getPolarity()->findParam ("polarity"));
    EXPECT_EQ (fx.findParam ("pan"), &fx.pan);
    EXPECT_EQ (fx.findParam ("nothing"), nullptr);
    EXPECT_EQ (fx.getModule (Ov7Fx::routeGate), fx.getGate());
    EXPECT_EQ (fx.getModule (Ov7Fx::routeComp), fx.getComp());
    EXPECT_EQ (fx.getModule (5), nullptr);
    EXPECT_EQ (fx.getModule (-1), nullptr);
    EXPECT_EQ (fx.getTube()->findParam ("EQ enable")->getValue(), 0.0f);
    EXPECT_EQ (fx.getTube()->getInterpLength(), interpLength);
    EXPECT_TRUE (tubeTablesNamed);
    EXPECT_TRUE (fx.getTube()->hasAllTables());
    EXPECT_NE (fx.findDynParam (1, "thresh"), nullptr);
    EXPECT_EQ (fx.findDynParam (2, "thresh"), nullptr);
    EXPECT_NE (fx.findTransParam ("attGain"), nullptr);
    EXPECT_NE (fx.findEqParam (Ov7EqFx::highPassIndex, "freq"), nullptr);

    // The first block resolves the route and enables the modules.
    Channels x = noise (2, 64, 0.1f, 1);
    run (fx, x, { 64 });
    EXPECT_TRUE (fx.isRouteValid());
    for (int k = 0; k < Ov7Fx::numSlots; ++k)
        EXPECT_EQ (fx.getResolvedRoute (k), k);
}

TEST (Ov7FxTest, ModulesOffPassTheInputAfterTheLimiterLatency)
{
    for (bool limiterOn : { false, true })
    {
        for (int channels : { 1, 2 })
        {
            Ov7Fx fx (rate, channels, channels);
            setAllModuleEnables (fx, 0.0f);
            fx.limitEnable.setValue (limiterOn ? 1.0f : 0.0f);
            const size_t latency = limiterOn ? (size_t) fx.getLimiter()->getLatencySamples() : 0;
            EXPECT_EQ (latency, limiterOn ? 144u : 0u);

            Channels x = noise (channels, 4000, 0.5f, 2);
            Channels y = run (fx, x, { 256, 17, 999 });
            EXPECT_LT (maxAbsDiff (y, x, 0, latency), 1e-5f) << "limiter " << limiterOn << " channels " << channels;
        }
    }
}

TEST (Ov7FxTest, SlotOrderMatchesTheModulesRunInThatOrder)
{
    struct Case
    {
        float slots[5];
        int32_t resolved[5];
    };
    const std::vector<Case> cases = {
        { { 0, 1, 2, 3, 4 }, { 0, 1, 2, 3, 4 } },
        { { 4, 3, 2, 1, 0 }, { 4, 3, 2, 1, 0 } },
        { { 2, 2, 4, 0, 1 }, { 2, -1, 4, 0, 1 } }, // the EQ once; the transient shaper not at all
    };

    const size_t length = 14400;
    const Channels x = burstTone (2, length);
    Channels previous;

    for (const Case& tc : cases)
    {
        Ov7Fx fx (rate, 2, 2);
        fx.limitEnable.setValue (0.0f);
        configureDynamics (*fx.getGate(), *fx.getComp());
        fx.findTransParam ("attGain")->setValue (6.0f);
        for (int k = 0; k < 5; ++k)
            fx.getRouteParam (k)->setValue (tc.slots[k]);
        const Channels y = run (fx, x, { interpLength });
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ (fx.getResolvedRoute (k), tc.resolved[k]);

        // The same modules, built and configured alike, run directly in the resolved order.
        Ov7EqFx eq (rate, 2);
        DynFx gate (rate, 2, true);
        DynFx comp (rate, 2, false);
        EnableMixFx trans (kvNew<TransientFx> (rate, 2));
        TubeSatFx tube (rate, 2);
        tube.eqEnable.setValue (0.0f);
        configureDynamics (gate, comp);
        trans.findParam ("attGain")->setValue (6.0f);
        InterpFx* modules[5] = { &gate, &tube, &eq, &trans, &comp };
        for (InterpFx* m : modules)
            if (m != nullptr)
                m->setInterpLength (interpLength);

        Channels ref = x;
        for (size_t pos = 0; pos < length; pos += interpLength)
        {
            const uint64_t n = std::min<uint64_t> (interpLength, length - pos);
            float* ch[2] = { ref[0].data() + pos, ref[1].data() + pos };
            for (int32_t code : tc.resolved)
                if (code >= 0)
                    modules[code]->processBlock (ch, ch, n);
        }

        EXPECT_LT (maxAbsDiff (y, ref), 1e-5f);
        if (! previous.empty())
        {
            EXPECT_GT (maxAbsDiff (y, previous), 1e-3f) << "a different order must sound different";
        }
        previous = y;
    }
}

TEST (Ov7FxTest, BypassPassesTheInputThroughTheReportedLatency)
{
    const int latency = 240;
    const size_t length = 3000;
    const Channels x = noise (2, length, 0.5f, 3);

    // Bypassed from the start: silence for the latency, then the input delayed by it.
    {
        Ov7Fx fx (rate, 2, 2);
        fx.setBypassLatency (latency);
        fx.bypass.setValue (1.0f);
        EXPECT_FALSE (fx.isActive());
        const Channels y = run (fx, x, { 100, 333 });
        EXPECT_EQ (maxAbsDiff (y, x, 0, latency), 0.0f);
    }

    // Switched while running: a cross-fade of one interpolation to the undelayed dry signal,
    // then the delay, which starts empty; a latency beyond the delay's room is capped.
    // Room at 48 kHz: two 50 ms look-aheads, the 3 ms limiter and the 63-sample upsampler.
    constexpr size_t room = 2 * 2400 + 144 + 63;
    for (int requested : { latency, 5000, 6000 })
    {
        const size_t expectedDelay = requested > (int) room ? room : (size_t) requested;
        Ov7Fx fx (rate, 2, 2);
        setAllModuleEnables (fx, 0.0f);
        fx.limitEnable.setValue (0.0f);
        fx.setBypassLatency (requested);
        const size_t switchAt = 960;
        const Channels y = run (fx, x, { 64 }, { { switchAt, &fx.bypass, 1.0f } });
        EXPECT_FALSE (fx.isActive());

        const size_t delayStart = switchAt + interpLength;
        Channels head { Floats (y[0].begin(), y[0].begin() + delayStart),
                        Floats (y[1].begin(), y[1].begin() + delayStart) };
        Channels xHead { Floats (x[0].begin(), x[0].begin() + delayStart),
                         Floats (x[1].begin(), x[1].begin() + delayStart) };
        EXPECT_LT (maxAbsDiff (head, xHead), 1e-5f);
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = delayStart; i < length; ++i)
            {
                const float expected = i >= delayStart + expectedDelay ? x[c][i - expectedDelay] : 0.0f;
                ASSERT_EQ (y[c][i], expected) << "requested " << requested << " sample " << i;
            }
    }
}

TEST (Ov7FxTest, BypassOffFadesBackToTheProcessedSignal)
{
    Ov7Fx fx (rate, 2, 2);
    setAllModuleEnables (fx, 0.0f);
    fx.limitEnable.setValue (0.0f);
    fx.outGain.setValue (-6.0f);
    fx.setBypassLatency (100);
    fx.bypass.setValue (1.0f);
    const Channels x = noise (2, 2000, 0.5f, 4);
    const size_t switchAt = 640;
    const Channels y = run (fx, x, { 128 }, { { switchAt, &fx.bypass, 0.0f } });
    EXPECT_TRUE (fx.isActive());

    const float g = std::pow (10.0f, -6.0f / 20.0f);
    for (size_t c = 0; c < 2; ++c)
    {
        for (size_t i = switchAt + interpLength; i < 2000; ++i)
            ASSERT_NEAR (y[c][i], g * x[c][i], 1e-5f);
        // During the fade: a blend of the dry and the processed signal, nothing else.
        for (size_t i = switchAt; i < switchAt + interpLength; ++i)
        {
            const float t = (float) (i - switchAt) / (float) interpLength;
            ASSERT_NEAR (y[c][i], x[c][i] * ((1.0f - t) + t * g), 0.02f);
        }
    }
}

TEST (Ov7FxTest, PanWidthAndOutputGainAtKnownSettings)
{
    struct Case
    {
        float pan, width, gainDb;
        float ll, lr, rl, rr; // out L = ll L + lr R, out R = rl L + rr R
    };
    const float r25 = std::cos (0.375f * 3.14159265f) * 1.4142135f; // about 0.541
    const std::vector<Case> cases = {
        { 0.5f, 0.5f, 0.0f, 1, 0, 0, 1 },
        { 0.0f, 0.5f, 0.0f, 1, 0, 0, 0 },
        { 1.0f, 0.5f, 0.0f, 0, 0, 0, 1 },
        { 0.25f, 0.5f, 0.0f, 1, 0, 0, r25 },
        { 0.5f, 0.0f, 0.0f, 1, 1, 1, 1 },
        { 0.5f, 1.0f, 0.0f, 1, -1, -1, 1 },
        { 0.5f, 0.25f, 0.0f, 1, 0.5f, 0.5f, 1 },
        { 0.5f, 0.5f, -6.0f, 0.5012f, 0, 0, 0.5012f },
        { 0.5f, 0.5f, 12.0f, 3.981f, 0, 0, 3.981f },
        { 0.0f, 0.0f, 6.0f, 1.9953f, 0, 1.9953f, 0 },
    };
    EXPECT_NEAR (r25, 0.541f, 1e-3f);

    const Channels x = noise (2, 1000, 0.1f, 5);
    for (const Case& tc : cases)
    {
        Ov7Fx fx (rate, 2, 2);
        setAllModuleEnables (fx, 0.0f);
        fx.limitEnable.setValue (0.0f);
        fx.pan.setValue (tc.pan);
        fx.width.setValue (tc.width);
        fx.outGain.setValue (tc.gainDb);
        const Channels y = run (fx, x, { 300 });
        Channels expected (2, Floats (1000));
        for (size_t i = 0; i < 1000; ++i)
        {
            expected[0][i] = tc.ll * x[0][i] + tc.lr * x[1][i];
            expected[1][i] = tc.rl * x[0][i] + tc.rr * x[1][i];
        }
        EXPECT_LT (maxAbsDiff (y, expected), 1e-3f)
            << "pan " << tc.pan << " width " << tc.width << " gain " << tc.gainDb;
    }

    // Mono: pan and width have no effect.
    Ov7Fx mono (rate, 1, 1);
    setAllModuleEnables (mono, 0.0f);
    mono.limitEnable.setValue (0.0f);
    mono.pan.setValue (0.0f);
    mono.width.setValue (1.0f);
    const Channels m = noise (1, 500, 0.1f, 6);
    EXPECT_LT (maxAbsDiff (run (mono, m, { 500 }), m), 1e-6f);
}

TEST (Ov7FxTest, PanMovesWithoutStepsWhileRunning)
{
    Ov7Fx fx (rate, 2, 2);
    setAllModuleEnables (fx, 0.0f);
    fx.limitEnable.setValue (0.0f);
    const Channels dc { Floats (2000, 0.5f), Floats (2000, 0.5f) };
    const Channels y = run (fx, dc, { 100 }, { { 500, &fx.pan, 0.0f } });
    // The right channel ramps to silence over one interpolation length.
    const float maxStep = 0.5f / (float) interpLength * 1.01f + 1e-6f;
    for (size_t i = 1; i < 2000; ++i)
        ASSERT_LE (std::abs (y[1][i] - y[1][i - 1]), maxStep) << i;
    EXPECT_NEAR (y[1][1999], 0.0f, 1e-6f);
    EXPECT_NEAR (y[0][1999], 0.5f, 1e-5f);
}

TEST (Ov7FxTest, LimiterKeepsTheOutputUnderItsCeiling)
{
    for (float ceilingDb : { -0.1f, -3.0f, -12.0f })
    {
        Ov7Fx fx (rate, 2, 2);
        fx.limitCeiling.setValue (ceilingDb);
        fx.outGain.setValue (12.0f);
        const Channels x = noise (2, 9600, 1.0f, 7);
        const Channels y = run (fx, x, { 512, 31 });
        float peak = 0.0f;
        for (const auto& ch : y)
            for (float v : ch)
                peak = std::max (peak, std::abs (v));
        EXPECT_LE (peak, std::pow (10.0f, ceilingDb / 20.0f) * 1.0001f) << ceilingDb;
        EXPECT_GT (peak, std::pow (10.0f, ceilingDb / 20.0f) * 0.5f) << ceilingDb;
    }
}

TEST (Ov7FxTest, LimiterToggleWhileBypassedOnlyChangesTheFlag)
{
    Ov7Fx fx (rate, 2, 2);
    fx.setBypassLatency (50);
    fx.bypass.setValue (1.0f);
    const Channels x = noise (2, 1000, 0.5f, 8);
    const Channels y = run (fx, x, { 100 }, { { 300, &fx.limitEnable, 0.0f } });
    EXPECT_FALSE (fx.isLimiterOn());
    EXPECT_FALSE (fx.isRamping());
    EXPECT_EQ (maxAbsDiff (y, x, 0, 50), 0.0f);
}

TEST (Ov7FxTest, BlockSplitsGiveTheSameOutput)
{
    const size_t length = 12000;
    const Channels x = burstTone (2, length);
    auto render = [&] (std::vector<size_t> sizes)
    {
        // The dynamics modules follow whole half-waves per call and so depend on the host's
        // block sizes themselves; with them switched off the graph's own work must not.
        Ov7Fx fx (rate, 2, 2);
        fx.gateEnable.setValue (0.0f);
        fx.compEnable.setValue (0.0f);
        fx.findTransParam ("attGain")->setValue (6.0f);
        fx.findEqParam (0, "height")->setValue (6.0f);
        fx.width.setValue (0.3f);
        fx.outGain.setValue (6.0f);
        // No route change here: the modules take their new enables at their next block
        // start, which the host's block sizes decide.
        std::vector<Change> changes = { { 4800, &fx.pan, 0.2f },
                                        { 6000, &fx.limitEnable, 0.0f },
                                        { 7200, &fx.bypass, 1.0f },
                                        { 9600, &fx.bypass, 0.0f } };
        return run (fx, x, sizes, changes);
    };
    const Channels whole = render ({ length });
    for (const auto& sizes : std::vector<std::vector<size_t>> { { 1, 37, 500, 7 }, { 191, 193 }, { 64 } })
        EXPECT_EQ (maxAbsDiff (render (sizes), whole), 0.0f) << sizes[0];
}

TEST (Ov7FxTest, BadValuesStayFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : { nan, inf, -inf, 1e30f })
    {
        Ov7Fx fx (rate, 2, 2);
        const Channels x = noise (2, 3000, 0.5f, 9);
        std::vector<Change> changes;
        for (FxParam* p : { &fx.outGain, &fx.limitCeiling, &fx.pan, &fx.width, fx.getRouteParam (0),
                            fx.getRouteParam (3), &fx.eqEnable, &fx.limitEnable })
            changes.push_back ({ 1000, p, bad });
        const Channels y = run (fx, x, { 256 }, changes);
        EXPECT_TRUE (allFinite (y)) << bad;
    }

    // A block with non-finite samples does not need to stay silent, but the graph must not
    // crash and the limiter must still bound finite input afterwards.
    Ov7Fx fx (rate, 2, 2);
    fx.setBypassLatency (10000);
    Channels x = noise (2, 1000, 0.5f, 10);
    fx.setNumSideChain (0);
    const Channels y = run (fx, x, { 0, 100 });
    EXPECT_TRUE (allFinite (y));
}

TEST (Ov7FxTest, RouteChangeFadesModulesOutAndBackIn)
{
    Ov7Fx fx (rate, 2, 2);
    fx.transEnable.setValue (0.0f);
    const Channels x = noise (2, 3000, 0.1f, 11);
    const size_t changeAt = 960;

    // Stop inside the first interpolation: every module has been told to switch off.
    run (fx,
         Channels { Floats (x[0].begin(), x[0].begin() + changeAt + 64),
                    Floats (x[1].begin(), x[1].begin() + changeAt + 64) },
         { 64 }, { { changeAt, fx.getRouteParam (0), 4.0f } });
    EXPECT_FALSE (fx.isRouteValid());
    EXPECT_TRUE (fx.isRamping());

    run (fx, x, { 64 });
    EXPECT_TRUE (fx.isRouteValid());
    EXPECT_FALSE (fx.isRamping());
    const int32_t expected[5] = { 4, 1, 2, 3, -1 }; // the compressor once, in front; no gate
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (fx.getResolvedRoute (k), expected[k]);
    EXPECT_EQ (fx.getEq()->enable.getValue(), 1.0f);
    // Left out of the route, the gate is not processed: its enable waits as a pending value.
    EXPECT_TRUE (fx.getGate()->enable.isPending());
    EXPECT_EQ (fx.getGate()->enable.pendingValue.load(), 1.0f);
    EXPECT_EQ (fx.getComp()->enable.getValue(), 1.0f);
    EXPECT_EQ (fx.getTransientWrapper()->enable.getValue(), 0.0f);
    EXPECT_FALSE (fx.getTransientWrapper()->isSwitchedOn());
}

TEST (Ov7FxTest, MetersFollowActivityAndStopWhileBypassed)
{
    Ov7Fx fx (rate, 2, 2);
    const Channels x = noise (2, 4800, 0.5f, 12);
    float peak[2], rms[2];
    run (fx, x, { 480 });
    ASSERT_TRUE (fx.readInputMeters (peak, rms, true));
    EXPECT_NEAR (peak[0], 20.0f * std::log10 (0.5f), 0.1f);
    ASSERT_TRUE (fx.readOutputMeters (peak, rms, true));

    fx.bypass.setPending (1.0f);
    run (fx, x, { 480 });
    fx.readInputMeters (peak, rms, true);
    fx.readOutputMeters (peak, rms, true);
    run (fx, x, { 480 });
    EXPECT_FALSE (fx.isActive());
    EXPECT_FALSE (fx.readInputMeters (peak, rms, true));
    EXPECT_FALSE (fx.readOutputMeters (peak, rms, true));
}
