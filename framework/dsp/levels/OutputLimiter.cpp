#include "OutputLimiter.h"

#include "KvAlloc.h"
#include "VectorOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// The meter fields are plain floats in the record (it is zeroed and laid out as a C record);
// the builtins give them relaxed atomic access without changing their type.
template <typename T>
inline T loadRelaxed (const T& field)
{
    T value;
    __atomic_load (&field, &value, __ATOMIC_RELAXED);
    return value;
}

template <typename T>
inline void storeRelaxed (T& field, T value)
{
    __atomic_store (&field, &value, __ATOMIC_RELAXED);
}

// The reader takes a value and puts the fresh one in a single step, so a peak the audio thread
// writes between a separate load and store cannot be lost.
template <typename T>
inline T exchangeRelaxed (T& field, T value)
{
    T old;
    __atomic_exchange (&field, &value, &old, __ATOMIC_RELAXED);
    return old;
}

inline float dbToAmp (float dB)
{
    return (float) std::pow (10.0, (double) dB / 20.0);
}

inline bool rangesOverlap (const float* a, const float* b, uint64_t n)
{
    const auto x = reinterpret_cast<uintptr_t> (a);
    const auto y = reinterpret_cast<uintptr_t> (b);
    const uintptr_t bytes = (uintptr_t) n * sizeof (float);
    return x < y + bytes && y < x + bytes;
}
} // namespace

float ampToDb (float x)
{
    if (! (x > 0.0f))
        return x <= 0.0f ? -144.0f : x; // NaN stays visible
    const float dB = (float) (20.0 * std::log10 ((double) x));
    return dB < -144.0f ? -144.0f : dB;
}

//==============================================================================
OutputLimiter* OutputLimiter::create (float sampleRate, int numChannels)
{
    void* memory = kvMalloc (sizeof (OutputLimiter));
    if (memory == nullptr)
        return nullptr;

    auto* limiter = new (memory) OutputLimiter;
    limiter->init (sampleRate, numChannels);
    return limiter;
}

void OutputLimiter::destroy (OutputLimiter* limiter)
{
    if (limiter == nullptr)
        return;

    limiter->freeBuffers();
    kvFree (limiter);
}

uint64_t OutputLimiter::blockLengthAt (double sampleRate)
{
    const double len = std::floor (sampleRate * 1.5 / 1000.0);
    return len >= 1.0 ? (uint64_t) len : 1;
}

bool OutputLimiter::init (float rate, int channels)
{
    std::memset (static_cast<void*> (this), 0, sizeof (OutputLimiter));
    sampleRate = rate;
    numChannels = std::clamp (channels, 0, maxChannels);
    blockLen = blockLengthAt (rate);

    xfadeTable = kvAllocArray<float> ((size_t) blockLen);
    bool complete = xfadeTable != nullptr;
    for (int ch = 0; ch < numChannels && complete; ++ch)
    {
        blockBuf[0][ch] = kvAllocArray<float> ((size_t) blockLen);
        blockBuf[1][ch] = kvAllocArray<float> ((size_t) blockLen);
        inCopy[ch] = kvAllocArray<float> ((size_t) blockLen);
        complete = blockBuf[0][ch] != nullptr && blockBuf[1][ch] != nullptr && inCopy[ch] != nullptr;
    }
    // Without every buffer the block scheme cannot run: fall back to clipping (see process).
    if (! complete)
        freeBuffers();
    else
        makeRaisedCosineTable();

    setThresholdDb (-0.1f);
    setCeilingDb (-0.1f);
    setRelease (100.0f);
    minGainSinceRead = 1.0f;
    state = steady;
    updateOutputScale();
    return complete;
}

void OutputLimiter::freeBuffers()
{
    kvFree (xfadeTable);
    xfadeTable = nullptr;
    for (int ch = 0; ch < maxChannels; ++ch)
    {
        kvFree (blockBuf[0][ch]);
        kvFree (blockBuf[1][ch]);
        kvFree (inCopy[ch]);
        blockBuf[0][ch] = blockBuf[1][ch] = inCopy[ch] = nullptr;
    }
}

void OutputLimiter::makeRaisedCosineTable()
{
    if (xfadeTable == nullptr)
        return;

    const double pi = 3.14159265358979323846;
    for (uint64_t i = 0; i < blockLen; ++i)
        xfadeTable[i] = (float) ((std::cos ((double) i * pi / (double) blockLen) + 1.0) / 2.0);
}

void OutputLimiter::reset()
{
    blockPos = 0;
    state = steady;
    bufIndex = 0;
    // A partly collected block is discarded with its peak, and no stale release step survives.
    blockPeak = 0.0f;
    rampStep = 0.0f;

    storeRelaxed (minGainSinceRead, 1.0f);
    storeRelaxed (samplesSinceRead, uint64_t { 0 });
    storeRelaxed (peakSinceRead, 0.0f);
    for (int ch = 0; ch < maxChannels; ++ch)
        storeRelaxed (chanPeakSinceRead[ch], 0.0f);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int b = 0; b < 2; ++b)
            if (blockBuf[b][ch] != nullptr)
                std::memset (blockBuf[b][ch], 0, (size_t) blockLen * sizeof (float));

    nextGain = updateOutputScale();
}

void OutputLimiter::setThresholdDb (float dB)
{
    thresholdDb = dB;
    threshold = dbToAmp (dB);
    updateOutputScale();
}

float OutputLimiter::setCeilingDb (float dB)
{
    ceilingDb = dB;
    ceiling = dbToAmp (dB);
    updateOutputScale();
    return ceiling;
}

float OutputLimiter::updateOutputScale()
{
    unityGain = ceiling / threshold;
    if (state == steady)
        gain = target = unityGain;
    return unityGain;
}

void OutputLimiter::setRelease (float ms)
{
    releaseMs = std::max (ms, 3.0f);
    releaseCoef = (float) (1.0 - 1.5 / (double) releaseMs);
}

int OutputLimiter::readMeters (float* gainDb, float* peakDb, int channels, float* chanPeaksDb)
{
    if (channels == numChannels && chanPeaksDb != nullptr)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            chanPeaksDb[ch] = ampToDb (exchangeRelaxed (chanPeakSinceRead[ch], 0.0f));
    }

    const float peak = exchangeRelaxed (peakSinceRead, 0.0f);
    const float minGain = exchangeRelaxed (minGainSinceRead, 1.0f);
    exchangeRelaxed (samplesSinceRead, uint64_t { 0 });
    if (peakDb != nullptr)
        *peakDb = ampToDb (peak);
    if (gainDb != nullptr)
        *gainDb = ampToDb (minGain);
    return 1;
}

//==============================================================================
// Each group loads all of its samples before storing any, so dst == src is safe and the
// compiler can turn a group into vector operations.

void OutputLimiter::applyGain (const float* src, float* dst, uint64_t n, float g)
{
    uint64_t i = 0;
    for (; i + 16 <= n; i += 16)
    {
        float x[16];
        for (int k = 0; k < 16; ++k)
            x[k] = src[i + k];
        for (int k = 0; k < 16; ++k)
            dst[i + k] = x[k] * g;
    }
    for (; i + 4 <= n; i += 4)
    {
        const float a = src[i], b = src[i + 1], c = src[i + 2], d = src[i + 3];
        dst[i] = a * g;
        dst[i + 1] = b * g;
        dst[i + 2] = c * g;
        dst[i + 3] = d * g;
    }
    for (; i < n; ++i)
        dst[i] = src[i] * g;
}

float OutputLimiter::applyGainRamp (const float* src, float* dst, uint64_t n, float g, float step)
{
    applyGainRampFrom (src, dst, n, g, step, 0);
    return g + (float) n * step;
}

void OutputLimiter::applyGainRampFrom (const float* src, float* dst, uint64_t n, float g, float step, uint64_t first)
{
    // Each gain is computed from the ramp's origin rather than by adding step after step:
    // repeated additions drift by up to half an ulp each and leave a jump where the next
    // block starts exactly at its target. A split block also gets exactly the same gains.
    uint64_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const float a = src[i], b = src[i + 1], c = src[i + 2], d = src[i + 3];
        const float k = (float) (first + i);
        dst[i] = a * (g + k * step);
        dst[i + 1] = b * (g + (k + 1.0f) * step);
        dst[i + 2] = c * (g + (k + 2.0f) * step);
        dst[i + 3] = d * (g + (k + 3.0f) * step);
    }
    for (; i < n; ++i)
        dst[i] = src[i] * (g + (float) (first + i) * step);
}

float OutputLimiter::copyWithPeak (const float* src, float* dst, uint64_t n)
{
    float p0 = 0.0f, p1 = 0.0f, p2 = 0.0f, p3 = 0.0f;
    uint64_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const float a = src[i], b = src[i + 1], c = src[i + 2], d = src[i + 3];
        dst[i] = a;
        dst[i + 1] = b;
        dst[i + 2] = c;
        dst[i + 3] = d;
        p0 = std::max (p0, std::fabs (a));
        p1 = std::max (p1, std::fabs (b));
        p2 = std::max (p2, std::fabs (c));
        p3 = std::max (p3, std::fabs (d));
    }
    for (; i < n; ++i)
    {
        dst[i] = src[i];
        p0 = std::max (p0, std::fabs (src[i]));
    }
    return std::max (std::max (p0, p1), std::max (p2, p3));
}

void OutputLimiter::applyGainCrossfade (const float* src, float* dst, uint64_t n, const float* ramp,
                                        float gainA, float gainB)
{
    uint64_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const float a = src[i], b = src[i + 1], c = src[i + 2], d = src[i + 3];
        dst[i] = a * ((1.0f - ramp[i]) * gainB + ramp[i] * gainA);
        dst[i + 1] = b * ((1.0f - ramp[i + 1]) * gainB + ramp[i + 1] * gainA);
        dst[i + 2] = c * ((1.0f - ramp[i + 2]) * gainB + ramp[i + 2] * gainA);
        dst[i + 3] = d * ((1.0f - ramp[i + 3]) * gainB + ramp[i + 3] * gainA);
    }
    for (; i < n; ++i)
        dst[i] = src[i] * ((1.0f - ramp[i]) * gainB + ramp[i] * gainA);
}

//==============================================================================
void OutputLimiter::startBlock()
{
    const float g0 = target;
    gain = g0;
    if (g0 < loadRelaxed (minGainSinceRead))
        storeRelaxed (minGainSinceRead, g0);

    if (state == attack)
        state = hold;
    else if (state == hold)
        state = release;

    const float c = releaseCoef;
    if (state == steady)
    {
        nextGain = g0;
    }
    else if (state == hold)
    {
        nextGain = (1.0f - c) * unityGain + c * g0;
    }
    else if (state == release)
    {
        const float p = nextGain;
        target = p;
        rampStep = (p - g0) / (float) blockLen;
        nextGain = (1.0f - c) * unityGain + c * p;
    }

    // The block just collected is played two blocks from now at nextGain: if that would pass
    // the ceiling, the next block glides down to a gain that keeps it there.
    if (blockPeak * nextGain > ceiling)
    {
        state = attack;
        target = std::min (ceiling / blockPeak, g0);
        nextGain = target;
    }

    bufIndex ^= 1;
    blockPos = 0;
    blockPeak = 0.0f;
}

void OutputLimiter::process (const float* const* inputs, float* const* outputs, uint64_t n)
{
    if (xfadeTable == nullptr)
    {
        processWithoutBuffers (inputs, outputs, n);
        return;
    }

    const int numCh = numChannels;
    const float* src[maxChannels];
    for (uint64_t done = 0; done < n;)
    {
        if (blockPos == blockLen)
            startBlock();

        const uint64_t m = std::min (n - done, blockLen - blockPos);

        // Writing the output must not destroy input still to be stored.
        bool overlap = false;
        for (int o = 0; o < numCh && ! overlap; ++o)
            for (int i = 0; i < numCh && ! overlap; ++i)
                overlap = rangesOverlap (outputs[o] + done, inputs[i] + done, m);
        for (int ch = 0; ch < numCh; ++ch)
        {
            src[ch] = inputs[ch] + done;
            if (overlap)
            {
                std::memcpy (inCopy[ch], src[ch], (size_t) m * sizeof (float));
                src[ch] = inCopy[ch];
            }
        }

        // The buffer holds the input of two blocks ago at these positions: play it, then
        // store the new input in its place.
        for (int ch = 0; ch < numCh; ++ch)
        {
            const float* played = blockBuf[bufIndex][ch] + blockPos;
            float* dst = outputs[ch] + done;
            switch (state)
            {
                case attack:
                    applyGainCrossfade (played, dst, m, xfadeTable + blockPos, gain, target);
                    break;
                case release:
                    // gain stays the block's starting gain; the ramp runs from there by
                    // position, so every channel and every split of the block agree.
                    applyGainRampFrom (played, dst, m, gain, rampStep, blockPos);
                    break;
                default:
                    applyGain (played, dst, m, gain);
                    break;
            }
        }

        for (int ch = 0; ch < numCh; ++ch)
        {
            const float peak = copyWithPeak (src[ch], blockBuf[bufIndex][ch] + blockPos, m);
            blockPeak = std::max (blockPeak, peak);
            if (peak > loadRelaxed (chanPeakSinceRead[ch]))
                storeRelaxed (chanPeakSinceRead[ch], peak);
        }
        if (blockPeak > loadRelaxed (peakSinceRead))
            storeRelaxed (peakSinceRead, blockPeak);
        __atomic_fetch_add (&samplesSinceRead, m, __ATOMIC_RELAXED);

        blockPos += m;
        done += m;
    }
}

void OutputLimiter::processWithoutBuffers (const float* const* inputs, float* const* outputs, uint64_t n)
{
    if (n == 0)
        return;

    const float g = unityGain;
    const float c = ceiling;
    float peak = 0.0f;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* in = inputs[ch];
        float* out = outputs[ch];
        float chanPeak = 0.0f;
        for (uint64_t i = 0; i < n; ++i)
        {
            const float x = in[i];
            chanPeak = std::max (chanPeak, std::fabs (x));
            out[i] = std::clamp (x * g, -c, c);
        }
        peak = std::max (peak, chanPeak);
        if (chanPeak > loadRelaxed (chanPeakSinceRead[ch]))
            storeRelaxed (chanPeakSinceRead[ch], chanPeak);
    }

    if (peak > loadRelaxed (peakSinceRead))
        storeRelaxed (peakSinceRead, peak);
    if (peak * g > c && c / peak < loadRelaxed (minGainSinceRead))
        storeRelaxed (minGainSinceRead, c / peak);
    __atomic_fetch_add (&samplesSinceRead, n, __ATOMIC_RELAXED);
}
