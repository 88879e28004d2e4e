#pragma once
// The panner's effect container: snaps the host rate to the nearest standard rate, builds the
// spatial engine for a processing context, fills the 87 host-side descriptors, keeps the HRTF
// folder list and the pending HRTF set name that the engine's worker loads, hands the host
// transport to the engine for the sequencer, and answers the editor's queries (meters, source
// position, sequencer slot, interpolation curve) under the container lock.

#include "DPanFx.h"
#include "KvTimedCritSec.h"
#include "KvfxC.h"
#include "ParamDisp.h"
#include "Sv7ParamTable.h"

#include <string>
#include <vector>

/** The processor's source of HRTF folders (given to the container through the context). */
class KvDPanHelper
{
public:
    virtual ~KvDPanHelper() = default;
    virtual void getHrtfFolders (std::vector<std::string>& out) = 0;
};

class KvDPanContext : public KvfxContext
{
public:
    KvDPanHelper* helper = nullptr; // not owned; no part of the equality
};

/** "Mono" below 10 degrees, else whole degrees. */
class PD_dirWidth : public PD_simple
{
public:
    PD_dirWidth() : PD_simple ("%.0f", "deg") {}
    void valueToText (float value, char* buffer, size_t size) override;
    void valueToTextWithUnit (float value, char* buffer, size_t size) override;
};

/** Seconds shown and typed as milliseconds. */
class PD_secAsMsec : public PD_msec
{
public:
    void valueToText (float value, char* buffer, size_t size) override;
    float textToValue (const char* text) override;
};

class KvDPanC : public KvfxC, public DPanHrtfSource
{
public:
    /** The command codes. */
    static constexpr int commandMeters = 'y';
    static constexpr int commandHrtfPath = 'z';
    static constexpr int commandHrtfResult = '{';

    struct MeterRecord
    {
        float leftDb, rightDb;
        int32_t valid;
    };

    KvDPanC();
    ~KvDPanC() override;

    KvfxContext* createDefaultContext() override;
    bool isContextSupported (const KvfxContext* ctx) override;
    bool createEffect (KvfxContext* ctx) override;
    int64_t command (int code, void* data) override;
    bool usesPlayPosition() override { return true; }
    /** Mono input is the engine's own form; it never runs with one output. */
    bool supportsMonoToStereo (bool) override { return false; }
    void onSetPlayPosition() override;

    static int nearestSampleRate (int rate);

    // Editor and worker operations; each holds its lock for its whole duration.
    bool getMeterLevels (float& leftDb, float& rightDb);
    void getSourcePosition (float& x, float& y, float& z);
    int getCurrentSlot();
    void applyInterpShape (float* values, int count, int shape, float warp);
    void setPendingHrtfPath (const char* text);
    char* takePendingHrtfPath() override;
    bool hasPendingHrtfPath() override;
    /** Offline rendering, between blocks on the audio thread: the engine's wait for a set on
        its way (DPanFx::waitForHrtfLoad); true without an engine. */
    bool waitForHrtfLoad (int timeoutMs);
    const std::vector<std::string>& getHrtfFolders() const override { return hrtfFolders; }
    void setMetric (bool m);
    bool isMetric() const { return metric; }
    static const char* getOutputConfigName (int index);

    DPanFx* getEngine() const { return static_cast<DPanFx*> (effect); }
    /** After any write of "X", "Y" or "Z", changed or not (any thread, no lock): the engine
        places the source at their values at its next block. */
    void onPositionWritten();
    ParamDisp* getDisplay (Sv7Disp kind);
    /** Change callback of the eight "Slot%d Enable" descriptors: slot 1 stays on. */
    static void onSlotEnableChanged (FxUIParam* descriptor, void* container);

private:
    void fillDescriptors();
    ParamDisp* makeOwnedDisplay (Sv7Disp kind);

    std::vector<std::string> hrtfFolders;
    KvTimedCritSec hrtfPathLock { "hrtfPathLock" };
    char* pendingHrtfPath = nullptr;
    KvTimedCritSec hrtfInfoLock { "hrtfInfoLock" };
    bool metric = false;
    PD_dist* distDisplay = nullptr;
    PD_enum* materialDisplay = nullptr;
    PD_onOff onOffDisplay;
    PD_dB dbDisplay;
    PD_int intDisplay;
    PD_simple secDisplay { "%.1f", "sec" };
    PD_Hz hzDisplay;
    PD_valAsPercent percentDisplay;
    PD_simple valDisplay { "%.3f", "" };
};
