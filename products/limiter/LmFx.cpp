#include "LmFx.h"

#include "BlockLimiter.h"
#include "DitherQuantizer.h"
#include "GainRamp.h"
#include "KvAlloc.h"
#include "KvLog.h"
#include "KvUtils.h"
#include "LevelMeters.h"
#include "LoudnessStateKeeper.h"
#include "MultiChannelDelay.h"
#include "UpsampledFx.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const char* const tag = "LmFx";
constexpr int loudnessMode = EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA
                             | EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_HISTOGRAM;
static_assert (loudnessMode == 127, "momentary, short-term, integrated, range, peaks and histogram");
static_assert (EBUR128_MODE_TRUE_PEAK == 49, "the meters' true-peak mode");

float dbOrFloor (double x)
{
    return x <= 1e-10 ? -200.0f : (float) (20.0 * std::log10 (x));
}

void raise (std::atomic<double>& field, double v)
{
    if (v > field.load (std::memory_order_relaxed))
        field.store (v, std::memory_order_relaxed);
}

void addInto (float* const* dst, float* const* src, int channels, uint64_t n)
{
    for (int c = 0; c < channels; ++c)
        for (uint64_t i = 0; i < n; ++i)
            dst[c][i] += src[c][i];
}

void copyInto (float* const* dst, float* const* src, int channels, uint64_t n)
{
    for (int c = 0; c < channels; ++c)
        if (dst[c] != src[c])
            std::memcpy (dst[c], src[c], sizeof (float) * n);
}

LmFx* self (Fx* fx)
{
    return static_cast<LmFx*> (fx);
}
} // namespace

LmFx::LmFx (float rate, int channels)
    : InterpFx (rate, channels, channels, "LmFx"), numChannels (std::clamp (channels, 1, maxChannels)),
      blockN (limiterBlockLength (rate)), windowReadInterval (std::max<uint64_t> ((uint64_t) (rate * 0.1), 1)),
      gatingStep (((uint64_t) rate + 5) / 10)
{
    bool ok = true;
    for (auto* side : { &inputSide, &outputSide })
        for (auto& m : side->maxima)
            m.store (0.0f, std::memory_order_relaxed);

    // 2. The oversampling wrapper and its factor record (its callback builds the first limiter).
    wrapper = kvNew<UpsampledTPLimiterFx> (rate, numChannels);
    ok = ok && wrapper != nullptr && wrapper->isValid();
    if (wrapper != nullptr)
    {
        FxParam::init (&wrapper->factorParam, wrapper, "upsample log factor", 0.0f, 3.0f, 0.0f,
                       &UpsampledFx::onFactorChanged, true);
        ok = ok && wrapper->isValid(); // the inner limiters are built by that first switch
    }

    // 3.-4. Dither, ramps, meters, bypass delay.
    dither = kvNew<DitherQuantizer> (rate, numChannels);
    dry = GainRamp::create (numChannels);
    wet = GainRamp::create (numChannels);
    wetOut = GainRamp::create (numChannels);
    unlimited = GainRamp::create (numChannels);
    limited = GainRamp::create (numChannels);
    inputSide.tracker = PeakTracker::create (numChannels);
    outputSide.tracker = PeakTracker::create (numChannels);
    inputSide.tpState = ebur128_init ((unsigned) numChannels, (unsigned long) rate, EBUR128_MODE_TRUE_PEAK);
    outputSide.tpState = ebur128_init ((unsigned) numChannels, (unsigned long) rate, EBUR128_MODE_TRUE_PEAK);
    for (int k = 0; k <= UpsampledFx::numFactors; ++k)
        bypassCapacity = std::max (bypassCapacity, (uint64_t) limiterLatency (rate, k, true));
    bypassDelay = MultiChannelDelay::create (numChannels, bypassCapacity);
    ok = ok && dither != nullptr && dry != nullptr && wet != nullptr && wetOut != nullptr && unlimited != nullptr && limited != nullptr
         && inputSide.tracker != nullptr && outputSide.tracker != nullptr && inputSide.tpState != nullptr
         && outputSide.tpState != nullptr && bypassDelay != nullptr;

    // 5. The loudness state, and the next one made ready.
    keeper = kvNew<LoudnessStateKeeper> ((unsigned) numChannels, (unsigned long) rate, loudnessMode);
    if (keeper != nullptr)
        keeper->service();
    lufsInit();
    if (keeper != nullptr)
        keeper->service();
    ok = ok && keeper != nullptr && loudState != nullptr;

    // 6.-7. Ramps of 1 ms, scratch, control blocks of 256 and the interleave buffer.
    const uint64_t rampLength = (uint64_t) std::floor (rate * 0.001);
    scratchSize = std::max (rampLength, controlBlock);
    for (int c = 0; c < numChannels; ++c)
    {
        scratchA[c] = kvAllocArray<float> (scratchSize);
        scratchB[c] = kvAllocArray<float> (scratchSize);
        scratchDry[c] = kvAllocArray<float> (scratchSize);
        ok = ok && scratchA[c] != nullptr && scratchB[c] != nullptr && scratchDry[c] != nullptr;
    }
    interleave = kvAllocArray<float> (controlBlock * (uint64_t) numChannels);
    ok = ok && interleave != nullptr;
    valid = ok;
    if (! valid)
    {
        if (logGetLevel() > 0)
            logCritical (tag, "ERROR: LmFx could not be built (out of memory or unsupported rate %g)", (double) rate);
        freeAll();
        return;
    }
    setInterpLength (rampLength);
    // The factor switch fades over the same ramp.
    wrapper->setInterpLength (rampLength);
    setControlBlockLength (controlBlock);
    useControlBlocks = true;

    // 8. The records; registering each runs its callback once.
    FxParam::init (&bypassParam, this, "bypass", 0.0f, 1.0f, 0.0f, &LmFx::onBypassChanged, true);
    FxParam::init (&limitEnableParam, this, "limit enable", 0.0f, 1.0f, 1.0f, &LmFx::onLimitEnableChanged, true);
    FxParam::init (&threshParam, this, "thresh", -36.0f, 0.0f, -6.0f, &LmFx::onLimiterLevel, true);
    FxParam::init (&releaseParam, this, "release", 1.0f, 1000.0f, 50.0f, &LmFx::onRelease, true);
    FxParam::init (&outLevelParam, this, "outLevel", -36.0f, -0.01f, -3.0f, &LmFx::onLimiterLevel, true);
    FxParam::init (&dithEnableParam, this, "dith enable", 0.0f, 1.0f, 1.0f, &LmFx::onDither, true);
    FxParam::init (&dithNumBitsParam, this, "dith numBits", 4.0f, 24.0f, 16.0f, &LmFx::onDither, true);
    FxParam::init (&dithShapeParam, this, "dith shape", 0.0f, 11.0f, 1.0f, &LmFx::onDither, true);
    FxParam::init (&dithMuteParam, this, "dith mute", 0.0f, 1.0f, 0.0f, &LmFx::onDither, true);
    FxParam::init (&autoReleaseParam, this, "auto release", 0.0f, 1.0f, 0.0f, &LmFx::onAutoRelease, true);
    FxParam::init (&truePeakModeParam, this, "true peak mode", 0.0f, 1.0f, 0.0f, &LmFx::onTruePeakMode, true);
    FxParam::init (&loudEnableParam, this, "loudness enable", 0.0f, 1.0f, 1.0f, nullptr, false);
    FxParam::init (&loudSyncParam, this, "loudness sync", 0.0f, 1.0f, 1.0f, nullptr, false);
    FxParam::init (&loudTargetParam, this, "loudness target", -200.0f, 0.0f, -200.0f, nullptr, false);
    FxParam::init (&truePeakTargetParam, this, "true peak target", -200.0f, 0.0f, -200.0f, nullptr, false);
    FxParam::init (&inGainParam, this, "inGain", -30.0f, 30.0f, 0.0f, &LmFx::onLimiterLevel, true);

    // 9.
    reset();

    if (! keeper->start() && logGetLevel() > 1)
        logError (tag, "ERROR: LmFx could not start the thread that makes loudness states");
}

// The lock logs its wait statistics itself when it goes.
LmFx::~LmFx()
{
    freeAll();
}

void LmFx::freeAll()
{
    kvDelete (wrapper);
    wrapper = nullptr;
    kvDelete (dither);
    dither = nullptr;
    for (GainRamp** r : { &dry, &wet, &wetOut, &unlimited, &limited })
    {
        GainRamp::destroy (*r);
        *r = nullptr;
    }
    for (auto* side : { &inputSide, &outputSide })
    {
        PeakTracker::free (side->tracker);
        side->tracker = nullptr;
        if (side->tpState != nullptr)
            ebur128_destroy (&side->tpState);
        side->tpState = nullptr;
    }
    if (loudState != nullptr)
        ebur128_destroy (&loudState);
    loudState = nullptr;
    kvDelete (keeper); // stops its thread and frees the states it holds
    keeper = nullptr;
    MultiChannelDelay::destroy (bypassDelay);
    bypassDelay = nullptr;
    for (int c = 0; c < maxChannels; ++c)
    {
        kvFree (scratchA[c]);
        kvFree (scratchB[c]);
        kvFree (scratchDry[c]);
        scratchA[c] = scratchB[c] = scratchDry[c] = nullptr;
    }
    kvFree (interleave);
    interleave = nullptr;
    valid = false;
}

//==============================================================================
// Parameter callbacks (audio thread, or the constructor).

void LmFx::onLimiterLevel (Fx* fx, FxParam* record)
{
    LmFx* lm = self (fx);
    if (lm->wrapper == nullptr)
        return;
    BlockLimiterState* s = lm->wrapper->getLimiterState();
    if (s == nullptr)
        return;
    const bool ramp = lm->shouldDeferCallbacks();
    if (record == &lm->threshParam)
        s->setThresholdDb (record->value, ramp);
    else if (record == &lm->outLevelParam)
        s->setCeilingDb (record->value, ramp);
    else
        s->setInputGainDb (record->value, ramp);
}

void LmFx::onRelease (Fx* fx, FxParam* record)
{
    LmFx* lm = self (fx);
    if (BlockLimiterState* s = lm->wrapper != nullptr ? lm->wrapper->getLimiterState() : nullptr)
        s->setRelease (record->value);
}

void LmFx::onAutoRelease (Fx* fx, FxParam* record)
{
    LmFx* lm = self (fx);
    if (BlockLimiterState* s = lm->wrapper != nullptr ? lm->wrapper->getLimiterState() : nullptr)
        s->setAutoRelease (record->value != 0.0f);
}

void LmFx::onTruePeakMode (Fx* fx, FxParam* record)
{
    LmFx* lm = self (fx);
    const bool on = record->value != 0.0f;
    if (BlockLimiterState* s = lm->wrapper != nullptr ? lm->wrapper->getLimiterState() : nullptr)
        if (s->getTruePeakMode() != on)
            s->setTruePeakMode (on, lm->shouldDeferCallbacks());
    // The meters change what they show: start them afresh, then let the window's reads switch.
    // A tracker's count goes with its peaks: it kept counting in the other mode, and a read
    // right after the switch would find those samples and no peak for them (the floor).
    lm->clearMeters();
    for (auto* side : { &lm->inputSide, &lm->outputSide })
    {
        if (side->tracker == nullptr)
            continue;
        side->tracker->takeCount();
        side->tracker->clear();
    }
    lm->truePeakMeters.store (on, std::memory_order_release);
}

void LmFx::onDither (Fx* fx, FxParam* record)
{
    LmFx* lm = self (fx);
    DitherQuantizer* d = lm->dither;
    if (d == nullptr)
        return;
    if (record == &lm->dithEnableParam)
        d->setEnabled (record->value != 0.0f);
    else if (record == &lm->dithMuteParam)
        d->setMuted (record->value != 0.0f);
    else if (record == &lm->dithNumBitsParam)
        d->setBits (record->value);
    else
        d->setShapeIndex (std::clamp ((int) record->value, 0, numNoiseShapes - 1));
}

//==============================================================================
// Two-step switches.

void LmFx::onBypassChanged (Fx* fx, FxParam*)
{
    LmFx* lm = self (fx);
    lm->deferCallback (&LmFx::beginBypassSwitch);
    lm->deferCallback (&LmFx::commitBypassSwitch);
}

void LmFx::onLimitEnableChanged (Fx* fx, FxParam*)
{
    LmFx* lm = self (fx);
    lm->deferCallback (&LmFx::beginLimitEnableSwitch);
    lm->deferCallback (&LmFx::commitLimitEnableSwitch);
}

void LmFx::beginBypassSwitch (Fx* fx)
{
    LmFx* lm = self (fx);
    if (! lm->valid)
        return;
    lm->startInterp();
    const bool ramp = lm->shouldDeferCallbacks();
    const bool bypassOn = lm->bypassParam.value != 0.0f;
    lm->wet->setTarget (bypassOn ? 0.0f : 1.0f, ramp);
    lm->wetOut->setTarget (bypassOn ? 0.0f : 1.0f, ramp);
    lm->dry->setTarget (bypassOn ? 1.0f : 0.0f, ramp);
    lm->limited->setGain (lm->limiterOn ? 1.0f : 0.0f);
    lm->unlimited->setGain (lm->limiterOn ? 0.0f : 1.0f);
}

void LmFx::commitBypassSwitch (Fx* fx)
{
    LmFx* lm = self (fx);
    lm->active = lm->bypassParam.value == 0.0f;
    // Entering bypass starts the processing afresh for when it comes back; the bypass delay
    // keeps running, since it is what is heard now.
    if (! lm->active && lm->valid)
        lm->resetProcessing();
}

void LmFx::beginLimitEnableSwitch (Fx* fx)
{
    LmFx* lm = self (fx);
    if (! lm->valid)
        return;
    lm->startInterp();
    const bool ramp = lm->shouldDeferCallbacks();
    const bool on = lm->limitEnableParam.value != 0.0f;
    lm->limitSwitchOff = ! on;
    lm->limited->setTarget (on ? 1.0f : 0.0f, ramp);
    lm->unlimited->setTarget (on ? 0.0f : 1.0f, ramp);
    lm->wet->setGain (lm->active ? 1.0f : 0.0f);
    lm->wetOut->setGain (lm->active ? 1.0f : 0.0f);
    lm->dry->setGain (lm->active ? 0.0f : 1.0f);
}

void LmFx::commitLimitEnableSwitch (Fx* fx)
{
    LmFx* lm = self (fx);
    lm->limiterOn = lm->limitEnableParam.value != 0.0f;
    if (! lm->limiterOn && lm->wrapper != nullptr)
        lm->wrapper->reset();
}

//==============================================================================
// Processing.

void LmFx::measure (MeterSide& side, float** buffers, uint64_t n)
{
    side.tracker->process (buffers, n);
    for (int c = 0; c < numChannels; ++c)
    {
        const float* x = buffers[c];
        for (uint64_t i = 0; i < n; ++i)
            interleave[i * (uint64_t) numChannels + (uint64_t) c] = x[i];
    }
    ebur128_add_frames_float (side.tpState, interleave, (size_t) n);
    for (int c = 0; c < numChannels; ++c)
    {
        double peak = 0.0;
        if (ebur128_prev_true_peak (side.tpState, (unsigned) c, &peak) == EBUR128_SUCCESS
            && (float) peak > side.maxima[c].load (std::memory_order_relaxed))
            side.maxima[c].store ((float) peak, std::memory_order_relaxed);
    }
    // Counted after the maxima are raised and released with them: a read that takes the count
    // finds them. Added, so that a read's reset in between stands.
    side.samples.fetch_add (n, std::memory_order_release);
}

void LmFx::measureOutput (float** out, uint64_t n)
{
    measure (outputSide, out, n);
    if (! isLoudnessActive())
        return;

    KvTimedLock guard (lock);
    if (loudState == nullptr)
    {
        // A restart found no state ready; it starts with the first one the keeper makes.
        if (! restartPending || (loudState = keeper->takeSpare()) == nullptr)
            return;
        restartPending = false;
    }
    ebur128_add_frames_float (loudState, interleave, (size_t) n);
    const uint64_t total = loudSamples.load (std::memory_order_relaxed) + n;
    loudSamples.store (total, std::memory_order_relaxed);
    hasNewData.store (true, std::memory_order_relaxed);
    double value = 0.0;
    // The integrated loudness changes only when a gating block is completed, at each step of
    // (rate + 5) / 10 frames that libebur128 counts: asked whenever a step was crossed, its
    // maximum is the one asking after every block gives, at a fraction of the cost.
    if (total / gatingStep != (total - n) / gatingStep && ebur128_loudness_global (loudState, &value) == EBUR128_SUCCESS)
        raise (maxIntegrated, value);
    // libebur128 sums its whole 0.4 s and 3 s windows on every momentary and short-term
    // query, so querying every block does not keep up in real time at high rates and small
    // blocks. The maxima follow the readings a meter shows, every 100 ms of measured audio.
    if (total < nextWindowRead)
        return;
    nextWindowRead = total + windowReadInterval;
    const double seconds = (double) total / sampleRate;
    if (seconds > 0.4 && ebur128_loudness_momentary (loudState, &value) == EBUR128_SUCCESS)
        raise (maxMomentary, value);
    if (seconds > 3.0 && ebur128_loudness_shortterm (loudState, &value) == EBUR128_SUCCESS)
        raise (maxShortTerm, value);
}

void LmFx::processSteady (float** in, float** out, uint64_t n)
{
    if (! valid)
    {
        copyInto (out, in, numChannels, n);
        return;
    }
    measureInput (in, n);

    if (! active)
    {
        bypassDelay->process (in, out, n);
        return;
    }
    // Keeps the bypass path current; its output is not heard now.
    bypassDelay->process (in, scratchDry, n);

    if (limiterOn)
        wrapper->processBlock (in, out, n);
    else
        copyInto (out, in, numChannels, n);

    if (dithEnableParam.value != 0.0f)
        dither->process (out, out, n);
    measureOutput (out, n);
}

void LmFx::processInterp (float** in, float** out, uint64_t n)
{
    if (! valid)
    {
        copyInto (out, in, numChannels, n);
        return;
    }
    measureInput (in, n);
    // The dry side is the input delayed like the processed one; taken before the limiter
    // overwrites the input buffers.
    bypassDelay->process (in, scratchDry, n);

    // A limiter that is off and not fading stays idle: running it would leave audio in its
    // blocks that a later switch-on would play.
    const bool runLimiter = limiterOn || limited->isRamping() || limited->gain != 0.0f;
    if (limitSwitchOff)
    {
        unlimited->process (in, scratchB, n);
        if (runLimiter)
        {
            wrapper->processBlock (in, scratchA, n);
            limited->process (scratchA, scratchA, n);
            addInto (scratchA, scratchB, numChannels, n);
        }
        else
        {
            copyInto (scratchA, scratchB, numChannels, n);
        }
        wet->process (scratchA, scratchA, n);
    }
    else
    {
        // The wet ramp before the limiter fades its input in after bypass (the limiter was
        // reset, so its output then starts smoothly); the same ramp after it fades its delayed
        // output out within the ramp when bypass is entered.
        wet->process (in, scratchA, n);
        unlimited->process (scratchA, scratchB, n);
        if (runLimiter)
        {
            limited->process (scratchA, scratchA, n);
            wrapper->processBlock (scratchA, scratchA, n);
            addInto (scratchA, scratchB, numChannels, n);
        }
        else
        {
            copyInto (scratchA, scratchB, numChannels, n);
        }
        wetOut->process (scratchA, scratchA, n);
    }
    dry->process (scratchDry, out, n);
    addInto (out, scratchA, numChannels, n);
    measureOutput (out, n);
}

//==============================================================================
void LmFx::setBypassLatency (int samples)
{
    if (bypassDelay == nullptr)
        return;
    const uint64_t d = std::min ((uint64_t) std::max (samples, 0), bypassCapacity);
    bypassDelay->setDelay (d, ! active);
}

void LmFx::onInterpLengthChanged (uint64_t length)
{
    for (GainRamp* r : { dry, wet, wetOut, unlimited, limited })
        if (r != nullptr)
            r->setRampLength (length);
    if (bypassDelay != nullptr)
        bypassDelay->setFadeLength (length);
    if (length > scratchSize)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            kvFree (scratchA[c]);
            kvFree (scratchB[c]);
            kvFree (scratchDry[c]);
            scratchA[c] = kvAllocArray<float> (length);
            scratchB[c] = kvAllocArray<float> (length);
            scratchDry[c] = kvAllocArray<float> (length);
        }
        scratchSize = length;
    }
}

void LmFx::resetProcessing()
{
    if (wrapper != nullptr)
        wrapper->reset();
    if (dither != nullptr)
        dither->reset();
    for (auto* side : { &inputSide, &outputSide })
        if (side->tracker != nullptr)
            side->tracker->clear();
    lufsInit();
    clearMeters();
}

void LmFx::resetState()
{
    resetProcessing();
    if (bypassDelay != nullptr)
        bypassDelay->clear();
}

void LmFx::clearMeters()
{
    for (auto* side : { &inputSide, &outputSide })
    {
        side->samples.store (0, std::memory_order_relaxed);
        for (auto& m : side->maxima)
            m.store (0.0f, std::memory_order_relaxed);
    }
}

//==============================================================================
// Loudness.

void LmFx::lufsInit()
{
    ebur128_state* old = nullptr;
    {
        KvTimedLock guard (lock);
        // Nothing to restart: the state holds no audio yet, or a restart already waits for one.
        if ((loudState != nullptr || restartPending) && loudSamples.load (std::memory_order_relaxed) == 0)
            return;
        if (logGetLevel() > 2)
            logInfo (tag, "lufsInit recreating ebur128 state");
        old = loudState;
        loudState = keeper != nullptr ? keeper->takeSpare() : nullptr;
        restartPending = loudState == nullptr;
        loudSamples.store (0, std::memory_order_relaxed);
        nextWindowRead = 0;
        hasNewData.store (false, std::memory_order_relaxed);
        maxIntegrated.store (-200.0, std::memory_order_relaxed);
        maxMomentary.store (-200.0, std::memory_order_relaxed);
        maxShortTerm.store (-200.0, std::memory_order_relaxed);
        resetCount.fetch_add (1, std::memory_order_relaxed);
    }
    // Freed on the keeper's thread. Its slots outnumber the states that can be retired between
    // two of its rounds, so the fallback (freeing here) is for a stalled keeper only.
    if (old != nullptr && (keeper == nullptr || ! keeper->retire (old)))
        ebur128_destroy (&old);
}

void LmFx::resetLoudness()
{
    // Off the audio thread: the state for the restart can be made here if none is ready.
    if (keeper != nullptr)
        keeper->service();
    lufsInit();
}

bool LmFx::isLoudnessActive() const
{
    return loudEnableParam.value != 0.0f && (loudSyncParam.value == 0.0f || playing);
}

void LmFx::setPlayState (bool isPlaying, bool jumped)
{
    playing = isPlaying;
    if (isPlaying && jumped && loudSyncParam.value != 0.0f)
        lufsInit();
}

bool LmFx::getEbur128Data (LoudnessData& data)
{
    KvTimedLock guard (lock);
    if (! hasNewData.load (std::memory_order_relaxed) || loudState == nullptr)
        return false;
    double v = 0.0;
    data.integrated = ebur128_loudness_global (loudState, &v) == EBUR128_SUCCESS ? (float) v : -200.0f;
    data.maxIntegrated = (float) maxIntegrated.load (std::memory_order_relaxed);
    data.shortTerm = ebur128_loudness_shortterm (loudState, &v) == EBUR128_SUCCESS ? (float) v : -200.0f;
    data.maxShortTerm = (float) maxShortTerm.load (std::memory_order_relaxed);
    data.momentary = ebur128_loudness_momentary (loudState, &v) == EBUR128_SUCCESS ? (float) v : -200.0f;
    data.maxMomentary = (float) maxMomentary.load (std::memory_order_relaxed);
    double peak = 0.0;
    for (int c = 0; c < numChannels; ++c)
    {
        double tp = 0.0, sp = 0.0;
        if (ebur128_true_peak (loudState, (unsigned) c, &tp) == EBUR128_SUCCESS)
            peak = std::max (peak, tp);
        if (ebur128_sample_peak (loudState, (unsigned) c, &sp) == EBUR128_SUCCESS)
            peak = std::max (peak, sp);
    }
    data.truePeakDb = numChannels > 0 ? dbOrFloor (peak) : -200.0f;
    data.loudnessRange = ebur128_loudness_range (loudState, &v) == EBUR128_SUCCESS ? (float) v : -200.0f;
    data.resetCount = resetCount.load (std::memory_order_relaxed);
    hasNewData.store (false, std::memory_order_relaxed);
    if (logGetLevel() > 4)
        logDetail (tag, "getEbur128Data: IL %.1f TP %.1f resetCount %d", (double) data.integrated,
                   (double) data.truePeakDb, data.resetCount);
    return true;
}

bool LmFx::getNamedValue (const char* name, double* out)
{
    if (name == nullptr || out == nullptr)
        return false;
    KvTimedLock guard (lock);
    if (loudState == nullptr)
        return false;
    double v = 0.0;
    if (equalsIgnoreCase (name, "lufs_IL"))
    {
        if (ebur128_loudness_global (loudState, &v) != EBUR128_SUCCESS)
            return false;
        *out = v;
        return true;
    }
    if (equalsIgnoreCase (name, "lufs_LRA"))
    {
        if (ebur128_loudness_range (loudState, &v) != EBUR128_SUCCESS)
            return false;
        *out = v;
        return true;
    }
    if (equalsIgnoreCase (name, "lufs_TP"))
    {
        double peak = 0.0;
        for (int c = 0; c < numChannels; ++c)
        {
            double tp = 0.0, sp = 0.0;
            if (ebur128_true_peak (loudState, (unsigned) c, &tp) == EBUR128_SUCCESS)
                peak = std::max (peak, tp);
            if (ebur128_sample_peak (loudState, (unsigned) c, &sp) == EBUR128_SUCCESS)
                peak = std::max (peak, sp);
        }
        *out = numChannels > 0 ? (double) dbOrFloor (peak) : -200.0;
        return true;
    }
    if (equalsIgnoreCase (name, "lufs_MAX_LM"))
    {
        *out = maxMomentary.load (std::memory_order_relaxed);
        return true;
    }
    if (equalsIgnoreCase (name, "lufs_MAX_ST"))
    {
        *out = maxShortTerm.load (std::memory_order_relaxed);
        return true;
    }
    return false;
}

//==============================================================================
// Meters.

bool LmFx::readMeter (MeterSide& side, MeterReading& reading)
{
    if (truePeakMeters.load (std::memory_order_acquire))
    {
        // Each value is taken and reset in one exchange, so a peak measured meanwhile is kept
        // for the next read. The samples first: a read that finds some finds their maxima,
        // and maxima not counted yet stay for the read that takes their samples.
        if (side.samples.exchange (0, std::memory_order_acquire) == 0)
            return false;
        float maxima[maxChannels] = {};
        for (int c = 0; c < maxChannels; ++c)
            maxima[c] = side.maxima[c].exchange (0.0f, std::memory_order_relaxed);
        reading.leftDb = dbOrFloor (maxima[0]);
        reading.rightDb = numChannels > 1 ? dbOrFloor (maxima[1]) : reading.leftDb;
        reading.newData = true;
        return true;
    }

    PeakTracker* t = side.tracker;
    if (t->takeCount() == 0)
        return false;
    float peaks[maxChannels] = {};
    for (int c = 0; c < maxChannels; ++c)
        peaks[c] = t->takePeak (c);
    if (numChannels == 1)
        reading.leftDb = reading.rightDb = ampToDbMeter (peaks[0]);
    else
    {
        reading.leftDb = ampToDbMeter (peaks[0]);
        reading.rightDb = ampToDbMeter (peaks[1]);
    }
    reading.newData = true;
    return true;
}

bool LmFx::readInputMeter (MeterReading& reading)
{
    return valid && readMeter (inputSide, reading);
}

bool LmFx::readOutputMeter (MeterReading& reading)
{
    return valid && readMeter (outputSide, reading);
}

bool LmFx::readGainReduction (MeterReading& reading)
{
    float g = 1.0f;
    const bool fresh = wrapper != nullptr && wrapper->readGainReduction (g);
    reading.leftDb = reading.rightDb = ampToDbMeter (g);
    reading.newData = fresh;
    return fresh;
}
