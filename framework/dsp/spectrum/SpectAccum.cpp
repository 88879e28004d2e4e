/*
 * Sums power spectra bin by bin and turns the sum into a scaled mean only when asked. init sizes
 * the buffers before spectra are added; the two counters tell whether the cached mean is still
 * current. The level gate keeps no spectra and leaves it to the caller to skip quiet ones.
 */
#include "SpectAccum.h"

#include "KvAlloc.h"

#include <cmath>
#include <cstring>

SpectAccum::SpectAccum (float s) : scale (s)
{
    setThreshDb (-72.0f);
}

SpectAccum::~SpectAccum()
{
    freeBuffers();
}

void SpectAccum::init (int len)
{
    freeBuffers();
    fftLen = len;
    numBins = len < 1 ? 0 : len / 2 + 1;
    count = lastCount = 0;
    if (numBins > 0)
    {
        sum = kvAllocArray<float> ((size_t) numBins);
        average = kvAllocArray<float> ((size_t) numBins);
    }
}

void SpectAccum::freeBuffers()
{
    kvFree (sum);
    kvFree (average);
    sum = average = nullptr;
}

void SpectAccum::clear()
{
    if (sum != nullptr)
        std::memset (sum, 0, (size_t) numBins * sizeof (float));
    if (average != nullptr)
        std::memset (average, 0, (size_t) numBins * sizeof (float));
    count = lastCount = 0;
}

void SpectAccum::add (const float* power)
{
    if (sum != nullptr)
        for (int k = 0; k < numBins; ++k)
            sum[k] += power[k];
    ++count;
}

float* SpectAccum::getAverage()
{
    // Equal counts mean nothing was added since the last call; this also covers count 0, which
    // would otherwise divide by zero.
    if (count == lastCount || sum == nullptr || average == nullptr)
        return average;

    const float g = scale / (float) count;
    for (int k = 0; k < numBins; ++k)
        average[k] = sum[k] * g;
    lastCount = count;
    return average;
}

// At a -20 dB threshold (0.01) and fftLen 1024, the bins must total about 10.24.
bool SpectAccum::isAboveThreshold (const float* power) const
{
    if (numBins < 1)
        return false;

    double total = 0.0;
    for (int k = 0; k < numBins; ++k)
        total += power[k];
    return total / fftLen >= threshPow;
}

void SpectAccum::setThreshDb (float dB)
{
    threshDb = dB;
    threshPow = (float) std::pow (10.0, dB / 10.0);
}
