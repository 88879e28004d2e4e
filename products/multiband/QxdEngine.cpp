/*
 * Surrounds an engine's processing body with buffers, a look-ahead line and three ramps that fade
 * the engine against the dry band. A change of the enable parameter queues a begin step, which
 * sets the ramps and starts the interpolation, and then a commit step, which flips the enabled
 * flag and resets the engine when it goes off. Steady blocks run the body or, while disabled, copy
 * the input; interpolated blocks mix both. Without memory either kind of block is a plain copy.
 */
#include "QxdEngine.h"

#include "GainRamp.h"
#include "KvAlloc.h"
#include "MultiChannelDelay.h"
#include "VectorOps.h"

#include <algorithm>

namespace
{
uint64_t msToSamples (float ms, float rate)
{
    // Truncates to whole samples: 5 ms gives 240 at 48000 Hz and 220 at 44100 Hz. Zero, negative
    // and NaN products give 0.
    const double samples = (double) rate * (double) ms / 1000.0;
    return samples > 0.0 ? (uint64_t) samples : 0;
}

void fade (GainRamp* ramp, float from, float to, bool ramped)
{
    ramp->setGain (from);
    ramp->setTarget (to, ramped);
}
} // namespace

QxdEngine::QxdEngine (float rate, int channels, const char* engineName) : InterpFx (rate, channels, channels, engineName)
{
    // The clamp keeps the scratch index within maxChannels when the channel count is out of range;
    // memoryOk is then false, so processing only copies.
    const int n = std::clamp (numIn, 1, maxChannels);
    lookahead = MultiChannelDelay::create (n, msToSamples (5.0f, rate));
    bool buffersOk = true;
    for (int ch = 0; ch < n; ++ch)
    {
        scratch[ch] = kvAllocArray<float> (maxBlock);
        buffersOk = buffersOk && scratch[ch] != nullptr;
    }
    wetInRamp = GainRamp::create (n);
    wetOutRamp = GainRamp::create (n);
    dryRamp = GainRamp::create (n);
    memoryOk = numIn >= 1 && numIn <= maxChannels && buffersOk && lookahead != nullptr && wetInRamp != nullptr
               && wetOutRamp != nullptr && dryRamp != nullptr;
    if (memoryOk)
        dryRamp->setGain (0.0f); // the settled state of an enabled engine
}

QxdEngine::~QxdEngine()
{
    MultiChannelDelay::destroy (lookahead);
    for (float* s : scratch)
        kvFree (s);
    GainRamp::destroy (wetInRamp);
    GainRamp::destroy (wetOutRamp);
    GainRamp::destroy (dryRamp);
}

void QxdEngine::keyChannels (float* const* in, const float** key) const
{
    // A side-chain with fewer channels repeats its last one: with two band channels and one key
    // channel, both entries point at in[2].
    for (int ch = 0; ch < numIn; ++ch)
        key[ch] = numSc > 0 ? in[numIn + std::min (ch, numSc - 1)] : in[ch];
}

void QxdEngine::onLookChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<QxdEngine*> (owner);
    if (self->lookahead != nullptr)
        self->lookahead->setDelay (msToSamples (self->look.getValue(), self->sampleRate), self->shouldDeferCallbacks());
}

void QxdEngine::onEnableChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<QxdEngine*> (owner);
    self->deferCallback (&QxdEngine::beginEnableSwitch);
    self->deferCallback (&QxdEngine::commitEnableSwitch);
}

void QxdEngine::beginEnableSwitch (Fx* owner)
{
    auto* self = static_cast<QxdEngine*> (owner);
    if (! self->memoryOk)
        return;
    self->startInterp();
    const bool ramped = self->shouldDeferCallbacks();
    if (self->enable.getValue() != 0.0f)
    {
        // Switching on feeds the engine a rising input at full output gain; switching off keeps
        // its input whole and fades its output.
        self->wetOutRamp->setGain (1.0f);
        fade (self->wetInRamp, 0.0f, 1.0f, ramped);
        fade (self->dryRamp, 1.0f, 0.0f, ramped);
    }
    else
    {
        fade (self->wetOutRamp, 1.0f, 0.0f, ramped);
        self->wetInRamp->setGain (1.0f);
        fade (self->dryRamp, 0.0f, 1.0f, ramped);
    }
}

void QxdEngine::commitEnableSwitch (Fx* owner)
{
    auto* self = static_cast<QxdEngine*> (owner);
    self->enabled = self->enable.getValue() != 0.0f;
    // The reset waits for the commit step because the fade-out still needs the engine's output.
    if (! self->enabled)
        self->resetState();
}

void QxdEngine::onInterpLengthChanged (uint64_t samples)
{
    if (! memoryOk)
        return;
    wetInRamp->setRampLength (samples);
    wetOutRamp->setRampLength (samples);
    dryRamp->setRampLength (samples);
    lookahead->setFadeLength (samples);
}

void QxdEngine::processSteady (float** in, float** out, uint64_t n)
{
    if (memoryOk && enabled)
        processBody (in, out, n);
    else
        copyChannels (out, in, numOut, n);
}

void QxdEngine::processInterp (float** in, float** out, uint64_t n)
{
    if (! memoryOk)
    {
        copyChannels (out, in, numOut, n);
        return;
    }
    // out = wetOut * engine (wetIn * in) + dry * in; the key channels stay as they are.
    float* body[maxChannels * 2] = {};
    for (int ch = 0; ch < numIn; ++ch)
        body[ch] = out[ch];
    for (int ch = 0; ch < numSc; ++ch)
        body[numIn + ch] = in[numIn + ch];
    // The dry copy must be taken first: when in and out are the same buffers, the next line
    // overwrites the band.
    dryRamp->process (in, scratch, n);
    wetInRamp->process (in, out, n);
    processBody (body, out, n);
    wetOutRamp->process (out, out, n);
    addChannels (out, scratch, numOut, n);
}
