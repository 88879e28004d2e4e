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
class TransientFx;
struct TransientEvent;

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
    /** The transient shaper's history with all five values per event (TransientEvent::Index);
        the same queue as source 2 of readEvents. */
    int readTransientEvents (TransientEvent* buffer, int maxCount);
    bool readLimiterMeters (float& peakDb, float& leftDb, float& rightDb, float& gainDb);

    /** Level meters of the graph's input and output, in dB per side (right = left with one
        channel). A peak read clears its meter. Each read is false and leaves its outputs
        untouched when its meter has nothing new or does not match the channel layout. */
    bool readInPeak (float& left, float& right);
    bool readInRms (float& left, float& right);
    bool readOutPeak (float& left, float& right);
    bool readOutRms (float& left, float& right);
    /** Peak and RMS of one end in one call: true when either is new; each pair is written
        only when its own meter had something new. */
    bool readInMeters (float& peakLeft, float& peakRight, float& rmsLeft, float& rmsRight);
    bool readOutMeters (float& peakLeft, float& peakRight, float& rmsLeft, float& rmsRight);

    // KvfxEventI: source 2 gives the transient shaper's five values.
    int readEventValues (int source, KvfxEvent* buffer, int maxCount) override;

private:
    enum class LevelRead
    {
        inPeak,
        inRms,
        outPeak,
        outRms
    };
    /** Under the caller's lock. */
    bool readLevelLocked (LevelRead which, float& left, float& right);
    /** One level reading under the lock. */
    bool readLevel (LevelRead which, float& left, float& right);
    /** A peak and an RMS reading under one lock: true when either was new. */
    bool readMeterPair (LevelRead peak, LevelRead rms, float& peakLeft, float& peakRight, float& rmsLeft,
                        float& rmsRight);
    TransientFx* getTransientShaper() const;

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
    /** Notes an editor-side access; under the lock, since the meter thread reads as well. */
    void stampAccess();

    ParamDisp* displays[(int) Ov7Disp::count] = {};
    int64_t lastAccessTicks = 0;
};
