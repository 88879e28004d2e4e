#pragma once
// Per-channel level accumulators fed from the audio thread and read between blocks by the
// editor side: PeakMeter (largest |x| since the last read), RmsMeter (mean square over a
// sliding window of 30 ms segments) and PeakTracker (largest |x|, flushing tiny samples to
// zero on the way). Plain records whose memory comes from the allocation hooks; processing
// never allocates.
//
// The reader does not share a lock with the audio thread. The values it reads and clears
// are single fields accessed as atomics on both sides; a clearing read takes each value and
// resets it in one exchange, so a peak raised while it reads is kept for the next read.

#include <cstdint>

/** Largest |x| of values[0..n) (0 for n = 0). */
float maxAbs (const float* values, uint64_t n);
/** 20 log10 (x), -200 for x < 1e-10. */
float ampToDbMeter (float x);
/** 10 log10 (x), -200 for x < 1e-20. */
float powerToDbMeter (float x);

struct PeakMeter
{
    int32_t numChannels;
    int32_t count;  // samples since the last clearing read, saturating
    float* peaks;   // numChannels entries

    /** false when the peaks could not be obtained (the meter then never reads). The record
        belongs to its owner; init allocates only the peaks. */
    bool init (int numChannels);
    /** Frees the peaks. */
    void free();
    void clear();

    void process (const float* const* channels, uint64_t n);
    /** false (dB untouched) when nothing was accumulated since the last clearing read; else
        writes numChannels values and, with clearAfter, starts a new interval. */
    bool readDb (float* dB, bool clearAfter);
};

struct RmsMeter
{
    float sampleRate;
    int32_t numChannels;
    int32_t windowMs;        // 300
    int32_t segmentMs;       // 30
    float** segments;        // per channel numSegments sums of squares
    int32_t numSegments;     // window / segment + 1: the one being filled is never read
    int32_t curSegment;      // the segment being filled
    int32_t filledSegments;  // completed segments in the ring, at most numSegments - 1
    int32_t segmentLen;      // samples per segment
    int32_t segmentPos;      // samples in the current segment
    int32_t newSegments;     // segments completed since the last read
    const float** chanPtrs;  // scratch for walking a block

    /** false when memory could not be obtained (the meter then never reads). */
    bool init (float sampleRate, int numChannels);
    void free();
    /** Empties the window; the ring position stays. */
    void clear();

    /** Any n: the block is split at segment boundaries. */
    void process (const float* const* channels, uint64_t n);
    /** For owners whose block length divides the segment length: the whole block goes into
        the current segment, which closes only when it is filled exactly. */
    void processWholeBlock (const float* const* channels, uint64_t n);
    /** false (dB untouched) when no segment completed since the last read; else writes the
        mean square over the completed segments of each channel as dB. */
    bool readDb (float* dB);

private:
    void closeSegment();
};

struct PeakTracker
{
    static constexpr int maxChannels = 8;

    float peaks[maxChannels];  // largest |x| per channel; the owner reads and zeroes them
    uint64_t count;            // samples accumulated
    int32_t numChannels;       // min (requested, maxChannels)

    /** Null when no memory was obtained. */
    static PeakTracker* create (int numChannels);
    /** Frees a record from create. */
    static void free (PeakTracker* tracker);

    void init (int numChannels);
    /** Zeroes the peaks; returns numChannels. */
    int clear();
    /** For a reader on another thread: a channel's peak, zeroed in the same step. */
    float takePeak (int channel);
    /** For a reader on another thread: the samples accumulated, zeroed in the same step.
        Taken before the peaks, it finds them raised for every sample counted (a block that
        ran while the last read went on may have handed that read its peak already). */
    uint64_t takeCount();

    /** Raises the peaks and overwrites samples with |x| < 1e-10 by 0 in place. */
    void process (float* const* channels, uint64_t n);
};
