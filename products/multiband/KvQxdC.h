#pragma once
// Quorvex 7's effect container: for each processing context it builds the six-band engine
// QuorvFx and binds the 78 host descriptors of QxParamTable to the engine's and the bands'
// records; it reports the latency (look-ahead plus the limiter's 3 ms), owns the value
// displays, and gives the editor its only ways into the running engine: meters, learn and
// spectrum operations, each under the container lock (which the audio thread never takes),
// and the display curves, computed from descriptor values without any lock.

#include "KvfxC.h"
#include "QxDisplayCurves.h"
#include "QxParamTable.h"
#include "SpectData.h"
#include "SpectParams.h"

class ParamDisp;
class QuorvFx;

class KvQxdC : public KvfxC
{
public:
    KvQxdC();
    ~KvQxdC() override;

    bool isContextSupported (const KvfxContext* ctx) override;
    bool createEffect (KvfxContext* ctx) override;
    int getLatency() override;
    bool hasFixedLatency() override { return false; }

    /** Latency in samples for a look-ahead choice and limiter switch at a rate. */
    static int latencyFor (float sampleRate, int lookChoice, bool limiterOn);

    //==============================================================================
    // Editor access, each under the container lock.

    bool getBandGainRange (int band, float& dB);
    bool getBandLevel (int band, float& dB);
    bool getLimiterReduction (float& peakDb, float& chan1Db, float& chan2Db, float& minGainDb);
    bool getInputRms (float& leftDb, float& rightDb);
    bool getInputPeak (float& leftDb, float& rightDb);
    bool getOutputRms (float& leftDb, float& rightDb);
    bool getOutputPeak (float& leftDb, float& rightDb);
    bool readLearnLevels (float* peakDb, float* rmsDb);
    void setLearning (bool on);
    void setSpectTap (int tap);
    void setSpectEnable (bool on);
    void setSpectParams (const SpectParams& params);
    bool getSpect (SpectKey key, float* const* spectra);

    //==============================================================================
    // Display curves: descriptor values only, no lock.

    /** values[i] times one side-chain EQ section's squared magnitude (call it three times). */
    void getScEqCurve (int type, const BiquadDesign& request, const QxDisplayCurves::Axis& axis,
                       const UnitCirclePoint* points, float* values);
    /** n points in octaves relative to half the context's sample rate. */
    void makeLogFrequencyAxis (float* points, float lowest, float highest, int n);
    /** Summed power response of the active bands (dB, floor -144) with the caller's band gains. */
    void getBandResponseDb (const float* points, float* outDb, const float* bandGainsDb, int n);

    QuorvFx* getEngine() const;
    ParamDisp* getDisplay (QxDisp kind) const;

private:
    FxParam* findRecord (const QxParamRow& row);
    void bindDescriptors();

    ParamDisp* displays[(int) QxDisp::count] = {};
};
