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
};
