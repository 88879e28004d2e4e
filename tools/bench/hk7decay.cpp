// Reverberation time of the reverb's late algorithms against the "Late Decay" setting and
// against the loop theory.
//
// The loop theory: one pass through a path (hall) or branch (plate) multiplies the
// recirculating signal by the table's loop gain g and delays it by the pass time, half the
// tank's round trip (hall 11332 + 12870, plate 15861 + 16305 samples at 44.1 kHz, times the
// size), less what the modulated sections skip on average; the energy falls 60 dB in
// 3 x pass / -log10(g) seconds.
//
// First the RT60 each decay-table entry implies at size 1, then impulse responses of the hall
// and the plate at flat damping and the factory default's modulation depth: T30 per octave
// band (backward integration of the energy, a line from -5 to -35 dB), the mid-frequency
// value (mean of the 500 Hz and 1 kHz bands), and its ratios to the theory and the setting.
//
// Usage: hk7_decay [sample rate, default 48000]

#include "HkLateClassFx.h"
#include "HkLateFx.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
constexpr float modDepth = 0.2f; // the factory default's

/** Seconds for 60 dB at loop gain g per pass, for the tank's layout at this rate and size. */
double loopTheory (float type, double g, float size, float rate)
{
    const float a = rate / 44100.0f, x = size * a;
    auto at = [x] (float c) { return (double) (int32_t) (c * x); };
    const bool hall = type == 0.0f;
    const double roundTrip = hall ? at (11332.0f) + at (12870.0f) : at (15861.0f) + at (16305.0f);
    const float headroom = hall ? 44.0f : 88.0f;
    const double skipped = (hall ? 4.0 : 2.0) * ((int32_t) (headroom * a) + 1 - 0.5 * (double) (a * modDepth * headroom));
    return 3.0 * 0.5 * (roundTrip - skipped) / (double) rate / -std::log10 (g);
}

/** The table's gain at decay / size, with the limits each tank applies. */
double tableGain (float type, float decay, float size)
{
    const LinearTable& t = type == 0.0f ? HkLateClassFx::hallDecayTable : HkLateClassFx::plateDecayTable;
    const double g = t.lookup (decay / size);
    return type == 0.0f ? std::clamp (g, 0.01, 0.99) : std::min (g, 0.999);
}

std::vector<float> impulseResponse (float rate, float type, float decay, double seconds)
{
    HkLateFx late (rate);
    late.type.setPending (type);
    late.decay.setPending (decay);
    late.modDepth.setPending (modDepth);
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

    std::printf ("Decay-table entries against the loop theory at size 1, %.0f Hz\n", rate);
    std::printf ("%-6s %7s %7s %8s %7s\n", "alg", "entry", "gain", "theory", "th/ent");
    for (float type : { 0.0f, 1.0f })
    {
        const LinearTable& t = type == 0.0f ? HkLateClassFx::hallDecayTable : HkLateClassFx::plateDecayTable;
        for (int i = 0; i < t.count; ++i)
        {
            const LinearTable::Breakpoint& e = t.points[i];
            if (e.y <= 0.0f)
                continue; // no recirculation
            const double theory = loopTheory (type, e.y, 1.0f, rate);
            std::printf ("%-6s %7.2f %7.3f %8.2f %+6.0f%%\n", type == 0.0f ? "hall" : "plate", e.x, e.y, theory,
                         100.0 * (theory / e.x - 1.0));
        }
    }

    const double bands[] { 125, 250, 500, 1000, 2000, 4000, 8000 };
    std::printf ("\nT30 in seconds at %.0f Hz, flat damping, modulation depth %.1f\n", rate, modDepth);
    std::printf ("%-6s %6s %6s %7s %7s", "alg", "decay", "gain", "theory", "mid");
    for (double f : bands)
        std::printf (" %6.0f", f);
    std::printf (" %7s %7s %7s\n", "mid/th", "mid/set", "th/set");
    for (float type : { 0.0f, 1.0f })
        for (float decay : { 1.0f, 2.0f, 2.5f, 4.0f, 5.0f, 10.0f, 15.0f, 20.0f, 30.0f })
        {
            const auto ir = impulseResponse (rate, type, decay, 1.6 * decay + 2.0);
            const double g = tableGain (type, decay, 1.0f);
            const double theory = g > 0.0 ? loopTheory (type, g, 1.0f, rate) : 0.0;
            const double mid = 0.5 * (t30 (octaveBand (ir, rate, 500), rate) + t30 (octaveBand (ir, rate, 1000), rate));
            std::printf ("%-6s %6.2f %6.3f %7.2f %7.2f", type == 0.0f ? "hall" : "plate", decay, g, theory, mid);
            for (double f : bands)
                std::printf (" %6.2f", t30 (octaveBand (ir, rate, f), rate));
            if (theory > 0.0)
                std::printf (" %+6.0f%% %+6.0f%% %+6.0f%%\n", 100.0 * (mid / theory - 1.0), 100.0 * (mid / decay - 1.0),
                             100.0 * (theory / decay - 1.0));
            else // no recirculation: what remains is the allpasses' ringing
                std::printf (" %7s %+6.0f%% %7s\n", "-", 100.0 * (mid / decay - 1.0), "-");
        }
    return 0;
}
