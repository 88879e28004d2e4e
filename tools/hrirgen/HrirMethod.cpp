#include "HrirMethod.h"

#include <algorithm>
#include <cmath>

namespace hrir
{
namespace
{
constexpr int sincHalfWidth = 32;
constexpr double kaiserBeta = 9.0;
constexpr double onsetThreshold = 0.3;
constexpr double itdLowpassHz = 3000.0;
constexpr int fadeIn = 4;
constexpr int fadeOut = 32;
} // namespace

double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 60; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

double sinc (double x)
{
    return x == 0.0 ? 1.0 : std::sin (pi * x) / (pi * x);
}

/** x (t) for a continuous time t in input samples, band-limited to cutoff (fraction of the
    input Nyquist frequency). */
double bandLimitedAt (const std::vector<double>& h, double t, double cutoff)
{
    static const double i0Beta = besselI0 (kaiserBeta);
    const auto first = (long) std::floor (t) - sincHalfWidth + 1;
    double sum = 0.0;
    for (long n = first; n <= first + 2 * sincHalfWidth - 1; ++n)
    {
        if (n < 0 || n >= (long) h.size())
            continue;
        const double u = (t - (double) n) / sincHalfWidth;
        if (u <= -1.0 || u >= 1.0)
            continue;
        const double w = besselI0 (kaiserBeta * std::sqrt (1.0 - u * u)) / i0Beta;
        sum += h[(size_t) n] * cutoff * sinc (cutoff * (t - (double) n)) * w;
    }
    return sum;
}

std::vector<double> lowpass (const std::vector<double>& h, double rate, double cutoffHz)
{
    const double c = 2.0 * cutoffHz / rate;
    std::vector<double> out (h.size());
    for (size_t i = 0; i < h.size(); ++i)
        out[i] = bandLimitedAt (h, (double) i, c);
    return out;
}

/** Interaural delay in input samples, positive when the left ear lags. */
double crossCorrelationItd (const std::vector<double>& left, const std::vector<double>& right, double rate)
{
    const auto l = lowpass (left, rate, itdLowpassHz);
    const auto r = lowpass (right, rate, itdLowpassHz);
    const int maxLag = (int) std::ceil (0.001 * rate);
    std::vector<double> c ((size_t) (2 * maxLag + 1));
    for (int k = -maxLag; k <= maxLag; ++k)
    {
        double s = 0.0;
        for (long n = 0; n < (long) l.size(); ++n)
        {
            const long m = n - k;
            if (m >= 0 && m < (long) r.size())
                s += l[(size_t) n] * r[(size_t) m];
        }
        c[(size_t) (k + maxLag)] = s;
    }
    const auto best = (int) (std::max_element (c.begin(), c.end()) - c.begin());
    double lag = best - maxLag;
    if (best > 0 && best < (int) c.size() - 1)
    {
        const double a = c[(size_t) best - 1], b = c[(size_t) best], d = c[(size_t) best + 1];
        const double denom = a - 2.0 * b + d;
        if (denom < 0.0)
            lag += 0.5 * (a - d) / denom;
    }
    return lag;
}

double onset (const std::vector<double>& h)
{
    double peak = 0.0;
    for (double v : h)
        peak = std::max (peak, std::fabs (v));
    const double level = onsetThreshold * peak;
    for (size_t i = 0; i < h.size(); ++i)
    {
        const double a = std::fabs (h[i]);
        if (a >= level)
        {
            if (i == 0)
                return 0.0;
            const double before = std::fabs (h[i - 1]);
            return (double) (i - 1) + (level - before) / (a - before);
        }
    }
    return 0.0;
}

std::vector<double> window (std::vector<double> x, int taps)
{
    for (int k = 0; k < fadeIn; ++k)
    {
        const double s = std::sin (0.5 * pi * (k + 0.5) / fadeIn);
        x[(size_t) k] *= s * s;
    }
    for (int k = 0; k < fadeOut; ++k)
    {
        const double s = std::cos (0.5 * pi * (k + 0.5) / fadeOut);
        x[(size_t) (taps - fadeOut + k)] *= s * s;
    }
    return x;
}

Pair processDirection (const std::vector<double>& left, const std::vector<double>& right, double rate, int outRate,
                       int taps, bool wholeItd)
{
    const double ratio = rate / outRate;
    const double cutoff = cutoffFraction * std::min (1.0, (double) outRate / rate);
    double itdIn = crossCorrelationItd (left, right, rate);
    Pair p;
    p.itd = itdIn / ratio;
    if (wholeItd)
    {
        p.itd = std::round (p.itd);
        itdIn = p.itd * ratio;
    }
    const bool leftLeads = itdIn < 0.0; // a positive delay is the left ear lagging
    const double start = onset (leftLeads ? left : right);
    const double lagStart = start + std::fabs (itdIn);
    p.left.resize (taps);
    p.right.resize (taps);
    for (int k = 0; k < taps; ++k)
    {
        const double t = (k - preRoll) * ratio;
        p.left[(size_t) k] = bandLimitedAt (left, (leftLeads ? start : lagStart) + t, cutoff);
        p.right[(size_t) k] = bandLimitedAt (right, (leftLeads ? lagStart : start) + t, cutoff);
    }
    p.left = window (p.left, taps);
    p.right = window (p.right, taps);
    return p;
}
} // namespace hrir
