/*
 * Shared base code of the dynamics engines: parameter callbacks, filter-aware parameter lookup,
 * the reset event and the release of buffers, ramps, delay and filter. Callbacks are static and
 * recover the engine from the Fx pointer. Mix and look-ahead changes go straight to their ramps or
 * delay, while a monitor change is queued as a begin step that sets up the fades and a commit step
 * that flips the flag.
 */
#include "DynEngineFx.h"

#include "DynEngineCommon.h"
#include "GainRamp.h"
#include "KvAlloc.h"
#include "MultiChannelDelay.h"
#include "ScBiquadFx.h"

using namespace DynEngineCommon;

DynEngineFx::DynEngineFx (float rate, int channels, bool gate, DynEventI* eventSink, const char* name)
    : InterpFx (rate, channels, channels, name), isGate (gate), sink (eventSink), tag (name)
{
}

DynEngineFx::~DynEngineFx()
{
    kvDelete (scFilter);
    MultiChannelDelay::destroy (lookDelay);
    // Walks every slot up to Fx::maxChannels, whatever the channel count; slots no constructor
    // filled are still null.
    for (int ch = 0; ch < Fx::maxChannels; ++ch)
    {
        kvFree (keyBuf[ch]);
        kvFree (dryBuf[ch]);
        kvFree (dryMixBuf[ch]);
    }
    for (GainRamp* r : { wetIn, wetOut, dry, monitor, mixWet, mixDry })
        GainRamp::destroy (r);
}

FxParam* DynEngineFx::findParam (const char* paramName)
{
    // The filter is asked first, so its aliases win over a record of the same name in the own
    // table.
    if (FxParam* filterParam = findScFilterParam (scFilter, paramName))
        return filterParam;
    return InterpFx::findParam (paramName);
}

void DynEngineFx::setTap (SpectTapIFace* t, int32_t source)
{
    tap = t;
    tapSource = source;
}

void DynEngineFx::writeResetEvent()
{
    DynEngineCommon::writeResetEvent (sink, sampleCount, tag);
}

//==============================================================================
// Parameter callbacks

void DynEngineFx::commitEnableSwitch (Fx* owner)
{
    auto* self = static_cast<DynEngineFx*> (owner);
    // Any nonzero value counts as on. State is reset on every commit that ends disabled, even when
    // the engine was off before.
    self->enabled = self->enable.getValue() != 0.0f;
    if (! self->enabled)
        self->resetState();
}

void DynEngineFx::onScMonitorChanged (Fx* owner, FxParam*)
{
    // Begin must be queued before commit: it works out the fades from the new monitor value while
    // monitoring still holds the old one.
    static_cast<DynEngineFx*> (owner)->deferCallback (&DynEngineFx::beginScMonitorSwitch);
    static_cast<DynEngineFx*> (owner)->deferCallback (&DynEngineFx::commitScMonitorSwitch);
}

void DynEngineFx::beginScMonitorSwitch (Fx* owner)
{
    auto* self = static_cast<DynEngineFx*> (owner);
    self->startInterp();
    // Without memory the ramps may be null, so no fade is set up; the commit step still updates
    // the flag.
    if (! self->hasMemory())
        return;

    fadeMonitor (self->scMonitor.getValue() != 0.0f, self->enabled, self->wetIn, self->wetOut, self->dry,
                 self->monitor, self->shouldDeferCallbacks());
}

void DynEngineFx::commitScMonitorSwitch (Fx* owner)
{
    auto* self = static_cast<DynEngineFx*> (owner);
    self->monitoring = self->scMonitor.getValue() != 0.0f;
}

void DynEngineFx::onMixChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<DynEngineFx*> (owner);
    setMixTargets (self->mixWet, self->mixDry, self->mix.getValue(), self->shouldDeferCallbacks());
}

void DynEngineFx::onLookChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<DynEngineFx*> (owner);
    if (self->lookDelay != nullptr)
        self->lookDelay->setDelay (lookSamples (self->look.getValue(), self->sampleRate), self->shouldDeferCallbacks());
}
