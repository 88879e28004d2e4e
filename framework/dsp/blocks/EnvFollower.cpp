/*
 * Reduces all channels to one detector value per sample and moves the envelope a fraction of the
 * way towards it, by the attack coefficient on a rise and the release coefficient otherwise. The
 * mode is resolved once per block into a template argument, so the sample loops carry no mode
 * switch. Two followers share one loop when their channel counts match and both modes are known;
 * otherwise they run one after the other. The envelope carries over between blocks, so consecutive
 * calls continue one signal. init has to precede the time setters, which derive their coefficients
 * from the stored sample rate.
 */
#include "EnvFollower.h"

#include "KvAlloc.h"
#include "SampleLoop.h"

#include <algorithm>
#include <cmath>
#include <new>

EnvFollower* EnvFollower::create (int numChannels, float sampleRate)
{
    void* memory = kvMalloc (sizeof (EnvFollower));
    if (memory == nullptr)
        return nullptr;

    // Placement new leaves the plain fields unset; init then fills every one of them.
    auto* follower = new (memory) EnvFollower;
    follower->init (numChannels, sampleRate);
    return follower;
}

void EnvFollower::free (EnvFollower* follower)
{
    kvFree (follower);
}

void EnvFollower::init (int channels, float rate)
{
    numChannels = std::max (channels, 0);
    sampleRate = rate;
    mode = peak;
    attackMs = 0.0f;
    attackCoef = 1.0f;
    releaseMs = 0.0f;
    releaseCoef = 1.0f;
    env = 0.0f;
}

float EnvFollower::coefficientFor (float ms, float rate)
{
    // The negated test also catches a NaN rate, which rate <= 0 would let through.
    if (! (rate > 0.0f))
        return 1.0f;

    // A NaN or negative time loses to the one-sample minimum.
    const float period = 1.0f / rate;
    // At 48000 Hz, 10 ms gives (1/48000) / 0.01 = 1/480, while 0 ms gives 1. The argument order
    // matters: std::max returns its first argument when the comparison with NaN fails.
    return period / std::max (period, ms / 1000.0f);
}

void EnvFollower::setAttack (float ms)
{
    attackMs = ms;
    attackCoef = coefficientFor (ms, sampleRate);
}

void EnvFollower::setRelease (float ms)
{
    releaseMs = ms;
    releaseCoef = coefficientFor (ms, sampleRate);
}

namespace
{
/** The detector value of sample i over the channels. */
template <int detectorMode>
inline float detectorAt (const float* const* channels, int32_t channelCount, uint64_t i)
{
    // Starting at 0 keeps positivePeak from going negative and makes a follower without channels
    // decay towards 0.
    float d = 0.0f;
    if constexpr (detectorMode == EnvFollower::meanSquare)
    {
        for (int32_t ch = 0; ch < channelCount; ++ch)
            d += channels[ch][i] * channels[ch][i];
        // Without the test, zero channels would give 0 / 0, a NaN.
        if (channelCount > 0)
            d /= (float) channelCount;
    }
    else
    {
        // Written so that a NaN sample never becomes the maximum.
        for (int32_t ch = 0; ch < channelCount; ++ch)
        {
            const float x = detectorMode == EnvFollower::peak ? std::abs (channels[ch][i]) : channels[ch][i];
            if (x > d)
                d = x;
        }
    }
    return d;
}

// With attack 0.25, an envelope of 0 under a steady detector of 1 goes to 0.25, then 0.4375.
inline float followStep (float e, float d, float attack, float release)
{
    e += (d - e) * (d > e ? attack : release);
    // Cutting the tail here keeps the recursion out of slow denormal numbers, and a NaN cannot
    // persist into later samples.
    return e >= 1e-16f ? e : 0.0f; // also NaN
}

template <int modeA, int modeB>
void runPair (EnvFollower& a, EnvFollower& b, const float* const* channels, float* outA, float* outB, uint64_t n)
{
    const int32_t channelCount = a.numChannels;
    const float attackA = a.attackCoef, releaseA = a.releaseCoef;
    const float attackB = b.attackCoef, releaseB = b.releaseCoef;
    float ea = a.env, eb = b.env;

    // Two independent recursions in one loop: each hides the other's latency.
    forEachSample (n, [&] (uint64_t i) {
        const float da = detectorAt<modeA> (channels, channelCount, i);
        // Equal modes reuse the first detector value, so the channels are scanned once per sample.
        const float db = modeA == modeB ? da : detectorAt<modeB> (channels, channelCount, i);
        ea = followStep (ea, da, attackA, releaseA);
        eb = followStep (eb, db, attackB, releaseB);
        outA[i] = ea;
        outB[i] = eb;
    });

    a.env = ea;
    b.env = eb;
}

template <int modeA>
bool dispatchSecond (EnvFollower& a, EnvFollower& b, const float* const* channels, float* outA, float* outB, uint64_t n)
{
    // False means nothing was written and neither envelope moved, so the caller can still run both
    // followers separately.
    switch (b.mode)
    {
        case EnvFollower::peak:         runPair<modeA, EnvFollower::peak> (a, b, channels, outA, outB, n); return true;
        case EnvFollower::meanSquare:   runPair<modeA, EnvFollower::meanSquare> (a, b, channels, outA, outB, n); return true;
        case EnvFollower::positivePeak: runPair<modeA, EnvFollower::positivePeak> (a, b, channels, outA, outB, n); return true;
        default:                        return false;
    }
}
} // namespace

template <int detectorMode>
void EnvFollower::run (const float* const* channels, float* envOut, uint64_t n)
{
    const int32_t channelCount = numChannels;
    const float attack = attackCoef, release = releaseCoef;
    float e = env;

    forEachSample (n, [&] (uint64_t i) {
        e = followStep (e, detectorAt<detectorMode> (channels, channelCount, i), attack, release);
        envOut[i] = e;
    });

    env = e;
}

void EnvFollower::processPair (EnvFollower& a, EnvFollower& b, const float* const* channels, float* outA, float* outB,
                               uint64_t n)
{
    bool done = false;
    // runPair takes the channel count from a alone, so it is valid only when both agree.
    if (a.numChannels == b.numChannels)
    {
        switch (a.mode)
        {
            case peak:         done = dispatchSecond<peak> (a, b, channels, outA, outB, n); break;
            case meanSquare:   done = dispatchSecond<meanSquare> (a, b, channels, outA, outB, n); break;
            case positivePeak: done = dispatchSecond<positivePeak> (a, b, channels, outA, outB, n); break;
            default:           break;
        }
    }
    if (! done)
    {
        // b reads the channels after a has written its whole block, so outA must not overlap them.
        a.process (channels, outA, n);
        b.process (channels, outB, n);
    }
}

void EnvFollower::process (const float* const* channels, float* envOut, uint64_t n)
{
    switch (mode)
    {
        case peak:         run<peak> (channels, envOut, n); break;
        case meanSquare:   run<meanSquare> (channels, envOut, n); break;
        case positivePeak: run<positivePeak> (channels, envOut, n); break;
        default:           break;
    }
}
