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
/** Seconds after the later onset that the method reads: a head's response has died away by then. */
constexpr double analysedAfterOnset = 0.01;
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
    // At whole sample times the kernel is one fixed FIR: its sinc and window values are taken
    // once, and each output sums the same products in the same order as bandLimitedAt.
    const double c = 2.0 * cutoffHz / rate;
    static const double i0Beta = besselI0 (kaiserBeta);
    constexpr int width = 2 * sincHalfWidth - 1; // offsets -31..31; the window is 0 at +-32
    double sincs[width], windows[width];
    for (int d = -(sincHalfWidth - 1); d <= sincHalfWidth - 1; ++d)
    {
        const double u = (double) d / sincHalfWidth;
        sincs[d + sincHalfWidth - 1] = sinc (c * (double) d);
        windows[d + sincHalfWidth - 1] = besselI0 (kaiserBeta * std::sqrt (1.0 - u * u)) / i0Beta;
    }
    const long size = (long) h.size();
    std::vector<double> out (h.size());
    for (long i = 0; i < size; ++i)
    {
        // Input n lies d = i - n samples before output i; n runs upwards, d downwards.
        const long first = std::max (0L, i - (sincHalfWidth - 1)), last = std::min (size - 1, i + sincHalfWidth - 1);
        double sum = 0.0;
        for (long n = first; n <= last; ++n)
        {
            const auto k = (size_t) (i - n + sincHalfWidth - 1);
            sum += h[(size_t) n] * c * sincs[k] * windows[k];
        }
        out[(size_t) i] = sum;
    }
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
        // Only the products where both signals are defined: n and n - k inside them.
        const long first = std::max (0L, (long) k), last = std::min ((long) l.size(), (long) r.size() + k);
        double s = 0.0;
        for (long n = first; n < last; ++n)
            s += l[(size_t) n] * r[(size_t) (n - k)];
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

Span analysedSpan (double onsetLeft, double onsetRight, size_t length, double rate, int outRate, int taps)
{
    const double ratio = rate / outRate;
    const double lag = std::ceil (0.001 * rate) + 1.0; // the delay's search range, refined
    const double before = lag + preRoll * ratio + 2 * sincHalfWidth;
    const double after = lag + (taps - preRoll) * ratio + 2 * sincHalfWidth + analysedAfterOnset * rate;
    const double first = std::floor (std::min (onsetLeft, onsetRight) - before);
    const double end = std::ceil (std::max (onsetLeft, onsetRight) + after);
    Span span;
    span.first = first <= 0.0 ? 0 : std::min (length, (size_t) first);
    span.end = end >= (double) length ? length : std::max (span.first, (size_t) end);
    return span;
}

Pair processDirection (const std::vector<double>& left, const std::vector<double>& right, double rate, int outRate,
                       int taps, bool wholeItd, double extraItd)
{
    const double ratio = rate / outRate;
    const double cutoff = cutoffFraction * std::min (1.0, (double) outRate / rate);

    // Responses longer than the span the method reads are cut to it, onsets kept.
    double onsetLeft = onset (left), onsetRight = onset (right);
    const Span span = analysedSpan (onsetLeft, onsetRight, std::min (left.size(), right.size()), rate, outRate, taps);
    std::vector<double> leftPart, rightPart;
    const bool whole = span.first == 0 && span.end == left.size() && span.end == right.size();
    if (! whole)
    {
        const auto from = (std::ptrdiff_t) span.first, to = (std::ptrdiff_t) span.end;
        leftPart.assign (left.begin() + from, left.begin() + to);
        rightPart.assign (right.begin() + from, right.begin() + to);
        onsetLeft -= (double) span.first;
        onsetRight -= (double) span.first;
    }
    const std::vector<double>& l = whole ? left : leftPart;
    const std::vector<double>& r = whole ? right : rightPart;

    double itdIn = crossCorrelationItd (l, r, rate);
    if (extraItd != 0.0) // not even 0 added: the built-in sets' delays stay bit for bit (-0 + 0 is +0)
        itdIn += extraItd;
    Pair p;
    p.itd = itdIn / ratio;
    if (wholeItd)
    {
        p.itd = std::round (p.itd);
        itdIn = p.itd * ratio;
    }
    // The leading ear is sampled from its onset, the other that far from it as the responses
    // hold the delay (what extraItd adds lies outside them).
    const bool leftLeads = itdIn < 0.0; // a positive delay is the left ear lagging
    const double heldItd = itdIn - extraItd;
    const double leftStart = leftLeads ? onsetLeft : onsetRight + heldItd;
    const double rightStart = leftLeads ? onsetLeft - heldItd : onsetRight;
    p.left.resize (taps);
    p.right.resize (taps);
    for (int k = 0; k < taps; ++k)
    {
        const double t = (k - preRoll) * ratio;
        p.left[(size_t) k] = bandLimitedAt (l, leftStart + t, cutoff);
        p.right[(size_t) k] = bandLimitedAt (r, rightStart + t, cutoff);
    }
    p.left = window (p.left, taps);
    p.right = window (p.right, taps);
    return p;
}
} // namespace hrir
