#pragma once
// The panner's whole DSP graph. A mono or stereo input becomes a stereo output:
//  - three direct virtual sources ("mono", "L", "R") render the input at the source position,
//    as one source (mono input or a narrow width) or as a left/right pair spread around it;
//  - six reflection sources render first-order image sources of the six walls;
//  - a late reverb is fed with the mono sum through a distance-dependent send;
//  - a crosstalk canceller turns the binaural signal into loudspeaker feeds when asked;
//  - output gain, a two-channel peak meter and a cross-faded bypass.
// Every switch (bypass, reflections, reverb, output configuration) cross-fades over 4 ms in two
// phases queued behind any running fade. Source positions, the sequencer and the reverb send
// are updated once per control block of rate / 50 samples.
//
// The engine is also the HRTF worker: a thread that takes the wanted set's name from the
// container every 20 ms, builds or reads and resamples the set, and leaves it for the audio
// thread, which swaps it in at the start of a block and gives it to the sources. The audio
// thread takes only the hand-over lock (for a pointer exchange) and frees nothing: a replaced
// set goes back to the worker, which deletes it. A load gives up when the engine is destroyed,
// which always joins the worker; nothing thrown in a load leaves the worker (it is a failed
// load). A host rendering offline may wait between blocks for a set on its way.

#include "AutoPan.h"
#include "CrosstalkCanceller.h"
#include "DistanceGain.h"
#include "FxParam.h"
#include "GainRamp.h"
#include "HrtfSet.h"
#include "InterpFx.h"
#include "KvThread.h"
#include "KvTimedCritSec.h"
#include "KvfxContext.h"
#include "LargeHall.h"
#include "LevelMeters.h"
#include "VirtualSourceFx.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

/** The outcome of one HRTF load, published for the editor side. */
struct HrtfLoadResult
{
    bool failed = false;
    std::string name;    // as requested
    std::string message; // empty on success
    std::string reason;  // what the reader said of a set it could not read (no line end), else empty
};

/** What the worker needs of its container: the pending set name and the HRTF folders. */
class DPanHrtfSource
{
public:
    virtual ~DPanHrtfSource() = default;
    /** The pending name (owned by the caller, freed with kvFree), or null. */
    virtual char* takePendingHrtfPath() = 0;
    /** Whether a name waits for the worker. */
    virtual bool hasPendingHrtfPath() = 0;
    virtual const std::vector<std::string>& getHrtfFolders() const = 0;
};

class DPanFx : public InterpFx, public KvThread
{
public:
    enum Param
    {
        pX = 0, pY, pZ, pDirectEnable, pReflectEnable, pReverbEnable, pDirectGain, pReflectGain, pDirectRolloff,
        pReflectRolloff, pReverbRolloff, pWallDist0, pDirectFiltLen = pWallDist0 + 6, pReflectFiltLen, pOutputConfig,
        pDopplerEnable, pBypass, pGain, pWidth, pNhmEnable, pSeqEnable, pSpherical, pSync, pLfoRate, pBeatMul, pBeatMod,
        pSeqDir, pNumSlots, pInterpShape, pShapeWarp, pMuteFlyback, pSlotEnable0, pSlotX0 = pSlotEnable0 + 8,
        pSlotY0 = pSlotX0 + 8, pSlotZ0 = pSlotY0 + 8, numParams = pSlotZ0 + 8
    };
    static constexpr int numReflections = 6;
    static constexpr int numSources = 3 + numReflections;

    DPanFx (float rate, int numIn, int numOut, DPanHrtfSource* container);
    ~DPanFx() override;

    FxParam* param (int id) { return &params[id]; }
    VirtualSourceFx* getSource (int i) const { return sources[i]; }
    VirtualSourceFx* getReflection (int wall) const { return sources[3 + wall]; }
    LargeHall* getHall() const { return hall; }
    CrosstalkCanceller* getCanceller() const { return crosstalk; }
    AutoPan& getSequencer() { return autoPan; }
    const HrtfSet* getHrtf() const { return hrtf; }
    int getBlockLength() const { return blockLength; }

    // Audio thread.
    void setPlayPosition (const KvfxPlayPosition& transport);
    void pollHrtfUpdate();
    void update() override;
    void onControlBlock() override { advanceControlBlock(); }
    void advanceControlBlock();
    void resetState() override;
    void onInterpLengthChanged (uint64_t length) override;
    void processInterp (float** in, float** out, uint64_t n) override;
    void processSteady (float** in, float** out, uint64_t n) override;

    // Other threads.
    /** Places the source at "X", "Y", "Z" at the start of the next block, as a change of one of
        them does (a jump when not streaming), also when none of them changed. */
    void requestPlacement();
    /** Per channel 20 log10 (peak since the last read), -144 for silence; false when nothing
        was processed since the last read. */
    bool getMeterLevelsDb (float& left, float& right);
    HrtfLoadResult* takeHrtfLoadResult();
    void getSourcePosition (float& x, float& y, float& z) const;
    /** The sequencer's current slot as the audio thread last computed it. */
    int getCurrentSlot() const { return currentSlot.load (std::memory_order_relaxed); }

    /** For a host that renders offline, between blocks on the audio thread: waits up to
        timeoutMs until no set is on its way (no name pending, none loading, none that the next
        block could not take), so that the next block plays the newest set. True when nothing
        is on its way; false on a time-out, after which it does not wait again until the load
        then running has ended (its set arrives as in real time). */
    bool waitForHrtfLoad (int timeoutMs);

    // The worker.
    void run() override;
    /** The set for a name; null with getLastError() on failure. Gives up (null, "HRTF load
        cancelled: ...") when a stop is requested while a set is resampled. */
    HrtfSet* loadHrtf (const char* name);
    const std::string& getLastError() const { return lastError; }

    // Switch states and ramps, for the tests.
    bool isActive() const { return active != 0; }
    bool isReflectOn() const { return reflectOn; }
    bool isReverbOn() const { return reverbOn; }
    bool isCrosstalkOn() const { return xtalkOn; }
    const DistanceGain& getReverbSend() const { return reverbSendGain; }

    void setSourcePositions (float x, float y, float z);

private:
    struct Transport
    {
        int64_t samplePos = 0;
        double seconds = 0.0, beats = 0.0, tempo = 120.0, sampleRate = 48000.0;
        uint8_t isPlaying = 1, isReset = 1;
        int64_t lastPos = 0;
    };

    DPanHrtfSource* container;
    Transport transport;
    int32_t samplesSinceUpdate = 0;
    AutoPan autoPan;
    VirtualSourceFx* sources[numSources] = {};
    LargeHall* hall = nullptr;
    HrtfSet* hrtf = nullptr;
    PeakTracker meter {};
    GainRamp outputGainRamp {}, flybackRamp {};
    DistanceGain reverbSendGain {};
    CrosstalkCanceller* crosstalk = nullptr;
    GainRamp dryRamp {}, wetInRamp {}, wetOutRamp {}, reflInRamp {}, reflOutRamp {}, reverbInRamp {}, reverbOutRamp {},
        xtalkInRamp {}, xtalkOutRamp {}, plainOutRamp {};
    int32_t active = 1;
    bool reflectOn = false, reverbOn = false, xtalkOn = false;
    float* buffers = nullptr; // eight blocks: mono, send, A (2), B (2), left, right
    float *monoBuf = nullptr, *sendBuf = nullptr, *bufA[2] = {}, *bufB[2] = {}, *leftBuf = nullptr, *rightBuf = nullptr;
    FxParam params[numParams];

    // Placement.
    std::atomic<float> position[3];
    float target[3] = {};
    double smoother[3][2] = {};
    double smoothB0 = 0.0, smoothB1 = 0.0, smoothA1 = 0.0;
    std::atomic<int32_t> placementRequested { 0 };

    // HRTF hand-over.
    KvTimedCritSec updateHrtfLock { "updateHrtfLock" };
    HrtfSet* newHrtf = nullptr;
    HrtfSet* retiredHrtf = nullptr;
    KvTimedCritSec updateHrtfInfoLock { "updateHrtfInfoLock" };
    HrtfLoadResult* loadResult = nullptr;
    std::string lastError;
    std::string lastReason; // the reader's words when a file of the set could not be read
    // Raised by the worker before it takes a name and lowered once the outcome is published.
    std::atomic<bool> loadingHrtf { false };
    std::atomic<int64_t> hrtfLoadsDone { 0 };
    int64_t offlineWaitGaveUpAt = -1; // audio thread: hrtfLoadsDone when a wait timed out

    // Output meter, handed from the audio thread to the editor's read-and-clear.
    std::atomic<float> meterPeak[2] {};
    std::atomic<int64_t> meterCount { 0 };
    // The sequencer belongs to the audio thread; the editor sees only its current slot.
    std::atomic<int32_t> currentSlot { 0 };

    int32_t blockLength = 0;
    int32_t numInputs = 2;
    int32_t engineRate = 48000;

    bool streaming() const { return shouldDeferCallbacks(); }
    /** Queues the begin and commit steps of a section (reflections, reverb) switching on or off. */
    void deferSwitch (bool on, InterpCallback beginOn, InterpCallback commitOn, InterpCallback beginOff,
                      InterpCallback commitOff);
    /** Starts a section's switch: on, its input ramp fades in behind an open output ramp; off,
        its output ramp fades out behind an open input ramp. */
    void beginSectionFade (GainRamp& inRamp, GainRamp& outRamp, bool on);
    void setSourcePosition (VirtualSourceFx* s, float x, float y, float z, float extra);
    void forward (const char* name, float value, int first, int count);
    void readInputs (float** in, uint64_t n);
    void meterOutput (float** out, uint64_t n);
    void deleteRetired();
    /** Loads one requested name and publishes the outcome; lets no exception out. */
    void serviceHrtfRequest (const char* name);
    void publishHrtfResult (HrtfLoadResult* result);
    bool isHrtfOnItsWay();

    static DPanFx* self (Fx* fx) { return static_cast<DPanFx*> (fx); }
    static void onPositionChanged (Fx*, FxParam*);
    static void onDirectWidthChanged (Fx*, FxParam*);
    static void onReflectEnableChanged (Fx*, FxParam*);
    static void onReverbEnableChanged (Fx*, FxParam*);
    static void onDirectGainChanged (Fx*, FxParam*);
    static void onReflectGainChanged (Fx*, FxParam*);
    static void onDirectRolloffChanged (Fx*, FxParam*);
    static void onReflectRolloffChanged (Fx*, FxParam*);
    static void onReverbRolloffChanged (Fx*, FxParam*);
    static void onDirectFiltLenChanged (Fx*, FxParam*);
    static void onReflectFiltLenChanged (Fx*, FxParam*);
    static void onOutputConfigChanged (Fx*, FxParam*);
    static void onDopplerEnableChanged (Fx*, FxParam*);
    static void onNhmEnableChanged (Fx*, FxParam*);
    static void onBypassChanged (Fx*, FxParam*);
    static void onGainChanged (Fx*, FxParam*);
    static void onSeqEnableChanged (Fx*, FxParam*);
    static void onSequencerChanged (Fx*, FxParam*);
    static void onSlotChanged (Fx*, FxParam*);

    static void beginBypassSwitch (Fx*);
    static void commitBypassSwitch (Fx*);
    static void beginReflectOn (Fx*);
    static void commitReflectOn (Fx*);
    static void beginReflectOff (Fx*);
    static void commitReflectOff (Fx*);
    static void beginReverbOn (Fx*);
    static void commitReverbOn (Fx*);
    static void beginReverbOff (Fx*);
    static void commitReverbOff (Fx*);
    static void beginCrosstalkOff (Fx*);
    static void commitCrosstalkOff (Fx*);
    static void configureCrosstalk (Fx*);
    static void beginCrosstalkOn (Fx*);
    static void commitCrosstalkOn (Fx*);
};
