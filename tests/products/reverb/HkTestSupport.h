#pragma once
// Helpers of the reverb's in-process tests: running an effect over stereo buffers in chosen
// block sizes with parameter changes between blocks, test signals, click measures and the
// reverberation time of an impulse response.

#include "Fx.h"
#include "FxParam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace hktest
{
using Floats = std::vector<float>;

struct Stereo
{
    Floats l, r;
    explicit Stereo (size_t n = 0) : l (n, 0.0f), r (n, 0.0f) {}
    size_t size() const { return l.size(); }
};

/** Something to do right before the block that starts at sample `at`. */
struct Event
{
    size_t at;
    std::function<void()> action;
};

/** A pending value handed over before the block at `at`. */
inline Event setAt (size_t at, FxParam& p, float value)
{
    return { at, [&p, value] { p.setPending (value); } };
}

/** Runs fx over input in blocks of the given sizes (cycled), cut at every event. */
inline Stereo run (Fx& fx, const Stereo& input, std::vector<size_t> sizes = { 256 }, std::vector<Event> events = {})
{
    Stereo out (input.size());
    Floats inL, inR;
    size_t pos = 0, k = 0;
    while (pos < input.size())
    {
        for (const Event& e : events)
            if (e.at == pos)
                e.action();
        size_t n = std::min (sizes[k++ % sizes.size()], input.size() - pos);
        for (const Event& e : events)
            if (e.at > pos && e.at < pos + n)
                n = e.at - pos;
        // Copies, so effects that work in place do not see the caller's input change.
        inL.assign (input.l.begin() + (long) pos, input.l.begin() + (long) (pos + n));
        inR.assign (input.r.begin() + (long) pos, input.r.begin() + (long) (pos + n));
        float* in[2] = { inL.data(), inR.data() };
        float* out2[2] = { out.l.data() + pos, out.r.data() + pos };
        fx.processBlock (in, out2, n);
        pos += n;
    }
    return out;
}

inline Stereo impulse (size_t n, float left = 1.0f, float right = 1.0f, size_t at = 0)
{
    Stereo s (n);
    s.l[at] = left;
    s.r[at] = right;
    return s;
}

inline Stereo sine (size_t n, double freq, double rate, float level)
{
    Stereo s (n);
    for (size_t i = 0; i < n; ++i)
        s.l[i] = s.r[i] = level * (float) std::sin (6.283185307179586 * freq * (double) i / rate);
    return s;
}

inline Stereo noise (size_t n, float level, unsigned seed = 7)
{
    Stereo s (n);
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> d (-level, level);
    for (size_t i = 0; i < n; ++i)
    {
        s.l[i] = d (gen);
        s.r[i] = d (gen);
    }
    return s;
}

/** The largest jump between neighbouring samples in [from, to). */
inline float maxStep (const Floats& x, size_t from, size_t to)
{
    float largest = 0.0f;
    for (size_t i = std::max<size_t> (from, 1); i < std::min (to, x.size()); ++i)
        largest = std::max (largest, std::abs (x[i] - x[i - 1]));
    return largest;
}

inline float peak (const Floats& x, size_t from, size_t to);

/** For a steady sine of frequency f through a linear system, every sample-to-sample step is
    at most 2 sin(pi f / rate) times the local peak, whatever the level does slowly. The
    largest ratio of step to peak over windows of `window` samples in [from, to): a click (a
    jump of a good part of the level) shows as a ratio far above that bound. Windows whose
    peak is below `floor` are skipped. */
inline float stepToPeakRatio (const Floats& x, size_t from, size_t to, size_t window = 480, float floor = 1e-4f)
{
    float worst = 0.0f;
    for (size_t a = from; a < to; a += window)
    {
        const size_t b = std::min (a + window, to);
        const float p = peak (x, a > 0 ? a - 1 : a, b);
        if (p >= floor)
            worst = std::max (worst, maxStep (x, a, b) / p);
    }
    return worst;
}

/** The step-to-peak bound of a sine: 2 sin(pi f / rate). */
inline float sineStepBound (double freq, double rate)
{
    return (float) (2.0 * std::sin (3.141592653589793 * freq / rate));
}

/** What linear fades of fadeLength samples add to it: gains whose changes add up to
    gainSwing move over the fade, on signals up to about the local peak. A click (a jump of a
    good part of the level) stays far above this. */
inline float fadeStepBound (double freq, double rate, double fadeLength, double gainSwing = 3.0)
{
    return sineStepBound (freq, rate) + (float) (gainSwing / fadeLength);
}

inline float peak (const Floats& x, size_t from, size_t to)
{
    float p = 0.0f;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        p = std::max (p, std::abs (x[i]));
    return p;
}

inline double rms (const Floats& x, size_t from, size_t to)
{
    double s = 0.0;
    to = std::min (to, x.size());
    for (size_t i = from; i < to; ++i)
        s += (double) x[i] * x[i];
    return to > from ? std::sqrt (s / (double) (to - from)) : 0.0;
}

inline bool allFinite (const Stereo& s)
{
    for (size_t i = 0; i < s.size(); ++i)
        if (! std::isfinite (s.l[i]) || ! std::isfinite (s.r[i]))
            return false;
    return true;
}

/** One octave band of x around fc: two band-pass biquads (bandwidth one octave, Q = sqrt 2). */
inline std::vector<double> octaveBand (const Floats& x, double rate, double fc)
{
    const double w = 6.283185307179586 * fc / rate, alpha = std::sin (w) / (2.0 * 1.4142135623730951);
    const double a0 = 1.0 + alpha;
    const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2.0 * std::cos (w) / a0, a2 = (1.0 - alpha) / a0;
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

/** T30 in seconds: backward (Schroeder) integration of the energy, a least-squares line
    through the decay from -5 to -35 dB, extrapolated to 60 dB. -1 when the decay does not
    reach -35 dB within the response. */
inline double t30 (const std::vector<double>& y, double rate)
{
    const size_t n = y.size();
    std::vector<double> e (n);
    double acc = 0.0;
    for (size_t i = n; i-- > 0;)
    {
        acc += y[i] * y[i];
        e[i] = acc;
    }
    if (acc <= 0.0)
        return -1.0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    size_t k = 0;
    bool reached = false;
    for (size_t i = 0; i < n; ++i)
    {
        const double d = 10.0 * std::log10 (e[i] / e[0]);
        if (d > -5.0)
            continue;
        if (d < -35.0)
        {
            reached = true;
            break;
        }
        const double t = (double) i / rate;
        sx += t;
        sy += d;
        sxx += t * t;
        sxy += t * d;
        ++k;
    }
    if (! reached || k < 2)
        return -1.0;
    const double slope = ((double) k * sxy - sx * sy) / ((double) k * sxx - sx * sx);
    return -60.0 / slope;
}
} // namespace hktest
