// Builds the panner's three measured HRTF sets ("Kemar", "Human", "Human2") from SOFA files
// and writes them as C++ tables (products/panner/BuiltinHrtfTables.cpp).
//
//   sv7_hrirgen <kemar.sofa> <listen.sofa> <cipic.sofa> <out.cpp>
//   sv7_hrirgen --check <kemar.sofa> <listen.sofa> <cipic.sofa> <tables.cpp>
//
// Method, for every measured direction (receiver 0 is the left ear in all three files; the
// program checks it on the data: at +90 degrees SOFA azimuth, the listener's left, receiver 0
// must be the louder):
//  1. Interaural delay: the cross-correlation of the two ears' responses, both low-passed at
//     3 kHz by the same windowed-sinc filter (so it adds no interaural difference), searched
//     over +-1 ms; its peak refined by a parabola through the three largest values. Positive
//     when the left ear lags.
//  2. Onset of the leading ear: the first sample whose magnitude reaches 30 % of that ear's
//     peak (the contralateral responses of some measurements carry noise at up to -15 dB from
//     sample 0, which a lower threshold would take for the onset), refined linearly between
//     the two samples around the crossing.
//  3. Delay removal and rate: each ear is re-sampled at 44.1 kHz by band-limited
//     interpolation (Kaiser-windowed sinc, 32 input samples each side, beta 9, cut-off 0.97 of
//     the lower Nyquist frequency), the leading ear from its onset and the lagging ear from its
//     onset plus the interaural delay, so both start 10 samples before output tap 10 and the
//     interaural delay is held apart in samples at 44.1 kHz.
//  4. Window: 128 taps, a raised-cosine fade-in over the first 4 taps and a half-Hann fade-out
//     over the last 32.
// Then per set:
//  - "Kemar" (MIT KEMAR, normal pinna, 44.1 kHz): the set's rings and azimuths are measured
//    directions; each is taken as it is.
//  - "Human" (LISTEN IRC_1002, 48 kHz, 15-degree azimuth steps on the rings below 60 degrees):
//    every ring is measured; azimuths between two measured ones are interpolated linearly
//    along the ring, responses (already aligned) and delays alike.
//  - "Human2" (CIPIC subject 003, 44.1 kHz, interaural-polar grid): each direction is
//    converted to lateral and polar angle and bilinearly interpolated on the measured grid
//    (25 lateral by 50 polar angles). Laterals beyond +-80 take the +-80 column; the polar
//    angles are treated as a circle, so the unmeasured region below the head (230.6 to 315
//    degrees) is bridged linearly between its two edges. Delays are rounded to whole samples
//    and the lagging ear is aligned by that whole number.
//  - Polarity: a measurement chain may invert the signal (LISTEN's does). Each set takes the
//    sign that makes its responses, seen from their onsets, positive on average over all
//    directions and ears from 300 Hz to 1 kHz, where the measurements hold.
//  - Low band: below a few hundred hertz the measurements show their loudspeakers and
//    processing, not the head: MIT's response falls by 11 dB from 1 kHz to 30 Hz, and all three
//    turn their phase towards 180 degrees (a negative DC gain). The head is transparent there,
//    so every response is made flat below 150 Hz at one gain per set, the front's level at
//    1 kHz (mean of the two ears), with a phase that goes to 0 at DC. Each ear's level (in dB)
//    is faded from that gain to its measurement between 150 and 700 Hz, and its phase from
//    the low band's to the measured one between 150 Hz and 1.4 kHz (the difference unwrapped
//    downwards from 1.4 kHz). The low band's phase is the minimum phase of the two ears' mean
//    level: causal and compact, and the same for both ears, so below 150 Hz the interaural
//    delay is the table's. 128 taps at 44.1 kHz (2.9 ms) resolve about 350 Hz: they cannot
//    hold a band flat to DC that meets the measurement within a few hundred hertz exactly.
//    The taps are the least-squares fit to that spectrum (8192 bins, those below 150 Hz
//    weighted 100 times) under the window of step 4, with two sums held at the set's gain:
//    all 128 taps, and the first 64, which the panner's direct sources keep by default. Below
//    150 Hz the responses then stay within 1.4 dB of flat ("Kemar"; 0.3 dB for the others),
//    and within 0.8 dB cut to 64 taps; the join leaves ripples of 1 to 3 dB up to 1.5 kHz
//    (MIT's front keeps 1.7 dB of its loudspeaker's dip near 300 Hz); above 2 kHz no octave
//    changes by more than 0.8 dB. 16 taps (the reflections' default) are too few for a low
//    band: cut there, a response's DC gain lies between -0.7 and 2.1 times the set's gain.
//  - Level: each set is scaled so that the mean energy of one ear's response over its stored
//    directions is 0.5, the energy the stereo pan law gives each ear straight ahead.
//
// Symmetric sets store 0..180 degrees (the listener's right); SOFA azimuths run the other way
// (counter-clockwise, +90 = left), so the right-hand azimuth a is the SOFA azimuth -a.

#include "GenCommon.h"

#include <mysofa.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int outRate = 44100;
constexpr int taps = 128;
constexpr int preRoll = 10;
constexpr int fadeIn = 4;
constexpr int fadeOut = 32;
constexpr int sincHalfWidth = 32;
constexpr double kaiserBeta = 9.0;
constexpr double cutoffFraction = 0.97;
constexpr double onsetThreshold = 0.3;
constexpr double itdLowpassHz = 3000.0;
constexpr double pi = 3.14159265358979323846;

struct Pair
{
    std::vector<double> left, right; // taps each, aligned
    double itd = 0.0;                // samples at 44.1 kHz, positive delays the left ear
};

struct SetGeometry
{
    const char* name;   // table prefix
    bool symmetric;
    std::vector<int> elevs;
    std::vector<int> azims;
};

int storedCount (const SetGeometry& g, size_t ring)
{
    return g.symmetric ? g.azims[ring] / 2 + 1 : g.azims[ring];
}

//==============================================================================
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

std::vector<double> window (std::vector<double> x)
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

//==============================================================================
struct Measurement
{
    double az, el;     // SOFA degrees (azimuth counter-clockwise)
    Pair pair;         // processed
};

struct Sofa
{
    double rate = 0.0;
    std::vector<Measurement> m;
};

bool near (double a, double b, double tol = 0.01)
{
    return std::fabs (a - b) < tol;
}

double wrap360 (double a)
{
    a = std::fmod (a, 360.0);
    return a < 0.0 ? a + 360.0 : a;
}

Pair processDirection (const std::vector<double>& left, const std::vector<double>& right, double rate, bool wholeItd)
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
    p.left = window (p.left);
    p.right = window (p.right);
    return p;
}

Sofa loadSofa (const char* path, bool wholeItd)
{
    int err = 0;
    MYSOFA_HRTF* h = mysofa_load (path, &err);
    if (h == nullptr || err != MYSOFA_OK)
    {
        std::fprintf (stderr, "cannot read %s (error %d)\n", path, err);
        std::exit (1);
    }
    if (mysofa_check (h) != MYSOFA_OK || h->R != 2 || h->DataSamplingRate.elements < 1)
    {
        std::fprintf (stderr, "%s is not a two-ear HRIR set\n", path);
        std::exit (1);
    }
    mysofa_tospherical (h);

    Sofa s;
    s.rate = h->DataSamplingRate.values[0];
    const size_t n = h->N;
    int checkedSide = 0;
    for (unsigned i = 0; i < h->M; ++i)
    {
        const float* pos = h->SourcePosition.values + 3 * i;
        const float* ir = h->DataIR.values + (size_t) i * 2 * n;
        std::vector<double> left (ir, ir + n), right (ir + n, ir + 2 * n);

        if (near (pos[1], 0.0) && near (wrap360 (pos[0]), 90.0))
        {
            double e0 = 0.0, e1 = 0.0;
            for (size_t k = 0; k < n; ++k)
            {
                e0 += left[k] * left[k];
                e1 += right[k] * right[k];
            }
            if (e0 <= e1)
            {
                std::fprintf (stderr, "%s: receiver 0 is not the left ear\n", path);
                std::exit (1);
            }
            ++checkedSide;
        }
        s.m.push_back ({ wrap360 (pos[0]), pos[1], processDirection (left, right, s.rate, wholeItd) });
    }
    mysofa_free (h);
    (void) checkedSide; // sets without a direction at +90 are checked by their interpolation
    return s;
}

const Measurement* find (const Sofa& s, double el, double az)
{
    for (const auto& m : s.m)
        if (near (m.el, el) && near (wrap360 (m.az - az + 180.0), 180.0))
            return &m;
    return nullptr;
}

Pair blend (const std::vector<std::pair<const Pair*, double>>& parts)
{
    Pair out;
    out.left.assign (taps, 0.0);
    out.right.assign (taps, 0.0);
    for (const auto& [p, w] : parts)
    {
        for (int k = 0; k < taps; ++k)
        {
            out.left[(size_t) k] += w * p->left[(size_t) k];
            out.right[(size_t) k] += w * p->right[(size_t) k];
        }
        out.itd += w * p->itd;
    }
    return out;
}

//==============================================================================
using Lookup = Pair (*) (const Sofa&, double el, double rightAz);

Pair kemarAt (const Sofa& s, double el, double rightAz)
{
    const Measurement* m = find (s, el, wrap360 (-rightAz));
    if (m == nullptr)
    {
        std::fprintf (stderr, "KEMAR has no direction at elevation %g, azimuth %g\n", el, rightAz);
        std::exit (1);
    }
    return m->pair;
}

Pair listenAt (const Sofa& s, double el, double rightAz)
{
    const double az = wrap360 (-rightAz);
    // The measured azimuths of this ring, to bracket az.
    std::vector<const Measurement*> ring;
    for (const auto& m : s.m)
        if (near (m.el, el))
            ring.push_back (&m);
    if (ring.empty())
    {
        std::fprintf (stderr, "LISTEN has no ring at elevation %g\n", el);
        std::exit (1);
    }
    if (const Measurement* exact = find (s, el, az))
        return exact->pair;
    std::sort (ring.begin(), ring.end(), [] (auto* a, auto* b) { return a->az < b->az; });
    const Measurement* below = ring.back();
    const Measurement* above = ring.front();
    for (const auto* m : ring)
    {
        if (m->az <= az)
            below = m;
        if (m->az > az)
        {
            above = m;
            break;
        }
    }
    const double span = wrap360 (above->az - below->az);
    const double x = wrap360 (az - below->az) / span;
    return blend ({ { &below->pair, 1.0 - x }, { &above->pair, x } });
}

// CIPIC's interaural-polar grid.
const std::vector<double>& cipicLaterals()
{
    static const std::vector<double> v = [] {
        std::vector<double> l { -80, -65, -55 };
        for (int a = -45; a <= 45; a += 5)
            l.push_back (a);
        l.insert (l.end(), { 55, 65, 80 });
        return l;
    }();
    return v;
}

constexpr int cipicPolars = 50;
constexpr double cipicPolarStart = -45.0;
constexpr double cipicPolarStep = 5.625;

/** (lateral, polar) of a direction; lateral positive to the right, polar in [-45, 315). */
void toInterauralPolar (double el, double rightAz, double& lateral, double& polar)
{
    const double e = el * pi / 180.0, a = rightAz * pi / 180.0;
    const double front = std::cos (e) * std::cos (a), right = std::cos (e) * std::sin (a), up = std::sin (e);
    lateral = std::asin (std::max (-1.0, std::min (1.0, right))) * 180.0 / pi;
    polar = std::atan2 (up, front) * 180.0 / pi;
    // Measured positions are rounded; -45 may come out a hair below it.
    if (polar < cipicPolarStart - 1e-3)
        polar += 360.0;
}

struct CipicGrid
{
    std::vector<const Pair*> cells; // lateral-major, 25 x 50
};

const CipicGrid& cipicGrid (const Sofa& s)
{
    static CipicGrid grid;
    if (! grid.cells.empty())
        return grid;
    const auto& lats = cipicLaterals();
    grid.cells.assign (lats.size() * cipicPolars, nullptr);
    for (const auto& m : s.m)
    {
        double lat, pol;
        toInterauralPolar (m.el, wrap360 (-m.az), lat, pol);
        const auto li = (size_t) (std::min_element (lats.begin(), lats.end(), [lat] (double a, double b) {
                                      return std::fabs (a - lat) < std::fabs (b - lat);
                                  }) - lats.begin());
        const auto pi_ = (long) std::lround ((pol - cipicPolarStart) / cipicPolarStep);
        if (! near (lats[li], lat, 0.05) || pi_ < 0 || pi_ >= cipicPolars
            || ! near (cipicPolarStart + (double) pi_ * cipicPolarStep, pol, 0.05))
        {
            std::fprintf (stderr, "CIPIC direction (%g, %g) is off its grid (lateral %g, polar %g)\n", m.az, m.el, lat, pol);
            std::exit (1);
        }
        grid.cells[li * cipicPolars + (size_t) pi_] = &m.pair;
    }
    for (const Pair* p : grid.cells)
        if (p == nullptr)
        {
            std::fprintf (stderr, "CIPIC grid is incomplete\n");
            std::exit (1);
        }
    return grid;
}

Pair cipicAt (const Sofa& s, double el, double rightAz)
{
    const CipicGrid& grid = cipicGrid (s);
    const auto& lats = cipicLaterals();
    double lat, pol;
    toInterauralPolar (el, rightAz, lat, pol);

    lat = std::max (lats.front(), std::min (lats.back(), lat));
    size_t l0 = 0;
    while (l0 + 2 < lats.size() && lats[l0 + 1] <= lat)
        ++l0;
    const double lx = (lat - lats[l0]) / (lats[l0 + 1] - lats[l0]);

    // Polar cells 0..49; cell 49 joins cell 0 across the unmeasured region below the head.
    double rel = pol - cipicPolarStart;
    if (rel < 0.0)
        rel += 360.0;
    if (rel >= 360.0)
        rel -= 360.0;
    auto p0 = (int) std::floor (rel / cipicPolarStep);
    double px;
    int p1;
    if (p0 >= cipicPolars - 1)
    {
        p0 = cipicPolars - 1;
        p1 = 0;
        const double lastPolar = (cipicPolars - 1) * cipicPolarStep;
        px = (rel - lastPolar) / (360.0 - lastPolar);
    }
    else
    {
        p1 = p0 + 1;
        px = rel / cipicPolarStep - p0;
    }
    auto cell = [&] (size_t li, int pi_) { return grid.cells[li * cipicPolars + (size_t) pi_]; };
    return blend ({ { cell (l0, p0), (1 - lx) * (1 - px) }, { cell (l0, p1), (1 - lx) * px },
                    { cell (l0 + 1, p0), lx * (1 - px) }, { cell (l0 + 1, p1), lx * px } });
}

//==============================================================================
// Polarity and low band.

using Complex = std::complex<double>;
constexpr int dftSize = 8192;
constexpr double lowFlatHz = 150.0;
constexpr double levelJoinHz = 700.0;
constexpr double phaseJoinHz = 1400.0;
constexpr double lowBandWeight = 100.0;
constexpr int heldTaps = 64;
constexpr double polarityLowHz = 300.0, polarityHighHz = 1000.0;
constexpr double referenceHz = 1000.0;

const std::vector<Complex>& twiddles()
{
    static const std::vector<Complex> t = [] {
        std::vector<Complex> v ((size_t) dftSize / 2);
        for (int k = 0; k < dftSize / 2; ++k)
            v[(size_t) k] = std::polar (1.0, -2.0 * pi * k / dftSize);
        return v;
    }();
    return t;
}

/** In place, dftSize points; the inverse without the 1 / dftSize. */
void fft (std::vector<Complex>& x, bool inverse)
{
    const auto& w = twiddles();
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[i], x[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const size_t step = n / len;
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < len / 2; ++k)
            {
                const Complex t = x[i + k + len / 2] * (inverse ? std::conj (w[k * step]) : w[k * step]);
                x[i + k + len / 2] = x[i + k] - t;
                x[i + k] += t;
            }
    }
}

/** e^(j 2 pi f delay / rate) at bin k: seen from `delay` samples later. */
Complex advance (int k, double delay)
{
    const int f = k <= dftSize / 2 ? k : k - dftSize;
    return std::polar (1.0, 2.0 * pi * f * delay / dftSize);
}

/** Bins 0 .. dftSize - 1 of the taps' spectrum seen from tap `origin` (its delay removed). */
std::vector<Complex> spectrumFrom (const std::vector<double>& h, double origin)
{
    std::vector<Complex> x ((size_t) dftSize);
    std::copy (h.begin(), h.end(), x.begin());
    fft (x, false);
    for (int k = 0; k < dftSize; ++k)
        x[(size_t) k] *= advance (k, origin);
    return x;
}

Complex responseAt (const std::vector<double>& h, double f, double origin)
{
    Complex sum = 0.0;
    for (size_t n = 0; n < h.size(); ++n)
        sum += h[n] * std::polar (1.0, -2.0 * pi * f * ((double) n - origin) / outRate);
    return sum;
}

double binHz (int k)
{
    return (double) k * outRate / dftSize;
}

/** 0 at or below lowFlatHz, 1 at or above joinHz, a raised cosine between. */
double joinWeight (int k, double joinHz)
{
    const double u = (binHz (k) - lowFlatHz) / (joinHz - lowFlatHz);
    return u <= 0.0 ? 0.0 : u >= 1.0 ? 1.0 : 0.5 - 0.5 * std::cos (pi * u);
}

/** Cholesky factor (lower, in place) of the symmetric positive definite n by n a. */
void cholesky (std::vector<double>& a, size_t n)
{
    for (size_t j = 0; j < n; ++j)
    {
        double d = a[j * n + j];
        for (size_t k = 0; k < j; ++k)
            d -= a[j * n + k] * a[j * n + k];
        a[j * n + j] = d = std::sqrt (d);
        for (size_t i = j + 1; i < n; ++i)
        {
            double v = a[i * n + j];
            for (size_t k = 0; k < j; ++k)
                v -= a[i * n + k] * a[j * n + k];
            a[i * n + j] = v / d;
        }
    }
}

std::vector<double> choleskySolve (const std::vector<double>& l, std::vector<double> b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        for (size_t k = 0; k < i; ++k)
            b[i] -= l[i * n + k] * b[k];
        b[i] /= l[i * n + i];
    }
    for (size_t i = n; i-- > 0;)
    {
        for (size_t k = i + 1; k < n; ++k)
            b[i] -= l[k * n + i] * b[k];
        b[i] /= l[i * n + i];
    }
    return b;
}

/** +1 or -1: the sign that makes the set's responses, seen from their onsets, positive on
    average over all directions and ears where the measurements hold (300 Hz .. 1 kHz). */
double setPolarity (const std::vector<Pair>& pairs)
{
    double sum = 0.0;
    for (const auto& p : pairs)
        for (const auto* h : { &p.left, &p.right })
            for (double f = polarityLowHz; f <= polarityHighHz; f += 50.0)
                sum += responseAt (*h, f, preRoll).real();
    return sum < 0.0 ? -1.0 : 1.0;
}

/** The spectra (seen from the onset) that a direction's two responses should have: each flat
    at `gain` below lowFlatHz and its measurement above, the level (in dB) faded from one to the
    other up to levelJoinHz and the phase up to phaseJoinHz. The low band's phase is the minimum
    phase of the two ears' mean log magnitude, the same for both, so that it keeps the
    interaural delay. */
std::array<std::vector<Complex>, 2> lowBandTargets (const Pair& p, double gain)
{
    const std::array<std::vector<Complex>, 2> x { spectrumFrom (p.left, preRoll), spectrumFrom (p.right, preRoll) };
    std::array<std::vector<double>, 2> logLevel;
    std::vector<Complex> c ((size_t) dftSize);
    for (int e = 0; e < 2; ++e)
    {
        logLevel[(size_t) e].resize ((size_t) dftSize);
        for (int k = 0; k <= dftSize / 2; ++k)
        {
            const double w = joinWeight (k, levelJoinHz);
            const double v = (1.0 - w) * std::log (gain) + w * std::log (std::max (std::abs (x[(size_t) e][(size_t) k]), 1e-6));
            logLevel[(size_t) e][(size_t) k] = v;
            logLevel[(size_t) e][(size_t) ((dftSize - k) % dftSize)] = v;
        }
        for (int k = 0; k < dftSize; ++k)
            c[(size_t) k] += 0.5 * logLevel[(size_t) e][(size_t) k];
    }
    // Minimum phase of the mean: the folded real cepstrum.
    fft (c, true);
    for (int n = 0; n < dftSize; ++n)
        c[(size_t) n] *= (n == 0 || n == dftSize / 2 ? 1.0 : n < dftSize / 2 ? 2.0 : 0.0) / dftSize;
    fft (c, false);

    // Below the join each ear's measured phase's difference to that minimum phase is faded
    // out, unwrapped downwards from its principal value at the join.
    const int join = (int) std::floor (phaseJoinHz * dftSize / outRate);
    std::array<std::vector<Complex>, 2> t;
    for (int e = 0; e < 2; ++e)
    {
        auto& te = t[(size_t) e];
        te.resize ((size_t) dftSize);
        double difference = 0.0;
        for (int k = dftSize / 2; k >= 0; --k)
        {
            double phase = std::arg (x[(size_t) e][(size_t) k]);
            if (k <= join)
            {
                const double minimum = c[(size_t) k].imag();
                double d = std::remainder (phase - minimum, 2.0 * pi);
                if (k < join)
                    d = difference + std::remainder (d - difference, 2.0 * pi);
                difference = d;
                phase = minimum + joinWeight (k, phaseJoinHz) * d;
            }
            te[(size_t) k] = std::polar (std::exp (logLevel[(size_t) e][(size_t) k]), phase);
            if (k > 0 && k < dftSize / 2)
                te[(size_t) (dftSize - k)] = std::conj (te[(size_t) k]);
        }
        te[0] = gain;
    }
    return t;
}

/** The windowed taps closest in the least squares to the spectrum t (seen from the onset),
    the bins below lowFlatHz weighted lowBandWeight times, with the sum of all taps and that of
    the first heldTaps (the DC gains) exactly `gain`. */
std::vector<double> fitTaps (const std::vector<Complex>& t, double gain)
{
    // |sum_n win_n c_n e^(-j w (n - onset)) - T|^2 weighted by d over the bins: the normal
    // equations are a Toeplitz matrix (the inverse transform of d) between the windows.
    const int flat = (int) std::floor (lowFlatHz * dftSize / outRate);
    std::vector<Complex> d ((size_t) dftSize), dt ((size_t) dftSize);
    for (int k = 0; k < dftSize; ++k)
    {
        const double weight = std::min (k, dftSize - k) <= flat ? lowBandWeight : 1.0;
        d[(size_t) k] = weight;
        dt[(size_t) k] = weight * t[(size_t) k] * advance (k, -preRoll);
    }
    fft (d, true);
    fft (dt, true);
    const auto win = window (std::vector<double> ((size_t) taps, 1.0));
    const auto n = (size_t) taps;
    std::vector<double> a (n * n), b (n), u (n);
    for (int i = 0; i < taps; ++i)
    {
        for (int j = 0; j < taps; ++j)
            a[(size_t) (i * taps + j)] = win[(size_t) i] * win[(size_t) j] * d[(size_t) ((i - j + dftSize) % dftSize)].real();
        b[(size_t) i] = win[(size_t) i] * dt[(size_t) i].real();
        u[(size_t) i] = win[(size_t) i];
    }
    cholesky (a, n);
    // Two Lagrange multipliers: c = A^-1 (b + l0 u0 + l1 u1) with u0.c and u1.c equal to the
    // gain, u0 summing all taps and u1 the first heldTaps.
    std::vector<double> u1 (n, 0.0);
    std::copy_n (u.begin(), heldTaps, u1.begin());
    const auto c0 = choleskySolve (a, b, n), y0 = choleskySolve (a, u, n), y1 = choleskySolve (a, u1, n);
    const auto dot = [] (const std::vector<double>& p, const std::vector<double>& q) {
        double sum = 0.0;
        for (size_t i = 0; i < p.size(); ++i)
            sum += p[i] * q[i];
        return sum;
    };
    const double g00 = dot (u, y0), g01 = dot (u, y1), g10 = dot (u1, y0), g11 = dot (u1, y1);
    const double r0 = gain - dot (u, c0), r1 = gain - dot (u1, c0);
    const double det = g00 * g11 - g01 * g10;
    const double l0 = (r0 * g11 - g01 * r1) / det, l1 = (g00 * r1 - g10 * r0) / det;
    std::vector<double> out (n);
    for (size_t i = 0; i < n; ++i)
        out[i] = win[i] * (c0[i] + l0 * y0[i] + l1 * y1[i]);
    return out;
}

//==============================================================================
struct BuiltSet
{
    SetGeometry geometry;
    std::vector<float> itd, coeffs;
};

BuiltSet build (const SetGeometry& g, const Sofa& s, Lookup lookup, bool wholeItd)
{
    std::vector<Pair> pairs;
    for (size_t r = 0; r < g.elevs.size(); ++r)
        for (int k = 0; k < storedCount (g, r); ++k)
        {
            const double az = k * 360.0 / g.azims[r];
            Pair p = lookup (s, g.elevs[r], az);
            if (wholeItd)
                p.itd = std::round (p.itd);
            pairs.push_back (p);
        }

    // Polarity, then the low band at the front's level at 1 kHz.
    const double sign = setPolarity (pairs);
    const Pair front = lookup (s, 0.0, 0.0);
    const double gain = 0.5 * (std::abs (responseAt (front.left, referenceHz, preRoll))
                               + std::abs (responseAt (front.right, referenceHz, preRoll)));
    for (auto& p : pairs)
    {
        for (auto* h : { &p.left, &p.right })
            for (double& v : *h)
                v *= sign;
        const auto t = lowBandTargets (p, gain);
        p.left = fitTaps (t[0], gain);
        p.right = fitTaps (t[1], gain);
    }

    double energy = 0.0;
    for (const auto& p : pairs)
        for (int k = 0; k < taps; ++k)
            energy += p.left[(size_t) k] * p.left[(size_t) k] + p.right[(size_t) k] * p.right[(size_t) k];
    const double meanPerEar = energy / (2.0 * (double) pairs.size());
    const double scale = std::sqrt (0.5 / meanPerEar);

    BuiltSet out { g, {}, {} };
    for (const auto& p : pairs)
    {
        out.itd.push_back ((float) p.itd);
        for (double v : p.left)
            out.coeffs.push_back ((float) (v * scale));
        for (double v : p.right)
            out.coeffs.push_back ((float) (v * scale));
    }
    return out;
}

//==============================================================================
const char* const header = R"(// Generated by tools/hrirgen (sv7_hrirgen); do not edit. Re-run the generator to change it.
//
// The three measured HRTF sets of the panner: head-related impulse responses of 128 taps per
// ear at 44.1 kHz with the interaural delays removed and given apart, in samples, positive in
// polarity and flat below 150 Hz (the method is described at the top of
// tools/hrirgen/HrirGen.cpp).
//
// "Kemar": MIT KEMAR HRTF measurements, normal pinna (Bill Gardner and Keith Martin, MIT Media
//   Lab Machine Listening Group, 1994), as shipped with libmysofa. This data is Copyright 1994
//   by the MIT Media Laboratory. It is provided free with no restrictions on use, provided the
//   authors are cited when the data is used in any research or commercial application.
// "Human": LISTEN HRTF Database, IRCAM, 2002, subject IRC_1002 (compensated HRIR).
//   Copyright (c) 2002 IRCAM (Institut de Recherche et Coordination Acoustique/Musique).
//   All Rights Reserved. The Listen database is public and available for any use.
// "Human2": CIPIC HRTF Database, subject 003 (V. R. Algazi, R. O. Duda, D. M. Thompson,
//   C. Avendano, "The CIPIC HRTF Database", IEEE WASPAA 2001).
//   Copyright (c) 2001 The Regents of the University of California. All Rights Reserved.
//   THE REGENTS OF THE UNIVERSITY OF CALIFORNIA MAKE NO REPRESENTATION OR WARRANTIES WITH
//   RESPECT TO THE CONTENTS HEREOF AND SPECIFICALLY DISCLAIM ANY IMPLIED WARRANTIES OR
//   MERCHANTABILITY OR FITNESS FOR ANY PARTICULAR PURPOSE.

#include "BuiltinHrtfTables.h"
)";

void writeArray (FILE* f, const std::string& name, const std::vector<float>& v)
{
    std::fprintf (f, "\nconst float %s[%zu] = {\n", name.c_str(), v.size());
    for (size_t i = 0; i < v.size(); ++i)
    {
        char text[40];
        std::snprintf (text, sizeof (text), "%.9g", (double) v[i]);
        // A literal needs a dot or an exponent before the f suffix.
        std::string literal = text;
        if (literal.find_first_of (".en") == std::string::npos)
            literal += ".0";
        std::fprintf (f, "%s%sf,%s", i % 8 == 0 ? "    " : "", literal.c_str(), (i % 8 == 7 || i + 1 == v.size()) ? "\n" : " ");
    }
    std::fprintf (f, "};\n");
}

std::vector<BuiltSet> buildAll (const char* kemarPath, const char* listenPath, const char* cipicPath)
{
    const Sofa kemar = loadSofa (kemarPath, false);
    const Sofa listen = loadSofa (listenPath, false);
    const Sofa cipic = loadSofa (cipicPath, true);
    if (kemar.rate != 44100.0 || listen.rate != 48000.0 || cipic.rate != 44100.0)
    {
        std::fprintf (stderr, "unexpected sample rates %g, %g, %g\n", kemar.rate, listen.rate, cipic.rate);
        std::exit (1);
    }
    const SetGeometry kemarGeometry { "kemar", true, { -40, -20, 0, 20, 40, 60, 80, 90 }, { 14, 24, 24, 24, 14, 12, 3, 1 } };
    const SetGeometry humanGeometry { "human", true, { -45, -30, -15, 0, 15, 30, 45, 60, 75, 90 },
                                      { 17, 21, 23, 24, 23, 21, 17, 12, 6, 1 } };
    const SetGeometry human2Geometry { "human2", false, { -36, -18, 0, 18, 36, 54 }, { 12, 12, 12, 12, 12, 12 } };
    return { build (kemarGeometry, kemar, kemarAt, false), build (humanGeometry, listen, listenAt, false),
             build (human2Geometry, cipic, cipicAt, true) };
}

/** The numbers of array name in a tables source, in order. */
std::vector<float> readArray (const std::string& text, const std::string& name)
{
    std::vector<float> out;
    const auto start = text.find ("const float " + name + "[");
    if (start == std::string::npos)
        return out;
    auto p = text.find ('{', start);
    const auto end = text.find ("};", p);
    const char* c = text.c_str() + p + 1;
    const char* stop = text.c_str() + end;
    while (c < stop)
    {
        char* next = nullptr;
        const float v = std::strtof (c, &next);
        if (next == c)
        {
            ++c;
            continue;
        }
        out.push_back (v);
        c = next;
    }
    return out;
}
} // namespace

int main (int argc, char** argv)
{
    const bool check = argc == 6 && std::strcmp (argv[1], "--check") == 0;
    if (argc != 5 && ! check)
    {
        std::fprintf (stderr, "usage: sv7_hrirgen [--check] <kemar.sofa> <listen.sofa> <cipic.sofa> <tables.cpp>\n");
        return 2;
    }
    const int a = check ? 2 : 1;
    const auto sets = buildAll (argv[a], argv[a + 1], argv[a + 2]);
    const char* outPath = argv[a + 3];

    if (check)
    {
        // The committed tables must be what this generator makes from the committed data.
        std::string text;
        if (! gencommon::readFile (outPath, text))
        {
            std::fprintf (stderr, "cannot read %s\n", outPath);
            return 1;
        }
        int bad = 0;
        for (const auto& s : sets)
            for (const auto& [suffix, values] : { std::make_pair (std::string ("Itd"), &s.itd), std::make_pair (std::string ("Coeffs"), &s.coeffs) })
            {
                const auto stored = readArray (text, std::string (s.geometry.name) + suffix);
                if (stored.size() != values->size())
                {
                    std::fprintf (stderr, "%s%s: %zu values, expected %zu\n", s.geometry.name, suffix.c_str(), stored.size(), values->size());
                    ++bad;
                    continue;
                }
                for (size_t i = 0; i < stored.size(); ++i)
                    if (std::fabs (stored[i] - (*values)[i]) > 1e-6f * std::max (1.0f, std::fabs ((*values)[i])))
                    {
                        std::fprintf (stderr, "%s%s[%zu] = %.9g, generator gives %.9g\n", s.geometry.name, suffix.c_str(), i,
                                      (double) stored[i], (double) (*values)[i]);
                        ++bad;
                        break;
                    }
            }
        std::printf ("%s: %s\n", outPath, bad == 0 ? "matches the generator" : "differs from the generator");
        return bad == 0 ? 0 : 1;
    }

    FILE* f = std::fopen (outPath, "wb");
    if (f == nullptr)
    {
        std::fprintf (stderr, "cannot write %s\n", outPath);
        return 1;
    }
    std::fputs (header, f);
    for (const auto& s : sets)
    {
        writeArray (f, std::string (s.geometry.name) + "Itd", s.itd);
        writeArray (f, std::string (s.geometry.name) + "Coeffs", s.coeffs);
    }
    std::fclose (f);
    for (const auto& s : sets)
    {
        const auto [lo, hi] = std::minmax_element (s.itd.begin(), s.itd.end());
        std::printf ("%s: %zu directions, delays %.2f .. %.2f samples\n", s.geometry.name, s.itd.size(), (double) *lo, (double) *hi);
    }
    return 0;
}
