/*
 * Keeps a spatialised source's processing chain in step with its parameters and mixes the result
 * into the output. A parameter's callback leads to an update method, which works out new settings
 * for the stages concerned and asks for a ramp when interpolating() is true. Switching uses pairs
 * of deferred callbacks: the start step arms the fades, the mark step writes the enabled flag that
 * processSteady reads. Both process methods render into the scratch buffer, then add the two ears
 * to what the outputs already hold.
 */
#include "VirtualSourceFx.h"

#include "KvAlloc.h"
#include "KvLog.h"
#include "Sv7Helpers.h"
#include "VectorOps.h"
#include "WallMaterials.h"

#include <cmath>
#include <cstring>

// Rates below the table's first one take index 0, others the nearest entry. Because the comparison
// is <=, a tie goes to the later entry: between table rates of 100 and 200, a rate of 150 picks
// 200.
int wallMaterialRateIndex (float sampleRate)
{
    if (sampleRate < (float) wallMaterialRates[0])
        return 0;
    int best = 0;
    for (int i = 1; i < wallMaterialNumRates; ++i)
        if (std::fabs (sampleRate - (float) wallMaterialRates[i]) <= std::fabs (sampleRate - (float) wallMaterialRates[best]))
            best = i;
    return best;
}

namespace
{
VirtualSourceFx* self (Fx* fx)
{
    return static_cast<VirtualSourceFx*> (fx);
}
} // namespace

VirtualSourceFx::VirtualSourceFx (const char* name, float rate, HrtfSet* set, float maxDistance, bool enableDefault)
    : InterpFx (rate, 1, 2, "VirtualSourceFx"), sourceName (kvStrDup (name)), hrtfSet (set)
{
    binSynth.init (sourceName, set);

    const double delaySamples = (double) maxDistance * feetPerMetre * rate / speedOfSound;
    maxDelay = delaySamples >= 1.0 ? (int32_t) delaySamples : 1;
    distGain.init (1);
    BiquadBank::init (&materialFilter, 1, 2);
    DopplerDelay::init (&delay, maxDelay, 0.0f);
    delay.setName (sourceName);
    SetHrtf (set, false);
    inFade.init (1);
    outFade.init (2);
    NhmFilter::init (&nhmLeft, rate);
    NhmFilter::init (&nhmRight, rate);
    // Mono starts at 0, left at 1024 and right at 2048; a block longer than blockSize would run
    // from one into the next.
    work = kvAllocArray<float> (3 * (size_t) blockSize);

    FxParam::init (&azim, this, "azim", -180.0f, 180.0f, 0.0f, onDirection, false);
    FxParam::init (&elev, this, "elev", -40.0f, 90.0f, 0.0f, onDirection, true);
    FxParam::init (&dist, this, "dist", 0.0f, maxDistance, 1.0f, onDistance, true);
    FxParam::init (&distNoDopp, this, "distNoDopp", 0.0f, maxDistance, 1.0f, onPlainDelay, false);
    FxParam::init (&doppEnable, this, "doppEnable", 0.0f, 1.0f, 1.0f, onDelayMode, true);
    FxParam::init (&enable, this, "enable", 0.0f, 1.0f, enableDefault ? 1.0f : 0.0f, onEnable, true);
    FxParam::init (&material, this, "material", 0.0f, 18.0f, 0.0f, onMaterial, true);
    FxParam::init (&distSlopeDb, this, "distSlopeDb", -12.0f, 0.0f, 0.0f, onDistanceGain, true);
    FxParam::init (&distGainDb, this, "distGainDb", -18.0f, 12.0f, 0.0f, onDistanceGain, true);
    FxParam::init (&filterLen, this, "filterLen", 0.0f, 256.0f, 16.0f, onFilterLength, true);
    FxParam::init (&nhmEnable, this, "nhmEnable", 0.0f, 1.0f, 1.0f, onNearHead, true);

    useControlBlocks = true;
    setControlBlockLength (blockSize);
    InterpFx::reset();
    // 4 ms in samples, fraction dropped: 192 at 48000 Hz, 176 at 44100 Hz.
    setInterpLength ((uint64_t) (rate * 0.004f));
}

// The name was handed to the synthesiser and the delay, so it is freed after both are released.
VirtualSourceFx::~VirtualSourceFx()
{
    BiquadBank::freeArrays (&materialFilter);
    DopplerDelay::release (&delay);
    binSynth.destroy();
    kvFree (work);
    kvFree (sourceName);
}

void VirtualSourceFx::setControlRampLength (uint64_t n)
{
    distGain.setRampLength (n);
    delay.setRampLength (n);
    nhmLeft.setRampLength (n);
    nhmRight.setRampLength (n);
}

void VirtualSourceFx::onInterpLengthChanged (uint64_t n)
{
    binSynth.setInterpLength (n);
    materialFilter.rampLength = (int64_t) n;
    inFade.setRampLength (n);
    outFade.setRampLength (n);
    delay.setCrossfadeLength (n);
}

// Clears what the stages remember of the signal; the gain ramps are not touched.
void VirtualSourceFx::resetState()
{
    materialFilter.clearState();
    delay.clear();
    binSynth.clear();
    nhmLeft.clear();
    nhmRight.clear();
}

//==============================================================================
// Parameter updates

void VirtualSourceFx::updateDistanceGain()
{
    // The gain law is relative to 2 feet, so log2 (d / 2) never drops below 0 and nearer sources
    // get no further boost. With the near-head model on, the floor rises to about 4.92 feet.
    float d = std::fmax (2.0f, dist.value);
    if (nhmEnable.value != 0.0f)
        d = std::fmax (d, 1.5f * feetPerMetre); // the near-head model's farthest distance
    // distSlopeDb applies per doubling of distance. At 8 feet with a slope of -6 and an offset of
    // 0, log2 (4) = 2 gives -12 dB, a gain of about 0.25.
    const double gainDb = std::log ((double) d * 0.5) / std::log (2.0) * distSlopeDb.value + distGainDb.value;
    distGain.setTarget ((float) std::pow (10.0, gainDb / 20.0), interpolating());
}

void VirtualSourceFx::updateNearHead()
{
    // The ears are taken to lie at azimuths -100 and +100, and each filter gets the angle between
    // its ear and the source. Direction and distance both enter, so updateDirection and
    // updateDistance both call this.
    NhmParams p;
    p.modelOn = (int32_t) nhmEnable.value;
    p.distanceMetres = (float) (dist.value / (double) feetPerMetre);
    p.earAngle = (float) greatCircleAngle (-100.0, 0.0, azim.value, elev.value);
    nhmLeft.setParams (p, interpolating());
    p.earAngle = (float) greatCircleAngle (100.0, 0.0, azim.value, elev.value);
    nhmRight.setParams (p, interpolating());
}

void VirtualSourceFx::updateDistance()
{
    updateDistanceGain();
    updateNearHead();
    // Feet to samples: 11.29 feet at 48000 Hz is 10 ms, or 480 samples.
    delay.requestDopplerDelay (dist.value * sampleRate / speedOfSound, interpolating());
}

void VirtualSourceFx::updatePlainDelay()
{
    delay.requestPlainDelay (distNoDopp.value * sampleRate / speedOfSound, interpolating());
}

void VirtualSourceFx::updateDelayMode()
{
    // Each mode has its own distance parameter: distNoDopp for the plain delay, dist for the
    // doppler one, whose path also recomputes the gain and the near-head filters.
    const bool plain = doppEnable.value == 0.0f;
    delay.requestMode (plain, interpolating());
    if (plain)
        updatePlainDelay();
    else
        updateDistance();
}

void VirtualSourceFx::updateDirection()
{
    binSynth.setDirection (elev.value, azim.value, interpolating());
    updateNearHead();
}

void VirtualSourceFx::updateMaterial()
{
    int index = (int) material.value;
    // The value is cut to a whole number and held inside the table.
    index = index < 0 ? 0 : (index > wallMaterialCount - 1 ? wallMaterialCount - 1 : index);
    const WallMaterialDesign& d = wallMaterialDesigns[index][wallMaterialRateIndex (sampleRate)];
    const int sections = d.sections < 2 ? d.sections : 2;
    double b[4], a[4];
    for (int i = 0; i < 4; ++i)
    {
        b[i] = d.num[i];
        a[i] = d.den[i];
    }
    // With a ramp length of 0, or outside interpolation, the section count and coefficients are
    // replaced at once.
    if (interpolating() && materialFilter.rampLength != 0)
    {
        materialFilter.startRamp (sections, b, a, d.gain);
    }
    else
    {
        materialFilter.setActiveSections (sections);
        materialFilter.setCoeffs (b, a, d.gain);
    }
}

void VirtualSourceFx::SetHrtf (HrtfSet* set, bool interpFlag)
{
    // interpFlag is only compared and logged; interpolating() decides whether the change of set is
    // cross-faded.
    if (interpFlag != interpolating() && logGetLevel() >= kvLogInfo)
        logInfo ("VirtualSourceFx", "SetHrtf %s: interpFlag %d isInterpolating %d", sourceName, (int) interpFlag,
                 (int) interpolating());
    hrtfSet = set;
    binSynth.setHrtfSet (set, interpolating());
}

void VirtualSourceFx::onDirection (Fx* fx, FxParam*)
{
    self (fx)->updateDirection();
}

void VirtualSourceFx::onDistance (Fx* fx, FxParam*)
{
    self (fx)->updateDistance();
}

void VirtualSourceFx::onPlainDelay (Fx* fx, FxParam*)
{
    self (fx)->updatePlainDelay();
}

void VirtualSourceFx::onDelayMode (Fx* fx, FxParam*)
{
    self (fx)->updateDelayMode();
}

void VirtualSourceFx::onMaterial (Fx* fx, FxParam*)
{
    self (fx)->updateMaterial();
}

void VirtualSourceFx::onDistanceGain (Fx* fx, FxParam*)
{
    self (fx)->updateDistanceGain();
}

void VirtualSourceFx::onFilterLength (Fx* fx, FxParam* p)
{
    auto* s = self (fx);
    s->binSynth.setFilterLength ((int) p->value, s->interpolating());
}

void VirtualSourceFx::onNearHead (Fx* fx, FxParam*)
{
    self (fx)->updateNearHead();
}

//==============================================================================
// Switching: a start step that sets up the fades (and a ramp while streaming), then a mark
// step that runs once that ramp has ended.

void VirtualSourceFx::onEnable (Fx* fx, FxParam* p)
{
    auto* s = self (fx);
    if (p->value != 0.0f)
    {
        s->deferCallback (switchOnStart);
        s->deferCallback (switchOnMark);
    }
    else
    {
        s->deferCallback (switchOffStart);
        s->deferCallback (switchOffMark);
    }
}

void VirtualSourceFx::switchOnStart (Fx* fx)
{
    auto* s = self (fx);
    // Old signal is cleared before the fade-in begins. outFade must return to 1 because the last
    // switch-off left it at 0, which would mute the source.
    s->resetState();
    s->outFade.setGain (1.0f);
    s->inFade.setGain (0.0f);
    if (s->interpolating())
    {
        s->startInterp();
        s->inFade.setTarget (1.0f, true);
    }
    else
    {
        s->inFade.setGain (1.0f);
    }
}

void VirtualSourceFx::switchOnMark (Fx* fx)
{
    // During the fade-in processInterp rendered the source without looking at enabled; from here
    // processSteady renders it without the fades.
    self (fx)->enabled = true;
}

void VirtualSourceFx::switchOffStart (Fx* fx)
{
    auto* s = self (fx);
    // The fade-out acts on the ears, after the delay and the filters, so sound still travelling
    // through them fades too. outFade then stays at 0, so a later processInterp on a switched-off
    // source adds silence.
    s->inFade.setGain (1.0f);
    s->outFade.setGain (1.0f);
    if (s->interpolating())
    {
        s->startInterp();
        s->outFade.setTarget (0.0f, true);
    }
    else
    {
        s->outFade.setGain (0.0f);
    }
}

void VirtualSourceFx::switchOffMark (Fx* fx)
{
    self (fx)->enabled = false;
}

//==============================================================================
// Processing

void VirtualSourceFx::render (const float* in, float* left, float* right, uint64_t n, bool fades)
{
    // inFade sits before the delay, so the fade-in travels through it with the sound. The first
    // stage copies in to mono and the mono stages after it work in place, so the caller's input is
    // not overwritten.
    float* mono = work;
    if (fades)
    {
        const float* fadeIn[1] = { in };
        float* fadeOut[1] = { mono };
        inFade.process (fadeIn, fadeOut, n);
        float* monoIo[1] = { mono };
        distGain.process (monoIo, monoIo, n);
    }
    else
    {
        const float* gainIn[1] = { in };
        float* gainOut[1] = { mono };
        distGain.process (gainIn, gainOut, n);
    }
    float* bankIo[1] = { mono };
    materialFilter.process (bankIo, bankIo, n);
    delay.process (mono, mono, n);
    binSynth.process (mono, left, right, n);
    nhmLeft.process (left, left, n);
    nhmRight.process (right, right, n);
    if (fades)
    {
        float* ears[2] = { left, right };
        outFade.process (ears, ears, n);
    }
}

void VirtualSourceFx::processSteady (float** in, float** out, uint64_t n)
{
    if (! enabled)
        return;
    float* left = work + blockSize;
    float* right = work + 2 * blockSize;
    render (in[0], left, right, n, false);
    addFloats (out[0], left, n);
    addFloats (out[1], right, n);
}

void VirtualSourceFx::processInterp (float** in, float** out, uint64_t n)
{
    // There is no test of enabled here: it is still false during the fade-in, which must be heard.
    float* left = work + blockSize;
    float* right = work + 2 * blockSize;
    render (in[0], left, right, n, true);
    addFloats (out[0], left, n);
    addFloats (out[1], right, n);
}
