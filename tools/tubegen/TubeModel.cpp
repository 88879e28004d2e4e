#include "TubeModel.h"

#include <algorithm>
#include <cmath>

namespace tubegen
{
namespace
{
double softplus (double z)
{
    return z > 0.0 ? z + std::log1p (std::exp (-z)) : std::log1p (std::exp (z));
}

double logistic (double z)
{
    return z > 0.0 ? 1.0 / (1.0 + std::exp (-z)) : std::exp (z) / (1.0 + std::exp (z));
}

/** Plate current and its slope with respect to the plate-cathode voltage. */
void plateCurrentAndSlope (const TriodeConstants& t, double vgk, double vpk, double& ip, double& slope)
{
    ip = 0.0;
    slope = 0.0;
    if (vpk <= 0.0)
        return;
    const double r = std::sqrt (t.kvb + vpk * vpk);
    const double z = t.kp * (1.0 / t.mu + vgk / r);
    const double sp = softplus (z);
    const double e1 = vpk / t.kp * sp;
    if (e1 <= 0.0)
        return;
    const double powE = std::pow (e1, t.ex);
    ip = 2.0 * powE / t.kg1;
    const double dE1 = sp / t.kp - vpk * vpk * vgk * logistic (z) / (r * r * r);
    slope = 2.0 * t.ex * powE / e1 / t.kg1 * dE1;
}
} // namespace

std::vector<float> buildAxis (const AxisLayout& layout)
{
    auto inFine = [&layout] (long m) {
        const double v = layout.anchor + (double) m * layout.step;
        return v >= layout.fineLo - 1e-9 && v <= layout.fineHi + 1e-9;
    };

    std::vector<long> up { 0 };
    double size = layout.fineSteps;
    for (long m = 0; layout.anchor + (double) m * layout.step < layout.hi;)
    {
        if (inFine (m))
            size = layout.fineSteps;
        else
            size *= layout.growth;
        m += std::max (1L, std::lround (size));
        up.push_back (m);
    }

    std::vector<long> down;
    size = layout.fineSteps;
    for (long m = 0; layout.anchor + (double) m * layout.step > layout.lo;)
    {
        if (inFine (m))
            size = layout.fineSteps;
        else
            size *= layout.growth;
        m -= std::max (1L, std::lround (size));
        down.push_back (m);
    }

    std::vector<float> axis;
    for (auto it = down.rbegin(); it != down.rend(); ++it)
        axis.push_back ((float) (layout.anchor + (double) *it * layout.step));
    for (long m : up)
        axis.push_back ((float) (layout.anchor + (double) m * layout.step));
    return axis;
}

double StageCircuit::plateCurrent (double vgk, double vpk) const
{
    double ip, slope;
    plateCurrentAndSlope (tube, vgk, vpk, ip, slope);
    return ip;
}

double StageCircuit::solveGrid (double x, double s0) const
{
    const double drive = x - s0;
    if (drive <= 0.0 || gg <= 0.0)
        return x;
    // (drive - u) / rs = gg u^1.5 on 0 < u <= drive, with u = Vgk.
    double lo = 0.0, hi = drive;
    double u = std::min (drive, std::pow (drive / (rs * gg), 2.0 / 3.0));
    for (int i = 0; i < 60; ++i)
    {
        const double su = std::sqrt (u);
        const double h = (drive - u) / rs - gg * u * su;
        if (h > 0.0)
            lo = u;
        else
            hi = u;
        const double dh = -1.0 / rs - 1.5 * gg * su;
        double next = u - h / dh;
        if (! (next > lo && next < hi))
            next = 0.5 * (lo + hi);
        if (std::fabs (next - u) < 1e-13 * (1.0 + drive))
            return s0 + next;
        u = next;
    }
    return s0 + u;
}

double StageCircuit::solvePlate (double vg, double s0, double s1, double guess) const
{
    const double vgk = vg - s0;
    double lo = std::min ({ s0, s1, bPlus }) - 1.0;
    double hi = std::max (bPlus, s1) + 1.0;
    double vp = std::clamp (guess, lo, hi);
    for (int i = 0; i < 100; ++i)
    {
        double ip, slope;
        plateCurrentAndSlope (tube, vgk, vp - s0, ip, slope);
        const double g = (bPlus - vp) / rp - ip - (vp - s1) / rl;
        if (g > 0.0)
            lo = vp;
        else
            hi = vp;
        const double dg = -1.0 / rp - slope - 1.0 / rl;
        double next = vp - g / dg;
        if (! (next > lo && next < hi))
            next = 0.5 * (lo + hi);
        if (std::fabs (next - vp) < 1e-11 * (1.0 + std::fabs (vp)))
            return next;
        vp = next;
    }
    return vp;
}

StageCircuit::Eval StageCircuit::evaluate (double x, double s0, double s1, double plateGuess) const
{
    const double vg = solveGrid (x, s0);
    const double vgk = vg - s0;
    const double ig = vgk > 0.0 ? gg * vgk * std::sqrt (vgk) : 0.0;
    const double vp = solvePlate (vg, s0, s1, plateGuess);
    const double ip = plateCurrent (vgk, vp - s0);
    return { vp - s1, (ip + ig - s0 / rk) / ck, (vp - s1) / (rl * cc), vp };
}

void StageCircuit::increments (double x, double s0, double s1, double period, double& d0, double& d1) const
{
    constexpr int substeps = 2;
    const double h = period / substeps;
    double a = s0, b = s1, guess = s1;
    for (int i = 0; i < substeps; ++i)
    {
        const Eval k1 = evaluate (x, a, b, guess);
        const Eval k2 = evaluate (x, a + 0.5 * h * k1.ds0, b + 0.5 * h * k1.ds1, k1.vp);
        const Eval k3 = evaluate (x, a + 0.5 * h * k2.ds0, b + 0.5 * h * k2.ds1, k2.vp);
        const Eval k4 = evaluate (x, a + h * k3.ds0, b + h * k3.ds1, k3.vp);
        a += h / 6.0 * (k1.ds0 + 2.0 * k2.ds0 + 2.0 * k3.ds0 + k4.ds0);
        b += h / 6.0 * (k1.ds1 + 2.0 * k2.ds1 + 2.0 * k3.ds1 + k4.ds1);
        guess = k4.vp;
    }
    d0 = a - s0;
    d1 = b - s1;
}

double StageCircuit::midbandGain (double s0, double s1) const
{
    const double dx = 1e-4;
    return std::fabs (evaluate (dx, s0, s1, s1).vo - evaluate (-dx, s0, s1, s1).vo) / (2.0 * dx);
}

namespace
{
/** Rk and B+ put the rest pair in equilibrium at x = 0; Rp is solved for the stage gain. */
void solveCircuit (StageCircuit& c, const float rest[2], double stageGainDb)
{
    const double s0 = rest[0], s1 = rest[1];
    const double i0 = c.plateCurrent (-s0, s1 - s0);
    c.rk = s0 / i0;
    const double target = std::pow (10.0, stageGainDb / 20.0);
    double lo = 1e3, hi = 1e7;
    for (int i = 0; i < 200 && hi - lo > 1e-9 * hi; ++i)
    {
        c.rp = 0.5 * (lo + hi);
        c.bPlus = s1 + i0 * c.rp;
        if (c.midbandGain (s0, s1) < target)
            lo = c.rp;
        else
            hi = c.rp;
    }
    c.rp = 0.5 * (lo + hi);
    c.bPlus = s1 + i0 * c.rp;
}

constexpr double huge = 1e9;

/** The circuit both types share, solved for the type's rest states and two-stage gain. */
TubeDesign solvedDesign (const char* letter, float rest0, float rest1, double gainDb, const TriodeConstants& tube)
{
    TubeDesign d;
    d.letter = letter;
    d.rest[0] = rest0;
    d.rest[1] = rest1;
    d.gainDb = gainDb;
    StageCircuit& c = d.circuit;
    c.tube = tube;
    c.rs = 47e3;
    c.rl = 1e6;
    c.ck = 22e-6;
    c.cc = 22e-9;
    solveCircuit (c, d.rest, d.gainDb / 2.0);
    return d;
}
} // namespace

// Both types use one circuit: Rs 47k, RL 1M, Ck 22u, Cc 22n. Solved, 12AX7 ("X"): I0 0.922 mA,
// Rk 1500.0, Rp 99.81k, B+ 285.83 V, 35.44 dB per stage; 12AU7 ("U"): I0 2.021 mA, Rk 1500.0,
// Rp 99.63k, B+ 285.26 V, 23.91 dB per stage. (kv_tubegen --report prints them.)
TubeDesign designTubeX()
{
    TubeDesign d = solvedDesign ("X", 1.3834078f, 193.77351f, gainDbX, triode12AX7);
    const StageCircuit& c = d.circuit;

    // Stage 1 sees at most a little over full scale at 0 dB drive; stage 2 sees stage 1's
    // swing, fine where the grid moves through the active region, coarser where the stage
    // is cut off or the grid is clamped.
    d.x1 = { 0.0, -4.0, 4.0, 1.0 / 32.0, -1.5, 1.5, 2, 1.5 };
    d.x2 = { 0.0, -120.0, 100.0, 1.0 / 16.0, -3.0, 4.0, 2, 1.4 };
    d.s0 = { d.rest[0], 0.25, 4.5, 1.0 / 16.0, d.rest[0] - 0.5, d.rest[0] + 1.5, 4, 1.5 };
    d.s1 = { d.rest[1], d.rest[1] - 100.0, c.bPlus, 8.0, -huge, huge, 5, 1.0 };
    return d;
}

TubeDesign designTubeU()
{
    TubeDesign d = solvedDesign ("U", 3.0318148f, 83.879021f, gainDbU, triode12AU7);
    const StageCircuit& c = d.circuit;

    // Up to +20 dB of drive; the 12AU7 is cut off only far below its bias.
    d.x1 = { 0.0, -16.0, 16.0, 1.0 / 16.0, -10.0, 4.0, 4, 1.4 };
    d.x2 = { 0.0, -110.0, 220.0, 1.0 / 16.0, -10.0, 4.0, 4, 1.4 };
    d.s0 = { d.rest[0], 1.0, 6.0, 1.0 / 16.0, d.rest[0] - 1.0, d.rest[0] + 1.0, 4, 1.5 };
    d.s1 = { d.rest[1], 30.0, c.bPlus, 8.0, -huge, huge, 5, 1.0 };
    return d;
}
} // namespace tubegen
