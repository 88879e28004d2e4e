// Writes the crosstalk canceller's design table (products/panner/CrosstalkDesigns.cpp).
//
//   sv7_xtalkgen <out.cpp>           write the table
//   sv7_xtalkgen --check <table.cpp> compare a file with what the generator makes
//   sv7_xtalkgen --report            print how close the designs come to the given ones
//
// Method. The canceller subtracts from each output the other output through
// K (z) = g z^-d HP (z) S2 (z) S3 (z); it cancels the crosstalk when K equals, in magnitude and
// phase, the ratio of the far-ear to the near-ear response of a loudspeaker at the design
// angle. That ratio comes from the analytic rigid-sphere head (R. O. Duda and W. L. Martens,
// "Range dependence of the response of a spherical head model", J. Acoust. Soc. Am. 104 (5),
// 1998): head radius 0.085 m, speed of sound 343 m/s, loudspeakers 1.5 m away, ears at
// +-90 degrees. The delay d (rounded to whole samples, as the canceller runs it), the gain g and
// the high-pass section HP = (1 - z^-1) / (1 + a1 z^-1) are given per rate and angle; the two
// further sections S2 and S3 (each b0 = a0 = 1) are fitted to
//   T (f) e^(j w d) / (g HP (f))
// over 60 log-spaced frequencies from 150 Hz to min (12 kHz, 0.42 of the rate): first by
// linearised complex least squares on the fourth-order numerator and denominator (Levy's
// equation error, refined by Steiglitz-McBride iterations), split into a resonant section 2 (the
// complex pole pair of largest radius with its nearest zeros) and section 3; where that fit
// leaves the unit circle or the loop is not usable, in the shape of the given designs (section 2
// a complex zero pair and pole pair, section 3 two real zeros and two real poles, eight radii
// and angles found by a pattern search on the relative complex error, ten more frequencies up to
// 0.47 of the rate at a tenth of the weight), starting from the given 48 kHz designs moved to
// the rate (same analogue frequencies and time constants). The target carries a regularisation
// R (f) = beta0 (jf / fL) / (1 + jf / fL) / (1 + jf / fH), fitted once to the designs given in
// full, that keeps the cross path a little below the full crosstalk. A design is kept only
// when its poles stay inside 0.999, its cross-path gain below 0.9 at every frequency and the
// canceller's impulse response dies away; otherwise the regularisation is lowered in steps of
// 15 %. The three designs given in full are kept exactly.

#include "GenCommon.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using gencommon::Complex;
constexpr auto number = gencommon::floatLiteral;
using gencommon::pi;
constexpr double headRadius = 0.085;
constexpr double speedOfSound = 343.0;
constexpr double speakerDistance = 1.5;
constexpr double earAngle = 90.0;
constexpr int numRates = 11;
constexpr int numAngles = 4;

const int rates[numRates] = { 8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000 };
const int angles[numAngles] = { 10, 20, 30, 40 };
const double hpA1[numRates] = { -0.8549112, -0.8923851, -0.9245026, -0.9446177, -0.961496, -0.9719089,
                                -0.9741613, -0.9858537, -0.9869955, -0.9929016, -0.9934764 };
const double delays[numRates][numAngles] = {
    { 0.68, 1.346, 2.052, 2.73 },     { 0.872, 1.754, 2.657, 3.543 },   { 1.292, 2.556, 3.839, 5.153 },
    { 1.744, 3.509, 5.314, 7.085 },   { 2.53, 5.092, 7.712, 10.283 },   { 3.487, 7.018, 10.628, 14.171 },
    { 3.876, 7.847, 11.885, 15.908 }, { 6.974, 14.036, 21.256, 28.342 }, { 7.591, 15.277, 23.136, 30.848 },
    { 15.151, 29.055, 43.003, 55.568 }, { 16.705, 31.88, 47.103, 60.843 },
};
const double gains[numRates][numAngles] = {
    { 0.6807578, 0.5323386, 0.4577661, 0.3694607 },     { 0.6184554, 0.4414913, 0.3709878, 0.3028536 },
    { 0.6708298, 0.4763678, 0.3478287, 0.2646561 },     { 0.5951288, 0.3982207, 0.2925768, 0.2233691 },
    { 0.4606244, 0.3090348, 0.2155135, 0.1601964 },     { 0.3263034, 0.2189916, 0.1576599, 0.119508 },
    { 0.2996674, 0.2017706, 0.1465112, 0.1108273 },     { 0.1406173, 0.08543905, 0.06708764, 0.06264063 },
    { 0.1401267, 0.07858825, 0.04911194, 0.05706508 },  { 0.06573371, 0.04157716, 0.03171363, 0.03397682 },
    { 0.06826248, 0.02991657, 0.02914652, 0.02035915 },
};

struct Sections
{
    double s2[4]; // b1, b2, a1, a2
    double s3[4];
};

struct GivenDesign
{
    int rate, angle;
    Sections sections;
};
const GivenDesign givenDesigns[] = {
    { 44100, 30, { { -1.898867, 0.925927, -1.887326, 0.9182593 }, { -0.7932962, -0.05574364, -1.524081, 0.5510414 } } },
    { 48000, 10, { { -1.907296, 0.9434555, -1.914755, 0.9502022 }, { -0.4780426, -0.4309303, -1.215067, 0.2509823 } } },
    { 48000, 30, { { -1.926303, 0.941722, -1.897547, 0.915086 }, { -0.7752734, -0.04128756, -1.546453, 0.5773315 } } },
};

//==============================================================================
Complex sphere (double r, double theta, double f)
{
    const auto s = gencommon::sphereSeries (r, theta, f, headRadius, speedOfSound);
    const Complex i (0.0, 1.0);
    // D&M's H without their e^(-j mu) reference, so the ratio of two ears carries the
    // interaural delay; conjugated into the e^(-j w t) convention of the z-domain filters.
    return std::conj (s.rho * s.sum / (i * s.mu));
}

/** The regularisation that keeps the canceller's loop gain below the full crosstalk where
    cancelling is least reliable: beta0 (jf / fL) / (1 + jf / fL) / (1 + jf / fH). Its three
    numbers are fitted once to the designs given in full (calibrate). */
struct Regularisation
{
    double beta0 = 1.0, fL = 1.0, fH = 1e9;
    Complex at (double f) const
    {
        const Complex jl (0.0, f / fL), jh (0.0, f / fH);
        return beta0 * jl / (1.0 + jl) / (1.0 + jh);
    }
};
Regularisation regularisation;
double extraRegularisation = 1.0; // lowered for a design whose loop would not be stable

/** Far-ear over near-ear response of a loudspeaker at angle degrees. */
Complex crosstalkRatio (int angle, double f)
{
    const double nearTheta = (earAngle - angle) * pi / 180.0, farTheta = (earAngle + angle) * pi / 180.0;
    return sphere (speakerDistance, farTheta, f) / sphere (speakerDistance, nearTheta, f);
}

//==============================================================================
// The fit

struct Target
{
    std::vector<Complex> zInv; // e^(-jw) per frequency
    std::vector<Complex> g;    // what S2 S3 should be
    std::vector<double> w;     // weights
};

/** Sections 2 and 3 in the shape of the designs given in full: section 2 a pair of complex
    zeros and a pair of complex poles (a resonance), section 3 two real zeros and two real
    poles (a shelf). Eight numbers: the radius and angle of section 2's zeros and poles, then
    section 3's zeros and poles. */
struct Shape
{
    double v[8];
};

Complex sectionsResponse (const Sections& s, Complex zInv)
{
    auto sec = [zInv] (const double* c) {
        return (1.0 + c[0] * zInv + c[1] * zInv * zInv) / (1.0 + c[2] * zInv + c[3] * zInv * zInv);
    };
    return sec (s.s2) * sec (s.s3);
}

Target makeTarget (int rateIndex, int angleIndex)
{
    const double rate = rates[rateIndex];
    const int angle = angles[angleIndex];
    const double d = std::trunc (delays[rateIndex][angleIndex] + 0.5);
    const double top = std::min (12000.0, 0.42 * rate), edge = 0.47 * rate;
    Target t;
    const int count = 60, beyond = 10;
    for (int k = 0; k < count + beyond; ++k)
    {
        const double f = k < count ? 150.0 * std::pow (top / 150.0, (double) k / (count - 1))
                                   : top + (edge - top) * (k - count + 1) / beyond;
        const double w = 2.0 * pi * f / rate;
        const Complex zInv = std::polar (1.0, -w);
        const Complex hp = (1.0 - zInv) / (1.0 + hpA1[rateIndex] * zInv);
        const Complex delay = std::polar (1.0, -w * d);
        t.zInv.push_back (zInv);
        t.g.push_back (extraRegularisation * regularisation.at (f) * crosstalkRatio (angle, f)
                       / (gains[rateIndex][angleIndex] * hp * delay));
        t.w.push_back (k < count ? 1.0 : 0.1);
    }
    return t;
}

//==============================================================================
// Equation-error fit of a fourth-order B / A (both monic), refined by Steiglitz-McBride

Complex evalPoly (const double* p, int order, Complex zInv)
{
    Complex v = 0.0, power = 1.0;
    for (int i = 0; i <= order; ++i)
    {
        v += p[i] * power;
        power *= zInv;
    }
    return v;
}

/** Roots in z of z^4 + p1 z^3 + ... + p4 (p[0] = 1), by Durand-Kerner. */
std::array<Complex, 4> roots4 (const double* p)
{
    std::array<Complex, 4> r;
    const Complex seed (0.4, 0.9);
    for (int i = 0; i < 4; ++i)
        r[(size_t) i] = std::pow (seed, i);
    for (int iter = 0; iter < 2000; ++iter)
    {
        double change = 0.0;
        for (int i = 0; i < 4; ++i)
        {
            Complex num = 1.0;
            for (int k = 1; k <= 4; ++k)
                num = num * r[(size_t) i] + p[k];
            Complex den = 1.0;
            for (int j = 0; j < 4; ++j)
                if (j != i)
                    den *= r[(size_t) i] - r[(size_t) j];
            const Complex step = num / den;
            r[(size_t) i] -= step;
            change = std::max (change, std::abs (step));
        }
        if (change < 1e-15)
            break;
    }
    return r;
}

/** Monic quartic from its roots. */
void fromRoots (const std::array<Complex, 4>& r, double* p)
{
    Complex c[5] = { 1.0, 0.0, 0.0, 0.0, 0.0 };
    for (const Complex& root : r)
        for (int k = 4; k >= 1; --k)
            c[k] -= root * c[k - 1];
    for (int k = 0; k <= 4; ++k)
        p[k] = c[k].real();
}

/** Solves the least-squares system M x = y (rows x 8) by Householder QR. */
std::vector<double> leastSquares (std::vector<std::array<double, 8>> m, std::vector<double> y)
{
    const size_t rows = m.size();
    for (size_t col = 0; col < 8; ++col)
    {
        double norm = 0.0;
        for (size_t r = col; r < rows; ++r)
            norm += m[r][col] * m[r][col];
        norm = std::sqrt (norm);
        if (norm == 0.0)
            continue;
        const double alpha = m[col][col] > 0.0 ? -norm : norm;
        std::vector<double> v (rows, 0.0);
        for (size_t r = col; r < rows; ++r)
            v[r] = m[r][col];
        v[col] -= alpha;
        double vv = 0.0;
        for (size_t r = col; r < rows; ++r)
            vv += v[r] * v[r];
        if (vv == 0.0)
            continue;
        for (size_t c = col; c < 8; ++c)
        {
            double dot = 0.0;
            for (size_t r = col; r < rows; ++r)
                dot += v[r] * m[r][c];
            for (size_t r = col; r < rows; ++r)
                m[r][c] -= 2.0 * dot / vv * v[r];
        }
        double dot = 0.0;
        for (size_t r = col; r < rows; ++r)
            dot += v[r] * y[r];
        for (size_t r = col; r < rows; ++r)
            y[r] -= 2.0 * dot / vv * v[r];
    }
    std::vector<double> x (8, 0.0);
    for (int c = 7; c >= 0; --c)
    {
        double sum = y[(size_t) c];
        for (int k = c + 1; k < 8; ++k)
            sum -= m[(size_t) c][(size_t) k] * x[(size_t) k];
        x[(size_t) c] = m[(size_t) c][(size_t) c] != 0.0 ? sum / m[(size_t) c][(size_t) c] : 0.0;
    }
    return x;
}

/** Levy's equation error weighted by 1 / |A| of the previous pass (Steiglitz-McBride), over the
    in-band points of the target; poles that leave the unit circle are brought back inside
    between passes. False when the last pass still needed that. */
bool fitFourthOrder (const Target& t, double* b, double* a)
{
    double aPrev[5] = { 1, 0, 0, 0, 0 };
    for (int iter = 0; iter < 30; ++iter)
    {
        std::vector<std::array<double, 8>> m;
        std::vector<double> y;
        for (size_t k = 0; k < t.g.size(); ++k)
        {
            if (t.w[k] < 1.0)
                continue;
            const double weight = 1.0 / std::abs (evalPoly (aPrev, 4, t.zInv[k]));
            Complex row[8];
            Complex power = t.zInv[k];
            for (int i = 0; i < 4; ++i)
            {
                row[i] = power;
                row[4 + i] = -t.g[k] * power;
                power *= t.zInv[k];
            }
            const Complex rhs = t.g[k] - 1.0;
            std::array<double, 8> re {}, im {};
            for (int i = 0; i < 8; ++i)
            {
                re[(size_t) i] = weight * row[i].real();
                im[(size_t) i] = weight * row[i].imag();
            }
            m.push_back (re);
            y.push_back (weight * rhs.real());
            m.push_back (im);
            y.push_back (weight * rhs.imag());
        }
        const auto x = leastSquares (m, y);
        b[0] = a[0] = 1.0;
        for (int i = 0; i < 4; ++i)
        {
            b[i + 1] = x[(size_t) i];
            a[i + 1] = x[(size_t) (4 + i)];
        }
        auto poles = roots4 (a);
        bool moved = false;
        for (Complex& p : poles)
            if (std::abs (p) >= 0.999)
            {
                p = std::polar (std::min (0.995, 1.0 / std::abs (p)), std::arg (p));
                moved = true;
            }
        if (moved)
            fromRoots (poles, a);
        std::copy (a, a + 5, aPrev);
        if (moved && iter == 29)
            return false;
    }
    return true;
}

/** Splits B / A into sections: the complex pole pair of largest radius with the zero pair
    nearest to it forms section 2, the rest section 3. False when the roots do not pair up
    into real sections. */
bool split (const double* b, const double* a, Sections& s)
{
    auto poles = roots4 (a);
    auto zeros = roots4 (b);
    std::sort (poles.begin(), poles.end(), [] (Complex x, Complex y) {
        const bool cx = std::fabs (x.imag()) > 1e-9, cy = std::fabs (y.imag()) > 1e-9;
        if (cx != cy)
            return cx;
        return std::abs (x) > std::abs (y);
    });
    auto takePair = [] (std::array<Complex, 4>& r, int start) {
        int best = start + 1;
        for (int j = start + 1; j < 4; ++j)
            if (std::abs (r[(size_t) j] - std::conj (r[(size_t) start])) < std::abs (r[(size_t) best] - std::conj (r[(size_t) start])))
                best = j;
        std::swap (r[(size_t) start + 1], r[(size_t) best]);
    };
    takePair (poles, 0);
    std::sort (zeros.begin(), zeros.end(), [&] (Complex x, Complex y) { return std::abs (x - poles[0]) < std::abs (y - poles[0]); });
    takePair (zeros, 0);
    auto quad = [] (Complex r1, Complex r2, double& c1, double& c2) {
        c1 = -(r1 + r2).real();
        c2 = (r1 * r2).real();
        return std::fabs ((r1 + r2).imag()) < 1e-6 && std::fabs ((r1 * r2).imag()) < 1e-6;
    };
    return quad (zeros[0], zeros[1], s.s2[0], s.s2[1]) && quad (poles[0], poles[1], s.s2[2], s.s2[3])
           && quad (zeros[2], zeros[3], s.s3[0], s.s3[1]) && quad (poles[2], poles[3], s.s3[2], s.s3[3]);
}

Sections toSections (const Shape& p)
{
    Sections s {};
    s.s2[0] = -2.0 * p.v[0] * std::cos (p.v[1]);
    s.s2[1] = p.v[0] * p.v[0];
    s.s2[2] = -2.0 * p.v[2] * std::cos (p.v[3]);
    s.s2[3] = p.v[2] * p.v[2];
    s.s3[0] = -(p.v[4] + p.v[5]);
    s.s3[1] = p.v[4] * p.v[5];
    s.s3[2] = -(p.v[6] + p.v[7]);
    s.s3[3] = p.v[6] * p.v[7];
    return s;
}

/** The starting point at rate r: the given design for the same angle group at 48 kHz, moved to
    rate r so that its poles and zeros keep their analogue frequencies and time constants. */
Shape initialShape (int r, int a)
{
    // 48 kHz, 10 degrees: zeros 0.9713 at 0.0722 rad, poles 0.9748 at 0.0708 rad; real zeros
    // 0.934 and -0.4562, real poles 0.9052 and 0.2773. 30 degrees: 0.9704 at 0.1224 rad,
    // 0.9566 at 0.1280 rad; 0.8249 and -0.0501; 0.9163 and 0.6301. (Roots of the given pairs.)
    const double ten[8] = { 0.9713, 0.0722, 0.9748, 0.0708, 0.934, -0.4562, 0.9052, 0.2773 };
    const double thirty[8] = { 0.9704, 0.1224, 0.9566, 0.1280, 0.8249, -0.0501, 0.9163, 0.6301 };
    const double* from = a == 0 ? ten : thirty;
    const double ratio = 48000.0 / rates[r];
    Shape p;
    for (int i = 0; i < 8; ++i)
    {
        const bool angleValue = i == 1 || i == 3;
        if (angleValue)
            p.v[i] = std::min (from[i] * ratio, 2.8);
        else
            p.v[i] = (from[i] < 0.0 ? -1.0 : 1.0) * std::pow (std::fabs (from[i]), ratio);
    }
    return p;
}

double fitError (const Target& t, const Shape& p)
{
    const Sections s = toSections (p);
    double e = 0.0;
    for (size_t k = 0; k < t.g.size(); ++k)
        e += t.w[k] * std::norm ((sectionsResponse (s, t.zInv[k]) - t.g[k]) / t.g[k]);
    return e;
}

/** Relative complex least squares over the eight numbers by a pattern search from the
    starting point, radii kept below 0.995 and real roots within +-0.995. */
Shape fitShape (const Target& t, Shape p)
{
    const double lower[8] = { 0.0, 0.0, 0.0, 0.0, -0.995, -0.995, -0.995, -0.995 };
    const double upper[8] = { 0.995, pi, 0.995, pi, 0.995, 0.995, 0.995, 0.995 };
    double best = fitError (t, p);
    double step = 0.05;
    while (step > 1e-7)
    {
        bool improved = false;
        for (int i = 0; i < 8; ++i)
            for (double sign : { 1.0, -1.0 })
            {
                Shape q = p;
                q.v[i] = std::max (lower[i], std::min (upper[i], q.v[i] + sign * step));
                const double e = fitError (t, q);
                if (e < best)
                {
                    best = e;
                    p = q;
                    improved = true;
                }
            }
        if (! improved)
            step *= 0.5;
    }
    return p;
}


/** The whole cross path g z^-d HP S2 S3 at w. */
Complex crossPath (int r, int a, const Sections& s, double w)
{
    const Complex zInv = std::polar (1.0, -w);
    const Complex hp = (1.0 - zInv) / (1.0 + hpA1[r] * zInv);
    return gains[r][a] * hp * sectionsResponse (s, zInv) * std::polar (1.0, -w * std::trunc (delays[r][a] + 0.5));
}

/** A design is usable when its poles lie well inside the unit circle, its loop gain stays
    below 0.9 at every frequency (so the two-channel recursion cannot build up), and the
    canceller's impulse response, run as the product runs it, dies away. */
bool usable (int r, int a, const Sections& s)
{
    for (const double* c : { s.s2, s.s3 })
    {
        const double disc = c[2] * c[2] - 4.0 * c[3];
        const double radius = disc < 0.0 ? std::sqrt (c[3]) : std::max (std::fabs ((-c[2] + std::sqrt (disc)) / 2.0), std::fabs ((-c[2] - std::sqrt (disc)) / 2.0));
        if (! std::isfinite (radius) || radius >= 0.999)
            return false;
    }
    for (int k = 0; k <= 1024; ++k)
        if (std::abs (crossPath (r, a, s, pi * k / 1024.0)) >= 0.9)
            return false;

    // The recursion in single precision, as the canceller runs it.
    const int d = (int) std::trunc (delays[r][a] + 0.5);
    const float num[6] = { -1.0f, 0.0f, (float) s.s2[0], (float) s.s2[1], (float) s.s3[0], (float) s.s3[1] };
    const float den[6] = { (float) hpA1[r], 0.0f, (float) s.s2[2], (float) s.s2[3], (float) s.s3[2], (float) s.s3[3] };
    double stateA[6] = {}, stateB[6] = {};
    auto cascade = [&] (double* st, float x) {
        double v = x;
        for (int i = 0; i < 3; ++i)
        {
            const double w = v - den[2 * i + 1] * st[2 * i] - den[2 * i] * st[2 * i + 1];
            v = num[2 * i + 1] * st[2 * i] + num[2 * i] * st[2 * i + 1] + w;
            st[2 * i] = st[2 * i + 1];
            st[2 * i + 1] = w;
        }
        return (float) (gains[r][a] * v);
    };
    std::vector<float> ringA (64, 0.0f), ringB (64, 0.0f);
    double total = 0.0, tail = 0.0;
    const int n = 1 << 16;
    for (int i = 0; i < n; ++i)
    {
        const float l = (i == 0 ? 1.0f : 0.0f) - ringB[(size_t) ((i - d) & 63)];
        const float rr = -ringA[(size_t) ((i - d) & 63)];
        ringA[(size_t) (i & 63)] = cascade (stateA, l);
        ringB[(size_t) (i & 63)] = cascade (stateB, rr);
        const double e = (double) l * l + (double) rr * rr;
        if (! std::isfinite (e))
            return false;
        total += e;
        if (i >= 3 * n / 4)
            tail += e;
    }
    return tail < 1e-14 * total;
}

/** The fitted sections; where the loop would not be usable the regularisation is lowered in
    steps of 15 %, and as a last resort sections 2 and 3 pass everything. */
Sections design (int r, int a)
{
    for (int step = 0; step < 10; ++step)
    {
        extraRegularisation = std::pow (0.85, step);
        const Target t = makeTarget (r, a);
        extraRegularisation = 1.0;
        double b[5], den[5];
        Sections s {};
        if (fitFourthOrder (t, b, den) && split (b, den, s) && usable (r, a, s))
            return s;
        s = toSections (fitShape (t, initialShape (r, a)));
        if (usable (r, a, s))
            return s;
    }
    return Sections {};
}

const Sections* given (int rate, int angle)
{
    for (const auto& g : givenDesigns)
        if (g.rate == rate && g.angle == angle)
            return &g.sections;
    return nullptr;
}

/** Fits the regularisation to the designs given in full: the relative complex error of the
    target g z^-d HP R T against each given design's whole cross path, summed over 150 Hz to
    12 kHz, minimised over a grid of beta0, fL and fH. */
void calibrate()
{
    double best = 1e300;
    Regularisation bestR;
    for (double beta0 = 0.5; beta0 <= 1.0001; beta0 += 0.02)
        for (double fL = 20.0; fL <= 400.0; fL *= 1.1)
            for (double fH = 2000.0; fH <= 40000.0; fH *= 1.1)
            {
                const Regularisation r { beta0, fL, fH };
                double e = 0.0;
                for (const auto& g : givenDesigns)
                {
                    int ri = 0, ai = 0;
                    while (rates[ri] != g.rate)
                        ++ri;
                    while (angles[ai] != g.angle)
                        ++ai;
                    const double d = std::trunc (delays[ri][ai] + 0.5);
                    for (int k = 0; k < 40; ++k)
                    {
                        const double f = 150.0 * std::pow (12000.0 / 150.0, k / 39.0);
                        const double w = 2.0 * pi * f / g.rate;
                        const Complex zInv = std::polar (1.0, -w);
                        const Complex hp = (1.0 - zInv) / (1.0 + hpA1[ri] * zInv);
                        const Complex given = gains[ri][ai] * hp * sectionsResponse (g.sections, zInv);
                        const Complex target = r.at (f) * crosstalkRatio (g.angle, f) * std::polar (1.0, w * d);
                        e += std::norm ((target - given) / given);
                    }
                }
                if (e < best)
                {
                    best = e;
                    bestR = r;
                }
            }
    regularisation = bestR;
}

std::string render()
{
    std::string out = R"(// Generated by tools/xtalkgen (sv7_xtalkgen); do not edit. Re-run the generator to change it.
//
// The crosstalk canceller's designs ("KL_warp4_hp"): per rate and loudspeaker angle the cross
// delay, the gain and three second-order sections {b1, b2, a1, a2} (b0 = a0 = 1): the given
// high-pass, then two sections fitted to a spherical-head model of the far-ear path (the method
// is described at the top of tools/xtalkgen/XtalkGen.cpp).

#include "CrosstalkCanceller.h"

const CrosstalkDesignTable crosstalkDesigns = {
    "KL_warp4_hp",
    { 8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000 },
    { 10, 20, 30, 40 },
    {
)";
    for (int r = 0; r < numRates; ++r)
    {
        out += "        { 4, 6, 0, { // " + std::to_string (rates[r]) + " Hz\n";
        for (int a = 0; a < numAngles; ++a)
        {
            const Sections* g = given (rates[r], angles[a]);
            const Sections s = g != nullptr ? *g : design (r, a);
            out += "            { " + number (delays[r][a]) + ", " + number (gains[r][a]) + ", { -1.0f, 0.0f, "
                   + number (s.s2[0]) + ", " + number (s.s2[1]) + ", " + number (s.s3[0]) + ", " + number (s.s3[1])
                   + " }, { " + number (hpA1[r]) + ", 0.0f, " + number (s.s2[2]) + ", " + number (s.s2[3]) + ", "
                   + number (s.s3[2]) + ", " + number (s.s3[3]) + " }, {} }, // " + std::to_string (angles[a]) + " deg\n";
        }
        out += "        } },\n";
    }
    out += "    },\n};\n";
    return out;
}

void report()
{
    std::printf ("regularisation: beta0 %.2f, fL %.1f Hz, fH %.0f Hz\n", regularisation.beta0, regularisation.fL, regularisation.fH);
    for (const auto& g : givenDesigns)
    {
        int r = 0, a = 0;
        while (rates[r] != g.rate)
            ++r;
        while (angles[a] != g.angle)
            ++a;
        const Sections mine = design (r, a);
        const Target t = makeTarget (r, a);
        double worstDb = 0.0, worstDeg = 0.0, worstCoef = 0.0;
        for (size_t k = 0; k < t.zInv.size(); ++k)
        {
            const Complex hm = sectionsResponse (mine, t.zInv[k]), hg = sectionsResponse (g.sections, t.zInv[k]);
            worstDb = std::max (worstDb, std::fabs (20.0 * std::log10 (std::abs (hm) / std::abs (hg))));
            worstDeg = std::max (worstDeg, std::fabs (std::arg (hm / hg)) * 180.0 / pi);
        }
        for (int i = 0; i < 4; ++i)
            worstCoef = std::max ({ worstCoef, std::fabs (mine.s2[i] - g.sections.s2[i]), std::fabs (mine.s3[i] - g.sections.s3[i]) });
        std::printf ("%d Hz %d deg: generated s2 {%.6f, %.6f | %.6f, %.6f} s3 {%.6f, %.6f | %.6f, %.6f}\n", g.rate, g.angle,
                     mine.s2[0], mine.s2[1], mine.s2[2], mine.s2[3], mine.s3[0], mine.s3[1], mine.s3[2], mine.s3[3]);
        std::printf ("    largest coefficient difference %.4f; response of sections 2 and 3 within %.2f dB and %.1f degrees "
                     "of the given ones over the fitted band\n",
                     worstCoef, worstDb, worstDeg);
    }
}
} // namespace

int main (int argc, char** argv)
{
    calibrate();
    if (argc == 2 && std::strcmp (argv[1], "--report") == 0)
    {
        report();
        return 0;
    }
    gencommon::Args args;
    if (! gencommon::parseArgs (argc, argv, "usage: sv7_xtalkgen [--check] <CrosstalkDesigns.cpp> | --report", args))
        return 2;
    return gencommon::writeOrCheck (args, render());
}
