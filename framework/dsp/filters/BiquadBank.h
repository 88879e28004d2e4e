#pragma once
// A multichannel cascade of second-order sections with an optional coefficient ramp. All
// sections share each channel's signal path; the last one's output times `gain` is the
// bank's output. Arithmetic is double precision over float audio, one rounding per output.
//
// Packed layout: four doubles per section {a2, b2, a1, b1}, in the order the recursion
// reads them (b0 of every section is 1; the cascade's overall factor is `gain`):
//   w = x - a2 s0 - a1 s1,  y = w + b1 s1 + b2 s0,  s0 <- s1, s1 <- w.
//
// Loading a new set clears the states (an abrupt change); a ramp keeps them and moves the
// coefficients. Records and arrays come from the allocation hooks; processing never allocates.

#include <cstdint>

struct BiquadCascade;

/** Packs sections from the pairs (b1, b2) and (a1, a2) into dst, four doubles each. */
void packBiquadCoeffs (int sections, double* dst, const double* bPairs, const double* aPairs);

struct BiquadBank
{
    static constexpr int32_t maxChannels = 8;

    int32_t channels;       // 1..maxChannels
    int32_t maxSections;    // capacity chosen at creation
    int32_t activeSections; // sections in use, <= maxSections
    double gain;            // factor on the cascade output; 0 after creation
    double gainIncrement;   // per-sample gain step of a ramp
    double targetGain;      // gain installed when a ramp ends
    double* coeffs;         // 4 * maxSections, current packed coefficients
    double* work;           // 4 * maxSections, running coefficients inside the ramp kernel
    double* deltas;         // 4 * maxSections, per-sample steps of a ramp
    double* target;         // 4 * maxSections, installed when a ramp ends
    int64_t rampLength;     // samples of a coefficient ramp, set by the owner
    int64_t rampRemaining;  // samples left in the running ramp; 0 when none
    double* state[maxChannels]; // per channel 2 * maxSections: s0 = w[n-2], s1 = w[n-1] per section

    /** A zero-filled bank (gain 0, so silent until a set is loaded); channels limited to
        1..8, sections at least 1. Null when no memory was obtained. */
    static BiquadBank* create (int channels, int sections);
    /** The same on a record the caller owns; false (and no arrays) when memory ran out. */
    static bool init (BiquadBank* bank, int channels, int sections);
    /** Frees arrays, states and the record; accepts null. */
    static void destroy (BiquadBank* bank);
    /** Frees arrays and states only; accepts null. */
    static void freeArrays (BiquadBank* bank);

    /** Loads activeSections sections from the pairs with the given gain, stops a running
        ramp and clears the states. */
    void setCoeffs (const double* bPairs, const double* aPairs, double newGain);
    /** Loads a cascade (sections limited to maxSections), stops a running ramp and clears
        the states. Null is ignored. */
    void loadCascade (const BiquadCascade* cascade);
    void setActiveSections (int n);
    /** Takes the source's coefficients and gain: min (maxSections, the source's active
        sections) sections, a running ramp stopped, the states cleared. */
    void copyCoeffs (const BiquadBank& source);
    /** Zeroes every channel's state. */
    void clearState();

    /** Starts a ramp of rampLength samples from the present set to the given one, keeping the
        states. Sections the present set does not use start as pass-through sections with
        clear states. A rampLength of 0 loads the set at once. */
    void startRamp (int sections, const double* bPairs, const double* aPairs, double newGain);
    void startRamp (const BiquadCascade* cascade);

    /** Runs every channel over n samples, in place allowed; the pointer arrays are left as
        they are. */
    void process (float* const* in, float* const* out, uint64_t n);

    /** Runs two banks over the same input: outA = a (in), outB = b (in), exactly as two process
        calls would (in may be neither output). See processJobs. */
    static void processPair (BiquadBank& a, BiquadBank& b, float* const* in, float* const* outA, float* const* outB,
                             uint64_t n);

    /** Several banks, each from its input to its output, exactly as process calls in list
        order would: a job may read what an earlier one wrote (in place on one buffer, a
        cascade). Banks of up to two sections, with the same channel count (1 or 2), no ramp
        running and at most maxJobs of them, run sample by sample side by side, so their
        recursions overlap; others are processed one after the other. */
    struct Job
    {
        BiquadBank* bank;
        float* const* in;
        float* const* out;
    };
    static constexpr int maxJobs = 4;
    static void processJobs (const Job* jobs, int count, uint64_t n);

private:
    void processRamp (float* const* in, float* const* out, uint64_t n);
    void processSteady (float* const* in, float* const* out, uint64_t n);
};
