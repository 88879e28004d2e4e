/*
 * Checks TubeSatFx from the outside: each effect is built, given parameter values and then either
 * queried directly or fed sines and noise through processBlock. Output is judged by exact
 * equality, by the complex amplitude of one frequency, or by its largest step between samples.
 * Values set with setValue are expected to hold at once, while setPending queues changes that
 * processing picks up as audio runs. Fixture tests share one held table manager, and the
 * missing-tables test needs that hold to be gone.
 */
#include "TubeSatFx.h"
#include "GainRamp.h"
#include "KvAlloc.h"
#include "ToneStackCircuit.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using cd = std::complex<double>;
constexpr double pi = 3.14159265358979323846;

// Effects are created with kvNew, so they have to go back through kvDelete; the default delete of
// unique_ptr would not match that allocation.
struct FxDeleter
{
    void operator() (TubeSatFx* fx) const { kvDelete (fx); }
};
using FxPtr = std::unique_ptr<TubeSatFx, FxDeleter>;

struct Stereo
{
    // Both channels must have the same length, since size() looks at the left one only.
    std::vector<float> l, r;
    // The buffers start zero-filled, so an output sample the effect fails to write shows up as
    // silence.
    explicit Stereo (size_t n = 0) : l (n), r (n) {}
    size_t size() const { return l.size(); }
};

/** Runs the signal through in blocks of the given sizes, cycling through them. */
Stereo run (TubeSatFx& fx, const Stereo& in, const std::vector<int>& blocks = { 512 })
{
    Stereo out (in.size());
    size_t pos = 0;
    // The last block is cut to what remains. Eight samples with sizes { 3, 5 } run as 3 then 5;
    // with { 100, 7 } the sizes alternate until the input ends. The list must not be empty,
    // because its size is the divisor of the modulo, and at least one size must be positive or pos
    // never advances.
    for (size_t b = 0; pos < in.size(); ++b)
    {
        const size_t n = std::min ((size_t) blocks[b % blocks.size()], in.size() - pos);
        // The cast only satisfies the non-const pointer type. Callers compare the output with the
        // input afterwards, so the effect must leave separate input buffers unchanged.
        float* ins[2] = { const_cast<float*> (in.l.data() + pos), const_cast<float*> (in.r.data() + pos) };
        float* outs[2] = { out.l.data() + pos, out.r.data() + pos };
        fx.processBlock (ins, outs, n);
        pos += n;
    }
    return out;
}

Stereo sine (double rate, double f, double amplitude, size_t n, size_t start = 0)
{
    Stereo s (n);
    // The phase is computed from the index each time rather than accumulated, so rounding errors
    // do not build up over long signals. The start offset shifts the phase by whole samples, which
    // lets separately made pieces join up.
    for (size_t i = 0; i < n; ++i)
        s.l[i] = s.r[i] = (float) (amplitude * std::sin (2.0 * pi * f * (double) (i + start) / rate));
    return s;
}

/** Complex amplitude of bin f over [from, from + length) (a whole number of periods). */
cd binOf (const std::vector<float>& x, double rate, double f, size_t from, size_t length)
{
    cd sum = 0.0;
    const double w = 2.0 * pi * f / rate;
    // The phase refers to sample 0 of the vector, not to the start of the window, so two signals
    // measured over the same window can be compared directly. Whole periods make the offset and
    // the mirror-frequency term cancel.
    for (size_t i = from; i < from + length; ++i)
        sum += (double) x[i] * std::exp (cd (0.0, -w * (double) i));
    // Scaling by 2 / length turns the sum into an amplitude: a sine of 0.5 gives a magnitude of
    // 0.5.
    return sum * (2.0 / (double) length);
}

/** The folder with the tube tables: the one the environment names, else the build's. */
const std::string& tableFolder()
{
    // Resolved on the first call and kept, so later changes to the environment do not alter the
    // answer. A variable set to an empty string counts as not set.
    static const std::string folder = []
    {
        const char* named = std::getenv ("KV_COMMON_DATA_DIR");
        return std::string (named != nullptr && *named != 0 ? named : KV_TEST_COMMON_DATA_DIR);
    }();
    return folder;
}

/** Points the table manager at the tables before any effect exists, and holds it for the
    whole suite so that each table file is read once, not once per effect. */
class TubeSatFxTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        setenv ("KV_COMMON_DATA_DIR", tableFolder().c_str(), 1);
        held = TS2TableMgr::acquire();
    }

    static void TearDownTestSuite()
    {
        // The hold must end with the suite: the missing-tables test asserts that no manager
        // instance is left.
        if (held != nullptr)
            held->release();
        held = nullptr;
    }

    // Static because gtest builds a new fixture object for each test, while this hold has to span
    // them all.
    static inline TS2TableMgr* held = nullptr;

    static FxPtr make (float rate, int channels = 2) { return FxPtr (kvNew<TubeSatFx> (rate, channels)); }

    /** Leaves only the resampling path: no tone stack, no tubes. */
    static void linearPathOnly (TubeSatFx& fx)
    {
        fx.eqEnable.setValue (0.0f);
        fx.satEnable.setValue (0.0f);
    }

    /** The largest sample-to-sample change in [from, to). */
    static double maxStep (const std::vector<float>& x, size_t from, size_t to)
    {
        double worst = 0.0;
        // Starts at 1 at the earliest because each step looks back one sample. With from above 0
        // the step into the first sample of the range counts too, so a jump exactly at a switch
        // point is caught.
        for (size_t i = std::max<size_t> (from, 1); i < to && i < x.size(); ++i)
            worst = std::max (worst, (double) std::fabs (x[i] - x[i - 1]));
        return worst;
    }
};
} // namespace

//==============================================================================
TEST_F (TubeSatFxTest, RateRowsSetWhereTheTubesRun)
{
    // One host rate with the table rate it should select and the three properties that follow from
    // the pair.
    struct Case
    {
        float host;
        float table;
        bool resampling, fractional, upsampling;
    };
    // Resampling is expected wherever host and table rate differ, and it is fractional when their
    // ratio is not whole: 44100 / 11025 is exactly 4, but 44100 / 8000 is 5.5125. Only the two
    // highest rates rule out upsampling.
    const std::vector<Case> cases = {
        { 8000, 44100, true, true, true },       { 11025, 44100, true, false, true },
        { 16000, 44100, true, true, true },      { 22050, 44100, true, false, true },
        { 32000, 44100, true, true, true },      { 44100, 44100, false, false, true },
        { 48000, 48000, false, false, true },    { 50000, 88200, true, true, true },
        { 64000, 88200, true, true, true },      { 88200, 88200, false, false, true },
        { 96000, 96000, false, false, true },    { 176400, 176400, false, false, false },
        { 192000, 192000, false, false, false },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.host);
        auto fx = make (k.host);
        ASSERT_NE (fx, nullptr);
        EXPECT_EQ (fx->getTableRate(), k.table);
        EXPECT_EQ (fx->needsResampling(), k.resampling);
        EXPECT_EQ (fx->isFractional(), k.fractional);
        EXPECT_EQ (fx->canUpsample(), k.upsampling);
        EXPECT_EQ (fx->upsample.getMax(), k.upsampling ? 1.0f : 0.0f);
        // A control block is 10 ms rounded to the nearest sample, halves going up: 11025 Hz gives
        // 110.25 and so 110, 22050 Hz gives 220.5 and so 221.
        EXPECT_EQ (fx->getControlBlockLength(), (uint64_t) std::lround (k.host / 100.0));
        EXPECT_TRUE (fx->hasAllTables());

        // "upsample" cannot be switched on where the row forbids it.
        fx->upsample.setValue (1.0f);
        EXPECT_EQ (fx->isUpsampled(), k.upsampling);
    }
}

// Every host rate, with and without upsampling where allowed: finite output, and the signal
// comes out delayed by exactly what the resampling round trip (plus the FIFO's one sample at
// fractional ratios) accounts for; at the table rates without upsampling, not at all.
TEST_F (TubeSatFxTest, EveryRateGivesFiniteOutputWithTheDelayOfItsResampling)
{
    const std::vector<float> rates = { 8000,  11025, 16000, 22050, 32000,  44100, 48000,
                                       50000, 64000, 88200, 96000, 176400, 192000 };
    for (float rate : rates)
        for (int up = 0; up < 2; ++up)
        {
            SCOPED_TRACE (testing::Message() << rate << (up != 0 ? " upsampled" : ""));
            {
                auto fx = make (rate);
                ASSERT_NE (fx, nullptr);
                // Leaves the whole combination, including the delay measurement below the inner
                // scope, not just the saturation check.
                if (up != 0 && ! fx->canUpsample())
                    continue;
                fx->upsample.setValue ((float) up);
                fx->tube.setValue (1.0f);
                fx->drive.setValue (8.0f);

                // Saturated, in odd block sizes: finite, and something comes out.
                const size_t n = (size_t) rate / 2;
                Stereo in = sine (rate, 440.0, 0.5, n);
                // The sizes range from a single sample to 5000, so blocks fall both well short of
                // a control block and across many of them.
                const Stereo out = run (*fx, in, { 1, 97, 5000, 13, 441 });
                double energy = 0.0;
                for (size_t i = 0; i < n; ++i)
                {
                    ASSERT_TRUE (std::isfinite (out.l[i]) && std::isfinite (out.r[i])) << i;
                    energy += (double) out.l[i] * out.l[i];
                }
                // A mean square above 1e-4 is an RMS level above 0.01, which rules out output that
                // is finite but practically silent.
                EXPECT_GT (energy / (double) n, 1e-4);
            }

            // A new effect, so that neither the drive and tube settings nor the signal history of
            // the saturated run reach the delay measurement.
            auto fx = make (rate);
            fx->upsample.setValue ((float) up);
            linearPathOnly (*fx);
            const double expected = fx->getPathDelay();
            if (! fx->needsResampling() && up == 0)
            {
                EXPECT_EQ (expected, 0.0);
                // Nothing between input and output: the very same samples come out.
                Stereo in = sine (rate, 1000.0, 0.5, 4096);
                const Stereo out = run (*fx, in, { 100, 7 });
                // The effect turns samples below 1e-10 into zero. Where the sine crosses zero,
                // rounding can leave a tiny remainder instead of 0, so the same rule is applied to
                // the input before the exact comparison.
                for (float& x : in.l)
                    x = std::fabs (x) < 1e-10f ? 0.0f : x;
                EXPECT_EQ (out.l, in.l);
                continue;
            }

            // Phase delay of a low tone, well inside the resamplers' flat linear-phase band.
            const size_t period = 400; // samples: f = rate / 400
            const double f = rate / (double) period;
            // Skips four control blocks' worth of samples plus 2000 so that start-up transients
            // have passed: at 48000 Hz that is 1920 + 2000 = 3920 samples.
            const size_t settle = 4 * (size_t) rate / 100 + 2000;
            const size_t length = 20 * period;
            Stereo in = sine (rate, f, 0.5, settle + length);
            const Stereo out = run (*fx, in, { 333, 17, 1024 });
            // Dividing output by input cancels the phase of the sine itself and leaves the path's
            // own gain and phase at f.
            const cd h = binOf (out.l, rate, f, settle, length) / binOf (in.l, rate, f, settle, length);
            // Converts phase to host samples. With 400 samples per period, a delay of 62.5 gives a
            // phase of about -0.98 radians, and delays up to 200 samples stay clear of the wrap at
            // pi.
            const double measured = -std::arg (h) / (2.0 * pi * f / rate);
            EXPECT_NEAR (std::abs (h), 1.0, 1e-3);
            EXPECT_NEAR (measured, expected, 0.02);
            EXPECT_NEAR (expected, fx->isFractional() ? 63.8 : 62.5, 1.0) << "about 63 samples in every case";
        }
}

TEST_F (TubeSatFxTest, UpsampledDelayAtATableRateIsTheReportedSixtyThreeRoundedUp)
{
    auto fx = make (48000.0f);
    fx->upsample.setValue (1.0f);
    // The path delay keeps its half sample; whoever needs whole samples gets 63 by rounding up.
    EXPECT_DOUBLE_EQ (fx->getPathDelay(), 62.5);
    EXPECT_EQ (std::ceil (fx->getPathDelay()), 63.0);
}

// Switched while running, "upsample" moves the signal onto the round trip through twice the
// table rate and back, and off it again, with the delay following.
TEST_F (TubeSatFxTest, UpsampleSwitchWhileRunningChangesThePath)
{
    const float rate = 48000.0f;
    auto fx = make (rate);
    linearPathOnly (*fx);
    const double f = 120.0; // 400 samples per period
    // Each part is 50 blocks of 480 samples, so the loop lands exactly on both switch positions,
    // and 60 whole periods of the tone.
    const size_t part = 24000;
    const Stereo in = sine (rate, f, 0.5, 3 * part);
    Stereo out (in.size());
    for (size_t pos = 0; pos < in.size(); pos += 480)
    {
        if (pos == part)
            fx->upsample.setPending (1.0f);
        if (pos == 2 * part)
            fx->upsample.setPending (0.0f);
        float* ins[2] = { const_cast<float*> (in.l.data() + pos), const_cast<float*> (in.r.data() + pos) };
        float* outs[2] = { out.l.data() + pos, out.r.data() + pos };
        fx->processBlock (ins, outs, 480);
        // Checked after the last block of the middle part, because the next block already carries
        // the request to switch back.
        if (pos + 480 == 2 * part)
        {
            EXPECT_TRUE (fx->isUpsampled());
            EXPECT_DOUBLE_EQ (fx->getPathDelay(), 62.5);
        }
    }
    EXPECT_FALSE (fx->isUpsampled());

    // Measures the last 16000 samples of a part, which is 40 whole periods. The 8000 samples
    // before them give the switch time to finish and the filters time to settle.
    auto delayOver = [&] (size_t from)
    {
        const cd h = binOf (out.l, rate, f, from, 16000) / binOf (in.l, rate, f, from, 16000);
        return -std::arg (h) / (2.0 * pi * f / rate);
    };
    EXPECT_NEAR (delayOver (part - 16000), 0.0, 1e-4);
    EXPECT_NEAR (delayOver (2 * part - 16000), 62.5, 0.02);
    EXPECT_NEAR (delayOver (3 * part - 16000), 0.0, 1e-4);
    // The input peaks at 0.5, so this bound leaves room for some overshoot around the switches but
    // catches a burst.
    for (float y : out.l)
        ASSERT_LE (std::fabs (y), 0.75f);
}

TEST_F (TubeSatFxTest, DisabledPassesInputExceptTinySamples)
{
    // One rate that runs directly and one that would need resampling: a disabled effect must pass
    // both without delay.
    for (float rate : { 44100.0f, 8000.0f })
    {
        SCOPED_TRACE (rate);
        auto fx = make (rate);
        fx->enable.setValue (0.0f);
        EXPECT_FALSE (fx->isActive());

        Stereo in (8);
        // The values sit on both sides of the threshold: exactly 1e-10 is kept because the
        // comparison is strict, while 9.9e-11 becomes zero. The samples at 3.0 show that nothing
        // is clipped.
        in.l = { 0.5f, -1e-11f, 1e-10f, -1e-10f, 9.9e-11f, 3.0f, -2.5e-7f, 0.0f };
        in.r = { -0.25f, 1e-12f, 2e-10f, -9e-11f, 1.0f, -3.0f, 1e-30f, 1e-9f };
        Stereo expected = in;
        for (auto* ch : { &expected.l, &expected.r })
            for (float& x : *ch)
                if (std::fabs (x) < 1e-10f)
                    x = 0.0f;

        const Stereo out = run (*fx, in, { 3, 5 });
        EXPECT_EQ (out.l, expected.l);
        EXPECT_EQ (out.r, expected.r);

        // In place as well.
        Stereo buf = in;
        float* chans[2] = { buf.l.data(), buf.r.data() };
        fx->processBlock (chans, chans, buf.size());
        EXPECT_EQ (buf.l, expected.l);
    }
}

TEST_F (TubeSatFxTest, DriveMapsOntoEachTubesRangeWithCompensation)
{
    struct Case
    {
        float drive;
        bool x;
        double inDb, compDb;
    };
    // Input gain is linear at 4 dB per drive unit, from -40 dB for X and from -20 dB for U: X at 5
    // gives -40 + 20 = -20. Compensation is not linear: the midpoint between the X end values
    // would be about -41.2 dB, but drive 5 expects -47.98.
    const std::vector<Case> cases = {
        { 0.0f, true, -40.0, -30.8597 },  { 5.0f, true, -20.0, -47.9833 },  { 5.0f, false, 0.0, -46.571 },
        { 10.0f, true, 0.0, -51.575 },    { 0.0f, false, -20.0, -27.8267 }, { 10.0f, false, 20.0, -51.5127 },
        { 2.5f, false, -10.0, -37.7873 },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (testing::Message() << k.drive << (k.x ? " X" : " U"));
        double inDb = 0.0, compDb = 0.0;
        TubeSatFx::driveGainsDb (k.drive, k.x, &inDb, &compDb);
        EXPECT_NEAR (inDb, k.inDb, 1e-4);
        EXPECT_NEAR (compDb, k.compDb, 1e-3);
    }

    // The effect applies them, and "tube" switches the tube at any non-zero value.
    auto fx = make (44100.0f);
    auto gainDb = [] (GainRamp* r) { return 20.0 * std::log10 ((double) r->gain); };
    EXPECT_FALSE (fx->isTubeX());
    // A new effect matches the row for drive 5 with tube U, which pins down the defaults. The
    // ramps must already sit at their targets, since no audio has run.
    EXPECT_NEAR (gainDb (fx->getDriveInputRamp()), 0.0, 1e-4);
    EXPECT_NEAR (gainDb (fx->getDriveCompRamp()), -46.571, 1e-3);

    fx->tube.setValue (0.3f);
    EXPECT_TRUE (fx->isTubeX());
    EXPECT_NEAR (gainDb (fx->getDriveInputRamp()), -20.0, 1e-4);
    EXPECT_NEAR (gainDb (fx->getDriveCompRamp()), -47.9833, 1e-3);

    fx->drive.setValue (0.0f);
    EXPECT_NEAR (gainDb (fx->getDriveInputRamp()), -40.0, 1e-4);
    EXPECT_NEAR (gainDb (fx->getDriveCompRamp()), -30.8597, 1e-3);
}

// With the tubes off the effect is the circuit itself, bit for bit, and a tone change while
// running reaches the circuit at the next control block.
TEST_F (TubeSatFxTest, ToneSectionIsTheCircuitAndTakesChangesPerControlBlock)
{
    const float rate = 44100.0f;
    auto fx = make (rate);
    fx->satEnable.setValue (0.0f);
    fx->bass.setValue (6.0f);
    fx->treble.setValue (-4.0f);
    ASSERT_TRUE (fx->isEqOn());

    // The reference circuit has its own create and destroy pair, so the pointer carries destroy as
    // its deleter.
    std::unique_ptr<ToneStackCircuit, void (*) (ToneStackCircuit*)> ref (ToneStackCircuit::create (rate),
                                                                         ToneStackCircuit::destroy);
    ref->setPots (ToneStackPots::fromDb (6.0f, 0.0f, -4.0f));

    // The fixed seed makes the noise repeatable, and its broad spectrum exercises the bass, mid
    // and treble settings together.
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    // Feeding exactly one control block per call makes a pending change take effect at a known
    // sample: block 4 starts at 4 * 441 = 1764.
    const int g = (int) fx->getControlBlockLength();
    Stereo in (10 * (size_t) g);
    for (size_t i = 0; i < in.size(); ++i)
        in.l[i] = in.r[i] = dist (rng);

    Stereo out (in.size());
    std::vector<float> expected (in.size());
    for (int b = 0; b < 10; ++b)
    {
        if (b == 4)
        {
            // Effect and reference must change at the same sample. Taking the new value a block
            // earlier or later would break the exact match.
            fx->mid.setPending (-9.0f);
            ref->setPots (ToneStackPots::fromDb (6.0f, -9.0f, -4.0f));
        }
        float* ins[2] = { in.l.data() + b * g, in.r.data() + b * g };
        float* outs[2] = { out.l.data() + b * g, out.r.data() + b * g };
        fx->processBlock (ins, outs, (uint64_t) g);
        for (int i = b * g; i < (b + 1) * g; ++i)
        {
            // The circuit carries state from sample to sample, so the reference has to see the
            // input in the same order. One reference serves both channels because they hold the
            // same noise.
            const float y = ref->processSample (in.l[(size_t) i]);
            expected[(size_t) i] = std::fabs (y) < 1e-10f ? 0.0f : y;
        }
    }
    EXPECT_EQ (out.l, expected);
    EXPECT_EQ (out.r, expected);
}

TEST_F (TubeSatFxTest, HarmonicDistortionRisesWithDrive)
{
    const float rate = 44100.0f;
    const double f = 441.0; // 100 samples per period
    const size_t settle = 22050, length = 4410;
    for (float tubeValue : { 0.0f, 1.0f })
    {
        // Below any possible distortion figure, so the first drive setting passes the comparison
        // and each later one must exceed its predecessor. It restarts for each tube.
        double previous = -1.0;
        for (float driveValue : { 0.0f, 2.5f, 5.0f, 7.5f, 10.0f })
        {
            SCOPED_TRACE (testing::Message() << "tube " << tubeValue << " drive " << driveValue);
            auto fx = make (rate);
            ASSERT_TRUE (fx->hasAllTables());
            fx->eqEnable.setValue (0.0f);
            fx->tube.setValue (tubeValue);
            fx->drive.setValue (driveValue);
            const Stereo out = run (*fx, sine (rate, f, 0.5, settle + length));

            const double fundamental = std::abs (binOf (out.l, rate, f, settle, length));
            double harmonics = 0.0;
            // Sums the squared amplitudes of harmonics 2 to 10, the highest at 4410 Hz. Harmonics
            // of 0.03 and 0.04 over a fundamental of 0.5 would give sqrt (0.0025) / 0.5 = 0.1.
            for (int h = 2; h <= 10; ++h)
                harmonics += std::norm (binOf (out.l, rate, h * f, settle, length));
            const double thd = std::sqrt (harmonics) / fundamental;
            EXPECT_GT (fundamental, 0.05) << "compensation keeps the level in range";
            EXPECT_GT (thd, previous);
            previous = thd;
        }
        EXPECT_GT (previous, 0.01) << "full drive is audibly distorted";
    }
}

// A switch while audio runs fades out, changes and fades back in: the output never moves by
// more per sample than the signal itself does before and after.
TEST_F (TubeSatFxTest, SwitchesWhileRunningDoNotClick)
{
    // One parameter change made while audio runs, by parameter name, with the tone stack on or off
    // around it.
    struct Switch
    {
        const char* name;
        float from, to;
        bool eqOn;
    };
    const std::vector<Switch> switches = {
        { "tube", 0.0f, 1.0f, false },      { "tube", 1.0f, 0.0f, false },       { "enable", 1.0f, 0.0f, false },
        { "enable", 0.0f, 1.0f, false },    { "sat enable", 1.0f, 0.0f, false }, { "sat enable", 0.0f, 1.0f, false },
        { "EQ enable", 0.0f, 1.0f, false }, { "EQ enable", 1.0f, 0.0f, false },  { "EQ pre", 0.0f, 1.0f, true },
        { "tube", 0.0f, 1.0f, true },
    };
    const float rate = 44100.0f;
    const double f = 110.25;
    for (const auto& s : switches)
        for (uint64_t interp : { (uint64_t) 441, (uint64_t) 176 })
        {
            SCOPED_TRACE (testing::Message() << s.name << " " << s.from << " -> " << s.to << ", ramp " << interp
                                             << (s.eqOn ? ", tone stack on" : ""));
            auto fx = make (rate);
            ASSERT_TRUE (fx->hasAllTables());
            fx->setInterpLength (interp);
            fx->eqEnable.setValue (s.eqOn ? 1.0f : 0.0f);
            fx->bass.setValue (s.eqOn ? 6.0f : 0.0f);
            // Set after the general settings, so this starting value wins if both touch the same
            // parameter.
            fx->findParam (s.name)->setValue (s.from);

            // The switch position, 44032, is a multiple of the 256-sample block, otherwise the
            // equality test in the loop would never match. It comes after about one second and
            // leaves about two for the new state to settle.
            const size_t switchAt = 172 * 256, n = 3 * 44100; // a block start
            const Stereo in = sine (rate, f, 0.3, n);
            Stereo out (n);
            size_t pos = 0;
            while (pos < n)
            {
                const size_t len = std::min<size_t> (256, n - pos);
                if (pos == switchAt)
                    fx->findParam (s.name)->setPending (s.to);
                float* ins[2] = { const_cast<float*> (in.l.data() + pos), const_cast<float*> (in.r.data() + pos) };
                float* outs[2] = { out.l.data() + pos, out.r.data() + pos };
                fx->processBlock (ins, outs, len);
                pos += len;
            }
            // Confirms that the pending value was really taken; without it, a switch that never
            // happened would pass as free of clicks.
            EXPECT_EQ (fx->findParam (s.name)->getValue(), s.to);

            // A linear fade between two signals moves by no more than either of them plus
            // their difference spread over the ramp.
            auto peak = [&out] (size_t from, size_t to)
            {
                float p = 0.0f;
                for (size_t i = from; i < to; ++i)
                    p = std::max (p, std::fabs (out.l[i]));
                return (double) p;
            };
            const double before = maxStep (out.l, switchAt / 2, switchAt);
            // The window is 2276 samples, about 52 ms, enough for a 441-sample fade out and fade
            // in plus waits for control blocks.
            const double during = maxStep (out.l, switchAt, switchAt + 4 * 441 + 512);
            const double after = maxStep (out.l, n - 22050, n);
            // The sum of both peaks bounds their difference. If both sides were the input sine,
            // the steady step would be 0.3 * 2 pi / 400, about 0.0047, and a 441-sample ramp would
            // add 0.6 / 441, about 0.0014. A hard jump between unlike levels would exceed that.
            const double allowed =
                std::max (before, after) + (peak (switchAt / 2, switchAt) + peak (n - 22050, n)) / (double) interp;
            EXPECT_LE (during, allowed) << "steady steps " << before << " and " << after;
        }
}

// Its own suite: the manager must start afresh, without the tables the other suite holds.
TEST (TubeSatFxMissingTablesTest, MissingTablesAreLoggedAndSilenceTheSaturation)
{
    ASSERT_EQ (TS2TableMgr::getInstance(), nullptr);
    const juce::File empty = kvtest::scratchDir ("no-tube-tables");
    setenv ("KV_COMMON_DATA_DIR", empty.getFullPathName().toRawUTF8(), 1);
    // Capture has to begin before the effect is made, because the messages are expected as soon as
    // construction is done.
    kvtest::ScopedLogCapture logged;
    auto make = [] (float rate) { return FxPtr (kvNew<TubeSatFx> (rate, 2)); };

    auto fx = make (44100.0f);
    ASSERT_NE (fx, nullptr);
    EXPECT_FALSE (fx->hasAllTables());
    EXPECT_TRUE (logged.anyLineContains ("ERROR reading coeff tables"));
    EXPECT_TRUE (logged.anyLineContains ("can't find coeff tab"));

    fx->eqEnable.setValue (0.0f);
    const Stereo in = sine (44100.0, 1000.0, 0.5, 4410);
    Stereo out = run (*fx, in);
    // Exact zero is required, so without tables the saturation contributes nothing and no dry
    // signal leaks in at the default mix.
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ (out.l[i], 0.0f) << i;

    // What is left is the dry share of the mix.
    fx->reset();
    // A mix of 0.25 gives the silent wet path a quarter and the input three quarters, so an input
    // peak of 0.5 comes out as 0.375.
    fx->mix.setValue (0.25f);
    out = run (*fx, in);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR (out.l[i], 0.75f * in.l[i], 1e-7f) << i;
    setenv ("KV_COMMON_DATA_DIR", tableFolder().c_str(), 1);
}

TEST_F (TubeSatFxTest, StereoChannelsAreTwoMonoEffects)
{
    // Stereo runs both channels' stages side by side; each must still be exactly what a
    // mono effect makes of it, through a drive ramp and a tube switch.
    struct Case
    {
        float rate;
        float tube, upsample;
    };
    // Covers a direct table rate with either starting tube, a fractionally resampled rate, and an
    // upsampled one.
    const Case cases[] = { { 48000.0f, 1, 0 }, { 44100.0f, 0, 0 }, { 32000.0f, 1, 0 }, { 96000.0f, 0, 1 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, tube " << c.tube << ", upsample " << c.upsample);
        const size_t n = (size_t) c.rate; // one second
        Stereo in = sine (c.rate, 220.0, 0.8, n);
        juce::Random random (5);
        // The right channel gets noise within 0.5 either way and the left a sine, so any mixing or
        // swapping of channel state would show.
        for (size_t i = 0; i < n; ++i)
            in.r[i] = 0.5f * (random.nextFloat() * 2.0f - 1.0f);

        const auto setUp = [&] (TubeSatFx& fx)
        {
            fx.findParam ("tube")->setPending (c.tube);
            fx.findParam ("upsample")->setPending (c.upsample);
        };
        // Changes are tied to the absolute position, so the stereo and mono runs receive them at
        // the same sample. Both positions are multiples of the 512-sample block and lie within the
        // shortest run of 32000 samples.
        const auto changes = [&] (TubeSatFx& fx, size_t pos)
        {
            if (pos == 8192)
                fx.findParam ("drive")->setPending (9.0f);
            // Flips to whichever tube the case did not start with: 0 becomes 1 and 1 becomes 0.
            if (pos == 16384)
                fx.findParam ("tube")->setPending (1.0f - c.tube);
        };

        FxPtr stereo = make (c.rate, 2);
        setUp (*stereo);
        Stereo out (n);
        for (size_t pos = 0; pos < n; pos += 512)
        {
            changes (*stereo, pos);
            const size_t m = std::min<size_t> (512, n - pos);
            float* ins[2] = { in.l.data() + pos, in.r.data() + pos };
            float* outs[2] = { out.l.data() + pos, out.r.data() + pos };
            stereo->processBlock (ins, outs, m);
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            // Each channel gets its own new one-channel effect, set up as the stereo one was, so
            // nothing carries over from the other channel.
            FxPtr mono = make (c.rate, 1);
            setUp (*mono);
            std::vector<float> x = ch == 0 ? in.l : in.r, y (n);
            for (size_t pos = 0; pos < n; pos += 512)
            {
                changes (*mono, pos);
                const size_t m = std::min<size_t> (512, n - pos);
                // A one-channel effect is handed arrays with a single pointer, so it must not
                // reach for a second channel.
                float* ins[1] = { x.data() + pos };
                float* outs[1] = { y.data() + pos };
                mono->processBlock (ins, outs, m);
            }
            // Compared bit for bit rather than within a tolerance: side-by-side processing must
            // round in the same way as the mono path.
            EXPECT_EQ (y, ch == 0 ? out.l : out.r) << "channel " << ch;
        }
    }
}
