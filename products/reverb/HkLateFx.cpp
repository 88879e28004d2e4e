/*
 * Runs one of two reverb tanks and crossfades to the plain input while changing between them.
 * Record changes are passed by name to the running tank as pending values. A type change queues
 * three steps: fade the old tank out, swap, fade the new one in; processInterp renders the two
 * fades and processSteady everything else. The tanks share one buffer, so they can never overlap,
 * and the plain input covers the gap.
 */
#include "HkLateFx.h"

#include "GainRamp.h"
#include "HkHall.h"
#include "HkPlate.h"
#include "KvAlloc.h"
#include "VectorOps.h"

#include <cstring>
#include <initializer_list>

namespace
{
// Valid only for callbacks whose owner is an HkLateFx, as the cast is unchecked.
HkLateFx* manager (Fx* owner)
{
    return static_cast<HkLateFx*> (owner);
}

constexpr float sevenElevenths = 7.0f / 11.0f;
} // namespace

HkLateFx::HkLateFx (float rate) : InterpFx (rate, 2, 2, "HkLateFx")
{
    hkReserveDeferredSteps (deferred, maxQueuedSteps);
    // The same 48 kHz limit picks the tank classes below. They receive the pointer but not the
    // size, so both choices must change together.
    bufferSize = rate <= 48000.0f ? hkBufferSize48 : hkBufferSize192;
    buffer = kvAllocArray<float> ((size_t) bufferSize);
    // Without the shared buffer each algorithm falls back to one of its own.
    if (rate <= 48000.0f)
    {
        hall = kvNew<HkHall48> (rate, buffer);
        plate = kvNew<HkPlate48> (rate, buffer);
    }
    else
    {
        hall = kvNew<HkHall192> (rate, buffer);
        plate = kvNew<HkPlate192> (rate, buffer);
    }
    passRamp = GainRamp::create (2);
    lateRamp = GainRamp::create (2);

    // Four milliseconds, rounded down to whole samples: 176 at 44.1 kHz.
    rampLength = (uint64_t) ((double) rate * 0.004);
    // Called directly so that the ramps have a length and the scratch channels exist before the
    // reset below.
    onInterpLengthChanged (rampLength);

    FxParam::init (&decay, this, "decay", 0.5f, 60.0f, 2.5f, &HkLateFx::applyToAlgorithm, false);
    FxParam::init (&size, this, "size", 0.5f, 1.5f, 1.0f, &HkLateFx::applyToAlgorithm, false);
    FxParam::init (&loFreq, this, "loFreq", 20.0f, 640.0f, 200.0f, &HkLateFx::applyToAlgorithm, false);
    FxParam::init (&loScale, this, "loScale", 0.25f, 4.0f, 1.0f, &HkLateFx::applyToAlgorithm, false);
    FxParam::init (&midScale, this, "midScale", 0.25f, 4.0f, 1.0f, &HkLateFx::applyToAlgorithm, false);
    FxParam::init (&hiFreq, this, "hiFreq", 640.0f, 20000.0f, 2000.0f, &HkLateFx::applyToAlgorithm, false);
    FxParam::init (&hiScale, this, "hiScale", 0.25f, 4.0f, 1.0f, &HkLateFx::applyToAlgorithm, false);
    FxParam::init (&diffusion, this, "diffusion", 0.0f, 1.0f, 0.5f, &HkLateFx::applyToAlgorithm, false);
    FxParam::init (&modRate, this, "modRate", 0.0f, 10.0f, 1.0f, &HkLateFx::applyToAlgorithm, false);
    FxParam::init (&modDepth, this, "modDepth", 0.0f, 1.0f, sevenElevenths, &HkLateFx::applyToAlgorithm, false);
    FxParam::init (&type, this, "type", 0.0f, 1.0f, 0.0f, &HkLateFx::onTypeChanged, true);

    reset();
    setInterpLength (rampLength);
}

HkLateFx::~HkLateFx()
{
    // The tanks go before the buffer they point to; each frees only a buffer it allocated itself.
    kvDelete (hall);
    kvDelete (plate);
    kvFree (buffer);
    GainRamp::destroy (passRamp);
    GainRamp::destroy (lateRamp);
    kvFree (scratch[0]);
    kvFree (scratch[1]);
}

void HkLateFx::onInterpLengthChanged (uint64_t samples)
{
    if (passRamp != nullptr)
        passRamp->setRampLength (samples);
    if (lateRamp != nullptr)
        lateRamp->setRampLength (samples);
    if (samples > scratchLength)
    {
        kvFree (scratch[0]);
        kvFree (scratch[1]);
        scratch[0] = kvAllocArray<float> ((size_t) samples);
        scratch[1] = kvAllocArray<float> ((size_t) samples);
        // If either allocation fails the length becomes 0, which sends processInterp down its path
        // without a fade. The channels grow but never shrink.
        scratchLength = scratch[0] != nullptr && scratch[1] != nullptr ? samples : 0;
    }
}

void HkLateFx::resetState()
{
    if (HkLateClassFx* running = getCurrentAlgorithm())
        running->reset();
}

void HkLateFx::getDecayCurve (const HkDampingParams& params, float* values, const HkUnitPoint* points, int count)
{
    if (HkLateClassFx* running = getCurrentAlgorithm())
        running->getDecayCurve (params, values, points, count);
}

void HkLateFx::applyToAlgorithm (Fx* owner, FxParam* record)
{
    // With no running tank the helper gets null and does nothing. The idle tank misses these
    // changes, which is why switchAlgorithm sends the full set.
    hkSetPendingByName (manager (owner)->getCurrentAlgorithm(), record->name, record->value);
}

void HkLateFx::onTypeChanged (Fx* owner, FxParam*)
{
    HkLateFx* self = manager (owner);
    // The order matters: the swap must come after the fade-out, when the old tank no longer
    // contributes to the output.
    self->deferCallback (&HkLateFx::beginTypeSwitch);
    self->deferCallback (&HkLateFx::switchAlgorithm);
    self->deferCallback (&HkLateFx::endTypeSwitch);
}

void HkLateFx::beginTypeSwitch (Fx* owner)
{
    HkLateFx* self = manager (owner);
    const bool ramped = self->shouldDeferCallbacks();
    self->startInterp();
    self->fadeIn = false;
    if (self->lateRamp != nullptr && self->passRamp != nullptr)
    {
        // Start gains are set explicitly, so the fade does not depend on where an earlier one
        // stopped. Without deferral the targets are taken without a ramp.
        self->lateRamp->setGain (1.0f);
        self->lateRamp->setTarget (0.0f, ramped);
        self->passRamp->setGain (0.0f);
        self->passRamp->setTarget (1.0f, ramped);
    }
}

void HkLateFx::switchAlgorithm (Fx* owner)
{
    HkLateFx* self = manager (owner);
    // 0 selects the hall and 1 the plate. If the chosen tank does not exist, the running one
    // stays.
    const int t = (int) self->type.value;
    HkLateClassFx* next = self->getCurrentAlgorithm();
    if (t == 0 && self->hall != nullptr)
        next = self->hall;
    else if (t == 1 && self->plate != nullptr)
        next = self->plate;
    // Reached when nothing runs yet and the requested tank is absent; either existing tank is then
    // better than none.
    if (next == nullptr)
        next = self->hall != nullptr ? self->hall : self->plate;
    if (next == nullptr)
        return;
    // Must precede the forwarding loop, since applyToAlgorithm looks up the current tank and would
    // otherwise feed the old one. The release store pairs with the acquire load in
    // getCurrentAlgorithm.
    self->current.store (next, std::memory_order_release);

    // The reset also stops the algorithm, so at its first block it takes the whole set at
    // once, without ramps of its own.
    next->reset();
    for (FxParam* p : { &self->decay, &self->size, &self->loFreq, &self->loScale, &self->midScale, &self->hiFreq,
                        &self->hiScale, &self->diffusion, &self->modRate, &self->modDepth })
        applyToAlgorithm (owner, p);
}

void HkLateFx::endTypeSwitch (Fx* owner)
{
    HkLateFx* self = manager (owner);
    const bool ramped = self->shouldDeferCallbacks();
    self->startInterp();
    self->fadeIn = true;
    if (self->lateRamp != nullptr && self->passRamp != nullptr)
    {
        // Mirror image of beginTypeSwitch: the plain input starts at full gain and fades out. With
        // fadeIn set, lateRamp now acts on the tank's input.
        self->lateRamp->setGain (0.0f);
        self->lateRamp->setTarget (1.0f, ramped);
        self->passRamp->setGain (1.0f);
        self->passRamp->setTarget (0.0f, ramped);
    }
}

void HkLateFx::processSteady (float** in, float** out, uint64_t n)
{
    if (HkLateClassFx* running = getCurrentAlgorithm())
        running->processBlock (in, out, n);
    else
        copyChannels (out, in, 2, n);
}

void HkLateFx::processInterp (float** in, float** out, uint64_t n)
{
    HkLateClassFx* running = getCurrentAlgorithm();
    // A block longer than the scratch channels would overrun them, so it is processed without the
    // fade.
    if (running == nullptr || passRamp == nullptr || lateRamp == nullptr || n > scratchLength)
    {
        processSteady (in, out, n);
        return;
    }
    if (! fadeIn)
    {
        // The leaving algorithm's output fades out.
        running->processBlock (in, scratch, n);
        lateRamp->process (scratch, scratch, n);
    }
    else
    {
        // The arriving algorithm's input fades in, so its own build-up is not cut.
        lateRamp->process (in, scratch, n);
        // Runs in place, so the tank must accept the same channels as input and output.
        running->processBlock (scratch, scratch, n);
    }
    // out is first written here, after the tank has read in, so the fade still works when both
    // name the same channels.
    passRamp->process (in, out, n);
    addChannels (out, scratch, 2, n);
}
