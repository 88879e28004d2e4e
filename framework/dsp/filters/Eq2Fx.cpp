/*
 * Filters one channel through a second-order section and moves gradually to new settings.
 * Parameter callbacks only raise flags; update() later turns them into one target set and queues a
 * start and a finish callback, for a ramp or a cross-fade. In between, processInterp() runs the
 * kernel that `crossfading` selects; the finish callback then makes the target current and
 * processSteady() carries on with the same `state`. `secondCoeffs` holds per-sample increments in
 * a ramp but a whole filter in a cross-fade, so its meaning depends on `crossfading`.
 */
#include "Eq2Fx.h"

#include "BiquadKernels.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double interpSeconds = 0.004;

/** The nearest design type, or fallback for NaN. */
int32_t designTypeOf (float v, int32_t fallback)
{
    if (std::isnan (v))
        return fallback;
    // The inner clamp keeps the value within what lround can return as a long; the outer one trims
    // the result to a valid index. So 2.5 gives 3, -7 becomes -1 and then 0, and 1e20 ends at the
    // last type.
    return (int32_t) std::clamp (std::lround (std::clamp (v, -1.0f, (float) biquadTypeCount)), 0L,
                                 (long) biquadTypeCount - 1);
}
} // namespace

Eq2Fx::Eq2Fx (float rate) : InterpFx (rate, 1, 1, "Eq2Fx")
{
    const double samples = (double) rate * interpSeconds;
    // Truncates to whole samples: 44100 Hz gives 176.4, so 176. NaN, infinity and anything below
    // one sample give length 0 instead of reaching the cast.
    setInterpLength (std::isfinite (samples) && samples >= 1.0 ? (uint64_t) samples : 0);

    currentDesign = targetDesign = { rate, 1000.0f, 1.0f, 0.0f, 1.0f };

    // The callbacks run now and raise all three flags.
    FxParam::init (&type, this, "type", 0.0f, 11.0f, 3.0f, &Eq2Fx::onTypeChanged, true);
    FxParam::init (&freq, this, "freq", 20.0f, 20000.0f, 1000.0f, &Eq2Fx::onShapeChanged, true);
    FxParam::init (&width, this, "width", 0.01f, 5.0f, 1.0f, &Eq2Fx::onShapeChanged, true);
    FxParam::init (&height, this, "height", -24.0f, 24.0f, 0.0f, &Eq2Fx::onShapeChanged, true);
    FxParam::init (&bypass, this, "bypass", 0.0f, 1.0f, 0.0f, &Eq2Fx::onBypassChanged, true);
}

void Eq2Fx::onTypeChanged (Fx* owner, FxParam*)
{
    static_cast<Eq2Fx*> (owner)->typeChanged = true;
}

void Eq2Fx::onShapeChanged (Fx* owner, FxParam*)
{
    static_cast<Eq2Fx*> (owner)->shapeChanged = true;
}

void Eq2Fx::onBypassChanged (Fx* owner, FxParam*)
{
    static_cast<Eq2Fx*> (owner)->bypassChanged = true;
}

BiquadDesign Eq2Fx::getDesign() const
{
    return { getSampleRate(), freq.getValue(), width.getValue(), height.getValue(), 1.0f };
}

bool Eq2Fx::needsCrossfade (const BiquadDesign& current, const BiquadDesign& target)
{
    // NaN has to be caught first: the comparisons below are false for it and would choose a ramp.
    const float values[] = { current.freq, target.freq, current.width, target.width, current.gainDb, target.gainDb };
    for (float v : values)
        if (std::isnan (v))
            return true;

    if (current.freq == 0.0f || target.freq == 0.0f)
        return false;

    // Larger over smaller makes the test the same in both directions. From 1000 Hz, both 500 and
    // 2000 give exactly 2 and still ramp, while 2100 gives 2.1 and cross-fades.
    const double a = std::abs ((double) current.freq);
    const double b = std::abs ((double) target.freq);
    const double ratio = std::max (a, b) / std::min (a, b);
    return ratio > 2.0 || std::abs ((double) target.width - current.width) > 0.5
           || std::abs ((double) target.gainDb - current.gainDb) > 12.0;
}

void Eq2Fx::update()
{
    // While a change is in progress the flags stay raised, so further edits gather and are handled
    // together, with the values of that later moment.
    if (! (typeChanged || shapeChanged || bypassChanged) || ! isIdle())
        return;

    targetType = designTypeOf (type.getValue(), currentType);
    targetBypassed = bypass.getValue() != 0.0f;
    targetDesign = getDesign();
    targetCoeffs = designBiquadOrBypass (targetType, targetDesign, targetBypassed);

    crossfading = typeChanged || bypassChanged || needsCrossfade (currentDesign, targetDesign);
    if (crossfading)
    {
        deferCallback (&Eq2Fx::startCrossfade);
        deferCallback (&Eq2Fx::finishCrossfade);
    }
    else
    {
        deferCallback (&Eq2Fx::startRamp);
        deferCallback (&Eq2Fx::finishRamp);
    }

    typeChanged = shapeChanged = bypassChanged = false;
}

bool Eq2Fx::isEnabled()
{
    // A fade into bypass leaves `currentBypassed` false until its finish callback, and a fade out
    // of bypass is covered by isRamping(), so the band stays enabled during both.
    return ! currentBypassed || bypass.isPending() || isRamping();
}

void Eq2Fx::startRamp (Fx* owner)
{
    auto* self = static_cast<Eq2Fx*> (owner);
    const double h = (double) self->getInvInterpLength();
    const BiquadCoeffs& t = self->targetCoeffs;
    const BiquadCoeffs& c = self->currentCoeffs;
    self->secondCoeffs = { (t.b0 - c.b0) * h, (t.b1 - c.b1) * h, (t.b2 - c.b2) * h, (t.a1 - c.a1) * h,
                           (t.a2 - c.a2) * h };
    self->startInterp();
}

void Eq2Fx::finishRamp (Fx* owner)
{
    auto* self = static_cast<Eq2Fx*> (owner);
    // The ramp reached this point by repeated addition; copying the target removes the rounding
    // error that leaves.
    self->currentCoeffs = self->targetCoeffs;
    self->currentDesign = self->targetDesign;
    self->currentType = self->targetType;
    self->currentBypassed = self->targetBypassed;
}

void Eq2Fx::startCrossfade (Fx* owner)
{
    auto* self = static_cast<Eq2Fx*> (owner);
    self->fadeIncrement = self->getInvInterpLength();
    self->fadePosition = 0.0f;
    self->secondCoeffs = self->targetCoeffs;
    self->secondState[0] = self->secondState[1] = 0.0;
    self->startInterp();
}

void Eq2Fx::finishCrossfade (Fx* owner)
{
    auto* self = static_cast<Eq2Fx*> (owner);
    // Coefficients and state move over together: the new filter built up this state, and running
    // it on the old filter's state would make the output jump.
    self->currentCoeffs = self->secondCoeffs;
    self->state[0] = self->secondState[0];
    self->state[1] = self->secondState[1];
    self->currentDesign = self->targetDesign;
    self->currentType = self->targetType;
    self->currentBypassed = self->targetBypassed;
}

void Eq2Fx::afterReset()
{
    state[0] = state[1] = 0.0;
    secondState[0] = secondState[1] = 0.0;
}

void Eq2Fx::processInterp (float** in, float** out, uint64_t n)
{
    // The kernels advance the pointers they are given; the caller's arrays must stay put.
    float* x[] = { in[0] };
    float* y[] = { out[0] };
    double* s[] = { state };
    if (crossfading)
    {
        double* s2[] = { secondState };
        fadePosition = biquadCrossfadeMC (1, x, y, n, &currentCoeffs, s, &secondCoeffs, s2, fadePosition, fadeIncrement);
    }
    else
    {
        biquadRunRampMC (1, x, y, n, &currentCoeffs, &secondCoeffs, s);
    }
}

bool Eq2Fx::isSteady() const
{
    // The pair functions call the kernel directly, so a band with anything else to do in the block
    // must not qualify.
    return running && ! currentBypassed && ! isRamping() && ! (typeChanged || shapeChanged || bypassChanged)
           && ! useControlBlocks && ! hasPendingParams();
}

bool Eq2Fx::processSteadyPair (Eq2Fx& left, Eq2Fx& right, float** in, float** out, uint64_t n)
{
    const BiquadCoeffs& a = left.currentCoeffs;
    const BiquadCoeffs& b = right.currentCoeffs;
    // One coefficient set serves both channels, hence the exact comparison. A NaN coefficient
    // never compares equal, so it also ends here.
    if (! (a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2))
        return false;
    if (! left.isSteady() || ! right.isSteady())
        return false;

    float* x[] = { in[0], in[1] };
    float* y[] = { out[0], out[1] };
    double* s[] = { left.state, right.state };
    biquadRunMC (2, x, y, n, &a, s);
    left.sampleCounter += n;
    right.sampleCounter += n;
    return true;
}

bool Eq2Fx::processSteadyPair (Eq2Fx& left, Eq2Fx& right, float** in, float** out, uint64_t n, BiquadStereoChain& chain)
{
    const BiquadCoeffs& a = left.currentCoeffs;
    const BiquadCoeffs& b = right.currentCoeffs;
    if (! (a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2))
        return false;
    if (! left.isSteady() || ! right.isSteady())
        return false;

    chain.add (in, out, n, &a, left.state, right.state);
    // The counters move on now, even when the chain runs the section later on the bands' own state
    // arrays.
    left.sampleCounter += n;
    right.sampleCounter += n;
    return true;
}

void Eq2Fx::processSteady (float** in, float** out, uint64_t n)
{
    float* x[] = { in[0] };
    float* y[] = { out[0] };
    double* s[] = { state };
    biquadRunMC (1, x, y, n, &currentCoeffs, s);
}
