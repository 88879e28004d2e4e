#pragma once
// Word-length reduction to 4..24 bits with TPDF dither and error-feedback noise shaping:
// the total error of each sample, filtered by the shape's FIR H, is subtracted from the next
// input, so the added noise is shaped by 1 - z^-1 H(z). "Mute" leaves plain rounding (half
// away from zero) without noise or shaping. The noise comes from a 32-bit linear
// congruential generator that restarts at state 0 on reset, so a reset replays the same noise.
// Processing and shape changes never allocate.

#include "NoiseShapeTable.h"

#include <cstdint>

struct FirFilter;

struct Lcg32
{
    static constexpr uint32_t multiplier = 1865530677u;
    static constexpr uint32_t increment = 2787480679u;

    uint32_t state = 0;

    uint32_t next()
    {
        state = multiplier * state + increment;
        return state;
    }

    /** The state after `steps` more calls of next, in log2 (steps) multiplications. */
    uint32_t stateAfter (uint64_t steps) const
    {
        // next is the affine map s -> a s + c; compose its powers of two (a2 s + c2 after
        // a1 s + c1 is a2 a1 s + a2 c1 + c2), all modulo 2^32.
        uint32_t a = 1, c = 0;                         // the map so far
        uint32_t pa = multiplier, pc = increment;      // the map of the current power of two
        for (; steps != 0; steps >>= 1)
        {
            if ((steps & 1) != 0)
            {
                a = pa * a;
                c = pa * c + pc;
            }
            pc = pa * pc + pc;
            pa = pa * pa;
        }
        return a * state + c;
    }
};

/** x + 0.5 truncated for x > 0, else x - 0.5 truncated. */
inline int64_t roundHalfAway (double x)
{
    return x > 0.0 ? (int64_t) (x + 0.5) : (int64_t) (x - 0.5);
}

class DitherQuantizer
{
public:
    static constexpr int maxChannels = 2;

    DitherQuantizer (float sampleRate, int channels);
    ~DitherQuantizer();
    DitherQuantizer (const DitherQuantizer&) = delete;
    DitherQuantizer& operator= (const DitherQuantizer&) = delete;

    /** in and out may be the same buffers. */
    void process (const float* const* in, float* const* out, uint64_t n);

    void setBits (float b);
    void setShape (const NoiseShapeTable* table);
    void setShapeIndex (int index) { setShape (noiseShapeByIndex (index)); }
    void setEnabled (bool on) { enabled = on; }
    void setMuted (bool on);
    void reset();

    int getBits() const { return bits; }
    const NoiseShapeTable* getShape() const { return shape; }
    int getRateIndex() const { return rateIndex; }
    bool isEnabled() const { return enabled; }
    bool isMuted() const { return muted; }
    const FirFilter* getFilter (int channel) const { return filters[channel]; }

private:
    float sampleRate;
    int numChannels;
    int bits = 16;
    double twoPowBits = 65536.0;
    Lcg32 rng;
    bool enabled = true;
    bool muted = false;
    const NoiseShapeTable* shape = nullptr;
    int rateIndex = 0;
    FirFilter* filters[maxChannels] = {};
    double feedback[maxChannels] = {};
    double feedbackLimitSteps = 4.0; // the most a working loop feeds back, in quantiser steps
};
