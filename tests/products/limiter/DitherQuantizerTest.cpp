// Word-length reduction: the output grid and range, plain rounding when muted, flat TPDF
// dither, noise spectra that follow each shape's curve, the rate a shape uses, and a reset
// that replays the same noise.

#include "DitherQuantizer.h"

#include "FirFilter.h"
#include "LimiterTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <map>

namespace
{
using namespace lmtest;

/** 1 - e^-jw H (e^jw) of a shape's taps at a rate. */
std::complex<double> noiseTransfer (const NoiseShapeTable& t, int rateIndex, double hz, double rate)
{
    const double w = 2.0 * pi * hz / rate;
    std::complex<double> sum (0.0, 0.0);
    for (int k = 0; k < t.taps[rateIndex]; ++k)
        sum += (double) t.coefs[rateIndex][k] * std::polar (1.0, -w * (k + 1));
    return 1.0 - sum;
}

Floats quantise (DitherQuantizer& d, const Floats& x, size_t block = 256)
{
    Floats y (x.size());
    for (size_t pos = 0; pos < x.size(); pos += block)
    {
        const size_t n = std::min (block, x.size() - pos);
        const float* in[1] = { x.data() + pos };
        float* out[1] = { y.data() + pos };
        d.process (in, out, n);
    }
    return y;
}

/** The quantiser as written out plainly: channel after channel, the generator running
    through one channel's block before the next, each channel's error fed back through a FIR
    filter of the shape's taps at the rate. */
struct PlainQuantiser
{
    int bits;
    bool muted;
    Lcg32 rng;
    std::vector<FirFilter*> filters;
    std::vector<double> e;

    PlainQuantiser (const NoiseShapeTable* shape, double rate, int channels, int b, bool mute) : bits (b), muted (mute)
    {
        const int r = shape->nearestRateIndex (rate);
        for (int c = 0; c < channels; ++c)
        {
            FirFilter* f = FirFilter::create (64);
            f->setCoeffsNow (shape->coefs[r], shape->taps[r]);
            filters.push_back (f);
            e.push_back (0.0);
        }
    }
    ~PlainQuantiser()
    {
        for (FirFilter* f : filters)
            FirFilter::destroy (f);
    }

    void process (std::vector<Floats>& x, size_t from, size_t n)
    {
        const double q = 2.0 / std::ldexp (1.0, bits);
        for (size_t c = 0; c < x.size(); ++c)
            for (size_t i = from; i < from + n; ++i)
            {
                const uint32_t u1 = rng.next(), u2 = rng.next();
                const double d = (double) x[c][i] - e[c];
                const double r = muted ? 0.0 : ((double) u2 / 4294967295.0 + (double) u1 / 4294967295.0 - 1.0) * q;
                const double y = (double) roundHalfAway ((d + r) / q) * q;
                e[c] = (double) filters[c]->process ((float) (y - d));
                if (muted)
                    e[c] = 0.0;
                x[c][i] = (float) std::clamp (y, -1.0, 1.0 - q);
            }
    }
};

TEST (DitherQuantizerTest, StereoMatchesThePlainLoopBitForBit)
{
    struct Case
    {
        int shape, bits;
        bool muted;
        double rate;
        double level = 0.9;
    };
    // The last: the heaviest shape (its taps' absolute sum is 87 at 32 kHz) at 4 bits, clipping
    // input: the fed-back error is as large as a working loop makes it.
    const std::vector<Case> cases { { 4, 16, false, 44100.0 }, { 8, 16, false, 48000.0 }, { 0, 24, false, 96000.0 },
                                    { 11, 8, false, 192000.0 }, { 2, 16, true, 44100.0 }, { 8, 4, false, 32000.0, 1.8 } };
    const std::vector<size_t> blocks { 256, 1, 17, 512, 100 };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "shape " << c.shape << ", " << c.bits << " bits at " << c.rate);
        DitherQuantizer d ((float) c.rate, 2);
        d.setShapeIndex (c.shape);
        d.setBits ((float) c.bits);
        d.setMuted (c.muted);
        PlainQuantiser plain (noiseShapeByIndex (c.shape), c.rate, 2, c.bits, c.muted);
        std::vector<Floats> x { noise (20000, c.level, 31), noise (20000, c.level, 32) };
        std::vector<Floats> expected = x;
        for (size_t pos = 0, b = 0; pos < x[0].size(); ++b)
        {
            const size_t n = std::min (blocks[b % blocks.size()], x[0].size() - pos);
            const float* in[2] = { x[0].data() + pos, x[1].data() + pos };
            float* out[2] = { x[0].data() + pos, x[1].data() + pos };
            d.process (in, out, n);
            plain.process (expected, pos, n);
            pos += n;
        }
        ASSERT_EQ (x[0], expected[0]);
        ASSERT_EQ (x[1], expected[1]);
    }
}

TEST (DitherQuantizerTest, GeneratorAndRounding)
{
    // state = 1865530677 * state + 2787480679 mod 2^32, from 0.
    Lcg32 g;
    EXPECT_EQ (g.next(), 2787480679u);
    EXPECT_EQ (g.next(), 3677640890u);
    EXPECT_EQ (g.next(), 1326925033u);
    EXPECT_EQ (g.next(), 1802493348u);

    // Jumping ahead lands where stepping does.
    for (uint64_t steps : { 0, 1, 2, 3, 255, 512, 1000, 65537 })
    {
        Lcg32 stepped { 12345u };
        for (uint64_t i = 0; i < steps; ++i)
            stepped.next();
        EXPECT_EQ (Lcg32 { 12345u }.stateAfter (steps), stepped.state) << steps;
    }

    const std::vector<std::pair<double, int64_t>> cases {
        { 0.0, 0 }, { 0.49, 0 }, { 0.5, 1 }, { 1.49, 1 }, { 2.5, 3 }, { -0.49, 0 }, { -0.5, -1 }, { -1.5, -2 }, { -2.51, -3 },
    };
    for (const auto& [x, expected] : cases)
        EXPECT_EQ (roundHalfAway (x), expected) << x;
}

TEST (DitherQuantizerTest, NearestRateIndex)
{
    const NoiseShapeTable* t = noiseShapeByIndex (1);
    const std::vector<std::pair<double, int>> cases {
        { 44100.0, 4 }, { 16000.0, 1 },  { 48000.0, 5 },  { 50000.0, 5 }, { 70000.0, 6 }, { 192000.0, 9 },
        { 1000.0, 0 },  { 500000.0, 9 }, { 27025.0, 3 } /* a tie takes the upper */, { 27024.0, 2 },
    };
    for (const auto& [rate, index] : cases)
        EXPECT_EQ (t->nearestRateIndex (rate), index) << rate;
    const NoiseShapeTable empty { "none", 0, nullptr, nullptr, nullptr, nullptr };
    EXPECT_EQ (empty.nearestRateIndex (44100.0), -1);
    EXPECT_EQ (noiseShapeByIndex (-3), noiseShapeByIndex (0));
    EXPECT_EQ (noiseShapeByIndex (40), noiseShapeByIndex (11));
}

TEST (DitherQuantizerTest, OutputLiesOnTheGridAndInRange)
{
    // Input beyond full scale too: the output stays within -1 .. 1 - q.
    const Floats x = noise (20000, 1.3, 4);
    for (int bits : { 4, 8, 16, 24 })
        for (int shape : { 0, 3, 8 })
        {
            SCOPED_TRACE (testing::Message() << bits << " bits, shape " << shape);
            DitherQuantizer d (44100.0f, 1);
            d.setBits ((float) bits);
            d.setShapeIndex (shape);
            const Floats y = quantise (d, x);
            const double steps = std::ldexp (1.0, bits - 1); // q = 2^-(bits-1)
            for (float v : y)
            {
                const double k = (double) v * steps;
                ASSERT_EQ (k, std::round (k)) << v;
                ASSERT_GE (v, -1.0f);
                ASSERT_LE ((double) v, 1.0 - 1.0 / steps);
            }
        }
}

TEST (DitherQuantizerTest, MuteRoundsHalfAwayFromZeroWithoutNoiseOrShaping)
{
    const Floats x = noise (5000, 0.9, 6);
    for (int bits : { 8, 16, 24 })
    {
        DitherQuantizer d (48000.0f, 1);
        d.setBits ((float) bits);
        d.setShapeIndex (7);
        quantise (d, noise (1000, 0.5, 1)); // shaping state left behind
        d.setMuted (true);
        const Floats y = quantise (d, x);
        const double q = std::ldexp (1.0, 1 - bits);
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double v = (double) x[i] / q;
            const double rounded = (v > 0 ? std::floor (v + 0.5) : std::ceil (v - 0.5)) * q;
            ASSERT_EQ (y[i], (float) rounded) << bits << " bits, sample " << i;
        }
    }
}

TEST (DitherQuantizerTest, FlatIsWhiteTpdfOfOneStep)
{
    // On-grid input: the error is the rounded dither, -q, 0 or +q with probabilities 1/8, 3/4
    // and 1/8 for a triangular dither over -q..q.
    constexpr size_t n = 200000;
    const double q = std::ldexp (1.0, -15);
    Floats x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = (float) (q * (double) ((int) (i % 201) - 100));
    DitherQuantizer d (44100.0f, 1);
    d.setShapeIndex (0);
    const Floats y = quantise (d, x);
    std::map<long, int> counts;
    for (size_t i = 0; i < n; ++i)
        ++counts[std::lround (((double) y[i] - x[i]) / q)];
    ASSERT_EQ (counts.size(), 3u);
    EXPECT_NEAR (counts[-1] / (double) n, 0.125, 0.005);
    EXPECT_NEAR (counts[0] / (double) n, 0.75, 0.005);
    EXPECT_NEAR (counts[1] / (double) n, 0.125, 0.005);

    // Any input: white, with the variance of rounding plus dither, q^2 / 12 + q^2 / 6.
    const Floats z = noise (n, 0.5, 8);
    const Floats yz = quantise (d, z);
    Floats e (n);
    for (size_t i = 0; i < n; ++i)
        e[i] = (float) (((double) yz[i] - z[i]) / q);
    double mean = 0.0, var = 0.0;
    for (float v : e)
        mean += v;
    mean /= n;
    for (float v : e)
        var += (v - mean) * (v - mean);
    var /= n;
    EXPECT_NEAR (mean, 0.0, 0.01);
    EXPECT_NEAR (var, 0.25, 0.01);
    for (size_t lag = 1; lag <= 8; ++lag)
    {
        double r = 0.0;
        for (size_t i = lag; i < n; ++i)
            r += (e[i] - mean) * (e[i - lag] - mean);
        EXPECT_NEAR (r / n / var, 0.0, 0.01) << "lag " << lag;
    }
}

TEST (DitherQuantizerTest, NoiseSpectrumFollowsEachShapesCurve)
{
    // The error y - x is white noise of variance q^2 / 4 shaped by 1 - z^-1 H(z): its
    // spectrum, averaged in bands, lies within 0.5 dB of the shape's response (the stored
    // curves sample the same response, NoiseShapeTableTest).
    constexpr size_t n = 1 << 18, fftSize = 2048, bands = 32;
    const Floats x = noise (n, 0.25, 12);
    for (float rate : { 44100.0f, 48000.0f, 96000.0f })
        for (int shape = 0; shape < numNoiseShapes; ++shape)
        {
            SCOPED_TRACE (testing::Message() << noiseShapeByIndex (shape)->name << " at " << rate);
            DitherQuantizer d (rate, 1);
            d.setShapeIndex (shape);
            const NoiseShapeTable* t = noiseShapeByIndex (shape);
            const int r = t->nearestRateIndex (rate);
            const Floats y = quantise (d, x);
            const double q = std::ldexp (1.0, -15);
            Floats e (n);
            for (size_t i = 0; i < n; ++i)
                e[i] = (float) (((double) y[i] - x[i]) / q);
            const std::vector<double> power = welchPower (e, fftSize);

            const size_t binsPerBand = (fftSize / 2 - 2) / bands;
            for (size_t b = 0; b < bands; ++b)
            {
                double measured = 0.0, expected = 0.0;
                for (size_t k = 2 + b * binsPerBand; k < 2 + (b + 1) * binsPerBand; ++k)
                {
                    measured += power[k];
                    expected += 0.25 * std::norm (noiseTransfer (*t, r, (double) k * rate / (double) fftSize, rate));
                }
                ASSERT_NEAR (10.0 * std::log10 (measured / expected), 0.0, 0.5) << "band " << b;
            }
        }
}

TEST (DitherQuantizerTest, ShapesUseTheCoefficientsOfTheNearestRate)
{
    struct Case
    {
        float rate;
        int rateIndex, taps;
    };
    const std::vector<Case> cases { { 44100.0f, 4, 24 }, { 48000.0f, 5, 32 }, { 50000.0f, 5, 32 }, { 70000.0f, 6, 48 }, { 192000.0f, 9, 64 } };
    for (const auto& c : cases)
    {
        DitherQuantizer d (c.rate, 2);
        const kvtest::ScopedCountingHooks hooks;
        d.setShapeIndex (1); // "44.1 kHz Shape1"
        d.setShapeIndex (0);
        d.setShapeIndex (1);
        EXPECT_EQ (kvtest::hookCounts.allocs, 0) << "shape changes stay within the filters' room";
        EXPECT_EQ (d.getRateIndex(), c.rateIndex) << c.rate;
        for (int ch = 0; ch < 2; ++ch)
        {
            const FirFilter* f = d.getFilter (ch);
            ASSERT_EQ (f->length, c.taps) << c.rate;
            for (int k = 0; k < c.taps; ++k)
                ASSERT_EQ (f->coefs[k], noiseShapeByIndex (1)->coefs[c.rateIndex][k]);
        }
    }
}

TEST (DitherQuantizerTest, ResetReplaysTheSameNoise)
{
    const Floats x = noise (3000, 0.5, 2);
    for (int shape : { 0, 4, 11 })
    {
        DitherQuantizer d (44100.0f, 2);
        d.setShapeIndex (shape);
        Channels a { x, x };
        float* p[2] = { a[0].data(), a[1].data() };
        d.process (p, p, x.size());
        d.reset();
        Channels b { x, x };
        float* r[2] = { b[0].data(), b[1].data() };
        d.process (r, r, x.size());
        EXPECT_EQ (a, b) << shape;
        EXPECT_NE (a[0], a[1]) << "the channels draw different noise";
    }
}

// A NaN, an infinity or a value far past full scale (which the rounding clamps) must not stay
// in the error feedback: from the next block on, the output follows the input within the
// shaped noise again instead of sticking at silence or full scale.
TEST (DitherQuantizerTest, BadInputLeavesNoTraceInTheErrorFeedback)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr size_t block = 256;
    const Floats x = noise (8 * block, 0.5, 5);
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), inf, -inf, std::numeric_limits<float>::max(), -1e20f })
        for (int shape : { 0, 5, 8 })
        {
            SCOPED_TRACE (testing::Message() << bad << ", shape " << shape);
            DitherQuantizer d (44100.0f, 2);
            d.setShapeIndex (shape);
            Channels y { x, x };
            y[0][100] = bad;
            float* p[2] = { y[0].data(), y[1].data() };
            for (size_t pos = 0; pos < x.size(); pos += block)
            {
                float* q[2] = { p[0] + pos, p[1] + pos };
                d.process (q, q, block);
            }
            // 16 bits: a step of 2^-15; the shaped noise stays well within 200 steps.
            for (size_t i = block; i < x.size(); ++i)
                ASSERT_NEAR (y[0][i], x[i], 200.0 / 32768.0) << i;
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_NEAR (y[1][i], x[i], 200.0 / 32768.0) << "the other channel, " << i;
        }
}

TEST (DitherQuantizerTest, DisabledPassesThrough)
{
    const Floats x = noise (1000, 0.5, 3);
    DitherQuantizer d (44100.0f, 1);
    d.setShapeIndex (3);
    d.setEnabled (false);
    EXPECT_EQ (quantise (d, x), x);
}
} // namespace
