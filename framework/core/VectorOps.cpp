/*
 * Does the sample arithmetic on float buffers in plain loops, without allocation or kept state.
 * Copying and adding channels goes through the single-buffer functions, one channel at a time. The
 * two checks for NaN and infinity share one test on the exponent bits.
 */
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
    // One curve serves all channels. A channel may be its own destination, since each sample is
    // read before the same index is written.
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
        // Both old values are held first, because b needs the a that the next store overwrites. A
        // second pass restores the input when the two gains multiply to 0.5: 3 and 1 with g = 0.5
        // give 2 and 1, and with g = 1 again 3 and 1.
        const float x = a[i];
        const float y = b[i];
        a[i] = (x + y) * g;
        b[i] = (x - y) * g;
    }
}

void copyFloats (float* dst, const float* src, uint64_t n)
{
    // The test of n keeps null pointers of an empty buffer away from memmove.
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

namespace
{
constexpr uint32_t exponentBits = 0x7f800000u;

/** A float is NaN or infinite exactly when all its exponent bits are set. */
inline bool hasFullExponent (float v)
{
    uint32_t u;
    std::memcpy (&u, &v, sizeof u);
    return (u & exponentBits) == exponentBits;
}
} // namespace

bool allFinite (const float* buf, uint64_t n)
{
    // On the bit patterns, with no early exit: the loop vectorises (a float reduction
    // would not, its additions may not be reordered).
    uint32_t bad = 0;
    for (uint64_t i = 0; i < n; ++i)
        bad |= hasFullExponent (buf[i]) ? 1u : 0u;
    return bad == 0;
}

uint64_t zeroNonFinite (float* buf, uint64_t n)
{
    uint64_t count = 0;
    // Finite values, including negative zero and denormals, stay bit for bit as they were.
    for (uint64_t i = 0; i < n; ++i)
        if (hasFullExponent (buf[i]))
        {
            buf[i] = 0.0f;
            ++count;
        }
    return count;
}
