#pragma once
// A gain that follows an inverse-power law of a distance: refGain up to minDist, then
// refGain * (minDist / distance)^exponent, constant beyond maxDist. Changes glide linearly
// over rampLength samples. Processing never allocates.

#include <cstdint>

struct DistanceGain
{
    float refGain;
    float minDist;
    float maxDist;
    float exponent;
    float dist;       // last distance given
    float lawInput;   // distance the gain was computed for (0 with the law off)
    float gain;
    float gainStep;
    uint64_t rampLength;
    uint64_t remaining;
    int32_t lawOn;
    float (*law) (const DistanceGain* g, float distance);

    static DistanceGain* create (float minDist, float maxDist, float refGain, float exponent);
    static void init (DistanceGain* g, float minDist, float maxDist, float refGain, float exponent);
    static void free (DistanceGain* g);
    /** The standard law. */
    static float standardLaw (const DistanceGain* g, float distance);

    void setDistance (float d);
    void setDistanceNow (float d);
    void setExponent (float e);
    void setExponentNow (float e);
    void setGain (float g);
    void setRampLength (uint64_t n) { rampLength = n; }
    void stopGlide() { remaining = 0; }

    void process (const float* in, float* out, uint64_t n);
    void apply (const float* in, float* out, uint64_t n) const;
    void applyRamped (const float* in, float* out, uint64_t n);

private:
    void glideTo (float g);
};
