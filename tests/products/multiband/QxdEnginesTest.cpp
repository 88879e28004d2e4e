// The band engines and the band dynamics container: a steady level settles on the curve's
// gain with both engines; attack and release take the stated times; silence, ratio 1 and the
// table points give their known answers; look-ahead delays; engine, dynamics-switch and mute
// changes cross-fade without clicks; meters read once per interval, each value handed to the
// editor's reads exactly once.

#include "QxdBlockGain.h"
#include "QxdCFx.h"
#include "QxdFx.h"
#include "QxdGainCurve.h"
#include "QxdVFx.h"

#include "HandoverTestSupport.h"
#include "LogGainTable.h"
#include "QxTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using namespace qxtest;
using filtertest::maxAbs;
using filtertest::maxStep;

constexpr float rate = 48000.0f;

struct CurveSetting
{
    float thresh, loGain, hiGain, ratio, knee;
};

template <typename Engine>
void setCurve (Engine& e, const CurveSetting& c, float attackMs, float releaseMs)
{
    e.thresh.setPending (c.thresh);
    e.loGain.setPending (c.loGain);
    e.hiGain.setPending (c.hiGain);
    e.ratio.setPending (c.ratio);
    e.knee.setPending (c.knee);
    e.attack.setPending (attackMs);
    e.release.setPending (releaseMs);
}

/** The band container takes a knee choice: 0 Soft (24 dB), 1 Medium (12), 2 Hard (0). */
void setCurve (QxdFx& band, const CurveSetting& c, float attackMs, float releaseMs)
{
    band.thresh.setPending (c.thresh);
    band.loGain.setPending (c.loGain);
    band.hiGain.setPending (c.hiGain);
    band.ratio.setPending (c.ratio);
    band.kneeType.setPending (c.knee >= 24.0f ? 0.0f : (c.knee > 0.0f ? 1.0f : 2.0f));
    band.attack.setPending (attackMs);
    band.release.setPending (releaseMs);
}

float curveGainDb (const CurveSetting& c, float levelDb)
{
    QxdGainCurve curve;
    QxdGainCurve::build ({ c.thresh, c.loGain, c.hiGain, c.ratio, c.knee }, curve);
    return QxdGainCurve::gainAt (curve, levelDb);
}

/** Output over input in dB over the last `tail` samples (peak over peak). */
double settledGainDb (const Floats& in, const Floats& out, size_t tail)
{
    return peakDb (out, out.size() - tail, out.size()) - peakDb (in, in.size() - tail, in.size());
}

TEST (QxdEngines, SteadyLevelSettlesOnTheCurveWithBothEngines)
{
    // A 4 kHz sine (the vintage envelope ripples little at that rate) at several levels
    // through a falling and a rising curve: the gain after two seconds is the curve's gain at
    // the sine's peak level.
    const std::vector<CurveSetting> curves = { { -30.0f, 0.0f, -10.0f, 2.0f, 12.0f },
                                              { -40.0f, -20.0f, 0.0f, 3.0f, 0.0f },
                                              { -20.0f, 6.0f, -6.0f, 4.0f, 0.0f } };
    for (const auto& c : curves)
        for (float levelDb : { -50.0f, -35.0f, -25.0f, -12.0f, -3.0f })
            for (int engine = 0; engine < 2; ++engine)
            {
                SCOPED_TRACE (testing::Message() << (engine == 0 ? "Clean" : "Vintage") << ", threshold " << c.thresh
                                                 << ", level " << levelDb);
                const Floats x = sine (96000, 4000.0, rate, (float) dbToGain (levelDb));
                Channels out;
                if (engine == 0)
                {
                    QxdCFx fx (rate, 1);
                    setCurve (fx, c, 5.0f, 50.0f);
                    out = runFx (fx, { x }, {}, 256);
                }
                else
                {
                    QxdVFx fx (rate, 1);
                    setCurve (fx, c, 5.0f, 50.0f);
                    out = runFx (fx, { x }, {}, 256);
                }
                // The vintage gain follows a peak envelope that sags between the sine's peaks.
                const double tolerance = engine == 0 ? 0.05 : 0.35;
                EXPECT_NEAR (settledGainDb (x, out[0], 4800), curveGainDb (c, levelDb), tolerance);
            }
}

TEST (QxdEngines, AttackAndReleaseTakeTheirTimes)
{
    // A level step from -60 dB to -10 dB and back under threshold -40, loGain 0, hiGain -20,
    // ratio 50 (the curve's gain falls to -20 dB at once). Clean: per gain block the gain
    // moves so that 15 % of the way is left after one attack (or release) time; Vintage: a
    // one-pole smoother whose time constant is the time (37 % left after it). The loud part
    // is DC, the quiet part alternates in sign, so the output over the input is the gain.
    // The release starts once the detector has let go of the loud part: Clean after its
    // window of four gain blocks, Vintage when its 1 ms envelope has fallen below the
    // threshold (ln (0.316 / 0.01) / -ln (1 - 1/48) = 164 samples).
    const CurveSetting c { -40.0f, 0.0f, -20.0f, 50.0f, 0.0f };
    const float attackMs = 10.0f, releaseMs = 40.0f;
    const size_t step = 24000, back = 48000, total = 72000;
    Floats x (total);
    for (size_t i = 0; i < total; ++i)
        x[i] = (i >= step && i < back) ? 0.316f : ((i & 1) != 0 ? -0.001f : 0.001f);
    const double start = 1.0, low = dbToGain (curveGainDb (c, 20.0f * std::log10 (0.316f)));

    for (int engine = 0; engine < 2; ++engine)
    {
        SCOPED_TRACE (engine == 0 ? "Clean" : "Vintage");
        Channels out;
        if (engine == 0)
        {
            QxdCFx fx (rate, 1);
            setCurve (fx, c, attackMs, releaseMs);
            out = runFx (fx, { x }, {}, 100);
        }
        else
        {
            QxdVFx fx (rate, 1);
            setCurve (fx, c, attackMs, releaseMs);
            out = runFx (fx, { x }, {}, 100);
        }
        auto gainAt = [&] (size_t i) { return (double) out[0][i] / (double) x[i]; };
        const double left = engine == 0 ? 0.15 : std::exp (-1.0);
        const double slack = engine == 0 ? 0.04 : 0.02; // Clean decides once per 72-sample block
        const size_t letGo = engine == 0 ? 4 * 72 : 164;
        const size_t attackSamples = (size_t) (attackMs * rate / 1000.0f);
        const double attackLeft = (gainAt (step + attackSamples) - low) / (start - low);
        EXPECT_NEAR (attackLeft, left, slack);
        const size_t releaseSamples = (size_t) (releaseMs * rate / 1000.0f);
        const double releaseLeft = (start - gainAt (back + letGo + releaseSamples)) / (start - low);
        EXPECT_NEAR (releaseLeft, left, slack);
        EXPECT_NEAR (gainAt (back - 1), low, 1e-3);
        EXPECT_NEAR (gainAt (total - 1), start, 1e-3);
    }
}

TEST (QxdEngines, SilenceRatioOneAndTablePoints)
{
    // Silence on the key: both engines head for loGain (the curve's gain at the bottom).
    const CurveSetting expander { -40.0f, -12.0f, 0.0f, 2.0f, 0.0f };
    const Floats quiet (24000, 0.0f);
    Floats probe = quiet;
    probe.back() = 1e-3f; // a last sample to read the gain from (too late to move it)
    {
        QxdCFx fx (rate, 1);
        setCurve (fx, expander, 1.0f, 1.0f);
        const Floats key (quiet.size(), 0.0f);
        fx.setNumSideChain (1);
        const auto out = runFx (fx, { Floats (quiet.size(), 0.5f) }, { key }, 256);
        EXPECT_NEAR (out[0].back() / 0.5f, dbToGain (-12.0), 1e-4);
    }
    {
        QxdVFx fx (rate, 1);
        setCurve (fx, expander, 1.0f, 1.0f);
        fx.setNumSideChain (1);
        const auto out = runFx (fx, { Floats (quiet.size(), 0.5f) }, { Floats (quiet.size(), 0.0f) }, 256);
        EXPECT_NEAR (out[0].back() / 0.5f, dbToGain (-12.0), 1e-4);
    }

    // Ratio 1: constant at the larger plateau, whatever the level.
    for (float level : { 0.001f, 0.1f, 0.9f })
    {
        QxdVFx v (rate, 1);
        QxdCFx c (rate, 1);
        setCurve (v, { -30.0f, 0.0f, -10.0f, 1.0f, 0.0f }, 1.0f, 1.0f);
        setCurve (c, { -30.0f, 0.0f, -10.0f, 1.0f, 0.0f }, 1.0f, 1.0f);
        const Floats x (9600, level);
        EXPECT_EQ (runFx (v, { x }, {}, 256)[0].back(), level);
        EXPECT_EQ (runFx (c, { x }, {}, 256)[0].back(), level);
    }

    // The vintage table: threshold -30, loGain 0, hiGain -10, ratio 2, hard knee. At 2^-5
    // (-30.1 dB) the point holds 0 dB; 0.1 (-20 dB) falls between two points and is read
    // linearly in level: about -5 dB. Above 4.0 the gain at 4.0, at 0 the first point.
    QxdVFx v (rate, 1);
    setCurve (v, { -30.0f, 0.0f, -10.0f, 2.0f, 0.0f }, 1.0f, 1.0f);
    runFx (v, { Floats (16, 0.0f) }, {}, 16);
    const LogGainTable& t = *v.getGainTable();
    EXPECT_NEAR (t.lookup (std::pow (2.0f, -5.0f)), 1.0f, 1e-6f);
    EXPECT_NEAR (20.0 * std::log10 (t.lookup (0.1f)), -5.0, 0.1);
    EXPECT_NEAR (t.lookup (8.0f), t.lookup (4.0f), 1e-7f);
    EXPECT_NEAR (t.lookup (4.0f), dbToGain (-10.0), 1e-6);
    EXPECT_EQ (t.lookup (0.0f), t.points[0][0].value);
}

TEST (QxdEngines, LookAheadDelaysTheBand)
{
    // "look" 3 is 5 ms: 240 samples at 48 kHz, 220 at 44.1 kHz, on every path of the band.
    for (float r : { 48000.0f, 44100.0f })
        for (int dynEnable : { 1, 0 })
            for (int mode : { 0, 1 })
            {
                SCOPED_TRACE (testing::Message() << r << " Hz, dynamics " << dynEnable << ", mode " << mode);
                QxdFx band (r, 1, 0);
                band.setNumSideChain (1);
                band.look.setPending (3.0f);
                band.enable.setPending ((float) dynEnable);
                band.mode.setPending ((float) mode);
                band.loGain.setPending (0.0f);
                band.hiGain.setPending (0.0f);
                Floats x (2000, 0.0f);
                x[100] = 1.0f;
                const auto out = runFx (band, { x }, { x }, 128);
                const size_t expected = 100 + (size_t) (r * 0.005f);
                EXPECT_NEAR (out[0][expected], 1.0f, 1e-6f);
                EXPECT_NEAR (maxAbs (out[0]), 1.0f, 1e-6f);
            }
}

TEST (QxdFx, SwitchesCrossFadeWithoutClicks)
{
    // Under a steady 200 Hz sine, through a compressing curve: a switch of engine, of the
    // dynamics switch and of the mute (while streaming) fades over the ramp: the largest
    // step stays near the sine's own (0.026 at amplitude 1) plus the fade's share per sample.
    struct Case
    {
        const char* what;
        const char* param;
        float from, to;
    };
    const std::vector<Case> cases = {
        { "Vintage to Clean", "mode", 1.0f, 0.0f }, { "Clean to Vintage", "mode", 0.0f, 1.0f },
        { "dynamics off", "enable", 1.0f, 0.0f },   { "dynamics on", "enable", 0.0f, 1.0f },
        { "mute", "mute", 0.0f, 1.0f },             { "unmute", "mute", 1.0f, 0.0f },
    };
    const Floats x = sine (24000, 200.0, rate, 0.5f);
    const float sineStep = 0.5f * (float) (2.0 * pi * 200.0 / rate);
    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.what);
        QxdFx band (rate, 1, 0);
        band.setNumSideChain (1);
        setCurve (band, { -30.0f, 0.0f, -12.0f, 4.0f, 12.0f }, 5.0f, 50.0f);
        setParam (band, tc.param, tc.from);
        const uint64_t ramp = (uint64_t) (rate * 0.004f);
        const auto out = runFx (band, { x }, { x }, 256, [&] (size_t pos) {
            if (pos == 12032)
                setParam (band, tc.param, tc.to);
        });
        // Both engines settle on the same curve, so engine changes move the gain little; the
        // switches to or from the dry path or silence move it by the whole gain change.
        EXPECT_LT (maxStep (out[0], 6000), sineStep + 0.5f / (float) ramp + 0.004f);
        const std::string param = tc.param;
        if (param == "mute")
        {
            EXPECT_EQ (band.isMuted(), tc.to != 0.0f);
            if (tc.to == 1.0f)
            {
                EXPECT_EQ (maxAbs (out[0], 12032 + ramp), 0.0f); // muted: exactly silent
            }
        }
        if (param == "mode")
        {
            EXPECT_EQ (band.isClean(), tc.to == 0.0f);
        }
    }
}

TEST (QxdFx, DefaultsSwitchesWithoutStreamAndReadings)
{
    QxdFx band (rate, 2, 3);
    band.setNumSideChain (2);
    EXPECT_FALSE (band.isMuted());
    EXPECT_TRUE (band.isDynEnabled());
    EXPECT_FALSE (band.isClean()); // Vintage by default

    // Before streaming every switch acts at once; a mode that truncates to the current one
    // starts nothing.
    band.mode.setPending (0.7f);
    runFx (band, { Floats (64, 0.0f), Floats (64, 0.0f) }, { Floats (64, 0.0f), Floats (64, 0.0f) }, 64);
    EXPECT_TRUE (band.isClean());
    band.mode.setPending (0.2f);
    runFx (band, { Floats (64, 0.0f), Floats (64, 0.0f) }, { Floats (64, 0.0f), Floats (64, 0.0f) }, 64);
    EXPECT_TRUE (band.isIdle());

    // Changing the engine while the band is muted fades nothing: the choice lands at the commit.
    band.mute.setPending (1.0f);
    runFx (band, { Floats (2048, 0.0f), Floats (2048, 0.0f) }, { Floats (2048, 0.0f), Floats (2048, 0.0f) }, 256);
    band.mode.setPending (1.0f);
    const Channels ones { Floats (256, 0.3f), Floats (256, 0.3f) };
    runFx (band, ones, ones, 256);
    EXPECT_FALSE (band.isClean());
    EXPECT_EQ (band.getRouting(), QxdFx::cleanToSilence); // the mute's fade; the engine change made none

    // Meters: a reading after processing, then false until more audio arrives.
    band.mute.setPending (0.0f);
    runFx (band, ones, ones, 256);
    runFx (band, ones, ones, 256);
    float g = 99.0f, l = 99.0f;
    EXPECT_TRUE (band.readGain (g));
    EXPECT_TRUE (band.readLevel (l));
    EXPECT_NEAR (l, 20.0f * std::log10 (0.3f), 0.01f);
    g = l = 99.0f;
    EXPECT_FALSE (band.readGain (g));
    EXPECT_FALSE (band.readLevel (l));
    EXPECT_EQ (g, 99.0f);
    EXPECT_EQ (l, 99.0f);
    EXPECT_STREQ (qxdKneeTypes[0].name, "Soft");
    EXPECT_EQ (qxdKneeTypes[0].radiusDb, 24.0f);
    EXPECT_EQ (qxdKneeTypes[2].radiusDb, 0.0f);
}

/** A block that opens with 16 samples at 0.5 (-6 dB) and a quiet one: with a 1 ms release and
    the curve below, the envelope and the gain have let go of the burst by the first block's
    end, so only its readings stand out (level above -20 dB, gain near -14 dB). */
struct Bursts
{
    static constexpr CurveSetting curve { -20.0f, 0.0f, -20.0f, 50.0f, 0.0f };
    static constexpr float attackMs = 0.1f, releaseMs = 1.0f;
    Channels quiet { Floats (256, 0.0f) };
    Channels loud = burst();

    static Channels burst()
    {
        Channels x { Floats (256, 0.0f) };
        std::fill_n (x[0].begin(), 16, 0.5f);
        return x;
    }
};

TEST (QxdFx, AValueMeasuredWhileTheEditorTakesTheMetersIsReportedOnce)
{
    // The audio thread plays a loud block and then a quiet one at a time; the editor's reads
    // on another thread take and clear a meter without pause. Each loud block reaches exactly
    // one read, however the two threads interleave. The Vintage engine plays the bursts; the
    // Clean engine's detector would hold a burst over four gain blocks (and so over several
    // reads), so its block gain computer is handed one loud level between silent blocks, as
    // its detector would hand it.
    const Bursts b;
    for (bool clean : { false, true })
        for (bool level : { false, true })
        {
            SCOPED_TRACE (std::string (clean ? "Clean" : "Vintage") + (level ? " level" : " gain"));
            QxdFx band (rate, 1, 0);
            band.setNumSideChain (1);
            setCurve (band, Bursts::curve, Bursts::attackMs, Bursts::releaseMs);
            setParam (band, "mode", clean ? 0.0f : 1.0f);
            runFx (band, { Floats (4800, 0.0f) }, { Floats (4800, 0.0f) }, 256);
            ASSERT_EQ (band.isClean(), clean);
            QxdBlockGain* g = band.getCleanFx()->getBlockGain();
            float buffer[256] = {};
            float* io[1] = { buffer };
            const auto write = [&]
            {
                if (clean)
                {
                    g->process (io, g->blockLength);
                    g->updateGain (-6.0f);
                    g->process (io, g->blockLength);
                }
                else
                {
                    runFx (band, b.loud, b.loud, 256);
                    runFx (band, b.quiet, b.quiet, 256);
                }
            };
            const auto read = [&]
            {
                float dB = 0.0f;
                if (level)
                    return band.readLevel (dB) && dB > -20.0f;
                return band.readGain (dB) && dB < -5.0f;
            };
            const int marks = 2000;
            EXPECT_EQ (kvtest::marksReported (marks, write, read), marks);
        }
}
} // namespace
