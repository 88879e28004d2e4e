// Reverberation time of the reverb's late algorithms against the "Late Decay" setting:
// impulse responses of the hall and the plate at the factory default damping and modulation,
// T30 per octave band (backward integration of the energy, a line from -5 to -35 dB) and the
// mid-frequency value (mean of the 500 Hz and 1 kHz bands).
//
// Usage: hk7_decay [sample rate, default 48000]

#include "HkLateFx.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
std::vector<float> impulseResponse (float rate, float type, float decay, double seconds)
{
    HkLateFx late (rate);
    late.type.setPending (type);
    late.decay.setPending (decay);
    late.modDepth.setPending (0.2f); // the factory default's
    const auto n = (size_t) (seconds * rate);
    std::vector<float> left (n);
    std::vector<float> a (256), b (256), oa (256), ob (256);
    for (size_t done = 0; done < n; done += 256)
    {
        const size_t m = std::min<size_t> (256, n - done);
        for (size_t i = 0; i < m; ++i)
            a[i] = b[i] = done + i == 0 ? 1.0f : 0.0f;
        float* in[2] { a.data(), b.data() };
        float* out[2] { oa.data(), ob.data() };
        late.processBlock (in, out, m);
        std::copy (oa.begin(), oa.begin() + (long) m, left.begin() + (long) done);
    }
    return left;
}

/** Two band-pass biquads of one octave (Q = sqrt 2) around fc. */
std::vector<double> octaveBand (const std::vector<float>& x, double rate, double fc)
{
    const double w = 6.283185307179586 * fc / rate, alpha = std::sin (w) / (2.0 * 1.4142135623730951);
    const double a0 = 1.0 + alpha, b0 = alpha / a0, b2 = -alpha / a0, a1 = -2.0 * std::cos (w) / a0,
                 a2 = (1.0 - alpha) / a0;
    std::vector<double> y (x.begin(), x.end());
    for (int pass = 0; pass < 2; ++pass)
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : y)
        {
            const double out = b0 * v + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = out;
            v = out;
        }
    }
    return y;
}

double t30 (const std::vector<double>& y, double rate)
{
    std::vector<double> e (y.size());
    double acc = 0.0;
    for (size_t i = y.size(); i-- > 0;)
        e[i] = acc += y[i] * y[i];
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    size_t k = 0;
    for (size_t i = 0; i < y.size(); ++i)
    {
        const double d = 10.0 * std::log10 (e[i] / e[0]);
        if (d > -5.0)
            continue;
        if (d < -35.0)
        {
            const double slope = ((double) k * sxy - sx * sy) / ((double) k * sxx - sx * sx);
            return -60.0 / slope;
        }
        const double t = (double) i / rate;
        sx += t;
        sy += d;
        sxx += t * t;
        sxy += t * d;
        ++k;
    }
    return -1.0;
}
} // namespace

int main (int argc, char** argv)
{
    const float rate = argc > 1 ? (float) std::atof (argv[1]) : 48000.0f;
    const double bands[] { 125, 250, 500, 1000, 2000, 4000, 8000 };
    std::printf ("T30 in seconds at %.0f Hz, factory default damping and modulation\n", rate);
    std::printf ("%-6s %7s", "alg", "decay");
    for (double f : bands)
        std::printf (" %7.0f", f);
    std::printf (" %7s %7s\n", "mid", "error");
    for (float type : { 0.0f, 1.0f })
        for (float decay : { 1.0f, 2.0f, 2.5f, 4.0f, 5.0f, 10.0f, 15.0f, 20.0f, 30.0f })
        {
            const auto ir = impulseResponse (rate, type, decay, 1.6 * decay + 2.0);
            std::printf ("%-6s %7.2f", type == 0.0f ? "hall" : "plate", decay);
            for (double f : bands)
                std::printf (" %7.2f", t30 (octaveBand (ir, rate, f), rate));
            const double mid = 0.5 * (t30 (octaveBand (ir, rate, 500), rate) + t30 (octaveBand (ir, rate, 1000), rate));
            std::printf (" %7.2f %+6.0f%%\n", mid, 100.0 * (mid / decay - 1.0));
        }
    return 0;
}
