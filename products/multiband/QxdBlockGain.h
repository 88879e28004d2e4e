#pragma once
// Block gain computer of the Clean band engine: once per gain block (1.5 ms) it reads the
// half-wave level detector, evaluates the band curve, moves 85 % of the way toward that gain
// per attack or release time, and ramps the audio gain linearly across the block to it.
// The gain changes only at block boundaries counted across calls, whatever the call lengths.
// Plain record; memory from the allocation hooks; processing never allocates. The meter
// fields are taken by the editor side without a lock, as MinMaxTracker's are: a value written
// while the reader reads is kept for the next read.

#include "MinMaxTracker.h"
#include "QxdGainCurve.h"

#include <atomic>
#include <cstdint>

struct GainRamp;
struct LevelDetector;

struct QxdBlockGain
{
    static constexpr float floorDb = -144.0f;

    float sampleRate;
    int32_t channels;
    uint64_t blockLength;
    QxdGainCurveSettings settings;
    float attackMs, releaseMs;
    GainRamp* gainRamp;       // owned; ramp length blockLength
    LevelDetector* detector;  // not owned
    float lastLevelDb;
    uint64_t samplesLeft;     // in the current gain block; 0: a new block starts
    float attackCoef, releaseCoef;
    float reach;              // 0.85
    MinMaxPair gainRange;     // smallest and largest block gain since the last read (linear)
    std::atomic<uint64_t> gainSamples;
    // The detector's readings at the block starts since the last read: the smallest above the
    // floor (none when all were at it) and the largest.
    MinMaxPair levelRange;
    std::atomic<uint64_t> levelSamples;
    QxdGainCurve curve;

    /** Null when no memory was obtained. */
    static QxdBlockGain* create (float sampleRate, int channels, uint64_t blockLength, LevelDetector* detector);
    /** The same in a record the caller owns (threshold -36, ratio 2, knee 6, 20/80 ms). */
    static bool init (QxdBlockGain* g, float sampleRate, int channels, uint64_t blockLength, LevelDetector* detector);
    static void destroy (QxdBlockGain* g);

    void setThresh (float dB);
    void setLoGain (float dB);
    void setHiGain (float dB);
    void setRatio (float r);
    void setKnee (float dB);
    void setAttack (float ms);
    void setRelease (float ms);
    void setRampLength (uint64_t samples);
    void rebuildCurve();
    /** (1 - reach)^(block duration / time): the share of the distance left after one block. */
    float smoothingCoef (float ms) const;

    /** Applies the gain to outputs (channels pointers) for n samples, starting blocks as due. */
    void process (float* const* outputs, uint64_t n);
    /** One gain step as at a block start, for a level in dB. */
    void updateGain (float levelDb);
    /** The gain for silence at once, no ramp running. */
    void resetGain();
    void resetGainRange();
    void resetLevelRange();
    void reset();
    /** For the editor side: the smallest and largest gain in dB (-1e10 for 0 or less) since
        the last read, reset in the same step; false (nothing written) when no gain sample was
        counted since or when the gains of the blocks counted went to the last read. */
    bool readGainRange (float& minDb, float& maxDb);
    /** The same for the detector readings: the smallest above the floor (0 when none) and
        the largest. */
    bool readLevelRange (float& minDb, float& maxDb);
    uint64_t samplesLeftInBlock() const { return samplesLeft; }
    /** True when gain samples were counted since the last call; clears the count. */
    bool takeNewSamples();
};
