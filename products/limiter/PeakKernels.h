#pragma once
// The limiter's interpolating peak detectors share one kernel: eight points of
// a signal's reconstruction from one window of samples (a small matrix-vector
// product), of which the largest magnitude is all that is kept. Chosen once per
// process: eight lanes to a register where the processor has AVX, else four;
// both give the same result bit for bit. The paired form computes two channels
// side by side, sixteen lanes to a register with AVX-512, with the same
// operations on each lane.

#include <cstdint>

/** Lanes of the kernel: the points it computes per window. */
constexpr int peakKernelLanes = 8;

/** The largest |sum_b taps[b][p] x window[b]| over the 8 points p, for taps in
   point-minor order (taps[b * 8 + p]) and a window of n samples, n a multiple
   of 4. Unused points have zero taps. */
float peakOfPoints (const float* taps, const float* window, int32_t n);

/** One interpolator of peakOfPointSets: its taps (as for peakOfPoints) on the n
    samples of a window from offset on, n a multiple of 4. */
struct PeakPointSet
{
    const float* taps;
    int32_t offset;
    int32_t n;
};

/** The largest magnitude of every set's 8 points on every window (one per
    channel): peakOfPoints of each set and window in one pass, with a single
    reduction at the end. The same result bit for bit. */
float peakOfPointSets (const PeakPointSet* sets, int32_t numSets, const float* const* windows, int32_t numWindows);

/** Lanes of the paired kernel: two channels of peakKernelLanes points. */
constexpr int pairedKernelLanes = 2 * peakKernelLanes;

/** peakOfPointSets of two windows at once, for sets whose taps are paired (16
    per row: the 8 taps of a row twice) on a paired window (16 per sample: the
    first channel's sample 8 times, then the second's); offsets count rows. */
float peakOfPointSetsPaired (const PeakPointSet* sets, int32_t numSets, const float* pairedWindow);

/** One sample of two channels as a row of a paired window (16 floats, aligned
    to 64 bytes): a eight times, then b eight times, in stores as wide as the
    paired kernel's loads. */
void storePairedSample (float* row, float a, float b);

/** The modified Bessel function of the first kind, order 0: the Kaiser window of the
    interpolators' taps. */
double besselI0 (double x);
