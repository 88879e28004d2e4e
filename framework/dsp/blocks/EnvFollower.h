#pragma once
// A multichannel envelope detector: one detector value per sample over all channels,
// smoothed with separate attack (rising) and release (falling) coefficients. The record
// comes from the allocation hooks; processing never allocates.

#include <cstdint>

struct EnvFollower
{
    enum Mode : int32_t
    {
        peak = 0,        // largest |x| over the channels
        meanSquare = 1,  // sum of x^2 over the channels / numChannels
        positivePeak = 2 // largest x over the channels, not below 0
    };

    int32_t numChannels;
    float sampleRate;
    int32_t mode;
    float attackMs;
    float attackCoef;
    float releaseMs;
    float releaseCoef;
    float env;

    /** Null when no memory was obtained. */
    static EnvFollower* create (int numChannels, float sampleRate);
    static void free (EnvFollower* follower);

    /** Peak mode, envelope 0, both coefficients 1 (the envelope follows the detector at
        once). A negative channel count counts as 0. */
    void init (int numChannels, float sampleRate);

    /** Stores the time; the coefficient is one over the time in samples, at most 1 (1 as
        well when the sample rate is not positive). */
    void setAttack (float ms);
    void setRelease (float ms);
    void setMode (int m) { mode = m; }
    void setEnvelope (float value) { env = value; }

    /** Writes the envelope per sample to envOut; channels holds numChannels pointers. An
        unknown mode writes nothing. The envelope never stays below 1e-16 (or NaN): it
        becomes 0. */
    void process (const float* const* channels, float* envOut, uint64_t n);
    /** Two followers over the same channels in one pass: exactly what a.process then
        b.process write, in about the time of one (the two recursions overlap). */
    static void processPair (EnvFollower& a, EnvFollower& b, const float* const* channels, float* outA,
                             float* outB, uint64_t n);

private:
    static float coefficientFor (float ms, float sampleRate);
    template <int detectorMode>
    void run (const float* const* channels, float* envOut, uint64_t n);
};
