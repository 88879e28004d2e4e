/*
 * Builds the LmFx graph, ties the host's parameter descriptors to the records inside it, and
 * passes host and editor requests on to it. Without a graph those requests do nothing or return
 * false. The displays belong to the container and several descriptors share one, so they have to
 * outlive the graph. Editor calls take the container lock before they look up the graph; LmFx then
 * takes its own lock for loudness data, and that order must stay.
 */
#include "KvLmC.h"

#include "BlockLimiter.h"
#include "KvLog.h"
#include "LmDisplays.h"
#include "LmParams.h"
#include "UpsampledFx.h"

namespace
{
const char* const tag = "KvLmC";
constexpr float maxSampleRate = 192000.0f;
} // namespace

KvLmC::KvLmC()
    : KvfxC (LmParams::numParams), onOff (new PD_onOff()), decibels (new PD_dB()), integer (new PD_int()),
      msec (new PD_msec()), ditherShape (new PD_ditherShape()), factorDisplay (new PD_upsampleFactor()),
      targetLufs (new PD_target_dB ("%.1f", "LUFS")), targetDbtp (new PD_target_dB ("%.1f", "dBTP"))
{
}

KvLmC::~KvLmC()
{
    // The graph goes first: descriptors only point to the displays.
    if (effect != nullptr)
        deleteEffect();
    for (ParamDisp* d : { onOff, decibels, integer, msec, ditherShape, factorDisplay, targetLufs, targetDbtp })
        delete d;
}

bool KvLmC::isContextSupported (const KvfxContext* ctx)
{
    // A NaN rate fails the first comparison and is refused like zero or a negative one; 192000
    // itself passes.
    return ctx != nullptr && ctx->numIn >= 1 && ctx->numIn <= 2 && ctx->numOut == ctx->numIn && ctx->sampleRate > 0.0f
           && ctx->sampleRate <= maxSampleRate;
}

bool KvLmC::createEffect (KvfxContext* ctx)
{
    if (logGetLevel() > 2)
        logInfo (tag, "CreateEffect");
    if (! isContextSupported (ctx))
        return false;

    auto* graph = new LmFx (ctx->sampleRate, ctx->numIn);
    // When an allocation fails, the LmFx constructor returns before it sets up its own parameter
    // records, so an invalid graph has to go before a descriptor is bound to it. context and
    // effect stay untouched on this path.
    if (! graph->isValid())
    {
        delete graph;
        return false;
    }
    context = ctx;
    effect = graph;

    using namespace LmParams;
    using F = FxUIParam;
    // The callback belongs to KvfxC, so the pointer becomes a KvfxC* before void* drops its type.
    void* self = static_cast<KvfxC*> (this);
    const FxUIParamCallback latency = &KvfxC::bypassLatencyCallback;
    FxParam* factorRecord = &graph->getWrapper()->factorParam;
    params[bypass].init ("Bypass", onOff, F::integerSteps, &graph->bypassParam);
    params[limiterEnable].initWithCallback ("Limiter Enable", onOff, F::integerSteps | F::affectsLatencyFlag,
                                            &graph->limitEnableParam, self, latency);
    params[threshold].init ("Threshold", decibels, 0, &graph->threshParam);
    params[release].init ("Release", msec, F::logarithmic, &graph->releaseParam);
    params[ceiling].init ("Ceiling", decibels, 0, &graph->outLevelParam);
    params[ditherEnable].init ("Dither Enable", onOff, F::integerSteps, &graph->dithEnableParam);
    params[bits].init ("Bits", integer, F::integerSteps, &graph->dithNumBitsParam);
    params[noiseShape].init ("Noise Shape", ditherShape, F::integerSteps, &graph->dithShapeParam);
    params[muteDither].init ("Mute Dither", onOff, F::integerSteps, &graph->dithMuteParam);
    params[autoRelease].init ("Auto Release", onOff, F::integerSteps, &graph->autoReleaseParam);
    // True-peak mode delays the limited signal to line it up with the detector, so it moves the
    // latency as the other two latency parameters do.
    params[truePeakEnable].initWithCallback ("TruePeak Enable", onOff, F::integerSteps | F::affectsLatencyFlag,
                                             &graph->truePeakModeParam, self, latency);
    params[loudEnable].init ("Loud Enable", onOff, F::integerSteps, &graph->loudEnableParam);
    params[loudSync].init ("Loud Sync", onOff, F::integerSteps, &graph->loudSyncParam);
    params[loudTarget].init ("Loud Target", targetLufs, 0, &graph->loudTargetParam);
    params[truePeakTarget].init ("TruePeak Target", targetDbtp, 0, &graph->truePeakTargetParam);
    params[inputGain].init ("Input Gain", decibels, 0, &graph->inGainParam);
    params[upsampleFactor].initWithCallback ("Upsample Factor", factorDisplay,
                                             F::integerSteps | F::affectsLatencyFlag, factorRecord, self, latency);
    // No graph record stands behind this value or Overflow, so LmFx neither reads nor writes them.
    // The range is set by hand, and the value starts at its lower end.
    params[integratedLoudness].init ("Integrated Loudness", decibels, 0, nullptr);
    params[integratedLoudness].setMin (-72.0f);
    params[integratedLoudness].setMax (0.0f);
    params[integratedLoudness].setValue (-72.0f);
    params[overflow].init ("Overflow", onOff, F::integerSteps, nullptr);
    params[overflow].setValue (0.0f);

    setBypassLatencyPending();
    reset();
    return true;
}

int KvLmC::getLatency()
{
    if (context == nullptr || params[LmParams::limiterEnable].getValue() == 0.0f)
        return 0;
    // The descriptor holds the exponent, not the factor: 8x arrives here as 3. LmFx sizes its
    // bypass delay with the same function, and clamps longer latencies to that size.
    return limiterLatency (context->sampleRate, (int) params[LmParams::upsampleFactor].getValue(),
                           params[LmParams::truePeakEnable].getValue() != 0.0f);
}

void KvLmC::onSetPlayPosition()
{
    const KvfxPlayPosition& p = playPosition;
    if (logGetLevel() > 4)
        logDetail (tag, "onSetPlayPosition: isReset %d isPlaying %d timeInSamples %ld nextTimeInSamples %ld",
                   (int) p.isReset, (int) p.isPlaying, (long) p.samplePos, (long) p.nextSamplePos);
    // Besides a host reset, only a position behind nextSamplePos counts as a jump: 0 against 48000
    // does, 96000 against 48000 does not. LmFx restarts the loudness measurement on a jump only
    // while playing with Loud Sync on.
    const bool jumped = p.isReset != 0 || p.samplePos < p.nextSamplePos;
    if (LmFx* graph = getGraph())
        graph->setPlayState (p.isPlaying != 0, jumped);
}

bool KvLmC::getLoudnessValue (const char* name, double* out)
{
    KvTimedLock guard (lock);
    LmFx* graph = getGraph();
    return graph != nullptr && graph->getNamedValue (name, out);
}

bool KvLmC::readInputMeter (MeterReading& reading)
{
    // Reading consumes: LmFx resets the peaks as it hands them over, so a second reader of the
    // same meter gets only what was measured after the first.
    KvTimedLock guard (lock);
    LmFx* graph = getGraph();
    return graph != nullptr && graph->readInputMeter (reading);
}

bool KvLmC::readOutputMeter (MeterReading& reading)
{
    KvTimedLock guard (lock);
    LmFx* graph = getGraph();
    return graph != nullptr && graph->readOutputMeter (reading);
}

bool KvLmC::readGainReduction (MeterReading& reading)
{
    // Unlike the level meters, LmFx fills the reading even when it returns false, with newData
    // false; callers must check the result.
    KvTimedLock guard (lock);
    LmFx* graph = getGraph();
    return graph != nullptr && graph->readGainReduction (reading);
}

bool KvLmC::getLoudnessData (LoudnessData& data)
{
    // LmFx clears its new-data flag here, so the next call returns false until more audio has been
    // measured.
    KvTimedLock guard (lock);
    LmFx* graph = getGraph();
    return graph != nullptr && graph->getEbur128Data (data);
}

void KvLmC::resetLoudness()
{
    KvTimedLock guard (lock);
    if (LmFx* graph = getGraph())
        graph->resetLoudness();
}
