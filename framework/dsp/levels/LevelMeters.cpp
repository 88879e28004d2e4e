#include "LevelMeters.h"

#include "KvAlloc.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Fields shared with the reading thread stay plain values in the records; the builtins give
// them relaxed atomic access without changing the layout.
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

// A reader takes a value and leaves the fresh one in one step: a peak the audio thread raises
// between a separate load and store would be lost.
template <int order = __ATOMIC_RELAXED, typename T>
inline T exchange (T& field, T value)
{
    T old;
    __atomic_exchange (&field, &value, &old, order);
    return old;
}

inline void raisePeak (float& field, float peak)
{
    if (peak > loadRelaxed (field))
        storeRelaxed (field, peak);
}

// Anything this small is inaudible; zeroing it keeps denormals out of what follows.
// |x| < 1e-10f holds exactly when (double) |x| < 1e-10, as 1e-10f lies just above 1e-10.
constexpr float trackerFlushLevel = 1e-10f;

float sumOfSquares (const float* x, uint64_t n)
{
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    uint64_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        s0 += x[i] * x[i];
        s1 += x[i + 1] * x[i + 1];
        s2 += x[i + 2] * x[i + 2];
        s3 += x[i + 3] * x[i + 3];
    }
    for (; i < n; ++i)
        s0 += x[i] * x[i];
    return (s0 + s1) + (s2 + s3);
}
} // namespace

float maxAbs (const float* values, uint64_t n)
{
    float p0 = 0.0f, p1 = 0.0f, p2 = 0.0f, p3 = 0.0f;
    uint64_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        p0 = std::max (p0, std::fabs (values[i]));
        p1 = std::max (p1, std::fabs (values[i + 1]));
        p2 = std::max (p2, std::fabs (values[i + 2]));
        p3 = std::max (p3, std::fabs (values[i + 3]));
    }
    for (; i < n; ++i)
        p0 = std::max (p0, std::fabs (values[i]));
    return std::max (std::max (p0, p1), std::max (p2, p3));
}

float ampToDbMeter (float x)
{
    if ((double) x < 1e-10)
        return -200.0f;
    return (float) (20.0 * std::log10 ((double) x));
}

float powerToDbMeter (float x)
{
    if ((double) x < 1e-20)
        return -200.0f;
    return (float) (10.0 * std::log10 ((double) x));
}

//==============================================================================
bool PeakMeter::init (int channels)
{
    numChannels = std::max (channels, 0);
    count = 0;
    peaks = kvAllocArray<float> ((size_t) std::max (numChannels, 1));
    return peaks != nullptr;
}

void PeakMeter::free()
{
    kvFree (peaks);
    peaks = nullptr;
}

void PeakMeter::clear()
{
    if (peaks != nullptr)
        for (int ch = 0; ch < numChannels; ++ch)
            storeRelaxed (peaks[ch], 0.0f);
    storeRelaxed (count, 0);
}

void PeakMeter::process (const float* const* channels, uint64_t n)
{
    if (peaks == nullptr)
        return;

    for (int ch = 0; ch < numChannels; ++ch)
        raisePeak (peaks[ch], maxAbs (channels[ch], n));

    // Added, not stored, so that a reader's clear in between stands; saturating. Released
    // after the peaks: a reader that takes the count sees them.
    const int32_t before = loadRelaxed (count);
    if (before < INT32_MAX)
        __atomic_fetch_add (&count, (int32_t) std::min<uint64_t> (n, (uint64_t) (INT32_MAX - before)),
                            __ATOMIC_RELEASE);
}

bool PeakMeter::readDb (float* dB, bool clearAfter)
{
    if (peaks == nullptr)
        return false;
    if (! clearAfter)
    {
        if (loadRelaxed (count) < 1)
            return false;
        for (int ch = 0; ch < numChannels; ++ch)
            dB[ch] = ampToDbMeter (loadRelaxed (peaks[ch]));
        return true;
    }

    // A peak raised after the count was taken is taken now or left for the next read, never
    // cleared unread.
    bool any = exchange<__ATOMIC_ACQUIRE> (count, int32_t { 0 }) > 0;
    for (int ch = 0; ch < numChannels && ! any; ++ch)
        any = loadRelaxed (peaks[ch]) > 0.0f;
    if (! any)
        return false;
    for (int ch = 0; ch < numChannels; ++ch)
        dB[ch] = ampToDbMeter (exchange (peaks[ch], 0.0f));
    return true;
}

//==============================================================================
bool RmsMeter::init (float rate, int channels)
{
    std::memset (static_cast<void*> (this), 0, sizeof (RmsMeter));
    sampleRate = rate;
    numChannels = std::max (channels, 0);
    windowMs = 300;
    segmentMs = 30;
    numSegments = windowMs / segmentMs + 1;
    const double scaled = std::floor ((double) rate * segmentMs);
    const int64_t len = scaled > 0.0 ? (int64_t) std::min (scaled, 1e15) / 1000 : 0;
    segmentLen = (int32_t) std::clamp<int64_t> (len, 1, INT32_MAX);

    segments = kvAllocArray<float*> ((size_t) std::max (numChannels, 1));
    chanPtrs = kvAllocArray<const float*> ((size_t) std::max (numChannels, 1));
    bool complete = segments != nullptr && chanPtrs != nullptr;
    for (int ch = 0; ch < numChannels && complete; ++ch)
        complete = (segments[ch] = kvAllocArray<float> ((size_t) numSegments)) != nullptr;

    if (! complete)
        free();
    return complete;
}

void RmsMeter::free()
{
    if (segments != nullptr)
        for (int ch = 0; ch < numChannels; ++ch)
            kvFree (segments[ch]);
    kvFree (segments);
    kvFree (chanPtrs);
    segments = nullptr;
    chanPtrs = nullptr;
}

void RmsMeter::clear()
{
    if (segments != nullptr)
        for (int ch = 0; ch < numChannels; ++ch)
            for (int s = 0; s < numSegments; ++s)
                storeRelaxed (segments[ch][s], 0.0f);
    storeRelaxed (filledSegments, 0);
    segmentPos = 0;
    storeRelaxed (newSegments, 0);
}

void RmsMeter::closeSegment()
{
    const int32_t next = (curSegment + 1) % numSegments;
    for (int ch = 0; ch < numChannels; ++ch)
        storeRelaxed (segments[ch][next], 0.0f);
    storeRelaxed (curSegment, next);
    if (filledSegments < numSegments - 1)
        storeRelaxed (filledSegments, filledSegments + 1);
    // Added, so that a reader's take in between stands; released after the segment's sums,
    // so that a reader that takes it finds them.
    __atomic_fetch_add (&newSegments, 1, __ATOMIC_RELEASE);
    segmentPos = 0;
}

void RmsMeter::process (const float* const* channels, uint64_t n)
{
    if (segments == nullptr)
        return;

    for (int ch = 0; ch < numChannels; ++ch)
        chanPtrs[ch] = channels[ch];

    while (n > 0)
    {
        // A segment overfilled through processWholeBlock closes before more is added.
        if (segmentPos >= segmentLen)
            closeSegment();

        const uint64_t m = std::min<uint64_t> (n, (uint64_t) (segmentLen - segmentPos));
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float& sum = segments[ch][curSegment];
            storeRelaxed (sum, sum + sumOfSquares (chanPtrs[ch], m));
            chanPtrs[ch] += m;
        }
        segmentPos += (int32_t) m;
        if (segmentPos == segmentLen)
            closeSegment();
        n -= m;
    }
}

void RmsMeter::processWholeBlock (const float* const* channels, uint64_t n)
{
    if (segments == nullptr)
        return;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        float& sum = segments[ch][curSegment];
        storeRelaxed (sum, sum + sumOfSquares (channels[ch], n));
    }

    const uint64_t pos = (uint64_t) segmentPos + n;
    if (pos == (uint64_t) segmentLen)
        closeSegment();
    else
        segmentPos = (int32_t) std::min<uint64_t> (pos, INT32_MAX);
}

bool RmsMeter::readDb (float* dB)
{
    if (segments == nullptr)
        return false;

    // Taken in one exchange before the window is summed: a segment completed while it is
    // summed makes the next read new.
    if (exchange<__ATOMIC_ACQUIRE> (newSegments, int32_t { 0 }) <= 0)
        return false;
    const int32_t filled = loadRelaxed (filledSegments);
    if (filled <= 0)
        return false;

    const int32_t current = loadRelaxed (curSegment);
    const double samples = (double) filled * (double) segmentLen;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        double sum = 0.0;
        for (int s = 0; s < numSegments; ++s)
            if (s != current)
                sum += loadRelaxed (segments[ch][s]);
        dB[ch] = powerToDbMeter ((float) (sum / samples));
    }
    return true;
}

//==============================================================================
PeakTracker* PeakTracker::create (int channels)
{
    void* memory = kvMalloc (sizeof (PeakTracker));
    if (memory == nullptr)
        return nullptr;

    auto* tracker = new (memory) PeakTracker;
    tracker->init (channels);
    return tracker;
}

void PeakTracker::free (PeakTracker* tracker)
{
    kvFree (tracker);
}

void PeakTracker::init (int channels)
{
    std::memset (static_cast<void*> (this), 0, sizeof (PeakTracker));
    numChannels = std::clamp (channels, 0, maxChannels);
}

int PeakTracker::clear()
{
    for (float& p : peaks)
        storeRelaxed (p, 0.0f);
    return numChannels;
}

float PeakTracker::takePeak (int channel)
{
    if (channel < 0 || channel >= maxChannels)
        return 0.0f;
    return exchange (peaks[channel], 0.0f);
}

uint64_t PeakTracker::takeCount()
{
    return exchange<__ATOMIC_ACQUIRE> (count, uint64_t { 0 });
}

void PeakTracker::process (float* const* channels, uint64_t n)
{
    const auto track = [] (float& x, float& peak) {
        const float a = std::fabs (x);
        peak = std::max (peak, a);
        if (a < trackerFlushLevel)
            x = 0.0f;
    };

    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* x = channels[ch];
        float p0 = 0.0f, p1 = 0.0f, p2 = 0.0f, p3 = 0.0f;
        uint64_t i = 0;
        for (; i + 4 <= n; i += 4)
        {
            track (x[i], p0);
            track (x[i + 1], p1);
            track (x[i + 2], p2);
            track (x[i + 3], p3);
        }
        for (; i < n; ++i)
            track (x[i], p0);
        raisePeak (peaks[ch], std::max (std::max (p0, p1), std::max (p2, p3)));
    }
    // Added, not stored, so that a reader's take in between stands; released after the
    // peaks, so that a reader that takes the count finds them.
    __atomic_fetch_add (&count, n, __ATOMIC_RELEASE);
}
