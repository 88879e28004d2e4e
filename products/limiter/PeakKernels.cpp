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
    Lanes a[4] = {}, t;
    for (int32_t b = 0; b + 4 <= n; b += 4)
        for (int j = 0; j < 4; ++j)
        {
            std::memcpy (&t, taps + (b + j) * peakKernelLanes, sizeof (t));
            a[j] += t * x[b + j];
        }
    const Lanes s = (a[0] + a[1]) + (a[2] + a[3]);
    std::memcpy (sums, &s, sizeof (s));
}

__attribute__ ((always_inline)) inline float peakBody (const float* taps, const float* x, int32_t n)
{
    float sums[peakKernelLanes];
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

float peakPlain (const float* taps, const float* x, int32_t n)
{
    return peakBody (taps, x, n);
}

using PeakKernel = float (*) (const float*, const float*, int32_t);

#if defined(__x86_64__) || defined(__i386__)
// AVX alone has no fused multiply-add: the same operations in the same order as
// the plain code.
__attribute__ ((target ("avx"))) float peakAvx (const float* taps, const float* x, int32_t n)
{
    return peakBody (taps, x, n);
}

PeakKernel choosePeakKernel()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") ? &peakAvx : &peakPlain;
}
#else
PeakKernel choosePeakKernel()
{
    return &peakPlain;
}
#endif

const PeakKernel peakKernel = choosePeakKernel();
} // namespace

float peakOfPoints (const float* taps, const float* window, int32_t n)
{
    return peakKernel (taps, window, n);
}
