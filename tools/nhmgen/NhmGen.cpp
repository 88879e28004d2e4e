// Writes the panner's near-head filter table (products/panner/NhmTable.cpp).
//
//   sv7_nhmgen <out.cpp>           write the table
//   sv7_nhmgen --check <table.cpp> compare a table with what the generator makes
//
// Method. The model is the analytic solution for a point source near a rigid sphere
// (R. O. Duda and W. L. Martens, "Range dependence of the response of a spherical head
// model", J. Acoust. Soc. Am. 104 (5), 1998): H (r, theta, f), the pressure at a point of the
// sphere's surface relative to the free-field pressure the source would make at the sphere's
// centre, for a source at distance r whose direction is theta away from that point. The head
// radius is 0.109 m and the speed of sound 343 m/s; with them the model reproduces the
// table's given entries within about 0.1 dB. Each cell holds the ratio
// |H (r, theta, f)| / |H (1.5 m, theta, f)| (the correction relative to the 1.5 m the
// head-related filters are measured at) for the cell's distance and angle, fitted over 60
// log-spaced frequencies from 50 Hz to 18 kHz by the filter kind the cell uses, designed at
// 48 kHz exactly as the panner designs it:
//  - kind 2 (high shelf times gain) everywhere but below: the corner and the shelf by a grid
//    search refined by a pattern search, the gain as the mean dB difference (least squares in
//    dB);
//  - kind 1 (one-pole low-pass times gain) in the eight nearest rows at the angles facing away
//    from the ear, from 70 degrees at 0.13625 m to 160 degrees at 0.329717 m, the threshold
//    moving by equal steps rounded to the 5-degree grid; fitted the same way;
//  - kind 0, gain 1, in the 1.5 m row.
// The entries the product's description gives are then set to those values exactly.

#include "GenCommon.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using gencommon::Complex;
constexpr auto number = gencommon::floatLiteral;
using gencommon::pi;
constexpr double headRadius = 0.109;
constexpr double speedOfSound = 343.0;
constexpr double designRate = 48000.0;
constexpr int numDistances = 20;
constexpr int numAngles = 37;
constexpr int numFreqs = 60;

const double distances[numDistances] = { 0.13625, 0.154584, 0.175386, 0.198987, 0.225763, 0.256143, 0.290611,
                                          0.329717, 0.374085, 0.424423, 0.481536, 0.546333, 0.61985, 0.70326,
                                          0.797894, 0.905262, 1.02708, 1.16529, 1.32209, 1.5 };

struct Entry
{
    int kind;
    double gain, frequency, shelfDb;
};

/** The given entries: (distance index, angle index) -> entry. */
struct Given
{
    int row, column;
    Entry entry;
};
const Given givenEntries[] = {
    { 0, 0, { 2, 7.14118, 403.175, -3.79538 } },   { 0, 9, { 2, 1.42604, 1015.94, -4.77202 } },
    { 0, 18, { 1, 0.648709, 2560, 0 } },           { 0, 36, { 1, 0.418557, 4063.75, 0 } },
    { 6, 0, { 2, 1.74062, 320, -1.39318 } },       { 6, 18, { 2, 0.898612, 3225.4, -3.83962 } },
    { 6, 36, { 1, 0.673141, 12901.6, 0 } },        { 13, 0, { 2, 1.14461, 320, -0.368111 } },
    { 13, 18, { 2, 0.984675, 3225.4, -0.94799 } }, { 13, 36, { 2, 0.891847, 6450.8, -0.723515 } },
    { 19, 18, { 0, 1, 0, 0 } },
};

//==============================================================================
/** H (r, theta, f) of Duda and Martens' model for this head. */
Complex sphere (double r, double theta, double f)
{
    const auto s = gencommon::sphereSeries (r, theta, f, headRadius, speedOfSound);
    const Complex i (0.0, 1.0);
    return s.rho * std::exp (-i * s.mu) * s.sum / (i * s.mu);
}

//==============================================================================
// The panner's own designs at 48 kHz.

struct Coefs
{
    double b0, b1, b2, a1, a2;
};

Coefs highShelf (double f0, double gDb, double scale)
{
    const double q = 0.70710677;
    double w = 2.0 * pi * f0 / designRate;
    w = std::max (1e-4, std::min (3.141278494324434, w));
    const double L = std::pow (10.0, gDb / 20.0);
    const double m = std::tan ((w - pi / 2.0) / 2.0);
    const double t = std::fabs (L * L - L) <= 1e-6 ? 1.0 : std::pow ((L - 1.0) / (L * L - L), 0.25);
    const double s = 1.0 / std::max (q, 0.5);
    const double A = t * t + s * t + 1.0, C = t * t - s * t + 1.0, v = 2.0 * (1.0 - t * t);
    const double u = std::sqrt (L) * t, sn = s * u, F = u * u + 1.0, G = 2.0 * (1.0 - u * u);
    const double D = A + v * m + C * m * m;
    return { scale * ((sn + F) + G * m + (F - sn) * m * m) / D, scale * (4.0 * F * m + G * (1.0 + m * m)) / D,
             scale * ((sn + F) * m * m + G * m + (F - sn)) / D, (2.0 * m * (A + C) + v * (1.0 + m * m)) / D,
             (A * m * m + v * m + C) / D };
}

double onePole (double f)
{
    const double w = 2.0 * pi * f / designRate;
    const double b = 2.0 - std::cos (w);
    const double e = b * b - 1.0;
    return b - (e > 0.0 ? std::sqrt (e) : 0.0);
}

Coefs lowPass (double f, double scale)
{
    if (f >= designRate / 2.0)
        return { scale, 0, 0, 0, 0 };
    const double p = onePole (f);
    return { (1.0 - p) * scale, 0, 0, -p, 0 };
}

double magnitudeDb (const Coefs& c, double f)
{
    const Complex z = std::polar (1.0, -2.0 * pi * f / designRate);
    const Complex h = (c.b0 + c.b1 * z + c.b2 * z * z) / (1.0 + c.a1 * z + c.a2 * z * z);
    return 20.0 * std::log10 (std::abs (h));
}

//==============================================================================
std::vector<double> frequencies()
{
    std::vector<double> f (numFreqs);
    for (int k = 0; k < numFreqs; ++k)
        f[(size_t) k] = 50.0 * std::pow (18000.0 / 50.0, (double) k / (numFreqs - 1));
    return f;
}

/** Fits kind (1 or 2) to the target in dB: returns the entry and its rms error. */
Entry fit (int kind, const std::vector<double>& f, const std::vector<double>& target, double& rms)
{
    auto evaluate = [&] (double logF0, double g, double& gainDb) {
        const double f0 = std::exp (logF0);
        const Coefs c = kind == 2 ? highShelf (f0, g, 1.0) : lowPass (f0, 1.0);
        std::vector<double> shape (f.size());
        double mean = 0.0;
        for (size_t k = 0; k < f.size(); ++k)
        {
            shape[k] = magnitudeDb (c, f[k]);
            mean += target[k] - shape[k];
        }
        gainDb = mean / (double) f.size();
        double e = 0.0;
        for (size_t k = 0; k < f.size(); ++k)
        {
            const double d = target[k] - shape[k] - gainDb;
            e += d * d;
        }
        return std::sqrt (e / (double) f.size());
    };

    const double lo = std::log (kind == 2 ? 100.0 : 200.0), hi = std::log (kind == 2 ? 16000.0 : 23000.0);
    double bestF = lo, bestG = 0.0, bestE = 1e300, gainDb = 0.0;
    for (int i = 0; i <= 60; ++i)
    {
        const double lf = lo + (hi - lo) * i / 60.0;
        for (int j = 0; j <= (kind == 2 ? 96 : 0); ++j)
        {
            const double g = kind == 2 ? -24.0 + 0.5 * j : 0.0;
            const double e = evaluate (lf, g, gainDb);
            if (e < bestE)
            {
                bestE = e;
                bestF = lf;
                bestG = g;
            }
        }
    }
    // Pattern search around the best grid point.
    double stepF = (hi - lo) / 60.0, stepG = 0.5;
    while (stepF > 1e-7)
    {
        bool improved = false;
        for (const auto& [df, dg] : { std::make_pair (stepF, 0.0), std::make_pair (-stepF, 0.0), std::make_pair (0.0, stepG),
                                      std::make_pair (0.0, -stepG) })
        {
            if (kind != 2 && dg != 0.0)
                continue;
            const double lf = std::max (lo, std::min (hi, bestF + df));
            const double e = evaluate (lf, bestG + dg, gainDb);
            if (e < bestE)
            {
                bestE = e;
                bestF = lf;
                bestG += dg;
                improved = true;
            }
        }
        if (! improved)
        {
            stepF *= 0.5;
            stepG *= 0.5;
        }
    }
    evaluate (bestF, bestG, gainDb);
    rms = bestE;
    return { kind, std::pow (10.0, gainDb / 20.0), std::exp (bestF), kind == 2 ? bestG : 0.0 };
}

int lowPassFromAngle (int row)
{
    // 70 degrees at the nearest row, 160 at the eighth, equal steps on the 5-degree grid.
    return 70 + 5 * (int) std::lround ((160.0 - 70.0) * row / 7.0 / 5.0);
}

std::vector<Entry> buildTable (double& worstRms)
{
    const auto f = frequencies();
    std::vector<Entry> table ((size_t) numDistances * numAngles);
    worstRms = 0.0;
    for (int row = 0; row < numDistances; ++row)
        for (int col = 0; col < numAngles; ++col)
        {
            Entry& e = table[(size_t) (row * numAngles + col)];
            if (row == numDistances - 1)
            {
                e = { 0, 1.0, 0.0, 0.0 };
                continue;
            }
            const double theta = col * 5.0 * pi / 180.0;
            std::vector<double> target (f.size());
            for (size_t k = 0; k < f.size(); ++k)
                target[k] = 20.0 * std::log10 (std::abs (sphere (distances[row], theta, f[k])) / std::abs (sphere (1.5, theta, f[k])));
            const int kind = row < 8 && col * 5 >= lowPassFromAngle (row) ? 1 : 2;
            double rms = 0.0;
            e = fit (kind, f, target, rms);
            worstRms = std::max (worstRms, rms);
        }
    for (const auto& g : givenEntries)
        table[(size_t) (g.row * numAngles + g.column)] = g.entry;
    return table;
}

std::string render (const std::vector<Entry>& table)
{
    std::string out = R"(// Generated by tools/nhmgen (sv7_nhmgen); do not edit. Re-run the generator to change it.
//
// The near-head correction per distance (rows) and angle between the source direction and the
// ear axis (columns, 0 to 180 degrees in steps of 5): {kind, gain, frequency in Hz, shelf in dB}
// fitted to a rigid-sphere head model (the method is described at the top of
// tools/nhmgen/NhmGen.cpp).

#include "NhmFilter.h"

const float nhmDistances[nhmNumDistances] = {
)";
    for (int i = 0; i < numDistances; ++i)
        out += std::string (i % 5 == 0 ? "    " : " ") + number (distances[i]) + "," + (i % 5 == 4 ? "\n" : "");
    out += "};\n\nconst NhmEntry nhmTable[nhmNumDistances][nhmNumAngles] = {\n";
    for (int row = 0; row < numDistances; ++row)
    {
        out += "    { // " + number (distances[row]) + " m\n";
        for (int col = 0; col < numAngles; ++col)
        {
            const Entry& e = table[(size_t) (row * numAngles + col)];
            out += "        { " + std::to_string (e.kind) + ", " + number (e.gain) + ", " + number (e.frequency) + ", "
                   + number (e.shelfDb) + " },\n";
        }
        out += "    },\n";
    }
    out += "};\n";
    return out;
}
} // namespace

int main (int argc, char** argv)
{
    return gencommon::fittedTableMain (argc, argv, "usage: sv7_nhmgen [--check] <NhmTable.cpp>",
                                       [] (double& worst) { return render (buildTable (worst)); });
}
