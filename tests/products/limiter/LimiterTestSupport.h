#pragma once
// Signals and measures shared by the limiter's tests: independent true-peak meters (8x
// windowed-sinc interpolation), spectra and test materials.

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <random>
#include <vector>

namespace lmtest
{
using Floats = std::vector<float>;
using Channels = std::vector<Floats>;
constexpr double pi = 3.14159265358979323846;

inline double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

/** The largest |x| of the signal reconstructed between its samples, read at 8 points per
    sample over [from, x.size() - 256): a Kaiser-windowed sinc (cutoff at half the rate, 256
    samples each side, beta 12) and the samples themselves. The last 256 samples are left
    out, where the end of the signal itself would ring. */
inline double truePeak8x (const Floats& x, size_t from = 0)
{
    constexpr int ratio = 8, half = 256;
    constexpr double beta = 12.0;
    static std::vector<double> taps; // phase p, tap t: sinc at (t - half + 1) - p / ratio
    if (taps.empty())
    {
        taps.resize ((size_t) ratio * 2 * half);
        const double norm = besselI0 (beta);
        for (int p = 0; p < ratio; ++p)
            for (int t = 0; t < 2 * half; ++t)
            {
                const double u = (double) (t - half + 1) - (double) p / ratio;
                const double s = u == 0.0 ? 1.0 : std::sin (pi * u) / (pi * u);
                const double r = u / (half + 1);
                const double w = std::abs (r) >= 1.0 ? 0.0 : besselI0 (beta * std::sqrt (1.0 - r * r)) / norm;
                taps[(size_t) p * 2 * half + (size_t) t] = s * w;
            }
    }
    double peak = 0.0;
    const long n = (long) x.size();
    for (long i = (long) from; i < n - half; ++i)
    {
        peak = std::max (peak, (double) std::abs (x[(size_t) i]));
        // Inputs i - half + 1 .. i + half; before the start of the signal they are 0.
        const long first = i - half + 1;
        const int skip = first < 0 ? (int) -first : 0;
        for (int p = 1; p < ratio; ++p)
        {
            // A point between sample i and the next, in four partial sums.
            double acc[4] = {};
            const double* h = &taps[(size_t) p * 2 * half];
            int t = skip;
            for (; t < 2 * half && t % 4 != 0; ++t)
                acc[0] += h[2 * half - 1 - t] * x[(size_t) (first + t)];
            for (; t < 2 * half; t += 4)
                for (int j = 0; j < 4; ++j)
                    acc[j] += h[2 * half - 1 - t - j] * x[(size_t) (first + t + j)];
            peak = std::max (peak, std::abs ((acc[0] + acc[1]) + (acc[2] + acc[3])));
        }
    }
    return peak;
}

/** The signal reconstructed at time t (in samples, any fraction): the same windowed sinc as
    truePeak8x, 256 samples each side, 0 outside the signal. The taps of each fraction are
    kept for the next call. */
inline double bandLimitedAt (const Floats& x, double t)
{
    constexpr int half = 256;
    constexpr double beta = 12.0;
    static std::map<long, std::vector<double>> tapsByFraction;
    const double whole = std::floor (t);
    const double fraction = t - whole;
    std::vector<double>& taps = tapsByFraction[std::lround (fraction * 1048576.0)];
    if (taps.empty())
    {
        // Tap j is on sample whole - half + 1 + j.
        const double norm = besselI0 (beta);
        taps.resize (2 * half);
        for (int j = 0; j < 2 * half; ++j)
        {
            const double u = fraction + (double) (half - 1 - j);
            const double s = std::abs (u) < 1e-12 ? 1.0 : std::sin (pi * u) / (pi * u);
            const double r = u / (half + 1);
            taps[(size_t) j] = std::abs (r) >= 1.0 ? 0.0 : s * besselI0 (beta * std::sqrt (1.0 - r * r)) / norm;
        }
    }
    const long first = (long) whole - half + 1;
    double acc = 0.0;
    for (long k = std::max (first, 0L); k < std::min (first + 2 * half, (long) x.size()); ++k)
        acc += taps[(size_t) (k - first)] * x[(size_t) k];
    return acc;
}

inline double toDb (double x)
{
    return 20.0 * std::log10 (std::max (x, 1e-30));
}

inline double samplePeak (const Floats& x, size_t from = 0)
{
    double p = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        p = std::max (p, (double) std::abs (x[i]));
    return p;
}

inline Floats sine (size_t n, double hz, double rate, double amplitude, double phase = 0.0)
{
    Floats x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = (float) (amplitude * std::sin (2.0 * pi * hz * (double) i / rate + phase));
    return x;
}

inline Floats noise (size_t n, double amplitude, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> u (-amplitude, amplitude);
    Floats x (n);
    for (float& v : x)
        v = (float) u (rng);
    return x;
}

/** In-place radix-2 FFT (size a power of two). */
inline void fft (std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const std::complex<double> w = std::polar (1.0, -2.0 * pi / (double) len);
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> wk (1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                wk *= w;
            }
        }
    }
}

/** An 8x reconstruction filter: a sinc windowed over +-half samples, by a Hann window (the
    way BS.1770 meters build theirs) or a Kaiser window of the given beta. */
struct Upsampler8x
{
    const char* name;
    int half;
    double kaiserBeta; // 0: Hann
};

/** For each upsampler, the largest |x| of its 8x reconstruction of the channels (one or two)
    at the times [from, to) in samples, the samples included. The zero-stuffed signal is
    convolved with every filter by FFT (overlap-save), two channels at once as the real and
    imaginary parts; outside the signal it is 0. */
inline std::vector<double> truePeaks8x (const std::vector<Floats>& x, size_t from, size_t to,
                                        const std::vector<Upsampler8x>& upsamplers)
{
    constexpr size_t ratio = 8, M = 1 << 15;
    using Spectrum = std::vector<std::complex<double>>;
    static std::map<std::pair<int, double>, Spectrum> spectra; // per filter, M points
    size_t longest = 1;
    std::vector<const Spectrum*> filters;
    for (const Upsampler8x& u : upsamplers)
    {
        const size_t length = ratio * 2 * (size_t) u.half + 1; // centred on tap ratio x half
        longest = std::max (longest, length);
        Spectrum& h = spectra[{ u.half, u.kaiserBeta }];
        if (h.empty())
        {
            h.assign (M, 0.0);
            for (size_t j = 0; j < length; ++j)
            {
                const double t = ((double) j - (double) (ratio * (size_t) u.half)) / ratio;
                const double s = t == 0.0 ? 1.0 : std::sin (pi * t) / (pi * t);
                const double r = t / u.half;
                const double w = u.kaiserBeta == 0.0 ? 0.5 + 0.5 * std::cos (pi * r)
                                                     : besselI0 (u.kaiserBeta * std::sqrt (std::max (0.0, 1.0 - r * r)))
                                                           / besselI0 (u.kaiserBeta);
                // The delay of the centre tap is taken off by rotating it to index 0.
                h[(j + M - ratio * (size_t) u.half) % M] = s * w;
            }
            fft (h);
        }
        filters.push_back (&h);
    }
    // Each block of M outputs takes the zero-stuffed input from start - edge on; the first and
    // last edge outputs see the wrap-around and are dropped. The block's zero-stuffed input has
    // the samples on every 8th point from its start (start and edge are multiples of 8), so its
    // transform is that of the samples alone, repeated 8 times.
    const size_t n = x[0].size(), edge = (longest - 1) / 2, hop = M - 2 * edge;
    std::vector<double> peaks (upsamplers.size(), 0.0);
    Spectrum samples (M / ratio), out (M);
    for (size_t start = ratio * from; start < ratio * to; start += hop)
    {
        const long first = ((long) start - (long) edge) / (long) ratio;
        for (size_t k = 0; k < M / ratio; ++k)
        {
            const long i = first + (long) k;
            samples[k] = 0.0;
            if (i >= 0 && (size_t) i < n)
                samples[k] = { x[0][(size_t) i], x.size() > 1 ? x[1][(size_t) i] : 0.0f };
        }
        fft (samples);
        for (size_t f = 0; f < filters.size(); ++f)
        {
            // The inverse transform as the conjugate of the forward one of the conjugate.
            for (size_t i = 0; i < M; ++i)
            {
                const std::complex<double> a = samples[i % (M / ratio)], b = (*filters[f])[i];
                out[i] = { a.real() * b.real() - a.imag() * b.imag(), -(a.real() * b.imag() + a.imag() * b.real()) };
            }
            fft (out);
            for (size_t i = edge; i < M - edge; ++i)
            {
                const size_t time = start + i - edge;
                if (time >= ratio * to)
                    break;
                const double re = out[i].real() / (double) M, im = -out[i].imag() / (double) M;
                peaks[f] = std::max (peaks[f], std::max (std::abs (re), std::abs (im)));
            }
        }
    }
    return peaks;
}

/** Averaged power per bin 0..n/2 of Hann-windowed segments of n samples (hop n/2), scaled so
    that white noise of variance v reads v in every bin. */
inline std::vector<double> welchPower (const Floats& x, size_t n)
{
    std::vector<double> window (n), power (n / 2 + 1, 0.0);
    double sumSquares = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        window[i] = 0.5 - 0.5 * std::cos (2.0 * pi * (double) i / (double) n);
        sumSquares += window[i] * window[i];
    }
    int segments = 0;
    std::vector<std::complex<double>> a (n);
    for (size_t start = 0; start + n <= x.size(); start += n / 2, ++segments)
    {
        for (size_t i = 0; i < n; ++i)
            a[i] = window[i] * x[start + i];
        fft (a);
        for (size_t k = 0; k <= n / 2; ++k)
            power[k] += std::norm (a[k]);
    }
    for (double& p : power)
        p /= (segments * sumSquares);
    return power;
}

} // namespace lmtest
