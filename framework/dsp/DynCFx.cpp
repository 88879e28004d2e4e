/*
 * Applies level-dependent gain to audio, as a compressor or a gate, with look-ahead, a dry/wet mix
 * and a selectable key signal that can be filtered and monitored. Enable and monitor changes go
 * through a begin step that sets up ramps and a commit step that updates a state flag.
 * processSteady picks its path from those flags, while processInterp runs the dry, wet and monitor
 * paths together and lets their ramps decide what is heard. Wet audio passes through runWet in
 * both cases, which measures the key before it changes the audio and leaves that key in buffers
 * for the monitor.
 */
#include "DynCFx.h"

#include "BlockGainComputer.h"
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

namespace
{
constexpr std::memory_order relaxed = std::memory_order_relaxed;

bool sameNameIgnoringCase (const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    for (; *a != 0 && *b != 0; ++a, ++b)
    {
        const char ca = (*a >= 'A' && *a <= 'Z') ? (char) (*a - 'A' + 'a') : *a;
        const char cb = (*b >= 'A' && *b <= 'Z') ? (char) (*b - 'A' + 'a') : *b;
        if (ca != cb)
            return false;
    }
    return *a == *b;
}

// Rounds to the nearest sample, so 5 ms at 48000 Hz gives 240. Zero, negative and NaN results
// become 0, which keeps the unsigned cast in range.
uint64_t lookSamples (float ms, float rate)
{
    const double samples = std::round ((double) ms * (double) rate / 1000.0);
    return samples > 0.0 ? (uint64_t) samples : 0;
}

// Modes 0 and 1 take the key from the main input, 2 and 3 from the side-chain input if there is
// one; the odd ones are filtered. Mode 4 is in neither group and so yields a silent key.
bool isFilteredKey (int mode) { return mode == 1 || mode == 3; }
bool isPlainKey (int mode) { return mode == 0 || mode == 2; }

void fadeGain (GainRamp* ramp, float from, float to, bool ramped)
{
    ramp->setGain (from);
    ramp->setTarget (to, ramped);
}

void landRamp (GainRamp* ramp)
{
    if (ramp != nullptr && ramp->isRamping())
        ramp->setGain (ramp->target);
}

// A ramp that is still moving counts as neither unity nor silent, even if its gain is 1 or 0 at
// the moment, since skipping it would freeze the fade.
bool isUnity (const GainRamp* ramp) { return ! ramp->isRamping() && ramp->gain == 1.0f; }
bool isSilent (const GainRamp* ramp) { return ! ramp->isRamping() && ramp->gain == 0.0f; }

} // namespace

DynCFx::DynCFx (float rate, int channels, bool gate, DynEventI* eventSink)
    : InterpFx (rate, channels, channels, "DynCFx"),
      isGate (gate),
      blockLen ((int32_t) ((double) (int32_t) rate * 1.5 / 1000.0)),
      sink (eventSink)
{
    // The 1.5 ms block length is cut to whole samples, 72 at 48000 Hz and 66 at 44100 Hz. The
    // detector comes first because the gain computer is given a pointer to it.
    detector = LevelDetector::create (numIn, blockLen);
    gainComputer = BlockGainComputer::create (rate, numIn, blockMs, detector);
    // The 50 ms capacity equals the upper limit of the look parameter; raising one calls for
    // raising the other.
    lookDelay = MultiChannelDelay::create (numIn, lookSamples (50.0f, rate));
    scFilter = kvNew<ScBiquadFx> (rate, numIn, "DynCFxScFilter");

    // The block time has to be set before controlBlockLength is read, as that length sizes the
    // buffers the processing loops work in.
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
    // No callback is needed because selectKey, runWet and processKeyOnly read the value on every
    // call.
    FxParam::init (&scMode, this, "SC mode", 0.0f, 4.0f, 0.0f, nullptr, false);
    FxParam::init (&scMonitor, this, "SC monitor", 0.0f, 1.0f, 0.0f, &DynCFx::onScMonitorChanged, true);

    setInterpLength ((uint64_t) (0.004 * (double) rate));
    reset();
}

DynCFx::~DynCFx()
{
    BlockGainComputer::destroy (gainComputer);
    LevelDetector::destroy (detector);
    MultiChannelDelay::destroy (lookDelay);
    kvDelete (scFilter);
    for (int ch = 0; ch < Fx::maxChannels; ++ch)
    {
        kvFree (keyBuf[ch]);
        kvFree (dryBuf[ch]);
        kvFree (dryMixBuf[ch]);
    }
    for (GainRamp* r : { wetIn, wetOut, dry, monitor, mixWet, mixDry })
        GainRamp::destroy (r);
}

// Exposes three parameters of the key filter under names of their own, tried before the effect's
// parameters. Other names, and these three if the filter is missing, go to the base class.
FxParam* DynCFx::findParam (const char* paramName)
{
    if (scFilter != nullptr)
    {
        if (sameNameIgnoringCase (paramName, "eqType"))
            return &scFilter->type;
        if (sameNameIgnoringCase (paramName, "eqFreq"))
            return &scFilter->freq;
        if (sameNameIgnoringCase (paramName, "eqWidth"))
            return &scFilter->width;
    }
    return InterpFx::findParam (paramName);
}

// The tap is borrowed, since the destructor leaves it alone: it must outlive its use here or be
// replaced by null, which turns tapping off.
void DynCFx::setTap (SpectTapIFace* t, int32_t source)
{
    tap = t;
    tapSource = source;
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
    // A gate uses the reciprocal, so a ratio of 4 reaches the gain computer as 0.25. The
    // parameter's lower limit of 1 keeps the division away from zero.
    if (self->gainComputer != nullptr)
        self->gainComputer->setRatio (self->isGate ? (float) (1.0 / (double) r) : r);
}

void DynCFx::onGainChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<DynCFx*> (owner);
    if (self->gainComputer != nullptr)
        self->gainComputer->setMakeup (self->gain.getValue(), self->shouldDeferCallbacks());
}

void DynCFx::onMixChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<DynCFx*> (owner);
    if (self->mixWet == nullptr || self->mixDry == nullptr)
        return;
    const bool ramped = self->shouldDeferCallbacks();
    const float m = self->mix.getValue();
    // Wet and dry gains add up to 1, for instance 0.25 and 0.75, and share the ramped flag so that
    // they move together.
    self->mixWet->setTarget (m, ramped);
    self->mixDry->setTarget (1.0f - m, ramped);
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

void DynCFx::onLookChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<DynCFx*> (owner);
    if (self->lookDelay != nullptr)
        self->lookDelay->setDelay (lookSamples (self->look.getValue(), self->sampleRate), self->shouldDeferCallbacks());
}

void DynCFx::onModeChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<DynCFx*> (owner);
    if (self->detector != nullptr)
        self->detector->setMeanSquare (self->mode.getValue() == 0.0f);
}

// The begin step is queued before the commit step. It sets up the fades, and processInterp works
// from those alone; enabled changes in the commit.
void DynCFx::onEnableChanged (Fx* owner, FxParam*)
{
    static_cast<DynCFx*> (owner)->deferCallback (&DynCFx::beginEnableSwitch);
    static_cast<DynCFx*> (owner)->deferCallback (&DynCFx::commitEnableSwitch);
}

void DynCFx::beginEnableSwitch (Fx* owner)
{
    auto* self = static_cast<DynCFx*> (owner);
    self->startInterp();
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
            // The input gain stays at 1 and only the output fades, so the engine keeps working on
            // full-level audio until the fade ends.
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
            // On the way in it is the input that fades: the delay and gain stages take in audio
            // rising from silence, and the output gain is already 1.
            fadeGain (self->wetIn, 0.0f, 1.0f, ramped);
            self->wetOut->setGain (1.0f);
            self->monitor->setGain (0.0f);
        }
    }
}

void DynCFx::commitEnableSwitch (Fx* owner)
{
    auto* self = static_cast<DynCFx*> (owner);
    self->enabled = self->enable.getValue() != 0.0f;
    // Clearing on the way out means the next switch-on starts with an empty delay and a fresh
    // detector and gain computer.
    if (! self->enabled)
        self->resetState();
}

void DynCFx::onScMonitorChanged (Fx* owner, FxParam*)
{
    static_cast<DynCFx*> (owner)->deferCallback (&DynCFx::beginScMonitorSwitch);
    static_cast<DynCFx*> (owner)->deferCallback (&DynCFx::commitScMonitorSwitch);
}

// Uses enabled to tell which path gives way to the key or takes over from it: the wet one when on,
// the dry one when off. monitoring still holds the old state, as only the commit step writes it.
void DynCFx::beginScMonitorSwitch (Fx* owner)
{
    auto* self = static_cast<DynCFx*> (owner);
    self->startInterp();
    if (! self->hasMemory())
        return;

    const bool ramped = self->shouldDeferCallbacks();
    if (self->scMonitor.getValue() != 0.0f)
    {
        if (self->enabled)
        {
            fadeGain (self->wetOut, 1.0f, 0.0f, ramped);
            self->wetIn->setGain (1.0f);
        }
        else
        {
            fadeGain (self->dry, 1.0f, 0.0f, ramped);
            self->wetIn->setGain (0.0f);
            self->wetOut->setGain (0.0f);
        }
        fadeGain (self->monitor, 0.0f, 1.0f, ramped);
    }
    else
    {
        if (self->enabled)
        {
            self->wetOut->setGain (1.0f);
            fadeGain (self->wetIn, 0.0f, 1.0f, ramped);
            self->dry->setGain (0.0f);
        }
        else
        {
            fadeGain (self->dry, 0.0f, 1.0f, ramped);
            self->wetIn->setGain (0.0f);
            self->wetOut->setGain (0.0f);
        }
        fadeGain (self->monitor, 1.0f, 0.0f, ramped);
    }
}

void DynCFx::commitScMonitorSwitch (Fx* owner)
{
    auto* self = static_cast<DynCFx*> (owner);
    self->monitoring = self->scMonitor.getValue() != 0.0f;
}

//==============================================================================
void DynCFx::onInterpLengthChanged (uint64_t samples)
{
    if (scFilter != nullptr)
        scFilter->setInterpLength (samples);
    for (GainRamp* r : { wetIn, wetOut, dry, monitor, mixWet, mixDry })
        if (r != nullptr)
            r->setRampLength (samples);
    if (lookDelay != nullptr)
        lookDelay->setFadeLength (samples);
}

void DynCFx::endInterp()
{
    // The steady path does not run these four, so one left moving would stay unfinished until the
    // next switch. The two mix ramps are left out because runWet goes on processing them in the
    // steady state.
    for (GainRamp* r : { wetIn, wetOut, dry, monitor })
        landRamp (r);
}

void DynCFx::writeResetEvent()
{
    if (logGetLevel() >= kvLogDebug)
        logDebug ("DynCFx", "writeResetEvent %d", (int) sampleCount);
    if (sink != nullptr)
        sink->writeEvent (sampleCount, true, DynEvent::resetLevelDb, DynEvent::resetGainDb);
}

void DynCFx::resetState()
{
    // Written before sampleCount is cleared, so it carries the last position of the old count.
    // pendingResetEvent makes the next control block write another on the new count.
    writeResetEvent();
    if (scFilter != nullptr)
        scFilter->reset();
    if (gainComputer != nullptr)
        gainComputer->reset();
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

    if (gainComputer == nullptr || gainComputer->meterBlocks <= 0)
        return;

    // The gain is collected as a linear factor and converted here, while the level is in dB
    // already. Taking both and restoring the idle values starts the next collection.
    const float gainDb = DynEvent::toDb (gainComputer->meterMinGain);
    const float levelDb = gainComputer->meterMaxLevel;
    gainComputer->meterMaxLevel = BlockGainComputer::meterLevelIdleDb;
    gainComputer->meterMinGain = 1.0f;
    gainComputer->meterBlocks = 0;

    meterCount.store (meterCount.load (relaxed) + 1, relaxed);
    // Keeps the extremes between two reads: a stored -3 dB followed by -6 dB leaves -6, and levels
    // of -20 and -12 leave -12.
    meterMinGainDb.store (std::min (meterMinGainDb.load (relaxed), gainDb), relaxed);
    meterMaxLevel.store (std::max (meterMaxLevel.load (relaxed), levelDb), relaxed);
    if (sink != nullptr)
        sink->writeEvent (sampleCount, false, levelDb, gainDb);
}

bool DynCFx::readMeters (float& levelDb, float& gainDb)
{
    if (meterCount.load (relaxed) < 1)
        return false;

    levelDb = meterMaxLevel.load (relaxed);
    gainDb = meterMinGainDb.load (relaxed);
    // Reading also clears. The minimum restarts at 0 dB, so a measured gain of +3 dB is then
    // reported as 0.
    meterMinGainDb.store (0.0f, relaxed);
    meterCount.store (0, relaxed);
    meterMaxLevel.store (floorDb, relaxed);
    return true;
}

//==============================================================================
// Processing

void DynCFx::selectKey (float* const* in, const float** key) const
{
    const int source = (int) scMode.getValue();
    const bool external = (source == 2 || source == 3) && numSc > 0;
    // Side-chain channels follow the main ones in the input table. With two main channels, two
    // side-chain channels map to in[2] and in[3] one to one, while a single one, in[2], serves
    // both.
    for (int ch = 0; ch < numIn; ++ch)
        key[ch] = external ? in[numIn + (numSc == numIn ? ch : 0)] : in[ch];
}

void DynCFx::processWet (float** in, float** out, uint64_t n)
{
    const float* key[Fx::maxChannels] = {};
    selectKey (in, key);
    runWet (in, key, out, n);
}

// Needs n to fit the key and mix buffers, and allows in and out to be the same. It leaves the key
// as detected, or silence, in keyBuf from its start, which is what the monitor plays.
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
        // With 72 samples to the boundary and 100 to do, the first chunk is 72 and the next at
        // most 28. blockLen stands in if no positive distance is returned.
        const int64_t toBoundary = gainComputer->samplesToBoundary();
        const uint64_t chunk = std::min (remaining, (uint64_t) (toBoundary > 0 ? toBoundary : blockLen));

        if (tap != nullptr)
            tap->tap (tapSource, SpectTapIFace::kindPre, key, numIn, (int64_t) chunk);

        if (isPlainKey (source))
        {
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

        // Only the audio is delayed. The detector has seen the undelayed key, so gain changes
        // reach the audio early by the look time.
        lookDelay->process (x, y, chunk);
        // Decided once, because processing may bring the ramp to silence within this chunk, and
        // the dry part already rendered must still be added.
        const bool withDry = ! isSilent (mixDry);
        // Taken after the delay, so that dry and wet line up, and before the gain computer
        // overwrites y.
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

// Feeds the monitor while the effect is off. Detector, delay, gain computer and sampleCount are
// not involved, so their state stays as it was.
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

    // Control blocks keep n within the buffers; the loop only guards direct callers.
    const int inCount = numIn + numSc;
    for (uint64_t done = 0; done < n;)
    {
        const uint64_t m = std::min (n - done, bufferLength);
        float* x[Fx::maxChannels * 2] = {};
        float* y[Fx::maxChannels] = {};
        for (int ch = 0; ch < inCount && ch < Fx::maxChannels * 2; ++ch)
            x[ch] = in[ch] + done;
        for (int ch = 0; ch < numIn; ++ch)
            y[ch] = out[ch] + done;

        if (enabled)
        {
            // The wet path runs even if the monitor then replaces its output, which keeps the
            // detector, delay and gains up to date for when the monitor is switched off.
            processWet (x, y, m);
            if (monitoring)
                copyChannels (y, keyBuf, numIn, m);
        }
        else if (monitoring)
        {
            // A monitor switched on while disabled has faded to the key: stay there.
            processKeyOnly (x, m);
            copyChannels (y, keyBuf, numIn, m);
        }
        else
        {
            copyChannels (y, x, numIn, m);
        }
        done += m;
    }
}

void DynCFx::processInterp (float** in, float** out, uint64_t n)
{
    if (! hasMemory())
    {
        copyChannels (out, in, numIn, n);
        return;
    }

    const int inCount = numIn + numSc;
    for (uint64_t done = 0; done < n;)
    {
        const uint64_t m = std::min (n - done, bufferLength);
        float* x[Fx::maxChannels * 2] = {};
        float* y[Fx::maxChannels] = {};
        for (int ch = 0; ch < inCount && ch < Fx::maxChannels * 2; ++ch)
            x[ch] = in[ch] + done;
        for (int ch = 0; ch < numIn; ++ch)
            y[ch] = out[ch] + done;

        // The key is kept unscaled (in the key buffers, which the wet path then fills in
        // place): a monitor fading out must start from the full key, and the detector
        // follows the key, not the fading input. The dry path reads the input before an
        // in-place output overwrites it.
        const float* key[Fx::maxChannels] = {};
        selectKey (x, key);
        copyChannels (keyBuf, key, numIn, m);
        dry->process (x, dryBuf, m);
        wetIn->process (x, y, m);
        // The wet path works in place, and the key buffer is both its key source and its
        // destination. A filtered key thus replaces the raw one here, before the monitor ramp adds
        // it to the output.
        runWet (y, keyBuf, y, m);
        wetOut->process (y, y, m);
        addChannels (y, dryBuf, numIn, m);
        monitor->processAdd (keyBuf, y, m);
        done += m;
    }
}
