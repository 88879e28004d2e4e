#pragma once
// The linear gain ramp behind every click-free level change, and a mid/side width stage
// built from two of them. Records come from the allocation hooks; processing never allocates.

#include <cstdint>

struct GainRamp
{
    static constexpr int maxChannels = 8;
    static constexpr uint64_t defaultRampLength = 128;

    int32_t numChannels;  // at most maxChannels
    float gain;           // current gain
    float step;           // change per sample during a ramp
    float target;         // gain at the end of the ramp
    uint64_t rampLength;  // samples per ramp; 0 makes every change a jump
    uint64_t samplesLeft; // samples left in the running ramp

    /** A record with gain 1 and ramp length 128; null when no memory was obtained.
        The channel count is limited to 0..maxChannels. */
    static GainRamp* create (int numChannels);
    static void destroy (GainRamp* ramp);

    /** Sets the initial values in place. */
    void init (int numChannels);

    void setRampLength (uint64_t samples) { rampLength = samples; }

    /** Jumps to g and stops any ramp. */
    void setGain (float g);

    /** Ramps from the present gain to g over rampLength samples when ramped, replacing a
        running ramp. When g already is the present gain (or the ramp length is 0) the gain
        is set and a running ramp continues; not ramped always stops it. */
    void setTarget (float g, bool ramped);

    bool isRamping() const { return samplesLeft != 0; }
    /** Ends a running ramp at its target; a gain set by a jump stays as it is. */
    void finishRamp()
    {
        if (isRamping())
            setGain (target);
    }

    /** out = gain * in with the ramp; in and out may be the same buffers. */
    void process (const float* const* in, float* const* out, uint64_t n);
    /** out += gain * in with the ramp. */
    void processAdd (const float* const* in, float* const* out, uint64_t n);
    /** The same with the present gain and no ramp handling. */
    void processConstant (const float* const* in, float* const* out, uint64_t n) const;
    void processAddConstant (const float* const* in, float* const* out, uint64_t n) const;

private:
    template <bool add>
    void processRamped (const float* const* in, float* const* out, uint64_t n);
};

struct MidSideGain
{
    static constexpr uint64_t defaultRampLength = 256;

    GainRamp* mid;  // owned, one channel
    GainRamp* side; // owned, one channel

    /** Both gains 1, ramps of 256 samples; null when no memory was obtained. */
    static MidSideGain* create();
    static void destroy (MidSideGain* stage);

    void setRampLength (uint64_t samples);

    /** w in 0..1: 0 sums the pair to mono (left + right on both), 0.5 leaves it unchanged,
        1 keeps only the difference. */
    void setWidth (float w, bool ramped);

    /** In place. */
    void process (float* left, float* right, uint64_t n);
};
