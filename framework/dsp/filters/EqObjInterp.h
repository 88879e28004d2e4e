#pragma once
// One biquad section for one or more channels whose design can change while audio runs,
// without clicks. A small change (same type, frequency within an octave, width within half
// an octave, gain within 12 dB) ramps the five coefficients linearly over the interpolation
// length; a large one (another type, or switching to bypass) runs the old and the new
// filter side by side and cross-fades their outputs over the same length. A change that
// arrives while such a glide runs waits and is taken when it ends.
//
// EqObjInterpCascade drives several equal sections with one design (the first from the
// inputs to the outputs, the others in place), e.g. a sixth-order filter from three biquads.
//
// Arithmetic is double precision (the kernels of BiquadKernels.h). Memory comes from the
// allocation hooks; processing never allocates. Audio thread only.

#include "BiquadDesign.h"

#include <cstdint>

struct EqObjInterp
{
    static constexpr int maxChannels = 8;

    enum Mode : int32_t
    {
        bypassRequested = 0x1,
        bypassInEffect = 0x2,
        crossfading = 0x4 // the running glide is a cross-fade; clear: a coefficient ramp
    };

    bool pendingDesignFlag;
    BiquadDesign pendingDesign;
    bool pendingTypeFlag;
    int32_t pendingType;
    bool pendingBypassFlag;
    int32_t pendingBypass;
    int32_t mode;
    int32_t currentType;
    int32_t targetType;
    int32_t channels;
    BiquadDesign currentDesign;
    BiquadDesign targetDesign;
    BiquadCoeffs current;
    BiquadCoeffs target;      // during a coefficient ramp: the per-sample increments
    BiquadCoeffs savedTarget; // the coefficients a coefficient ramp ends on
    double* stateA[maxChannels]; // the current filter, two doubles per channel
    double* stateB[maxChannels]; // the new filter of a cross-fade
    float xfadePos;
    float xfadeStep;
    uint64_t interpLength;
    uint64_t remaining; // 0: no glide; interpLength: set up, not processed yet

    /** Zero coefficients and designs (silent until designed), both types `type`, interpolation
        length 0; channels limited to 0..maxChannels. false when the states could not be
        obtained (the section then has no channels). Use on a record holding no states. */
    bool init (int channels, int32_t type);
    /** Frees the states. */
    void freeStates();

    /** A glide has been processed part of the way. */
    bool isGliding() const { return remaining != 0 && remaining != interpLength; }

    /** The core change: designs (or, with bypass requested, passes through) and glides there
        over the interpolation length when withRamp and that length is not 0; otherwise
        applies at once, keeping the filter state. */
    void setTarget (const BiquadDesign& design, int32_t type, bool withRamp);
    /** Waits as a pending value while a glide runs with withRamp; otherwise takes effect. */
    void setBypass (bool on, bool withRamp);
    /** Takes the pending design, type and bypass, in this order. */
    void commitPending (bool withRamp);
    /** Ends a cross-fade: the new filter becomes the current one. */
    void completeRamp();
    /** Finishes a glide at once, applies the pending values without ramp, clears both states. */
    void reset();

    /** Runs the channels over n samples (in place allowed); true while a glide still runs. */
    bool process (const float* const* in, float* const* out, uint64_t n);

    /** The type and design the section ends on once its glide is over. */
    int32_t settledType() const { return remaining != 0 ? targetType : currentType; }
    const BiquadDesign& settledDesign() const { return remaining != 0 ? targetDesign : currentDesign; }

private:
    bool isBigChange (const BiquadDesign& design, int32_t type) const;
    void endCoefficientRamp();
};

struct EqObjInterpCascade
{
    int32_t numSections;
    EqObjInterp* sections; // owned, numSections records

    /** sections sections (at least 1) of type 5, for channels channels (0 allowed: processing
        then does nothing); null when no memory was obtained. */
    static EqObjInterpCascade* create (int channels, int sections = 3);
    static void destroy (EqObjInterpCascade* cascade);

    /** Every section: a pending value while its glide runs with withRamp, else setTarget. */
    void setDesign (const BiquadDesign& design, bool withRamp);
    void setType (int32_t type, bool withRamp);
    void setBypass (bool on, bool withRamp);
    void setInterpLength (uint64_t samples);
    void reset();

    /** Section 1 from in to out, the others in place on out. */
    void process (const float* const* in, float* const* out, uint64_t n);

    int getNumChannels() const { return numSections > 0 ? sections[0].channels : 0; }
    bool isGliding() const;
};
