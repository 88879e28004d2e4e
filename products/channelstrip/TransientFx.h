#pragma once
// Transient shaper: compares a fast and a slow envelope of the signal in dB and applies the
// attack gain where the fast one leads (an attack) and the sustain gain where it trails (decay
// and sustain), both in proportion to the difference. Once per 5 ms control block it queues a
// history event for the editor and keeps the gain extremes for its meters.

#include "Fx.h"
#include "FxParam.h"
#include "KvTimedCritSec.h"
#include "LevelMeters.h"

#include <atomic>
#include <cstdint>

struct EnvFollower;

/** One control block of the transient history: five values instead of the dynamics
    modules' two. */
struct TransientEvent
{
    static constexpr int numValues = 5;
    enum Index
    {
        inputFactor = 0, // input peak, linear
        inputDb = 1,     // input peak, dB
        attackDb = 2,    // attack gain extreme
        sustainDb = 3,   // sustain gain extreme
        sumDb = 4        // attackDb + sustainDb
    };

    int64_t sampleCount; // the shaper's sample clock when queued
    bool isReset;
    float values[numValues];
};

class TransientFx : public Fx
{
public:
    static constexpr int eventLimit = 40;
    static constexpr float silenceDb = -96.0f;
    static constexpr float silenceLinear = 1.58489319e-5f; // 10^(-96/20)
    static constexpr float noLevelDb = -200.0f;
    /** Upper bound of the applied gain: far beyond any sensible setting, but it keeps an
        extreme ratio of attack gain to "normDb" from turning a loud attack into inf. */
    static constexpr float maxAppliedGainDb = 120.0f;

    TransientFx (float sampleRate, int channels);
    ~TransientFx() override;

    void process (float** in, float** out, uint64_t n) override;
    void onControlBlock() override;
    void resetState() override;

    /** Editor side: moves up to maxCount queued events, oldest first, under the queue lock. */
    int readEvents (TransientEvent* out, int maxCount);
    /** Samples between a sound and its event: one control block. */
    int getEventDelay() const { return (int) (sampleRate * 5.0f / 1000.0f); }
    /** Editor side: false when no control block ended since the last successful read; else
        the attack and sustain gain extremes since then. */
    bool readGainSummary (float& attackDb, float& sustainDb);

    uint64_t getControlBlockLength() const { return controlBlockLength; }
    int getQueuedEventCount();
    int64_t getSampleClock() const { return sampleClock; }

    FxParam attGain;
    FxParam susGain;
    FxParam peakMode;
    FxParam normDb;
    FxParam fastDecTime;
    FxParam slowIncTime;
    FxParam slowDecTime;

    static void onPeakModeChanged (Fx* owner, FxParam* record);
    static void onFastDecTimeChanged (Fx* owner, FxParam* record);
    static void onSlowIncTimeChanged (Fx* owner, FxParam* record);
    static void onSlowDecTimeChanged (Fx* owner, FxParam* record);

private:
    void queueEvent (bool isReset, float inFactor, float inDb, float attDb, float susDb);
    float inputPeakSinceBlockStart() const;

    int32_t numChannels;
    uint64_t blockLength;
    float* fastEnv = nullptr;
    float* slowEnv = nullptr;
    float* gainDbCurve = nullptr; // the applied gain in dB per sample
    float* levelScratch = nullptr; // numChannels dB readings
    EnvFollower* fastFollower = nullptr;
    EnvFollower* slowFollower = nullptr;
    PeakMeter inputMeter {};
    PeakMeter outputMeter {};

    float inputLevelDb = noLevelDb;
    float outputLevelDb = noLevelDb;
    float blockAttackDb = 0.0f;
    float blockSustainDb = 0.0f;
    uint64_t blockSamples = 0;

    KvTimedCritSec critSec;
    TransientEvent ring[eventLimit];
    int32_t ringHead = 0;
    int32_t ringCount = 0;

    // The attack and sustain extremes since the last read, both in one word: the audio thread
    // merges each control block into them and the editor takes them, each in one atomic step,
    // so none is lost or reported twice. noSummary while none is pending (no float pair
    // arithmetic gives that pattern).
    static constexpr uint64_t noSummary = ~uint64_t { 0 };
    static_assert (std::atomic<uint64_t>::is_always_lock_free);
    std::atomic<uint64_t> summary { noSummary };

    int64_t sampleClock = 0;
    bool resetPending = true;
};
