#pragma once
// A single-channel delay on a power-of-two ring whose delay may be fractional and may glide
// linearly to a new value. The reading kind is chosen once at init: whole samples (integer),
// linear interpolation, or four-point Lagrange (cubic); each installs its own operations, so
// callers always go through the record. Used by the binaural synthesis (interaural delay,
// linear) and the crosstalk canceller (cross paths, integer). Processing never allocates.
//
// The maximum delay only sizes the ring; callers keep delays below size minus the margin.

#include <cstddef>
#include <cstdint>

struct FracDelay
{
    static constexpr int32_t modeInteger = 0;
    static constexpr int32_t modeLinear = 1;
    static constexpr int32_t modeCubic = 2;
    static constexpr int32_t modeMask = 7;
    static constexpr int32_t flagAltHooks = 0x80; // ring from the second allocation-hook triple

    struct Lagrange
    {
        float c0, c1, c2, c3;
    };

    int32_t flags;
    float delay;
    float target;        // end of a running glide (integer mode)
    float step;
    uint64_t rampLength; // glide length for setDelay; 0 makes it immediate
    uint64_t remaining;  // samples left in the running glide
    int32_t whole;
    float frac;
    Lagrange* lagrange;  // cubic mode only
    float* buffer;
    int32_t size;
    int32_t mask;
    int32_t writePos;

    void (*process) (FracDelay* d, const float* in, float* out, uint64_t n);
    float (*tick) (FracDelay* d, float x);
    float (*read) (FracDelay* d);
    void (*setDelay) (FracDelay* d, float value);
    void (*setDelayNow) (FracDelay* d, float value);

    /** Installs the mode's operations, sizes and allocates the zeroed ring, writePos 0, no
        glide, then setDelayNow (initialDelay). False (and no operations) for mode 3 or
        when the ring could not be obtained. */
    static bool init (FracDelay* d, int32_t flags, int32_t maxDelay, float initialDelay);
    /** Frees the ring through the hooks its flags name, and the weights. */
    static void release (FracDelay* d);
    /** Zeroes the ring and restarts writing at 0. */
    static void clear (FracDelay* d);

    /** Ring length for a mode and maximum delay: the smallest power of two >= max (1, maxDelay)
        plus 2 (4 in cubic mode). */
    static int32_t ringSize (int32_t flags, int32_t maxDelay);
    /** The Lagrange weights of the nodes 0..3 at fraction f. */
    static Lagrange lagrangeWeights (float f);
};

/** Hooks for rings of delays created with FracDelay::flagAltHooks; the C heap while unset. */
void fracDelaySetAltHooks (void* (*allocHook) (size_t), void (*freeHook) (void*));
