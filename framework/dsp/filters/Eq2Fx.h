#pragma once
// One band of a parametric equaliser: a single second-order section on one channel,
// designed at run time. Small changes ramp the five coefficients over one interpolation
// length (4 ms); type and bypass changes, and moves of more than an octave of frequency,
// half an octave of width or 12 dB of gain, cross-fade from the old filter to the new one
// over the same time instead. While bypassed (and nothing is pending or running) the band
// is disabled: it copies its input and takes no parameter values, so settings changed
// meanwhile arrive together with the next "bypass" value.

#include "BiquadDesign.h"
#include "BiquadKernels.h"
#include "FxParam.h"
#include "InterpFx.h"

#include <cstdint>

class Eq2Fx final : public InterpFx
{
public:
    /** Bypassed, pass-through, until "bypass" receives a value. */
    explicit Eq2Fx (float sampleRate);
    ~Eq2Fx() override = default;

    void update() override;
    bool isEnabled() override;
    void afterReset() override;
    void processInterp (float** in, float** out, uint64_t n) override;
    void processSteady (float** in, float** out, uint64_t n) override;

    /** {sample rate, "freq", "width", "height", 1} from the present values. */
    BiquadDesign getDesign() const;
    /** When both bands would only run their steady filter on the next block (running,
        filtering, nothing pending, changed, ramping or queued) and hold the same
        coefficients, runs them as one stereo section over channels 0 and 1 and returns true;
        otherwise touches nothing and returns false. Same output as two processBlock calls. */
    static bool processSteadyPair (Eq2Fx& left, Eq2Fx& right, float** in, float** out, uint64_t n);
    /** The same, with the section handed to a chain that runs it later together with its
        neighbours (in place only; otherwise at once). */
    static bool processSteadyPair (Eq2Fx& left, Eq2Fx& right, float** in, float** out, uint64_t n,
                                   BiquadStereoChain& chain);
    /** When the band would only run its steady filter on the next block, hands its section to
        the chain on one lane of the pair io (in place; BiquadStereoChain::addLane) and returns
        true; otherwise touches nothing and returns false. */
    static bool processSteadyLane (Eq2Fx& band, float** io, uint64_t n, int lane, bool midSide,
                                   BiquadStereoChain& chain);

    /** Whether a move from current to target is large enough to cross-fade: frequency ratio
        above 2, widths more than 0.5 apart, gains more than 12 dB apart (a NaN anywhere
        counts as large). Not checked when either frequency is 0. */
    static bool needsCrossfade (const BiquadDesign& current, const BiquadDesign& target);

    /** The set in use (during a ramp: the latest ramped set). */
    const BiquadCoeffs& getCurrentCoeffs() const { return currentCoeffs; }
    const BiquadDesign& getCurrentDesign() const { return currentDesign; }
    int getCurrentType() const { return currentType; }
    bool isBypassed() const { return currentBypassed; }
    /** Whether the running (or last) change is a cross-fade rather than a ramp. */
    bool isCrossfading() const { return crossfading; }

    FxParam type;   // BiquadType, rounded, 0..11
    FxParam freq;   // Hz
    FxParam width;  // octaves, Q or slope by type
    FxParam height; // gain, dB
    FxParam bypass; // anything but 0 bypasses

    static void onTypeChanged (Fx* owner, FxParam* record);
    static void onShapeChanged (Fx* owner, FxParam* record);
    static void onBypassChanged (Fx* owner, FxParam* record);
    static void startRamp (Fx* owner);
    static void finishRamp (Fx* owner);
    static void startCrossfade (Fx* owner);
    static void finishCrossfade (Fx* owner);

private:
    bool isSteady() const;

    BiquadDesign currentDesign;
    int32_t currentType = EqParametric;
    bool currentBypassed = true;
    BiquadDesign targetDesign;
    int32_t targetType = EqParametric;
    bool targetBypassed = true;
    BiquadCoeffs targetCoeffs = biquadPassThrough;
    BiquadCoeffs currentCoeffs = biquadPassThrough;
    BiquadCoeffs secondCoeffs = biquadPassThrough; // cross-fade: the new set; ramp: increments
    double state[2] = {};
    double secondState[2] = {};
    float fadePosition = 0.0f;
    float fadeIncrement = 0.0f;
    bool typeChanged = false;
    bool shapeChanged = false;
    bool bypassChanged = false;
    bool crossfading = false;
};
