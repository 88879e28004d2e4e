#include "QxdVFx.h"

#include "EnvFollower.h"
#include "GainRamp.h"
#include "KvAlloc.h"
#include "LogGainTable.h"
#include "MultiChannelDelay.h"
#include "VectorOps.h"

#include <algorithm>
#include <cmath>

namespace
{
// 16 octaves below level 1 and 2 above: 2^-16 (-96.3 dB) to 4 (+12 dB), ten points an octave.
constexpr LogGainTableSpec tableSpec { 16, 2, 10 };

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

float trackerDb (float x)
{
    return x > 0.0f ? 20.0f * std::log10 (x) : -144.0f;
}
} // namespace

QxdVFx::QxdVFx (float rate, int channels) : InterpFx (rate, channels, channels, "QxdVFx")
{
    const int n = std::clamp (numIn, 1, maxChannels);
    gainTable = LogGainTable::create (tableSpec);
    detector = EnvFollower::create (n, rate);
    gainSmoother = EnvFollower::create (1, rate);
    bool buffersOk = true;
    for (int ch = 0; ch < n; ++ch)
    {
        scratch[ch] = kvAllocArray<float> (maxBlock);
        buffersOk = buffersOk && scratch[ch] != nullptr;
    }
    levelBuffer = kvAllocArray<float> (maxBlock);
    lookahead = MultiChannelDelay::create (n, msToSamples (5.0f, rate));
    wetInRamp = GainRamp::create (n);
    wetOutRamp = GainRamp::create (n);
    dryRamp = GainRamp::create (n);
    memoryOk = numIn >= 1 && numIn <= maxChannels && buffersOk && gainTable != nullptr && detector != nullptr
               && gainSmoother != nullptr && levelBuffer != nullptr && lookahead != nullptr && wetInRamp != nullptr
               && wetOutRamp != nullptr && dryRamp != nullptr;
    if (memoryOk)
        dryRamp->setGain (0.0f);

    FxParam::init (&enable, this, "enable", 0.0f, 1.0f, 1.0f, &QxdVFx::onEnableChanged, true);
    FxParam::init (&knee, this, "knee", 0.0f, 24.0f, 0.0f, &QxdVFx::onCurveChanged, false);
    FxParam::init (&thresh, this, "thresh", -96.0f, 0.0f, -30.0f, &QxdVFx::onCurveChanged, false);
    FxParam::init (&ratio, this, "ratio", 1.0f, 50.0f, 2.5f, &QxdVFx::onCurveChanged, false);
    FxParam::init (&hiGain, this, "hiGain", -24.0f, 24.0f, 0.0f, &QxdVFx::onGainChanged, false);
    FxParam::init (&loGain, this, "loGain", -24.0f, 24.0f, 0.0f, &QxdVFx::onGainChanged, false);
    resetDetector();
    FxParam::init (&attack, this, "attack", 0.1f, 1000.0f, 2.0f, &QxdVFx::onTimeChanged, true);
    FxParam::init (&release, this, "release", 1.0f, 2000.0f, 50.0f, &QxdVFx::onTimeChanged, true);
    FxParam::init (&look, this, "look", 0.0f, 5.0f, 0.0f, &QxdVFx::onLookChanged, true);

    setInterpLength ((uint64_t) ((double) rate * 0.004));
    reset();
}

QxdVFx::~QxdVFx()
{
    LogGainTable::destroy (gainTable);
    EnvFollower::free (detector);
    EnvFollower::free (gainSmoother);
    for (float* s : scratch)
        kvFree (s);
    kvFree (levelBuffer);
    MultiChannelDelay::destroy (lookahead);
    GainRamp::destroy (wetInRamp);
    GainRamp::destroy (wetOutRamp);
    GainRamp::destroy (dryRamp);
}

//==============================================================================
float QxdVFx::gainAtLevel (const QxdGainCurve& c, float level)
{
    const float levelDb = 20.0f * std::log10 (level);
    return std::pow (10.0f, QxdGainCurve::gainAt (c, levelDb) / 20.0f);
}

void QxdVFx::fillGainTable (LogGainTable* table, const QxdGainCurve& c)
{
    if (table != nullptr)
        table->fill ([&c] (float level) { return gainAtLevel (c, level); });
}

void QxdVFx::buildGainTable()
{
    const QxdGainCurveSettings s { thresh.getValue(), loGain.getValue(), hiGain.getValue(), ratio.getValue(),
                                   knee.getValue() };
    QxdGainCurve::build (s, curve);
    fillGainTable (gainTable, curve);
}

void QxdVFx::resetDetector()
{
    if (detector != nullptr)
    {
        detector->setMode (EnvFollower::peak);
        detector->setAttack (0.0f);
        detector->setRelease (1.0f);
    }
    buildGainTable();
}

void QxdVFx::presetGainSmoother()
{
    if (gainSmoother != nullptr)
        gainSmoother->setEnvelope (std::pow (10.0f, loGain.getValue() / 20.0f));
}

void QxdVFx::assignTimes()
{
    if (gainSmoother == nullptr)
        return;
    // The smoother's input is a gain: with a falling curve the attack makes the gain fall.
    if (isDownward())
    {
        gainSmoother->setRelease (attack.getValue());
        gainSmoother->setAttack (release.getValue());
    }
    else
    {
        gainSmoother->setAttack (attack.getValue());
        gainSmoother->setRelease (release.getValue());
    }
}

void QxdVFx::onCurveChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<QxdVFx*> (owner);
    if (! self->isRunning())
        self->presetGainSmoother();
    self->buildGainTable();
}

void QxdVFx::onGainChanged (Fx* owner, FxParam* record)
{
    onCurveChanged (owner, record);
    static_cast<QxdVFx*> (owner)->assignTimes();
}

void QxdVFx::onTimeChanged (Fx* owner, FxParam*)
{
    static_cast<QxdVFx*> (owner)->assignTimes();
}

void QxdVFx::onLookChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<QxdVFx*> (owner);
    if (self->lookahead != nullptr)
        self->lookahead->setDelay (msToSamples (self->look.getValue(), self->sampleRate), self->shouldDeferCallbacks());
}

void QxdVFx::onEnableChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<QxdVFx*> (owner);
    self->deferCallback (&QxdVFx::beginEnableSwitch);
    self->deferCallback (&QxdVFx::commitEnableSwitch);
}

void QxdVFx::beginEnableSwitch (Fx* owner)
{
    auto* self = static_cast<QxdVFx*> (owner);
    if (! self->memoryOk)
        return;
    self->startInterp();
    const bool ramped = self->shouldDeferCallbacks();
    if (self->enable.getValue() != 0.0f)
    {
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

void QxdVFx::commitEnableSwitch (Fx* owner)
{
    auto* self = static_cast<QxdVFx*> (owner);
    self->enabled = self->enable.getValue() != 0.0f;
    if (! self->enabled)
        self->resetState();
}

//==============================================================================
void QxdVFx::resetState()
{
    if (detector != nullptr)
        detector->setEnvelope (0.0f);
    presetGainSmoother();
    levelTracker.reset();
    gainTracker.reset();
}

void QxdVFx::onInterpLengthChanged (uint64_t samples)
{
    if (! memoryOk)
        return;
    wetInRamp->setRampLength (samples);
    wetOutRamp->setRampLength (samples);
    dryRamp->setRampLength (samples);
    lookahead->setFadeLength (samples);
}

void QxdVFx::processBody (float* const* in, float* const* out, uint64_t n)
{
    const int channels = numIn;
    const float* key[maxChannels] = {};
    for (int ch = 0; ch < channels; ++ch)
        key[ch] = numSc > 0 ? in[numIn + std::min (ch, numSc - 1)] : in[ch];

    detector->process (key, levelBuffer, n);
    levelTracker.update (levelBuffer, n);
    const LogGainTable& table = *gainTable;
    for (uint64_t i = 0; i < n; ++i)
        levelBuffer[i] = table.lookup (levelBuffer[i]);
    const float* gains[1] = { levelBuffer };
    gainSmoother->process (gains, levelBuffer, n);
    gainTracker.update (levelBuffer, n);
    lookahead->process (in, out, n);
    multiplyChannelsByCurve (out, out, levelBuffer, channels, n);
}

void QxdVFx::processSteady (float** in, float** out, uint64_t n)
{
    if (memoryOk && enabled)
        processBody (in, out, n);
    else
        copyChannels (out, in, numOut, n);
}

void QxdVFx::processInterp (float** in, float** out, uint64_t n)
{
    if (! memoryOk)
    {
        copyChannels (out, in, numOut, n);
        return;
    }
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

bool QxdVFx::readGainRange (float& minDb, float& maxDb)
{
    if (gainTracker.count.load (std::memory_order_relaxed) == 0)
        return false;
    minDb = trackerDb (gainTracker.smallest.load (std::memory_order_relaxed));
    maxDb = trackerDb (gainTracker.largest.load (std::memory_order_relaxed));
    gainTracker.reset();
    return true;
}

bool QxdVFx::readLevelRange (float& minDb, float& maxDb)
{
    if (levelTracker.count.load (std::memory_order_relaxed) == 0)
        return false;
    minDb = trackerDb (levelTracker.smallest.load (std::memory_order_relaxed));
    maxDb = trackerDb (levelTracker.largest.load (std::memory_order_relaxed));
    levelTracker.reset();
    return true;
}
