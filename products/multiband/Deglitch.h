#pragma once
// Hides the jump of a signal switched from one source to another without a cross-fade. The
// signal is delayed by 32 samples; a trigger (sent when the switch happens) runs the delayed
// signal through a one-pole smoother whose coefficient rises from 0 to kmax and falls back
// over 64 samples, so the switch point leaves the delay line where the smoothing is
// strongest. Triggers that arrive during a cycle wait in a queue of four, counting down.
// Plain record; memory from the allocation hooks; audio thread only, never allocates.

#include <cstdint>

struct DeglitchChannel
{
    static constexpr int32_t ringSize = 64; // smallest power of two above the delay
    static constexpr int32_t frame = 32;    // N: the delay, and each half of a cycle
    static constexpr int32_t maxQueued = 4;

    float ring[ringSize];
    int32_t writePos;
    int32_t readPos;
    int32_t mask;
    int32_t frameLength; // N
    int32_t remaining;   // samples left in the current cycle; 0 = idle
    int32_t queue[maxQueued];
    int32_t queueCount;
    float kmax;
    float k;
    float step; // kmax / N
    float y;
    char name[32];

    void init (float maxSmoothing);
    void reset();
    /** Starts a cycle of `count` samples when idle, else queues it (dropped when full). */
    void trigger (int32_t count);
    void process (const float* in, float* out, uint64_t n);
};

struct Deglitch
{
    static constexpr int maxChannels = 2;

    int32_t numChannels;
    DeglitchChannel* channels; // owned

    /** min (channels, 2) channels (none for 0 or less); null when no memory was obtained. */
    static Deglitch* create (int channels, float maxSmoothing);
    static void destroy (Deglitch* deglitch);

    void reset();
    /** A cycle of 2N samples on every channel. */
    void queueTrigger();
    /** Channel i from in[i] to out[i]; in place allowed. */
    void process (const float* const* in, float* const* out, uint64_t n);
};
