// The ceiling as a mastering engineer checks it: hard material made here, driven into the
// limiter's graph (true peak on, ceiling -1 dBTP) at every oversampling factor and at
// thresholds from 0 to -12 dB, the output measured with meters of the test's own, 100 ms
// trimmed at each edge, the worst over the whole signal:
// - 8x windowed-sinc upsamplers: a Hann window over +-7 samples, the way BS.1770 meters and
//   outside checks build theirs (it reads the figures the limiter was found with before its
//   last true-peak stage: oversampled up to 0.25 dB over, at the host rate under 0.1);
//   a Kaiser window over +-32; and one over +-256, as near the ideal reconstruction as a
//   test gets;
// - libebur128's true peak, as the product's own meters and MATCH read it;
// - the sample peak.

#include "LmFx.h"

#include "LimiterTestSupport.h"
#include "UpsampledFx.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace
{
using namespace lmtest;

/** Pink noise (Kellet's filter over Gaussian noise) at the given RMS. */
Floats pinkNoise (size_t n, double rms, unsigned seed)
{
    constexpr size_t settle = 4800; // the filter's start is left out
    std::mt19937 rng (seed);
    std::normal_distribution<double> g (0.0, 1.0);
    double b[7] = {};
    std::vector<double> y (n);
    double sum = 0.0;
    for (size_t i = 0; i < n + settle; ++i)
    {
        const double w = g (rng);
        b[0] = 0.99886 * b[0] + w * 0.0555179;
        b[1] = 0.99332 * b[1] + w * 0.0750759;
        b[2] = 0.96900 * b[2] + w * 0.1538520;
        b[3] = 0.86650 * b[3] + w * 0.3104856;
        b[4] = 0.55000 * b[4] + w * 0.5329522;
        b[5] = -0.7616 * b[5] - w * 0.0168980;
        const double p = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362;
        b[6] = w * 0.115926;
        if (i >= settle)
        {
            y[i - settle] = p;
            sum += p * p;
        }
    }
    const double scale = rms / std::sqrt (sum / (double) n);
    Floats x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = (float) (y[i] * scale);
    return x;
}

/** Drum-like hits: noise bursts that start at once, peak around full scale and decay in 10 to
    70 ms, every 75 to 375 ms, overlapping the last one's tail; pink (toms, kicks) or white
    (snares and cymbals, which reach half the rate). */
Channels drumHits (double rate, size_t n, unsigned seed, bool white)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> u (0.0, 1.0);
    const Channels source { white ? noise (n, 1.7, seed + 1) : pinkNoise (n, 1.0, seed + 1),
                            white ? noise (n, 1.7, seed + 2) : pinkNoise (n, 1.0, seed + 2) };
    Channels y (2, Floats (n, 0.0f));
    for (size_t start = (size_t) (rate * 0.05); start < n;)
    {
        const double decay = (0.01 + 0.06 * u (rng)) * rate, level = 0.7 + 0.6 * u (rng);
        const auto length = (size_t) (rate * (0.15 + 0.2 * u (rng)));
        for (size_t i = start; i < std::min (n, start + length); ++i)
        {
            const double e = level * std::exp (-(double) (i - start) / decay);
            for (size_t c = 0; c < 2; ++c)
                y[c][i] += (float) (e * source[c][i]);
        }
        start += length / 2 + (size_t) (u (rng) * rate * 0.2);
    }
    return y;
}

Floats square (size_t n, double hz, double rate)
{
    Floats x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = std::sin (2.0 * pi * hz * (double) i / rate) >= 0.0 ? 1.0f : -1.0f;
    return x;
}

enum class Group
{
    noise,
    hits,
    steady
};

struct Material
{
    std::string name;
    Group group;
    Channels signal;
    std::vector<float> thresholds;
};

std::vector<Material> hardMaterials (double rate, size_t n)
{
    const std::vector<float> all { 0.0f, -1.0f, -3.0f, -6.0f, -12.0f }, some { 0.0f, -1.0f, -12.0f };
    const Floats isp = sine (n, rate / 4.0, rate, 1.0, pi / 4.0); // samples at 0.71, true peak 1
    // The square's edges on samples (1 kHz at 48 kHz) and between them.
    const Floats onSamples = square (n, 1000.0, rate), between = square (n, 441.7, rate);
    return {
        { "pink noise at 0 dBFS RMS", Group::noise, { pinkNoise (n, 1.0, 21), pinkNoise (n, 1.0, 22) }, all },
        { "pink noise at -6 dBFS RMS", Group::noise, { pinkNoise (n, 0.5, 23), pinkNoise (n, 0.5, 24) }, some },
        { "drum-like hits", Group::hits, drumHits (rate, n, 40, false), all },
        { "bright drum-like hits", Group::hits, drumHits (rate, n, 50, true), some },
        { "full-scale square, 1 kHz", Group::steady, { onSamples, onSamples }, some },
        { "full-scale square, 441.7 Hz", Group::steady, { between, between }, some },
        { "sine at fs/4, 45 degrees", Group::steady, { isp, isp }, some },
    };
}

/** The graph over both channels in blocks of 256, dither off, release and automatic release as
    the factory settings have them. */
Channels render (float rate, int factor, bool truePeak, float thresholdDb, float ceilingDb, Channels x)
{
    auto fx = std::make_unique<LmFx> (rate, 2);
    EXPECT_TRUE (fx->isValid());
    fx->dithEnableParam.setPending (0.0f);
    fx->threshParam.setPending (thresholdDb);
    fx->outLevelParam.setPending (ceilingDb);
    fx->releaseParam.setPending (100.0f);
    fx->autoReleaseParam.setPending (1.0f);
    fx->truePeakModeParam.setPending (truePeak ? 1.0f : 0.0f);
    fx->getWrapper()->factorParam.setPending ((float) factor);
    const size_t n = x[0].size();
    for (size_t pos = 0; pos < n; pos += 256)
    {
        float* ptr[2] = { x[0].data() + pos, x[1].data() + pos };
        fx->processBlock (ptr, ptr, std::min<size_t> (256, n - pos));
    }
    return x;
}

/** libebur128's true peak of both channels over [from, to): fed from the start, so that its
    interpolator is past the signal's start, and read per chunk of 64 frames after from. */
double libebur128TruePeak (const Channels& y, size_t from, size_t to, double rate)
{
    ebur128_state* st = ebur128_init (2, (unsigned long) rate, EBUR128_MODE_TRUE_PEAK);
    std::vector<float> frames (2 * to);
    for (size_t i = 0; i < to; ++i)
        for (size_t c = 0; c < 2; ++c)
            frames[2 * i + c] = y[c][i];
    ebur128_add_frames_float (st, frames.data(), from);
    double peak = 0.0;
    for (size_t pos = from; pos < to; pos += 64)
    {
        ebur128_add_frames_float (st, frames.data() + 2 * pos, std::min<size_t> (64, to - pos));
        for (unsigned c = 0; c < 2; ++c)
        {
            double v = 0.0;
            ebur128_prev_true_peak (st, c, &v);
            peak = std::max (peak, v);
        }
    }
    ebur128_destroy (&st);
    return peak;
}

const std::vector<Upsampler8x> meters { { "Hann 7", 7, 0.0 }, { "Kaiser 32", 32, 8.0 }, { "Kaiser 256", 256, 12.0 } };
constexpr size_t hann = 0, kaiser32 = 1, longKaiser = 2, ebur = 3, numMeters = 4;

/** dB over the ceiling on every meter, and the sample peak. */
struct Reading
{
    double over[numMeters];
    double samplePeakOver;
};

Reading measure (const Channels& y, double rate, double ceilingDb)
{
    const auto trim = (size_t) (rate * 0.1);
    const size_t from = trim, to = y[0].size() - trim;
    const std::vector<double> peaks = truePeaks8x (y, from, to, meters);
    Reading r {};
    for (size_t m = 0; m < meters.size(); ++m)
        r.over[m] = toDb (peaks[m]) - ceilingDb;
    r.over[ebur] = toDb (libebur128TruePeak (y, from, to, rate)) - ceilingDb;
    r.samplePeakOver = toDb (std::max (samplePeak (y[0], from), samplePeak (y[1], from))) - ceilingDb;
    return r;
}

void checkTable (double rate, Group group)
{
    // Every factor and threshold: the sample peak at the ceiling, the BS.1770-style, Kaiser 32
    // and libebur128 meters at most 0.1 dB over it, the long meter too when oversampled. At the
    // host rate material with much near half the rate reads higher the longer the
    // reconstruction (pink noise about 0.3 dB on the long meter, full-band hits 1 dB): its
    // true peak is not settled there, and oversampling is what settles it. Oversampled, no
    // meter reads more than at the host rate beyond 0.05 dB, the meters' own scatter.
    constexpr float ceilingDb = -1.0f;
    constexpr double tolerance = 0.1, hostLongBound = 1.2, scatter = 0.05;
    const auto n = (size_t) (rate * 3.0);
    std::printf ("%.0f Hz: dB over the ceiling, per factor: Hann 7 / Kaiser 32 / Kaiser 256 / libebur128\n", rate);
    for (const Material& m : hardMaterials (rate, n))
        for (float thresholdDb : m.thresholds)
        {
            if (m.group != group)
                continue;
            std::printf ("  %-28s %5.1f dB:", m.name.c_str(), thresholdDb);
            double hostWorst = -100.0;
            for (int factor = 0; factor <= 3; ++factor)
            {
                SCOPED_TRACE (testing::Message() << m.name << ", threshold " << thresholdDb << ", factor " << factor);
                const Reading r =
                    measure (render ((float) rate, factor, true, thresholdDb, ceilingDb, m.signal), rate, ceilingDb);
                std::printf ("  %+.2f/%+.2f/%+.2f/%+.2f", r.over[hann], r.over[kaiser32], r.over[longKaiser],
                             r.over[ebur]);
                EXPECT_LE (r.samplePeakOver, 1e-5);
                for (size_t k : { hann, kaiser32, ebur })
                    EXPECT_LE (r.over[k], tolerance) << k;
                EXPECT_LE (r.over[longKaiser], factor > 0 ? tolerance : hostLongBound);
                double worst = -100.0;
                for (double v : r.over)
                    worst = std::max (worst, v);
                if (factor == 0)
                    hostWorst = worst;
                else
                    EXPECT_LE (worst, hostWorst + scatter) << "oversampled reads more than the host rate";
            }
            std::printf ("\n");
        }
}

// The table in six parts, which run side by side.
TEST (LmCeilingTest, PinkNoiseHoldsTheTruePeakCeilingAt48kHz)
{
    checkTable (48000.0, Group::noise);
}

TEST (LmCeilingTest, DrumLikeHitsHoldTheTruePeakCeilingAt48kHz)
{
    checkTable (48000.0, Group::hits);
}

TEST (LmCeilingTest, SquaresAndTheQuarterRateSineHoldTheTruePeakCeilingAt48kHz)
{
    checkTable (48000.0, Group::steady);
}

TEST (LmCeilingTest, PinkNoiseHoldsTheTruePeakCeilingAt44k1Hz)
{
    checkTable (44100.0, Group::noise);
}

TEST (LmCeilingTest, DrumLikeHitsHoldTheTruePeakCeilingAt44k1Hz)
{
    checkTable (44100.0, Group::hits);
}

TEST (LmCeilingTest, SquaresAndTheQuarterRateSineHoldTheTruePeakCeilingAt44k1Hz)
{
    checkTable (44100.0, Group::steady);
}

TEST (LmCeilingTest, SamplePeakModeHoldsTheSamplesAtEveryFactor)
{
    // With true peak off the oversampled chains keep the samples under the ceiling as the
    // host-rate limiter does.
    constexpr float ceilingDb = -1.0f;
    const double ceiling = std::pow (10.0, ceilingDb / 20.0);
    for (double rate : { 44100.0, 48000.0 })
        for (const Material& m : hardMaterials (rate, (size_t) (rate * 0.6)))
            for (int factor = 0; factor <= 3; ++factor)
            {
                SCOPED_TRACE (testing::Message() << m.name << " at " << rate << ", factor " << factor);
                const Channels y = render ((float) rate, factor, false, -1.0f, ceilingDb, m.signal);
                EXPECT_LE (std::max (samplePeak (y[0]), samplePeak (y[1])), ceiling * (1.0 + 1e-6));
            }
}
} // namespace
