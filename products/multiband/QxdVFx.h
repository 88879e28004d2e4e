#pragma once
// The "Vintage" dynamics engine of one band, sample by sample: an instant-attack, 1 ms
// release envelope of the key, a gain looked up in a table that samples the band curve ten
// times per octave of linear level (no logarithm per sample), a gain smoother for attack and
// release, and the gain applied to the band signal after an optional look-ahead of up to
// 5 ms. Inputs: n band channels, then n key channels (the band itself serves as key when there
// is no side-chain). At most 256 samples a call. Memory comes from the allocation hooks;
// processing never allocates.

#include "MinMaxTracker.h"
#include "QxdEngine.h"
#include "QxdGainCurve.h"

#include <cstdint>

struct EnvFollower;
struct LogGainTable;

class QxdVFx : public QxdEngine
{
public:
    QxdVFx (float sampleRate, int channels);
    ~QxdVFx() override;

    void resetState() override;

    /** Smallest and largest smoothed gain (dB, -144 for 0) since the last read; false when none. Resets. */
    bool readGainRange (float& minDb, float& maxDb);
    /** Smallest and largest envelope (dB, -144 for 0) since the last read; false when none. Resets. */
    bool readLevelRange (float& minDb, float& maxDb);

    /** 10^(curve gain at 20 log10 (level) / 20), single precision. */
    static float gainAtLevel (const QxdGainCurve& curve, float level);
    /** Samples the curve into the table: ten points per octave. */
    static void fillGainTable (LogGainTable* table, const QxdGainCurve& curve);
    void buildGainTable();
    void resetDetector();
    bool isDownward() const { return loGain.getValue() > hiGain.getValue(); }
    void presetGainSmoother();

    const LogGainTable* getGainTable() const { return gainTable; }

    MinMaxTracker levelTracker; // linear envelope
    MinMaxTracker gainTracker;  // linear smoothed gain

protected:
    void processBody (float* const* in, float* const* out, uint64_t n) override;

private:
    static void onCurveChanged (Fx* owner, FxParam* record);
    static void onGainChanged (Fx* owner, FxParam* record);
    static void onTimeChanged (Fx* owner, FxParam* record);

    void assignTimes();

    QxdGainCurve curve {};
    LogGainTable* gainTable = nullptr;
    EnvFollower* detector = nullptr;
    EnvFollower* gainSmoother = nullptr;
    float* levelBuffer = nullptr;
};
