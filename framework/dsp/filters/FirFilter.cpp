/*
 * Runs one channel through a FIR filter whose taps can be replaced while samples flow. After
 * create or init has obtained the arrays, setCoeffsNow swaps the taps at once, while setCoeffs
 * turns the change into one increment per tap, which processCrossfade applies until interpLeft
 * reaches 0. The kernels share the ring z and its write slot offset, so code that alters length
 * must keep offset inside the new ring. In a faded change resize does this, before the fade when
 * the filter grows and after it when it shrinks.
 */
#include "FirFilter.h"

#include "KvAlloc.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{
std::atomic<FirFilter::TraceFunction> traceFunction { nullptr };

void trace (const char* format, int a, int b, int c = 0)
{
    // One load into a local, so the pointer that is tested is also the one called, even if
    // setTraceFunction runs in between.
    const FirFilter::TraceFunction fn = traceFunction.load (std::memory_order_relaxed);
    if (fn == nullptr)
        return;
    char line[128];
    // Longer lines are cut at 127 characters; a format with fewer than three conversions ignores
    // the surplus arguments.
    std::snprintf (line, sizeof line, format, a, b, c);
    fn (line);
}

void zeroFloats (float* p, int from, int to)
{
    // An empty or reversed range does nothing; setMaxLength relies on this when n lies below the
    // old maxLength.
    if (to > from)
        std::memset (p + from, 0, sizeof (float) * (size_t) (to - from));
}

/** y = sum of coefs[k] * x[n - k] for k = 1 .. L - 1, read from the ring in its two
    contiguous runs: slots offset - 1 .. 0 (k = 1 .. offset), then L - 2 .. offset. */
inline float pastSum (const float* coefs, const float* z, int32_t ringSize, int32_t offset)
{
    // With 4 taps ringSize is 3; at offset 1 the first loop pairs z[0] with coefs[1], the second
    // z[1] with coefs[3] and z[2] with coefs[2].
    float y = 0.0f;
    const float* c = coefs + offset;
    for (int32_t j = 0; j < offset; ++j)
        y += c[-j] * z[j];
    const float* c2 = coefs + offset + ringSize;
    for (int32_t j = offset; j < ringSize; ++j)
        y += c2[-j] * z[j];
    return y;
}
} // namespace

FirFilter* FirFilter::create (int maxLength)
{
    void* memory = kvMalloc (sizeof (FirFilter));
    if (memory == nullptr)
        return nullptr;
    auto* filter = new (memory) FirFilter;
    if (! filter->init (maxLength))
    {
        kvFree (filter);
        return nullptr;
    }
    return filter;
}

void FirFilter::destroy (FirFilter* filter)
{
    if (filter == nullptr)
        return;
    filter->freeArrays();
    kvFree (filter);
}

bool FirFilter::init (int maximum)
{
    std::memset (static_cast<void*> (this), 0, sizeof (FirFilter));
    const int n = std::max (maximum, 0);
    // One slot at least: a one-tap filter still writes its (never read) history slot.
    const int slots = std::max (n, 1);
    z = kvAllocArray<float> ((size_t) slots);
    coefs = kvAllocArray<float> ((size_t) slots);
    coefSteps = kvAllocArray<float> ((size_t) slots);
    z_tmp = kvAllocArray<float> ((size_t) slots);
    if (z == nullptr || coefs == nullptr || coefSteps == nullptr || z_tmp == nullptr)
    {
        freeArrays();
        return false;
    }
    storage = slots;
    maxLength = n;
    return true;
}

void FirFilter::freeArrays()
{
    kvFree (z);
    kvFree (coefs);
    kvFree (coefSteps);
    kvFree (z_tmp);
    z = coefs = coefSteps = z_tmp = nullptr;
    storage = 0;
}

bool FirFilter::setMaxLength (int n)
{
    n = std::max (n, 0);
    if (n > storage)
    {
        // All four new arrays are obtained before an old one is released, so a failure leaves the
        // filter as it was.
        float* arrays[4] = { kvAllocArray<float> ((size_t) n), kvAllocArray<float> ((size_t) n),
                             kvAllocArray<float> ((size_t) n), kvAllocArray<float> ((size_t) n) };
        float** own[4] = { &z, &coefs, &coefSteps, &z_tmp };
        if (arrays[0] == nullptr || arrays[1] == nullptr || arrays[2] == nullptr || arrays[3] == nullptr)
        {
            for (float* a : arrays)
                kvFree (a);
            return false;
        }
        for (int i = 0; i < 4; ++i)
        {
            if (*own[i] != nullptr && maxLength > 0)
                std::memcpy (arrays[i], *own[i], sizeof (float) * (size_t) std::min (maxLength, storage));
            kvFree (*own[i]);
            *own[i] = arrays[i];
        }
        storage = n;
    }
    else
    {
        // Entries beyond the old size may hold values of an earlier, larger use.
        zeroFloats (z, maxLength, n);
        zeroFloats (coefs, maxLength, n);
        zeroFloats (coefSteps, maxLength, n);
        zeroFloats (z_tmp, maxLength, n);
    }
    maxLength = n;
    length = std::min (length, n);
    newLength = std::min (newLength, n);
    // With 4 taps the valid write slots are 0 to 2; with one tap or none only slot 0 is left.
    if (offset >= std::max (1, length - 1))
        offset = 0;
    return true;
}

void FirFilter::resetFields()
{
    interpLength = 0;
    interpStep = 0.0f;
    interpLeft = 0;
    newLength = 0;
    maxLength = 0;
    length = 0;
    offset = 0;
}

void FirFilter::setInterpLength (uint64_t n)
{
    // A running fade keeps its pace, since setCoeffs has already fixed its steps and interpLeft.
    // The test below avoids a division by zero.
    interpLength = n;
    if (n != 0)
        interpStep = 1.0f / (float) n;
}

void FirFilter::clear()
{
    // Clears the whole allocation, not just the current ring, because setCoeffsNow can lengthen
    // the ring without clearing the slots it adds.
    zeroFloats (z, 0, storage);
    offset = 0;
}

void FirFilter::setCoeffsNow (const float* coeffs, int n)
{
    // A negative n counts as 0 taps, for which the process methods output silence.
    length = newLength = std::max (0, std::min (n, maxLength));
    if (length > 0)
        std::memcpy (coefs, coeffs, sizeof (float) * (size_t) length);
    // Drops a running fade, whose steps led to the previous target.
    interpLeft = 0;
    if (offset >= std::max (1, length - 1))
        offset = 0;
}

void FirFilter::setCoeffs (const float* coeffs, int n, bool crossfade)
{
    if (! crossfade || interpLength == 0)
    {
        setCoeffsNow (coeffs, n);
        return;
    }
    const int32_t target = std::min (n, maxLength);
    // A faded change to no taps is ignored: the current taps and a running fade stay as they are.
    if (target < 1)
        return;
    newLength = target;
    if (target > length)
    {
        // Added taps fade in from 0. This must precede resize, which raises length to target and
        // would leave the range empty.
        zeroFloats (coefs, length, target);
        resize();
    }
    // Steps start from the present values, so a new change may interrupt a fade. With interpLength
    // 4, a tap going from 0.2 to 1.0 gets the step 0.2 and arrives after 4 samples.
    for (int32_t k = 0; k < target; ++k)
        coefSteps[k] = (coeffs[k] - coefs[k]) * interpStep;
    // Runs only for a shorter target: the taps to be dropped fade to 0 while length still covers
    // them, so removing them later causes no jump.
    for (int32_t k = target; k < length; ++k)
        coefSteps[k] = (0.0f - coefs[k]) * interpStep;
    interpLeft = interpLength;
}

float FirFilter::process (float x)
{
    const int32_t L = length;
    if (L <= 0)
        return 0.0f;
    const int32_t ringSize = L - 1;
    float y = coefs[0] * x;
    if (ringSize > 0)
        y += pastSum (coefs, z, ringSize, offset);
    z[offset] = x;
    // With one tap ringSize is 0, and the >= test brings offset straight back to 0.
    if (++offset >= ringSize)
        offset = 0;
    return y;
}

void FirFilter::process (const float* in, float* out, uint64_t n)
{
    const int32_t L = length;
    if (L <= 0)
    {
        std::fill (out, out + n, 0.0f);
        return;
    }
    const int32_t ringSize = L - 1;
    if (ringSize == 0)
    {
        const float c = coefs[0];
        for (uint64_t i = 0; i < n; ++i)
        {
            const float x = in[i];
            z[0] = x;
            out[i] = c * x;
        }
        return;
    }
    int32_t pos = offset;
    for (uint64_t i = 0; i < n; ++i)
    {
        // The input is copied first because out may be the same buffer. The sum then comes before
        // the store, since z[pos] still holds the oldest input, which the last tap needs.
        const float x = in[i];
        const float y = coefs[0] * x + pastSum (coefs, z, ringSize, pos);
        z[pos] = x;
        if (++pos == ringSize)
            pos = 0;
        out[i] = y;
    }
    offset = pos;
}

void FirFilter::processWithSteps (const float* in, float* out, uint64_t n)
{
    const int32_t L = length;
    if (L <= 0)
    {
        std::fill (out, out + n, 0.0f);
        return;
    }
    const int32_t ringSize = L - 1;
    int32_t pos = offset;
    for (uint64_t i = 0; i < n; ++i)
    {
        const float x = in[i];
        float y = coefs[0] * x;
        if (ringSize > 0)
            y += pastSum (coefs, z, ringSize, pos);
        // Each coefficient moves right after its use: sample j of a fade uses old + j * step.
        for (int32_t k = 0; k < L; ++k)
            coefs[k] += coefSteps[k];
        z[pos] = x;
        if (++pos >= ringSize)
            pos = 0;
        out[i] = y;
    }
    offset = pos;
}

void FirFilter::processCrossfade (const float* in, float* out, uint64_t n)
{
    uint64_t done = 0;
    if (interpLeft != 0)
    {
        // With interpLeft 10 and n 64, 10 samples fade and the remaining 54 take the plain loop,
        // after resize has set the final length.
        const uint64_t m = std::min (interpLeft, n);
        processWithSteps (in, out, m);
        interpLeft -= m;
        done = m;
        if (interpLeft == 0)
            resize(); // a shrinking change takes effect now
    }
    if (done < n)
        process (in + done, out + done, n - done);
}

void FirFilter::resize()
{
    const int32_t L = length;
    const int32_t N = newLength;
    if (N == L)
        return;

    // Linearise the ring oldest first: z[offset .. L - 2], then z[0 .. offset - 1].
    const int32_t past = std::max (0, L - 1);
    // The ring is unrolled through z_tmp because source and destination slots overlap. With L 4
    // and offset 1, past is 3 and first is 2: z_tmp receives z[1], z[2], then z[0].
    const int32_t first = std::max (0, past - offset);
    trace ("offset is %d\n", offset, 0);
    trace ("copy to z_tmp[%d] from z[%d], %d count\n", 0, offset, L - offset - 1);
    if (first > 0)
        std::memcpy (z_tmp, z + offset, sizeof (float) * (size_t) first);
    trace ("copy to z_tmp[%d] from z[%d], %d count\n", L - offset - 1, 0, offset);
    if (past > first)
        std::memcpy (z_tmp + first, z, sizeof (float) * (size_t) (past - first));

    if (L < N)
    {
        trace ("length increasing from %d to %d\n", L, N);
        trace ("clear z, copy to z[%d] from z_tmp, %d count\n", N - L, L - 1);
        // The new, older slots are empty; the old history becomes the newest part of the ring.
        const int32_t gap = (N - 1) - past;
        // Growing from 4 to 6 taps gives a gap of 2: z[0] and z[1] become 0, and the three old
        // inputs fill z[2] to z[4].
        zeroFloats (z, 0, gap);
        if (past > 0)
            std::memcpy (z + gap, z_tmp, sizeof (float) * (size_t) past);
    }
    else
    {
        trace ("length decreasing from %d to %d\n", L, N);
        trace ("copy to z from z_tmp[%d], %d count\n", L - N, N - 1);
        // Shrinking from 4 to 3 taps keeps the 2 newest of 3 inputs, z_tmp[1] and z_tmp[2].
        const int32_t keep = std::max (0, N - 1);
        if (keep > 0)
            std::memcpy (z, z_tmp + (past - keep), sizeof (float) * (size_t) keep);
    }
    length = N;
    // Slot 0 now holds the oldest input, so it is the next one to be overwritten.
    offset = 0;
}

void FirFilter::setTraceFunction (TraceFunction fn)
{
    // Relaxed order publishes the pointer alone; it does not order other writes made before this
    // call.
    traceFunction.store (fn, std::memory_order_relaxed);
}
