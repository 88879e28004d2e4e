// The ceiling as a mastering engineer checks it: hard material driven into the
// limiter's graph at every oversampling factor, the output's sample peak and
// its true peak (the independent 8x interpolator of the test support) against
// the ceiling.

#include "LmFx.h"

#include "LimiterTestSupport.h"
#include "UpsampledFx.h"

#include <gtest/gtest.h>

#include <memory>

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

struct Material
{
    const char* name;
    Channels signal;
};

std::vector<Material> hardMaterials (double rate, size_t n)
{
    const Floats isp = sine (n, rate / 4.0, rate, 1.0, pi / 4.0); // samples at 0.71, true peak 1
    Floats square (n);
    const auto period = (size_t) std::lround (rate / 1000.0);
    for (size_t i = 0; i < n; ++i)
        square[i] = (i % period) < period / 2 ? 1.0f : -1.0f;
    // Hot pink noise at 0 dBFS RMS, and bursts of it after silences of varying
    // length, so that they start anywhere in a limiter block with the gain fully
    // released.
    Channels bursts (2, Floats (n, 0.0f));
    const Channels hot { pinkNoise (n, 1.0, 31), pinkNoise (n, 1.0, 32) };
    std::mt19937 rng (33);
    for (size_t start = (size_t) (rate * 0.06); start < n;)
    {
        const size_t length = (size_t) (rate * 0.02) + rng() % (size_t) (rate * 0.03);
        for (size_t i = start; i < std::min (n, start + length); ++i)
            for (size_t c = 0; c < 2; ++c)
                bursts[c][i] = hot[c][i];
        start += length + (size_t) (rate * 0.08) + rng() % 997;
    }
    return {
        { "hot pink noise", { pinkNoise (n, 1.0, 21), pinkNoise (n, 1.0, 22) } },
        { "sine at fs/4, 45 degrees", { isp, isp } },
        { "full-scale square", { square, square } },
        { "bursts after silence", bursts },
    };
}

/** The graph over both channels in blocks of 256, dither off. */
Channels render (float rate, int factor, bool truePeak, float thresholdDb, float ceilingDb, Channels x)
{
    auto fx = std::make_unique<LmFx> (rate, 2);
    EXPECT_TRUE (fx->isValid());
    fx->dithEnableParam.setPending (0.0f);
    fx->threshParam.setPending (thresholdDb);
    fx->outLevelParam.setPending (ceilingDb);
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

TEST (LmCeilingTest, HardMaterialHoldsTheCeilingAtEveryFactor)
{
    // Ceiling -1 dBTP and threshold -1 dB: the material goes in as it is. With
    // true peak on, the samples never pass the ceiling and the true peak passes
    // it by at most 0.1 dB when oversampled, 0.5 dB at the host rate (the
    // detector sees only 6 samples ahead there: content above 0.45 of the rate is
    // not measured). With true peak off, the oversampled chains keep the samples
    // under it as the host-rate limiter does.
    constexpr float ceilingDb = -1.0f;
    const double ceiling = std::pow (10.0, ceilingDb / 20.0);
    for (double rate : { 44100.0, 48000.0 })
        for (const Material& m : hardMaterials (rate, (size_t) (rate * 0.6)))
        {
            const bool stereo = m.signal[0] != m.signal[1];
            for (int factor = 0; factor <= 3; ++factor)
                for (bool truePeak : { true, false })
                {
                    if (factor == 0 && ! truePeak)
                        continue;
                    SCOPED_TRACE (testing::Message() << m.name << " at " << rate << ", factor " << factor
                                                     << (truePeak ? ", true peak" : ", sample peak"));
                    const Channels y = render ((float) rate, factor, truePeak, -1.0f, ceilingDb, m.signal);
                    double sp = samplePeak (y[0]), tp = 0.0;
                    if (stereo)
                        sp = std::max (sp, samplePeak (y[1]));
                    EXPECT_LE (sp, ceiling * (1.0 + 1e-6)) << toDb (sp) - ceilingDb << " dB over";
                    if (! truePeak)
                        continue;
                    tp = truePeak8x (y[0]);
                    if (stereo)
                        tp = std::max (tp, truePeak8x (y[1]));
                    EXPECT_LE (toDb (tp) - ceilingDb, factor > 0 ? 0.1 : 0.5);
                }
        }
}
} // namespace
