#pragma once
// The reverb's effect container: accepts mono or stereo input with stereo output up to
// 192 kHz, builds the HkFx graph, binds the 43 host descriptors to its records (and to those
// of the late reverb and the ducker), feeds a mono input to both graph inputs, passes the
// host tempo on, and gives the editor locked reads of meters, curves and taps.

#include "HkParamTable.h"
#include "HkResponse.h"
#include "KvfxC.h"

#include <atomic>

class HkFx;
class ParamDisp;

class KvHKC : public KvfxC
{
public:
    KvHKC();
    ~KvHKC() override;

    bool isContextSupported (const KvfxContext* ctx) override;
    bool createEffect (KvfxContext* ctx) override;
    void processUntimed (float** in, float** out, uint64_t n) override;
    bool usesPlayPosition() override { return true; }
    void onSetPlayPosition() override;

    HkFx* getGraph() const;
    ParamDisp* getDisplay (HkDisp kind) const;
    /** The host tempo last passed to the graph (0 before the first block); the editor reads
        it on its own thread. */
    double getLastTempo() const { return lastTempo.load (std::memory_order_relaxed); }

    //==============================================================================
    // Editor reads. The parameter copies take no lock; the others hold "critSec".

    /** LoFreq, LoGain, MidGain, HiFreq, HiGain of the early damping. */
    void getEarlyDampingParams (float* out5);
    /** LDamp LoFreq, LoScale, MidScale, HiFreq, HiScale, Late Decay, Late Size. */
    void getLateDampingParams (float* out7);
    void getEarlyDampingCurve (float* values, const HkUnitPoint* points, int count);
    void getLateDecayCurve (float* values, const HkUnitPoint* points, int count);
    /** Times (seconds, times ReflSize) and gains, left channel first; returns the count (<= 128). */
    int getReflectionTaps (float* times, float* gains);
    /** The delay every early reflection passes through after its tap (the diffuser's two
        stages), in seconds; 0 without a graph. */
    float getEarlyPathDelaySeconds();
    bool getEnvelopeMeters (float& inputDb, float& envelopeDb);
    bool getDuckerMeters (float& levelDb, float& gainDb);
    bool getOutputMeter (float& leftDb, float& rightDb);
    /** Per frequency: the reverb's level (dB) and decay time (s) for the decay-relief view. */
    void getLateResponse (const float* freqs, float* levelsDb, float* decays, int count);

private:
    FxParam* findRecord (const HkParamRow& row);
    void bindDescriptors();
    void computeLateResponse (const float* freqs, float* levelsDb, float* decays, int count);

    std::atomic<double> lastTempo { 0.0 };
    ParamDisp* displays[(int) HkDisp::count] = {};
};
