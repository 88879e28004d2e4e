#pragma once
// Circuit model behind the tube tables: a common-cathode triode stage with a bypassed cathode
// resistor and a capacitor-coupled output, and the design of the two tube types.
//
//   x ──Rs──┬─ grid                  B+ ──Rp──┬── plate ──||Cc (s1)──┬── VO
//           │                                 │                      RL
//        triode ─────────── cathode (s0) ─┬───┴─Rk || Ck             gnd
//
// Triode: the phenomenological plate-current equation
//   E1 = (Vpk / Kp) ln (1 + exp (Kp (1/mu + Vgk / sqrt (Kvb + Vpk^2))))
//   Ip = 2 E1^Ex / Kg1 (E1 > 0, else 0)
// with the published constants
//   12AX7: mu 100, Ex 1.4, Kg1 1060, Kp 600, Kvb 300
//   12AU7: mu 21.5, Ex 1.3, Kg1 1180, Kp 84, Kvb 300
// and grid conduction Ig = Gg Vgk^1.5 for Vgk > 0 (Gg = 0.5 mA / V^1.5), which flows through
// Rs and clamps the grid on large positive swings.
//
// States: s0 = cathode voltage (across Rk || Ck), s1 = coupling-capacitor voltage (the plate's
// DC voltage at rest). Given (x, s0, s1) the grid node and then the plate node are solved
// implicitly; VO = Vplate - s1 (across RL, the next grid's leak resistor), and
//   Ck ds0/dt = Ip + Ig - s0 / Rk,   Cc ds1/dt = (Vplate - s1) / RL.
// The increments are these ODEs integrated over one sample period with x held (RK4).
//
// Design: the rest pair (s0, s1) at x = 0 fixes the plate current I0; then Rk = s0 / I0 and
// B+ = s1 + I0 Rp make it an exact equilibrium, and Rp is solved so that the mid-band gain
// dVO/dx at rest is half the tube type's low-level gain in dB (two identical stages).

#include <vector>

namespace tubegen
{
/** Small-signal gain of the two stages together (dB): the low-level drive compensation of
    each tube type. */
static constexpr double gainDbX = 70.877;
static constexpr double gainDbU = 47.822;

struct TriodeConstants
{
    double mu, ex, kg1, kp, kvb;
};

static constexpr TriodeConstants triode12AX7 { 100.0, 1.4, 1060.0, 600.0, 300.0 };
static constexpr TriodeConstants triode12AU7 { 21.5, 1.3, 1180.0, 84.0, 300.0 };

/** Breakpoints on the lattice anchor + m * step: spacing fineSteps * step inside
    [fineLo, fineHi], growing by growth per breakpoint outside, out to at least [lo, hi].
    The anchor is always a breakpoint. */
struct AxisLayout
{
    double anchor;
    double lo, hi;
    double step;     // lattice step, a power of two
    double fineLo, fineHi;
    int fineSteps;
    double growth;
};

std::vector<float> buildAxis (const AxisLayout& layout);

struct StageCircuit
{
    TriodeConstants tube;
    double rs = 0.0;  // grid stopper / source resistance
    double rp = 0.0;  // plate resistor
    double rk = 0.0;  // cathode resistor
    double rl = 0.0;  // load (next grid leak)
    double ck = 0.0;  // cathode bypass capacitor
    double cc = 0.0;  // coupling capacitor
    double bPlus = 0.0;
    double gg = 0.5e-3; // grid conduction, A / V^1.5

    double plateCurrent (double vgk, double vpk) const;
    /** Grid voltage for source voltage x and cathode voltage s0. */
    double solveGrid (double x, double s0) const;
    /** Plate voltage; guess seeds the iteration. */
    double solvePlate (double vg, double s0, double s1, double guess) const;

    struct Eval
    {
        double vo;   // output voltage
        double ds0;  // ds0/dt
        double ds1;  // ds1/dt
        double vp;   // plate voltage
    };
    Eval evaluate (double x, double s0, double s1, double plateGuess) const;

    /** State increments over period seconds with x held. */
    void increments (double x, double s0, double s1, double period, double& d0, double& d1) const;

    /** |dVO/dx| at (0, s0, s1): the mid-band gain with both capacitors as AC shorts (the stage
        inverts; two stages do not). */
    double midbandGain (double s0, double s1) const;
};

struct TubeDesign
{
    const char* letter;      // "X" or "U"
    float rest[2];           // s0, s1 at rest
    double gainDb;           // both stages together
    StageCircuit circuit;    // both stages use the same circuit
    AxisLayout x1, x2, s0, s1; // axes: stage-1 input, stage-2 input, states
};

/** The two tube types with their circuits solved (Rk, Rp, B+). */
TubeDesign designTubeX();
TubeDesign designTubeU();
} // namespace tubegen
