#pragma once
// The "Clean" dynamics engine of one band: its gain is decided once per 1.5 ms gain block
// from the peak of the key's half-wave segments (decisions on zero crossings), smoothed with
// attack and release, and ramped linearly across each block onto the band signal, which can
// be delayed by a look-ahead of up to 5 ms. Inputs: n band channels, then n key channels
// (the band itself serves as key when there is no side-chain). At most 256 samples a call.
// Memory comes from the allocation hooks; processing never allocates.

#include "QxdEngine.h"

#include <cstdint>

struct LevelDetector;
struct QxdBlockGain;

class QxdCFx : public QxdEngine
{
public:
    QxdCFx (float sampleRate, int channels);
    ~QxdCFx() override;

    void resetState() override;

    /** Smallest and largest block gain (dB) since the last read; false when none. Resets. */
    bool readGainRange (float& minDb, float& maxDb);
    /** Smallest (above the floor) and largest block level (dB) since the last read; false when
        nothing was processed. Resets. */
    bool readLevelRange (float& minDb, float& maxDb);
    /** The block gain computer, whose trackers the band container reads as its meters. */
    QxdBlockGain* getBlockGain() const { return blockGain; }
    uint64_t getBlockLength() const { return blockLength; }

protected:
    void processBody (float* const* in, float* const* out, uint64_t n) override;

private:
    static void onCurveChanged (Fx* owner, FxParam* record);
    static void onAttackChanged (Fx* owner, FxParam* record);
    static void onReleaseChanged (Fx* owner, FxParam* record);

    uint64_t blockLength;
    LevelDetector* detector = nullptr;
    QxdBlockGain* blockGain = nullptr;
};
