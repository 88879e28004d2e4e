/*
 * Turns tone settings in dB into pot resistances and solves the resulting 17-unknown circuit for
 * each input sample. Control runs from fromDb through setPots, which rebuilds and factorises the
 * matrix, to processSample, which needs only those factors and the capacitor voltages left by the
 * sample before. Both work on the same factors, row order and ramp counter without a lock, so they
 * must not run at the same time on one circuit.
 */
#include "ToneStackCircuit.h"

#include "KvAlloc.h"
#include "LinearTable.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
constexpr int n = ToneStackCircuit::numUnknowns;

// dB -> ohms of each pot's first half. The curves are the pots' tapers measured on the
// circuit, so they are not symmetric around 0 dB in ohms.
constexpr LinearTable::Breakpoint bassPoints[] = {
    { -16.0f, 99000.0f }, { -12.0f, 90000.0f }, { -8.4f, 80000.0f }, { -5.3f, 70000.0f },
    { -2.6f, 60000.0f },  { 0.0f, 50000.0f },   { 2.6f, 40000.0f },  { 5.3f, 30000.0f },
    { 8.4f, 20000.0f },   { 12.0f, 10000.0f },  { 16.0f, 1000.0f },
};
constexpr LinearTable::Breakpoint midPoints[] = {
    { -16.5f, 99000.0f }, { -9.5f, 90000.0f }, { -6.0f, 80000.0f }, { -3.5f, 70000.0f },
    { -1.7f, 60000.0f },  { 0.0f, 50000.0f },  { 1.7f, 40000.0f },  { 3.5f, 30000.0f },
    { 6.0f, 20000.0f },   { 9.5f, 10000.0f },  { 16.5f, 1000.0f },
};
constexpr LinearTable::Breakpoint treblePoints[] = {
    { -17.0f, 499000.0f }, { -10.0f, 490000.0f }, { -6.8f, 480000.0f }, { -5.0f, 470000.0f },
    { -4.0f, 460000.0f },  { -3.2f, 450000.0f },  { -1.7f, 400000.0f }, { -1.0f, 350000.0f },
    { 0.0f, 250000.0f },   { 1.0f, 150000.0f },   { 1.7f, 100000.0f },  { 3.2f, 50000.0f },
    { 4.0f, 40000.0f },    { 5.0f, 30000.0f },    { 6.8f, 20000.0f },   { 10.0f, 10000.0f },
    { 17.0f, 1000.0f },
};
constexpr LinearTable bassLookup { bassPoints, (int32_t) (sizeof (bassPoints) / sizeof (bassPoints[0])) };
constexpr LinearTable midLookup { midPoints, (int32_t) (sizeof (midPoints) / sizeof (midPoints[0])) };
constexpr LinearTable trebleLookup { treblePoints, (int32_t) (sizeof (treblePoints) / sizeof (treblePoints[0])) };

// Fixed parts (ohms, farads).
constexpr double rIn = 100000.0;
constexpr double rBass = 11000.0;
constexpr double rMid = 3600.0;
constexpr double rTreble = 1800.0;
constexpr double c1 = 1e-6, c2 = 1e-6, c3 = 5e-8, c4 = 5e-9, c5 = 2.2e-8, c6 = 5e-9;

// Unknown of node slot s (4..18); slots 1 and 2 are the op-amp currents, unknowns 0 and 1.
constexpr int u (int slot) { return slot - 2; }

// A capacitor between two solved nodes. Entry i of the list below keeps its voltage, v[p] - v[q],
// in state[i + 2], so a new entry also needs room there.
struct CapacitorBranch
{
    double c;
    int p, q; // slots
};

// C2..C6; C1 is special because its far end is the known input.
constexpr CapacitorBranch floatingCaps[] = {
    { c2, 6, 7 }, { c3, 8, 10 }, { c4, 11, 13 }, { c5, 12, 15 }, { c6, 14, 15 },
};

// Adds conductance g between two nodes; parts that share a node simply add up. Both slots must be
// 4 or higher: slot 3 is the known input and would land on unknown 1, an op-amp current.
void stamp (double** m, int p, int q, double g)
{
    m[u (p)][u (p)] += g;
    m[u (q)][u (q)] += g;
    m[u (p)][u (q)] -= g;
    m[u (q)][u (p)] -= g;
}

// One block holds all rows, so the matrix can be cleared, copied or stepped through as n * n
// doubles from m[0]. This holds because luDecompose swaps row contents and leaves the row pointers
// alone.
double** allocMatrix()
{
    auto** rows = kvAllocArray<double*> ((size_t) n);
    auto* block = kvAllocArray<double> ((size_t) n * (size_t) n);
    if (rows == nullptr || block == nullptr)
    {
        kvFree (rows);
        kvFree (block);
        return nullptr;
    }
    for (int i = 0; i < n; ++i)
        rows[i] = block + (size_t) i * (size_t) n;
    return rows;
}

void freeMatrix (double** m)
{
    if (m == nullptr)
        return;
    kvFree (m[0]);
    kvFree (m);
}

void copyMatrix (double** dst, double* const* src)
{
    std::memcpy (dst[0], src[0], sizeof (double) * (size_t) n * (size_t) n);
}
} // namespace

//==============================================================================
const LinearTable& ToneStackPots::bassTable() { return bassLookup; }
const LinearTable& ToneStackPots::midTable() { return midLookup; }
const LinearTable& ToneStackPots::trebleTable() { return trebleLookup; }

// The second half is what the table leaves of the pot: bass at 2.6 dB gives 40000 and 60000 ohms.
// The end entries leave 1000 ohms in the smaller half, since buildMatrix divides by each half.
ToneStackPots ToneStackPots::fromDb (float bassDb, float midDb, float trebleDb)
{
    ToneStackPots p;
    p.rb1 = bassLookup.lookup (bassDb);
    p.rb2 = bassTotal - p.rb1;
    p.rm1 = midLookup.lookup (midDb);
    p.rm2 = midTotal - p.rm1;
    p.rt1 = trebleLookup.lookup (trebleDb);
    p.rt2 = trebleTotal - p.rt1;
    return p;
}

//==============================================================================
ToneStackCircuit* ToneStackCircuit::create (float fs)
{
    void* memory = kvCalloc (sizeof (ToneStackCircuit));
    if (memory == nullptr)
        return nullptr;

    auto* t = new (memory) ToneStackCircuit;
    std::strncpy (t->name, "tbseq", sizeof (t->name) - 1);
    t->fs = fs;
    t->factors = allocMatrix();
    t->previousFactors = allocMatrix();
    t->factorStep = allocMatrix();
    if (t->factors == nullptr || t->previousFactors == nullptr || t->factorStep == nullptr)
    {
        destroy (t);
        return nullptr;
    }

    t->rampLength = (int32_t) (fs * defaultRampMs / 1000.0f);
    t->rampLeft = 0;
    t->noRamp = 1;
    // Unknowns 0 and 1 are slots 1 and 2; from unknown 2 on the slots start at 4, which passes
    // over the input in slot 3.
    for (int k = 0; k < n; ++k)
        t->unknownToSlot[k] = k < 2 ? k + 1 : k + 2;
    // Pots at their middles until the owner sets its own, so that a sample processed before
    // then meets a solvable circuit instead of infinite conductances.
    t->setPots (ToneStackPots::fromDb (0.0f, 0.0f, 0.0f));
    return t;
}

void ToneStackCircuit::destroy (ToneStackCircuit* t)
{
    if (t == nullptr)
        return;
    freeMatrix (t->factors);
    freeMatrix (t->previousFactors);
    freeMatrix (t->factorStep);
    kvFree (t);
}

// Rows 2 and up balance the currents of one node each; rows 0 and 1 are the op-amp conditions. A
// backward-Euler capacitor is a conductance C * fs plus a source set by its last voltage. Only the
// conductance belongs here; processSample supplies the source.
void ToneStackCircuit::buildMatrix (double** m, float fs, const double* pots)
{
    std::memset (m[0], 0, sizeof (double) * (size_t) n * (size_t) n);

    stamp (m, 4, 5, 1.0 / rIn);
    stamp (m, 5, 6, 1.0 / rIn);
    stamp (m, 7, 8, 1.0 / rBass);
    stamp (m, 8, 9, 1.0 / pots[0]);
    stamp (m, 9, 10, 1.0 / pots[1]);
    stamp (m, 10, 16, 1.0 / rBass);
    stamp (m, 9, 15, 1.0 / rBass);
    stamp (m, 7, 11, 1.0 / rMid);
    stamp (m, 11, 12, 1.0 / pots[2]);
    stamp (m, 12, 13, 1.0 / pots[3]);
    stamp (m, 13, 16, 1.0 / rMid);
    stamp (m, 7, 17, 1.0 / rTreble);
    stamp (m, 17, 14, 1.0 / pots[4]);
    stamp (m, 14, 18, 1.0 / pots[5]);
    stamp (m, 18, 16, 1.0 / rTreble);

    for (const auto& cap : floatingCaps)
        stamp (m, cap.p, cap.q, cap.c * fs);
    m[u (4)][u (4)] += c1 * fs;

    // Each op-amp holds its inverting input at ground and drives whatever current its
    // output node needs.
    m[0][u (5)] = 1.0;
    // Columns 0 and 1 have no entries but this one and the one in the last line, so the first two
    // diagonals are zero and the factorisation depends on its row interchanges.
    m[u (6)][0] = 1.0;
    m[1][u (15)] = 1.0;
    m[u (16)][1] = 1.0;
}

// Leaves U on and above the diagonal and L below it, with L's unit diagonal implied. The matrix is
// overwritten even when the result is false.
bool ToneStackCircuit::luDecompose (double** a, int size, int32_t* order, double* scale)
{
    for (int i = 0; i < size; ++i)
    {
        double big = 0.0;
        for (int j = 0; j < size; ++j)
            big = std::fmax (big, std::fabs (a[i][j]));
        if (big == 0.0)
            return false;
        scale[i] = 1.0 / big;
    }

    for (int j = 0; j < size; ++j)
    {
        for (int i = 0; i < j; ++i)
        {
            double sum = a[i][j];
            for (int k = 0; k < i; ++k)
                sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }

        // Rows compete by size relative to their own largest original entry. Unscaled, the op-amp
        // entries of 1 would beat node conductances merely by their unit, as 100000 ohms is only
        // 0.00001.
        double big = 0.0;
        int pivot = j;
        for (int i = j; i < size; ++i)
        {
            double sum = a[i][j];
            for (int k = 0; k < j; ++k)
                sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            const double merit = scale[i] * std::fabs (sum);
            if (merit >= big)
            {
                big = merit;
                pivot = i;
            }
        }

        if (pivot != j)
        {
            for (int k = 0; k < size; ++k)
            {
                const double t = a[pivot][k];
                a[pivot][k] = a[j][k];
                a[j][k] = t;
            }
            scale[pivot] = scale[j];
        }
        order[j] = pivot;

        if (a[j][j] == 0.0)
            return false;

        if (j != size - 1)
        {
            const double inv = 1.0 / a[j][j];
            for (int i = j + 1; i < size; ++i)
                a[i][j] *= inv;
        }
    }
    return true;
}

// Solves in place: b enters as the right-hand side and leaves as the solution. The first loop
// applies the recorded interchanges while solving with L, the second solves with U from the last
// unknown up.
void ToneStackCircuit::luBackSubstitute (double* const* a, int size, const int32_t* order, double* b)
{
    int first = -1;
    for (int i = 0; i < size; ++i)
    {
        const int p = order[i];
        double sum = b[p];
        b[p] = b[i];
        if (first >= 0)
        {
            for (int j = first; j < i; ++j)
                sum -= a[i][j] * b[j];
        }
        else if (sum != 0.0)
        {
            first = i;
        }
        b[i] = sum;
    }

    for (int i = size - 1; i >= 0; --i)
    {
        double sum = b[i];
        for (int j = i + 1; j < size; ++j)
            sum -= a[i][j] * b[j];
        b[i] = sum / a[i][i];
    }
}

bool ToneStackCircuit::setPots (double rb1, double rb2, double rm1, double rm2, double rt1, double rt2)
{
    pots[0] = rb1;
    pots[1] = rb2;
    pots[2] = rm1;
    pots[3] = rm2;
    pots[4] = rt1;
    pots[5] = rt2;

    // Saved before the rebuild overwrites the factors. During a ramp this is the blend reached so
    // far, so the new ramp starts from there.
    if (noRamp == 0)
        copyMatrix (previousFactors, factors);

    buildMatrix (factors, fs, pots);
    if (! luDecompose (factors, n, rowOrder, rowScale))
        return false;

    if (noRamp != 0 || rampLength <= 0)
        return true;

    const double inv = 1.0 / (double) rampLength;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            factorStep[i][j] = (factors[i][j] - previousFactors[i][j]) * inv;
    // The new factors were needed only to work out the step. Processing resumes from the old ones
    // and adds the step rampLength times.
    copyMatrix (factors, previousFactors);
    rampLeft = rampLength;
    return true;
}

float ToneStackCircuit::processSample (float x)
{
    noRamp = 0;
    state[0] = x;
    v[3] = x;

    std::memset (rhs, 0, sizeof (rhs));
    // The current through C1 is C1 * fs * ((x - v4) - its last voltage). The v4 part sits in the
    // matrix; the known rest goes here.
    rhs[u (4)] += c1 * fs * ((double) x - state[1]);
    for (int i = 0; i < 5; ++i)
    {
        const auto& cap = floatingCaps[i];
        const double g = cap.c * fs * state[i + 2];
        rhs[u (cap.p)] += g;
        rhs[u (cap.q)] -= g;
    }
    rhs[0] = v[0];
    rhs[1] = v[0];

    luBackSubstitute (factors, n, rowOrder, rhs);
    for (int k = 0; k < n; ++k)
        v[unknownToSlot[k]] = rhs[k];

    state[1] = v[3] - v[4];
    for (int i = 0; i < 5; ++i)
        state[i + 2] = v[floatingCaps[i].p] - v[floatingCaps[i].q];

    // The step follows the solve, so the first sample after a pot change still runs on the old
    // factors.
    if (rampLeft > 0)
    {
        double* f = factors[0];
        const double* s = factorStep[0];
        for (int i = 0; i < n * n; ++i)
            f[i] += s[i];
        --rampLeft;
    }

    return (float) v[outputSlot];
}

void ToneStackCircuit::reset()
{
    std::memset (v, 0, sizeof (v));
    std::memset (state, 0, sizeof (state));
    // A ramp cut short lands on its target, or the circuit would keep a blend of two pot
    // settings until the next change.
    if (rampLeft > 0)
    {
        double* f = factors[0];
        const double* s = factorStep[0];
        for (int i = 0; i < n * n; ++i)
            f[i] += s[i] * rampLeft;
    }
    rampLeft = 0;
    noRamp = 1;
}

// The order matters: reset sets noRamp, so setPots replaces the factors instead of ramping from
// those of the old rate, and fs must be new before buildMatrix gets it. The ramp returns to its
// default length, so a setRampMs value has to be set again afterwards.
void ToneStackCircuit::setSampleRate (float newFs)
{
    reset();
    fs = newFs;
    rampLength = (int32_t) (newFs * defaultRampMs / 1000.0f);
    setPots (pots[0], pots[1], pots[2], pots[3], pots[4], pots[5]);
}

// Counts from the next ramp on; a running one keeps its step and its remaining samples. At 48000
// Hz, 10 ms give 480 samples.
void ToneStackCircuit::setRampMs (float ms)
{
    rampLength = (int32_t) (ms * fs / 1000.0f);
}
