#pragma once
// Sample loops that run one second-order section over blocks of float audio, several
// channels at a time. Coefficients, states and the recursion are double precision and
// every output is rounded to float once, so long low-frequency filters stay quiet.
//
// Single-section state (direct form II), two doubles per channel:
//   s[0] = w[n-1], s[1] = w[n-2];  w[n] = x[n] - a1 s[0] - a2 s[1];
//   y[n] = b0 w[n] + b1 s[0] + b2 s[1].
//
// Every multichannel kernel runs each channel over n samples (in place allowed) and, on
// return, has advanced each channel's pointer in both arrays by n, so a caller can feed a
// block in pieces. No kernel allocates or guards against subnormals: the container runs
// processing with flush-to-zero set.

#include "BiquadDesign.h"

#include <cstdint>

/** Fixed coefficients. */
void biquadRunMC (int channels, float** in, float** out, uint64_t n, const BiquadCoeffs* coeffs,
                  double** states);

/** A coefficient ramp: before each sample all five coefficients grow by their increments and
    the grown values serve that sample. Every channel starts from *coeffs as stored on entry;
    on return *coeffs holds the values after n steps. */
void biquadRunRampMC (int channels, float** in, float** out, uint64_t n, BiquadCoeffs* coeffs,
                      const BiquadCoeffs* increments, double** states);

/** Runs the old and the new section on the same input and writes (1 - t) y_old + t y_new,
    both outputs rounded to float first; t is position at the first sample and grows by
    increment after each. Every channel starts at position; returns t after the n-th step. */
float biquadCrossfadeMC (int channels, float** in, float** out, uint64_t n, const BiquadCoeffs* oldCoeffs,
                         double** oldStates, const BiquadCoeffs* newCoeffs, double** newStates, float position,
                         float increment);

/** Several sections in a row over a stereo pair, in place: exactly what biquadRunMC over the
    two channels gives section after section (the same double arithmetic and one rounding to
    float after every section), in one pass over the samples, so that the sections' recursions
    overlap instead of each waiting for its own. coeffs[k], statesLeft[k], statesRight[k] are
    section k's. */
void biquadCascadeStereo (int sections, const BiquadCoeffs* const* coeffs, double* const* statesLeft,
                          double* const* statesRight, float* left, float* right, uint64_t n);

/** One step of a cascade over two independent lanes: lane c runs the section coeffs[c] on its
    state states[c] (two doubles, as biquadRunMC keeps them), or, where coeffs[c] is null,
    passes its signal on unchanged. */
struct BiquadLaneStage
{
    const BiquadCoeffs* coeffs[2];
    double* states[2];
};

/** The stages in a row over two lanes, in place, in one pipelined pass: on each lane exactly
    what biquadRunMC gives section after section. */
void biquadCascadeLanes (int stages, const BiquadLaneStage* stage, float* lane0, float* lane1, uint64_t n);

/** The builds of biquadCascadeLanes: the portable one, one with eight doubles to a vector
    where the processor has AVX-512 and one with four where it has AVX2 (the widest the
    processor runs is chosen once at load; all give the same numbers bit for bit). */
enum class BiquadLaneKernel
{
    portable,
    avx512,
    avx2
};

/** Whether this build and processor can run the kernel. */
bool biquadLaneKernelAvailable (BiquadLaneKernel kernel);

/** biquadCascadeLanes with the given kernel (for tests and benchmarks); nothing where it is
    not available. */
void biquadCascadeLanesWith (BiquadLaneKernel kernel, int stages, const BiquadLaneStage* stage, float* lane0,
                             float* lane1, uint64_t n);

/** For benchmarks: makes biquadCascadeLanes run the given kernel from now on, so that whole
    effects can be timed as on a processor without the wider one. Returns false, changing
    nothing, where it is not available. Not while another thread processes. */
bool biquadUseLaneKernel (BiquadLaneKernel kernel);

/** Collects steady sections that run in place over one stereo buffer and runs them together
    when flushed (biquadCascadeLanes). A section runs on both channels (linked) or on one lane:
    left or right, or mid or side, the sum and difference of the pair, which the flush makes
    before the held mid/side sections run and turns back to left and right after them (as the
    matrix stages of a mid/side band do, gains 1 and 0.5). Sections on the other lane wait in
    the same stages, so a mid and a side section cost one stage. Whoever touches the buffer
    between two recorded sections must flush first; recording on another buffer or length, or
    a section of the other matrix (left/right against mid/side), flushes what is held. */
struct BiquadStereoChain
{
    static constexpr int maxSections = 16;

    /** Records a linked section, or (not in place) runs it at once after a flush. */
    void add (float** in, float** out, uint64_t n, const BiquadCoeffs* coeffs, double* stateLeft, double* stateRight);
    /** Records a section on one lane (0 left or mid, 1 right or side), in place. */
    void addLane (float** io, uint64_t n, int lane, bool midSide, const BiquadCoeffs* coeffs, double* state);
    /** Runs what is held. */
    void flush();
    /** Sections held. */
    int size() const { return sections; }
    /** Stages the held sections fill. */
    int stageCount() const { return count; }

private:
    void prepare (float** io, uint64_t n, bool midSide);

    BiquadLaneStage stages[maxSections] = {};
    int depth[2] = {};
    float* left = nullptr;
    float* right = nullptr;
    uint64_t length = 0;
    int count = 0;
    int sections = 0;
    bool midSide = false;
};

/** A first-order section: y = b0 w + b1 s, w = x - a1 s. */
struct FirstOrderCoeffs
{
    double b0, b1, a1;
};

/** First-order high-pass with its pole at onePoleCoef (rate, freq) and gain scale at rate/2;
    {scale, 0, 0} at or below 0 Hz (and for a NaN frequency or rate). */
FirstOrderCoeffs designHighPass1P (float rate, float freq, float scale);

/** One channel of a first-order section; the caller keeps the double state. In place allowed. */
void firstOrderRun (const float* in, float* out, uint64_t n, const FirstOrderCoeffs& coeffs, double* state);
