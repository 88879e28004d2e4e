#pragma once
// A pair of ramped gains for two channels, and the equal-power position stage built on it
// (the channel strip's pan). Records come from the allocation hooks; processing never
// allocates.

#include "GainRamp.h"

#include <cstdint>

struct GainPair
{
    static constexpr uint64_t defaultRampLength = 256;

    GainRamp* left;  // owned, one channel, applied to channel 0
    GainRamp* right; // owned, one channel, applied to channel 1

    /** Both gains 1, ramps of 256 samples; null when no memory was obtained. */
    static GainPair* create();
    /** Frees both ramps and the record. */
    static void destroy (GainPair* pair);

    void setRampLength (uint64_t samples);

    /** Applies left to channel 0 and right to channel 1, in place, with their ramps. */
    void process (float* channel0, float* channel1, uint64_t n);

protected:
    bool createRamps();
    void freeRamps();
};

struct StereoWidth : GainPair
{
    float position;     // 0 (left) .. 1 (right)
    float scale;        // sqrt 2, so both gains are 1 at the centre
    int32_t centreHold; // the channel on the side the position moves towards stays at unity

    /** Centre position, ramps of 256 samples; null when no memory was obtained. */
    static StereoWidth* create();
    static void destroy (StereoWidth* width);

    /** w clamped to [0, 1] (NaN counts as the centre) sets both gains by the equal-power
        law; ramped when asked and the ramp length is not 0, else at once. */
    void setWidth (float w, bool ramped);

    /** The left gain for position w: cos (w' pi/2) * scale, with w' raised to 0.5 below it
        while centreHold is set. */
    float gainFor (float w) const;
};
