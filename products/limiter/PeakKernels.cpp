/*
 * Computes eight weighted sums of a sample window at once and returns the largest magnitude, for
 * one window, for several tap sets and windows, or for two channels side by side. Each kernel is a
 * single always-inline body wrapped in thin functions that differ in their target instruction set.
 * The choose functions query the processor during static initialisation and fill four constant
 * function pointers, through which the public calls go. Results match across processors because
 * the variants share the order of operations. The Bessel series at the end stands apart, as a
 * helper for building taps.
 */
#include "PeakKernels.h"

#include <cmath>
#include <cstring>

namespace
{
// Eight lanes (the points), four partial sums per point (every fourth sample)
// to hide the add latency. Two SSE registers per vector without AVX, one with
// it; the operations are the same.
typedef float Lanes __attribute__ ((vector_size (peakKernelLanes * sizeof (float))));

/** The eight sums of taps[b][p] x[b] over b < n (n is a compile-time constant
 * where given). */
__attribute__ ((always_inline)) inline void sumsOf (const float* __restrict taps, const float* __restrict x, int32_t n,
                                                    float* sums)
{
    // Row b goes to partial sum b % 4. Rows past the last multiple of 4 are not read: n = 10 sums
    // samples 0 to 7 and drops 8 and 9.
    Lanes a[4] = {}, t;
    for (int32_t b = 0; b + 4 <= n; b += 4)
        for (int j = 0; j < 4; ++j)
        {
            // Copying through memcpy puts no alignment demand on taps and avoids aliasing trouble;
            // it compiles to a plain load.
            std::memcpy (&t, taps + (b + j) * peakKernelLanes, sizeof (t));
            a[j] += t * x[b + j];
        }
    // Float addition is not associative, so this grouping must stay the same here and in
    // pairedBody, or their results differ in the last bits.
    const Lanes s = (a[0] + a[1]) + (a[2] + a[3]);
    std::memcpy (sums, &s, sizeof (s));
}

__attribute__ ((always_inline)) inline float peakBody (const float* taps, const float* x, int32_t n)
{
    float sums[peakKernelLanes];
    // The branches compute the same thing; a literal n lets the compiler unroll the inlined loop
    // for the two common lengths.
    if (n == 32)
        sumsOf (taps, x, 32, sums);
    else if (n == 64)
        sumsOf (taps, x, 64, sums);
    else
        sumsOf (taps, x, n, sums);
    float peak = 0.0f;
    for (float v : sums)
    {
        const float a = std::fabs (v);
        peak = a > peak ? a : peak;
    }
    return peak;
}

/** The magnitudes of every set's points on every window, lane by lane. */
__attribute__ ((always_inline)) inline float setsBody (const PeakPointSet* sets, int32_t numSets,
                                                       const float* const* windows, int32_t numWindows)
{
    // Maxima stay separate per lane until the end, which saves a horizontal reduction per set and
    // window. With no sets or no windows the result is 0.
    Lanes largest = {};
    for (int32_t w = 0; w < numWindows; ++w)
        for (int32_t i = 0; i < numSets; ++i)
        {
            float sums[peakKernelLanes];
            sumsOf (sets[i].taps, windows[w] + sets[i].offset, sets[i].n, sums);
            Lanes s;
            std::memcpy (&s, sums, sizeof (s));
            // A lane of -0 passes through unchanged, but the reduction starts at +0 and replaces
            // it only by something greater, so -0 is never returned.
            const Lanes magnitude = s < 0.0f ? -s : s;
            largest = largest > magnitude ? largest : magnitude;
        }
    float peak = 0.0f;
    for (int p = 0; p < peakKernelLanes; ++p)
        peak = largest[p] > peak ? largest[p] : peak;
    return peak;
}

typedef float PairedLanes __attribute__ ((vector_size (pairedKernelLanes * sizeof (float))));

/** setsBody on two channels in the halves of one vector: the same products and sums. */
__attribute__ ((always_inline)) inline float pairedBody (const PeakPointSet* sets, int32_t numSets, const float* window)
{
#if defined(__clang__)
# pragma clang fp contract(off)
#endif
    PairedLanes largest = {};
    for (int32_t i = 0; i < numSets; ++i)
    {
        const float* __restrict taps = sets[i].taps;
        // The offset counts rows of 16 floats: a set with offset 20 and n 24 starts at float 320
        // and reads rows 20 to 43.
        const float* __restrict x = window + (size_t) sets[i].offset * pairedKernelLanes;
        PairedLanes a[4] = {}, t, v;
        for (int32_t b = 0; b + 4 <= sets[i].n; b += 4)
            for (int j = 0; j < 4; ++j)
            {
                std::memcpy (&t, taps + (b + j) * pairedKernelLanes, sizeof (t));
                std::memcpy (&v, x + (b + j) * pairedKernelLanes, sizeof (v));
                a[j] += t * v;
            }
        const PairedLanes s = (a[0] + a[1]) + (a[2] + a[3]);
        const PairedLanes magnitude = s < 0.0f ? -s : s;
        largest = largest > magnitude ? largest : magnitude;
    }
    float peak = 0.0f;
    for (int p = 0; p < pairedKernelLanes; ++p)
        peak = largest[p] > peak ? largest[p] : peak;
    return peak;
}

float pairedPlain (const PeakPointSet* sets, int32_t numSets, const float* window)
{
    return pairedBody (sets, numSets, window);
}

__attribute__ ((always_inline)) inline void storeBody (float* row, float a, float b)
{
    const PairedLanes v = { a, a, a, a, a, a, a, a, b, b, b, b, b, b, b, b };
    // The compiler may emit an aligned store here, which faults when row is not on a 64-byte
    // boundary.
    std::memcpy (__builtin_assume_aligned (row, 64), &v, sizeof (v));
}

void storePlain (float* row, float a, float b)
{
    storeBody (row, a, b);
}

float peakPlain (const float* taps, const float* x, int32_t n)
{
    return peakBody (taps, x, n);
}

float setsPlain (const PeakPointSet* sets, int32_t numSets, const float* const* windows, int32_t numWindows)
{
    return setsBody (sets, numSets, windows, numWindows);
}

using PeakKernel = float (*) (const float*, const float*, int32_t);
using SetsKernel = float (*) (const PeakPointSet*, int32_t, const float* const*, int32_t);
using PairedKernel = float (*) (const PeakPointSet*, int32_t, const float*);
using PairedStore = void (*) (float*, float, float);

#if defined(__x86_64__) || defined(__i386__)
// AVX alone has no fused multiply-add: the same operations in the same order as
// the plain code.
__attribute__ ((target ("avx"))) float peakAvx (const float* taps, const float* x, int32_t n)
{
    // Inlining compiles the shared body for this function's target; a body left as a separate call
    // would keep the baseline instructions.
    return peakBody (taps, x, n);
}

__attribute__ ((target ("avx"))) float setsAvx (const PeakPointSet* sets, int32_t numSets, const float* const* windows,
                                                int32_t numWindows)
{
    return setsBody (sets, numSets, windows, numWindows);
}

// AVX-512 brings fused multiply-adds, which the compiler would otherwise contract the
// products and sums into: off, for the same results as the other paths (clang takes its
// pragma in pairedBody).
# if defined(__clang__)
#  define KV_PAIRED_AVX512 __attribute__ ((target ("avx512f")))
# else
#  define KV_PAIRED_AVX512 __attribute__ ((target ("avx512f"), optimize ("fp-contract=off")))
# endif

KV_PAIRED_AVX512 float pairedAvx512 (const PeakPointSet* sets, int32_t numSets, const float* window)
{
    return pairedBody (sets, numSets, window);
}

__attribute__ ((target ("avx"))) float pairedAvx (const PeakPointSet* sets, int32_t numSets, const float* window)
{
    // Sixteen lanes take two AVX registers, one per channel; lanes meet only in the final
    // reduction, so the split changes no value.
    return pairedBody (sets, numSets, window);
}

KV_PAIRED_AVX512 void storeAvx512 (float* row, float a, float b)
{
    storeBody (row, a, b);
}

__attribute__ ((target ("avx"))) void storeAvx (float* row, float a, float b)
{
    storeBody (row, a, b);
}

bool hasAvx()
{
    // Fills in the processor data that the query reads, since this can run during static
    // initialisation; repeated calls do no harm.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx");
}

bool hasAvx512()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx512f");
}

PairedKernel choosePairedKernel()
{
    if (hasAvx512())
        return &pairedAvx512;
    return hasAvx() ? &pairedAvx : &pairedPlain;
}

PairedStore choosePairedStore()
{
    // The tests must mirror choosePairedKernel: a row is loaded soon after it is stored, and a
    // load wider than the stores before it cannot be forwarded from them and stalls.
    if (hasAvx512())
        return &storeAvx512;
    return hasAvx() ? &storeAvx : &storePlain;
}

PeakKernel choosePeakKernel()
{
    // Eight floats already fill one AVX register, so there is no AVX-512 variant to pick.
    return hasAvx() ? &peakAvx : &peakPlain;
}

SetsKernel chooseSetsKernel()
{
    return hasAvx() ? &setsAvx : &setsPlain;
}
#else
PeakKernel choosePeakKernel()
{
    return &peakPlain;
}

SetsKernel chooseSetsKernel()
{
    return &setsPlain;
}

PairedKernel choosePairedKernel()
{
    return &pairedPlain;
}

PairedStore choosePairedStore()
{
    return &storePlain;
}
#endif

// These may still be null until this unit's static initialisation has run, so the public functions
// must not be called from another unit's static initialisers.
const PeakKernel peakKernel = choosePeakKernel();
const SetsKernel setsKernel = chooseSetsKernel();
const PairedKernel pairedKernel = choosePairedKernel();
const PairedStore pairedStore = choosePairedStore();
} // namespace

float peakOfPoints (const float* taps, const float* window, int32_t n)
{
    return peakKernel (taps, window, n);
}

float peakOfPointSets (const PeakPointSet* sets, int32_t numSets, const float* const* windows, int32_t numWindows)
{
    return setsKernel (sets, numSets, windows, numWindows);
}

float peakOfPointSetsPaired (const PeakPointSet* sets, int32_t numSets, const float* pairedWindow)
{
    return pairedKernel (sets, numSets, pairedWindow);
}

void storePairedSample (float* row, float a, float b)
{
    pairedStore (row, a, b);
}

double besselI0 (double x)
{
    // Power series whose term k is ((x/2)^k / k!)^2, each obtained from the one before. For x = 2
    // the terms are 1, 1, 0.25, 0.0278 and so on, towards 2.2796.
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k)
    {
        // Terms grow while k is below x / 2 and then shrink fast: for x = 6 they peak around k =
        // 3, so 49 steps are ample. Above x = 98 the loop would end while they still grow.
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}
