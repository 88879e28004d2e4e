#include "VectorOps.h"

#include <cstring>

void copyChannels (float* const* dst, const float* const* src, int numChannels, uint64_t n)
{
    for (int ch = 0; ch < numChannels; ++ch)
        if (dst[ch] != src[ch])
            copyFloats (dst[ch], src[ch], n);
}

void addChannels (float* const* dst, const float* const* src, int numChannels, uint64_t n)
{
    for (int ch = 0; ch < numChannels; ++ch)
        addFloats (dst[ch], src[ch], n);
}

void multiplyChannelsByCurve (float* const* dst, const float* const* src, const float* curve,
                              int numChannels, uint64_t n)
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* d = dst[ch];
        const float* s = src[ch];
        for (uint64_t i = 0; i < n; ++i)
            d[i] = s[i] * curve[i];
    }
}

void sumDiffScaled (float* a, float* b, float g, uint64_t n)
{
    for (uint64_t i = 0; i < n; ++i)
    {
        const float x = a[i];
        const float y = b[i];
        a[i] = (x + y) * g;
        b[i] = (x - y) * g;
    }
}

void copyFloats (float* dst, const float* src, uint64_t n)
{
    if (n > 0 && dst != src)
        std::memmove (dst, src, (size_t) n * sizeof (float));
}

void addFloats (float* dst, const float* src, uint64_t n)
{
    for (uint64_t i = 0; i < n; ++i)
        dst[i] += src[i];
}

void multiplyFloats (float* dst, const float* src, uint64_t n)
{
    for (uint64_t i = 0; i < n; ++i)
        dst[i] *= src[i];
}

void scaleFloats (float* buf, uint64_t n, float g)
{
    for (uint64_t i = 0; i < n; ++i)
        buf[i] *= g;
}
