#pragma once
// Early reflections: a two-channel multi-tap delay that plays one of the stored reflection
// patterns, stretched by a size factor. A pattern or size change while audio runs
// cross-fades in two halves: the old reflections fade into the plain input, then the plain
// input fades into the new reflections. Memory comes from the allocation hooks at creation
// (and when the cross-fade grows); processing never allocates.

#include "ReflectionPattern.h"

#include <cstdint>

struct GainRamp;

struct EarlyReflections
{
    static constexpr int32_t numChannels = 2;
    static constexpr int32_t maxTaps = 64;

    /** One channel of a pattern as the record keeps it. */
    struct Channel
    {
        int32_t count;
        float times[maxTaps];
        float gains[maxTaps];
    };
    struct Pattern
    {
        Channel channels[numChannels];
    };

    int32_t channels;
    float sampleRate;
    int32_t maxDelay;      // int(sampleRate x maxSeconds), single-precision product
    float* buffers[numChannels];
    int32_t bufferLength;  // smallest power of two >= maxDelay
    int32_t mask;
    int32_t writeIndex;    // shared by both channels
    float* scratch[numChannels];
    int32_t scratchLength;
    int32_t tapCount[numChannels];
    int32_t maxTapCount;
    int32_t tapDelays[numChannels][maxTaps];
    float tapGains[numChannels][maxTaps];
    Pattern current;
    float currentSize;
    Pattern pending;
    float pendingSize;
    int32_t pendingFlag;
    GainRamp* tapGain;     // on the taps' output
    GainRamp* passGain;    // on the plain input
    int64_t xfadeRemaining;
    int64_t xfadeLength;
    int32_t phase;         // 0 idle, 1 first half, 2 second half

    /** Null when memory could not be obtained. Both patterns empty (no taps), sizes 1,
        cross-fade length int(sampleRate x 0.005). */
    static EarlyReflections* create (float sampleRate, float maxSeconds);
    static void destroy (EarlyReflections* er);

    /** Grows the scratch when needed; also the length of both ramps. */
    void setCrossfadeLength (int64_t length);
    /** Into the pending and the current pattern, taps computed at once. */
    void loadPattern (const ReflectionPattern& pattern);
    /** At once with a cross-fade length of 0, otherwise pending. */
    void setPattern (const ReflectionPattern& pattern);
    void setSize (float size);
    void setSizeNow (float size);
    void computeTaps();

    /** in and out are different buffers. */
    void process (const float* const* in, float* const* out, int64_t n);
    void processCrossfade (const float* const* in, float* const* out, int64_t n);
    /** Zeroes the delay buffers; taps, patterns and pending changes stay. */
    void clear();

private:
    bool init (float sampleRate, float maxSeconds);
    void release();
    void processCrossfadeChunk (const float* const* in, float* const* out, int64_t n);
    static void copyPattern (Pattern& dst, const ReflectionPattern& src);
};
