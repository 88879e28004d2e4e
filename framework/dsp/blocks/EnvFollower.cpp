#include "EnvFollower.h"

#include "KvAlloc.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
// Runs body (i) for i in 0..n-1, unrolled by 4.
template <typename Body>
inline void forEachSample (uint64_t n, Body&& body)
{
    uint64_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        body (i);
        body (i + 1);
        body (i + 2);
        body (i + 3);
    }
    for (; i < n; ++i)
        body (i);
}
} // namespace

EnvFollower* EnvFollower::create (int numChannels, float sampleRate)
{
    void* memory = kvMalloc (sizeof (EnvFollower));
    if (memory == nullptr)
        return nullptr;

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
    if (! (rate > 0.0f))
        return 1.0f;

    // A NaN or negative time loses to the one-sample minimum.
    const float period = 1.0f / rate;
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

template <int detectorMode>
void EnvFollower::run (const float* const* channels, float* envOut, uint64_t n)
{
    const int32_t channelCount = numChannels;
    const float attack = attackCoef, release = releaseCoef;
    float e = env;

    forEachSample (n, [&] (uint64_t i) {
        float d = 0.0f;
        if constexpr (detectorMode == meanSquare)
        {
            for (int32_t ch = 0; ch < channelCount; ++ch)
                d += channels[ch][i] * channels[ch][i];
            if (channelCount > 0)
                d /= (float) channelCount;
        }
        else
        {
            // Written so that a NaN sample never becomes the maximum.
            for (int32_t ch = 0; ch < channelCount; ++ch)
            {
                const float x = detectorMode == peak ? std::abs (channels[ch][i]) : channels[ch][i];
                if (x > d)
                    d = x;
            }
        }

        e += (d - e) * (d > e ? attack : release);
        if (! (e >= 1e-16f))
            e = 0.0f;
        envOut[i] = e;
    });

    env = e;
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
