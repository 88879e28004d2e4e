// The table-driven filter effect: measured responses against the snapped cascades at four
// sample rates, Butterworth corners and slopes, click-free changes while running, and
// values that must not upset it.

#include "BwBiquadFx.h"
#include "ButterworthTables.h"

#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using namespace filtertest;

const float nanF = std::numeric_limits<float>::quiet_NaN();
const std::vector<float> rates = { 44100.0f, 48000.0f, 96000.0f, 192000.0f };
// Responses are computed from this many samples of the impulse response, about 0.17 s at 192 kHz.
// What still rings after that is cut off, so lower corners or narrower bands may need more.
constexpr size_t irLength = 32768;

struct Setting
{
    // All four are floats because they go straight into the effect's parameters; type and slope
    // are whole numbers there. Slope is a table index, so 4 means order 6.
    float type, freq, width, slope;
};

/** A filter configured before its first block, which therefore filters from sample 0. */
void configure (BwBiquadFx& fx, const Setting& s)
{
    // runChange also calls this on a filter that is already running, where the same values act as
    // a change instead of a starting state.
    fx.type.setPending (s.type);
    fx.freq.setPending (s.freq);
    fx.width.setPending (s.width);
    fx.slope.setPending (s.slope);
    fx.bypass.setPending (0.0f);
}

/** The cut-off or centre frequency the request snapped to, in Hz. */
double snappedFreq (const BiquadCascade* c, float rate)
{
    // Works backwards from the address of a cascade to its grid position, so it needs a pointer
    // into the tables and not a copy. Keys are relative to Nyquist: 0.041709576 * 48000 * 0.5 =
    // 1001.03 Hz.
    const BwFilterTableEntry* tables = getBwFilterTables();
    for (int t = 0; t < bwTableCount; ++t)
        for (int i = 0; i < bwKeyCount; ++i)
            if (tables[t].table->lowPass[i] == c || tables[t].table->highPass[i] == c)
                return tables[t].table->keys[i] * rate * 0.5;
    for (const BandFilterTable* band : { getBandPassTable(), getBandStopTable() })
        for (int i = 0; i < band->freqCount; ++i)
            for (int j = 0; j < band->widthCount; ++j)
                if (band->rows[i][j] == c)
                    return band->freqKeys[i] * rate * 0.5;
    // This marks the test as failed without stopping it, and the caller carries on with 0 Hz.
    ADD_FAILURE() << "cascade not in the tables";
    return 0.0;
}

TEST (BwBiquadFx, MeasuredResponseMatchesTheSnappedCascade)
{
    const std::vector<Setting> settings = {
        { 0, 300, 1, 0 },    { 0, 1000, 1, 4 },  { 0, 5000, 1, 8 },   { 0, 15000, 1, 2 },
        { 1, 300, 1, 8 },    { 1, 1000, 1, 1 },  { 1, 5000, 1, 4 },   { 1, 15000, 1, 6 },
        { 2, 500, 0.5, 4 },  { 2, 1000, 1, 4 },  { 2, 4000, 3, 4 },   { 2, 12000, 2, 4 },
        { 3, 500, 0.5, 4 },  { 3, 1000, 1, 4 },  { 3, 4000, 3, 4 },   { 3, 12000, 2, 4 },
    };
    // Multiples of the snapped frequency, covering both the passband and the slopes of all four
    // types.
    const std::vector<double> ratios = { 0.1, 0.3, 0.5, 0.7, 0.85, 1.0, 1.15, 1.4, 2.0, 3.0, 5.0, 10.0 };

    for (float rate : rates)
        for (const auto& s : settings)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz: type " << s.type << ", " << s.freq << " Hz, width "
                                             << s.width << ", slope " << s.slope);
            BwBiquadFx fx (rate, 1, "bw");
            configure (fx, s);
            const Floats h = runMono (fx, impulse (irLength), 4096);

            const BiquadCascade* c = fx.getDesignedCascade();
            // The request must reach the lookup unchanged. The next check shows that settings made
            // before the first block are in use at once, with no transition left to finish.
            ASSERT_EQ (c, lookupBwBiquadCoeffs ((int) s.type, rate, s.freq, s.width, (int) s.slope));
            ASSERT_EQ (fx.getCurrentCascade(), c);
            const double fc = snappedFreq (c, rate);

            int checked = 0;
            for (double r : ratios)
            {
                const double f = fc * r;
                const double designDb = toDb (cascadeMagnitude (*c, f, rate));
                // Points near or above Nyquist and points below -90 dB are skipped. For 15 kHz at
                // 44.1 kHz that drops the ratios from 2 upwards, since the limit is 21609 Hz; the
                // count after the loop makes sure enough points remain.
                if (f > 0.98 * rate / 2 || designDb < -90.0)
                    continue;
                EXPECT_NEAR (toDb (measuredMagnitude (h, f, rate)), designDb, 0.05) << f << " Hz";
                ++checked;
            }
            EXPECT_GE (checked, 5);
        }
}

TEST (BwBiquadFx, ButterworthCornerIsHalfPowerAndSlopeFollowsTheOrder)
{
    // Bilinear Butterworth: at the prewarped frequency 2^k times (low-pass) or 2^-k times
    // (high-pass) the corner the response is exactly the analog one, 1 / (1 + 4^(k N)).
    for (float rate : rates)
        for (int type : { bwLowPass, bwHighPass })
            for (int slope = 0; slope < bwTableCount; ++slope)
                for (float freq : { 700.0f, 3000.0f })
                {
                    const int order = bwMinOrder + slope;
                    SCOPED_TRACE (testing::Message() << rate << " Hz, type " << type << ", order " << order << ", "
                                                     << freq << " Hz");
                    BwBiquadFx fx (rate, 1, "bw");
                    configure (fx, { (float) type, freq, 1.0f, (float) slope });
                    const Floats h = runMono (fx, impulse (irLength), 8192);
                    const double fc = snappedFreq (fx.getCurrentCascade(), rate);

                    EXPECT_NEAR (toDb (measuredMagnitude (h, fc, rate)), halfPowerDb, 0.05);

                    double previousDb = halfPowerDb;
                    for (int k = 1; k <= 3; ++k)
                    {
                        const double octave = type == bwLowPass ? std::pow (2.0, k) : std::pow (2.0, -k);
                        // Inverts the bilinear warping, so that the analog frequency is an exact
                        // power of two times the corner. A corner of 3000 Hz at 48 kHz gives tan =
                        // 0.1989, doubled 0.3978, which maps back to about 5785 Hz and not 6000.
                        const double f = rate / pi * std::atan (octave * std::tan (pi * fc / rate));
                        // Order 2 one octave out gives 1 + 4^2 = 17, or -12.3 dB; two octaves out
                        // gives 257, or -24.1 dB.
                        const double expectedDb = -10.0 * std::log10 (1.0 + std::pow (4.0, k * order));
                        // Levels only fall with k, so the remaining octaves would be too low as
                        // well. Order 8 stops at k = 2, where -96.3 dB is expected.
                        if (expectedDb < -90.0)
                            break;
                        const double measuredDb = toDb (measuredMagnitude (h, f, rate));
                        EXPECT_NEAR (measuredDb, expectedDb, 0.05) << "octave " << k;
                        // Far from the corner each octave takes 6.02 dB per order.
                        if (k >= 2 && (k - 1) * order >= 3)
                        {
                            // The condition demands that the previous point already lies close to
                            // the asymptote. At order 3 that point is 10 log10 (65) against 10
                            // log10 (64), off by 0.07 dB and within the tolerance of 0.11.
                            EXPECT_NEAR (previousDb - measuredDb, 6.0206 * order, 0.02 * order + 0.05);
                        }
                        previousDb = measuredDb;
                    }
                }
}

//==============================================================================
/** Output of a filter that starts with `from` and is changed to `to` at changeAt, with the
    outputs of filters that keep `from` and `to` throughout, on the same input. */
struct ChangeRun
{
    Floats changed, before, after;
};

// Runs three separate effects so that none inherits state from another. The callback compares
// positions for equality and blocks are 100 samples long, so changeAt has to be a multiple of 100
// or the change would never happen.
ChangeRun runChange (float rate, const Floats& input, const Setting& from, const Setting& to, bool fromBypassed,
                     bool toBypassed, size_t changeAt)
{
    ChangeRun r;
    auto make = [&] (BwBiquadFx& fx, const Setting& s, bool bypassed) {
        configure (fx, s);
        // This must follow configure, which stages a bypass of 0 for every setting.
        fx.bypass.setPending (bypassed ? 1.0f : 0.0f);
    };
    {
        BwBiquadFx fx (rate, 1, "bw");
        make (fx, from, fromBypassed);
        r.changed = runMono (fx, input, 100, [&] (size_t pos) {
            if (pos == changeAt)
                make (fx, to, toBypassed);
        });
    }
    {
        BwBiquadFx fx (rate, 1, "bw");
        make (fx, from, fromBypassed);
        r.before = runMono (fx, input, 100);
    }
    {
        BwBiquadFx fx (rate, 1, "bw");
        make (fx, to, toBypassed);
        r.after = runMono (fx, input, 100);
    }
    return r;
}

TEST (BwBiquadFx, ChangesWhileRunningAreClickFree)
{
    struct Case
    {
        const char* what;
        Setting from, to;
        bool fromBypassed, toBypassed;
        double sineHz;
    };
    // The sines lie where the old and new outputs clearly differ, which the audibility check below
    // relies on.
    const std::vector<Case> cases = {
        { "bypass off", { 1, 1000, 1, 4 }, { 1, 1000, 1, 4 }, true, false, 150 },
        { "bypass on", { 0, 500, 1, 8 }, { 0, 500, 1, 8 }, false, true, 400 },
        { "low-pass to high-pass", { 0, 1000, 1, 4 }, { 1, 1000, 1, 4 }, false, false, 700 },
        { "large frequency move", { 0, 300, 1, 2 }, { 0, 8000, 1, 2 }, false, false, 250 },
        { "slope 12 to 60 dB/oct", { 1, 150, 1, 0 }, { 1, 150, 1, 8 }, false, false, 200 },
        { "band-pass to band-stop", { 2, 300, 1, 4 }, { 3, 300, 1, 4 }, false, false, 300 },
        { "band width", { 2, 400, 0.5, 4 }, { 2, 400, 4, 4 }, false, false, 300 },
    };

    for (float rate : { 48000.0f, 192000.0f })
        for (const auto& tc : cases)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz: " << tc.what);
            const size_t changeAt = 20000, total = 40000;
            const Floats input = sine (total, tc.sineHz, rate, 0.9f);
            const ChangeRun r = runChange (rate, input, tc.from, tc.to, tc.fromBypassed, tc.toBypassed, changeAt);

            // The old and new filters' own steps bound the change, plus what a linear
            // cross-fade between them adds per sample.
            const size_t end = changeAt + 2 * BiquadFx::blockLength + 100;
            // A sine has sizeable steps of its own, so the louder of the two unchanged outputs
            // sets the baseline.
            const float steady = std::max (maxStep (r.before, changeAt, total), maxStep (r.after, changeAt, total));
            // A linear fade over blockLength samples moves the output by at most the difference of
            // the two signals divided by blockLength per sample. An abrupt switch would put the
            // whole difference into one step and exceed the limit.
            const float fade = maxDiff (r.before, r.after, changeAt, end) / (float) BiquadFx::blockLength;
            EXPECT_LE (maxStep (r.changed, changeAt, end), steady + fade + 0.02f * steady);
            EXPECT_GT (maxDiff (r.before, r.after, changeAt, total), 0.05f); // the change is audible

            // Once the change is over, the output is the new filter's.
            EXPECT_LE (maxDiff (r.changed, r.after, total - 4000, total), 1e-4f);
        }
}

TEST (BwBiquadFx, ChangeThatSnapsToTheSameEntryStillRunsACycle)
{
    BwBiquadFx fx (48000.0f, 1, "bw");
    configure (fx, { 0, 1000, 1, 4 });
    const Floats input = noise (6000, 8);
    const BiquadCascade* first = nullptr;
    std::vector<bool> ramping;
    const Floats out = runMono (fx, input, 64, [&] (size_t pos) {
        if (pos == 64)
        {
            first = fx.getCurrentCascade();
            // 1001 Hz has the same nearest key as 1000 Hz, so the parameter changes while the
            // cascade doesn't.
            fx.freq.setPending (1001.0f);
        }
        // One entry per 64-sample block, so index n belongs to position 64 n.
        ramping.push_back (fx.isRamping());
    });
    EXPECT_EQ (fx.getCurrentCascade(), first);
    EXPECT_TRUE (ramping[2]);
    // The change is made at position 64. The effect must still be ramping two block lengths later
    // and have stopped by the following entry.
    EXPECT_TRUE (ramping[1 + 2 * BiquadFx::blockLength / 64]);
    EXPECT_FALSE (ramping[2 + 2 * BiquadFx::blockLength / 64]);

    // The warmed-up copy of the same filter takes over without a trace beyond rounding.
    BwBiquadFx plain (48000.0f, 1, "bw");
    // The reference filter never changes and gets the same noise, so any difference comes from the
    // transition.
    configure (plain, { 0, 1000, 1, 4 });
    EXPECT_LE (maxDiff (out, runMono (plain, input, 64)), 1e-5f);
}

TEST (BwBiquadFx, BadValuesKeepTheOutputFiniteAndBounded)
{
    struct Case
    {
        const char* what;
        float rate;
        const char* param;
        float value;
    };
    // Besides NaN and huge numbers, the list has requests that only the low rate makes extreme: 20
    // kHz at 16 kHz is 2.5 times Nyquist, and 4 kHz at 8 kHz is exactly Nyquist.
    const std::vector<Case> cases = {
        { "NaN frequency", 48000.0f, "freq", nanF },
        { "NaN width", 48000.0f, "width", nanF },
        { "NaN slope", 48000.0f, "slope", nanF },
        { "NaN type", 48000.0f, "type", nanF },
        { "NaN bypass", 48000.0f, "bypass", nanF },
        { "type out of range", 48000.0f, "type", 7.0f },
        { "frequency above Nyquist", 16000.0f, "freq", 20000.0f },
        { "frequency at Nyquist", 8000.0f, "freq", 4000.0f },
        { "huge frequency", 48000.0f, "freq", 1e30f },
        { "zero width", 48000.0f, "width", 0.0f },
        { "negative width", 48000.0f, "width", -3.0f },
        { "huge slope", 48000.0f, "slope", 1e9f },
    };

    for (int type = 0; type < 4; ++type)
        for (const auto& tc : cases)
        {
            SCOPED_TRACE (testing::Message() << "type " << type << ": " << tc.what);
            BwBiquadFx fx (tc.rate, 1, "bw");
            configure (fx, { (float) type, 1000, 1, 4 });
            const Floats input = noise (20000, 9);
            // The filter starts from valid settings and gets the bad value at sample 2048, after
            // eight blocks, so the value arrives as a change to a running filter.
            const Floats out = runMono (fx, input, 256, [&] (size_t pos) {
                if (pos == 2048)
                    setParam (fx, tc.param, tc.value);
            });
            EXPECT_TRUE (allFinite (out));
            // The input is bounded noise, so a filter that went unstable would break this limit
            // well before its output stopped being finite.
            EXPECT_LE (maxAbs (out), 8.0f);
            // The transition must end. NaN compares unequal even to itself, so a plain comparison
            // of old and new values would see a fresh change in every block and keep the effect
            // ramping.
            EXPECT_FALSE (fx.isRamping());
        }
}
} // namespace
