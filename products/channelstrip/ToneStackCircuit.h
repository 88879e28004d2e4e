#pragma once
// The tube section's three-band tone control, simulated as a circuit rather than built from
// filters: an input buffer stage and an active bass/mid/treble stack around two ideal
// op-amps, solved every sample by modified nodal analysis with backward-Euler capacitors.
// The conductance matrix only changes with the pots or the rate, so it is factorised then
// and each sample costs one forward and back substitution. A pot change moves the LU
// factors linearly from the old to the new factorisation, which keeps it click-free.
// One record serves one channel; memory comes from the allocation hooks and processing
// never allocates.

#include <cstdint>

struct LinearTable;

/** The six pot-half resistances in ohms for tone settings in dB; each pot's other half is
    its total minus the looked-up half, and 0 dB puts every pot at its middle. */
struct ToneStackPots
{
    double rb1, rb2, rm1, rm2, rt1, rt2;

    static constexpr double bassTotal = 100000.0;
    static constexpr double midTotal = 100000.0;
    static constexpr double trebleTotal = 500000.0;

    static const LinearTable& bassTable();
    static const LinearTable& midTable();
    static const LinearTable& trebleTable();

    static ToneStackPots fromDb (float bassDb, float midDb, float trebleDb);
};

struct ToneStackCircuit
{
    static constexpr int numUnknowns = 17;
    static constexpr int numSlots = 19;
    static constexpr int outputSlot = 16;
    static constexpr float defaultRampMs = 4.0f;

    char name[32];                 // "tbseq"
    float fs;                      // the rate the circuit runs at
    double pots[6];                // Rb1, Rb2, Rm1, Rm2, Rt1, Rt2
    double v[numSlots];            // 0 ground, 1-2 op-amp output currents, 3 input, 4-18 nodes
    double state[7];               // last input, then the six capacitor voltages
    int32_t unknownToSlot[numUnknowns];
    double** factors;              // current LU factors (row pointers into one block)
    double** previousFactors;      // the factors a running ramp starts from
    double** factorStep;           // per-sample change of the factors during a ramp
    int32_t rampLength;            // samples
    int32_t rampLeft;              // samples left in the running factor ramp
    uint8_t noRamp;                // set by reset: the next setPots applies at once
    int32_t rowOrder[numUnknowns]; // row interchanges of the newest factorisation
    double rowScale[numUnknowns];
    double rhs[numUnknowns];

    /** A silent circuit at rate fs with its pots at their middles; null when no memory was
        obtained. */
    static ToneStackCircuit* create (float fs);
    static void destroy (ToneStackCircuit* circuit);

    /** New pot resistances. The first call after creation, reset or setSampleRate applies
        from the next sample; later ones ramp the factors over rampLength samples. False when
        the matrix could not be factorised (it always can with these components). */
    bool setPots (double rb1, double rb2, double rm1, double rm2, double rt1, double rt2);
    bool setPots (const ToneStackPots& p) { return setPots (p.rb1, p.rb2, p.rm1, p.rm2, p.rt1, p.rt2); }

    float processSample (float x);

    /** Silences the circuit and ends a factor ramp; the next setPots does not ramp. */
    void reset();
    /** Resets, then refactorises at the new rate with the stored pots. */
    void setSampleRate (float newFs);
    void setRampMs (float ms);

    /** The conductance matrix for the given rate and pots into m (numUnknowns square,
        cleared first). */
    static void buildMatrix (double** m, float fs, const double* pots);
    /** Crout's method with implicit partial pivoting, in place; false for a singular matrix. */
    static bool luDecompose (double** a, int n, int32_t* order, double* scale);
    static void luBackSubstitute (double* const* a, int n, const int32_t* order, double* b);
};
