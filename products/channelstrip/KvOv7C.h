#pragma once
// The channel strip's effect container: accepts mono or stereo contexts up to 192 kHz,
// builds the Ov7Fx graph, binds the 123 host descriptors of Ov7ParamTable to its records,
// reports the look-ahead latency, and gives the editor and the meter thread locked access
// to the graph's analysers, meters and event queues.

#include "KvfxC.h"
#include "KvfxEventI.h"
#include "Ov7ParamTable.h"
#include "SpectData.h"
#include "SpectParams.h"

class Ov7Fx;
class ParamDisp;

class KvOv7C : public KvfxC, public KvfxEventI
{
public:
    KvOv7C();
    ~KvOv7C() override;

    bool isContextSupported (const KvfxContext* ctx) override;
    bool createEffect (KvfxContext* ctx) override;
    int getLatency() override;
    bool hasFixedLatency() override { return false; }

    // KvfxEventI: source 0 gate, 1 compressor, 2 transient shaper.
    int readEvents (int source, DynEvent* buffer, int maxCount) override;
    int getEventDelay (int source) override;

    //==============================================================================
    // Editor and meter-thread access; each takes the container lock.

    /** kind 1 pre, 2 post analyser; false for another kind or when nothing new was copied. */
    bool getSpect (int kind, SpectKey key, float* const* buffers);
    void setSpectSource (int source);
    void enableBothSpectKinds();
    void setSpectEnable (bool on);
    void setSpectParams (SpectParams settings);

    bool readGateMeters (float& levelDb, float& gainDb);
    bool readCompMeters (float& levelDb, float& gainDb);
    int readGateEvents (DynEvent* buffer, int maxCount);
    int readCompEvents (DynEvent* buffer, int maxCount);
    bool readTransientGains (float& attackDb, float& sustainDb);
    bool readLimiterMeters (float& peakDb, float& leftDb, float& rightDb, float& gainDb);
    /** Peak (cleared by the read) and RMS of the graph's input / output, per side; false
        when neither has anything new or the channel layout does not match. */
    bool readInMeters (float& peakLeft, float& peakRight, float& rmsLeft, float& rmsRight);
    bool readOutMeters (float& peakLeft, float& peakRight, float& rmsLeft, float& rmsRight);

private:
    bool readLevelMeters (bool input, float& peakLeft, float& peakRight, float& rmsLeft, float& rmsRight);

public:

    /** Change callback of the EQ bands' Type: retunes the band's Width range and display. */
    static void onEqTypeChanged (FxUIParam* descriptor, void* container);

    Ov7Fx* getGraph() const;
    ParamDisp* getDisplay (Ov7Disp kind) const;

private:
    FxParam* findRecord (const Ov7ParamRow& row);
    void bindDescriptors();
    int lookaheadSamples (int enableIndex, int lookIndex) const;
    int readEventsLocked (int source, DynEvent* buffer, int maxCount);
    void stampAccess();

    ParamDisp* displays[(int) Ov7Disp::count] = {};
    int64_t lastAccessTicks = 0;
};
