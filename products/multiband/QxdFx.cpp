/*
 * Routes one band through the Clean engine, the Vintage engine or a plain delay, or to silence,
 * and cross-fades when that choice changes. Parameter callbacks either pass values on to both
 * engines or queue a begin and a commit step. Begin reads the muted, enabled and clean flags while
 * they still hold the old state, picks the routing and starts the ramps; commit then stores the
 * new state and, for mute and enable, clears what is no longer heard. processInterp plays the
 * chosen pair of paths, while processSteady follows the flags alone.
 */
#include "QxdFx.h"

#include "GainRamp.h"
#include "KvAlloc.h"
#include "MultiChannelDelay.h"
#include "QxdCFx.h"
#include "QxdVFx.h"
#include "VectorOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

const QxdKneeType qxdKneeTypes[qxdKneeTypeCount] = { { 24.0f, "Soft" }, { 12.0f, "Medium" }, { 0.0f, "Hard" } };

namespace
{
// Indexed by the look parameter. The largest entry, 5 ms, equals the length plainDelay is created
// with, so a longer entry needs a larger delay there and in the engines.
constexpr float lookMs[4] = { 0.0f, 1.0f, 2.0f, 5.0f };
constexpr std::memory_order relaxed = std::memory_order_relaxed;

enum Path
{
    pathClean = 0,
    pathVintage = 1,
    pathDelay = 2
};

/** Old and new path of each routing; -1 is silence. */
struct RoutingPaths
{
    int from, to;
};
// Indexed by the Routing enum, so both orders must change together: cleanToSilence is 6, and entry
// 6 is { pathClean, -1 }.
constexpr RoutingPaths routingPaths[12] = {
    { pathClean, pathVintage }, { pathVintage, pathClean }, { pathClean, pathDelay },   { pathDelay, pathClean },
    { pathVintage, pathDelay }, { pathDelay, pathVintage }, { pathClean, -1 },          { -1, pathClean },
    { pathVintage, -1 },        { -1, pathVintage },        { pathDelay, -1 },          { -1, pathDelay },
};

int truncIndex (float v, int maximum)
{
    // NaN becomes 0 before the cast, and fractions are dropped: 1.9 gives 1. The clamp to
    // 0..maximum lets callers index a table with the result.
    return std::clamp (std::isnan (v) ? 0 : (int) v, 0, maximum);
}

void fade (GainRamp* ramp, float from, float to, bool ramped)
{
    ramp->setGain (from);
    ramp->setTarget (to, ramped);
}
} // namespace

QxdFx::QxdFx (float rate, int channels, int bandIndex) : InterpFx (rate, channels, channels, "QxdFx"), band (bandIndex)
{
    const int n = std::clamp (numIn, 1, maxChannels);
    cleanFx = kvNew<QxdCFx> (rate, n);
    vintageFx = kvNew<QxdVFx> (rate, n);
    plainDelay = MultiChannelDelay::create (n, (uint64_t) ((double) rate * 0.005));
    newPathRamp = GainRamp::create (n);
    oldPathRamp = GainRamp::create (n);
    bool buffersOk = true;
    for (int ch = 0; ch < n; ++ch)
    {
        scratch[ch] = kvAllocArray<float> (maxBlock);
        buffersOk = buffersOk && scratch[ch] != nullptr;
    }
    // Covers the allocations made here and those inside the engines, so the processing and switch
    // steps test one flag instead of single pointers.
    memoryOk = numIn >= 1 && numIn <= maxChannels && buffersOk && cleanFx != nullptr && vintageFx != nullptr
               && cleanFx->hasMemory() && vintageFx->hasMemory() && plainDelay != nullptr && newPathRamp != nullptr
               && oldPathRamp != nullptr;

    FxParam::init (&dynCMode, this, "dynCMode", 0.0f, 1.0f, 0.0f, &QxdFx::onDynCModeChanged, false);
    FxParam::init (&peakMode, this, "peakMode", 0.0f, 1.0f, 1.0f, nullptr, false);
    FxParam::init (&mute, this, "mute", 0.0f, 1.0f, 0.0f, &QxdFx::onMuteChanged, true);
    FxParam::init (&enable, this, "enable", 0.0f, 1.0f, 1.0f, &QxdFx::onEnableChanged, true);
    FxParam::init (&mode, this, "mode", 0.0f, 1.0f, 1.0f, &QxdFx::onModeChanged, true);
    FxParam::init (&kneeType, this, "kneeType", 0.0f, 2.0f, 1.0f, &QxdFx::onKneeTypeChanged, true);
    FxParam::init (&thresh, this, "thresh", -96.0f, 0.0f, -30.0f, &QxdFx::onForwarded, true);
    FxParam::init (&ratio, this, "ratio", 1.0f, 50.0f, 2.5f, &QxdFx::onForwarded, true);
    FxParam::init (&hiGain, this, "hiGain", -24.0f, 24.0f, 0.0f, &QxdFx::onForwarded, true);
    FxParam::init (&loGain, this, "loGain", -24.0f, 24.0f, 0.0f, &QxdFx::onForwarded, true);
    FxParam::init (&attack, this, "attack", 0.1f, 1000.0f, 2.0f, &QxdFx::onForwarded, true);
    FxParam::init (&release, this, "release", 1.0f, 2000.0f, 50.0f, &QxdFx::onForwarded, true);
    FxParam::init (&look, this, "look", 0.0f, 3.0f, 0.0f, &QxdFx::onLookChanged, true);

    // Must follow the setting of memoryOk, because onInterpLengthChanged passes no length on while
    // it is false. 4 ms is 192 samples at 48000 Hz.
    setInterpLength ((uint64_t) ((double) rate * 0.004));
    reset();
}

QxdFx::~QxdFx()
{
    kvDelete (cleanFx);
    kvDelete (vintageFx);
    for (float* s : scratch)
        kvFree (s);
    GainRamp::destroy (oldPathRamp);
    GainRamp::destroy (newPathRamp);
    MultiChannelDelay::destroy (plainDelay);
}

//==============================================================================
// Parameter callbacks

void QxdFx::onModeChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<QxdFx*> (owner);
    const float peak = self->peakMode.clamp (1.0f);
    if (peak != self->peakMode.getValue())
        self->peakMode.value = peak; // no callback of its own
    // Mode 0 means Clean and asks for dynCMode 1; mode 1 asks for 0. The mode is truncated, so a
    // move from 0.2 to 0.8 leaves dynCMode alone and queues no switch.
    const float dynC = self->dynCMode.clamp (truncIndex (self->mode.getValue(), 1) == 0 ? 1.0f : 0.0f);
    if (dynC != self->dynCMode.getValue())
    {
        // The value is written directly, so the callback that queues the engine switch is called
        // by hand.
        self->dynCMode.value = dynC;
        onDynCModeChanged (owner, &self->dynCMode);
    }
}

void QxdFx::onKneeTypeChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<QxdFx*> (owner);
    // The parameter is an index while the engines take a radius: kneeType 1 sends 12 dB to both.
    const float radius = qxdKneeTypes[truncIndex (self->kneeType.getValue(), qxdKneeTypeCount - 1)].radiusDb;
    if (self->cleanFx != nullptr)
        self->cleanFx->knee.setPending (radius);
    if (self->vintageFx != nullptr)
        self->vintageFx->knee.setPending (radius);
}

void QxdFx::onLookChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<QxdFx*> (owner);
    // The engines take milliseconds, the plain delay takes samples. All three get the same
    // look-ahead so that the paths line up in time when cross-faded: look 2 is 2 ms, or 96 samples
    // at 48000 Hz.
    const float ms = lookMs[truncIndex (self->look.getValue(), 3)];
    if (self->cleanFx != nullptr)
        self->cleanFx->look.setPending (ms);
    if (self->vintageFx != nullptr)
        self->vintageFx->look.setPending (ms);
    if (self->plainDelay != nullptr)
        self->plainDelay->setDelay ((uint64_t) ((double) ms * (double) self->sampleRate / 1000.0),
                                    self->shouldDeferCallbacks());
}

void QxdFx::onForwarded (Fx* owner, FxParam* record)
{
    auto* self = static_cast<QxdFx*> (owner);
    const float v = record->getValue();
    // One callback serves six parameters and tells them apart by the record's address, so a new
    // forwarded parameter needs a branch here as well as its init call.
    auto send = [&] (auto* engine) {
        if (engine == nullptr)
            return;
        if (record == &self->thresh)
            engine->thresh.setPending (v);
        else if (record == &self->ratio)
            engine->ratio.setPending (v);
        else if (record == &self->hiGain)
            engine->hiGain.setPending (v);
        else if (record == &self->loGain)
            engine->loGain.setPending (v);
        else if (record == &self->attack)
            engine->attack.setPending (v);
        else if (record == &self->release)
            engine->release.setPending (v);
    };
    send (self->cleanFx);
    send (self->vintageFx);
}

void QxdFx::onDynCModeChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<QxdFx*> (owner);
    // The order matters: begin works out the path being left from isClean(), which commit
    // overwrites.
    self->deferCallback (&QxdFx::beginEngineSwitch);
    self->deferCallback (&QxdFx::commitEngineSwitch);
}

void QxdFx::onMuteChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<QxdFx*> (owner);
    self->deferCallback (&QxdFx::beginMuteSwitch);
    self->deferCallback (&QxdFx::commitMuteSwitch);
}

void QxdFx::onEnableChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<QxdFx*> (owner);
    self->deferCallback (&QxdFx::beginEnableSwitch);
    self->deferCallback (&QxdFx::commitEnableSwitch);
}

//==============================================================================
// Switch phases

void QxdFx::startTransition()
{
    // Without deferral, or with a zero length, the targets (0 for the old path, 1 for the new) are
    // set with ramping off.
    const bool ramped = shouldDeferCallbacks() && interpLength != 0;
    fade (oldPathRamp, 1.0f, 0.0f, ramped);
    fade (newPathRamp, 0.0f, 1.0f, ramped);
}

void QxdFx::beginEngineSwitch (Fx* owner)
{
    auto* self = static_cast<QxdFx*> (owner);
    // While the band is muted or its dynamics are off, neither engine is heard and there is
    // nothing to fade; the commit step still records the new engine.
    if (! self->memoryOk || ! self->enabled || self->muted)
        return;
    self->startInterp();
    self->startTransition();
    self->routing = self->isClean() ? cleanToVintage : vintageToClean;
}

void QxdFx::commitEngineSwitch (Fx* owner)
{
    auto* self = static_cast<QxdFx*> (owner);
    // Atomic because the editor side's meters read it too; relaxed, as the flag publishes no other
    // data.
    self->clean.store (truncIndex (self->mode.getValue(), 1) == 0, relaxed);
}

void QxdFx::beginMuteSwitch (Fx* owner)
{
    auto* self = static_cast<QxdFx*> (owner);
    if (! self->memoryOk)
        return;
    self->startInterp();
    self->startTransition();
    const bool c = self->isClean();
    // muted still holds the old state, so true means the band is being unmuted. With dynamics off
    // the delay stands in for the engine: muting then gives delayToSilence.
    if (self->muted)
        self->routing = ! self->enabled ? silenceToDelay : (c ? silenceToClean : silenceToVintage);
    else
        self->routing = ! self->enabled ? delayToSilence : (c ? cleanToSilence : vintageToSilence);
}

void QxdFx::commitMuteSwitch (Fx* owner)
{
    auto* self = static_cast<QxdFx*> (owner);
    self->muted = self->mute.getValue() != 0.0f;
    if (self->muted)
        self->resetState(); // an unmute then fades in from cleared state
}

void QxdFx::beginEnableSwitch (Fx* owner)
{
    auto* self = static_cast<QxdFx*> (owner);
    // A muted band has no audible path to fade. The commit step still stores the switch, and a
    // later unmute picks its path from it.
    if (! self->memoryOk || self->muted)
        return;
    self->startInterp();
    self->startTransition();
    const bool c = self->isClean();
    if (self->enabled)
        self->routing = c ? cleanToDelay : vintageToDelay;
    else
        self->routing = c ? delayToClean : delayToVintage;
}

void QxdFx::commitEnableSwitch (Fx* owner)
{
    auto* self = static_cast<QxdFx*> (owner);
    self->enabled = self->enable.getValue() != 0.0f;
    if (! self->memoryOk)
        return;
    // Clears the path that has just been left, so that its old samples do not sound when it is
    // next faded in.
    if (self->enabled)
        self->plainDelay->clear();
    else if (self->isClean())
        self->cleanFx->reset();
    else
        self->vintageFx->reset();
}

//==============================================================================
void QxdFx::resetState()
{
    if (! memoryOk)
        return;
    cleanFx->reset();
    vintageFx->reset();
    plainDelay->clear();
}

void QxdFx::onSideChainChanged()
{
    // The engines look for the key behind the band channels and choose it by their own numSc, so
    // their count must match this stage's.
    if (cleanFx != nullptr)
        cleanFx->setNumSideChain (numSc);
    if (vintageFx != nullptr)
        vintageFx->setNumSideChain (numSc);
}

void QxdFx::onInterpLengthChanged (uint64_t samples)
{
    if (! memoryOk)
        return;
    // Engines, path ramps and the delay's own fade share one length, so that they keep step with
    // the transition.
    cleanFx->setInterpLength (samples);
    vintageFx->setInterpLength (samples);
    oldPathRamp->setRampLength (samples);
    newPathRamp->setRampLength (samples);
    plainDelay->setFadeLength (samples);
}

void QxdFx::runPath (int path, float** in, float** out, uint64_t n)
{
    switch (path)
    {
        case pathClean: cleanFx->processBlock (in, out, n); break;
        case pathVintage: vintageFx->processBlock (in, out, n); break;
        default: plainDelay->process (in, out, n); break;
    }
}

void QxdFx::processSteady (float** in, float** out, uint64_t n)
{
    if (! memoryOk)
    {
        copyChannels (out, in, numOut, n);
        return;
    }
    // Mute outranks the dynamics switch, which outranks the engine kind. No path runs here while
    // muted, so the state cleared by commitMuteSwitch stays cleared until the unmute.
    if (muted)
    {
        for (int ch = 0; ch < numOut; ++ch)
            std::memset (out[ch], 0, sizeof (float) * n);
        return;
    }
    runPath (! enabled ? pathDelay : (isClean() ? pathClean : pathVintage), in, out, n);
}

void QxdFx::processInterp (float** in, float** out, uint64_t n)
{
    if (! memoryOk)
    {
        copyChannels (out, in, numOut, n);
        return;
    }

    // The path being left is faded at its output; the one being entered is fed a faded input
    // (its key unchanged), so its detector and delay line fill with the rising signal.
    const RoutingPaths r = routingPaths[std::clamp (routing, 0, 11)];
    float* faded[maxChannels * 2] = {};
    for (int ch = 0; ch < numSc; ++ch)
        faded[numIn + ch] = in[numIn + ch];

    // Coming out of silence needs no second buffer: the faded band is written to out and the path
    // runs there in place.
    if (r.from < 0)
    {
        newPathRamp->process (in, out, n);
        for (int ch = 0; ch < numIn; ++ch)
            faded[ch] = out[ch];
        runPath (r.to, faded, out, n);
        return;
    }

    runPath (r.from, in, out, n);
    oldPathRamp->process (out, out, n);
    // A fade to silence ends here, with the old path's faded output as the whole result.
    if (r.to < 0)
        return;

    // out already holds the old path, so the new one runs in place in scratch and is added last.
    // scratch has maxBlock samples, which limits n to 256.
    newPathRamp->process (in, scratch, n);
    for (int ch = 0; ch < numIn; ++ch)
        faded[ch] = scratch[ch];
    runPath (r.to, faded, scratch, n);
    addChannels (out, scratch, numOut, n);
}

//==============================================================================
bool QxdFx::readGain (float& outDb)
{
    float lo = 0.0f, hi = 0.0f;
    // Only the selected engine is read, so the other one's trackers are left as they are; the null
    // test comes first because an engine's allocation can fail.
    const bool fresh = isClean() ? cleanFx != nullptr && cleanFx->readGainRange (lo, hi)
                                 : vintageFx != nullptr && vintageFx->readGainRange (lo, hi);
    if (! fresh)
        return false;
    // Gains between -6 and 0 dB since the last read give -3.
    outDb = (lo + hi) / 2.0f;
    return true;
}

bool QxdFx::readLevel (float& outDb)
{
    float lo = 0.0f, hi = 0.0f;
    const bool fresh = isClean() ? cleanFx != nullptr && cleanFx->readLevelRange (lo, hi)
                                 : vintageFx != nullptr && vintageFx->readLevelRange (lo, hi);
    if (! fresh)
        return false;
    // The smallest level is not used; a largest level of -200 dB is reported as -144.
    outDb = std::max (hi, -144.0f);
    return true;
}
