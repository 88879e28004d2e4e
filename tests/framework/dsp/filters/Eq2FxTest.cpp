// One EQ band: measured responses of every design type at four sample rates, the choice
// between a coefficient ramp and a cross-fade, exact landing on the designed set, click-free
// changes, bypass behaviour and values that must not upset it.

#include "Eq2Fx.h"

#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using namespace filtertest;

// NaN makes each ordered comparison false, so a limit check phrased the wrong way round lets it
// through. The needsCrossfade and bad-value tests below feed it in for that reason.
const float nanF = std::numeric_limits<float>::quiet_NaN();
const std::vector<float> rates = { 44100.0f, 48000.0f, 96000.0f, 192000.0f };

// One set of band settings in the units the effect takes. The type is a float because it is posted
// like the other settings; designOf casts it to an integer.
struct Band
{
    float type, freq, width, height;
};

// Posts a complete set of settings. The bypass value matters even when it is 0: a fresh effect
// stays disabled until it has received one, so a test that set just the other four would measure
// the untouched input.
void configure (Eq2Fx& fx, const Band& b, float bypass = 0.0f)
{
    fx.type.setPending (b.type);
    fx.freq.setPending (b.freq);
    fx.width.setPending (b.width);
    fx.height.setPending (b.height);
    fx.bypass.setPending (bypass);
}

// The expected coefficients, computed apart from the effect by the same design function, which is
// why tests can compare them with EXPECT_EQ. The cast drops the fraction, so type 3.3 designs as
// type 3.
BiquadCoeffs designOf (float rate, const Band& b)
{
    return designBiquad ((int) b.type, { rate, b.freq, b.width, b.height, 1.0f });
}

/** Bands for every design type: low, middle and high frequencies, boosts and cuts. */
std::vector<Band> everyTypeBands()
{
    std::vector<Band> bands;
    for (int type = 0; type < biquadTypeCount; ++type)
    {
        // Types from 8 up get a different range in the width field: 0.8, 1.2 and 3.0 where the
        // lower types get 2.0, 1.0 and 0.5.
        const bool slopeOrQ = type >= 8;
        bands.push_back ({ (float) type, 120.0f, slopeOrQ ? 0.8f : 2.0f, 9.0f });
        bands.push_back ({ (float) type, 1000.0f, slopeOrQ ? 1.2f : 1.0f, -12.0f });
        bands.push_back ({ (float) type, 6000.0f, slopeOrQ ? 3.0f : 0.5f, 24.0f });
        bands.push_back ({ (float) type, 17000.0f, 1.0f, -6.0f });
    }
    return bands;
}

// The points crowd around the band frequencies 1000, 6000 and 17000 Hz, where a wrong frequency or
// width shows most. The highest, 21000 Hz, still lies below 0.98 times half of 44100 Hz, which is
// 21609 Hz, so no rate used here loses a point.
const std::vector<double> probeFreqs = { 30, 70, 100, 200, 500, 900, 1000, 1100, 2000, 4000, 5500,
                                         6000, 6500, 9000, 12000, 15000, 17000, 19000, 21000 };

void expectResponse (const Floats& h, const BiquadCoeffs& c, float rate)
{
    for (double f : probeFreqs)
    {
        const double designDb = toDb (coeffsMagnitude (c, f, rate));
        // Deep in a notch or a stop band the magnitude is so small that rounding alone shifts its
        // dB value by more than the tolerance, so points designed below -90 dB are left out.
        if (f > 0.98 * rate / 2 || designDb < -90.0)
            continue;
        EXPECT_NEAR (toDb (measuredMagnitude (h, f, rate)), designDb, 0.05) << f << " Hz";
    }
}

TEST (Eq2Fx, MeasuredResponseOfEveryTypeMatchesItsDesign)
{
    for (float rate : rates)
        for (const auto& b : everyTypeBands())
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz: type " << b.type << ", " << b.freq << " Hz, width "
                                             << b.width << ", " << b.height << " dB");
            Eq2Fx fx (rate);
            configure (fx, b);
            // The effect is fresh, so this also requires the first settings to be in force at
            // once: a glide from pass-through would blend into the impulse response and spoil the
            // match.
            const Floats h = runMono (fx, impulse (32768), 4096);
            EXPECT_FALSE (fx.isBypassed());
            expectResponse (h, designOf (rate, b), rate);
        }
}

TEST (Eq2Fx, ResponseAfterAChangeWhileRunningIsTheNewDesign)
{
    struct Case
    {
        Band from, to;
        bool crossfade;
    };
    // The cases without cross-fade keep the type and stay within the limits of a small move: the
    // first has a frequency ratio of 1.5, a width step of 0.4 and a gain step of 9 dB. The second
    // fails on frequency alone, as 1000 / 300 is about 3.3.
    const std::vector<Case> cases = {
        { { 3, 1000, 1, 6 }, { 3, 1500, 1.4f, -3 }, false },
        { { 3, 1000, 1, 6 }, { 3, 300, 1, 6 }, true },
        { { 10, 200, 0.7f, 6 }, { 10, 250, 1.0f, 10 }, false },
        { { 10, 200, 0.7f, 6 }, { 9, 5000, 1.2f, -8 }, true },
        { { 4, 2000, 0.5f, 0 }, { 5, 2000, 2, 0 }, true },
    };

    for (float rate : rates)
        for (const auto& tc : cases)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz: type " << tc.from.type << " -> " << tc.to.type);
            Eq2Fx fx (rate);
            configure (fx, tc.from);
            runMono (fx, noise (4096, 1), 256);
            configure (fx, tc.to);
            // Long enough to finish the change at the highest rate, where 4 ms are 768 samples.
            runMono (fx, noise (1000, 2), 100);
            // Read after the change has ended: the flag keeps telling which kind the last change
            // was, while isRamping tells whether one is still under way.
            EXPECT_EQ (fx.isCrossfading(), tc.crossfade);
            EXPECT_FALSE (fx.isRamping());

            const BiquadCoeffs d = designOf (rate, tc.to);
            const BiquadCoeffs& c = fx.getCurrentCoeffs();
            EXPECT_EQ (c.b0, d.b0);
            EXPECT_EQ (c.b1, d.b1);
            EXPECT_EQ (c.b2, d.b2);
            EXPECT_EQ (c.a1, d.a1);
            EXPECT_EQ (c.a2, d.a2);

            // Let the states die away, then measure.
            runMono (fx, Floats (65536, 0.0f), 4096);
            expectResponse (runMono (fx, impulse (32768), 4096), d, rate);
        }
}

TEST (Eq2Fx, SmallMovesRampAndLargeMovesCrossfade)
{
    struct Case
    {
        const char* what;
        Band to;
        float bypass;
        bool crossfade;
    };
    const Band start { 3, 1000, 1, 0 };
    // The limits are inclusive: a ratio of 2, a width step of 0.5 and a gain step of 12 dB still
    // ramp. Moves down count like moves up, so 500 Hz ramps, but 499 Hz gives 1000 / 499 = 2.004
    // and cross-fades. Type 3.3 cross-fades although designOf gives it the same coefficients as
    // type 3.
    const std::vector<Case> cases = {
        { "gain +6 dB", { 3, 1000, 1, 6 }, 0, false },
        { "frequency ratio exactly 2", { 3, 2000, 1, 0 }, 0, false },
        { "frequency ratio above 2", { 3, 2001, 1, 0 }, 0, true },
        { "frequency down an octave", { 3, 500, 1, 0 }, 0, false },
        { "frequency down more than an octave", { 3, 499, 1, 0 }, 0, true },
        { "width step of exactly 0.5", { 3, 1000, 1.5f, 0 }, 0, false },
        { "width step above 0.5", { 3, 1000, 1.51f, 0 }, 0, true },
        { "gain step of exactly 12 dB", { 3, 1000, 1, 12 }, 0, false },
        { "gain step above 12 dB", { 3, 1000, 1, 12.5f }, 0, true },
        { "type change", { 4, 1000, 1, 0 }, 0, true },
        { "type change that rounds to the same type", { 3.3f, 1000, 1, 0 }, 0, true },
        { "bypass", { 3, 1000, 1, 0 }, 1, true },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.what);
        Eq2Fx fx (48000.0f);
        configure (fx, start);
        // Puts the start settings into effect first, so that the next configure is a change to a
        // running band and not its first setup.
        runMono (fx, Floats (256, 0.0f), 256);
        configure (fx, tc.to, tc.bypass);
        std::vector<bool> ramping;
        // Blocks of one sample give one entry per sample, which lets the checks below fix the end
        // of the change to the exact sample.
        runMono (fx, Floats (512, 0.0f), 1, [&] (size_t) { ramping.push_back (fx.isRamping()); });
        EXPECT_EQ (fx.isCrossfading(), tc.crossfade);
        // One interpolation length, 4 ms: 192 samples at 48 kHz, then the finishing step.
        EXPECT_EQ (fx.getInterpLength(), 192u);
        EXPECT_TRUE (ramping[192]);
        EXPECT_FALSE (ramping[193]);
    }
}

TEST (Eq2Fx, RampEndsExactlyOnTheDesignedSet)
{
    Eq2Fx fx (48000.0f);
    configure (fx, { 3, 1000, 1, 0 });
    runMono (fx, noise (512, 3), 512);
    // Only the height is posted; the other settings keep their values. A step of 6 dB is small
    // enough for a ramp.
    fx.height.setPending (6.0f);

    // Copied by value, because the effect's own set moves during the run and the starting point is
    // needed afterwards.
    const BiquadCoeffs from = fx.getCurrentCoeffs();
    const BiquadCoeffs to = designOf (48000.0f, { 3, 1000, 1, 6 });
    std::vector<double> b0;
    // 7 does not divide 192, so the ramp ends inside a block (189 to 196) and not on a block edge.
    // The 400 samples leave room for the finishing step.
    runMono (fx, noise (400, 4), 7, [&] (size_t) { b0.push_back (fx.getCurrentCoeffs().b0); });
    EXPECT_FALSE (fx.isCrossfading());
    // Exact equality on purpose: adding up increments would leave a rounding error, so the last
    // step has to load the designed set itself.
    EXPECT_EQ (fx.getCurrentCoeffs().b0, to.b0);
    EXPECT_EQ (fx.getCurrentCoeffs().a2, to.a2);

    // Monotonic in between, and on the straight line between the sets.
    for (size_t i = 1; i < b0.size(); ++i)
        EXPECT_GE (b0[i], b0[i - 1] - 1e-12) << i;
    // Integer division gives 13, plus 1 is 14. Blocks are 7 samples apart, so this entry belongs
    // to sample 98, just past the middle of the 192-sample ramp.
    const double halfWay = b0[96 / 7 + 1];
    EXPECT_GT (halfWay, from.b0);
    EXPECT_LT (halfWay, to.b0);
}

//==============================================================================
struct ChangeRun
{
    // The same input through three separate effects: one changed on the way, and one held on each
    // of the two settings. The steady pair supplies the limits that the changed output is judged
    // by.
    Floats changed, before, after;
};

// changeAt must be a multiple of the block length 64 and lie within the input. Otherwise the
// position never equals it, the change is not made, and the changed run merely repeats the steady
// one.
ChangeRun runChange (float rate, const Floats& input, const Band& from, float fromBypass, const Band& to,
                     float toBypass, size_t changeAt)
{
    ChangeRun r;
    {
        Eq2Fx fx (rate);
        configure (fx, from, fromBypass);
        r.changed = runMono (fx, input, 64, [&] (size_t pos) {
            if (pos == changeAt)
                configure (fx, to, toBypass);
        });
    }
    {
        Eq2Fx fx (rate);
        configure (fx, from, fromBypass);
        r.before = runMono (fx, input, 64);
    }
    {
        Eq2Fx fx (rate);
        configure (fx, to, toBypass);
        r.after = runMono (fx, input, 64);
    }
    return r;
}

TEST (Eq2Fx, ChangesWhileRunningAreClickFree)
{
    struct Case
    {
        const char* what;
        Band from;
        float fromBypass;
        Band to;
        float toBypass;
        double sineHz;
        bool ramp;
    };
    // The ramp flag does not steer the effect; it only selects the wider tolerance below. It has
    // to agree with the limits: -12 to 12 dB is a step of 24 dB and so a cross-fade.
    const std::vector<Case> cases = {
        { "gain ramp", { 3, 400, 1, 0 }, 0, { 3, 400, 1, 12 }, 0, 350, true },
        { "frequency ramp", { 3, 400, 1, 12 }, 0, { 3, 700, 1, 12 }, 0, 300, true }, // tone outside the sweep
        { "width ramp", { 3, 400, 0.6f, -12 }, 0, { 3, 400, 1.1f, -12 }, 0, 350, true },
        { "shelf gain ramp", { 10, 300, 0.7f, -10 }, 0, { 10, 300, 0.7f, 2 }, 0, 200, true },
        { "large gain move", { 3, 400, 1, -12 }, 0, { 3, 400, 1, 12 }, 0, 380, false },
        { "large frequency move", { 3, 200, 1, 12 }, 0, { 3, 2000, 1, 12 }, 0, 300, false },
        { "type change", { 3, 400, 1, 12 }, 0, { 5, 400, 1, 12 }, 0, 400, false },
        { "bypass on", { 3, 400, 1, 12 }, 0, { 3, 400, 1, 12 }, 1, 400, false },
        { "bypass off", { 11, 300, 1, 12 }, 1, { 11, 300, 1, 12 }, 0, 500, false },
        { "notch in", { 4, 400, 0.5f, 0 }, 1, { 4, 400, 0.5f, 0 }, 0, 400, false },
        { "low-pass to high-pass", { 1, 400, 1, 0 }, 0, { 2, 400, 1, 0 }, 0, 400, false },
    };

    for (float rate : rates)
        for (const auto& tc : cases)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz: " << tc.what);
            // 16384 is 256 blocks of 64, so the hook meets it exactly. It also gives the filter
            // time to settle before the change, and the 8192 samples after it let the output reach
            // the new steady state.
            const size_t changeAt = 16384, total = 24576;
            const Floats input = sine (total, tc.sineHz, rate, 0.5f);
            const ChangeRun r = runChange (rate, input, tc.from, tc.fromBypass, tc.to, tc.toBypass, changeAt);

            // One change of 4 ms in whole samples: 176 at 44.1 kHz (from 176.4) and 768 at 192
            // kHz.
            const size_t length = (size_t) (rate * 0.004f);
            const size_t end = changeAt + length + 64;
            // A cross-fade outputs (1 - p) * old + p * new. Its step per sample is therefore at
            // most the larger step of the two signals plus their distance times the change of p,
            // which is 1 / length. These two lines compute the two parts of that bound.
            const float steady = std::max (maxStep (r.before, changeAt, total), maxStep (r.after, changeAt, total));
            const float fade = maxDiff (r.before, r.after, changeAt, end) / (float) length;
            // A filter whose coefficients move rings a little beyond either steady state (up to
            // about 16 % here); a jump of the same coefficients steps 1.7 to 8 times as far.
            const float slack = tc.ramp ? 0.25f : 0.02f;
            // The window runs 2000 samples past the change, so ringing that follows it is judged
            // too.
            EXPECT_LE (maxStep (r.changed, changeAt, end + 2000), steady + fade + slack * steady);
            // Guards the check above: if both settings treated the tone alike, even a hard switch
            // would pass.
            EXPECT_GT (maxDiff (r.before, r.after, changeAt, total), 0.05f); // the change is audible
            EXPECT_LE (maxDiff (r.changed, r.after, total - 2000, total), 1e-4f);
        }
}

TEST (Eq2Fx, BypassFadesOutAndLeavesTheBandDisabled)
{
    Eq2Fx fx (48000.0f);
    EXPECT_FALSE (fx.isEnabled()); // fresh: bypassed until "bypass" receives a value
    const Floats input = noise (4000, 5);
    // Compared sample for sample without tolerance: a disabled band must hand the input through
    // unaltered, not filter it with a neutral set.
    EXPECT_EQ (runMono (fx, input, 256), input);

    configure (fx, { 3, 1000, 1, 12 });
    // Posting the bypass value is enough to enable the band; no block has been processed since.
    EXPECT_TRUE (fx.isEnabled());
    runMono (fx, input, 256);
    EXPECT_FALSE (fx.isBypassed());

    fx.bypass.setPending (1.0f);
    // 256 samples cover the 192 of the fade and its finishing step. The bypassed state is checked
    // only after one more block.
    runMono (fx, Floats (input.begin(), input.begin() + 256), 256);
    EXPECT_TRUE (fx.isCrossfading());
    runMono (fx, Floats (input.begin(), input.begin() + 256), 256);
    EXPECT_TRUE (fx.isBypassed());
    EXPECT_FALSE (fx.isEnabled());
    EXPECT_EQ (runMono (fx, input, 100), input);
}

TEST (Eq2Fx, SettingsChangedWhileBypassedArriveWithTheNextBypassValue)
{
    Eq2Fx fx (48000.0f);
    configure (fx, { 3, 1000, 1, 6 });
    runMono (fx, noise (256, 6), 256);
    fx.bypass.setPending (1.0f);
    // Two blocks let the fade to bypass complete. The rest of the test depends on the band being
    // disabled, hence the ASSERT that follows.
    runMono (fx, noise (512, 7), 256);
    ASSERT_FALSE (fx.isEnabled());

    // Taken only when the band is enabled again; then all of them in one cross-fade.
    fx.freq.setPending (3000.0f);
    fx.height.setPending (-9.0f);
    runMono (fx, noise (512, 8), 256);
    // getValue still returns the value in use, and the posted one stays marked as pending, even
    // though blocks have been processed in between.
    EXPECT_EQ (fx.freq.getValue(), 1000.0f);
    EXPECT_TRUE (fx.freq.isPending());

    fx.bypass.setPending (0.0f);
    // Just 64 of the 192 samples, so the change is caught while it runs. With a cross-fade under
    // way isRamping is true as well: it covers both kinds of change.
    runMono (fx, noise (64, 9), 64);
    EXPECT_EQ (fx.freq.getValue(), 3000.0f);
    EXPECT_TRUE (fx.isCrossfading());
    EXPECT_TRUE (fx.isRamping());
    runMono (fx, noise (256, 10), 64);
    EXPECT_FALSE (fx.isRamping());
    const BiquadCoeffs d = designOf (48000.0f, { 3, 3000, 1, -9 });
    EXPECT_EQ (fx.getCurrentCoeffs().b0, d.b0);
    EXPECT_EQ (fx.getCurrentCoeffs().a1, d.a1);
}

TEST (Eq2Fx, ResetCompletesARunningChangeAndClearsTheStates)
{
    for (bool crossfade : { false, true })
    {
        SCOPED_TRACE (crossfade);
        Eq2Fx fx (48000.0f);
        configure (fx, { 3, 1000, 1, 0 });
        runMono (fx, noise (256, 11), 256);
        // From 0 dB, 18 is beyond the 12 dB limit and cross-fades, while 6 ramps, so reset is
        // tried in the middle of each kind.
        fx.height.setPending (crossfade ? 18.0f : 6.0f);
        runMono (fx, noise (50, 12), 50);
        ASSERT_TRUE (fx.isRamping());
        fx.reset();
        EXPECT_FALSE (fx.isRamping());
        const BiquadCoeffs d = designOf (48000.0f, { 3, 1000, 1, crossfade ? 18.0f : 6.0f });
        EXPECT_EQ (fx.getCurrentCoeffs().b0, d.b0);
        EXPECT_EQ (fx.getCurrentCoeffs().a2, d.a2);

        Eq2Fx fresh (48000.0f);
        configure (fresh, { 3, 1000, 1, crossfade ? 18.0f : 6.0f });
        const Floats x = noise (1000, 13);
        // Bit-for-bit equality with a fresh effect shows that nothing of the earlier noise is left
        // in the filter states and that no part of the old change goes on.
        EXPECT_EQ (runMono (fx, x, 100), runMono (fresh, x, 100));
    }
}

TEST (Eq2Fx, NeedsCrossfadeComparesDesigns)
{
    const BiquadDesign a { 48000, 1000, 1, 0, 1 };
    struct Case
    {
        BiquadDesign b;
        bool expected;
    };
    // A width step of 0.5 and a gain step of 12 dB together still ramp, so the limits apply
    // separately and do not add up. A frequency of 0 is expected to ramp although it has no usable
    // ratio, whereas NaN in any of the three fields counts as a large move.
    const std::vector<Case> cases = {
        { { 48000, 2000, 1, 0, 1 }, false }, { { 48000, 2000.5f, 1, 0, 1 }, true },
        { { 48000, 0, 1, 0, 1 }, false },     { { 48000, 1000, 0.5f, 12, 1 }, false },
        { { 48000, 1000, 1, -12.1f, 1 }, true }, { { 48000, nanF, 1, 0, 1 }, true },
        { { 48000, 1000, nanF, 0, 1 }, true },  { { 48000, 1000, 1, nanF, 1 }, true },
    };
    for (const auto& tc : cases)
        EXPECT_EQ (Eq2Fx::needsCrossfade (a, tc.b), tc.expected) << tc.b.freq << " " << tc.b.width << " " << tc.b.gainDb;
}

TEST (Eq2Fx, BadValuesKeepTheOutputFiniteAndBounded)
{
    struct Case
    {
        const char* what;
        float rate;
        const char* param;
        float value;
    };
    // 1000 dB is a factor of 10^50, beyond the largest float, and -1000 dB is 10^-50, which a
    // float rounds to zero. The low sample rates put ordinary frequencies at or above half the
    // rate.
    const std::vector<Case> cases = {
        { "NaN frequency", 48000.0f, "freq", nanF },    { "NaN width", 48000.0f, "width", nanF },
        { "NaN height", 48000.0f, "height", nanF },     { "NaN type", 48000.0f, "type", nanF },
        { "NaN bypass", 48000.0f, "bypass", nanF },     { "frequency above Nyquist", 16000.0f, "freq", 20000.0f },
        { "frequency at Nyquist", 8000.0f, "freq", 4000.0f }, { "huge frequency", 48000.0f, "freq", 1e30f },
        { "zero width", 48000.0f, "width", 0.0f },      { "negative width", 48000.0f, "width", -1.0f },
        { "+1000 dB", 48000.0f, "height", 1000.0f },    { "-1000 dB", 48000.0f, "height", -1000.0f },
        { "type out of range", 48000.0f, "type", 40.0f },
    };

    for (int type = 0; type < biquadTypeCount; ++type)
        for (const auto& tc : cases)
        {
            SCOPED_TRACE (testing::Message() << "type " << type << ": " << tc.what);
            Eq2Fx fx (tc.rate);
            // Starts from ordinary settings at an eighth of the rate, 6000 Hz at 48 kHz or 1000 Hz
            // at 8 kHz, so the bad value arrives as a change to a running filter.
            configure (fx, { (float) type, tc.rate / 8, 1, 12 });
            const Floats input = noise (12000, 14);
            // 2048 and 6144 are multiples of the block length 256; the hook would miss other
            // positions.
            const Floats out = runMono (fx, input, 256, [&] (size_t pos) {
                if (pos == 2048)
                    setParam (fx, tc.param, tc.value);
                // A later ordinary change must work too: a NaN left in the coefficients or states
                // would otherwise keep spreading from sample to sample.
                if (pos == 6144) // and a change after it
                    setParam (fx, "height", -6.0f);
            });
            EXPECT_TRUE (allFinite (out));
            EXPECT_LE (maxAbs (out), 200.0f);
            // Checked apart from the output, which can be finite while the set is not, for example
            // when the band passes its input through.
            const BiquadCoeffs& c = fx.getCurrentCoeffs();
            EXPECT_TRUE (std::isfinite (c.b0) && std::isfinite (c.b1) && std::isfinite (c.b2) && std::isfinite (c.a1)
                         && std::isfinite (c.a2));
        }
}
} // namespace
