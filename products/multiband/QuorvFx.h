#pragma once
// The six-band engine, the whole DSP graph of Quorvex 7: input gain and meters, a crossover
// of allpass-complementary splits into up to six bands, a key signal per band (the band
// itself, the whole input, the input through the side-chain EQ, or the same three from the
// external side-chain), one dynamics container per band, the band sum, output gain, an
// optional output limiter, output meters, a side-chain monitor, a spectrum tap and learn
// statistics.
//
// Every change that would click (bypass, monitor, limiter, band count, crossover frequency,
// slope) runs old and new paths side by side under linear gain ramps of one interpolation
// length (10 ms) and is committed when the ramp has ended. Band changes are prepared on a
// second pair of splitters, which then take the place of the ones heard.
//
// Inputs of a processing call: n main channels (1 or 2), then s side-chain channels (0..2).
// Blocks are cut into control blocks of at most 256 samples. Memory comes from the
// allocation hooks; processing never allocates and takes only the spectrum tap's lock.
// Meters, trackers and learn values are read from the editor side without a lock (relaxed
// atomics); the spectrum calls and onSideChainChanged belong to the message thread.

#include "FxParam.h"
#include "InterpFx.h"
#include "LevelMeters.h"
#include "Spect.h"

#include <atomic>
#include <cstdint>

class QxdFx;
struct BandSplitter;
struct Deglitch;
struct EqObjInterpCascade;
struct GainRamp;
struct MultiChannelDelay;
struct OutputLimiter;

class QuorvFx : public InterpFx
{
public:
    static constexpr int numBands = 6;
    static constexpr int maxChannels = 2;
    static constexpr uint64_t blockLength = 256;

    enum KeySource : int32_t
    {
        keyInt = 0,
        keyIntWide = 1,
        keyIntEq = 2,
        keyExt = 3,
        keyExtWide = 4,
        keyExtEq = 5
    };

    enum SpectTap : int32_t
    {
        tapInput = 0,
        tapOutput = 1,
        tapSideChain = 2
    };

    QuorvFx (float sampleRate, int channels);
    ~QuorvFx() override;

    void setBypassLatency (int samples) override;
    void resetState() override;
    void onSideChainChanged() override;
    void onInterpLengthChanged (uint64_t samples) override;
    void processInterp (float** in, float** out, uint64_t n) override;
    void processSteady (float** in, float** out, uint64_t n) override;

    /** Bands whose Enable is not Off; the crossover serves the first that many bands. */
    int activeBandCount() const;
    QxdFx* getBand (int b) const { return bands[b]; }
    bool hasMemory() const { return memoryOk; }

    // Readouts for the container (message thread, under the container's lock).
    bool readInputPeak (float& leftDb, float& rightDb);
    bool readInputRms (float& leftDb, float& rightDb);
    bool readOutputPeak (float& leftDb, float& rightDb);
    bool readOutputRms (float& leftDb, float& rightDb);
    /** Overall peak, channel peaks and smallest gain (dB, floor -144) since the last read. */
    bool readLimiterReduction (float& peakDb, float& chan0Db, float& chan1Db, float& minGainDb);
    /** Switching on from off first clears the statistics. */
    void setLearning (bool on);
    bool isLearning() const { return learning.load (std::memory_order_relaxed); }
    /** Peak and RMS (dB, floor -200) of each band's key since learning began; false when
        nothing new was accumulated since the last read. */
    bool readLearnLevels (float* peakDb, float* rmsDb);
    void setSpectTap (int tap);
    int getSpectTap() const { return spectTap.load (std::memory_order_relaxed); }
    void setSpectEnable (bool on);
    void setSpectParams (const SpectParams& params);
    bool readSpect (SpectKey key, float* const* spectra);
    Spect& getSpect() { return spect; }

    // State, for tests and the container.
    bool isProcessing() const { return enabled; }
    bool isMonitorActive() const { return monitorActive; }
    bool isLimiterOn() const { return limiterOn; }
    int getMonitoredBand() const { return monitoredBand; }
    int getKeyChannels() const { return keyChannels; }
    bool needsExtKeySplit() const { return needExtKeySplit; }
    bool needsIntScEq() const { return needIntScEq; }
    bool needsExtScEq() const { return needExtScEq; }
    const BandSplitter* getMainSplitter() const { return mainSplitter; }
    const BandSplitter* getKeySplitter() const { return keySplitter; }
    const EqObjInterpCascade* getIntScEq() const { return intScEq; }
    const EqObjInterpCascade* getExtScEq() const { return extScEq; }
    const OutputLimiter* getLimiter() const { return limiter; }
    uint64_t getBypassDelay() const;

    FxParam bandHi[numBands];
    FxParam bandEnable[numBands];
    FxParam bandSC[numBands];
    FxParam qxdBypass;
    FxParam qxdIn;
    FxParam qxdOut;
    FxParam qxdLookahead;
    FxParam qxdXover;
    FxParam qxdMode;
    FxParam qxdScMonEnable;
    FxParam qxdScMon;
    FxParam scEqType;
    FxParam scEqFreq;
    FxParam scEqWidth;
    FxParam limiterParam;
    FxParam limiterCeil;

    // Parameter callbacks and switch phases.
    static void onBandHiChanged (Fx* owner, FxParam* record);
    static void onBandEnableChanged (Fx* owner, FxParam* record);
    static void onKeySourceChanged (Fx* owner, FxParam* record);
    static void onBypassChanged (Fx* owner, FxParam* record);
    static void onInputGainChanged (Fx* owner, FxParam* record);
    static void onOutputGainChanged (Fx* owner, FxParam* record);
    static void onLookaheadChanged (Fx* owner, FxParam* record);
    static void onSlopeChanged (Fx* owner, FxParam* record);
    static void onModeChanged (Fx* owner, FxParam* record);
    static void onScMonitorChanged (Fx* owner, FxParam* record);
    static void designScEq (Fx* owner, FxParam* record);
    static void onLimiterChanged (Fx* owner, FxParam* record);
    static void onLimiterCeilingChanged (Fx* owner, FxParam* record);
    static void beginBypassSwitch (Fx* owner);
    static void commitBypassSwitch (Fx* owner);
    static void beginLimiterSwitch (Fx* owner);
    static void commitLimiterSwitch (Fx* owner);
    static void applyCrossoverChanges (Fx* owner);
    static void swapSplitters (Fx* owner);

    void scheduleBandChange();
    void resetSplitterRamps();

private:
    using BandBuffers = float* [numBands][maxChannels];

    void updateKeyNeeds();
    void formExternalKey (float* const* in);
    /** Points key at the n channels of band b's key source. */
    void selectKeySignal (int b, float** key, bool steady) const;
    void accumulateLearnStats (const float* const* key, int b, uint64_t n);
    void designScEqInto (EqObjInterpCascade* eq, bool withRamp);
    void runBands (uint64_t n, bool addToSum, bool steady);
    void tapSpect (int tap, const float* const* chans, uint64_t n);
    bool ramped() const { return shouldDeferCallbacks(); }
    static void fade (GainRamp* ramp, float from, float to, bool ramped);
    bool readMeter (PeakMeter& meter, float& leftDb, float& rightDb);
    bool readMeter (RmsMeter& meter, float& leftDb, float& rightDb);

    bool memoryOk = false;
    bool enabled = false;
    bool monitorActive = false;
    bool needExtKeySplit = false;
    bool needIntScEq = false;
    bool needExtScEq = false;
    bool limiterOn = false;
    bool limiterFadeBefore = false;
    bool bandChangeScheduled = false;
    bool crossoverChanged[numBands - 1] = {};
    bool bandCountChanged = false;
    bool slopeChanged = false;

    int32_t channels;
    int32_t keyChannels = 0;

    BandSplitter* mainSplitter = nullptr;
    BandSplitter* nextMainSplitter = nullptr;
    BandSplitter* keySplitter = nullptr;
    BandSplitter* nextKeySplitter = nullptr;
    EqObjInterpCascade* intScEq = nullptr;
    EqObjInterpCascade* extScEq = nullptr;
    QxdFx* bands[numBands] = {};

    PeakMeter inputPeak {};
    RmsMeter inputRms {};
    PeakMeter outputPeak {};
    RmsMeter outputRms {};
    bool metersOk = false;

    GainRamp* dryRamp = nullptr;
    GainRamp* wetRamp = nullptr;
    GainRamp* monitorRamp = nullptr;
    GainRamp* inputGain = nullptr;
    GainRamp* outputGain = nullptr;
    GainRamp* limiterDry = nullptr;
    GainRamp* limiterWet = nullptr;
    GainRamp* oldMainRamps[numBands] = {};
    GainRamp* newMainRamps[numBands] = {};
    GainRamp* oldKeyRamps[numBands] = {};
    GainRamp* newKeyRamps[numBands] = {};

    MultiChannelDelay* bypassDelay = nullptr;
    Deglitch* deglitch = nullptr;
    OutputLimiter* limiter = nullptr;

    Spect spect;
    std::atomic<int32_t> spectTap { tapInput };

    float* silence = nullptr;
    float* bandOut[maxChannels] = {};
    float* sum[maxChannels] = {};
    float* input[maxChannels] = {};
    float* limDry[maxChannels] = {};
    float* intEqOut[maxChannels] = {};
    float* extEqOut[maxChannels] = {};
    BandBuffers scratchBands = {};
    BandBuffers mainBands = {};
    BandBuffers nextBands = {};
    BandBuffers keyBands = {};
    float* extKey[maxChannels] = {}; // the external key of the current block (or silence)

    int32_t monitoredBand = 0;

    std::atomic<bool> learning { false };
    std::atomic<float> learnPeak[numBands] = {};
    std::atomic<double> learnSum[numBands] = {};
    std::atomic<uint64_t> learnCount { 0 };
    std::atomic<uint64_t> learnCountAtRead { 0 };
};
