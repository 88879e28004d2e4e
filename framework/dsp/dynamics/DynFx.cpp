/*
 * Runs one of two dynamics engines behind a single set of parameters and cross-fades when the
 * engine or the enable state changes. A parameter change is handed to both engines as a pending
 * value; "mode" is first split into the derived peak, clean and half records, whose callbacks do
 * the forwarding or start the engine switch. Each switch has a begin step, which resets the
 * incoming side and aims the two ramps, and a commit step, which changes the flag. In between,
 * processInterp mixes the outgoing and incoming signals, so cleanActive and enabled must keep
 * their old values until commit. Otherwise processSteady runs the active engine or copies the
 * input through.
 */
#include "DynFx.h"

#include "DynCFx.h"
#include "DynEngineCommon.h"
#include "DynVFx.h"
#include "GainRamp.h"
#include "KvAlloc.h"
#include "VectorOps.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
constexpr float kneeDbTable[DynFx::numKneeChoices] = { 12.0f, 6.0f, 0.0f };
constexpr float lookaheadMsTable[DynFx::numLookChoices] = { 0.0f, 1.0f, 2.0f, 5.0f, 10.0f, 20.0f, 50.0f };

/** The integer part of a choice value; NaN counts as 0. */
int integerPart (float v)
{
    // NaN is the one value that differs from itself.
    if (! (v == v))
        return 0;
    // The clamp comes before the cast because converting a float outside the range of int is
    // undefined. The cast truncates, so 2.9 gives 2.
    return (int) std::clamp (v, -1.0e6f, 1.0e6f);
}

} // namespace

using DynEngineCommon::fadeGain;

float DynFx::kneeDbFromIndex (int index)
{
    // Indexes outside the table take its nearest end: -1 gives 12 dB and 9 gives 0 dB.
    if (index < 0)
        return kneeDbTable[0];
    return kneeDbTable[std::min (index, numKneeChoices - 1)];
}

float DynFx::lookaheadMsFromIndex (int index)
{
    if (index < 0)
        return lookaheadMsTable[0];
    return lookaheadMsTable[std::min (index, numLookChoices - 1)];
}

DynFx::DynFx (float rate, int channels, bool gate)
    : InterpFx (rate, channels, channels, gate ? "DynFxGate" : "DynFxComp"), isGate (gate)
{
    // The engines can write events while they are being constructed: the events member already
    // exists, and virtual calls made from this constructor body reach DynFx::writeEvent.
    DynEventI* sink = this;
    clean = kvNew<DynCFx> (rate, numIn, gate, sink);
    vintage = kvNew<DynVFx> (rate, numIn, gate, sink);
    fadeOutRamp = GainRamp::create (numIn);
    fadeInRamp = GainRamp::create (numIn);

    // Control blocks keep every engine call within 5 ms, the length of the scratch buffers.
    setControlBlockTime (0.005);
    useControlBlocks = true;
    // At 48 kHz, 5 ms is about 240 samples per channel. processInterp splits its work by this
    // length.
    scratchLength = controlBlockLength;
    bool scratchOk = true;
    for (int ch = 0; ch < numIn; ++ch)
    {
        scratch[ch] = kvAllocArray<float> (scratchLength);
        scratchOk = scratchOk && scratch[ch] != nullptr;
    }

    // One failed allocation or an unsupported channel count turns the module into a pass-through,
    // since both process methods check this flag before they touch an engine, ramp or scratch
    // buffer. maxChannels is this class's own limit of 2, not Fx::maxChannels.
    memoryOk = numIn >= 1 && numIn <= maxChannels && scratchOk && clean != nullptr && vintage != nullptr
               && fadeOutRamp != nullptr && fadeInRamp != nullptr;

    FxParam::init (&cleanMode, this, "cleanMode", 0.0f, 1.0f, 1.0f, &DynFx::onCleanModeChanged, true);
    FxParam::init (&peakMode, this, "peakMode", 0.0f, 1.0f, 1.0f, &DynFx::onPeakModeChanged, true);
    FxParam::init (&halfMode, this, "halfMode", 0.0f, 1.0f, 0.0f, &DynFx::onHalfModeChanged, true);
    FxParam::init (&enable, this, "enable", 0.0f, 1.0f, 1.0f, &DynFx::onEnableChanged, true);
    FxParam::init (&mode, this, "mode", 0.0f, gate ? 1.0f : 4.0f, 0.0f, &DynFx::onModeChanged, true);
    FxParam::init (&knee, this, "knee", 0.0f, 2.0f, 0.0f, &DynFx::onKneeChanged, true);
    FxParam::init (&thresh, this, "thresh", -72.0f, 0.0f, -30.0f, &DynFx::onForwardedChanged, true);
    FxParam::init (&ratio, this, "ratio", 1.0f, 50.0f, 2.5f, &DynFx::onForwardedChanged, true);
    FxParam::init (&gain, this, "gain", -24.0f, 24.0f, 0.0f, &DynFx::onGainChanged, true);
    FxParam::init (&mix, this, "mix", 0.0f, 1.0f, 1.0f, &DynFx::onForwardedChanged, true);
    FxParam::init (&attack, this, "attack", 0.1f, 1000.0f, 2.0f, &DynFx::onForwardedChanged, true);
    FxParam::init (&release, this, "release", 1.0f, 2000.0f, 5.0f, &DynFx::onForwardedChanged, true);
    FxParam::init (&look, this, "look", 0.0f, 6.0f, 0.0f, &DynFx::onLookChanged, true);
    FxParam::init (&scMode, this, "scMode", 0.0f, 3.0f, 0.0f, &DynFx::onForwardedChanged, true);
    FxParam::init (&scMon, this, "scMon", 0.0f, 1.0f, 0.0f, &DynFx::onForwardedChanged, true);
    FxParam::init (&eqType, this, "eqType", 0.0f, 3.0f, 2.0f, &DynFx::onEqTypeChanged, true);
    FxParam::init (&eqFreq, this, "eqFreq", 20.0f, 20000.0f, 1000.0f, &DynFx::onForwardedChanged, true);
    FxParam::init (&eqWidth, this, "eqWidth", 0.0f, 5.0f, 1.0f, &DynFx::onForwardedChanged, true);

    // A 4 ms fade, about 192 samples at 48 kHz. It is set after the engines and ramps exist,
    // because onInterpLengthChanged hands the length on to them.
    setInterpLength ((uint64_t) (0.004 * (double) rate));
    reset();
}

DynFx::~DynFx()
{
    // The engines hold this module as their event sink, so they are deleted here, while the events
    // member is still alive.
    kvDelete (clean);
    kvDelete (vintage);
    for (float* s : scratch)
        kvFree (s);
    GainRamp::destroy (fadeOutRamp);
    GainRamp::destroy (fadeInRamp);
}

//==============================================================================
void DynFx::writeEvent (int64_t sampleCount, bool isReset, float level, float gainDb)
{
    events.writeEvent (sampleCount, isReset, level, gainDb);
}

int DynFx::readEvents (DynEvent* out, int maxCount)
{
    return events.readEvents (out, maxCount);
}

bool DynFx::readEvent (DynEvent& out)
{
    return events.readEvent (out);
}

void DynFx::appendEvent (const DynEvent& event)
{
    events.appendEvent (event);
}

int32_t DynFx::getEventDelay() const
{
    // At 48 kHz this is 288 samples for the clean engine and 240 for the vintage one.
    return (int32_t) ((cleanActive ? 6.0 : 5.0) * (double) sampleRate / 1000.0);
}

bool DynFx::readMeters (float& levelDb, float& gainDb)
{
    // During an engine cross-fade the readings still come from the outgoing engine, as cleanActive
    // changes only at commit.
    if (cleanActive)
        return clean != nullptr && clean->readMeters (levelDb, gainDb);
    return vintage != nullptr && vintage->readMeters (levelDb, gainDb);
}

void DynFx::setTap (SpectTapIFace* t, int32_t source)
{
    tap = t;
    tapSource = source;
    routeTap();
}

void DynFx::routeTap()
{
    // The idle engine is given a null tap, so the key is not shown twice while both engines run in
    // a cross-fade.
    if (clean != nullptr)
        clean->setTap (cleanActive ? tap : nullptr, tapSource);
    if (vintage != nullptr)
        vintage->setTap (cleanActive ? nullptr : tap, tapSource);
}

//==============================================================================
bool DynFx::wantsClean() const
{
    // A gate's mode range ends at 1, so this holds for every gate setting.
    const int m = integerPart (mode.getValue());
    return m == 0 || m == 1;
}

Fx* DynFx::activeEngine() const
{
    // The casts give both branches the common type Fx*, which the conditional needs. The result is
    // null if that engine could not be allocated, so callers check hasMemory first.
    return cleanActive ? static_cast<Fx*> (clean) : static_cast<Fx*> (vintage);
}

Fx* DynFx::inactiveEngine() const
{
    return cleanActive ? static_cast<Fx*> (vintage) : static_cast<Fx*> (clean);
}

void DynFx::resetEngine (bool cleanOne)
{
    Fx* engine = cleanOne ? static_cast<Fx*> (clean) : static_cast<Fx*> (vintage);
    if (engine != nullptr)
        engine->reset();
}

void DynFx::forward (const char* cleanName, const char* vintageName, float value)
{
    // Pending values: each engine takes them at the start of its next block, so the idle
    // engine catches up when it runs again.
    if (clean != nullptr)
        if (FxParam* p = clean->findParam (cleanName))
            p->setPending (value);
    // A null vintageName limits the value to the clean engine. Names an engine does not know are
    // skipped.
    if (vintage != nullptr && vintageName != nullptr)
        if (FxParam* p = vintage->findParam (vintageName))
            p->setPending (value);
}

void DynFx::onForwardedChanged (Fx* owner, FxParam* record)
{
    auto* self = static_cast<DynFx*> (owner);
    const char* name = record->name;
    // The engines know these two records under other names, so they are picked out by address; the
    // rest go by their own name.
    if (record == &self->scMode)
        name = "SC mode";
    else if (record == &self->scMon)
        name = "SC monitor";
    self->forward (name, name, record->getValue());
}

void DynFx::onPeakModeChanged (Fx* owner, FxParam* record)
{
    // The clean engine's detector record is called "mode", which is not this module's five-way
    // "mode".
    static_cast<DynFx*> (owner)->forward ("mode", "peakMode", record->getValue());
}

void DynFx::onHalfModeChanged (Fx* owner, FxParam* record)
{
    auto* self = static_cast<DynFx*> (owner);
    // Only the vintage engine has this setting, so it is set directly instead of through forward.
    if (self->vintage != nullptr)
        self->vintage->halfMode.setPending (record->getValue());
}

void DynFx::onGainChanged (Fx* owner, FxParam* record)
{
    static_cast<DynFx*> (owner)->forward ("gain", "makeupGain", record->getValue());
}

void DynFx::onKneeChanged (Fx* owner, FxParam* record)
{
    // The engines take decibels, not the choice: choice 1 is sent as 6 dB.
    const float dB = kneeDbFromIndex (integerPart (record->getValue()));
    static_cast<DynFx*> (owner)->forward ("knee", "knee", dB);
}

void DynFx::onLookChanged (Fx* owner, FxParam* record)
{
    // Choice 3 is sent as 5 ms.
    const float ms = lookaheadMsFromIndex (integerPart (record->getValue()));
    static_cast<DynFx*> (owner)->forward ("look", "look", ms);
}

void DynFx::onEqTypeChanged (Fx* owner, FxParam* record)
{
    static_cast<DynFx*> (owner)->forward ("eqType", "eqType", (float) integerPart (record->getValue()));
}

void DynFx::onModeChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<DynFx*> (owner);
    const int m = integerPart (self->mode.getValue());
    // Mode 0 is clean peak, 1 clean mean square, 2 vintage peak, 3 vintage mean square, and 4
    // vintage peak on the positive half-wave.
    const bool useClean = m <= 1;
    const bool peak = m == 0 || m == 2 || m == 4;
    const bool half = m == 4;

    // setValue calls back only on a change. In this order the engine taking over already
    // has the new detector kind pending.
    self->peakMode.setValue (peak ? 1.0f : 0.0f);
    // This is the call that can start an engine switch. The switch steps read "mode" again through
    // wantsClean, not this record.
    self->cleanMode.setValue (useClean ? 1.0f : 0.0f);
    self->halfMode.setValue (half ? 1.0f : 0.0f);
}

//==============================================================================
// Engine switch

void DynFx::switchEngineAtOnce()
{
    cleanActive = wantsClean();
    // cleanActive already names the new engine, so its negation is the one left behind, which must
    // not keep old state for its next turn.
    resetEngine (! cleanActive);
    routeTap();
}

void DynFx::onCleanModeChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<DynFx*> (owner);
    // With enable at zero there is no audible signal to cross-fade, so the switch skips the
    // deferred steps.
    if (self->enable.getValue() == 0.0f)
    {
        self->switchEngineAtOnce();
        return;
    }
    self->deferCallback (&DynFx::beginEngineSwitch);
    self->deferCallback (&DynFx::commitEngineSwitch);
}

void DynFx::beginEngineSwitch (Fx* owner)
{
    auto* self = static_cast<DynFx*> (owner);
    // The mode is read when this step runs, not when it was queued. If it has gone from 0 to 2 and
    // back to 0 by then, the target equals the running engine and no fade starts.
    const bool toClean = self->wantsClean();
    if (toClean == self->cleanActive || ! self->hasMemory())
        return;

    // Defensive: a disabled module runs no engine, so there is nothing to fade.
    if (! self->enabled)
    {
        self->switchEngineAtOnce();
        return;
    }

    self->startInterp();
    // Sends processInterp down the engine-to-engine path; a previous enable fade may have left it
    // true.
    self->switchingEnable = false;
    // Only the incoming engine is reset, so it does not start from its last run. The outgoing one
    // has to keep its state, as it is heard until the fade ends.
    self->resetEngine (toClean);
    const bool ramped = self->shouldDeferCallbacks();
    fadeGain (self->fadeOutRamp, 1.0f, 0.0f, ramped);
    fadeGain (self->fadeInRamp, 0.0f, 1.0f, ramped);
}

void DynFx::commitEngineSwitch (Fx* owner)
{
    auto* self = static_cast<DynFx*> (owner);
    const bool toClean = self->wantsClean();
    // processInterp chooses the outgoing and incoming engines by cleanActive, so it may change
    // only here, after the fade. The engine just left is then reset, and the tap follows the new
    // one.
    if (toClean != self->cleanActive)
    {
        self->cleanActive = toClean;
        self->resetEngine (! toClean);
    }
    self->routeTap();
}

//==============================================================================
// Enable switch

void DynFx::onEnableChanged (Fx* owner, FxParam*)
{
    static_cast<DynFx*> (owner)->deferCallback (&DynFx::beginEnableSwitch);
    static_cast<DynFx*> (owner)->deferCallback (&DynFx::commitEnableSwitch);
}

void DynFx::beginEnableSwitch (Fx* owner)
{
    auto* self = static_cast<DynFx*> (owner);
    // The direction is stored because enabled keeps its old value during the fade and
    // processInterp needs to know which side is coming in.
    self->enableTarget = self->enable.getValue() != 0.0f;
    if (self->enableTarget == self->enabled || ! self->hasMemory())
        return;

    self->startInterp();
    self->switchingEnable = true;
    // Switching on starts the engine from a reset state. When switching off it is still heard
    // during the fade, so its reset waits for commitEnableSwitch.
    if (self->enableTarget)
        self->resetEngine (self->cleanActive);
    const bool ramped = self->shouldDeferCallbacks();
    fadeGain (self->fadeOutRamp, 1.0f, 0.0f, ramped);
    fadeGain (self->fadeInRamp, 0.0f, 1.0f, ramped);
}

void DynFx::commitEnableSwitch (Fx* owner)
{
    auto* self = static_cast<DynFx*> (owner);
    const bool wasEnabled = self->enabled;
    self->enabled = self->enable.getValue() != 0.0f;
    // Only a real change from on to off resets the engine; a repeated commit leaves it alone.
    if (wasEnabled && ! self->enabled)
        self->resetEngine (self->cleanActive);
}

//==============================================================================
void DynFx::afterReset()
{
    // The idle engine is reset too, since a later mode change can bring it in.
    resetEngine (true);
    resetEngine (false);
}

void DynFx::onSideChainChanged()
{
    // Both engines need the same input layout: in an engine cross-fade they run on the same
    // side-chain channels.
    if (clean != nullptr)
        clean->setNumSideChain (numSc);
    if (vintage != nullptr)
        vintage->setNumSideChain (numSc);
}

void DynFx::onInterpLengthChanged (uint64_t samples)
{
    if (clean != nullptr)
        clean->setInterpLength (samples);
    if (vintage != nullptr)
        vintage->setInterpLength (samples);
    if (fadeOutRamp != nullptr)
        fadeOutRamp->setRampLength (samples);
    if (fadeInRamp != nullptr)
        fadeInRamp->setRampLength (samples);
}

void DynFx::endInterp()
{
    for (GainRamp* r : { fadeOutRamp, fadeInRamp })
        if (r != nullptr)
            r->finishRamp();
}

void DynFx::processSteady (float** in, float** out, uint64_t n)
{
    // The memory check also protects the call below, since activeEngine can return null. Only the
    // main channels are copied; side-chain inputs have no output.
    if (! enabled || ! hasMemory())
        copyChannels (out, in, numIn, n);
    else
        activeEngine()->processBlock (in, out, n);
}

void DynFx::processInterp (float** in, float** out, uint64_t n)
{
    if (! hasMemory())
    {
        copyChannels (out, in, numIn, n);
        return;
    }

    // Control blocks keep n within the scratch buffers; the loop only guards direct callers.
    const int inCount = std::min (numIn + numSc, Fx::maxChannels * 2);
    for (uint64_t done = 0; done < n;)
    {
        // With a scratch length of 240, a direct call with 500 samples runs as 240, 240 and 20.
        const uint64_t m = std::min (n - done, scratchLength);
        float* x[Fx::maxChannels * 2] = {};
        float* y[Fx::maxChannels] = {};
        float* engineIn[Fx::maxChannels * 2] = {}; // scratch for the main channels, then the side-chain
        for (int ch = 0; ch < inCount; ++ch)
            x[ch] = in[ch] + done;
        for (int ch = 0; ch < numIn; ++ch)
        {
            y[ch] = out[ch] + done;
            engineIn[ch] = scratch[ch];
        }
        // The side-chain is passed on unfaded, so the incoming engine's detector sees the key at
        // full level when the key is external.
        for (int ch = numIn; ch < inCount; ++ch)
            engineIn[ch] = x[ch];

        // Every path reads the input before an in-place output overwrites it.
        fadeInRamp->process (x, scratch, m);
        // Scratch now holds the main input with the fade-in applied, and an incoming engine
        // processes it in place. The branches below leave the outgoing signal in y and the
        // incoming one in scratch.
        if (! switchingEnable)
        {
            // The new engine takes a fading-in input, the old one's output fades out.
            inactiveEngine()->processBlock (engineIn, scratch, m);
            activeEngine()->processBlock (x, y, m);
            fadeOutRamp->process (y, y, m);
        }
        else if (enableTarget)
        {
            // Switching on: the engine works on the rising input while the untouched input falls.
            activeEngine()->processBlock (engineIn, scratch, m);
            fadeOutRamp->process (x, y, m); // the dry signal fades out
        }
        else
        {
            // Switching off: the rising dry signal is already complete in scratch, so only the
            // engine's output needs work.
            activeEngine()->processBlock (x, y, m);
            fadeOutRamp->process (y, y, m); // the processed signal fades out, the dry one in
        }
        // The sum completes the cross-fade for this chunk.
        addChannels (y, scratch, numIn, m);
        done += m;
    }
}
