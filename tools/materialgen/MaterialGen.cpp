// Writes the panner's wall-material filter designs (products/panner/WallMaterials.cpp).
//
//   sv7_materialgen <out.cpp>           write the designs
//   sv7_materialgen --check <table.cpp> compare a file with what the generator makes
//
// Method. A wall reflects the pressure amplitude |R (f)| = sqrt (1 - alpha (f)), alpha being
// the material's random-incidence absorption coefficient. Octave-band coefficients (125 Hz to
// 4 kHz) of the nineteen materials come from the public tables of absorption coefficients of
// building materials and furnishings (rows named below, by source):
//  [B] R. F. Barron, Industrial Noise Control and Acoustics, Marcel Dekker 2003, Appendix D,
//      "Surface absorption coefficients for various materials";
//  [S] E. Sengpiel, "Absorption coefficients alpha of building materials and finishes",
//      sengpielaudio.com (after the classic tables of general building materials and
//      furnishings);
//  [H] C. R. Nave, HyperPhysics, Georgia State University, "Sound absorption coefficients of
//      common materials".
// Between the bands alpha is interpolated linearly over log frequency; below 125 Hz and above
// 4 kHz it holds the end values. For every design rate (22050, 32000, 44100, 48000, 88200 and
// 96000 Hz) two second-order sections, a low shelf (Q 0.707) and a high shelf or a peaking
// filter (Q 0.4 .. 2, whichever fits better), from the audio-EQ cookbook formulas
// (R. Bristow-Johnson), are fitted to |R (f)| in dB over 48 log-spaced frequencies from 50 Hz
// to min (16 kHz, 0.45 of the rate) by a grid and pattern search (least squares in dB, the
// overall level free). Each section is divided by its b0 (the
// panner's sections have b0 = a0 = 1), and the broadband gain is the one given for 44.1 and
// 48 kHz, elsewhere the fitted level times both b0. "Perfect reflector" passes everything at
// gain 1. The designs given for 48 kHz are then set to those values exactly.

#include "GenCommon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr auto number = gencommon::floatLiteral;
using gencommon::pi;
constexpr int numMaterials = 19;
constexpr int numRates = 6;
constexpr int numFreqs = 48;
const int rates[numRates] = { 22050, 32000, 44100, 48000, 88200, 96000 };

struct Material
{
    const char* name;
    double alpha[6]; // 125, 250, 500, 1000, 2000, 4000 Hz
    double gain44, gain48;
    const char* source;
};

const Material materials[numMaterials] = {
    { "Perfect reflector", { 0, 0, 0, 0, 0, 0 }, 1.0, 1.0, "-" },
    { "Poured concrete", { 0.01, 0.01, 0.02, 0.02, 0.02, 0.03 }, 0.971123, 0.971031, "[B] poured concrete, unpainted" },
    { "Plaster on brick", { 0.013, 0.015, 0.02, 0.03, 0.04, 0.05 }, 0.942019, 0.941446, "[B] plaster, gypsum or lime, on tile or brick" },
    { "Concrete block, painted", { 0.10, 0.05, 0.06, 0.07, 0.09, 0.08 }, 0.923678, 0.923785, "[B] concrete block, painted" },
    { "Wooden floor", { 0.15, 0.11, 0.10, 0.07, 0.06, 0.07 }, 0.918718, 0.918417, "[S] wood on joists" },
    { "Damped plaster on brick", { 0.35, 0.30, 0.20, 0.15, 0.10, 0.04 }, 0.925573, 0.925119, "[B] plaster, fibrous" },
    { "Plaster on lath", { 0.14, 0.10, 0.06, 0.04, 0.04, 0.03 }, 0.922644, 0.922453, "[B] plaster, smooth finish on lath" },
    { "Glass window", { 0.35, 0.25, 0.18, 0.12, 0.07, 0.04 }, 0.963752, 0.965483, "[S] glass, window" },
    { "Wooden platform", { 0.40, 0.30, 0.20, 0.20, 0.15, 0.10 }, 0.718529, 0.715725, "[H] platform floor, wooden" },
    { "Concrete block, unpainted", { 0.36, 0.44, 0.31, 0.29, 0.39, 0.25 }, 0.727892, 0.729266, "[B] concrete block, unpainted" },
    { "Leather seating", { 0.20, 0.40, 0.60, 0.70, 0.60, 0.60 }, 0.584805, 0.589043, "[H] upholstered seating, unoccupied" },
    { "Heavy carpet on concrete", { 0.02, 0.06, 0.14, 0.37, 0.60, 0.65 }, 0.458795, 0.459621, "[S] carpet on concrete" },
    { "Curtain", { 0.07, 0.31, 0.49, 0.75, 0.70, 0.60 }, 0.463795, 0.467396, "[S] curtain, 14 oz/sq yd molleton" },
    { "Heavy carpet on padding", { 0.08, 0.24, 0.57, 0.69, 0.71, 0.73 }, 0.371367, 0.372882, "[S] carpet on foam" },
    { "Acoustic tile", { 0.20, 0.40, 0.70, 0.80, 0.60, 0.40 }, 0.371367, 0.372882, "[H] acoustic tile, rigid mount" },
    { "Thick padding", { 0.17, 0.55, 0.80, 0.90, 0.85, 0.80 }, 0.261941, 0.264915, "[S] fiberglass, 2 in. rolls" },
    { "Thick padding, extended", { 0.22, 0.82, 0.99, 0.99, 0.99, 0.99 }, 0.263638, 0.266494, "[S] fiberglass, 2 in. board, no air space" },
    { "Plush seating", { 0.49, 0.66, 0.80, 0.88, 0.82, 0.70 }, 0.389685, 0.394931, "[S] seats, fabric upholstered, empty" },
    { "Audience", { 0.60, 0.74, 0.88, 0.96, 0.93, 0.85 }, 0.21584, 0.219497, "[S] seats, fabric upholstered, fully occupied" },
};

struct Design
{
    int sections = 2;
    double num[4] = {}; // b1, b2 per section
    double den[4] = {}; // a1, a2 per section
    double gain = 1.0;
};

/** The designs given for 48 kHz (material index, design). */
struct GivenDesign
{
    int material;
    Design design;
};
const GivenDesign given48[] = {
    { 1, { 2, { -1.86444, 0.869429, -1.36219, 0.463011 }, { -1.86397, 0.868944, -1.3647, 0.464015 }, 0.971031 } },
    { 11, { 2, { -1.79938, 0.835156, -1.20712, 0.361269 }, { -1.79856, 0.833959, -1.16141, 0.234593 }, 0.459621 } },
    { 18, { 2, { -1.85315, 0.874023, -1.56765, 0.608179 }, { -1.92674, 0.928465, -1.1318, 0.299022 }, 0.219497 } },
};

double alphaAt (const Material& m, double f)
{
    const double x = std::log2 (f / 125.0);
    if (x <= 0.0)
        return m.alpha[0];
    if (x >= 5.0)
        return m.alpha[5];
    const int i = (int) x;
    const double t = x - i;
    return (1.0 - t) * m.alpha[i] + t * m.alpha[i + 1];
}

struct Section
{
    double b0, b1, b2, a1, a2;
};

/** Cookbook peaking filter, normalised to a0 = 1. */
Section peak (double rate, double f0, double gDb, double q)
{
    const double A = std::pow (10.0, gDb / 40.0);
    const double w = 2.0 * pi * f0 / rate, c = std::cos (w), alpha = std::sin (w) / (2.0 * q);
    const double a0 = 1.0 + alpha / A;
    return { (1.0 + alpha * A) / a0, -2.0 * c / a0, (1.0 - alpha * A) / a0, -2.0 * c / a0, (1.0 - alpha / A) / a0 };
}

/** Cookbook shelves, normalised to a0 = 1. */
Section shelf (bool high, double rate, double f0, double gDb, double q)
{
    const double A = std::pow (10.0, gDb / 40.0);
    const double w = 2.0 * pi * f0 / rate, c = std::cos (w), alpha = std::sin (w) / (2.0 * q);
    const double s = 2.0 * std::sqrt (A) * alpha;
    double b0, b1, b2, a0, a1, a2;
    if (high)
    {
        b0 = A * ((A + 1) + (A - 1) * c + s);
        b1 = -2 * A * ((A - 1) + (A + 1) * c);
        b2 = A * ((A + 1) + (A - 1) * c - s);
        a0 = (A + 1) - (A - 1) * c + s;
        a1 = 2 * ((A - 1) - (A + 1) * c);
        a2 = (A + 1) - (A - 1) * c - s;
    }
    else
    {
        b0 = A * ((A + 1) - (A - 1) * c + s);
        b1 = 2 * A * ((A - 1) - (A + 1) * c);
        b2 = A * ((A + 1) - (A - 1) * c - s);
        a0 = (A + 1) + (A - 1) * c + s;
        a1 = -2 * ((A - 1) + (A + 1) * c);
        a2 = (A + 1) + (A - 1) * c - s;
    }
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

/** cos w and cos 2w of one frequency. */
struct Point
{
    double c1, c2;
};

/** |b0 + b1 z + b2 z^2|^2 on the unit circle. */
double power (double b0, double b1, double b2, const Point& p)
{
    return b0 * b0 + b1 * b1 + b2 * b2 + 2.0 * (b0 * b1 + b1 * b2) * p.c1 + 2.0 * b0 * b2 * p.c2;
}

double pairDb (const Section& a, const Section& b, const Point& p)
{
    const double n = power (a.b0, a.b1, a.b2, p) * power (b.b0, b.b1, b.b2, p);
    const double d = power (1.0, a.a1, a.a2, p) * power (1.0, b.a1, b.a2, p);
    return 10.0 * std::log10 (n / d);
}

/** The second section: a high shelf or a peaking filter, whichever fits better. */
Section secondSection (bool peaking, double rate, double f0, double gDb, double q)
{
    return peaking ? peak (rate, f0, gDb, q) : shelf (true, rate, f0, gDb, q);
}

struct Fit
{
    double fL, gL, fH, gH, qH, levelDb, rms;
    bool peaking;
};

Fit fitMaterial (const Material& m, double rate, const std::vector<double>& f, bool peaking)
{
    std::vector<double> target (f.size());
    std::vector<Point> points (f.size());
    for (size_t k = 0; k < f.size(); ++k)
    {
        target[k] = 10.0 * std::log10 (1.0 - alphaAt (m, f[k]));
        const double w = 2.0 * pi * f[k] / rate;
        points[k] = { std::cos (w), std::cos (2.0 * w) };
    }

    auto error = [&] (const double* p, double& level) {
        const Section lo = shelf (false, rate, std::exp (p[0]), p[1], 0.70710678);
        const Section hi = secondSection (peaking, rate, std::exp (p[2]), p[3], p[4]);
        double mean = 0.0, square = 0.0;
        for (size_t k = 0; k < f.size(); ++k)
        {
            const double d = target[k] - pairDb (lo, hi, points[k]);
            mean += d;
            square += d * d;
        }
        const double n = (double) f.size();
        level = mean / n;
        return std::sqrt (std::max (0.0, square / n - level * level));
    };

    const double lo = std::log (60.0), hi = std::log (std::min (12000.0, 0.4 * rate));
    double best[5] = { std::log (200.0), 0.0, std::log (2000.0), 0.0, 0.70710678 }, level = 0.0;
    double bestE = error (best, level);
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j)
            for (double gl = -12.0; gl <= 6.0; gl += 3.0)
                for (double gh = -12.0; gh <= 6.0; gh += 3.0)
                {
                    const double p[5] = { lo + (hi - lo) * i / 8.0, gl, lo + (hi - lo) * j / 8.0, gh, 0.70710678 };
                    const double e = error (p, level);
                    if (e < bestE)
                    {
                        bestE = e;
                        std::copy (p, p + 5, best);
                    }
                }
    double step[5] = { (hi - lo) / 16.0, 1.5, (hi - lo) / 16.0, 1.5, 0.2 };
    const double lower[5] = { lo, -30.0, lo, -30.0, 0.4 }, upper[5] = { hi, 12.0, hi, 12.0, 2.0 };
    while (step[0] > 1e-6)
    {
        bool improved = false;
        for (int d = 0; d < 5; ++d)
            for (double sign : { 1.0, -1.0 })
            {
                double p[5];
                std::copy (best, best + 5, p);
                p[d] = std::max (lower[d], std::min (upper[d], p[d] + sign * step[d]));
                const double e = error (p, level);
                if (e < bestE - 1e-12)
                {
                    bestE = e;
                    std::copy (p, p + 5, best);
                    improved = true;
                }
            }
        if (! improved)
            for (double& s : step)
                s *= 0.5;
    }
    error (best, level);
    return { std::exp (best[0]), best[1], std::exp (best[2]), best[3], best[4], level, bestE, peaking };
}

std::vector<std::vector<Design>> buildAll (double& worstRms)
{
    std::vector<std::vector<Design>> all (numMaterials, std::vector<Design> (numRates));
    worstRms = 0.0;
    for (int r = 0; r < numRates; ++r)
    {
        const double rate = rates[r];
        std::vector<double> f (numFreqs);
        const double top = std::min (16000.0, 0.45 * rate);
        for (int k = 0; k < numFreqs; ++k)
            f[(size_t) k] = 50.0 * std::pow (top / 50.0, (double) k / (numFreqs - 1));
        for (int i = 1; i < numMaterials; ++i)
        {
            const Fit withShelf = fitMaterial (materials[i], rate, f, false);
            const Fit withPeak = fitMaterial (materials[i], rate, f, true);
            const Fit& fit = withPeak.rms < withShelf.rms ? withPeak : withShelf;
            worstRms = std::max (worstRms, fit.rms);
            const Section s[2] = { shelf (false, rate, fit.fL, fit.gL, 0.70710678),
                                   secondSection (fit.peaking, rate, fit.fH, fit.gH, fit.qH) };
            Design& d = all[(size_t) i][(size_t) r];
            for (int k = 0; k < 2; ++k)
            {
                d.num[2 * k] = s[k].b1 / s[k].b0;
                d.num[2 * k + 1] = s[k].b2 / s[k].b0;
                d.den[2 * k] = s[k].a1;
                d.den[2 * k + 1] = s[k].a2;
            }
            if (rates[r] == 44100)
                d.gain = materials[i].gain44;
            else if (rates[r] == 48000)
                d.gain = materials[i].gain48;
            else
                d.gain = std::pow (10.0, fit.levelDb / 20.0) * s[0].b0 * s[1].b0;
        }
    }
    for (const auto& g : given48)
        all[(size_t) g.material][3] = g.design;
    return all;
}

std::string render (const std::vector<std::vector<Design>>& all)
{
    std::string out = R"(// Generated by tools/materialgen (sv7_materialgen); do not edit. Re-run the generator to change it.
//
// Wall-material filters of the reflection sources: per material and design rate two second-order
// sections {b1, b2 | a1, a2} (b0 = a0 = 1) and a broadband gain, fitted to the amplitude
// reflection sqrt (1 - alpha (f)) of tabled absorption coefficients (the method and the sources
// of the coefficients are described at the top of tools/materialgen/MaterialGen.cpp).

#include "WallMaterials.h"

const int32_t wallMaterialRates[wallMaterialNumRates] = { 22050, 32000, 44100, 48000, 88200, 96000 };

const char* const wallMaterialNames[wallMaterialCount] = {
)";
    for (int i = 0; i < numMaterials; ++i)
        out += std::string ("    \"") + materials[i].name + "\",\n";
    out += "};\n\nconst WallMaterialDesign wallMaterialDesigns[wallMaterialCount][wallMaterialNumRates] = {\n";
    for (int i = 0; i < numMaterials; ++i)
    {
        out += std::string ("    { // ") + materials[i].name + " (" + materials[i].source + ")\n";
        for (int r = 0; r < numRates; ++r)
        {
            const Design& d = all[(size_t) i][(size_t) r];
            out += "        { 2, { " + number (d.num[0]) + ", " + number (d.num[1]) + ", " + number (d.num[2]) + ", "
                   + number (d.num[3]) + " }, { " + number (d.den[0]) + ", " + number (d.den[1]) + ", " + number (d.den[2])
                   + ", " + number (d.den[3]) + " }, " + number (d.gain) + " }, // " + std::to_string (rates[r]) + "\n";
        }
        out += "    },\n";
    }
    out += "};\n";
    return out;
}
} // namespace

int main (int argc, char** argv)
{
    return gencommon::fittedTableMain (argc, argv, "usage: sv7_materialgen [--check] <WallMaterials.cpp>",
                                       [] (double& worst) { return render (buildAll (worst)); });
}
