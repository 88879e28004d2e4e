/*
 * Measures the peak or mean square level over a sliding window without storing samples. Each
 * channel cuts its signal into half-waves at the zero crossings and merges finished ones into the
 * open entry of a small ring; an entry is closed once it holds more than blockLen samples. A
 * reading walks the ring back from the newest entry until the window is covered, then adds the
 * half-wave still in progress. LevelDetector feeds the channels, combines their readings into
 * decibels and caches the result until new samples, a reset or a change of kind make it stale.
 */
#include "LevelDetector.h"

#include "KvAlloc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

namespace
{
constexpr int maxBlockLen = 1 << 24; // keeps maxSegment and window inside int32

// memcpy reads the bits without breaking the aliasing rules that a pointer cast would.
inline uint32_t bitsOf (float v)
{
    uint32_t b;
    std::memcpy (&b, &v, sizeof b);
    return b;
}

inline float fromBits (uint32_t b)
{
    float v;
    std::memcpy (&v, &b, sizeof v);
    return v;
}

/** mask all ones picks a, all zeros picks b; done on bits so no branch can appear. */
inline float selectBits (uint32_t mask, float a, float b)
{
    return fromBits ((bitsOf (a) & mask) | (bitsOf (b) & ~mask));
}
} // namespace

//==============================================================================
LevelDetectorChan* LevelDetectorChan::create (int blockLen, int blocks)
{
    void* memory = kvCalloc (sizeof (LevelDetectorChan));
    if (memory == nullptr)
        return nullptr;

    auto* chan = new (memory) LevelDetectorChan;
    if (! chan->init (blockLen, blocks))
    {
        // init fails before it owns a ring, so only the object itself has to be released.
        kvFree (chan);
        return nullptr;
    }
    return chan;
}

void LevelDetectorChan::destroy (LevelDetectorChan* chan)
{
    if (chan == nullptr)
        return;

    chan->freeRing();
    // The memory is freed without a destructor call, so members must not come to need one.
    kvFree (chan);
}

bool LevelDetectorChan::init (int len, int blocks)
{
    // The limits keep window in range: 64 blocks of 1 << 24 samples give 1 << 30, which fits
    // int32.
    if (len < 1 || len > maxBlockLen || blocks < 1 || blocks > 64)
        return false;

    // One entry is open while the others are closed. A closed entry holds at least blockLen + 1
    // samples, so with 4 blocks of 100 the four closed ones hold at least 404, enough for the
    // window of 400.
    ringSize = blocks + 1;
    window = blocks * len;
    blockLen = len;
    maxSegment = maxSegmentBlocks * len;
    ring = kvAllocArray<LevelDetectorEntry> ((size_t) ringSize);
    if (ring == nullptr)
        return false;

    meanSquare = false;
    clear();
    return true;
}

void LevelDetectorChan::freeRing()
{
    kvFree (ring);
    ring = nullptr;
}

// Forgets the history but keeps the sizes and the kind. Empty entries have length 0 and add
// nothing to a reading.
void LevelDetectorChan::clear()
{
    for (int32_t i = 0; i < ringSize; ++i)
        ring[i] = { 0.0f, 0 };
    writeIndex = 0;
    segValue = 0.0f;
    segCount = 0;
    lastSample = 0.0f;
}

template <bool squares>
void LevelDetectorChan::segment (const float* x, uint64_t n)
{
    if (n == 0)
        return;

    // Phase as a mask: all ones while the open half-wave is negative.
    uint32_t negative = lastSample < 0.0f ? ~0u : 0u;
    float value = segValue;
    int32_t count = segCount;
    // The open entry lives in locals; noise ends a half-wave every few samples, so the
    // updates are selects rather than an unpredictable branch.
    float entryValue = ring[writeIndex].value;
    int32_t entryLength = ring[writeIndex].length;

    auto run = [&] (auto mayCut) {
        for (uint64_t i = 0; i < n; ++i)
        {
            const float s = x[i];
            // A comparison gives 0 or 1, and subtracting it from 0 gives all zeros or all ones. A
            // sample of exactly 0 sets neither mask, so it extends the current half-wave.
            const uint32_t below = 0u - (uint32_t) (s < 0.0f);
            const uint32_t above = 0u - (uint32_t) (s > 0.0f);
            uint32_t mask = (negative & above) | (~negative & below); // crosses over
            // count is tested before the current sample is added, so the largest value it can have
            // here is the starting count plus n - 1. That is why a call with count + n up to
            // maxSegment + 1 can use the version without this test.
            if constexpr (decltype (mayCut)::value)
                mask |= 0u - (uint32_t) (count > maxSegment);
            // Flips the sign in a negative half-wave, so samples that belong to the phase come out
            // as positive magnitudes.
            const float magnitude = fromBits (bitsOf (s) ^ (negative & 0x80000000u));

            float grown, merged, opened;
            if constexpr (squares)
            {
                grown = value + s * s;
                merged = entryValue + value;
                opened = s * s;
            }
            else
            {
                grown = std::max (value, magnitude);
                merged = std::max (entryValue, value);
                // The ending sample opens the next half-wave. After a forced cut it has the sign of
                // the old phase, so in the peak kind it starts the new segment at or below 0.
                opened = -magnitude;
            }

            entryValue = selectBits (mask, merged, entryValue);
            // The length grows only when a half-wave ends, and by its whole count, so an entry can
            // end up well past blockLen.
            entryLength += (int32_t) (mask & (uint32_t) count);
            value = selectBits (mask, opened, grown);
            count = (int32_t) ((1u & mask) | ((uint32_t) (count + 1) & ~mask));
            negative ^= mask;

            if (entryLength > blockLen)
            {
                ring[writeIndex] = { entryValue, entryLength };
                // The next slot still holds the oldest entry. It is dropped by starting the locals
                // at zero, which are stored either at the next close or after the loop.
                writeIndex = writeIndex + 1 < ringSize ? writeIndex + 1 : 0;
                entryValue = 0.0f;
                entryLength = 0;
            }
        }
    };

    // The open segment can only outgrow maxSegment when the call is long enough for it.
    if ((uint64_t) count + n <= (uint64_t) maxSegment + 1)
        run (std::false_type {});
    else
        run (std::true_type {});

    // Stores the open entry and half-wave, so the result carries over however the signal is split
    // into calls.
    ring[writeIndex] = { entryValue, entryLength };
    segValue = value;
    segCount = count;
    lastSample = x[n - 1];
}

void LevelDetectorChan::processPeak (const float* x, uint64_t n)
{
    segment<false> (x, n);
}

void LevelDetectorChan::processMeanSquare (const float* x, uint64_t n)
{
    segment<true> (x, n);
}

void LevelDetectorChan::process (const float* x, uint64_t n)
{
    if (meanSquare)
        segment<true> (x, n);
    else
        segment<false> (x, n);
}

// The entry that passes the window is included whole, so count reports what was really summed.
// With window 400 and lengths 50, 120, 130, 110 the walk stops at 410, and count is 410 plus the
// open half-wave.
double LevelDetectorChan::windowSum (int64_t& count) const
{
    double sum = 0.0;
    int64_t length = 0;
    int32_t index = writeIndex;
    for (int32_t k = 0; k < ringSize; ++k)
    {
        sum += ring[index].value;
        length += ring[index].length;
        if (length > window)
            break;
        index = index > 0 ? index - 1 : ringSize - 1;
    }

    count = length + segCount;
    return sum + segValue;
}

// Same walk as windowSum, keeping the largest value. Starting at 0 means an entry at or below 0
// cannot affect the result.
float LevelDetectorChan::windowPeak() const
{
    float peak = 0.0f;
    int64_t length = 0;
    int32_t index = writeIndex;
    for (int32_t k = 0; k < ringSize; ++k)
    {
        peak = std::max (peak, ring[index].value);
        length += ring[index].length;
        if (length > window)
            break;
        index = index > 0 ? index - 1 : ringSize - 1;
    }

    return std::max (peak, segValue);
}

//==============================================================================
LevelDetector* LevelDetector::create (int numChannels, int len)
{
    if (numChannels < 1 || numChannels > maxChannels || len > maxBlockLen)
        return nullptr;

    void* memory = kvCalloc (sizeof (LevelDetector));
    if (memory == nullptr)
        return nullptr;

    auto* detector = new (memory) LevelDetector;
    detector->channels = numChannels;
    // A length below 1 is raised to 1, whereas one above maxBlockLen was refused earlier.
    detector->blockLen = std::max (len, 1);
    detector->blocks = windowBlocks;
    detector->meanSquare = false;
    detector->cachedLevel = floorDb;
    detector->cacheValid = 0;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        detector->chans[ch] = LevelDetectorChan::create (detector->blockLen, detector->blocks);
        if (detector->chans[ch] == nullptr)
        {
            // Relies on unfilled channel slots being null, which LevelDetectorChan::destroy
            // ignores, so a half-built detector is released like a finished one.
            destroy (detector);
            return nullptr;
        }
    }
    return detector;
}

void LevelDetector::destroy (LevelDetector* detector)
{
    if (detector == nullptr)
        return;

    for (auto* chan : detector->chans)
        LevelDetectorChan::destroy (chan);
    kvFree (detector);
}

void LevelDetector::process (const float* const* channelData, uint64_t n)
{
    cacheValid = 0;
    for (int ch = 0; ch < channels; ++ch)
        chans[ch]->process (channelData[ch], n);
}

float LevelDetector::readLevel()
{
    if (cacheValid != 0)
        return cachedLevel;

    float level = floorDb;
    if (meanSquare)
    {
        double sum = 0.0;
        int64_t count = 0;
        for (int ch = 0; ch < channels; ++ch)
        {
            int64_t n = 0;
            sum += chans[ch]->windowSum (n);
            count += n;
        }
        // Dividing the joint sum by the joint count averages over the channels as well: 0.5 in one
        // and silence in the other, over equal counts, give 0.25, about -6 dB. A count of zero, as
        // after a clear, gives the floor.
        const double mean = count > 0 ? sum / (double) count : 0.0;
        if (mean > 0.0) // also false for NaN
            level = (float) (10.0 * std::log10 (mean));
    }
    else
    {
        float peak = 0.0f;
        // The peak kind does not average: the loudest channel sets the level.
        for (int ch = 0; ch < channels; ++ch)
            peak = std::max (peak, chans[ch]->windowPeak());
        if (peak > 0.0f)
            level = (float) (20.0 * std::log10 ((double) peak));
    }

    cachedLevel = std::max (level, floorDb);
    cacheValid = 1;
    return cachedLevel;
}

void LevelDetector::setMeanSquare (bool flag)
{
    meanSquare = flag;
    for (int ch = 0; ch < channels; ++ch)
    {
        // Entries hold sums in one kind and maxima in the other, so a change must drop the
        // history. Setting the same kind again keeps it.
        if (chans[ch]->meanSquare != flag)
        {
            chans[ch]->meanSquare = flag;
            chans[ch]->clear();
            cacheValid = 0; // the cached reading belongs to the other kind
        }
    }
}

void LevelDetector::reset()
{
    for (int ch = 0; ch < channels; ++ch)
        chans[ch]->clear();
    cacheValid = 0;
}
