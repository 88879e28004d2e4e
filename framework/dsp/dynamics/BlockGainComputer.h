#pragma once
// Block-rate gain of the clean dynamics engine: at every block boundary it reads the
// LevelDetector, looks the gain up on the static curve, moves a fixed share of the way
// towards it in the attack or release time, and ramps the audio linearly across the next
// block to that gain, followed by a makeup gain. At most two channels.
// Memory comes from the allocation hooks; processing takes no lock and never allocates.

#include "DynCurve.h"

#include <cstdint>

struct GainRamp;
struct LevelDetector;

struct BlockGainComputer
{
    static constexpr int maxChannels = 2;
    static constexpr float floorDb = -144.0f;       // lowest static gain
    static constexpr float meterLevelIdleDb = -160.0f; // meterMaxLevel after a read or reset
    static constexpr float defaultSettle = 0.85f;
    static constexpr float defaultAttackMs = 20.0f;
    static constexpr float defaultReleaseMs = 80.0f;

    float sampleRate;
    int32_t channels;    // 1 or 2
    int32_t blockLen;    // round (sampleRate * blockMs / 1000), at least 1
    float makeupDb;
    float thresholdDb;   // static curve
    float ratio;         // as DynCurveSettings takes it: below 1 for a gate
    float attackMs;
    float releaseMs;
    float kneeDb;
    GainRamp* gainRamp;   // owned; the smoothed gain, ramped over blockLen
    GainRamp* makeupRamp; // owned; 10^(makeupDb/20), ramped over blockLen
    LevelDetector* detector; // not owned; may be null (reads as silence)
    float levelDb;       // level read at the last boundary
    float gainDb;        // static gain at the last boundary, floored at floorDb
    float targetGain;    // 10^(gainDb/20)
    float smoothedGain;  // after the ballistics; 1 after reset
    int64_t toBoundary;  // samples left to the next boundary; 0 after reset
    float attackCoef;    // share of the distance kept per block
    float releaseCoef;
    float settle;        // share of a step covered after the attack or release time
    DynCurve curve;
    float meterMinGain;  // smallest smoothedGain since the owner last read; 1 when restarted
    float meterMaxLevel; // largest levelDb since then; meterLevelIdleDb when restarted
    int32_t meterBlocks; // boundaries passed since then

    /** Ratio 1, threshold and knee 0 (the owner sets them before the first block), attack
        20 ms, release 80 ms, makeup 0 dB, then reset. Null when no memory was obtained, when
        channels is not 1 or 2, or when sampleRate is not above 0. */
    static BlockGainComputer* create (float sampleRate, int channels, float blockMs, LevelDetector* detector);
    /** Frees both ramps and the record; the detector belongs to the owner. */
    static void destroy (BlockGainComputer* computer);

    void setThreshold (float dB);
    void setRatio (float r);
    void setKnee (float dB);
    /** The curve from thresholdDb, ratio and kneeDb (no output offset). */
    void rebuildCurve();

    void setAttack (float ms);
    void setRelease (float ms);
    /** Per-block coefficient for a time: (1 - settle)^(block duration / ms), so a step is
        covered by the share settle after ms. A time not above 0 gives 1 (the ranges of the
        effects never allow it). */
    float coefForTime (float ms) const;

    /** The makeup ramp goes to 10^(dB/20): over blockLen when ramped (and the value
        changes), else at once. */
    void setMakeup (float dB, bool ramped);

    /** Applies the block gain and the makeup in place. The owner runs the detector over a
        block's key before handing over the same block's audio, and cuts its work at
        boundaries (samplesToBoundary), so each block is ramped from the previous gain to the
        one measured over the window that ends with it. Any n, 0 included. */
    void process (float* const* channelData, uint64_t n);

    int64_t samplesToBoundary() const { return toBoundary; }

    /** Unity gain, detector cleared, meters restarted, next call starts at a boundary;
        a running makeup ramp lands on its target. */
    void reset();

    /** Largest level (dB) and smallest gain (dB, without makeup) since the last read;
        then restarts the meters. */
    bool readMeters (float& level, float& gain);

private:
    void onBoundary();
};
