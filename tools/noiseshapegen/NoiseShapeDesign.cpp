/*
 * Designs FIR noise-shaping filters, where taps h give the noise response N = 1 - sum h_k
 * e^-jw(k+1), and measures the result. designShape turns a frequency weighting into a quadratic
 * cost, gathers the pinned taps and response levels for that shape and rate as linear equalities,
 * and solves one Lagrange system per choice of response phases, keeping the cheapest. Shapes and
 * rates are passed as indices into the tables here, so reordering a table changes what the pinned
 * entries refer to. The measuring functions take finished taps and don't depend on the design
 * step.
 */
#include "NoiseShapeDesign.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

namespace noiseshape
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int gridPoints = 4096;
// One-degree steps. Choices multiply across points, so a second point away from 0 and pi would
// raise the work 360 times.
constexpr int phaseSteps = 360;

using Matrix = std::vector<std::vector<double>>;

/** Solves a x = b by Gaussian elimination with partial pivoting; false when singular. */
bool solve (Matrix a, std::vector<double> b, std::vector<double>& x)
{
    const size_t n = b.size();
    for (size_t col = 0; col < n; ++col)
    {
        // Row swaps are essential: constrainedMinimum leaves a zero block on the lower diagonal,
        // which could otherwise become a divisor.
        size_t pivot = col;
        for (size_t r = col + 1; r < n; ++r)
            if (std::abs (a[r][col]) > std::abs (a[pivot][col]))
                pivot = r;
        if (std::abs (a[pivot][col]) < 1e-300)
            return false;
        std::swap (a[col], a[pivot]);
        std::swap (b[col], b[pivot]);
        for (size_t r = col + 1; r < n; ++r)
        {
            const double f = a[r][col] / a[col][col];
            if (f == 0.0)
                continue;
            for (size_t c = col; c < n; ++c)
                a[r][c] -= f * a[col][c];
            b[r] -= f * b[col];
        }
    }
    x.assign (n, 0.0);
    // The test comes before the decrement, so the unsigned index runs n - 1 down to 0 and stops
    // without wrapping.
    for (size_t i = n; i-- > 0;)
    {
        double s = b[i];
        for (size_t c = i + 1; c < n; ++c)
            s -= a[i][c] * x[c];
        x[i] = s / a[i][i];
    }
    return true;
}

/** The quadratic form of J: J (h) = h' Q h - 2 p' h + w0. */
struct Quadratic
{
    Matrix q;
    std::vector<double> p;
    double w0 = 0.0;

    // With all taps zero this is w0, the summed weight of unshaped noise, so a smaller value means
    // less weighted noise.
    double value (const std::vector<double>& h) const
    {
        double v = w0;
        for (size_t k = 0; k < h.size(); ++k)
        {
            v -= 2.0 * p[k] * h[k];
            for (size_t l = 0; l < h.size(); ++l)
                v += h[k] * q[k][l] * h[l];
        }
        return v;
    }
};

Quadratic makeQuadratic (const ShapeSpec& shape, double rate, int taps)
{
    // |1 - sum h_k e^-jw(k+1)|^2 = 1 - 2 sum h_k cos w(k+1) + sum sum h_k h_l cos w(k-l)
    Quadratic quad;
    // One more lag than taps: p needs lags 1 to taps, while q needs 0 to taps - 1.
    std::vector<double> lagSum ((size_t) taps + 1, 0.0);
    for (int i = 0; i < gridPoints; ++i)
    {
        // Cell midpoints, so neither 0 Hz nor half the rate is sampled: at 48000 Hz they run from
        // about 2.93 to 23997.07 Hz.
        const double hz = (i + 0.5) * rate / 2.0 / gridPoints;
        const double w = 2.0 * pi * hz / rate;
        const double weight = designWeight (shape, hz);
        quad.w0 += weight;
        for (int lag = 0; lag <= taps; ++lag)
            lagSum[(size_t) lag] += weight * std::cos (w * lag);
    }
    quad.q.assign ((size_t) taps, std::vector<double> ((size_t) taps, 0.0));
    quad.p.assign ((size_t) taps, 0.0);
    for (int k = 0; k < taps; ++k)
    {
        quad.p[(size_t) k] = lagSum[(size_t) k + 1];
        for (int l = 0; l < taps; ++l)
            quad.q[(size_t) k][(size_t) l] = lagSum[(size_t) std::abs (k - l)];
    }
    return quad;
}

// One linear condition on the taps: the dot product of row and h equals rhs.
struct Equality
{
    std::vector<double> row;
    double rhs;
};

/** Minimises the form under the equalities (Lagrange conditions); empty when singular. */
std::vector<double> constrainedMinimum (const Quadratic& quad, const std::vector<Equality>& eqs)
{
    // The unknowns are n taps followed by m multipliers. The upper rows set the gradient to zero,
    // 2 Q h + A' lambda = 2 p, and the lower rows are the equalities A h = rhs. With no equalities
    // this is the plain minimum Q h = p.
    const size_t n = quad.p.size(), m = eqs.size();
    Matrix a (n + m, std::vector<double> (n + m, 0.0));
    std::vector<double> b (n + m, 0.0);
    for (size_t k = 0; k < n; ++k)
    {
        for (size_t l = 0; l < n; ++l)
            a[k][l] = 2.0 * quad.q[k][l];
        b[k] = 2.0 * quad.p[k];
    }
    for (size_t e = 0; e < m; ++e)
    {
        for (size_t k = 0; k < n; ++k)
        {
            a[n + e][k] = eqs[e].row[k];
            a[k][n + e] = eqs[e].row[k];
        }
        b[n + e] = eqs[e].rhs;
    }
    std::vector<double> x;
    if (! solve (a, b, x))
        return {};
    x.resize (n);
    return x;
}

/** N (e^jw) = target as equalities on h: the real part, and the imaginary part unless w is
    0 or pi. */
void addResponseEqualities (std::vector<Equality>& eqs, int taps, double w, std::complex<double> target)
{
    // From N = target, sum h_k cos w(k+1) = 1 - Re and sum h_k sin w(k+1) = Im. For -10.46 dB at 0
    // Hz the magnitude is about 0.30, so the taps must sum to 0.70 for phase 0 or 1.30 for phase
    // pi.
    Equality re { std::vector<double> ((size_t) taps), 1.0 - target.real() };
    Equality im { std::vector<double> ((size_t) taps), target.imag() };
    for (int k = 0; k < taps; ++k)
    {
        re.row[(size_t) k] = std::cos (w * (k + 1));
        im.row[(size_t) k] = std::sin (w * (k + 1));
    }
    eqs.push_back (re);
    // At 0 and pi the sine row is zero apart from rounding. Adding it would make the system
    // singular or let rounding noise decide the taps.
    const bool real = std::abs (std::sin (w)) < 1e-12;
    if (! real)
        eqs.push_back (im);
}
} // namespace

const int rates[numRates] = { 8000, 11025, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000 };
// Same order as rates. A count must exceed the equalities set for that rate: Shape1 at 44100 Hz
// has four pinned taps and four response equalities out of 24.
const int tapsPerRate[numRates] = { 48, 24, 24, 24, 24, 32, 48, 64, 64, 64 };

// Shallow to deep: each Ultra goes further than its plain shape.
const ShapeSpec shapes[numShapes] = {
    { "Flat", ShapeSpec::flat, 0.0, 0.0 },
    { "44.1 kHz Shape1", ShapeSpec::threshold, 0.40, 30.0 },
    { "44.1 kHz Shape1 Ultra", ShapeSpec::threshold, 0.55, 40.0 },
    { "44.1 kHz Shape2", ShapeSpec::threshold, 0.58, 42.0 },
    { "44.1 kHz Shape2 Ultra", ShapeSpec::threshold, 0.68, 48.0 },
    { "44.1 kHz Shape3", ShapeSpec::threshold, 0.64, 45.0 },
    { "44.1 kHz Shape3 Ultra", ShapeSpec::threshold, 0.78, 54.0 },
    { "44.1 kHz Shape4", ShapeSpec::threshold, 0.72, 50.0 },
    { "44.1 kHz Shape4 Ultra", ShapeSpec::threshold, 0.92, 60.0 },
    { "44.1 kHz Shape5", ShapeSpec::threshold, 0.85, 60.0 },
    { "96 kHz", ShapeSpec::ultrasonic, 0.0, 30.0 },
    { "96 kHz Ultra", ShapeSpec::ultrasonic, 0.0, 50.0 },
};

// The values the shapes must keep: response levels and first taps.
const std::vector<ResponsePoint> responsePoints {
    { 1, 4, 0.0, -10.46 },
    { 1, 4, 11025.0, -3.88 },
    { 1, 4, 22050.0, 13.64 },
    { 10, 7, 0.0, -9.59 },
    { 10, 7, 48000.0, 10.42 },
};

// The first two numbers are the shape and rate indices, so { 1, 4 } is Shape1 at 44100 Hz. The
// strings repeat the numeric taps, so change both together.
const std::vector<FixedTaps> fixedTaps {
    { 1, 4, { 1.4704, -1.50002, 1.2137, -0.74753 }, { "1.4704", "-1.50002", "1.2137", "-0.74753" } },
    { 4, 4, { 2.51111, -3.9127, 4.15373, -3.19358 }, { "2.51111", "-3.9127", "4.15373", "-3.19358" } },
    { 8, 4, { 2.87188, -4.91481, 6.75553, -8.05055 }, { "2.87188", "-4.91481", "6.75553", "-8.05055" } },
    { 10, 4, { 0.01445, -0.01431, 0.01394, -0.01336 }, { "0.01445", "-0.01431", "0.01394", "-0.01336" } },
};

double thresholdDb (double hz)
{
    // The 20 Hz floor keeps the negative power finite at 0 Hz.
    const double k = std::max (hz, 20.0) / 1000.0;
    return 3.64 * std::pow (k, -0.8) - 6.5 * std::exp (-0.6 * (k - 3.3) * (k - 3.3)) + 1e-3 * std::pow (k, 4.0);
}

double aWeightingDb (double hz)
{
    const double f2 = hz * hz;
    const double ra = (12194.0 * 12194.0 * f2 * f2)
                      / ((f2 + 20.6 * 20.6) * std::sqrt ((f2 + 107.7 * 107.7) * (f2 + 737.9 * 737.9)) * (f2 + 12194.0 * 12194.0));
    // The 2 dB offset brings the curve to about 0 dB at 1 kHz; the floor keeps the logarithm
    // finite at 0 Hz.
    return 20.0 * std::log10 (std::max (ra, 1e-30)) + 2.0;
}

// Returns a power weight of at most 1; the smaller it is, the more noise the design may move to
// that frequency.
double designWeight (const ShapeSpec& shape, double hz)
{
    switch (shape.kind)
    {
        case ShapeSpec::threshold:
        {
            // Below 1 kHz the threshold's rise is not traded for: low-frequency noise is
            // held where it is rather than pushed up under programme that rarely masks it.
            const double tMin = thresholdDb (3300.0);
            // For Shape1 everything up to 1 kHz gets the weight at 1 kHz: 3.37 dB is about 8.35 dB
            // above tMin, times 0.40 gives -3.34 dB, or 0.46. The curve dips slightly below tMin
            // just above 3300 Hz, hence the lower clamp.
            const double t = thresholdDb (std::max (hz, 1000.0));
            const double above = std::clamp (t - tMin, 0.0, shape.depth);
            return std::pow (10.0, -shape.alpha * above / 10.0);
        }
        case ShapeSpec::ultrasonic:
        {
            // The weight falls linearly in dB from 20 to 24 kHz; with depth 30, 22 kHz gets -15
            // dB. At rates up to 32000 Hz the weight is 1 throughout, so the optimum is all taps
            // zero, rounding aside.
            const double fall = std::clamp ((hz - 20000.0) / 4000.0, 0.0, 1.0);
            return std::pow (10.0, -shape.depth * fall / 10.0);
        }
        default:
            return 1.0;
    }
}

double responseDb (const std::vector<double>& h, double hz, double rate)
{
    const double w = 2.0 * pi * hz / rate;
    std::complex<double> sum (0.0, 0.0);
    for (size_t k = 0; k < h.size(); ++k)
        sum += h[k] * std::polar (1.0, -w * (double) (k + 1));
    const double mag = std::abs (1.0 - sum);
    return 20.0 * std::log10 (std::max (mag, 1e-30));
}

std::vector<double> designShape (int shapeIndex, int rateIndex)
{
    const ShapeSpec& shape = shapes[shapeIndex];
    if (shape.kind == ShapeSpec::flat)
        return { 0.0 };
    const int taps = tapsPerRate[rateIndex];
    const double rate = rates[rateIndex];
    const Quadratic quad = makeQuadratic (shape, rate, taps);

    std::vector<Equality> base;
    for (const FixedTaps& f : fixedTaps)
        if (f.shape == shapeIndex && f.rate == rateIndex)
            for (size_t k = 0; k < f.taps.size(); ++k)
            {
                Equality e { std::vector<double> ((size_t) taps, 0.0), f.taps[k] };
                // A unit row pins this single tap to its value.
                e.row[k] = 1.0;
                base.push_back (e);
            }

    std::vector<ResponsePoint> points;
    for (const ResponsePoint& p : responsePoints)
        if (p.shape == shapeIndex && p.rate == rateIndex)
            points.push_back (p);

    // Each point's free choice: a sign for real points, a phase otherwise. Search all
    // combinations (at most three points here) and keep the smallest weighted noise.
    std::vector<int> choices;
    for (const ResponsePoint& p : points)
    {
        const double w = 2.0 * pi * p.hz / rate;
        // Shape1 at 44100 Hz has points at w = 0, pi / 2 and pi, giving 2 * 360 * 2 = 1440 solves.
        choices.push_back (std::abs (std::sin (w)) < 1e-12 ? 2 : phaseSteps);
    }
    std::vector<double> best;
    double bestValue = std::numeric_limits<double>::infinity();
    std::vector<int> pick (points.size(), 0);
    for (;;)
    {
        std::vector<Equality> eqs = base;
        for (size_t i = 0; i < points.size(); ++i)
        {
            const double w = 2.0 * pi * points[i].hz / rate;
            const double mag = std::pow (10.0, points[i].db / 20.0);
            // Only the level is prescribed, but the equalities are linear in h only once the phase
            // is fixed too.
            const double phase = choices[i] == 2 ? (pick[i] == 0 ? 0.0 : pi) : 2.0 * pi * pick[i] / choices[i];
            addResponseEqualities (eqs, taps, w, std::polar (mag, phase));
        }
        const std::vector<double> h = constrainedMinimum (quad, eqs);
        // Singular combinations are skipped; if none can be solved, the returned vector is empty.
        if (! h.empty())
        {
            const double v = quad.value (h);
            if (v < bestValue)
            {
                bestValue = v;
                best = h;
            }
        }
        // Advances pick like an odometer, carrying into the next point when one wraps. With no
        // points, i equals the size at once and the loop ends after one solve.
        size_t i = 0;
        for (; i < pick.size(); ++i)
        {
            if (++pick[i] < choices[i])
                break;
            pick[i] = 0;
        }
        if (i == pick.size())
            break;
    }
    return best;
}

double addedNoiseDb (const std::vector<double>& h)
{
    // By Parseval the mean of |N|^2 over frequency is 1 plus the sum of squared taps; the 1 is the
    // undelayed term. A single tap of 1 gives 3.01 dB.
    double sum = 1.0;
    for (double v : h)
        sum += v * v;
    return 10.0 * std::log10 (sum);
}

namespace
{
// Compares weighted noise power with and without shaping on the same grid, so the grid size
// cancels. Positive means the shaped noise is lower under that weighting.
template <typename WeightDb>
double reductionDb (const std::vector<double>& h, double rate, WeightDb weightDb)
{
    double shaped = 0.0, flatNoise = 0.0;
    for (int i = 0; i < gridPoints; ++i)
    {
        const double hz = (i + 0.5) * rate / 2.0 / gridPoints;
        const double w = std::pow (10.0, weightDb (hz) / 10.0);
        shaped += w * std::pow (10.0, responseDb (h, hz, rate) / 10.0);
        flatNoise += w;
    }
    return 10.0 * std::log10 (flatNoise / shaped);
}
} // namespace

double weightedReductionDb (const std::vector<double>& h, double rate)
{
    // The negated threshold weights the ear's most sensitive region highest. Unlike designWeight
    // it keeps the rise below 1 kHz, and the cap at 100 dB stops the fourth-power term from
    // driving ultrasonic weights to zero.
    const double tMin = thresholdDb (3300.0);
    return reductionDb (h, rate, [tMin] (double hz) { return -std::min (thresholdDb (hz) - tMin, 100.0); });
}

double aWeightedReductionDb (const std::vector<double>& h, double rate)
{
    return reductionDb (h, rate, aWeightingDb);
}
} // namespace noiseshape
