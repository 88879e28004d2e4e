#pragma once
// One spatialised sound source: a mono signal rendered at a direction and distance and added
// to a stereo (left, right) pair. Per block: distance gain, wall-material filter, propagation
// delay (doppler or plain), binaural synthesis (interaural delay and head-related filters),
// near-head filter per ear. Every change is click-free: the distance gain, the propagation
// delay and the near-head filters ramp over the engine's control block (setControlRampLength),
// the filters, the material and the switch fades over the 4 ms interpolation length.
//
// Distances are in feet; the speed of sound is 1129 feet per second. Processing allocates
// nothing; blocks are at most 1024 samples (the control block).

#include "BiquadBank.h"
#include "BinSynth.h"
#include "DopplerDelay.h"
#include "FxParam.h"
#include "GainRamp.h"
#include "HrtfSet.h"
#include "InterpFx.h"
#include "NhmFilter.h"

#include <cstdint>

class VirtualSourceFx : public InterpFx
{
public:
    static constexpr int blockSize = 1024;
    static constexpr float speedOfSound = 1129.0f;
    static constexpr float feetPerMetre = 3.280839895f;

    VirtualSourceFx (const char* name, float sampleRate, HrtfSet* hrtfSet, float maxDistance, bool enableDefault);
    ~VirtualSourceFx() override;

    /** Switches to another set (audio thread); cross-faded while the source is streaming. */
    void SetHrtf (HrtfSet* set, bool interpFlag);
    /** Ramp length of the distance gain, the doppler glide and the near-head filters. */
    void setControlRampLength (uint64_t n);
    const char* getName() const { return sourceName; }

    void resetState() override;
    void onInterpLengthChanged (uint64_t n) override;
    void processInterp (float** in, float** out, uint64_t n) override;
    void processSteady (float** in, float** out, uint64_t n) override;

    bool isSwitchedOn() const { return enabled; }
    int32_t getMaxDelay() const { return maxDelay; }
    const BinSynth& getBinSynth() const { return binSynth; }
    const DopplerDelay& getDelay() const { return delay; }
    const GainRamp& getDistGain() const { return distGain; }
    const BiquadBank& getMaterialFilter() const { return materialFilter; }
    const NhmFilter& getNhm (bool right) const { return right ? nhmRight : nhmLeft; }

    FxParam azim, elev, dist, distNoDopp, doppEnable, enable, material, distSlopeDb, distGainDb, filterLen, nhmEnable;

private:
    char* sourceName;
    GainRamp distGain {};
    BiquadBank materialFilter {};
    DopplerDelay delay {};
    BinSynth binSynth {};
    NhmFilter nhmLeft {}, nhmRight {};
    HrtfSet* hrtfSet;
    GainRamp inFade {}, outFade {};
    bool enabled = false;
    int32_t maxDelay;
    float* work; // mono, left, right: blockSize floats each

    bool interpolating() const { return shouldDeferCallbacks(); }
    void updateDistanceGain();
    void updateDistance();
    void updatePlainDelay();
    void updateDelayMode();
    void updateDirection();
    void updateNearHead();
    void updateMaterial();
    void render (const float* in, float* left, float* right, uint64_t n, bool fades);

    static void onDirection (Fx*, FxParam*);
    static void onDistance (Fx*, FxParam*);
    static void onPlainDelay (Fx*, FxParam*);
    static void onDelayMode (Fx*, FxParam*);
    static void onEnable (Fx*, FxParam*);
    static void onMaterial (Fx*, FxParam*);
    static void onDistanceGain (Fx*, FxParam*);
    static void onFilterLength (Fx*, FxParam*);
    static void onNearHead (Fx*, FxParam*);
    static void switchOnStart (Fx*);
    static void switchOnMark (Fx*);
    static void switchOffStart (Fx*);
    static void switchOffMark (Fx*);
};
