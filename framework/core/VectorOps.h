#pragma once
// Vector operations on float buffers and on arrays of channel buffers (n samples each).

#include <cstdint>

/** Overlap-safe copy per channel; a channel whose source is its destination is skipped. */
void copyChannels (float* const* dst, const float* const* src, int numChannels, uint64_t n);
/** dst[ch][i] += src[ch][i] */
void addChannels (float* const* dst, const float* const* src, int numChannels, uint64_t n);
/** dst[ch][i] = src[ch][i] * curve[i] */
void multiplyChannelsByCurve (float* const* dst, const float* const* src, const float* curve,
                              int numChannels, uint64_t n);
/** a[i] = (a[i] + b[i]) * g and b[i] = (a[i] - b[i]) * g from the old values: left/right to
    mid/side and back. */
void sumDiffScaled (float* a, float* b, float g, uint64_t n);

/** Overlap-safe copy. */
void copyFloats (float* dst, const float* src, uint64_t n);
/** dst[i] += src[i] */
void addFloats (float* dst, const float* src, uint64_t n);
/** dst[i] *= src[i] */
void multiplyFloats (float* dst, const float* src, uint64_t n);
/** buf[i] *= g */
void scaleFloats (float* buf, uint64_t n, float g);

/** False when any of the n values is a NaN or infinite. */
bool allFinite (const float* buf, uint64_t n);
/** Sets every NaN or infinite value to 0 and returns how many there were. */
uint64_t zeroNonFinite (float* buf, uint64_t n);
