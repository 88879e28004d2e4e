#pragma once
// The forward real FFT with the spectrum layouts the analyser reads, over single-precision
// FFTW. X[k] = sum x[t] e^(-2 pi j k t / n).
//
// packed != 0: the n samples are replaced by n/2 pairs (re, im); pair 0 is (X[0], X[n/2]),
//   pairs 1 .. n/2 - 1 are (Re X[k], Im X[k]).
// packed == 0: the buffer receives all n bins as (re, im) pairs, 2n floats: (X[0], 0),
//   bins 1 .. n/2 - 1, (X[n/2], 0), and bins n - k as the conjugates of bins k.

#include <cstdint>

struct fftwf_plan_s;

struct RealFft
{
    uint64_t size;         // n, a power of two
    int32_t packed;        // 0 after create
    float* work;           // n floats, plus the Nyquist pair FFTW writes past them
    fftwf_plan_s* plan;    // in-place r2c on work; null for n <= 4, which are done directly

    /** Null when n is not a power of two or memory could not be obtained. Plans, so never
        call it on the audio thread. */
    static RealFft* create (uint64_t n);
    static void destroy (RealFft* fft);

    /** Transforms the n samples in buffer in place; unpacked, buffer must hold 2n floats. */
    void forward (float* buffer);
};
