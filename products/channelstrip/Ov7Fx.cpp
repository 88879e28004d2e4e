/*
 * Processes a block of audio in place through polarity, five modules in a user-set order, pan,
 * width, output gain and a limiter, metering both ends. Parameter callbacks seldom touch
 * processing state directly: bypass, limiter and route changes queue deferred steps that start an
 * interpolation. During it processInterp crossfades old and new paths through two scratch buffers;
 * otherwise processSteady runs just the path chosen by active and limiterOn. Modules report their
 * signal back through tap(), which feeds the selected analyser. Both process methods use the
 * stages without null checks, so they test hasMemory() first and pass the input through if it
 * fails.
 */
#include "Ov7Fx.h"

#include "DynFx.h"
#include "EnableMixFx.h"
#include "GainRamp.h"
#include "KvAlloc.h"
#include "KvUtils.h"
#include "MultiChannelDelay.h"
#include "OutputLimiter.h"
#include "Ov7EqFx.h"
#include "PolarityFx.h"
#include "Spect.h"
#include "StereoWidth.h"
#include "TransientFx.h"
#include "TubeSatFx.h"
#include "VectorOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float panScale = 1.4142135f;
// Only the starting length: onInterpLengthChanged replaces it with the interpolation length.
constexpr uint64_t stereoRampLength = 256;
// Shared by the limiter's setup, the default of limitCeiling and the fallback for a non-finite
// ceiling, so the three agree.
constexpr float defaultCeilingDb = -0.1f;
constexpr float limiterReleaseMs = 100.0f;

// Rounds to the nearest whole sample: 0.003 s at 44100 Hz is 132.3 and gives 132.
uint64_t roundSamples (double seconds, float rate)
{
    return (uint64_t) std::llround (seconds * (double) rate);
}

// Replaces NaN and both infinities, so that a bad parameter value cannot spread into a gain.
float finiteOr (float v, float fallback)
{
    return std::isfinite (v) ? v : fallback;
}
} // namespace

//==============================================================================
Ov7Fx::Ov7Fx (float rate, int channels, int outputs) : InterpFx (rate, channels, outputs, "Ov7Fx")
{
    // Four milliseconds, rounded down: 176 samples at 44100 Hz. This sets both the scratch size
    // and the interpolation length.
    scratchLength = (int64_t) (0.004 * (double) rate);
    // tap() drops any block whose channel count differs from the analyser's.
    const int spectChannels = std::min (channels, (int) maxChannels);
    preSpect = kvNew<Spect> (rate, spectChannels);
    postSpect = kvNew<Spect> (rate, spectChannels);

    eq = kvNew<Ov7EqFx> (rate, channels);
    if (eq != nullptr)
        eq->setTap (this);

    gate = kvNew<DynFx> (rate, channels, true);
    if (gate != nullptr)
        gate->setTap (this, tapGate);
    comp = kvNew<DynFx> (rate, channels, false);
    if (comp != nullptr)
        comp->setTap (this, tapComp);

    if (auto* shaper = kvNew<TransientFx> (rate, channels))
    {
        transient = kvNew<EnableMixFx> (shaper);
        // Without the wrapper nothing would keep a pointer to the shaper, so it is released here.
        // Once wrapped, the destructor deletes only the wrapper.
        if (transient == nullptr)
            kvDelete (shaper);
    }
    // The strip has its own EQ: the tube's tone stack stays out of the path.
    tube = kvNew<TubeSatFx> (rate, channels);
    if (tube != nullptr)
        tube->eqEnable.setValue (0.0f);

    panStage = StereoWidth::create();
    if (panStage != nullptr)
    {
        panStage->scale = panScale;
        panStage->centreHold = 1;
        panStage->setRampLength (stereoRampLength);
        // The same centre position as the default of the pan record, so the stage and the
        // parameter start out in agreement.
        panStage->setWidth (0.5f, false);
    }
    widthStage = MidSideGain::create();
    if (widthStage != nullptr)
        widthStage->setRampLength (stereoRampLength);

    limiter = OutputLimiter::create (rate, numOut);
    if (limiter != nullptr)
    {
        limiter->setThresholdDb (defaultCeilingDb);
        limiter->setCeilingDb (defaultCeilingDb);
        limiter->setRelease (limiterReleaseMs);
    }

    // Room for the largest latency the container can report (both 50 ms look-aheads, the
    // limiter's 3 ms and the tube upsampler's 63 samples): a smaller line would leave the
    // bypassed signal out of line with the processed one.
    const uint64_t maxDelay = 2 * roundSamples (0.050, rate) + roundSamples (0.003, rate) + 63;
    // At 48000 Hz this is 2 * 2400 + 144 + 63 = 5007 samples.
    bypassDelay = MultiChannelDelay::create (numOut, maxDelay);

    polarityFx = kvNew<PolarityFx> (rate, numOut);
    metersOk = outPeak.init (numOut);
    // The init call stands to the left of && so that it still runs after an earlier one has
    // failed. The other order would skip the remaining meters.
    metersOk = outRms.init (rate, numOut) && metersOk;
    metersOk = inPeak.init (numOut) && metersOk;
    metersOk = inRms.init (rate, numOut) && metersOk;
    outGainRamp = GainRamp::create (numOut);
    dryRamp = GainRamp::create (numOut);
    wetRamp = GainRamp::create (numOut);
    unlimitedRamp = GainRamp::create (numOut);
    limitedRamp = GainRamp::create (numOut);
    // The two zero gains match the defaults bypass = 0 and limitEnable = 1: neither the dry nor
    // the unlimited copy is heard if an interpolation runs before a switch.
    if (dryRamp != nullptr)
        dryRamp->setGain (0.0f);
    if (unlimitedRamp != nullptr)
        unlimitedRamp->setGain (0.0f);

    // A rate below 250 Hz makes scratchLength 0, so at least one sample is requested.
    const int64_t bufferLength = std::max<int64_t> (scratchLength, 1);
    bool scratchOk = true;
    for (int c = 0; c < numOut; ++c)
    {
        scratchA[c] = kvAllocArray<float> ((size_t) bufferLength);
        scratchB[c] = kvAllocArray<float> ((size_t) bufferLength);
        scratchOk = scratchOk && scratchA[c] != nullptr && scratchB[c] != nullptr;
    }

    // metersOk is not part of this test. The meters are checked separately wherever they are used,
    // so a strip without them still processes audio.
    memoryOk = scratchOk && preSpect != nullptr && postSpect != nullptr && eq != nullptr
               && gate != nullptr && comp != nullptr && transient != nullptr && tube != nullptr
               && panStage != nullptr && widthStage != nullptr && limiter != nullptr
               && bypassDelay != nullptr && polarityFx != nullptr && outGainRamp != nullptr
               && dryRamp != nullptr && wetRamp != nullptr && unlimitedRamp != nullptr
               && limitedRamp != nullptr;

    FxParam::init (&outGain, this, "outGain", -24.0f, 24.0f, 0.0f, onOutGainChanged, true);
    FxParam::init (&bypass, this, "bypass", 0.0f, 1.0f, 0.0f, onBypassChanged, true);
    FxParam::init (&limitEnable, this, "limitEnable", 0.0f, 1.0f, 1.0f, onLimitEnableChanged, true);
    FxParam::init (&limitCeiling, this, "limitCeiling", -12.0f, 0.0f, defaultCeilingDb, onLimitCeilingChanged, true);
    FxParam::init (&pan, this, "pan", 0.0f, 1.0f, 0.5f, onPanChanged, true);
    FxParam::init (&width, this, "width", 0.0f, 1.0f, 0.5f, onWidthChanged, true);
    // Slot k starts with route code k, so the default route holds no duplicates.
    for (int k = 0; k < numSlots; ++k)
        FxParam::init (&route[k], this, "routeN", 0.0f, 4.0f, (float) k, onRouteChanged, true);

    FxParam* graphEnables[numModules] = { &eqEnable, &gateEnable, &compEnable, &transEnable, &tubeEnable };
    const char* enableNames[numModules] = { "eqEnable", "gateEnable", "compEnable", "transEnable", "tubeEnable" };
    for (int i = 0; i < numModules; ++i)
    {
        // The strip's enable starts from the module's own default, or from 1 if the module could
        // not be created. The modules must therefore exist before this loop.
        const FxParam* own = moduleEnableRecord (i);
        const float def = own != nullptr ? own->getValue() : 1.0f;
        FxParam::init (graphEnables[i], this, enableNames[i], 0.0f, 1.0f, def, onModuleEnableChanged, true);
    }

    InterpFx::reset();
    // One interpolation block must fit in scratchA and scratchB, so both lengths follow the
    // scratch size.
    const uint64_t length = (uint64_t) std::max<int64_t> (scratchLength, 1);
    setInterpLength (length);
    setControlBlockLength (length);
    useControlBlocks = true;
}

Ov7Fx::~Ov7Fx()
{
    kvDelete (eq);
    kvDelete (gate);
    kvDelete (comp);
    kvDelete (transient);
    kvDelete (tube);
    outPeak.free();
    outRms.free();
    inPeak.free();
    inRms.free();
    kvDelete (polarityFx);
    StereoWidth::destroy (panStage);
    MidSideGain::destroy (widthStage);
    OutputLimiter::destroy (limiter);
    MultiChannelDelay::destroy (bypassDelay);
    for (GainRamp* r : { outGainRamp, dryRamp, wetRamp, unlimitedRamp, limitedRamp })
        GainRamp::destroy (r);
    for (int c = 0; c < maxChannels; ++c)
    {
        kvFree (scratchA[c]);
        kvFree (scratchB[c]);
    }
    // The analysers go after the modules, which hold this object as their tap and reach the
    // analysers through it.
    kvDelete (postSpect);
    kvDelete (preSpect);
}

//==============================================================================
FxParam* Ov7Fx::findParam (const char* paramName)
{
    if (paramName == nullptr)
        return nullptr;
    // This is the EQ module's own enable, not the strip's eqEnable. The latter writes to the same
    // record through applyModuleEnable.
    if (equalsIgnoreCase (paramName, "EQ enable"))
        return eq != nullptr ? &eq->enable : nullptr;
    if (equalsIgnoreCase (paramName, "polarity"))
        return polarityFx != nullptr ? &polarityFx->polarity : nullptr;
    return Fx::findParam (paramName);
}

// Sets how far the bypassed signal is delayed, in samples, to keep it in line with the processed
// one. A negative count is taken as 0.
void Ov7Fx::setBypassLatency (int samples)
{
    if (bypassDelay == nullptr)
        return;
    // Live audio is what a fade protects; while bypassed the delayed input is live.
    bypassDelay->setDelay ((uint64_t) std::max (samples, 0), ! active);
}

// Turns any number of route changes since the last call into one switch, so a preset that writes
// several slots does not start several.
void Ov7Fx::update()
{
    if (! routeDirty)
        return;
    routeDirty = false;
    // The order matters: the modules are told to turn off while resolvedRoute still holds the old
    // order, and only then does applyRoute change the order and turn them on again.
    deferCallback (disableModules);
    deferCallback (applyRoute);
}

// Drops what the modules, limiter, bypass line and meters remember. beginBypassSwitch calls it
// before the processed path fades in, so that audio from before the bypass does not sound again.
void Ov7Fx::resetState()
{
    for (Fx* module : { (Fx*) eq, (Fx*) gate, (Fx*) comp, (Fx*) transient, (Fx*) tube })
        if (module != nullptr)
            module->reset();
    if (limiter != nullptr)
        limiter->reset();
    if (bypassDelay != nullptr)
        bypassDelay->clear();
    if (metersOk)
    {
        outPeak.clear();
        outRms.clear();
        inPeak.clear();
        inRms.clear();
    }
}

// Only the two dynamics modules use the side chain. prepareChannels places its channels directly
// after the main ones.
void Ov7Fx::onSideChainChanged()
{
    if (comp != nullptr)
        comp->setNumSideChain (numSc);
    if (gate != nullptr)
        gate->setNumSideChain (numSc);
}

// Gives each part that fades the same length, so that their ramps span the same interpolation as
// the crossfades in processInterp.
void Ov7Fx::onInterpLengthChanged (uint64_t samples)
{
    for (InterpFx* module : { (InterpFx*) eq, (InterpFx*) gate, (InterpFx*) comp, (InterpFx*) transient, (InterpFx*) tube })
        if (module != nullptr)
            module->setInterpLength (samples);

    if (bypassDelay != nullptr)
        bypassDelay->setFadeLength (samples);
    if (panStage != nullptr)
        panStage->setRampLength (samples);
    if (widthStage != nullptr)
        widthStage->setRampLength (samples);
    for (GainRamp* r : { outGainRamp, dryRamp, wetRamp, unlimitedRamp, limitedRamp })
        if (r != nullptr)
            r->setRampLength (samples);

    // The scratch buffers only grow. A shorter length keeps the larger buffers, and the old
    // contents need not survive a reallocation because processInterp refills them in each block.
    if ((int64_t) samples <= scratchLength)
        return;

    scratchLength = (int64_t) samples;
    bool ok = true;
    for (int c = 0; c < numOut; ++c)
    {
        kvFree (scratchA[c]);
        kvFree (scratchB[c]);
        scratchA[c] = kvAllocArray<float> ((size_t) samples);
        scratchB[c] = kvAllocArray<float> ((size_t) samples);
        ok = ok && scratchA[c] != nullptr && scratchB[c] != nullptr;
    }
    // memoryOk also stands for the constructor's allocations, so it is only ever lowered here: a
    // successful growth must not hide an earlier failure.
    if (! ok)
        memoryOk = false;
}

//==============================================================================
void Ov7Fx::prepareChannels (float** in, float** out, uint64_t n, float** chans)
{
    // Copies the main input to the output, which the stages then work on in place. With two
    // outputs and one side-chain channel, chans[0] and chans[1] are the output buffers, chans[2]
    // is in[numIn], and the remaining entries stay null from the caller's initialiser.
    copyChannels (out, in, numOut, n);
    for (int c = 0; c < numOut; ++c)
        chans[c] = out[c];
    for (int k = 0; k < numSc && numOut + k < 2 * maxChannels; ++k)
        chans[numOut + k] = in[numIn + k];
}

// The part of the chain that processSteady and processInterp share. Whatever must differ between
// them, such as the limiter and the crossfades, stays outside.
void Ov7Fx::runModulesAndStereo (float** chans, uint64_t n)
{
    // A slot resolved to -1 yields no module and is skipped. A disabled module is still called,
    // since its enable record belongs to the module itself.
    for (int slot = 0; slot < numSlots; ++slot)
        if (Fx* module = getModule (resolvedRoute[slot]))
            module->processBlock (chans, chans, n);

    // Pan and width work on a channel pair, so a mono strip skips them.
    if (numOut > 1)
    {
        panStage->process (chans[0], chans[1], n);
        widthStage->process (chans[0], chans[1], n);
    }
    // Output gain comes before the limiter, so a boost made here still passes through the limiter
    // when it is on.
    outGainRamp->process (chans, chans, n);
}

void Ov7Fx::processSteady (float** in, float** out, uint64_t n)
{
    if (! hasMemory())
    {
        copyChannels (out, in, numOut, n);
        return;
    }
    // Only the delay line runs while bypassed. The modules and meters see no audio.
    if (! active)
    {
        bypassDelay->process (in, out, n);
        return;
    }

    float* chans[2 * maxChannels] = {};
    prepareChannels (in, out, n, chans);
    if (metersOk)
    {
        inPeak.process (chans, n);
        inRms.process (chans, n);
    }
    polarityFx->processBlock (chans, chans, n);
    runModulesAndStereo (chans, n);
    if (limiterOn)
        limiter->process (chans, chans, n);
    if (metersOk)
    {
        outPeak.process (chans, n);
        outRms.process (chans, n);
    }
}

// Runs both sides of the bypass and limiter switches at once and blends them. It reads neither
// active nor limiterOn: the gain ramps alone decide what is heard, so the flags may change without
// a jump within the block.
void Ov7Fx::processInterp (float** in, float** out, uint64_t n)
{
    if (! hasMemory())
    {
        copyChannels (out, in, numOut, n);
        return;
    }

    // InterpFx hands over at most one interpolation length, which the scratch buffers hold;
    // the bound only guards them.
    n = std::min<uint64_t> (n, (uint64_t) scratchLength);

    float* chans[2 * maxChannels] = {};
    prepareChannels (in, out, n, chans);
    if (metersOk)
    {
        inPeak.process (chans, n);
        inRms.process (chans, n);
    }
    polarityFx->processBlock (chans, chans, n);

    // The dry copy must be taken before wetRamp can scale chans in place. It already includes the
    // polarity stage.
    dryRamp->process (chans, scratchB, n);
    // When processing is switched on, the fade is applied to the input of the freshly reset
    // modules, so they meet a rising signal rather than a sudden one. When it is switched off, the
    // fade follows the whole chain instead, further down.
    if (switchingOn)
        wetRamp->process (chans, chans, n);

    runModulesAndStereo (chans, n);

    // Keeps the signal from before the limiter, and must therefore precede both limitedRamp and
    // the limiter. As above, the fade sits ahead of the limiter when switching on and behind it
    // when switching off.
    unlimitedRamp->process (chans, scratchA, n);
    if (limiterSwitchingOn)
        limitedRamp->process (chans, chans, n);
    limiter->process (chans, chans, n);
    if (! limiterSwitchingOn)
        limitedRamp->process (chans, chans, n);
    // Adds the two halves of the limiter crossfade. In a switch-off the limited gain goes from 1
    // to 0 and the unlimited from 0 to 1, so the block moves from one signal to the other. The sum
    // must be complete before the wet fade-out scales it.
    addChannels (chans, scratchA, numOut, n);

    if (! switchingOn)
        wetRamp->process (chans, chans, n);
    addChannels (chans, scratchB, numOut, n);

    if (metersOk)
    {
        outPeak.process (chans, n);
        outRms.process (chans, n);
    }
}

// Called by the modules with a block of their signal. It is passed on only if tapping is on, the
// source is the selected one and its kind is among the requested bits. The test on n also protects
// the unsigned cast below.
void Ov7Fx::tap (int32_t source, int32_t kind, const float* const* chans, int32_t numChannels, int64_t n)
{
    if (! isTapping() || source != getTapSource() || (kind & getTapKinds()) == 0 || n <= 0)
        return;
    // getSpect matches single kinds exactly, so a value with both bits set finds no analyser and
    // is dropped.
    Spect* target = getSpect (kind);
    if (target != nullptr && numChannels == target->getNumChannels())
        target->processSamples (chans, (uint64_t) n);
}

//==============================================================================
Fx* Ov7Fx::getModule (int routeCode) const
{
    // Any code outside the list, including the -1 of an unused slot, gives null, which the caller
    // skips.
    switch (routeCode)
    {
        case routeGate: return gate;
        case routeTube: return tube;
        case routeEq: return eq;
        case routeTrans: return transient;
        case routeComp: return comp;
        default: return nullptr;
    }
}

FxParam* Ov7Fx::findEqParam (int band, const char* paramName)
{
    return eq != nullptr ? eq->findBandParam (band, paramName) : nullptr;
}

// Selects the gate for 0 and the compressor for 1. Any other number gives null.
FxParam* Ov7Fx::findDynParam (int which, const char* paramName)
{
    DynFx* module = which == 0 ? gate : (which == 1 ? comp : nullptr);
    return module != nullptr ? module->findParam (paramName) : nullptr;
}

FxParam* Ov7Fx::findTubeParam (const char* paramName)
{
    return tube != nullptr ? tube->findParam (paramName) : nullptr;
}

FxParam* Ov7Fx::findTransParam (const char* paramName)
{
    return transient != nullptr ? transient->findParam (paramName) : nullptr;
}

Spect* Ov7Fx::getSpect (int kind) const
{
    if (kind == kindPre)
        return preSpect;
    if (kind == kindPost)
        return postSpect;
    return nullptr;
}

// If the meters could not be set up, this returns false and does not write to peakDb. The three
// readers below follow the same rule.
bool Ov7Fx::readInputPeak (float* peakDb, bool clearPeak)
{
    return metersOk && inPeak.readDb (peakDb, clearPeak);
}

bool Ov7Fx::readInputRms (float* rmsDb)
{
    return metersOk && inRms.readDb (rmsDb);
}

bool Ov7Fx::readOutputPeak (float* peakDb, bool clearPeak)
{
    return metersOk && outPeak.readDb (peakDb, clearPeak);
}

bool Ov7Fx::readOutputRms (float* rmsDb)
{
    return metersOk && outRms.readDb (rmsDb);
}

bool Ov7Fx::readInputMeters (float* peakDb, float* rmsDb, bool clearPeak)
{
    // Both reads are made before the results are combined. Joining the calls directly with ||
    // would skip the RMS read whenever the peak read returned true.
    const bool peakNew = readInputPeak (peakDb, clearPeak);
    const bool rmsNew = readInputRms (rmsDb);
    return peakNew || rmsNew;
}

bool Ov7Fx::readOutputMeters (float* peakDb, float* rmsDb, bool clearPeak)
{
    const bool peakNew = readOutputPeak (peakDb, clearPeak);
    const bool rmsNew = readOutputRms (rmsDb);
    return peakNew || rmsNew;
}

//==============================================================================
void Ov7Fx::onOutGainChanged (Fx* owner, FxParam* record)
{
    auto* fx = static_cast<Ov7Fx*> (owner);
    if (fx->outGainRamp == nullptr)
        return;
    // A non-finite value counts as 0 dB. The dB value then becomes a linear factor: -6 dB gives
    // about 0.501 and 24 dB about 15.85.
    const float dB = finiteOr (record->getValue(), 0.0f);
    fx->outGainRamp->setTarget (std::pow (10.0f, dB / 20.0f), fx->shouldDeferCallbacks());
}

// Queues the crossfade first and the change of active second. Both steps read the bypass record
// when they run, so after quick changes the latest value counts.
void Ov7Fx::onBypassChanged (Fx* owner, FxParam*)
{
    auto* fx = static_cast<Ov7Fx*> (owner);
    fx->deferCallback (beginBypassSwitch);
    fx->deferCallback (commitBypassSwitch);
}

void Ov7Fx::beginBypassSwitch (Fx* owner)
{
    auto* fx = static_cast<Ov7Fx*> (owner);
    if (fx->wetRamp == nullptr || fx->dryRamp == nullptr)
        return;
    const bool ramped = fx->shouldDeferCallbacks();
    fx->startInterp();
    // Any non-zero value means bypass, and so does NaN. commitBypassSwitch decides the same way,
    // so the fade and the flag agree.
    if (fx->bypass.getValue() != 0.0f)
    {
        fx->switchingOn = false;
        // Start gains are set explicitly, so each fade covers the full range whatever the ramps
        // held before.
        fx->wetRamp->setGain (1.0f);
        fx->wetRamp->setTarget (0.0f, ramped);
        fx->dryRamp->setGain (0.0f);
        fx->dryRamp->setTarget (1.0f, ramped);
    }
    else
    {
        // The reset must precede the fade-in, or the modules would start with state from before
        // the bypass.
        fx->resetState();
        fx->switchingOn = true;
        fx->wetRamp->setGain (0.0f);
        fx->wetRamp->setTarget (1.0f, ramped);
        fx->dryRamp->setGain (1.0f);
        fx->dryRamp->setTarget (0.0f, ramped);
    }
}

void Ov7Fx::commitBypassSwitch (Fx* owner)
{
    auto* fx = static_cast<Ov7Fx*> (owner);
    fx->active = fx->bypass.getValue() == 0.0f;
    // Processing resumes; the next bypass must start from silence, not from stale input.
    if (fx->active && fx->bypassDelay != nullptr)
        fx->bypassDelay->clear();
}

void Ov7Fx::onLimitEnableChanged (Fx* owner, FxParam*)
{
    auto* fx = static_cast<Ov7Fx*> (owner);
    fx->deferCallback (beginLimiterSwitch);
    fx->deferCallback (commitLimiterSwitch);
}

void Ov7Fx::beginLimiterSwitch (Fx* owner)
{
    auto* fx = static_cast<Ov7Fx*> (owner);
    if (! fx->active || fx->limitedRamp == nullptr || fx->unlimitedRamp == nullptr || fx->limiter == nullptr)
        return;
    const bool ramped = fx->shouldDeferCallbacks();
    fx->startInterp();
    if (fx->limitEnable.getValue() == 0.0f)
    {
        fx->limiterSwitchingOn = false;
        fx->limitedRamp->setGain (1.0f);
        fx->limitedRamp->setTarget (0.0f, ramped);
        fx->unlimitedRamp->setGain (0.0f);
        fx->unlimitedRamp->setTarget (1.0f, ramped);
    }
    else
    {
        // Clears the limiter's old gain state before its output is faded in.
        fx->limiter->reset();
        fx->limiterSwitchingOn = true;
        fx->limitedRamp->setGain (0.0f);
        fx->limitedRamp->setTarget (1.0f, ramped);
        fx->unlimitedRamp->setGain (1.0f);
        fx->unlimitedRamp->setTarget (0.0f, ramped);
    }
}

// Steady blocks follow limiterOn, whereas processInterp blends by the ramps that
// beginLimiterSwitch has set.
void Ov7Fx::commitLimiterSwitch (Fx* owner)
{
    auto* fx = static_cast<Ov7Fx*> (owner);
    fx->limiterOn = fx->limitEnable.getValue() != 0.0f;
}

void Ov7Fx::onLimitCeilingChanged (Fx* owner, FxParam* record)
{
    auto* fx = static_cast<Ov7Fx*> (owner);
    if (fx->limiter == nullptr)
        return;
    // Threshold and ceiling move together so the limiter's output scale stays 1.
    const float dB = finiteOr (record->getValue(), defaultCeilingDb);
    fx->limiter->setThresholdDb (dB);
    fx->limiter->setCeilingDb (dB);
}

void Ov7Fx::onPanChanged (Fx* owner, FxParam* record)
{
    auto* fx = static_cast<Ov7Fx*> (owner);
    if (fx->panStage != nullptr)
        fx->panStage->setWidth (record->getValue(), fx->shouldDeferCallbacks());
}

void Ov7Fx::onWidthChanged (Fx* owner, FxParam* record)
{
    auto* fx = static_cast<Ov7Fx*> (owner);
    if (fx->widthStage != nullptr)
        fx->widthStage->setWidth (finiteOr (record->getValue(), 0.5f), fx->shouldDeferCallbacks());
}

// Only marks the route as changed. update() later starts the switch once for all slots.
void Ov7Fx::onRouteChanged (Fx* owner, FxParam*)
{
    static_cast<Ov7Fx*> (owner)->routeDirty = true;
}

void Ov7Fx::onModuleEnableChanged (Fx* owner, FxParam* record)
{
    auto* fx = static_cast<Ov7Fx*> (owner);
    // The five records share this callback, so the address tells which one changed. The order must
    // match the lists in the constructor and applyModuleEnable and the cases of
    // moduleEnableRecord.
    FxParam* graphEnables[numModules] = { &fx->eqEnable, &fx->gateEnable, &fx->compEnable, &fx->transEnable, &fx->tubeEnable };
    for (int i = 0; i < numModules; ++i)
        if (graphEnables[i] == record)
            fx->applyModuleEnable (i);
}

void Ov7Fx::disableModules (Fx* owner)
{
    auto* fx = static_cast<Ov7Fx*> (owner);
    // While this is false applyModuleEnable gives every module 0, whatever its parameter says.
    fx->routeValid = false;
    fx->applyModuleEnables();
    fx->startInterp();
}

void Ov7Fx::applyRoute (Fx* owner)
{
    auto* fx = static_cast<Ov7Fx*> (owner);
    for (int k = 0; k < numSlots; ++k)
    {
        const float v = fx->route[k].getValue();
        // The range test comes before the cast because converting NaN or a huge value to an
        // integer is undefined. Fractions are cut off: slots holding 2.7, 2, -1 and NaN resolve to
        // 2, -1, -1 and -1, the second being a duplicate.
        int32_t code = std::isfinite (v) && v >= 0.0f && v < (float) numModules ? (int32_t) v : -1;
        for (int j = 0; j < k && code >= 0; ++j)
            if (fx->resolvedRoute[j] == code)
                code = -1; // first occurrence wins: a module runs at most once
        fx->resolvedRoute[k] = code;
    }
    // Must be set before applyModuleEnables, which would otherwise leave the modules off.
    fx->routeValid = true;
    fx->applyModuleEnables();
    fx->startInterp();
}

// Goes by position in the enable lists, while getModule goes by route code. The two numbers must
// not be mixed up.
FxParam* Ov7Fx::moduleEnableRecord (int index) const
{
    switch (index)
    {
        case 0: return eq != nullptr ? &eq->enable : nullptr;
        case 1: return gate != nullptr ? &gate->enable : nullptr;
        case 2: return comp != nullptr ? &comp->enable : nullptr;
        case 3: return transient != nullptr ? &transient->enable : nullptr;
        case 4: return tube != nullptr ? &tube->enable : nullptr;
        default: return nullptr;
    }
}

void Ov7Fx::applyModuleEnable (int index)
{
    const FxParam* graphEnables[numModules] = { &eqEnable, &gateEnable, &compEnable, &transEnable, &tubeEnable };
    FxParam* own = moduleEnableRecord (index);
    // An index out of range already produces a null record, so the array below is never read
    // outside its bounds.
    if (own == nullptr || index < 0 || index >= numModules)
        return;
    const float v = graphEnables[index]->getValue();
    // The module receives exactly 1 or 0: a parameter of 0.3 gives 1, while 0, NaN or an invalid
    // route gives 0.
    own->setPending (routeValid && v != 0.0f && ! std::isnan (v) ? 1.0f : 0.0f);
}

void Ov7Fx::applyModuleEnables()
{
    for (int i = 0; i < numModules; ++i)
        applyModuleEnable (i);
}
