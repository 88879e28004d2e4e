/*
 * Computes one gain curve from a key signal and multiplies it onto all channels of the delayed
 * input. Parameter callbacks stay apart from the sample path: they set a flag, aim a ramp or queue
 * a pair of switch steps. Audio comes in through processSteady, or through processInterp while a
 * switch fades; both work in pieces that fit the scratch buffers, turn the key into an envelope in
 * levelBuf and hand over to processGain. There levelBuf is overwritten in place, from level to
 * static gain to smoothed gain, so the order of the steps matters. Extremes gathered on the way go
 * out in onControlBlock, to the event sink and to readMeters.
 */
#include "DynVFx.h"

#include "DynCurve.h"
#include "DynEngineCommon.h"
#include "DynEvents.h"
#include "EnvFollower.h"
#include "GainRamp.h"
#include "KvAlloc.h"
#include "KvLog.h"
#include "LogGainTable.h"
#include "MultiChannelDelay.h"
#include "ScBiquadFx.h"
#include "SpectTapIFace.h"
#include "VectorOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
constexpr LogGainTableSpec tableSpec { 32, 2, 10 };
constexpr std::memory_order relaxed = std::memory_order_relaxed;
} // namespace

using namespace DynEngineCommon;

// Widens the running extremes, so several calls between two restarts add up to one range. With n
// of zero the minimum stays at the 1e10 set by restart, so users must test count before reading
// it.
void DynVFx::Stats::take (const float* x, uint64_t n)
{
    float lo = minimum, hi = maximum;
    for (uint64_t i = 0; i < n; ++i)
    {
        lo = std::min (lo, x[i]);
        hi = std::max (hi, x[i]);
    }
    minimum = lo;
    maximum = hi;
    count += (int64_t) n;
}

//==============================================================================
DynVFx::DynVFx (float rate, int channels, bool gate, DynEventI* eventSink)
    : DynEngineFx (rate, channels, gate, eventSink, "DynVFx")
{
    table = LogGainTable::create (tableSpec);
    detector = EnvFollower::create (numIn, rate);
    // One channel is enough: the detector folds the key channels into a single levelBuf, and every
    // audio channel gets the same gain.
    gainSmoother = EnvFollower::create (1, rate);
    scFilter = kvNew<ScBiquadFx> (rate, numIn, "DynVFxScFilter");
    lookDelay = MultiChannelDelay::create (numIn, lookSamples (50.0f, rate));

    // The control block length has to be set before it is read here, because all scratch buffers
    // take their size from it.
    setControlBlockTime (0.005);
    useControlBlocks = true;
    bufferLength = controlBlockLength;

    bool buffersOk = true;
    for (int ch = 0; ch < numIn; ++ch)
    {
        dryBuf[ch] = kvAllocArray<float> (bufferLength);
        keyBuf[ch] = kvAllocArray<float> (bufferLength);
        plainKeyBuf[ch] = kvAllocArray<float> (bufferLength);
        dryMixBuf[ch] = kvAllocArray<float> (bufferLength);
        buffersOk = buffersOk && dryBuf[ch] != nullptr && keyBuf[ch] != nullptr && plainKeyBuf[ch] != nullptr
                    && dryMixBuf[ch] != nullptr;
    }
    levelBuf = kvAllocArray<float> (bufferLength);

    makeup = GainRamp::create (numIn);
    wetIn = GainRamp::create (numIn);
    wetOut = GainRamp::create (numIn);
    dry = GainRamp::create (numIn);
    monitor = GainRamp::create (numIn);
    mixWet = GainRamp::create (numIn);
    mixDry = GainRamp::create (numIn);
    filteredKey = GainRamp::create (numIn);
    plainKey = GainRamp::create (numIn);

    // A failed allocation does not stop the constructor. This flag sums up the outcome, and
    // callbacks that can run without the memory test their own pointers.
    memoryOk = numIn >= 1 && numIn <= maxChannels && buffersOk && levelBuf != nullptr && table != nullptr
               && detector != nullptr && gainSmoother != nullptr && scFilter != nullptr && lookDelay != nullptr
               && makeup != nullptr && wetIn != nullptr && wetOut != nullptr && dry != nullptr && monitor != nullptr
               && mixWet != nullptr && mixDry != nullptr && filteredKey != nullptr && plainKey != nullptr;

    if (memoryOk)
    {
        // The settled state of an enabled engine with the plain key and no monitor.
        dry->setGain (0.0f);
        monitor->setGain (0.0f);
        mixDry->setGain (0.0f);
        filteredKey->setGain (0.0f);
    }
    levelStats.restart();
    gainStats.restart();

    // Parameters are set up after the ramps and followers exist, so a callback that runs from here
    // on finds its target.
    FxParam::init (&enable, this, "enable", 0.0f, 1.0f, 1.0f, &DynVFx::onEnableChanged, true);
    FxParam::init (&knee, this, "knee", 0.0f, 24.0f, 0.0f, &DynVFx::onCurveChanged, true);
    FxParam::init (&thresh, this, "thresh", -72.0f, 0.0f, -30.0f, &DynVFx::onCurveChanged, true);
    FxParam::init (&ratio, this, "ratio", 1.0f, 50.0f, 2.5f, &DynVFx::onCurveChanged, true);
    FxParam::init (&makeupGain, this, "makeupGain", -24.0f, 24.0f, 0.0f, &DynVFx::onMakeupChanged, true);
    FxParam::init (&mix, this, "mix", 0.0f, 1.0f, 1.0f, &DynVFx::onMixChanged, true);
    FxParam::init (&attack, this, "attack", 0.1f, 1000.0f, 2.0f, &DynVFx::onAttackChanged, true);
    FxParam::init (&release, this, "release", 1.0f, 2000.0f, 50.0f, &DynVFx::onReleaseChanged, true);
    FxParam::init (&look, this, "look", 0.0f, 50.0f, 0.0f, &DynVFx::onLookChanged, true);
    FxParam::init (&peakMode, this, "peakMode", 0.0f, 1.0f, 1.0f, &DynVFx::onDetectorModeChanged, true);
    FxParam::init (&halfMode, this, "halfMode", 0.0f, 1.0f, 0.0f, &DynVFx::onDetectorModeChanged, true);
    FxParam::init (&scModeParam, this, "SC mode", 0.0f, 4.0f, 0.0f, &DynVFx::onScModeChanged, true);
    FxParam::init (&scMonitor, this, "SC monitor", 0.0f, 1.0f, 0.0f, &DynVFx::onScMonitorChanged, true);

    // Four milliseconds in whole samples, rounded down: 176 at a rate of 44100.
    setInterpLength ((uint64_t) (0.004 * (double) rate));
    reset();
}

// Releases the objects this class declares itself. Pointers used above but inherited from the base
// class are not touched here.
DynVFx::~DynVFx()
{
    LogGainTable::destroy (table);
    EnvFollower::free (detector);
    EnvFollower::free (gainSmoother);
    for (int ch = 0; ch < Fx::maxChannels; ++ch)
        kvFree (plainKeyBuf[ch]);
    kvFree (levelBuf);
    for (GainRamp* r : { makeup, filteredKey, plainKey })
        GainRamp::destroy (r);
}

//==============================================================================
// Parameter callbacks

void DynVFx::onCurveChanged (Fx* owner, FxParam*)
{
    // Only marks the table as stale. processGain rebuilds it before its next lookup, so several
    // changes between two blocks cost one rebuild.
    static_cast<DynVFx*> (owner)->curveDirty = true;
}

void DynVFx::onMakeupChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<DynVFx*> (owner);
    // Decibels to an amplitude factor: 20 dB gives 10, 0 dB gives 1, -20 dB gives 0.1.
    self->makeupLinear = (float) std::pow (10.0, (double) self->makeupGain.getValue() / 20.0);
    if (self->makeup != nullptr)
        self->makeup->setTarget (self->makeupLinear, self->shouldDeferCallbacks());
}

void DynVFx::onAttackChanged (Fx* owner, FxParam*)
{
    // The smoother's input is a gain: attack (compression grows) is a falling gain.
    auto* self = static_cast<DynVFx*> (owner);
    if (self->gainSmoother != nullptr)
        self->gainSmoother->setRelease (self->attack.getValue());
}

// The mirror of onAttackChanged: when compression lets go the gain rises, which the follower
// treats as its attack.
void DynVFx::onReleaseChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<DynVFx*> (owner);
    if (self->gainSmoother != nullptr)
        self->gainSmoother->setAttack (self->release.getValue());
}

void DynVFx::onDetectorModeChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<DynVFx*> (owner);
    self->curveDirty = true; // the table maps a mean square, not an amplitude, in that kind
    if (self->detector == nullptr)
        return;

    EnvFollower& d = *self->detector;
    if (self->peakMode.getValue() != 0.0f)
    {
        // halfMode matters only in this branch; the mean square kind ignores it.
        d.setMode (self->halfMode.getValue() != 0.0f ? EnvFollower::positivePeak : EnvFollower::peak);
        d.setAttack (0.0f);
        d.setRelease (1.0f);
    }
    else
    {
        d.setMode (EnvFollower::meanSquare);
        d.setAttack (5.0f);
        d.setRelease (5.0f);
    }
}

// Two steps are queued, and their order counts: the first sets up the fades from the old routing,
// the second completes the change.
void DynVFx::onEnableChanged (Fx* owner, FxParam*)
{
    static_cast<DynVFx*> (owner)->deferCallback (&DynVFx::beginEnableSwitch);
    static_cast<DynVFx*> (owner)->deferCallback (&DynVFx::commitEnableSwitch);
}

void DynVFx::beginEnableSwitch (Fx* owner)
{
    auto* self = static_cast<DynVFx*> (owner);
    // Interpolation starts before the memory test, so the switch goes through its usual sequence
    // even when there are no ramps to move.
    self->startInterp();
    if (! self->hasMemory())
        return;

    const bool ramped = self->shouldDeferCallbacks();
    const bool on = self->enable.getValue() != 0.0f;
    // While monitoring, the key is what gets faded against the dry signal, so the wet ramps are
    // left alone.
    if (self->monitoring)
    {
        fadeGain (self->monitor, on ? 0.0f : 1.0f, on ? 1.0f : 0.0f, ramped);
    }
    else if (on)
    {
        // Only one of the two wet ramps moves per switch: wetIn rises when turning on, wetOut
        // falls when turning off. The other is pinned at 1, otherwise a value left by an earlier
        // switch would scale the signal too.
        self->wetOut->setGain (1.0f);
        fadeGain (self->wetIn, 0.0f, 1.0f, ramped);
    }
    else
    {
        self->wetIn->setGain (1.0f);
        fadeGain (self->wetOut, 1.0f, 0.0f, ramped);
    }
    // The dry ramp runs opposite to the wet or monitor ramp: 1 to 0 when turning on, 0 to 1 when
    // turning off.
    fadeGain (self->dry, on ? 1.0f : 0.0f, on ? 0.0f : 1.0f, ramped);
}

// A change that keeps the key filtered, or keeps it unfiltered, takes effect at once with no fade,
// such as 0 to 2. Crossing between the two groups, such as 0 to 1, goes through the queued pair so
// the filter can be faded in or out.
void DynVFx::onScModeChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<DynVFx*> (owner);
    const int wanted = (int) self->scModeParam.getValue();
    if (isFilteredKey (wanted) == isFilteredKey (self->scMode))
    {
        self->scMode = wanted;
        return;
    }
    self->deferCallback (&DynVFx::beginScModeSwitch);
    self->deferCallback (&DynVFx::commitScModeSwitch);
}

// Aims the two key ramps in opposite directions. scMode still holds the old mode here; the target
// is read from the parameter when this step runs, not when it was queued.
void DynVFx::beginScModeSwitch (Fx* owner)
{
    auto* self = static_cast<DynVFx*> (owner);
    self->startInterp();
    if (! self->hasMemory())
        return;

    const bool ramped = self->shouldDeferCallbacks();
    const bool toFiltered = isFilteredKey ((int) self->scModeParam.getValue());
    fadeGain (self->filteredKey, toFiltered ? 0.0f : 1.0f, toFiltered ? 1.0f : 0.0f, ramped);
    fadeGain (self->plainKey, toFiltered ? 1.0f : 0.0f, toFiltered ? 0.0f : 1.0f, ramped);
}

// From here on the new mode selects the key and the detector's input. Until then processInterp
// goes on with the old one.
void DynVFx::commitScModeSwitch (Fx* owner)
{
    auto* self = static_cast<DynVFx*> (owner);
    self->scMode = (int) self->scModeParam.getValue();
}

//==============================================================================
void DynVFx::onInterpLengthChanged (uint64_t samples)
{
    // One length for the filter, the gain ramps and the delay, so that changes started together
    // also finish together. The null tests cover a constructor whose allocations failed.
    if (scFilter != nullptr)
        scFilter->setInterpLength (samples);
    for (GainRamp* r : { makeup, wetIn, wetOut, dry, monitor, mixWet, mixDry, filteredKey, plainKey })
        if (r != nullptr)
            r->setRampLength (samples);
    if (lookDelay != nullptr)
        lookDelay->setFadeLength (samples);
}

// makeup, mixWet and mixDry are left out because they belong to no switch: processGain runs them
// in steady blocks too. resetState lands those three.
void DynVFx::endInterp()
{
    for (GainRamp* r : { wetIn, wetOut, dry, monitor, filteredKey, plainKey })
        landRamp (r);
}

void DynVFx::resetState()
{
    // Written before the state is cleared. pendingResetEvent below makes the next onControlBlock
    // write another one, after sampleCount has gone back to zero.
    writeResetEvent();
    if (detector != nullptr)
        detector->setEnvelope (0.0f);
    // The smoother holds pure gain reduction (makeup has its own ramp): restart at unity.
    if (gainSmoother != nullptr)
        gainSmoother->setEnvelope (1.0f);
    if (scFilter != nullptr)
        scFilter->reset();
    levelStats.restart();
    gainStats.restart();
    if (lookDelay != nullptr)
        lookDelay->clear();
    for (GainRamp* r : { makeup, mixWet, mixDry })
        landRamp (r);
    sampleCount = 0;
    meterRange.reset();
    pendingResetEvent = true;
}

void DynVFx::onControlBlock()
{
    if (pendingResetEvent)
    {
        writeResetEvent();
        pendingResetEvent = false;
    }

    // Both statistics run over the same samples; until both have some, neither is restarted.
    if (levelStats.count > 0 && gainStats.count > 0)
    {
        // Merged in one step, so that a read taking the values meanwhile stands.
        meterLevelIsPeak.store (peakMode.getValue() != 0.0f, relaxed);
        // The level goes in as the detector produced it, amplitude or mean square; readMeters does
        // the conversion to decibels.
        meterRange.add (gainStats.minimum, levelStats.maximum, 1);
        if (sink != nullptr)
        {
            float level = levelStats.maximum;
            // The root turns a mean square into an amplitude, so the same toDb call serves both
            // kinds: 0.25 becomes 0.5.
            if (peakMode.getValue() == 0.0f)
                level = std::sqrt (level);
            sink->writeEvent (sampleCount, false, DynEvent::toDb (level), DynEvent::toDb (gainStats.minimum));
        }
        levelStats.restart();
        gainStats.restart();
    }
}

// On false both outputs keep whatever the caller had in them.
bool DynVFx::readMeters (float& levelDb, float& gainDb)
{
    float gain = 0.0f, level = 0.0f;
    if (! meterRange.take (gain, level))
        return false;

    // A mean square is already a squared quantity, so it takes 10 instead of 20: amplitude 0.5 and
    // mean square 0.25 both read about -6 dB. A level of zero has no logarithm and is reported as
    // floorDb.
    const double levelScale = meterLevelIsPeak.load (relaxed) ? 20.0 : 10.0;
    levelDb = level > 0.0f ? (float) (levelScale * std::log10 ((double) level)) : floorDb;
    gainDb = DynEvent::toDb (gain);
    return true;
}

//==============================================================================
// Processing

void DynVFx::rebuildTable()
{
    // Evaluates the static curve once per table entry, so the sample loop needs only a lookup. For
    // a gate the ratio is inverted, 2.5 becoming 0.4. The detector kind is baked in through
    // levelScale, so a change of peakMode makes the table stale as well.
    DynCurve curve {};
    const float r = ratio.getValue();
    const DynCurveSettings settings { 0, isGate ? (float) (1.0 / (double) r) : r, thresh.getValue(), 0.0f,
                                      knee.getValue() };
    settings.buildCurve (curve);

    const double levelScale = peakMode.getValue() != 0.0f ? 20.0 : 10.0;
    table->fill ([&curve, levelScale] (float x) {
        const float levelDb = (float) (levelScale * std::log10 ((double) x));
        float g = curve.gainDb (levelDb);
        // Written as a negated comparison so that NaN also ends up at the floor. The stored gain
        // therefore never drops below about 6e-8.
        if (! (g > floorDb))
            g = floorDb;
        return (float) std::pow (10.0, (double) g / 20.0);
    });
    curveDirty = false;
}

void DynVFx::selectKey (float* const* in, const float** key) const
{
    selectKeyChannels (in, key, numIn, numSc, scMode);
}

// Leaves two results: the envelope in levelBuf for processGain, and the key as the detector hears
// it in keyBuf for monitoring.
void DynVFx::processKey (float* const* in, uint64_t n)
{
    const float* key[Fx::maxChannels] = {};
    selectKey (in, key);

    if (tap != nullptr)
        tap->tap (tapSource, SpectTapIFace::kindPre, key, numIn, (int64_t) n);

    if (isFilteredKey (scMode))
    {
        scFilter->processBlock (const_cast<float**> (key), keyBuf, n);
        detector->process (keyBuf, levelBuf, n);
    }
    else if (isPlainKey (scMode))
    {
        // The detector reads the key in place; the copy that follows exists for the monitor path,
        // which is handed keyBuf.
        detector->process (key, levelBuf, n);
        copyChannels (keyBuf, key, numIn, n);
    }
    else
    {
        // No key source of that number: the detector hears silence.
        for (int ch = 0; ch < numIn; ++ch)
            std::memset (keyBuf[ch], 0, sizeof (float) * n);
        // The detector still runs on the zeros, so its envelope carries on from its last value and
        // levelBuf gets fresh contents.
        detector->process (keyBuf, levelBuf, n);
    }

    if (tap != nullptr)
        tap->tap (tapSource, SpectTapIFace::kindPost, isFilteredKey (scMode) ? keyBuf : key, numIn, (int64_t) n);
}

// Expects the envelope of the same n samples in levelBuf and destroys it. in and out may be the
// same buffers, as processInterp passes them.
void DynVFx::processGain (const float* const* in, float* const* out, uint64_t n)
{
    if (curveDirty)
        rebuildTable();

    // Has to come before the lookup, which overwrites the levels with gains; gainStats is likewise
    // taken only after smoothing.
    levelStats.take (levelBuf, n);
    for (uint64_t i = 0; i < n; ++i)
        levelBuf[i] = table->lookup (levelBuf[i]);
    const float* gains[] = { levelBuf };
    gainSmoother->process (gains, levelBuf, n);
    gainStats.take (levelBuf, n);

    // The gain comes from the undelayed key, so with look-ahead set it starts to move before the
    // loud part leaves the delay.
    lookDelay->process (in, out, n);

    // The dry copy is taken after the delay, to stay in time with the wet signal, and before the
    // in-place multiply. The test is made once and kept: the ramp may reach zero during this
    // block, and the copy must still be added.
    const bool withDry = ! isSilent (mixDry);
    if (withDry)
        mixDry->process (out, dryMixBuf, n);

    multiplyChannelsByCurve (out, out, levelBuf, numIn, n);
    if (! isUnity (makeup))
        makeup->process (out, out, n);
    if (! isUnity (mixWet))
        mixWet->process (out, out, n);
    if (withDry)
        addChannels (out, dryMixBuf, numIn, n);

    // Counts the samples that went through the gain stage; events are stamped with this number.
    sampleCount += (int64_t) n;
}

void DynVFx::processSteady (float** in, float** out, uint64_t n)
{
    if (! hasMemory())
    {
        // Without its memory the engine passes the input through unchanged.
        copyChannels (out, in, numIn, n);
        return;
    }

    forEachChunk (in, out, numIn, numSc, n, bufferLength, [this] (float** x, float** y, uint64_t m) {
        routeSteady (
            enabled, monitoring, x, y, keyBuf, numIn, m,
            [&] {
                // processKey goes first: it fills levelBuf, and the key may point into x, which
                // must be read before y is written if the two share memory.
                processKey (x, m);
                processGain (x, y, m);
            },
            [&] { processKey (x, m); });
    });
}

void DynVFx::processInterp (float** in, float** out, uint64_t n)
{
    if (! hasMemory())
    {
        copyChannels (out, in, numIn, n);
        return;
    }

    forEachChunk (in, out, numIn, numSc, n, bufferLength, [this] (float** x, float** y, uint64_t m) {
        // Both keys run, so a key-source change cross-fades between warmed-up paths.
        const float* key[Fx::maxChannels] = {};
        selectKey (x, key);
        // keyBuf ends up as the sum of the unfiltered key times one ramp and the filtered key
        // times the other, which is the cross-faded key.
        plainKey->process (key, plainKeyBuf, m);
        scFilter->processBlock (const_cast<float**> (key), keyBuf, m);
        filteredKey->process (keyBuf, keyBuf, m);
        addChannels (keyBuf, plainKeyBuf, numIn, m);

        if (isFilteredKey (scMode))
        {
            detector->process (keyBuf, levelBuf, m);
        }
        else if (isPlainKey (scMode))
        {
            // In a plain mode the detector gets the key without the fade, while a filtered mode
            // above feeds it the cross-faded sum.
            detector->process (key, levelBuf, m);
        }
        else
        {
            // plainKeyBuf is free to be cleared, since its contents are already added into keyBuf.
            // keyBuf itself must stay intact for the monitor.
            for (int ch = 0; ch < numIn; ++ch)
                std::memset (plainKeyBuf[ch], 0, sizeof (float) * m);
            detector->process (plainKeyBuf, levelBuf, m);
        }

        routeInterp (dry, wetIn, wetOut, monitor, x, y, dryBuf, keyBuf, numIn, m, [&] { processGain (y, y, m); });
    });
}
