#pragma once
// The limiter's interpolating peak detectors share one kernel: eight points of
// a signal's reconstruction from one window of samples (a small matrix-vector
// product), of which the largest magnitude is all that is kept. Chosen once per
// process: eight lanes to a register where the processor has AVX, else four;
// both give the same result bit for bit.

#include <cstdint>

/** Lanes of the kernel: the points it computes per window. */
constexpr int peakKernelLanes = 8;

/** The largest |sum_b taps[b][p] x window[b]| over the 8 points p, for taps in
   point-minor order (taps[b * 8 + p]) and a window of n samples, n a multiple
   of 4. Unused points have zero taps. */
float peakOfPoints (const float* taps, const float* window, int32_t n);
