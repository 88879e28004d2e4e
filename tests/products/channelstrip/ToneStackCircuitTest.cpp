#include "ToneStackCircuit.h"
#include "LinearTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace
{
using cd = std::complex<double>;
constexpr double pi = 3.14159265358979323846;

struct CircuitDeleter
{
    void operator() (ToneStackCircuit* t) const { ToneStackCircuit::destroy (t); }
};
using CircuitPtr = std::unique_ptr<ToneStackCircuit, CircuitDeleter>;

CircuitPtr makeCircuit (float fs, float bassDb, float midDb, float trebleDb)
{
    CircuitPtr t (ToneStackCircuit::create (fs));
    if (t != nullptr)
        t->setPots (ToneStackPots::fromDb (bassDb, midDb, trebleDb));
    return t;
}

// An independent solution of the same circuit: plain nodal analysis with the ideal op-amps
// taken as virtual grounds (their inverting inputs at 0 V, their outputs free voltages whose
// own current equations are dropped). Capacitors have admittance s C. With
// s = fs (1 - e^-jwT) this is exactly the backward-Euler discretisation the circuit uses,
// because a backward-Euler capacitor carries i[n] = C fs (v[n] - v[n-1]).
struct Element
{
    int a, b;
    double r; // ohms, or 0 for a capacitor
    double c; // farads
};

cd nodalResponse (const ToneStackPots& p, cd s)
{
    const std::vector<Element> parts = {
        { 3, 4, 0, 1e-6 },     { 4, 5, 100000, 0 },  { 5, 6, 100000, 0 },  { 6, 7, 0, 1e-6 },    { 7, 8, 11000, 0 },
        { 8, 9, p.rb1, 0 },    { 9, 10, p.rb2, 0 },  { 8, 10, 0, 5e-8 },   { 10, 16, 11000, 0 }, { 9, 15, 11000, 0 },
        { 7, 11, 3600, 0 },    { 11, 12, p.rm1, 0 }, { 12, 13, p.rm2, 0 }, { 11, 13, 0, 5e-9 },  { 13, 16, 3600, 0 },
        { 12, 15, 0, 2.2e-8 }, { 7, 17, 1800, 0 },   { 17, 14, p.rt1, 0 }, { 14, 18, p.rt2, 0 }, { 18, 16, 1800, 0 },
        { 14, 15, 0, 5e-9 },
    };
    // Unknown voltages and the nodes whose currents must balance.
    const std::vector<int> unknownNodes = { 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18 };
    const std::vector<int> kclNodes = { 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18 };
    auto known = [] (int node) -> cd { return node == 3 ? cd (1.0) : cd (0.0); }; // input 1 V; 5, 15 at 0 V
    auto column = [&] (int node)
    {
        const auto it = std::find (unknownNodes.begin(), unknownNodes.end(), node);
        return it == unknownNodes.end() ? -1 : (int) (it - unknownNodes.begin());
    };

    const int n = (int) unknownNodes.size();
    std::vector<std::vector<cd>> m (n, std::vector<cd> (n + 1, 0.0));
    for (int row = 0; row < n; ++row)
    {
        const int k = kclNodes[row];
        for (const auto& e : parts)
        {
            if (e.a != k && e.b != k)
                continue;
            const int other = e.a == k ? e.b : e.a;
            const cd y = e.r != 0 ? cd (1.0 / e.r) : s * e.c;
            // Current leaving k: y (Vk - Vother).
            if (const int ck = column (k); ck >= 0)
                m[row][ck] += y;
            else
                m[row][n] -= y * known (k);
            if (const int co = column (other); co >= 0)
                m[row][co] -= y;
            else
                m[row][n] += y * known (other);
        }
    }

    for (int col = 0; col < n; ++col)
    {
        int best = col;
        for (int r = col + 1; r < n; ++r)
            if (std::abs (m[r][col]) > std::abs (m[best][col]))
                best = r;
        std::swap (m[col], m[best]);
        for (int r = 0; r < n; ++r)
        {
            if (r == col)
                continue;
            const cd f = m[r][col] / m[col][col];
            for (int c = col; c <= n; ++c)
                m[r][c] -= f * m[col][c];
        }
    }
    const int out = column (16);
    return m[out][n] / m[out][out];
}

cd backwardEulerResponse (const ToneStackPots& p, double f, double fs)
{
    const cd z1 = std::exp (cd (0.0, -2.0 * pi * f / fs));
    return nodalResponse (p, fs * (1.0 - z1));
}

/** The circuit's complex gain at f, measured from a sine after the transients died out,
    by correlation over a whole number of periods. */
cd measuredResponse (ToneStackCircuit& t, double f, double fs)
{
    const int settle = (int) (1.5 * fs);  // slowest time constant 0.1 s: e^-15 left
    const int length = (int) (fs / 10.0); // f is a multiple of 10 Hz
    const double w = 2.0 * pi * f / fs;
    cd sum = 0.0;
    for (int i = 0; i < settle + length; ++i)
    {
        const float y = t.processSample ((float) std::sin (w * i));
        if (i >= settle)
            sum += (double) y * std::exp (cd (0.0, -w * i));
    }
    // sum of sin (w i) e^-jwi over whole periods is -j length / 2.
    return sum / cd (0.0, -length / 2.0);
}

double db (double x)
{
    return 20.0 * std::log10 (x);
}
} // namespace

TEST (ToneStackCircuitTest, PotTablesPutZeroDbAtTheMiddleAndClampAtTheEnds)
{
    const ToneStackPots zero = ToneStackPots::fromDb (0.0f, 0.0f, 0.0f);
    EXPECT_EQ (zero.rb1, 50000.0);
    EXPECT_EQ (zero.rb2, 50000.0);
    EXPECT_EQ (zero.rm1, 50000.0);
    EXPECT_EQ (zero.rm2, 50000.0);
    EXPECT_EQ (zero.rt1, 250000.0);
    EXPECT_EQ (zero.rt2, 250000.0);

    struct Case
    {
        float bass, mid, treble;
        double rb1, rm1, rt1;
    };
    const std::vector<Case> cases = {
        { -20.0f, -30.0f, -40.0f, 99000, 99000, 499000 }, // below every table
        { 20.0f, 30.0f, 40.0f, 1000, 1000, 1000 },        // above every table
        { -16.0f, 16.5f, 17.0f, 99000, 1000, 1000 },      // exactly at the ends
        { -10.0f, 1.7f, 0.5f, 90000 - 10000 * 2.0 / 3.6, 40000, 200000 },
        { 12.0f, -6.0f, -1.7f, 10000, 80000, 400000 },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (testing::Message() << k.bass << " / " << k.mid << " / " << k.treble);
        const ToneStackPots p = ToneStackPots::fromDb (k.bass, k.mid, k.treble);
        EXPECT_NEAR (p.rb1, k.rb1, 0.05);
        EXPECT_NEAR (p.rm1, k.rm1, 0.05);
        EXPECT_NEAR (p.rt1, k.rt1, 0.05);
        EXPECT_DOUBLE_EQ (p.rb1 + p.rb2, 100000.0);
        EXPECT_DOUBLE_EQ (p.rm1 + p.rm2, 100000.0);
        EXPECT_DOUBLE_EQ (p.rt1 + p.rt2, 500000.0);
    }
}

// The sine's gain and phase against the backward-Euler transfer function solved in the
// frequency domain by other means. Both describe the same discrete system, so the only
// differences are float input and output (about 1e-7 relative) and the transient left
// after 1.5 s (e^-15): 0.001 dB and 0.0002 rad leave room for neither a wrong stamp, a
// wrong sign nor a wrong capacitor term, each of which moves some band by far more.
TEST (ToneStackCircuitTest, SineResponseMatchesANodalSolutionOfTheSameCircuit)
{
    const double fs = 44100.0;
    struct Setting
    {
        float bass, mid, treble;
    };
    const std::vector<Setting> settings = { { 0, 0, 0 }, { 12, 0, 0 }, { 0, -12, 0 }, { 0, 0, 12 }, { -8, 6, -5 } };
    const std::vector<double> freqs = { 20, 50, 200, 1000, 3000, 8000, 15000 };

    for (const auto& s : settings)
    {
        const ToneStackPots pots = ToneStackPots::fromDb (s.bass, s.mid, s.treble);
        for (double f : freqs)
        {
            SCOPED_TRACE (testing::Message() << s.bass << "/" << s.mid << "/" << s.treble << " dB at " << f << " Hz");
            auto t = makeCircuit ((float) fs, s.bass, s.mid, s.treble);
            ASSERT_NE (t, nullptr);
            const cd expected = backwardEulerResponse (pots, f, fs);
            const cd measured = measuredResponse (*t, f, fs);
            EXPECT_NEAR (db (std::abs (measured)), db (std::abs (expected)), 0.001);
            EXPECT_NEAR (std::arg (measured / expected), 0.0, 0.0002);
        }
    }
}

// The discretisation stays close to the analogue circuit where the tone controls act, so
// the table's settings mean at 44.1 kHz what they mean on the bench. Backward Euler damps
// the top octaves: under 0.5 dB of difference up to 2 kHz even with the pots at their ends.
TEST (ToneStackCircuitTest, StaysCloseToTheAnalogueCircuitInTheAudibleBand)
{
    const double fs = 44100.0;
    for (const auto& pots : { ToneStackPots::fromDb (0, 0, 0), ToneStackPots::fromDb (12, -12, 12) })
        for (double f : { 30.0, 100.0, 500.0, 2000.0 })
        {
            SCOPED_TRACE (f);
            const cd analogue = nodalResponse (pots, cd (0.0, 2.0 * pi * f));
            const cd digital = backwardEulerResponse (pots, f, fs);
            EXPECT_NEAR (db (std::abs (digital)), db (std::abs (analogue)), 0.5);
        }

    // With every pot at its middle the stack is flat in the middle of the band.
    EXPECT_NEAR (db (std::abs (nodalResponse (ToneStackPots::fromDb (0, 0, 0), cd (0.0, 2.0 * pi * 1000.0)))), 0.0,
                 1.0);
}

TEST (ToneStackCircuitTest, ConstantInputDecaysToZero)
{
    auto t = makeCircuit (48000.0f, 6.0f, -3.0f, 2.0f);
    ASSERT_NE (t, nullptr);
    float last = 1.0f;
    float peak = 0.0f;
    for (int i = 0; i < 48000 * 2; ++i)
    {
        last = t->processSample (0.5f);
        peak = std::max (peak, std::fabs (last));
    }
    EXPECT_GT (peak, 0.1f); // the step does get through at first
    EXPECT_LT (std::fabs (last), 1e-6f);
}

TEST (ToneStackCircuitTest, SilenceInGivesExactSilenceOut)
{
    auto t = makeCircuit (44100.0f, 12.0f, -12.0f, 7.0f);
    ASSERT_NE (t, nullptr);
    for (int i = 0; i < 1000; ++i)
    {
        if (i == 10)
            t->setPots (ToneStackPots::fromDb (-12.0f, 12.0f, -7.0f)); // during a factor ramp too
        ASSERT_EQ (t->processSample (0.0f), 0.0f) << i;
    }
}

TEST (ToneStackCircuitTest, PotChangesRampOnlyAfterAudioHasRun)
{
    CircuitPtr t (ToneStackCircuit::create (44100.0f));
    ASSERT_NE (t, nullptr);
    EXPECT_EQ (t->rampLength, 176);
    EXPECT_STREQ (t->name, "tbseq");

    t->setPots (ToneStackPots::fromDb (3, 3, 3));
    EXPECT_EQ (t->rampLeft, 0) << "nothing processed yet";

    t->processSample (0.1f);
    t->setPots (ToneStackPots::fromDb (-3, -3, -3));
    EXPECT_EQ (t->rampLeft, 176);
    for (int i = 0; i < 100; ++i)
        t->processSample (0.1f);
    EXPECT_EQ (t->rampLeft, 76);

    t->reset();
    EXPECT_EQ (t->rampLeft, 0);
    t->setPots (ToneStackPots::fromDb (5, 5, 5));
    EXPECT_EQ (t->rampLeft, 0) << "after reset";

    t->processSample (0.1f);
    t->setSampleRate (88200.0f);
    EXPECT_EQ (t->rampLength, 352);
    EXPECT_EQ (t->rampLeft, 0);
    t->setPots (ToneStackPots::fromDb (1, 1, 1));
    EXPECT_EQ (t->rampLeft, 0) << "after a rate change";

    t->processSample (0.1f);
    t->setRampMs (10.0f);
    t->setPots (ToneStackPots::fromDb (2, 2, 2));
    EXPECT_EQ (t->rampLeft, 882);
}

// A ramped change ends exactly where a circuit set to the new pots from the start is, and
// resetting in the middle of a ramp lands on the new pots as well.
TEST (ToneStackCircuitTest, RampEndsOnTheNewSetting)
{
    const float fs = 44100.0f;
    auto ramped = makeCircuit (fs, -10, 8, -6);
    auto cut = makeCircuit (fs, -10, 8, -6);
    auto direct = makeCircuit (fs, 10, -8, 6);
    ASSERT_TRUE (ramped && cut && direct);

    ramped->processSample (0.0f);
    ramped->setPots (ToneStackPots::fromDb (10, -8, 6));
    cut->processSample (0.0f);
    cut->setPots (ToneStackPots::fromDb (10, -8, 6));
    cut->processSample (0.0f);
    cut->reset();

    const double w = 2.0 * pi * 700.0 / fs;
    double worst = 0.0;
    for (int i = 0; i < (int) fs; ++i)
    {
        const float x = (float) (0.5 * std::sin (w * i) + 0.3 * std::sin (0.37 * w * i));
        const float a = ramped->processSample (x);
        const float b = direct->processSample (x);
        const float c = cut->processSample (x);
        if (i > (int) (0.8 * fs))
            worst = std::max ({ worst, (double) std::fabs (a - b), (double) std::fabs (c - b) });
    }
    EXPECT_LT (worst, 1e-5);
}

// A pot change while a signal runs may move the output per sample by what the signal moves
// before or after the change plus the difference of the two responses spread over the
// ramp; a change without the ramp jumps 10 to 40 times further with these settings.
TEST (ToneStackCircuitTest, PotChangeDuringASignalDoesNotStep)
{
    const float fs = 44100.0f;
    struct Change
    {
        float from[3], to[3];
    };
    const std::vector<Change> changes = {
        { { 0, 0, 0 }, { 12, 12, 12 } },
        { { 12, -12, 12 }, { -12, 12, -12 } },
        { { -12, -12, -12 }, { 12, 0, -12 } },
        { { 0, 0, -12 }, { 0, 0, 12 } },
    };
    const double w = 2.0 * pi * 150.0 / fs;
    for (const auto& k : changes)
    {
        SCOPED_TRACE (testing::Message() << k.from[0] << "/" << k.from[1] << "/" << k.from[2] << " -> " << k.to[0]
                                         << "/" << k.to[1] << "/" << k.to[2]);
        auto t = makeCircuit (fs, k.from[0], k.from[1], k.from[2]);
        ASSERT_NE (t, nullptr);
        const int settle = (int) fs, changeAt = settle + 1000, end = changeAt + 2 * (int) fs;
        float prev = 0.0f;
        double before = 0.0, during = 0.0, after = 0.0, peakBefore = 0.0, peakAfter = 0.0;
        for (int i = 0; i < end; ++i)
        {
            if (i == changeAt)
                t->setPots (ToneStackPots::fromDb (k.to[0], k.to[1], k.to[2]));
            const float y = t->processSample ((float) (0.5 * std::sin (w * i)));
            const double step = std::fabs ((double) y - prev);
            prev = y;
            if (i >= settle && i < changeAt)
            {
                before = std::max (before, step);
                peakBefore = std::max (peakBefore, (double) std::fabs (y));
            }
            else if (i >= changeAt && i < changeAt + 2 * t->rampLength)
            {
                during = std::max (during, step);
            }
            else if (i > end - (int) (fs / 2))
            {
                after = std::max (after, step);
                peakAfter = std::max (peakAfter, (double) std::fabs (y));
            }
        }
        EXPECT_LE (during, std::max (before, after) + (peakBefore + peakAfter) / t->rampLength);
    }
}
