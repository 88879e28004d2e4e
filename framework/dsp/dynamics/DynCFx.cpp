/*
 * Runs a gate or compressor around a look-ahead delay. Parameter callbacks pass values on to the
 * gain computer and the detector; audio enters through processSteady or, during a switch,
 * processInterp, and both reach runWet while the wet path is needed. There the key is filtered and
 * measured first, then the delayed audio gets its gain and the dry share. The key buffers are
 * shared by the filter, the detector and the monitor, so the key has to be stored before the
 * output is written. onControlBlock gathers the meters for the event sink and for readMeters.
 */
#include "DynCFx.h"

#include "BlockGainComputer.h"
#include "DynEngineCommon.h"
#include "DynEvents.h"
#include "GainRamp.h"
#include "KvAlloc.h"
#include "KvLog.h"
#include "LevelDetector.h"
#include "MultiChannelDelay.h"
#include "ScBiquadFx.h"
#include "SpectTapIFace.h"
#include "VectorOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

using namespace DynEngineCommon;

// A failed allocation does not stop construction: it only leaves memoryOk false. The block length
// is truncated, so 44100 Hz gives 66 samples from 66.15.
DynCFx::DynCFx (float rate, int channels, bool gate, DynEventI* eventSink)
    : DynEngineFx (rate, channels, gate, eventSink, "DynCFx"),
      blockLen ((int32_t) ((double) (int32_t) rate * 1.5 / 1000.0))
{
    // The detector comes first because the gain computer stores its pointer. The delay is sized
    // for 50 ms, the top of the look range: 2400 samples at 48 kHz.
    detector = LevelDetector::create (numIn, blockLen);
    gainComputer = BlockGainComputer::create (rate, numIn, blockMs, detector);
    lookDelay = MultiChannelDelay::create (numIn, lookSamples (50.0f, rate));
    scFilter = kvNew<ScBiquadFx> (rate, numIn, "DynCFxScFilter");

    setControlBlockTime (0.005);
    useControlBlocks = true;
    bufferLength = controlBlockLength;

    bool buffersOk = true;
    for (int ch = 0; ch < numIn; ++ch)
    {
        keyBuf[ch] = kvAllocArray<float> (bufferLength);
        dryBuf[ch] = kvAllocArray<float> (bufferLength);
        dryMixBuf[ch] = kvAllocArray<float> (bufferLength);
        buffersOk = buffersOk && keyBuf[ch] != nullptr && dryBuf[ch] != nullptr && dryMixBuf[ch] != nullptr;
    }

    wetIn = GainRamp::create (numIn);
    wetOut = GainRamp::create (numIn);
    dry = GainRamp::create (numIn);
    monitor = GainRamp::create (numIn);
    mixWet = GainRamp::create (numIn);
    mixDry = GainRamp::create (numIn);

    memoryOk = numIn >= 1 && numIn <= maxChannels && buffersOk && detector != nullptr && gainComputer != nullptr
               && lookDelay != nullptr && scFilter != nullptr && wetIn != nullptr && wetOut != nullptr
               && dry != nullptr && monitor != nullptr && mixWet != nullptr && mixDry != nullptr;

    if (memoryOk)
    {
        // The settled state of an enabled engine without monitor.
        dry->setGain (0.0f);
        monitor->setGain (0.0f);
        mixDry->setGain (0.0f);
    }

    FxParam::init (&enable, this, "enable", 0.0f, 1.0f, 1.0f, &DynCFx::onEnableChanged, true);
    FxParam::init (&knee, this, "knee", 0.0f, 24.0f, 0.0f, &DynCFx::onKneeChanged, true);
    FxParam::init (&thresh, this, "thresh", -72.0f, 0.0f, -30.0f, &DynCFx::onThreshChanged, true);
    FxParam::init (&ratio, this, "ratio", 1.0f, 50.0f, 2.5f, &DynCFx::onRatioChanged, true);
    FxParam::init (&gain, this, "gain", -24.0f, 24.0f, 0.0f, &DynCFx::onGainChanged, true);
    FxParam::init (&mix, this, "mix", 0.0f, 1.0f, 1.0f, &DynCFx::onMixChanged, true);
    FxParam::init (&attack, this, "attack", 0.1f, 1000.0f, 2.0f, &DynCFx::onAttackChanged, true);
    FxParam::init (&release, this, "release", 1.0f, 2000.0f, 5.0f, &DynCFx::onReleaseChanged, true);
    FxParam::init (&look, this, "look", 0.0f, 50.0f, 0.0f, &DynCFx::onLookChanged, true);
    FxParam::init (&mode, this, "mode", 0.0f, 1.0f, 1.0f, &DynCFx::onModeChanged, true);
    // No callback is needed, since the processing code reads this value afresh for each piece of
    // audio.
    FxParam::init (&scMode, this, "SC mode", 0.0f, 4.0f, 0.0f, nullptr, false);
    FxParam::init (&scMonitor, this, "SC monitor", 0.0f, 1.0f, 0.0f, &DynCFx::onScMonitorChanged, true);

    setInterpLength ((uint64_t) (0.004 * (double) rate));
    reset();
}

DynCFx::~DynCFx()
{
    // The gain computer goes first because it holds a pointer to the detector, which it does not
    // free.
    BlockGainComputer::destroy (gainComputer);
    LevelDetector::destroy (detector);
}

//==============================================================================
// Parameter callbacks

void DynCFx::onKneeChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<DynCFx*> (owner);
    if (self->gainComputer != nullptr)
        self->gainComputer->setKnee (self->knee.getValue());
}

void DynCFx::onThreshChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<DynCFx*> (owner);
    if (self->gainComputer != nullptr)
        self->gainComputer->setThreshold (self->thresh.getValue());
}

void DynCFx::onRatioChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<DynCFx*> (owner);
    const float r = self->ratio.getValue();
    // A gate at user ratio 2.5 passes 0.4, which makes the slope below the threshold 2.5: a level
    // 10 dB under it comes out 25 dB under, a gain of -15 dB. A value below 1 also makes
    // onBoundary use the attack time for a rising gain.
    if (self->gainComputer != nullptr)
        self->gainComputer->setRatio (self->isGate ? (float) (1.0 / (double) r) : r);
}

void DynCFx::onGainChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<DynCFx*> (owner);
    if (self->gainComputer != nullptr)
        self->gainComputer->setMakeup (self->gain.getValue(), self->shouldDeferCallbacks());
}

void DynCFx::onAttackChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<DynCFx*> (owner);
    if (self->gainComputer != nullptr)
        self->gainComputer->setAttack (self->attack.getValue());
}

void DynCFx::onReleaseChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<DynCFx*> (owner);
    if (self->gainComputer != nullptr)
        self->gainComputer->setRelease (self->release.getValue());
}

void DynCFx::onModeChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<DynCFx*> (owner);
    // Only exactly 0 selects mean square; every other value means peak.
    if (self->detector != nullptr)
        self->detector->setMeanSquare (self->mode.getValue() == 0.0f);
}

void DynCFx::onEnableChanged (Fx* owner, FxParam*)
{
    // The fades are prepared from the requested parameter value, while processSteady routes by the
    // separate enabled flag.
    static_cast<DynCFx*> (owner)->deferCallback (&DynCFx::beginEnableSwitch);
    static_cast<DynCFx*> (owner)->deferCallback (&DynCFx::commitEnableSwitch);
}

void DynCFx::beginEnableSwitch (Fx* owner)
{
    auto* self = static_cast<DynCFx*> (owner);
    self->startInterp();
    // fadeGain dereferences its ramp, and without memory some ramps may be null.
    if (! self->hasMemory())
        return;

    const bool ramped = self->shouldDeferCallbacks();
    if (self->enable.getValue() == 0.0f)
    {
        if (self->monitoring)
        {
            // The monitored key fades out rather than vanishing under the wet signal.
            fadeGain (self->monitor, 1.0f, 0.0f, ramped);
        }
        else
        {
            // The wet signal is faded behind the delay. Fading its input instead would leave up to
            // 50 ms of delayed audio still to come when the ramp ends. dry rises over the same
            // length, so the two gains add up to 1.
            fadeGain (self->wetOut, 1.0f, 0.0f, ramped);
            self->wetIn->setGain (1.0f);
            self->monitor->setGain (0.0f);
        }
        fadeGain (self->dry, 0.0f, 1.0f, ramped);
    }
    else
    {
        fadeGain (self->dry, 1.0f, 0.0f, ramped);
        if (self->monitoring)
        {
            fadeGain (self->monitor, 0.0f, 1.0f, ramped);
            self->wetIn->setGain (0.0f);
            self->wetOut->setGain (0.0f);
        }
        else
        {
            // Here the fade is in front of the delay, so the audio entering it rises from silence
            // and the look-ahead carries that fade to the output.
            fadeGain (self->wetIn, 0.0f, 1.0f, ramped);
            self->wetOut->setGain (1.0f);
            self->monitor->setGain (0.0f);
        }
    }
}

//==============================================================================
void DynCFx::onInterpLengthChanged (uint64_t samples)
{
    if (scFilter != nullptr)
        scFilter->setInterpLength (samples);
    // The gain computer's own ramps are left out: they last one block, so that a gain step spans
    // the distance between two boundaries.
    for (GainRamp* r : { wetIn, wetOut, dry, monitor, mixWet, mixDry })
        if (r != nullptr)
            r->setRampLength (samples);
    if (lookDelay != nullptr)
        lookDelay->setFadeLength (samples);
}

void DynCFx::endInterp()
{
    // mixWet and mixDry keep running, because runWet applies them in settled processing too;
    // resetState lands them.
    for (GainRamp* r : { wetIn, wetOut, dry, monitor })
        landRamp (r);
}

void DynCFx::resetState()
{
    // Called before sampleCount is cleared; the pending flag makes onControlBlock call it once
    // more on the restarted count.
    writeResetEvent();
    if (scFilter != nullptr)
        scFilter->reset();
    if (gainComputer != nullptr)
        gainComputer->reset();
    // The gain computer's reset already clears the detector; this call covers the case where there
    // is no gain computer.
    if (detector != nullptr)
        detector->reset();
    if (lookDelay != nullptr)
        lookDelay->clear();
    landRamp (mixWet);
    landRamp (mixDry);
    sampleCount = 0;
    pendingResetEvent = true;
}

void DynCFx::onControlBlock()
{
    if (pendingResetEvent)
    {
        writeResetEvent();
        pendingResetEvent = false;
    }

    // Without a boundary since the last collection the meters hold only their idle values, so
    // nothing is counted or sent.
    if (gainComputer == nullptr || gainComputer->meterBlocks <= 0)
        return;

    const float gainDb = DynEvent::toDb (gainComputer->meterMinGain);
    const float levelDb = gainComputer->meterMaxLevel;
    gainComputer->meterMaxLevel = BlockGainComputer::meterLevelIdleDb;
    gainComputer->meterMinGain = 1.0f;
    gainComputer->meterBlocks = 0;

    // Merged in one step, so that a read taking the values meanwhile stands.
    meterRange.add (gainDb, levelDb, 1);
    if (sink != nullptr)
        sink->writeEvent (sampleCount, false, levelDb, gainDb);
}

bool DynCFx::readMeters (float& levelDb, float& gainDb)
{
    float minGainDb = 0.0f, maxLevelDb = 0.0f;
    // The results go to locals first, so the caller's variables stay untouched when there is
    // nothing to read.
    if (! meterRange.take (minGainDb, maxLevelDb))
        return false;

    levelDb = std::max (maxLevelDb, floorDb);
    gainDb = std::min (minGainDb, 0.0f);
    return true;
}

//==============================================================================
// Processing

void DynCFx::selectKey (float* const* in, const float** key) const
{
    // The cast drops fractions. Modes 2 and 3 ask for the side-chain, 1 and 3 for the filter; 4 is
    // neither plain nor filtered, and its key is replaced by silence later.
    selectKeyChannels (in, key, numIn, numSc, (int) scMode.getValue());
}

void DynCFx::processWet (float** in, float** out, uint64_t n)
{
    const float* key[Fx::maxChannels] = {};
    selectKey (in, key);
    runWet (in, key, out, n);
}

void DynCFx::runWet (const float* const* in, const float* const* keyIn, float* const* out, uint64_t n)
{
    const int source = (int) scMode.getValue();
    const float* key[Fx::maxChannels] = {};
    const float* x[Fx::maxChannels] = {};
    float* y[Fx::maxChannels] = {};
    float* k[Fx::maxChannels] = {};
    float* dm[Fx::maxChannels] = {};
    for (int ch = 0; ch < numIn; ++ch)
    {
        key[ch] = keyIn[ch];
        x[ch] = in[ch];
        y[ch] = out[ch];
        k[ch] = keyBuf[ch];
        dm[ch] = dryMixBuf[ch];
    }

    // Chunks end on the gain computer's block boundaries, so each block's key is measured
    // before the same block's audio is ramped to the new gain.
    for (uint64_t remaining = n; remaining > 0;)
    {
        // With 72-sample blocks and 72 samples to go, 240 samples split into 72, 72, 72 and 24,
        // leaving 48 for the next call. A count of 0, found after a reset, takes a whole block.
        const int64_t toBoundary = gainComputer->samplesToBoundary();
        const uint64_t chunk = std::min (remaining, (uint64_t) (toBoundary > 0 ? toBoundary : blockLen));

        if (tap != nullptr)
            tap->tap (tapSource, SpectTapIFace::kindPre, key, numIn, (int64_t) chunk);

        if (isPlainKey (source))
        {
            // The copy serves the monitor; the detector reads the key itself. When processInterp
            // calls, key and k are the same buffers, and the filter below then works in place.
            copyChannels (k, key, numIn, chunk);
            detector->process (key, chunk);
        }
        else if (isFilteredKey (source))
        {
            scFilter->processBlock (const_cast<float**> (key), k, chunk);
            detector->process (k, chunk);
        }
        else
        {
            // No key source of that number: the level holds, the monitor hears silence.
            for (int ch = 0; ch < numIn; ++ch)
                std::memset (k[ch], 0, sizeof (float) * chunk);
        }

        if (tap != nullptr)
            tap->tap (tapSource, SpectTapIFace::kindPost, isFilteredKey (source) ? k : key, numIn, (int64_t) chunk);

        // The key has been read by now, so an output that shares memory with the input may be
        // overwritten.
        lookDelay->process (x, y, chunk);
        // Kept for the whole chunk: a ramp that reaches 0 inside mixDry->process would make a
        // second isSilent test true, and the faded tail in dm would not be added.
        const bool withDry = ! isSilent (mixDry);
        // Taken after the delay and before the gain, so the dry share lines up in time with the
        // wet one and carries no makeup.
        if (withDry)
            mixDry->process (y, dm, chunk);
        gainComputer->process (y, chunk);
        if (! isUnity (mixWet))
            mixWet->process (y, y, chunk);
        if (withDry)
            addChannels (y, dm, numIn, chunk);

        for (int ch = 0; ch < numIn; ++ch)
        {
            key[ch] += chunk;
            x[ch] += chunk;
            y[ch] += chunk;
            k[ch] += chunk;
            dm[ch] += chunk;
        }
        sampleCount += (int64_t) chunk;
        remaining -= chunk;
    }
}

// Neither the detector nor the gain computer runs here, so the level and gain stay as they were. n
// must fit the key buffers, which are filled from their start.
void DynCFx::processKeyOnly (float* const* in, uint64_t n)
{
    const int source = (int) scMode.getValue();
    const float* key[Fx::maxChannels] = {};
    selectKey (in, key);

    if (tap != nullptr)
        tap->tap (tapSource, SpectTapIFace::kindPre, key, numIn, (int64_t) n);
    if (isPlainKey (source))
        copyChannels (keyBuf, key, numIn, n);
    else if (isFilteredKey (source))
        scFilter->processBlock (const_cast<float**> (key), keyBuf, n);
    else
        for (int ch = 0; ch < numIn; ++ch)
            std::memset (keyBuf[ch], 0, sizeof (float) * n);
    if (tap != nullptr)
        tap->tap (tapSource, SpectTapIFace::kindPost, isFilteredKey (source) ? keyBuf : key, numIn, (int64_t) n);
}

void DynCFx::processSteady (float** in, float** out, uint64_t n)
{
    if (! hasMemory())
    {
        copyChannels (out, in, numIn, n);
        return;
    }

    // The split keeps each piece within the key and dry-mix buffers: with a bufferLength of 240,
    // 600 samples arrive as 240, 240 and 120.
    forEachChunk (in, out, numIn, numSc, n, bufferLength, [this] (float** x, float** y, uint64_t m) {
        routeSteady (
            enabled, monitoring, x, y, keyBuf, numIn, m, [&] { processWet (x, y, m); }, [&] { processKeyOnly (x, m); });
    });
}

void DynCFx::processInterp (float** in, float** out, uint64_t n)
{
    if (! hasMemory())
    {
        copyChannels (out, in, numIn, n);
        return;
    }

    forEachChunk (in, out, numIn, numSc, n, bufferLength, [this] (float** x, float** y, uint64_t m) {
        // The key is kept unscaled (in the key buffers, which the wet path then fills in
        // place): a monitor fading out must start from the full key, and the detector
        // follows the key, not the fading input.
        const float* key[Fx::maxChannels] = {};
        selectKey (x, key);
        // Copied before routeInterp, whose wetIn step writes y and may overwrite x when both are
        // the same memory.
        copyChannels (keyBuf, key, numIn, m);
        // routeInterp runs the wet path even when its gains are 0, because runWet leaves the
        // filtered key in keyBuf and the monitor adds it afterwards.
        routeInterp (dry, wetIn, wetOut, monitor, x, y, dryBuf, keyBuf, numIn, m, [&] { runWet (y, keyBuf, y, m); });
    });
}
