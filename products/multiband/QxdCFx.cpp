#include "QxdCFx.h"

#include "GainRamp.h"
#include "KvAlloc.h"
#include "LevelDetector.h"
#include "MultiChannelDelay.h"
#include "QxdBlockGain.h"
#include "VectorOps.h"

#include <algorithm>
#include <cmath>

namespace
{
uint64_t msToSamples (float ms, float rate)
{
    const double samples = (double) rate * (double) ms / 1000.0;
    return samples > 0.0 ? (uint64_t) samples : 0;
}

void fade (GainRamp* ramp, float from, float to, bool ramped)
{
    ramp->setGain (from);
    ramp->setTarget (to, ramped);
}
} // namespace

QxdCFx::QxdCFx (float rate, int channels) : InterpFx (rate, channels, channels, "QxdCFx")
{
    blockLength = (uint64_t) ((double) (int64_t) rate * 1.5 / 1000.0);
    const int n = std::clamp (numIn, 1, maxChannels);
    detector = LevelDetector::create (n, (int) blockLength);
    blockGain = QxdBlockGain::create (rate, n, blockLength, detector);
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
    memoryOk = numIn >= 1 && numIn <= maxChannels && buffersOk && detector != nullptr && blockGain != nullptr
               && lookahead != nullptr && wetInRamp != nullptr && wetOutRamp != nullptr && dryRamp != nullptr;
    if (memoryOk)
        dryRamp->setGain (0.0f); // the settled state of an enabled engine

    FxParam::init (&enable, this, "enable", 0.0f, 1.0f, 1.0f, &QxdCFx::onEnableChanged, true);
    FxParam::init (&knee, this, "knee", 0.0f, 24.0f, 0.0f, &QxdCFx::onCurveChanged, true);
    FxParam::init (&thresh, this, "thresh", -96.0f, 0.0f, -30.0f, &QxdCFx::onCurveChanged, true);
    FxParam::init (&ratio, this, "ratio", 1.0f, 50.0f, 2.5f, &QxdCFx::onCurveChanged, true);
    FxParam::init (&hiGain, this, "hiGain", -24.0f, 24.0f, 0.0f, &QxdCFx::onCurveChanged, true);
    FxParam::init (&loGain, this, "loGain", -24.0f, 24.0f, 0.0f, &QxdCFx::onCurveChanged, true);
    FxParam::init (&attack, this, "attack", 0.1f, 1000.0f, 2.0f, &QxdCFx::onAttackChanged, true);
    FxParam::init (&release, this, "release", 1.0f, 2000.0f, 50.0f, &QxdCFx::onReleaseChanged, true);
    FxParam::init (&look, this, "look", 0.0f, 5.0f, 0.0f, &QxdCFx::onLookChanged, true);

    setInterpLength ((uint64_t) ((double) rate * 0.004));
    reset();
}

QxdCFx::~QxdCFx()
{
    QxdBlockGain::destroy (blockGain);
    LevelDetector::destroy (detector);
    MultiChannelDelay::destroy (lookahead);
    for (float* s : scratch)
        kvFree (s);
    GainRamp::destroy (wetInRamp);
    GainRamp::destroy (wetOutRamp);
    GainRamp::destroy (dryRamp);
}

//==============================================================================
void QxdCFx::onCurveChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<QxdCFx*> (owner);
    if (self->blockGain == nullptr)
        return;
    QxdGainCurveSettings& s = self->blockGain->settings;
    s = { self->thresh.getValue(), self->loGain.getValue(), self->hiGain.getValue(), self->ratio.getValue(),
          self->knee.getValue() };
    self->blockGain->rebuildCurve();
}

void QxdCFx::onAttackChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<QxdCFx*> (owner);
    if (self->blockGain != nullptr)
        self->blockGain->setAttack (self->attack.getValue());
}

void QxdCFx::onReleaseChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<QxdCFx*> (owner);
    if (self->blockGain != nullptr)
        self->blockGain->setRelease (self->release.getValue());
}

void QxdCFx::onLookChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<QxdCFx*> (owner);
    if (self->lookahead != nullptr)
        self->lookahead->setDelay (msToSamples (self->look.getValue(), self->sampleRate), self->shouldDeferCallbacks());
}

void QxdCFx::onEnableChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<QxdCFx*> (owner);
    self->deferCallback (&QxdCFx::beginEnableSwitch);
    self->deferCallback (&QxdCFx::commitEnableSwitch);
}

void QxdCFx::beginEnableSwitch (Fx* owner)
{
    auto* self = static_cast<QxdCFx*> (owner);
    if (! self->memoryOk)
        return;
    self->startInterp();
    const bool ramped = self->shouldDeferCallbacks();
    if (self->enable.getValue() != 0.0f)
    {
        fade (self->dryRamp, 1.0f, 0.0f, ramped);
        fade (self->wetInRamp, 0.0f, 1.0f, ramped);
        self->wetOutRamp->setGain (1.0f);
    }
    else
    {
        fade (self->wetOutRamp, 1.0f, 0.0f, ramped);
        fade (self->dryRamp, 0.0f, 1.0f, ramped);
        self->wetInRamp->setGain (1.0f);
    }
}

void QxdCFx::commitEnableSwitch (Fx* owner)
{
    auto* self = static_cast<QxdCFx*> (owner);
    self->enabled = self->enable.getValue() != 0.0f;
    if (! self->enabled)
        self->resetState();
}

//==============================================================================
void QxdCFx::resetState()
{
    if (! memoryOk)
        return;
    blockGain->reset();
    detector->reset();
    lookahead->clear();
}

void QxdCFx::onInterpLengthChanged (uint64_t samples)
{
    if (! memoryOk)
        return;
    wetInRamp->setRampLength (samples);
    wetOutRamp->setRampLength (samples);
    dryRamp->setRampLength (samples);
    lookahead->setFadeLength (samples);
}

void QxdCFx::processBody (float* const* in, float* const* out, uint64_t n)
{
    const int channels = numIn;
    const float* key[maxChannels] = {};
    const float* main[maxChannels] = {};
    float* o[maxChannels] = {};
    for (int ch = 0; ch < channels; ++ch)
    {
        key[ch] = numSc > 0 ? in[numIn + std::min (ch, numSc - 1)] : in[ch];
        main[ch] = in[ch];
        o[ch] = out[ch];
    }

    while (n > 0)
    {
        const uint64_t left = blockGain->samplesLeftInBlock();
        const uint64_t m = std::min (n, left != 0 ? left : blockLength);
        detector->process (key, m);
        lookahead->process (main, o, m);
        blockGain->process (o, m);
        for (int ch = 0; ch < channels; ++ch)
        {
            key[ch] += m;
            main[ch] += m;
            o[ch] += m;
        }
        n -= m;
    }
}

void QxdCFx::processSteady (float** in, float** out, uint64_t n)
{
    if (! memoryOk)
    {
        copyChannels (out, in, numOut, n);
        return;
    }
    if (enabled)
        processBody (in, out, n);
    else
        copyChannels (out, in, numOut, n);
}

void QxdCFx::processInterp (float** in, float** out, uint64_t n)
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
    dryRamp->process (in, scratch, n);
    wetInRamp->process (in, out, n);
    processBody (body, out, n);
    wetOutRamp->process (out, out, n);
    addChannels (out, scratch, numOut, n);
}

bool QxdCFx::readGainRange (float& minDb, float& maxDb)
{
    if (blockGain == nullptr)
        return false;
    const bool fresh = blockGain->gainSamples.load (std::memory_order_relaxed) != 0;
    float lo = 0.0f, hi = 0.0f;
    blockGain->readGainRange (lo, hi);
    if (! fresh)
        return false;
    minDb = lo;
    maxDb = hi;
    return true;
}

bool QxdCFx::readLevelRange (float& minDb, float& maxDb)
{
    if (blockGain == nullptr)
        return false;
    const bool fresh = blockGain->levelSamples.load (std::memory_order_relaxed) != 0;
    const float lo = blockGain->minLevelDb.load (std::memory_order_relaxed);
    const float hi = blockGain->maxLevelDb.load (std::memory_order_relaxed);
    blockGain->resetLevelRange();
    if (! fresh)
        return false;
    minDb = lo;
    maxDb = hi;
    return true;
}
