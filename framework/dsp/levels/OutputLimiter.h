#pragma once
// Brick-wall peak limiter for the end of an effect graph. It works on blocks of 1.5 ms and
// plays every block two blocks late, so the peak of a block is known before any of its
// samples is played: the gain glides down (raised cosine) across the block before it, holds
// for the block itself and is then released block by block towards the unity gain. The
// output never exceeds the ceiling (a ceiling lowered while the gain is released is reached
// through the release, so the block already under way may still pass the new one). Memory
// comes from the allocation hooks; processing never allocates.
//
// Meter accumulators (samplesSinceRead, peakSinceRead, minGainSinceRead, chanPeakSinceRead)
// may be read from another thread through readMeters; both sides access them as relaxed
// atomics and the read takes each value and clears it in one exchange, so a peak written
// while it reads is kept for the next read.

#include <cstdint>

/** 20 log10 (x), and -144 for x <= 0 or anything below -144. */
float ampToDb (float x);

struct OutputLimiter
{
    static constexpr int maxChannels = 8;

    enum State : int32_t
    {
        steady = 0,  // constant gain (the unity gain until the first event)
        attack = 1,  // one block gliding to the target
        hold = 2,    // one block at the attack's target
        release = 3, // linear ramps towards the smoothed target, block by block
    };

    float sampleRate;
    int32_t numChannels;                // 0..maxChannels
    uint64_t blockPos;                  // samples of the current block already handled
    uint64_t blockLen;                  // sampleRate * 1.5 ms, at least 1
    int32_t state;                      // State
    int32_t bufIndex;                   // the block buffer the current block uses
    float* blockBuf[2][maxChannels];    // input of the last two blocks
    float* inCopy[maxChannels];         // input copy for calls whose output overwrites it
    float gain;                         // gain at the start of the block being output (a
                                        // release block ramps from it by position)
    float target;                       // gain at the end of the block being output
    float rampStep;                     // per-sample increment of a release block
    float nextGain;                     // release-smoothed gain proposed for the next block
    float* xfadeTable;                  // blockLen entries, 1 falling towards 0
    float unityGain;                    // ceiling / threshold
    float blockPeak;                    // largest |x| of the block being collected
    float ceilingDb, ceiling;
    float thresholdDb, threshold;
    float releaseMs, releaseCoef;
    uint64_t samplesSinceRead;
    float peakSinceRead;                // largest block peak
    float minGainSinceRead;             // smallest block gain, 1 when none
    float chanPeakSinceRead[maxChannels];

    /** The block length at sampleRate: 1.5 ms in whole samples, at least 1. */
    static uint64_t blockLengthAt (double sampleRate);
    /** How late the block scheme plays the audio at sampleRate: two blocks. What a product
        reports for the limiter must be this, or its track sits early against the host's
        compensation and its bypass delay differs from the processed path. */
    static int latencyAt (double sampleRate) { return 2 * (int) blockLengthAt (sampleRate); }

    /** A limiter with threshold and ceiling at -0.1 dB and a 100 ms release. Null only when
        the record itself could not be obtained; when its buffers could not be obtained the
        limiter still works, as a plain clip at the ceiling with no latency. */
    static OutputLimiter* create (float sampleRate, int numChannels);
    /** Frees the buffers and the record. */
    static void destroy (OutputLimiter* limiter);

    /** Zeroes the record and sets it up as create does; false when the buffers could not be
        obtained (the limiter then clips, see create). Use on a record holding no buffers. */
    bool init (float sampleRate, int numChannels);
    /** Frees the buffers but not the record (for a limiter embedded in another record). */
    void freeBuffers();

    /** inputs and outputs hold numChannels channel pointers; any n, 0 included. The output
        may be the input (in place). */
    void process (const float* const* inputs, float* const* outputs, uint64_t n);

    /** Starts again from silence at the unity gain; clears the meters. */
    void reset();

    void setThresholdDb (float dB);
    /** Returns the linear ceiling. */
    float setCeilingDb (float dB);
    /** unityGain = ceiling / threshold, applied at once in the steady state (otherwise the
        release carries the gain there); returns it. */
    float updateOutputScale();
    /** Release time, at least 3 ms. */
    void setRelease (float ms);

    /** Writes the smallest gain and the largest peak since the last read as dB, and the
        channel peaks when numChannels matches the limiter's, then starts a new interval.
        Returns 1. */
    int readMeters (float* gainDb, float* peakDb, int numChannels, float* chanPeaksDb);

    /** Output delay in samples: two blocks (0 for a limiter without buffers). */
    uint64_t getLatencySamples() const { return xfadeTable != nullptr ? 2 * blockLen : 0; }

    /** Refills xfadeTable for the current blockLen. */
    void makeRaisedCosineTable();

    // Block helpers. dst may be src; other overlaps are not allowed.
    /** dst = g * src */
    static void applyGain (const float* src, float* dst, uint64_t n, float g);
    /** dst[i] = (g + i * step) * src[i]; returns g + n * step. */
    static float applyGainRamp (const float* src, float* dst, uint64_t n, float g, float step);
    /** Copies and returns the largest |src|. */
    static float copyWithPeak (const float* src, float* dst, uint64_t n);
    /** dst[i] = src[i] * ((1 - ramp[i]) * gainB + ramp[i] * gainA) */
    static void applyGainCrossfade (const float* src, float* dst, uint64_t n, const float* ramp,
                                    float gainA, float gainB);

private:
    void startBlock();
    /** dst[i] = (g + (first + i) * step) * src[i] */
    static void applyGainRampFrom (const float* src, float* dst, uint64_t n, float g, float step, uint64_t first);
    void processWithoutBuffers (const float* const* inputs, float* const* outputs, uint64_t n);
};
