/*
 * Runs a series of second-order sections over several channels and glides between designs, by
 * stepping the coefficients for small changes and by cross-fading two filters for large ones.
 * setTarget() starts a glide and sets `remaining`; process() counts it down and completeRamp() or
 * endCoefficientRamp() makes the target current. Requests that arrive with a ramp during a glide
 * are stored as pending, and commitPending() takes them up at a later block. `target` holds
 * coefficients, except during a coefficient ramp, when it holds per-sample increments and
 * `savedTarget` keeps the end point.
 */
#include "EqObjInterp.h"

#include "BiquadKernels.h"
#include "KvAlloc.h"
#include "KvLog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
constexpr BiquadCoeffs zeroCoeffs { 0.0, 0.0, 0.0, 0.0, 0.0 };
constexpr BiquadDesign zeroDesign { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };

// Limits of a change that is still ramped coefficient by coefficient.
constexpr float maxRampFreqRatio = 2.0f;
constexpr float maxRampWidthOctaves = 0.5f;
constexpr float maxRampGainDb = 12.0f;
} // namespace

// Wipes the whole object first, so it must not be called on a section that still owns its state
// arrays: their pointers would be lost. The zero coefficients give silence until a target is set,
// and `interpLength` starts at 0, which makes changes immediate. On failure nothing stays
// allocated and `channels` is 0.
bool EqObjInterp::init (int numChannels, int32_t type)
{
    std::memset (static_cast<void*> (this), 0, sizeof (EqObjInterp));
    currentType = targetType = type;
    current = target = savedTarget = zeroCoeffs;
    currentDesign = targetDesign = pendingDesign = zeroDesign;
    channels = std::clamp (numChannels, 0, maxChannels);

    bool ok = true;
    for (int ch = 0; ch < channels; ++ch)
    {
        stateA[ch] = kvAllocArray<double> (2);
        stateB[ch] = kvAllocArray<double> (2);
        ok = ok && stateA[ch] != nullptr && stateB[ch] != nullptr;
    }
    if (! ok)
    {
        freeStates();
        channels = 0;
    }
    return ok;
}

void EqObjInterp::freeStates()
{
    for (int ch = 0; ch < maxChannels; ++ch)
    {
        kvFree (stateA[ch]);
        kvFree (stateB[ch]);
        stateA[ch] = stateB[ch] = nullptr;
    }
}

bool EqObjInterp::isBigChange (const BiquadDesign& d, int32_t type) const
{
    if (type != currentType)
        return true;
    // setBypass() raises this bit before asking, so going into bypass cross-fades. Leaving clears
    // it first, and then type and design decide.
    if ((mode & bypassRequested) != 0)
        return true;

    const BiquadDesign& c = currentDesign;
    // A frequency of 0 marks a section that has had no design yet; there is nothing to compare
    // with, and the ratio would divide by zero.
    if (c.freq == 0.0f || d.freq == 0.0f)
        return false;
    const float ratio = std::max (c.freq / d.freq, d.freq / c.freq);
    return ratio > maxRampFreqRatio || std::abs (c.width - d.width) > maxRampWidthOctaves
           || std::abs (c.gainDb - d.gainDb) > maxRampGainDb;
}

void EqObjInterp::setTarget (const BiquadDesign& design, int32_t type, bool withRamp)
{
    if (isGliding() && logGetLevel() > 3)
        logDebug ("EqObjInterp", "unexpected interpCount %d", (int) remaining);

    const bool big = isBigChange (design, type);
    targetType = type;
    targetDesign = design;
    // Under bypass the type and design are still recorded, so that leaving it can design the
    // filter from them.
    target = (mode & bypassRequested) != 0 ? biquadPassThrough : designBiquad (type, design);

    if (withRamp && interpLength != 0)
    {
        remaining = interpLength;
        if (big)
        {
            mode |= crossfading;
            xfadePos = 0.0f;
            xfadeStep = 1.0f / (float) interpLength;
            for (int ch = 0; ch < channels; ++ch)
                stateB[ch][0] = stateB[ch][1] = 0.0;
        }
        else
        {
            mode &= ~crossfading;
            // The end point is saved because `target` now turns into increments: b0 going from 1.0
            // to 1.5 over 200 samples gets 0.0025 per sample.
            savedTarget = target;
            const double inv = 1.0 / (double) interpLength;
            target = { (savedTarget.b0 - current.b0) * inv, (savedTarget.b1 - current.b1) * inv,
                       (savedTarget.b2 - current.b2) * inv, (savedTarget.a1 - current.a1) * inv,
                       (savedTarget.a2 - current.a2) * inv };
        }
        return;
    }

    // At once. A glide under way is dropped: `target` now holds coefficients again, never
    // the increments of a coefficient ramp, and the state of its new filter is abandoned.
    current = target;
    if ((mode & bypassRequested) != 0)
        mode |= bypassInEffect;
    mode &= ~crossfading;
    currentType = targetType = type;
    currentDesign = targetDesign = design;
    remaining = 0;
}

void EqObjInterp::setBypass (bool on, bool withRamp)
{
    // Only the latest request is kept; a newer one overwrites it while the glide lasts.
    if (withRamp && isGliding())
    {
        pendingBypass = on ? 1 : 0;
        pendingBypassFlag = true;
        return;
    }

    if (on)
        mode |= bypassRequested;
    else
        mode &= ~(bypassRequested | bypassInEffect);
    setTarget (settledDesign(), settledType(), withRamp);
}

void EqObjInterp::commitPending (bool withRamp)
{
    if (pendingDesignFlag)
    {
        pendingDesignFlag = false;
        if (! (withRamp && isGliding()))
        {
            const BiquadDesign d = pendingDesign;
            setTarget (d, settledType(), withRamp);
        }
    }
    if (pendingTypeFlag)
    {
        pendingTypeFlag = false;
        if (! (withRamp && isGliding()))
        {
            const BiquadDesign d = settledDesign();
            setTarget (d, pendingType, withRamp);
        }
    }
    if (pendingBypassFlag)
    {
        // Cleared before the call, because setBypass() raises it again if a change committed just
        // above has started a glide.
        pendingBypassFlag = false;
        setBypass (pendingBypass != 0, withRamp);
    }
}

// Ends a cross-fade. The new filter's state comes along with its coefficients, since the old
// filter's state would not fit them.
void EqObjInterp::completeRamp()
{
    current = target;
    for (int ch = 0; ch < channels; ++ch)
    {
        stateA[ch][0] = stateB[ch][0];
        stateA[ch][1] = stateB[ch][1];
    }
    currentType = targetType;
    currentDesign = targetDesign;
    if ((mode & bypassRequested) != 0)
        mode |= bypassInEffect;
    mode &= ~crossfading;
}

void EqObjInterp::endCoefficientRamp()
{
    // Sets the exact end point in place of the summed increments, and turns `target` back into
    // coefficients. `stateA` stays, as the same filter ran throughout.
    current = savedTarget;
    target = savedTarget;
    currentType = targetType;
    currentDesign = targetDesign;
    if ((mode & bypassRequested) != 0)
        mode |= bypassInEffect;
}

// Jumps to the end of a glide, then applies pending requests without a ramp. The states are
// cleared last, because completeRamp() copies `stateB` into `stateA`.
void EqObjInterp::reset()
{
    if (remaining != 0)
    {
        if ((mode & crossfading) != 0)
            completeRamp();
        else
            endCoefficientRamp();
        remaining = 0;
    }
    commitPending (false);
    for (int ch = 0; ch < channels; ++ch)
    {
        stateA[ch][0] = stateA[ch][1] = 0.0;
        stateB[ch][0] = stateB[ch][1] = 0.0;
    }
}

bool EqObjInterp::process (const float* const* in, float* const* out, uint64_t n)
{
    // Pending requests start only at the top of a block. With a glide of 192 samples and blocks of
    // 128, the second block runs 64 gliding and 64 steady samples, and a request made meanwhile
    // begins with the third.
    if (! isGliding())
        commitPending (true);

    float* x[maxChannels] = {};
    float* y[maxChannels] = {};
    for (int ch = 0; ch < channels; ++ch)
    {
        x[ch] = const_cast<float*> (in[ch]);
        y[ch] = out[ch];
    }

    // The kernels advance x and y past what they have done.
    uint64_t left = n;
    while (left > 0)
    {
        if (remaining == 0)
        {
            biquadRunMC (channels, x, y, left, &current, stateA);
            break;
        }

        const uint64_t m = std::min (remaining, left);
        if ((mode & crossfading) != 0)
        {
            xfadePos = biquadCrossfadeMC (channels, x, y, m, &current, stateA, &target, stateB, xfadePos, xfadeStep);
            remaining -= m;
            if (remaining == 0)
                completeRamp();
        }
        else
        {
            biquadRunRampMC (channels, x, y, m, &current, &target, stateA);
            remaining -= m;
            if (remaining == 0)
                endCoefficientRamp();
        }
        left -= m;
    }
    return remaining != 0;
}

//==============================================================================
EqObjInterpCascade* EqObjInterpCascade::create (int channels, int sections)
{
    auto* cascade = static_cast<EqObjInterpCascade*> (kvCalloc (sizeof (EqObjInterpCascade)));
    if (cascade == nullptr)
        return nullptr;

    const int count = std::max (sections, 1);
    cascade->sections = kvAllocArray<EqObjInterp> ((size_t) count);
    if (cascade->sections == nullptr)
    {
        kvFree (cascade);
        return nullptr;
    }
    cascade->numSections = count;

    bool ok = true;
    // init() stands before the && so that it runs for every section even after one has failed:
    // destroy() calls freeStates() on them all and needs their pointers to be set.
    for (int k = 0; k < count; ++k)
        ok = cascade->sections[k].init (channels, EqBandPass) && ok;
    if (! ok)
    {
        destroy (cascade);
        return nullptr;
    }
    return cascade;
}

void EqObjInterpCascade::destroy (EqObjInterpCascade* cascade)
{
    if (cascade == nullptr)
        return;
    // The states go first, as their pointers live inside the section array.
    for (int k = 0; k < cascade->numSections; ++k)
        cascade->sections[k].freeStates();
    kvFree (cascade->sections);
    kvFree (cascade);
}

void EqObjInterpCascade::setDesign (const BiquadDesign& design, bool withRamp)
{
    for (int k = 0; k < numSections; ++k)
    {
        EqObjInterp& s = sections[k];
        // Decided section by section. Without a ramp the new design takes over at once and drops a
        // glide under way.
        if (withRamp && s.isGliding())
        {
            s.pendingDesign = design;
            s.pendingDesignFlag = true;
        }
        else
            s.setTarget (design, s.settledType(), withRamp);
    }
}

void EqObjInterpCascade::setType (int32_t type, bool withRamp)
{
    for (int k = 0; k < numSections; ++k)
    {
        EqObjInterp& s = sections[k];
        if (withRamp && s.isGliding())
        {
            s.pendingType = type;
            s.pendingTypeFlag = true;
        }
        else
        {
            const BiquadDesign d = s.settledDesign();
            s.setTarget (d, type, withRamp);
        }
    }
}

void EqObjInterpCascade::setBypass (bool on, bool withRamp)
{
    for (int k = 0; k < numSections; ++k)
        sections[k].setBypass (on, withRamp);
}

void EqObjInterpCascade::setInterpLength (uint64_t samples)
{
    // Read only when a change starts, so a glide under way keeps its length; 0 makes later changes
    // immediate.
    for (int k = 0; k < numSections; ++k)
        sections[k].interpLength = samples;
}

void EqObjInterpCascade::reset()
{
    for (int k = 0; k < numSections; ++k)
        sections[k].reset();
}

void EqObjInterpCascade::process (const float* const* in, float* const* out, uint64_t n)
{
    // The first section reads the input and the later ones work in place on the output, which puts
    // them in series.
    for (int k = 0; k < numSections; ++k)
        sections[k].process (k == 0 ? in : out, out, n);
}

bool EqObjInterpCascade::isGliding() const
{
    // Counts running glides only; a request still waiting for the next block does not show here.
    for (int k = 0; k < numSections; ++k)
        if (sections[k].remaining != 0)
            return true;
    return false;
}
