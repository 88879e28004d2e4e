#pragma once
// A single-channel delay whose delay can change without clicks: a faded change lets the
// output fall to silence, jumps, and fades the new delay in. The ring is a power of two so
// positions wrap with a mask. Memory comes from the allocation hooks; processing never
// allocates.

#include <cstdint>

/** The smallest power of two >= n (1 for n <= 1). */
uint64_t nextPowerOfTwo (uint64_t n);

struct DelayLine
{
    static constexpr uint64_t defaultFadeLength = 256;

    uint64_t delay;          // current delay in samples
    uint64_t fadeTarget;     // the delay to jump to at the middle of a fade
    uint64_t maxDelay;       // max (requested maximum, 1)
    float* ring;             // size samples
    int32_t size;            // smallest power of two > maxDelay
    int32_t mask;            // size - 1
    uint64_t writePos;       // next slot to write
    uint64_t readPos;        // next slot to read: writePos - delay, masked
    float fadeGain;
    float fadeStep;          // 1 / fadeLen
    int32_t fadeFromZero;    // the running fade started from a delay of 0
    uint64_t fadeRemaining;  // 2 * fadeLen at the start of a fade, 0 when none runs
    uint64_t fadeLen;
    int32_t changePending;
    int32_t fadeOnChange;
    uint64_t requestedDelay;

    /** Null when no memory was obtained (or the ring would exceed 2^30 samples). */
    static DelayLine* create (uint64_t maxDelay);
    /** Frees the ring and the record. */
    static void destroy (DelayLine* line);

    /** Zeroes the record and allocates a zeroed ring for delays up to maxDelay; false when
        the ring could not be obtained. Use on a record that holds no ring. */
    bool init (uint64_t maxDelay);
    /** Frees only the ring. */
    void freeRing();

    /** Requests a jump to min (d, maxDelay), applied at the start of the next block. */
    void setDelay (uint64_t d);
    /** Requests a faded change to min (d, maxDelay). A change requested while a fade runs
        waits for it to end. */
    void setDelayFaded (uint64_t d);
    /** Samples of each half of a fade; 0 makes every change a jump. */
    void setFadeLength (uint64_t n) { fadeLen = n; }
    uint64_t clampDelay (uint64_t d) const { return d < maxDelay ? d : maxDelay; }
    void clear();
    /** Back to the state init left, without allocating: delay 0, no fade or pending change,
        positions 0 and the ring zeroed. The maximum and the fade length are kept. */
    void restart();

    /** Starts a pending change when no fade is running. */
    void applyPending();

    /** In place allowed. */
    void process (const float* in, float* out, uint64_t n);

    // Block steps: per sample, write at writePos, then read at readPos. With a delay of 0
    // the sample read is the one just written.
    void processPlain (const float* in, float* out, uint64_t n);
    void processReadRampDown (const float* in, float* out, uint64_t n); // out = ring * fadeGain, falling
    void processReadRampUp (const float* in, float* out, uint64_t n);   // out = ring * fadeGain, rising
    void processWriteRamp (const float* in, float* out, uint64_t n);    // written * fadeGain, rising
};
