// The crossover: its grid, its coefficient sets against the Butterworth design they stand
// for, and the split itself: six bands that sum to an allpass copy of the input at every
// slope, band count and crossover setting, bands falling off at their order's slope, and
// band groups power-complementary and in quadrature at each crossover.

#include "BandSplitter.h"

#include "BiquadBank.h"
#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <complex>
#include <vector>

namespace
{
using namespace filtertest;

/** Response of a stored set at angle w (rad/sample). */
Complex setResponse (const AllpassCoefSet& s, double w)
{
    const Complex z = std::polar (1.0, -w);
    Complex h = s.gain;
    for (int k = 0; k < s.sections; ++k)
        h *= (1.0 + z * (s.b[2 * k] + z * s.b[2 * k + 1])) / (1.0 + z * (s.a[2 * k] + z * s.a[2 * k + 1]));
    return h;
}

/** Owns a splitter and its buffers; runs blocks of 256 samples. */
struct Splitter
{
    static constexpr size_t block = 256;
    BandSplitter* s;
    int channels;
    std::vector<std::vector<float>> storage;
    float* bands[6][2] = {};
    float* scratch[6][2] = {};

    Splitter (float rate, int ch) : s (BandSplitter::create (rate, ch)), channels (ch), storage (24, std::vector<float> (block))
    {
        for (int b = 0; b < 6; ++b)
            for (int c = 0; c < 2; ++c)
            {
                bands[b][c] = storage[(size_t) (b * 2 + c)].data();
                scratch[b][c] = storage[(size_t) (12 + b * 2 + c)].data();
            }
    }
    ~Splitter() { BandSplitter::destroy (s); }

    void configure (int count, int slope, std::vector<float> freqs)
    {
        s->setTopology (count);
        s->setSlope (slope);
        for (int k = 0; k < 5; ++k)
            s->setCrossoverFreq (k, freqs[(size_t) k]);
    }

    /** Six band outputs of one channel for a mono input. */
    std::vector<Floats> run (const Floats& x)
    {
        std::vector<Floats> out (6, Floats (x.size()));
        for (size_t pos = 0; pos < x.size(); pos += block)
        {
            const size_t n = std::min (block, x.size() - pos);
            const float* in[2] = { x.data() + pos, x.data() + pos };
            s->split (in, bands, scratch, n);
            for (int b = 0; b < 6; ++b)
                std::copy (bands[b][0], bands[b][0] + n, out[(size_t) b].begin() + (long) pos);
        }
        return out;
    }
};

Complex dft (const Floats& h, double freq, double rate)
{
    const Complex step = std::polar (1.0, -2.0 * pi * freq / rate);
    Complex rotor = 1.0, sum = 0.0;
    for (size_t i = 0; i < h.size(); ++i)
    {
        sum += (double) h[i] * rotor;
        rotor *= step;
        if ((i & 1023) == 1023)
            rotor /= std::abs (rotor);
    }
    return sum;
}

Floats sumOf (const std::vector<Floats>& bands, int first, int last)
{
    Floats s (bands[0].size(), 0.0f);
    for (int b = first; b <= last; ++b)
        for (size_t i = 0; i < s.size(); ++i)
            s[i] += bands[(size_t) b][i];
    return s;
}

std::vector<double> logFrequencies (double from, double to, int count)
{
    std::vector<double> f;
    for (int i = 0; i < count; ++i)
        f.push_back (from * std::pow (to / from, (double) i / (count - 1)));
    return f;
}

TEST (BandSplitter, GridIsAThirdOctaveLadderThatScalesWithTheRate)
{
    EXPECT_NEAR (CrossoverGrid::pointFrequency (0), 0.00020833f, 1e-8f);
    EXPECT_NEAR (CrossoverGrid::pointFrequency (35), 0.6772911f, 1e-6f);
    for (int k = 1; k < 36; ++k)
        EXPECT_NEAR (CrossoverGrid::pointFrequency (k) / CrossoverGrid::pointFrequency (k - 1), std::cbrt (2.0f), 1e-5f);

    struct Case
    {
        float hz, rate;
        int point;
    };
    const std::vector<Case> cases = {
        { 250.0f, 48000.0f, 17 },     // t = 0.0104167 snaps to 0.0105830 (254.0 Hz)
        { 3.0f, 48000.0f, 0 },        // below the grid
        { 20000.0f, 48000.0f, 35 },   // above 16255 Hz: the last point
        { 10.0f, 96000.0f, 0 },       // at 96 kHz the grid spans 10 Hz ..
        { 32510.0f, 96000.0f, 35 },   // .. 32510 Hz
        { 1000.0f, 48000.0f, 23 },    // 1016 Hz is nearer than 806 Hz
    };
    for (const auto& tc : cases)
        EXPECT_EQ (CrossoverGrid::nearestIndex (2.0f * tc.hz / tc.rate), tc.point) << tc.hz << " Hz at " << tc.rate;
    EXPECT_NEAR (CrossoverGrid::pointFrequency (17) * 24000.0f, 254.0f, 0.05f);

    // Halfway between two points goes to the lower one.
    const float mid = (CrossoverGrid::pointFrequency (10) + CrossoverGrid::pointFrequency (11)) / 2.0f;
    EXPECT_EQ (CrossoverGrid::nearestIndex (mid), 10);
}

TEST (BandSplitter, CoefficientSetsAreTheButterworthSplit)
{
    // For every slope and grid point: both branches are allpass, (A + B) / 2 has the
    // magnitude of the order-N digital Butterworth low-pass at the grid frequency and
    // (A - B) / 2 the complementary high-pass; the low output is inverted below t = 0.5 for
    // the first- and fifth-order splits (as the stored sign rule makes it), never for the third.
    for (int slope = 0; slope < 3; ++slope)
        for (int k = 0; k < 36; ++k)
        {
            SCOPED_TRACE (testing::Message() << "slope " << slope << " point " << k);
            const AllpassCoefSet& a = allpassCoefSet (slope, k, 0);
            const AllpassCoefSet& b = allpassCoefSet (slope, k, 1);
            const int order = 2 * slope + 1;
            EXPECT_EQ (a.sections, slope == 2 ? 2 : 1);
            EXPECT_EQ (b.sections, slope == 0 ? 0 : 1);
            EXPECT_GT (a.gain, 0.0);
            const double wc = pi * (double) CrossoverGrid::pointFrequency (k);
            for (double w : { 0.001, 0.01, 0.1, 0.5, 1.0, 2.0, 3.0 })
            {
                const Complex ha = setResponse (a, w), hb = setResponse (b, w);
                EXPECT_NEAR (std::abs (ha), 1.0, 1e-9);
                EXPECT_NEAR (std::abs (hb), 1.0, 1e-9);
                const double ratio = std::tan (w / 2.0) / std::tan (wc / 2.0);
                const double lowPower = 1.0 / (1.0 + std::pow (ratio, 2.0 * order));
                EXPECT_NEAR (std::norm ((ha + hb) / 2.0), lowPower, 1e-9) << w;
                EXPECT_NEAR (std::norm ((ha - hb) / 2.0), 1.0 - lowPower, 1e-9) << w;
            }
            const double lowAtDc = ((setResponse (a, 0.0) + setResponse (b, 0.0)) / 2.0).real();
            const double highAtNyquist = ((setResponse (a, pi) - setResponse (b, pi)) / 2.0).real();
            const bool inverted = slope != 1 && k <= 33;
            EXPECT_NEAR (lowAtDc, inverted ? -1.0 : 1.0, 1e-9);
            EXPECT_NEAR (highAtNyquist, (slope != 1 && k >= 34) ? -1.0 : 1.0, 1e-9);
        }
}

struct SplitCase
{
    int count, slope;
    std::vector<float> freqs;
};

const std::vector<SplitCase> splitCases = {
    { 1, 1, { 250.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f } },
    { 2, 0, { 1000.0f, 20000.0f, 20000.0f, 20000.0f, 20000.0f } },
    { 3, 2, { 200.0f, 2000.0f, 20000.0f, 20000.0f, 20000.0f } },
    { 4, 1, { 152.0f, 1018.0f, 4921.0f, 20000.0f, 20000.0f } },
    { 5, 2, { 62.8f, 197.0f, 1006.0f, 5024.0f, 20000.0f } },
    { 6, 0, { 49.7f, 155.0f, 454.0f, 1604.0f, 6027.0f } },
    { 6, 1, { 49.7f, 155.0f, 454.0f, 1604.0f, 6027.0f } },
    { 6, 2, { 49.7f, 155.0f, 454.0f, 1604.0f, 6027.0f } },
    { 6, 2, { 8000.0f, 120.0f, 3000.0f, 900.0f, 40.0f } }, // not ordered: each node keeps its own
};

TEST (BandSplitter, BandsSumToTheAllpassChainOfTheEnabledNodes)
{
    // Magnitude of the sum flat within 0.01 dB from 20 Hz to 20 kHz, and the sum equal (as a
    // complex response) to the A branches of the enabled nodes in cascade.
    const float rate = 48000.0f;
    const int nodeOf[5] = { 3, 1, 4, 0, 2 };
    for (const auto& tc : splitCases)
    {
        SCOPED_TRACE (testing::Message() << tc.count << " bands, slope " << tc.slope << ", first edge " << tc.freqs[0]);
        Splitter sp (rate, 1);
        sp.configure (tc.count, tc.slope, tc.freqs);
        const Floats sum = sumOf (sp.run (impulse (1 << 17)), 0, 5);

        for (double f : logFrequencies (20.0, 20000.0, 60))
        {
            const Complex measured = dft (sum, f, rate);
            EXPECT_NEAR (toDb (std::abs (measured)), 0.0, 0.01) << f;
            Complex expected = 1.0;
            for (int k = 0; k < 5; ++k)
                if (sp.s->isNodeEnabled (nodeOf[k]))
                    expected *= setResponse (
                        allpassCoefSet (tc.slope, CrossoverGrid::nearestIndex (2.0f * tc.freqs[(size_t) k] / rate), 0),
                        2.0 * pi * f / rate);
            EXPECT_LT (std::abs (measured - expected), 1e-4) << f;
        }
    }
}

TEST (BandSplitter, OneBandPassesTheInputAndBandsAboveTheCountAreSilent)
{
    const Floats x = noise (2000, 3);
    for (int count = 1; count <= 6; ++count)
    {
        Splitter sp (44100.0f, 2);
        sp.configure (count, 1, { 250.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f });
        const auto bands = sp.run (x);
        if (count == 1)
        {
            EXPECT_EQ (bands[0], x);
        }
        for (int b = 0; b < 6; ++b)
        {
            if (b >= count)
                EXPECT_EQ (maxAbs (bands[(size_t) b]), 0.0f) << count << " bands, band " << b + 1;
            else
                EXPECT_GT (maxAbs (bands[(size_t) b]), 0.01f) << count << " bands, band " << b + 1;
        }
    }
}

TEST (BandSplitter, BandsFallOffAtTheirOrdersSlope)
{
    // Two bands at 254 Hz (grid point 17): band 1 follows the digital Butterworth low-pass
    // of order 1, 3, 5 and band 2 its complement; three octaves out, 6, 18 or 30 dB per octave.
    const float rate = 48000.0f;
    const double fc = CrossoverGrid::pointFrequency (17) * rate / 2.0;
    for (int slope = 0; slope < 3; ++slope)
    {
        SCOPED_TRACE (slope);
        const int order = 2 * slope + 1;
        Splitter sp (rate, 1);
        sp.configure (2, slope, { 250.0f, 20000.0f, 20000.0f, 20000.0f, 20000.0f });
        const auto bands = sp.run (impulse (1 << 16));
        for (double f : { 20.0, 50.0, 120.0, 254.0, 500.0, 1000.0, 2000.0, 8000.0 })
        {
            const double ratio = std::tan (pi * f / rate) / std::tan (pi * fc / rate);
            const double low = 10.0 * std::log10 (1.0 / (1.0 + std::pow (ratio, 2.0 * order)));
            const double high = 10.0 * std::log10 (1.0 - 1.0 / (1.0 + std::pow (ratio, 2.0 * order)));
            // Down to -100 dB; below that the float signal path sets the floor.
            if (low > -100.0)
            {
                EXPECT_NEAR (toDb (measuredMagnitude (bands[0], f, rate)), low, 0.02) << f;
            }
            if (high > -100.0)
            {
                EXPECT_NEAR (toDb (measuredMagnitude (bands[1], f, rate)), high, 0.02) << f;
            }
        }
        const double perOctave = toDb (measuredMagnitude (bands[0], 16.0 * fc, rate))
                                 - toDb (measuredMagnitude (bands[0], 8.0 * fc, rate));
        // 6 dB per octave and order, on the warped frequency axis of the digital design.
        const double warpedOctaves = std::log2 (std::tan (pi * 16.0 * fc / rate) / std::tan (pi * 8.0 * fc / rate));
        EXPECT_NEAR (perOctave, -6.0206 * order * warpedOctaves, 0.1);
        const double below = toDb (measuredMagnitude (bands[1], fc / 16.0, rate)) - toDb (measuredMagnitude (bands[1], fc / 8.0, rate));
        EXPECT_NEAR (below, -6.02 * order, 0.1);
    }
}

TEST (BandSplitter, BandGroupsAreInQuadratureAtEachCrossover)
{
    // At each node's own frequency, the bands below it and the bands above it (within its
    // branch of the tree) are equally loud and 90 degrees apart, 3 dB down at the root: the
    // compensators give both groups the same phase from every other node.
    const float rate = 48000.0f;
    const std::vector<float> freqs { 100.0f, 400.0f, 1600.0f, 4000.0f, 10000.0f };
    struct Group
    {
        int crossover, lowFirst, lowLast, highFirst, highLast;
    };
    const std::vector<Group> groups = { { 3, 0, 3, 4, 5 }, { 1, 0, 1, 2, 3 }, { 4, 4, 4, 5, 5 },
                                        { 0, 0, 0, 1, 1 }, { 2, 2, 2, 3, 3 } };
    for (int slope = 0; slope < 3; ++slope)
    {
        Splitter sp (rate, 1);
        sp.configure (6, slope, freqs);
        const auto bands = sp.run (impulse (1 << 16));
        for (const auto& g : groups)
        {
            SCOPED_TRACE (testing::Message() << "slope " << slope << ", crossover " << g.crossover);
            const double f = CrossoverGrid::pointFrequency (
                                 CrossoverGrid::nearestIndex (2.0f * freqs[(size_t) g.crossover] / rate))
                             * rate / 2.0;
            const Complex low = dft (sumOf (bands, g.lowFirst, g.lowLast), f, rate);
            const Complex high = dft (sumOf (bands, g.highFirst, g.highLast), f, rate);
            // Below the root the parent nodes weigh both groups alike (noticeably at 6 dB/oct).
            EXPECT_NEAR (toDb (std::abs (low)) - toDb (std::abs (high)), 0.0, 0.001);
            if (g.crossover == 3)
            {
                EXPECT_NEAR (toDb (std::abs (low)), halfPowerDb, 0.001);
            }
            EXPECT_NEAR (std::abs (std::arg (low / high)), pi / 2.0, 1e-3);
        }
    }
}

TEST (BandSplitter, SlopeChangesRedesignOnlyActiveCrossoversAndCopiesDesignAll)
{
    Splitter sp (48000.0f, 1);
    sp.configure (3, 1, { 200.0f, 2000.0f, 5000.0f, 8000.0f, 12000.0f });
    sp.s->setSlope (7);
    EXPECT_EQ (sp.s->slope, 2);
    // Crossovers 0 and 1 (nodes 3 and 1) take the 30 dB/oct sets; crossover 2 (node 4) keeps 18.
    const int p0 = CrossoverGrid::nearestIndex (2.0f * 200.0f / 48000.0f);
    const int p2 = CrossoverGrid::nearestIndex (2.0f * 5000.0f / 48000.0f);
    EXPECT_EQ (sp.s->nodes[3].branchA->gain, allpassCoefSet (2, p0, 0).gain);
    EXPECT_EQ (sp.s->nodes[4].branchA->gain, allpassCoefSet (1, p2, 0).gain);

    Splitter copy (48000.0f, 1);
    copy.s->copyFrom (*sp.s);
    EXPECT_EQ (copy.s->bandCount, 3);
    EXPECT_EQ (copy.s->nodes[4].branchA->gain, allpassCoefSet (2, p2, 0).gain);
    // The compensator of node 4 on the band 1-2 path follows it.
    EXPECT_EQ (copy.s->compensators[4]->gain, allpassCoefSet (2, p2, 0).gain);

    sp.s->setSlope (-3);
    EXPECT_EQ (sp.s->slope, 0);
}
} // namespace
