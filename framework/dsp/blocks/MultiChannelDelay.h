#pragma once
// A click-free delay for several channels: one DelayLine per channel, all set together.

#include "DelayLine.h"

#include <cstdint>

struct MultiChannelDelay
{
    int32_t numChannels;
    DelayLine** lines; // owned array of numChannels owned lines

    /** Lines for delays up to maxDelay, fade length 256; null when no memory was obtained. */
    static MultiChannelDelay* create (int numChannels, uint64_t maxDelay);
    static void destroy (MultiChannelDelay* delay);

    /** Requests a change on every line to min (samples, the line's maximum), faded or a jump. */
    void setDelay (uint64_t samples, bool fade);
    void setFadeLength (uint64_t samples);
    void clear();
    /** Every line back to the state create left (DelayLine::restart). */
    void restart();

    /** In place allowed. */
    void process (const float* const* in, float* const* out, uint64_t n);
};
