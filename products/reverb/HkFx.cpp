/*
 * Runs the whole reverb graph. The input splits into a delayed dry path and a wet path of delay,
 * damping shelves, early reflections and late reverb; the wet sum can be shaped by an envelope, is
 * ducked and widened, and then joins the dry signal. Parameter callbacks turn values into stage
 * targets. processSteady is the plain path, while processInterp also carries the bypass and
 * envelope crossfades. Those two switches are queued as two steps, one starting the ramps and one
 * changing the flag that the steady path reads.
 */
#include "HkFx.h"

#include "DynVFx.h"
#include "EarlyReflections.h"
#include "GainRamp.h"
#include "HkDiff.h"
#include "HkLateClassFx.h"
#include "HkLateFx.h"
#include "KvAlloc.h"
#include "KvLog.h"
#include "LevelMeters.h"
#include "MultiChannelDelay.h"
#include "VectorOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float halfPi = 1.57079632679489662f;
constexpr float maxDelaySeconds = 0.5f;
constexpr double defaultTempo = 120.0;

HkFx* graph (Fx* owner)
{
    return static_cast<HkFx*> (owner);
}

// Zero and negative levels skip the logarithm, and tiny ones are held at silenceDb, so a meter
// never shows minus infinity. 0.5 gives about -6 dB.
float toDb (float level)
{
    return level > 0.0f ? std::max (HkFx::silenceDb, 20.0f * std::log10 (level)) : HkFx::silenceDb;
}

// Lock-free maximum. A failed exchange reloads old, so the loop compares again with whatever
// another thread has just stored and stops once that is at least v.
void raise (std::atomic<float>& peak, float v)
{
    float old = peak.load (std::memory_order_relaxed);
    while (v > old && ! peak.compare_exchange_weak (old, v, std::memory_order_relaxed))
    {
    }
}
} // namespace

// The order matters: stages come first, because the parameter callbacks reach into them, and the
// ramp length comes last. A failed allocation doesn't stop construction; it clears memoryOk, and
// both processing methods then copy input to output.
HkFx::HkFx (float rate) : InterpFx (rate, 2, 2, "HkFx")
{
    setControlBlockLength (blockLength);
    useControlBlocks = true;
    hkReserveDeferredSteps (deferred, maxQueuedSteps);

    late = kvNew<HkLateFx> (rate);
    early = EarlyReflections::create (rate, maxDelaySeconds);
    diff = kvNew<HkDiff> (rate);
    const bool shelvesOk = lowShelf.init (2, EqLowShelf2) && highShelf.init (2, EqHighShelf2);
    const auto maxDelay = (uint64_t) (rate * maxDelaySeconds);
    wetLine = MultiChannelDelay::create (2, maxDelay);
    dryLine = MultiChannelDelay::create (2, maxDelay);
    GainRamp** ramps[] { &earlyGain, &lateGain, &wetGain, &dryGain, &outGain, &bypassDry, &bypassWet, &envUnshaped, &envShaped };
    bool rampsOk = true;
    for (GainRamp** r : ramps)
    {
        *r = GainRamp::create (2);
        rampsOk = rampsOk && *r != nullptr;
    }
    envelope.init (rate);
    meter = PeakTracker::create (2);
    ducker = kvNew<DynVFx> (rate, 2, false, nullptr);
    widthStage = MidSideGain::create();
    bool scratchOk = true;
    // Each buffer holds blockLength samples, so no processing call may pass a larger n. The
    // methods agree on fixed indices: 0-1 early reflections, 2-3 dry path, 4-5 bypassed input, 6
    // envelope curve, 8-9 input copy, 10-11 unshaped wet signal.
    for (float*& s : scratch)
    {
        s = kvAllocArray<float> (blockLength);
        scratchOk = scratchOk && s != nullptr;
    }
    memoryOk = late != nullptr && early != nullptr && diff != nullptr && shelvesOk && wetLine != nullptr
               && dryLine != nullptr && rampsOk && meter != nullptr && ducker != nullptr && widthStage != nullptr
               && scratchOk;

    if (ducker != nullptr)
        setupDucker();

    // Callbacks marked to run now design, set and load what the record defaults give, at 120 BPM.
    FxParam::init (&bypass, this, "Bypass", 0.0f, 1.0f, 0.0f, &HkFx::onBypassChanged, true);
    FxParam::init (&reflType, this, "Refl Type", 0.0f, 12.0f, 0.0f, &HkFx::onReflTypeChanged, true);
    FxParam::init (&reflSize, this, "Refl Size", 0.5f, 1.5f, 1.0f, &HkFx::onReflSizeChanged, true);
    // Where several parameters share a callback, the last of the group is marked to run it, so the
    // final calculation sees every default: edHiGain for the damping, envSync for the envelope,
    // and the scale for each delay.
    FxParam::init (&edLoFreq, this, "EDamp loFreq", 20.0f, 640.0f, 200.0f, &HkFx::setHkEDampParam, false);
    FxParam::init (&edLoGain, this, "EDamp loGain", -24.0f, 0.0f, 0.0f, &HkFx::setHkEDampParam, true);
    FxParam::init (&edMidGain, this, "EDamp midGain", -24.0f, 0.0f, -6.0f, &HkFx::setHkEDampParam, true);
    FxParam::init (&edHiFreq, this, "EDamp hiFreq", 640.0f, 20000.0f, 2000.0f, &HkFx::setHkEDampParam, false);
    FxParam::init (&edHiGain, this, "EDamp hiGain", -24.0f, 0.0f, -12.0f, &HkFx::setHkEDampParam, true);
    FxParam::init (&envEnable, this, "Env enable", 0.0f, 1.0f, 0.0f, &HkFx::onEnvEnableChanged, true);
    FxParam::init (&envThresh, this, "Env thresh", -72.0f, 0.0f, -36.0f, &HkFx::onEnvThreshChanged, true);
    FxParam::init (&envAttack, this, "Env attack", 1.0f, 2000.0f, 100.0f, &HkFx::updateEnvelopeTimes, false);
    FxParam::init (&envAttScale, this, "Env att scale", 0.0f, 2.0f, 1.0f, &HkFx::updateEnvelopeTimes, false);
    FxParam::init (&envHold, this, "Env hold", 1.0f, 2000.0f, 100.0f, &HkFx::updateEnvelopeTimes, false);
    FxParam::init (&envHoldScale, this, "Env hold scale", 0.0f, 2.0f, 1.0f, &HkFx::updateEnvelopeTimes, false);
    FxParam::init (&envRelease, this, "Env release", 1.0f, 2000.0f, 100.0f, &HkFx::updateEnvelopeTimes, false);
    FxParam::init (&envRelScale, this, "Env rel scale", 0.0f, 2.0f, 1.0f, &HkFx::updateEnvelopeTimes, false);
    FxParam::init (&envSync, this, "Env sync", 0.0f, 5.0f, 3.0f, &HkFx::updateEnvelopeTimes, true);
    FxParam::init (&dryDelay, this, "Dry delay", 0.0f, 500.0f, 0.0f, &HkFx::onDryDelayChanged, false);
    FxParam::init (&dryDelaySync, this, "Dry delay sync", 0.0f, 5.0f, 3.0f, &HkFx::onDryDelayChanged, false);
    FxParam::init (&dryDelayScale, this, "Dry delay scale", 0.5f, 2.0f, 1.0f, &HkFx::onDryDelayChanged, true);
    FxParam::init (&wetDelay, this, "Wet delay", 0.0f, 500.0f, 0.0f, &HkFx::onWetDelayChanged, false);
    FxParam::init (&wetDelaySync, this, "Wet delay sync", 0.0f, 5.0f, 3.0f, &HkFx::onWetDelayChanged, false);
    FxParam::init (&wetDelayScale, this, "Wet delay scale", 0.5f, 2.0f, 1.0f, &HkFx::onWetDelayChanged, true);
    FxParam::init (&wetMix, this, "Wet mix", 0.0f, 1.0f, 0.5f, &HkFx::onWetMixChanged, true);
    FxParam::init (&lateMix, this, "Late mix", 0.0f, 1.0f, 0.5f, &HkFx::onLateMixChanged, true);
    FxParam::init (&outputGain, this, "Output gain", -24.0f, 24.0f, 0.0f, &HkFx::onOutputGainChanged, true);
    FxParam::init (&diffusion, this, "Diffusion", 0.0f, 1.0f, 0.5f, &HkFx::onDiffusionChanged, true);
    FxParam::init (&width, this, "Width", 0.0f, 1.0f, 0.5f, &HkFx::onWidthChanged, true);

    reset();
    // Ramps last 4 ms, rounded down to whole samples: 176 at 44100 Hz.
    setInterpLength ((uint64_t) std::floor ((double) rate * 0.004));
}

HkFx::~HkFx()
{
    kvDelete (late);
    kvDelete (diff);
    kvDelete (ducker);
    EarlyReflections::destroy (early);
    lowShelf.freeStates();
    highShelf.freeStates();
    MultiChannelDelay::destroy (wetLine);
    MultiChannelDelay::destroy (dryLine);
    for (GainRamp* r : { earlyGain, lateGain, wetGain, dryGain, outGain, bypassDry, bypassWet, envUnshaped, envShaped })
        GainRamp::destroy (r);
    PeakTracker::free (meter);
    MidSideGain::destroy (widthStage);
    for (float* s : scratch)
        kvFree (s);
}

// The two side-chain channels are the key that runOutputStages passes as channels 2 and 3.
// Settings are looked up by name, and a name the ducker's table lacks is skipped.
void HkFx::setupDucker()
{
    ducker->setNumSideChain (2);
    const struct
    {
        const char* name;
        float value;
    } settings[] { { "knee", 6.0f },     { "makeupGain", 0.0f }, { "mix", 1.0f },     { "look", 0.0f },
                   { "peakMode", 0.0f }, { "halfMode", 0.0f },   { "SC mode", 2.0f }, { "SC monitor", 0.0f } };
    for (const auto& s : settings)
        if (FxParam* p = ducker->getParamTable().find (s.name))
            p->setValue (s.value);
}

FxParam* HkFx::findDuckerParam (const char* paramName)
{
    return ducker != nullptr ? ducker->getParamTable().find (paramName) : nullptr;
}

// One common length keeps opposing fades in step: bypassDry and bypassWet, or envShaped and
// envUnshaped, have to finish together. The null tests cover stages whose allocation failed, as
// this also runs when memoryOk is false.
void HkFx::onInterpLengthChanged (uint64_t samples)
{
    for (GainRamp* r : { earlyGain, lateGain, wetGain, dryGain, outGain, bypassDry, bypassWet, envUnshaped, envShaped })
        if (r != nullptr)
            r->setRampLength (samples);
    if (widthStage != nullptr)
        widthStage->setRampLength (samples);
    if (wetLine != nullptr)
        wetLine->setFadeLength (samples);
    if (dryLine != nullptr)
        dryLine->setFadeLength (samples);
    if (early != nullptr)
        early->setCrossfadeLength ((int64_t) samples);
    lowShelf.interpLength = highShelf.interpLength = samples;
}

//==============================================================================
// Tempo and times

float HkFx::getSyncBeats (int sync)
{
    return syncBeats[std::clamp (sync, 0, 5)];
}

float HkFx::getSyncedTimeMs (int sync, float freeMs, float scale, double bpm)
{
    if (sync == 0)
        return freeMs;
    // A host that reports no usable tempo gets the default one rather than an endless beat.
    if (! (bpm > 0.0) || ! std::isfinite (bpm))
        bpm = defaultTempo;
    const auto beatMs = (float) (1000.0 / (bpm / 60.0));
    return beatMs * getSyncBeats (sync) * scale;
}

// Only records the tempo. Times keep their old values until update() sees the flag, so several
// changes in between cost one recalculation.
void HkFx::setTempo (double bpm)
{
    tempo = bpm;
    tempoChanged = true;
}

void HkFx::update()
{
    if (! tempoChanged)
        return;
    tempoChanged = false;
    // Done whatever the sync setting; with sync 0 it yields the same free times again. The delays
    // below are touched only when synced.
    updateEnvelopeTimes (this, nullptr);
    // Synced delays follow the tempo too, so the note lengths hold at every tempo.
    if ((int) dryDelaySync.value != 0)
        applyDelay (dryLine, dryDelay, dryDelaySync, dryDelayScale);
    if ((int) wetDelaySync.value != 0)
        applyDelay (wetLine, wetDelay, wetDelaySync, wetDelayScale);
}

// One sync choice governs attack, hold and release, each with its own scale. The record argument
// is ignored, which lets update() pass null.
void HkFx::updateEnvelopeTimes (Fx* owner, FxParam*)
{
    HkFx* self = graph (owner);
    const int s = (int) self->envSync.value;
    float attack = self->envAttack.value, hold = self->envHold.value, release = self->envRelease.value;
    if (s != 0)
    {
        attack = getSyncedTimeMs (s, attack, self->envAttScale.value, self->tempo);
        hold = getSyncedTimeMs (s, hold, self->envHoldScale.value, self->tempo);
        release = getSyncedTimeMs (s, release, self->envRelScale.value, self->tempo);
    }
    self->envelope.setAttackMs (attack);
    self->envelope.setHoldMs (hold);
    self->envelope.setReleaseMs (release);
}

void HkFx::applyDelay (MultiChannelDelay* line, const FxParam& freeMs, const FxParam& sync, const FxParam& scale)
{
    if (line == nullptr)
        return;
    const float ms = getSyncedTimeMs ((int) sync.value, freeMs.value, scale.value, tempo);
    // 250 ms at 48000 Hz gives 12000 samples. The lower bound matters because a negative float
    // can't be converted to an unsigned count.
    const float samples = std::clamp (ms * sampleRate / 1000.0f, 0.0f, sampleRate); // the line limits to 0.5 s
    line->setDelay ((uint64_t) samples, shouldDeferCallbacks());
}

void HkFx::onDryDelayChanged (Fx* owner, FxParam*)
{
    HkFx* self = graph (owner);
    self->applyDelay (self->dryLine, self->dryDelay, self->dryDelaySync, self->dryDelayScale);
}

void HkFx::onWetDelayChanged (Fx* owner, FxParam*)
{
    HkFx* self = graph (owner);
    self->applyDelay (self->wetLine, self->wetDelay, self->wetDelaySync, self->wetDelayScale);
}

void HkFx::onEnvThreshChanged (Fx* owner, FxParam* record)
{
    graph (owner)->envelope.setThresholdDb (record->value);
}

//==============================================================================
// Gains

float HkFx::equalPowerGain (float x)
{
    // Equals the sine of x times a quarter turn. Paired with the cosine used for the other side,
    // the squares add up to 1, so a crossfade holds its power: at 0.5 both gains are about 0.707.
    return std::cos ((1.0f - x) * halfPi);
}

void HkFx::setGain (GainRamp* ramp, float gain)
{
    if (ramp != nullptr)
        ramp->setTarget (gain, shouldDeferCallbacks());
}

void HkFx::onWetMixChanged (Fx* owner, FxParam* record)
{
    HkFx* self = graph (owner);
    self->setGain (self->wetGain, equalPowerGain (record->value));
    self->setGain (self->dryGain, std::cos (record->value * halfPi));
}

void HkFx::onLateMixChanged (Fx* owner, FxParam* record)
{
    HkFx* self = graph (owner);
    self->setGain (self->lateGain, equalPowerGain (record->value));
    self->setGain (self->earlyGain, std::cos (record->value * halfPi));
}

void HkFx::onOutputGainChanged (Fx* owner, FxParam* record)
{
    HkFx* self = graph (owner);
    // Decibels to a linear factor: 0 gives 1, 20 gives 10 and -20 gives 0.1.
    self->setGain (self->outGain, std::pow (10.0f, record->value / 20.0f));
}

void HkFx::onWidthChanged (Fx* owner, FxParam* record)
{
    HkFx* self = graph (owner);
    if (self->widthStage != nullptr)
        self->widthStage->setWidth (std::clamp (record->value, 0.0f, 1.0f), self->shouldDeferCallbacks());
}

// One control drives both the early diffuser and the late reverb. The value is handed to their own
// diffusion parameters as pending, and their callbacks derive the coefficients.
void HkFx::onDiffusionChanged (Fx* owner, FxParam* record)
{
    HkFx* self = graph (owner);
    if (self->diff != nullptr)
        self->diff->diffusion.setPending (record->value);
    if (self->late != nullptr)
        self->late->diffusion.setPending (record->value);
}

//==============================================================================
// Two-step switches

void HkFx::onBypassChanged (Fx* owner, FxParam*)
{
    HkFx* self = graph (owner);
    self->deferCallback (&HkFx::beginBypassSwitch);
    self->deferCallback (&HkFx::commitBypassSwitch);
}

// Starts the crossfade and chooses where the wet ramp sits. Going into bypass, the ramp is at the
// output, so the reverb still receives the full input while its sound, tail included, fades away.
void HkFx::beginBypassSwitch (Fx* owner)
{
    HkFx* self = graph (owner);
    self->startInterp();
    if (self->bypass.value != 1.0f)
    {
        // Switching on: the reverb's input fades in, so its tail builds up naturally.
        self->bypassRampAtInput = true;
        self->setGain (self->bypassWet, 1.0f);
        self->setGain (self->bypassDry, 0.0f);
    }
    else
    {
        self->bypassRampAtInput = false;
        self->setGain (self->bypassWet, 0.0f);
        self->setGain (self->bypassDry, 1.0f);
    }
}

// Until this step active keeps its old value. The fade doesn't suffer from that, because
// processInterp runs the full chain without looking at active.
void HkFx::commitBypassSwitch (Fx* owner)
{
    HkFx* self = graph (owner);
    self->active = self->bypass.value != 1.0f;
    // A later un-bypass starts from silence.
    if (! self->active)
        self->resetStages();
}

void HkFx::onEnvEnableChanged (Fx* owner, FxParam*)
{
    HkFx* self = graph (owner);
    self->deferCallback (&HkFx::beginEnvEnableSwitch);
    self->deferCallback (&HkFx::commitEnvEnableSwitch);
}

// Fades between the wet signal with and without the envelope curve. The two targets are always 1
// and 0 or the reverse, so one version remains at the end.
void HkFx::beginEnvEnableSwitch (Fx* owner)
{
    HkFx* self = graph (owner);
    self->startInterp();
    const bool on = self->envEnable.value != 0.0f;
    self->setGain (self->envShaped, on ? 1.0f : 0.0f);
    self->setGain (self->envUnshaped, on ? 0.0f : 1.0f);
}

// From here on processSteady either applies the curve or skips the envelope altogether. Changing
// the flag belongs after the fade, since the steady path has no crossfade of its own.
void HkFx::commitEnvEnableSwitch (Fx* owner)
{
    HkFx* self = graph (owner);
    self->envActive = self->envEnable.value != 0.0f;
}

//==============================================================================
// Early reflections and early damping

void HkFx::onReflTypeChanged (Fx* owner, FxParam* record)
{
    HkFx* self = graph (owner);
    if (self->early == nullptr)
        return;
    const int index = std::clamp ((int) record->value, 0, reflectionPatternCount - 1);
    if (self->shouldDeferCallbacks() && self->early->xfadeLength != 0)
        self->early->setPattern (reflectionPatterns[index]);
    else
        self->early->loadPattern (reflectionPatterns[index]);
}

// While running with a crossfade length, the size is only left as pending for the early
// reflections to pick up. Otherwise it is applied at once.
void HkFx::onReflSizeChanged (Fx* owner, FxParam* record)
{
    HkFx* self = graph (owner);
    EarlyReflections* er = self->early;
    if (er == nullptr)
        return;
    er->pendingSize = record->value;
    if (self->shouldDeferCallbacks() && er->xfadeLength != 0)
        er->pendingFlag = 1;
    else
        er->setSizeNow (record->value);
}

// The middle gain becomes an overall factor, and each shelf gets its difference from it. With 0,
// -6 and -12 dB the low shelf is +6, the high shelf -6 and the factor about 0.5, so lows end at 0
// dB, mids at -6 and highs at -12.
void HkFx::getEarlyDampingDesigns (const float* v, BiquadDesign& low, BiquadDesign& high) const
{
    low = { sampleRate, v[0], 0.0f, v[1] - v[2], 1.0f };
    high = { sampleRate, v[3], 0.0f, v[4] - v[2], std::pow (10.0f, v[2] / 20.0f) };
}

// Shared by all five damping parameters, because the middle gain enters both shelves. Both designs
// are therefore rebuilt from the current values whichever parameter changed.
void HkFx::setHkEDampParam (Fx* owner, FxParam* record)
{
    HkFx* self = graph (owner);
    if (logGetLevel() > 3)
        logDebug ("HkFx", "setHkEDampParam: param %s", record != nullptr ? record->name : "");
    const float values[5] { self->edLoFreq.value, self->edLoGain.value, self->edMidGain.value, self->edHiFreq.value,
                            self->edHiGain.value };
    BiquadDesign designs[2] {};
    self->getEarlyDampingDesigns (values, designs[0], designs[1]);
    const bool running = self->shouldDeferCallbacks();
    EqObjInterp* shelves[2] { &self->lowShelf, &self->highShelf };
    const int32_t types[2] { EqLowShelf2, EqHighShelf2 };
    for (int k = 0; k < 2; ++k)
    {
        EqObjInterp& s = *shelves[k];
        if (s.channels == 0)
            continue;
        // A shelf still gliding isn't retargeted midway: the design waits in pendingDesign. A
        // further change overwrites it, so only the newest one is kept.
        if (running && s.isGliding())
        {
            s.pendingDesign = designs[k];
            s.pendingDesignFlag = true;
        }
        else
        {
            s.setTarget (designs[k], types[k], running);
        }
    }
}

// Works from the values passed in, not from the running filters, so a display can show settings
// that aren't applied. The shelves are in series, so their squared magnitudes multiply; being
// squared, they take 10 rather than 20 times the logarithm.
void HkFx::computeEarlyDampingResponse (const float* values, float* response, const HkUnitPoint* points, int count) const
{
    BiquadDesign low {}, high {};
    getEarlyDampingDesigns (values, low, high);
    std::fill (response, response + count, 1.0f);
    HkResponse::multiplyMagSquared (designBiquad (EqLowShelf2, low), points, response, count);
    HkResponse::multiplyMagSquared (designBiquad (EqHighShelf2, high), points, response, count);
    for (int i = 0; i < count; ++i)
        response[i] = response[i] > 0.0f ? 10.0f * std::log10 (response[i]) : silenceDb;
}

int HkFx::getPatternTaps (int patternIndex, float size, float* times, float* gains)
{
    const ReflectionPattern& p = reflectionPatterns[std::clamp (patternIndex, 0, reflectionPatternCount - 1)];
    int count = 0;
    for (const ReflectionChannel& ch : p.channels)
        for (int32_t k = 0; k < ch.count && count < 2 * EarlyReflections::maxTaps; ++k)
        {
            times[count] = ch.times[k] * size;
            gains[count] = ch.gains[k];
            ++count;
        }
    return count;
}

// Without a late stage, values is left unwritten.
void HkFx::getLateDecayCurve (const HkDampingParams& params, float* values, const HkUnitPoint* points, int count)
{
    if (late != nullptr)
        late->getDecayCurve (params, values, points, count);
}

//==============================================================================
// Meters

bool HkFx::getOutputMeterDb (float& leftDb, float& rightDb)
{
    // The count first: peaks raised for samples not counted yet stay for the read that takes
    // their count, rather than being cleared by a read that reports nothing.
    if (meterCount.exchange (0, std::memory_order_acquire) == 0)
    {
        leftDb = rightDb = toDb (0.0f);
        return false;
    }
    leftDb = toDb (meterPeak[0].exchange (0.0f));
    rightDb = toDb (meterPeak[1].exchange (0.0f));
    return true;
}

bool HkFx::getEnvelopeMetersDb (float& inputDb, float& envelopeDb)
{
    return envelope.readMeters (inputDb, envelopeDb);
}

bool HkFx::getDuckerMetersDb (float& levelDb, float& gainDb)
{
    if (ducker == nullptr)
    {
        levelDb = gainDb = silenceDb;
        return false;
    }
    return ducker->readMeters (levelDb, gainDb);
}

void HkFx::meterOutput (float** out, uint64_t n)
{
    meter->process (out, n);
    for (int c = 0; c < 2; ++c)
    {
        // The tracker's peak is folded into the shared maximum and then cleared, so the next block
        // starts afresh while meterPeak keeps the highest level since the last read.
        raise (meterPeak[c], meter->peaks[c]);
        meter->peaks[c] = 0.0f;
    }
    // Released after the peaks: a read that takes the count finds them.
    meterCount.fetch_add ((int64_t) n, std::memory_order_release);
}

//==============================================================================
// Reset

void HkFx::resetStages()
{
    if (late != nullptr)
        late->reset();
    if (diff != nullptr)
        diff->reset();
    if (early != nullptr)
        early->clear();
    if (lowShelf.channels != 0)
        lowShelf.reset();
    if (highShelf.channels != 0)
        highShelf.reset();
    if (wetLine != nullptr)
        wetLine->clear();
    if (dryLine != nullptr)
        dryLine->clear();
    envelope.reset();
    if (meter != nullptr)
        meter->clear();
}

void HkFx::resetState()
{
    resetStages();
}

//==============================================================================
// Processing

void HkFx::runWetCore (float** out, uint64_t n)
{
    float* earlyBuf[2] { scratch[0], scratch[1] };
    lowShelf.process (out, out, n);
    highShelf.process (out, out, n);
    // Must precede the late reverb, which overwrites out in place; both paths read the same
    // filtered signal.
    early->processCrossfade (out, earlyBuf, (int64_t) n);
    diff->processBlock (earlyBuf, earlyBuf, n);
    earlyGain->process (earlyBuf, earlyBuf, n);
    late->processBlock (out, out, n);
    lateGain->process (out, out, n);
    addChannels (out, earlyBuf, 2, n);
}

// Ducking, width and wet gain act on the wet signal alone, so they come before the dry signal is
// added. The output gain comes last and scales both. dry is scaled in place and can't be reused
// afterwards.
void HkFx::runOutputStages (float** out, float** key, float** dry, uint64_t n)
{
    // The ducker hears only the plain input: its gain, one factor per sample, follows the key.
    float* duckIn[4] { out[0], out[1], key[0], key[1] };
    ducker->processBlock (duckIn, out, n);
    widthStage->process (out[0], out[1], n);
    wetGain->process (out, out, n);
    dryGain->process (dry, dry, n);
    addChannels (out, dry, 2, n);
    outGain->process (out, out, n);
}

// The bypass and envelope ramps don't appear here, because between switches they rest at 0 or 1.
// The active and envActive flags stand in for them.
void HkFx::processSteady (float** in, float** out, uint64_t n)
{
    if (! active || ! memoryOk)
    {
        copyChannels (out, in, 2, n);
        return;
    }
    float* key[2] { scratch[8], scratch[9] };
    float* dry[2] { scratch[2], scratch[3] };
    float* curve = scratch[6];
    // The input is copied first: with a mono host input both channels may be one buffer, and
    // the outputs may be the inputs.
    copyChannels (key, in, 2, n);
    if (envActive)
        envelope.process (key, curve, (int64_t) n);
    // Fed from the copy, as is the wet path below, so the envelope and both delays see the same
    // untouched input.
    dryLine->process (key, dry, n);
    copyChannels (out, key, 2, n);
    wetLine->process (out, out, n);
    runWetCore (out, n);
    if (envActive)
        multiplyChannelsByCurve (out, out, curve, 2, n);
    runOutputStages (out, key, dry, n);
    meterOutput (out, n);
}

// Runs every branch, whatever active and envActive say, because during a switch both the old and
// the new state must be audible. The ramps decide how much of each is heard.
void HkFx::processInterp (float** in, float** out, uint64_t n)
{
    if (! memoryOk)
    {
        copyChannels (out, in, 2, n);
        return;
    }
    float* key[2] { scratch[8], scratch[9] };
    float* dry[2] { scratch[2], scratch[3] };
    float* plain[2] { scratch[4], scratch[5] };
    float* curve = scratch[6];
    float* unshaped[2] { scratch[10], scratch[11] };

    copyChannels (key, in, 2, n);
    // The bypassed signal is taken from the untouched input and kept aside until the very end.
    bypassDry->process (key, plain, n);
    // When switching on, the fade is applied here, ahead of the envelope and both delays, so all
    // of them see the input rise. When switching off, they get it at full level.
    if (bypassRampAtInput)
        bypassWet->process (key, out, n);
    else
        copyChannels (out, key, 2, n);
    envelope.process (out, curve, (int64_t) n);
    dryLine->process (out, dry, n);
    wetLine->process (out, out, n);
    runWetCore (out, n);
    // The unshaped copy has to be taken before the curve is multiplied into out, otherwise both
    // sides of the fade would carry the envelope.
    envUnshaped->process (out, unshaped, n);
    multiplyChannelsByCurve (out, out, curve, 2, n);
    envShaped->process (out, out, n);
    addChannels (out, unshaped, 2, n);
    // The key is the unfaded input, so the ducker's control signal is not changed by a bypass
    // ramp.
    runOutputStages (out, key, dry, n);
    // The counterpart of the input ramp: exactly one of the two runs, so the fade is never applied
    // twice.
    if (! bypassRampAtInput)
        bypassWet->process (out, out, n);
    // Added after the output gain, so bypassed sound passes at its original level. Metering comes
    // last and measures the complete sum.
    addChannels (out, plain, 2, n);
    meterOutput (out, n);
}
