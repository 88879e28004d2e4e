#pragma once
// A multichannel cascade of up to five precomputed sections that changes filters without
// clicks: the new cascade first runs silently beside the old one for one interpolation
// length (so its states settle on the signal), then the output cross-fades from the old
// filter to the new one, then the two banks swap roles. A change thus takes two
// interpolation lengths (1024 samples by default); parameter values wait meanwhile.
//
// Subclasses choose cascades (setDesignedCascade); "bypass" switches between that cascade
// and the identity cascade the same way.

#include "FxParam.h"
#include "InterpFx.h"

#include <cstdint>

struct BiquadBank;
struct BiquadCascade;
struct GainRamp;

class BiquadFx : public InterpFx
{
public:
    static constexpr int maxSections = 5;
    /** Control-block length, default interpolation length and scratch length. */
    static constexpr uint64_t blockLength = 512;

    /** Starts bypassed: the first block installs the identity cascade at once. */
    BiquadFx (float sampleRate, int channels, const char* name);
    ~BiquadFx() override;

    void update() override;
    void afterReset() override;
    void onInterpLengthChanged (uint64_t samples) override;
    void processInterp (float** in, float** out, uint64_t n) override;
    void processSteady (float** in, float** out, uint64_t n) override;

    /** The subclass's choice; becomes the pending cascade unless "bypass" is on. */
    void setDesignedCascade (const BiquadCascade* cascade);
    /** Requests a change cycle to cascade (null is ignored). */
    void setPendingCascade (const BiquadCascade* cascade);
    /** When two mono filters would only run their steady cascade on the next block (running,
        filtering, nothing pending, changing, ramping or queued) and hold the same cascade, runs
        them over channels 0 and 1 of in and out together, bit for bit what a processBlock call
        on each gives, and returns true; otherwise touches nothing and returns false. */
    static bool processSteadyPair (BiquadFx& left, BiquadFx& right, float** in, float** out, uint64_t n);

    /** True when the cascade in use is the identity cascade. */
    bool isBypassed() const { return bypassed; }

    const BiquadCascade* getDesignedCascade() const { return designedCascade; }
    /** The cascade the output follows once a running change has completed. */
    const BiquadCascade* getCurrentCascade() const { return currentCascade; }
    bool isChangePending() const { return changePending; }

    /** Any value but 0 (NaN included) passes the signal through. */
    FxParam bypass;

    static void onBypassChanged (Fx* owner, FxParam* record);
    static void loadStep (Fx* owner);
    static void fadeStep (Fx* owner);
    static void swapStep (Fx* owner);

private:
    bool hasMemory() const;
    bool isSteady() const;

    BiquadBank* currentBank = nullptr;
    BiquadBank* spareBank = nullptr;
    GainRamp* oldGain = nullptr;
    GainRamp* newGain = nullptr;
    float* scratch[maxChannels] = {};
    const BiquadCascade* pendingCascade = nullptr;
    const BiquadCascade* designedCascade = nullptr;
    const BiquadCascade* currentCascade = nullptr; // loaded in currentBank
    const BiquadCascade* spareCascade = nullptr;   // loaded in spareBank
    bool changePending = false;
    bool bypassed = false;
};
