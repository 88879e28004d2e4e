#pragma once
// A single-channel direct-form FIR filter whose coefficients and length can change while it
// runs. A cross-faded change moves every coefficient linearly to its new value over
// interpLength samples; a change of length rearranges the history so that the newest inputs
// stay aligned with the first taps. The four arrays are sized once (the owner's maximum);
// filtering and cross-fading never allocate.
//
// The history is a ring of length - 1 slots, z[0] .. z[length - 2]: z[offset] holds the
// oldest past input x[n - (length - 1)], z[offset - 1] (cyclically) the newest x[n - 1].

#include <cstdint>

struct FirFilter
{
    /** Receives each trace line of resize (already formatted, ending in a newline). */
    using TraceFunction = void (*) (const char* line);

    uint64_t interpLength; // cross-fade length in samples; 0 makes every change immediate
    float interpStep;      // 1 / interpLength (kept when the length is set to 0)
    uint64_t interpLeft;   // samples left in the running cross-fade
    float* z;              // circular history of past inputs
    float* coefs;          // the coefficients in use, first tap first
    float* coefSteps;      // per-sample increment of each coefficient during a cross-fade
    float* z_tmp;          // scratch copy of the history while the length changes
    int32_t newLength;     // the length the current change ends at
    int32_t maxLength;     // capacity of the four arrays
    int32_t length;        // taps in use
    int32_t offset;        // slot of z that receives the next input
    int32_t storage;       // floats allocated per array (at least maxLength)

    /** A filter with room for maxLength taps, every number 0 and the arrays zeroed; null when
        no memory was obtained. */
    static FirFilter* create (int maxLength);
    static void destroy (FirFilter* filter);

    /** The same in place, for a record that holds no arrays; false without memory. */
    bool init (int maxLength);
    /** Frees only the arrays. */
    void freeArrays();

    /** maxLength = n with the arrays resized to n: values below both sizes are kept, new
        entries are 0. Allocates only when n exceeds every size used before; false (and nothing
        changed) when that memory cannot be obtained. A length above n is cut to n. */
    bool setMaxLength (int n);
    /** Every number 0 (the arrays untouched). */
    void resetFields();
    void setInterpLength (uint64_t n);
    /** Zeroes the history and restarts the ring. */
    void clear();

    /** length = newLength = min (n, maxLength), the first length coefficients copied, no
        cross-fade. The history is not rearranged; the ring restarts at 0 when its write slot
        lies outside the new ring. */
    void setCoeffsNow (const float* coeffs, int n);
    /** As setCoeffsNow without crossfade or with interpLength 0; otherwise a cross-faded
        change: a longer filter grows at once (history kept), a shorter one keeps its length
        until the fade ends. */
    void setCoeffs (const float* coeffs, int n, bool crossfade);

    /** The plain filter. in and out may be the same buffer. */
    void process (const float* in, float* out, uint64_t n);
    /** The running cross-fade, then the plain filter for the rest of the block. */
    void processCrossfade (const float* in, float* out, uint64_t n);
    /** n samples of the cross-fade kernel without counting interpLeft. */
    void processWithSteps (const float* in, float* out, uint64_t n);
    /** One sample of the plain filter. */
    float process (float x);

    /** Rearranges the history for a change of length to newLength. */
    void resize();

    /** Where resize writes its trace lines: nowhere by default, since resize runs on the audio
        thread, which must not do I/O. Process-wide. */
    static void setTraceFunction (TraceFunction fn);
};
