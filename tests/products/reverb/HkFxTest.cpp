// The reverb's signal chain: bypass and envelope switches, the gain laws, width, the output
// floor and meter (each block's peak handed to the editor's reads once), delay times with and
// without tempo sync, the ducker, and a pattern change while audio runs.

#include "DynVFx.h"
#include "EarlyReflections.h"
#include "HandoverTestSupport.h"
#include "HkDiff.h"
#include "HkFx.h"
#include "HkTestSupport.h"
#include "MultiChannelDelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <tuple>

using namespace hktest;

namespace
{
constexpr float rate = 48000.0f;
constexpr size_t ramp = 192;  // 4 ms
constexpr size_t diffL = 826; // the diffuser's delay at diffusion 0 and 48 kHz

/** The records' own defaults delay both paths by a synced 1/4 note; free delays of 0 here. */
void noDelays (HkFx& fx)
{
    fx.dryDelaySync.setPending (0.0f);
    fx.wetDelaySync.setPending (0.0f);
}

/** A chain whose wet path is the input delayed by the diffuser alone: no reflections but the
    direct tap, flat early damping, no diffusion, no late reverb, ducker off. */
std::unique_ptr<HkFx> plainChain (float wet = 1.0f)
{
    auto fx = std::make_unique<HkFx> (rate);
    noDelays (*fx);
    for (auto [p, v] : { std::pair { &fx->reflType, 0.0f }, { &fx->edMidGain, 0.0f }, { &fx->edHiGain, 0.0f },
                         { &fx->diffusion, 0.0f }, { &fx->lateMix, 0.0f }, { &fx->wetMix, wet } })
        p->setPending (v);
    fx->findDuckerParam ("enable")->setPending (0.0f);
    return fx;
}

TEST (HkFxTest, BypassedChainPassesTheInputBitExactly)
{
    HkFx fx (rate);
    fx.bypass.setPending (1.0f);
    const Stereo in = noise (4096, 0.5f);
    const Stereo out = run (fx, in, { 256, 77 });
    EXPECT_EQ (out.l, in.l);
    EXPECT_EQ (out.r, in.r);
    float l = 0, r = 0;
    EXPECT_FALSE (fx.getOutputMeterDb (l, r));
    EXPECT_EQ (l, -144.0f);
    EXPECT_EQ (r, -144.0f);
}

TEST (HkFxTest, BypassOffFadesThePlainInputOutAndTheReverbsInputIn)
{
    auto fx = plainChain();
    fx->bypass.setPending (1.0f);
    const size_t at = 1024;
    const Stereo in = noise (4096, 0.5f);
    const Stereo out = run (*fx, in, { 256 }, { setAt (at, fx->bypass, 0.0f) });
    for (size_t i = 0; i < at; ++i)
        ASSERT_EQ (out.l[i], in.l[i]);
    // The reverb's own output arrives after the diffuser's delay, so here only the plain input
    // shows, falling linearly to 0 over the 4 ms.
    for (size_t k = 0; k < ramp; ++k)
        EXPECT_NEAR (out.l[at + k], in.l[at + k] * (1.0f - (float) k / (float) ramp), 0.5f * 1.5f / (float) ramp) << k;
    for (size_t i = at + ramp; i < at + diffL; ++i)
        EXPECT_NEAR (out.l[i], 0.0f, 1e-6f) << i;
    // Then the reverb, whose input rose from 0: the delayed input, reaching full level after 4 ms.
    for (size_t i = at + diffL + ramp; i < in.size(); ++i)
        ASSERT_NEAR (out.l[i], in.l[i - diffL], 1e-5f) << i;
    EXPECT_TRUE (fx->isActive());
}

TEST (HkFxTest, BypassOnEndsOnTheInputAndClearsTheTail)
{
    HkFx fx (rate);
    const Stereo loud = noise (24000, 0.5f);
    run (fx, loud);
    fx.bypass.setPending (1.0f);
    const Stereo in = noise (4000, 0.5f, 3);
    const Stereo out = run (fx, in);
    for (size_t i = ramp; i < in.size(); ++i)
    {
        ASSERT_EQ (out.l[i], in.l[i]) << i;
        ASSERT_EQ (out.r[i], in.r[i]) << i;
    }
    EXPECT_FALSE (fx.isActive());

    // Un-bypassed with a silent input: no old tail comes back.
    fx.bypass.setPending (0.0f);
    const Stereo after = run (fx, Stereo (48000));
    EXPECT_EQ (peak (after.l, 0, after.size()), 0.0f);
    EXPECT_EQ (peak (after.r, 0, after.size()), 0.0f);
}

TEST (HkFxTest, MixAndOutputGainLaws)
{
    struct Case
    {
        float wetMix, lateMix, outDb;
        float dryGain, wetGain; // dry at sample 0, the early path at the diffuser's delay
    };
    const float c45 = std::cos (0.78539816f);
    const std::vector<Case> cases {
        { 0.5f, 0.0f, 0.0f, c45, c45 },                        // equal power: 0.7071 each
        { 1.0f, 0.0f, 0.0f, 0.0f, 1.0f },                      // fully wet: the dry gain is cos(pi/2)
        { 0.0f, 0.0f, 0.0f, 1.0f, 0.0f },
        { 0.5f, 0.5f, 0.0f, c45, c45 * c45 },                  // early gain cos(0.5 pi/2)
        { 0.5f, 0.0f, 6.0f, c45 * 1.9952623f, c45 * 1.9952623f },
    };
    for (const Case& c : cases)
    {
        auto fx = plainChain (c.wetMix);
        fx->lateMix.setPending (c.lateMix);
        fx->outputGain.setPending (c.outDb);
        const Stereo out = run (*fx, impulse (2048, 1.0f, 0.0f));
        EXPECT_NEAR (out.l[0], c.dryGain, 1e-5f) << c.wetMix << " " << c.lateMix << " " << c.outDb;
        EXPECT_NEAR (out.l[diffL], c.wetGain, 1e-5f) << c.wetMix << " " << c.lateMix << " " << c.outDb;
    }
}

TEST (HkFxTest, WidthKeepsStereoAtHalfAndSumsAtZero)
{
    for (const auto& [w, expectL, expectR] : { std::tuple { 0.5f, 1.0f, 0.25f }, std::tuple { 0.0f, 1.25f, 1.25f },
                                               std::tuple { 1.0f, 0.75f, -0.75f } })
    {
        // The width stage acts on the wet path, before the dry signal joins it.
        auto fx = plainChain (1.0f);
        fx->width.setPending (w);
        const Stereo out = run (*fx, impulse (1024, 1.0f, 0.25f));
        EXPECT_NEAR (out.l[diffL], expectL, 1e-5f) << w;
        EXPECT_NEAR (out.r[diffL], expectR, 1e-5f) << w;
    }
}

TEST (HkFxTest, OutputFloorAndMeter)
{
    auto fx = plainChain (0.5f);
    Stereo in (512);
    for (size_t i = 0; i < in.size(); ++i)
        in.l[i] = in.r[i] = i < 256 ? 1e-12f : 0.5f;
    const Stereo out = run (*fx, in);
    for (size_t i = 0; i < 256; ++i)
        ASSERT_EQ (out.l[i], 0.0f) << "below 1e-10 comes out as exactly 0";
    float l = 0, r = 0;
    EXPECT_TRUE (fx->getOutputMeterDb (l, r));
    EXPECT_NEAR (l, 20.0f * std::log10 (0.5f * 0.70710677f), 1e-3f);
    EXPECT_FALSE (fx->getOutputMeterDb (l, r));
    EXPECT_EQ (l, -144.0f);
}

TEST (HkFxTest, APeakPlayedWhileTheEditorReadsTheMeterIsReportedOnce)
{
    // The audio thread plays one block of a steady sine (about -3 dB at the output) at a time;
    // the editor's reads on another thread take the output meter without pause. Each block's
    // peak reaches exactly one read: a read that finds no block counted leaves the peaks raised
    // for the read that takes their block.
    auto fx = plainChain (0.5f);
    const Stereo block = sine (64, 750.0, rate, 0.5f); // whole periods: the blocks join up
    for (int k = 0; k < 32; ++k)
        run (*fx, block, { 64 });
    float l = 0.0f, r = 0.0f;
    ASSERT_TRUE (fx->getOutputMeterDb (l, r));
    ASSERT_GT (l, -6.0f);
    const int marks = 3000;
    const int reads = kvtest::marksReported (
        marks, [&] { run (*fx, block, { 64 }); },
        [&]
        {
            float left = 0.0f, right = 0.0f;
            return fx->getOutputMeterDb (left, right) && left > -20.0f && right > -20.0f;
        });
    EXPECT_EQ (reads, marks);
}

TEST (HkFxTest, EnvelopeRunsDuringTheEnableCrossfade)
{
    auto fx = plainChain (0.5f);
    const Stereo in = noise (ramp, 0.5f);
    run (*fx, noise (1024, 0.5f));
    float a = 0, b = 0;
    EXPECT_FALSE (fx->getEnvelopeMetersDb (a, b)) << "off: the curve is not computed";
    fx->envEnable.setPending (1.0f);
    run (*fx, in);
    EXPECT_FALSE (fx->isEnvelopeActive()) << "not committed before the fade has ended";
    EXPECT_TRUE (fx->getEnvelopeMetersDb (a, b)) << "but the curve ran through it";
    EXPECT_GT (fx->getEnvelope().envelope, 0.0f);
    run (*fx, in);
    EXPECT_TRUE (fx->isEnvelopeActive());
}

TEST (HkFxTest, DelayTimesFreeAndSynced)
{
    struct Case
    {
        float rate;
        float ms, sync, scale;
        double tempo;
        uint64_t samples;
    };
    const std::vector<Case> cases {
        { 44100.0f, 100.0f, 0, 1, 120.0, 4410 },
        { 44100.0f, 0.9f, 0, 1, 120.0, 39 },      // truncated
        { 44100.0f, 0.0f, 1, 1, 60.0, 22050 },    // a whole note at 60 BPM (4 s) stops at 0.5 s
        { 48000.0f, 0.0f, 3, 1, 120.0, 24000 },   // 1/4 note at 120 BPM
        { 48000.0f, 0.0f, 4, 1, 150.0, 9600 },    // 1/8 note at 150 BPM: 200 ms
        { 48000.0f, 0.0f, 5, 2, 100.0, 14400 },   // 1/16 note at 100 BPM, doubled: 300 ms
    };
    for (const Case& c : cases)
    {
        HkFx fx (c.rate);
        fx.setTempo (c.tempo);
        fx.wetDelay.setPending (c.ms);
        fx.wetDelaySync.setPending (c.sync);
        fx.wetDelayScale.setPending (c.scale);
        fx.dryDelay.setPending (c.ms);
        fx.dryDelaySync.setPending (c.sync);
        fx.dryDelayScale.setPending (c.scale);
        run (fx, Stereo (64));
        EXPECT_EQ (fx.getWetDelay()->lines[0]->delay, c.samples) << c.ms << " " << c.sync << " " << c.tempo;
        EXPECT_EQ (fx.getDryDelay()->lines[1]->delay, c.samples) << c.ms << " " << c.sync << " " << c.tempo;
    }
}

TEST (HkFxTest, SyncedDelayFollowsTheTempo)
{
    // Wet delay on a 1/4 note: the direct tap of the plain chain arrives a beat (plus the
    // diffuser) later, at each tempo, and follows a tempo change while running.
    auto fx = plainChain (1.0f);
    fx->wetDelaySync.setPending (3.0f);
    for (double bpm : { 120.0, 150.0, 200.0 })
    {
        fx->setTempo (bpm);
        run (*fx, Stereo (48000)); // the change cross-fades; let the line settle and empty
        const Stereo out = run (*fx, impulse (48000, 1.0f, 1.0f));
        const size_t beat = (size_t) (60.0 / bpm * rate);
        EXPECT_NEAR (out.l[beat + diffL], 1.0f, 1e-5f) << bpm;
        EXPECT_LT (peak (out.l, 0, beat + diffL), 1e-5f) << bpm;
    }
}

TEST (HkFxTest, DuckerLowersTheWetSignalOnlyWhileTheInputIsLoud)
{
    const size_t second = 48000;
    auto render = [&] (bool duck) {
        HkFx fx (rate);
        noDelays (fx);
        fx.wetMix.setPending (1.0f);
        fx.lateMix.setPending (1.0f);
        fx.findDuckerParam ("enable")->setPending (duck ? 1.0f : 0.0f);
        fx.findDuckerParam ("thresh")->setPending (-30.0f);
        fx.findDuckerParam ("ratio")->setPending (4.0f);
        fx.findDuckerParam ("release")->setPending (50.0f);
        Stereo in = sine (second, 300.0, rate, 0.5f);
        in.l.resize (3 * second, 0.0f);
        in.r.resize (3 * second, 0.0f);
        return run (fx, in);
    };
    const Stereo ducked = render (true), plain = render (false);

    // A 0.5 sine is -9 dB in mean square: 21 dB over -30 dB at ratio 4 takes 15.75 dB off.
    const double reduction = 20.0 * std::log10 (rms (ducked.l, second / 2, second) / rms (plain.l, second / 2, second));
    EXPECT_NEAR (reduction, -15.75, 1.5);
    // The tail after the input stops is not ducked: the ducker hears only the input.
    const double tail = 20.0 * std::log10 (rms (ducked.l, second + 24000, 2 * second) / rms (plain.l, second + 24000, 2 * second));
    EXPECT_NEAR (tail, 0.0, 0.1);
}

TEST (HkFxTest, PatternChangeWhileRunningIsClickFree)
{
    HkFx fx (rate);
    noDelays (fx);
    fx.lateMix.setPending (0.0f);
    fx.findDuckerParam ("enable")->setPending (0.0f);
    const size_t second = 48000;
    const Stereo out = run (fx, sine (2 * second, 150.0, rate, 0.5f), { 256 },
                            { setAt (second, fx.reflType, 5.0f), setAt (second + 9600, fx.reflSize, 1.4f) });
    for (const Floats* ch : { &out.l, &out.r })
        EXPECT_LE (stepToPeakRatio (*ch, second - 4800, second + 19200), fadeStepBound (150.0, rate, (double) ramp));
}

TEST (HkFxTest, FlatEarlyDampingAndDesigns)
{
    HkFx fx (rate);
    const float flat[5] { 200.0f, 0.0f, 0.0f, 2000.0f, 0.0f };
    std::vector<HkUnitPoint> points;
    for (double f : { 20.0, 200.0, 1000.0, 5000.0, 20000.0 })
        points.push_back (HkResponse::pointAt (f, rate));
    std::vector<float> db (points.size());
    fx.computeEarlyDampingResponse (flat, db.data(), points.data(), (int) points.size());
    for (float v : db)
        EXPECT_NEAR (v, 0.0f, 1e-4f);

    // The three-band level curve: lo below loFreq, mid between, hi above.
    const float shaped[5] { 100.0f, -6.0f, -3.0f, 8000.0f, -12.0f };
    std::vector<HkUnitPoint> far { HkResponse::pointAt (10.0, rate), HkResponse::pointAt (900.0, rate),
                                   HkResponse::pointAt (23000.0, rate) };
    std::vector<float> r (far.size());
    fx.computeEarlyDampingResponse (shaped, r.data(), far.data(), 3);
    EXPECT_NEAR (r[0], -6.0f, 0.2f);
    EXPECT_NEAR (r[1], -3.0f, 0.2f);
    EXPECT_NEAR (r[2], -12.0f, 0.3f);
}
} // namespace
