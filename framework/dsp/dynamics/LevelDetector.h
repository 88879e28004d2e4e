#pragma once
// Block level detector of the clean dynamics engine. Each channel is cut into half-wave
// segments (runs of samples between sign changes); whole segments are grouped into ring
// entries of at least one block, and the level is read over the last four blocks plus the
// segment still open. Measuring whole half-waves keeps the reading free of the ripple a
// one-pole envelope has at low frequencies.
// Records come from the allocation hooks (zero-filled); processing takes no lock and never
// allocates.

#include <cstdint>

/** Finished segments grouped into at least one block. */
struct LevelDetectorEntry
{
    float value;    // peak kind: largest segment peak; mean-square kind: sum of squares
    int32_t length; // samples
};

/** One channel's half-wave segmenter; also used on its own by per-band detectors. */
struct LevelDetectorChan
{
    static constexpr int32_t maxSegmentBlocks = 33; // a segment longer than this many blocks is cut

    int32_t ringSize;         // blocks + 1
    LevelDetectorEntry* ring; // ringSize entries
    int32_t writeIndex;       // entry that finished segments go to
    int32_t window;           // blocks * blockLen samples
    int32_t blockLen;
    int32_t maxSegment;       // maxSegmentBlocks * blockLen
    float segValue;           // open segment: running peak or running sum of squares
    int32_t segCount;         // open segment: samples
    float lastSample;         // its sign is the phase of the open segment
    bool meanSquare;

    /** Peak kind, cleared; null when no memory was obtained or blockLen/blocks are < 1. */
    static LevelDetectorChan* create (int blockLen, int blocks);
    /** Frees the ring and the record. */
    static void destroy (LevelDetectorChan* chan);

    /** Sets the sizes, allocates a zeroed ring and clears to the peak kind; false when no
        ring was obtained. Use on a record that holds no ring. */
    bool init (int blockLen, int blocks);
    void freeRing();

    /** All entries 0, open segment empty, lastSample 0, writeIndex 0. */
    void clear();

    /** The segmenters; processPeak keeps segment peaks, processMeanSquare sums of squares. */
    void processPeak (const float* x, uint64_t n);
    void processMeanSquare (const float* x, uint64_t n);
    /** The segmenter of this channel's kind. */
    void process (const float* x, uint64_t n);

    /** Sum of squares over the window (ring entries walked back from writeIndex until
        their lengths exceed the window, the crossing entry included) plus the open
        segment; count receives the number of samples summed. Mean-square kind. */
    double windowSum (int64_t& count) const;
    /** Largest peak over the same entries and the open segment (at least 0). Peak kind. */
    float windowPeak() const;

private:
    template <bool squares>
    void segment (const float* x, uint64_t n);
};

struct LevelDetector
{
    static constexpr int maxChannels = 2;
    static constexpr int32_t windowBlocks = 4;
    static constexpr float floorDb = -144.0f;

    LevelDetectorChan* chans[maxChannels]; // second null for mono
    int32_t channels;                      // 1 or 2
    int32_t blockLen;                      // samples
    int32_t blocks;                        // blocks per measuring window: windowBlocks
    bool meanSquare;                       // false: peak kind
    float cachedLevel;                     // dB, last result of readLevel
    int32_t cacheValid;                    // nonzero while no samples arrived since

    /** Peak kind with a window of four blocks; null when no memory was obtained, when
        channels is not 1 or 2, or when blockLen is above 2^24. A blockLen below 1 counts as 1. */
    static LevelDetector* create (int channels, int blockLen);
    /** Frees each channel's ring and record, then the detector. */
    static void destroy (LevelDetector* detector);

    /** Feeds n samples of every channel through its segmenter. */
    void process (const float* const* channelData, uint64_t n);

    /** Level in dB over the window, floored at floorDb (also for silence). Peak kind:
        20*log10 of the largest peak over both channels; mean-square kind: 10*log10 of the
        summed squares over the summed sample count of both channels. Cached until the next
        process call. */
    float readLevel();

    /** Switches the channels whose kind differs and clears their history; the same kind
        leaves everything as it is. */
    void setMeanSquare (bool flag);

    /** Clears every channel. */
    void reset();
};
