/*
 * Connects the host to the reverb graph and answers the editor's questions about it.
 * createEffect() checks the format, builds the graph, hands over the tempo and then binds each
 * descriptor to its display and its record. Audio goes straight to the graph, with a mono channel
 * passed twice. The editor's curve, meter and tap reads take the lock before they look at the
 * graph, and cope with there being none. The late response is computed here from parameter values
 * and the current algorithm's own gain and decay functions.
 */
#include "KvHKC.h"

#include "DynVFx.h"
#include "EarlyReflections.h"
#include "FxParam.h"
#include "HkDiff.h"
#include "HkDisplays.h"
#include "HkFx.h"
#include "HkLateFx.h"
#include "KvLog.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
constexpr float maxSampleRate = 192000.0f;
constexpr double twoPi = 6.283185307179586476925;

// Squared magnitude of one biquad, where z1 is z^-1. A zero denominator gives 0 so that no
// infinity reaches the level calculation.
double magSquared (const BiquadCoeffs& c, std::complex<double> z1)
{
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> num = c.b0 + c.b1 * z1 + c.b2 * z2;
    const std::complex<double> den = 1.0 + c.a1 * z1 + c.a2 * z2;
    const double d = std::norm (den);
    return d > 0.0 ? std::norm (num) / d : 0.0;
}
} // namespace

KvHKC::KvHKC() : KvfxC (HkParams::numParams)
{
    // The displays exist from construction on, because bindDescriptors() hands out pointers to
    // them. A new HkDisp value needs an entry here, or getDisplay() returns null for it.
    displays[(int) HkDisp::reflType] = new PD_reflType();
    displays[(int) HkDisp::lateAlgType] = new PD_lateAlgType();
    displays[(int) HkDisp::sync] = new PD_sync();
    displays[(int) HkDisp::scale] = new PD_scale();
    displays[(int) HkDisp::onOff] = new PD_onOff();
    displays[(int) HkDisp::decibels] = new PD_dB();
    displays[(int) HkDisp::seconds] = new PD_sec();
    displays[(int) HkDisp::msec] = new PD_msec();
    displays[(int) HkDisp::hertz] = new PD_Hz();
    displays[(int) HkDisp::fineHertz] = new PD_fineHz();
    displays[(int) HkDisp::percent] = new PD_valAsPercent();
    displays[(int) HkDisp::value] = new PD_val();
    displays[(int) HkDisp::ratio] = new PD_ratio();
    displays[(int) HkDisp::width] = new PD_width();
}

KvHKC::~KvHKC()
{
    // The graph goes first (the base would do it after these): descriptors only point to displays.
    if (effect != nullptr)
        deleteEffect();
    for (auto*& d : displays)
    {
        delete d;
        d = nullptr;
    }
}

ParamDisp* KvHKC::getDisplay (HkDisp kind) const
{
    const int i = (int) kind;
    return i >= 0 && i < (int) HkDisp::count ? displays[i] : nullptr;
}

// The cast relies on createEffect(), which stores an HkFx in effect.
HkFx* KvHKC::getGraph() const
{
    return static_cast<HkFx*> (effect);
}

bool KvHKC::isContextSupported (const KvfxContext* ctx)
{
    // "<=" is false for NaN, so a rate that does not compare is refused.
    return ctx != nullptr && (ctx->numIn == 1 || ctx->numIn == 2) && ctx->numOut == 2 && ctx->sampleRate <= maxSampleRate
           && ctx->sampleRate > 0.0f;
}

bool KvHKC::createEffect (KvfxContext* ctx)
{
    if (logGetLevel() > 2)
        logInfo ("KvHKC", "createEffect");
    // Refused before anything is stored, so a failed call leaves context and effect as they were.
    if (! isContextSupported (ctx))
        return false;
    context = ctx;
    auto* graph = new HkFx (ctx->sampleRate);
    // A new graph starts at its own default tempo, and the host's tempo reaches it only when it
    // changes: hand over the one already seen, or synced times stay wrong until the host moves.
    if (const double tempo = getLastTempo(); tempo != 0.0)
        graph->setTempo (tempo);
    // effect must be set before the descriptors are bound, since findRecord() reaches the graph
    // through it.
    effect = graph;
    bindDescriptors();
    setBypassLatencyPending();
    return true;
}

// Looks the row's name up in the table of the module that owns it. The result is null when there
// is no graph, or no late reverb for a late row.
FxParam* KvHKC::findRecord (const HkParamRow& r)
{
    HkFx* graph = getGraph();
    if (graph == nullptr)
        return nullptr;
    switch (r.module)
    {
        case HkModule::graph: return graph->getParamTable().find (r.dspName);
        case HkModule::late: return graph->getLateFx() != nullptr ? graph->getLateFx()->getParamTable().find (r.dspName) : nullptr;
        case HkModule::ducker: return graph->findDuckerParam (r.dspName);
    }
    return nullptr;
}

void KvHKC::bindDescriptors()
{
    for (int i = 0; i < numParams; ++i)
    {
        const HkParamRow& r = HkParams::row (i);
        FxUIParam& d = params[i];
        d.init (r.name, getDisplay (r.display), r.flags, findRecord (r));
        d.power = r.power;
    }
}

// Requires a graph, as effect is used unchecked. For mono both input pointers refer to the same
// samples, which avoids a copy.
void KvHKC::processUntimed (float** in, float** out, uint64_t n)
{
    if (context != nullptr && context->numIn == 1)
    {
        float* both[2] { in[0], in[0] };
        effect->processBlock (both, out, n);
        return;
    }
    effect->processBlock (in, out, n);
}

void KvHKC::onSetPlayPosition()
{
    const double tempo = playPosition.tempo;
    // Only a changed tempo is passed on. It is stored even when there is no graph, so that
    // createEffect() can hand it over later; 0 there means no tempo has been seen.
    if (tempo != getLastTempo())
    {
        lastTempo.store (tempo, std::memory_order_relaxed);
        if (HkFx* graph = getGraph())
            graph->setTempo (tempo);
    }
}

//==============================================================================
// Editor reads

void KvHKC::getEarlyDampingParams (float* out5)
{
    // Relies on the five early damping parameters having consecutive indices, in the order the
    // callers expect.
    for (int k = 0; k < 5; ++k)
        out5[k] = params[HkParams::edLoFreq + k].getValue();
}

void KvHKC::getLateDampingParams (float* out7)
{
    // The order is a contract with the callers: computeLateResponse() takes decay from place 5 and
    // size from place 6.
    const int indices[7] { HkParams::ldLoFreq, HkParams::ldLoScale, HkParams::ldMidScale, HkParams::ldHiFreq,
                           HkParams::ldHiScale, HkParams::lateDecay, HkParams::lateSize };
    for (int k = 0; k < 7; ++k)
        out7[k] = params[indices[k]].getValue();
}

void KvHKC::getEarlyDampingCurve (float* values, const HkUnitPoint* points, int count)
{
    KvTimedLock guard (lock);
    if (HkFx* graph = getGraph())
    {
        float v[5];
        getEarlyDampingParams (v);
        graph->computeEarlyDampingResponse (v, values, points, count);
    }
}

// Without a graph the values are left untouched, so the caller should initialise them.
void KvHKC::getLateDecayCurve (float* values, const HkUnitPoint* points, int count)
{
    KvTimedLock guard (lock);
    HkFx* graph = getGraph();
    if (graph == nullptr)
        return;
    float v[7];
    getLateDampingParams (v);
    graph->getLateDecayCurve ({ v[0], v[1], v[2], v[3], v[4], v[5], v[6] }, values, points, count);
}

int KvHKC::getReflectionTaps (float* times, float* gains)
{
    KvTimedLock guard (lock);
    if (getGraph() == nullptr)
        return 0;
    // The taps come from the pattern and size parameters through a static function; the graph is
    // only checked for presence.
    return HkFx::getPatternTaps ((int) params[HkParams::reflType].getValue(), params[HkParams::reflSize].getValue(), times,
                                 gains);
}

float KvHKC::getEarlyPathDelaySeconds()
{
    KvTimedLock guard (lock);
    HkFx* graph = getGraph();
    if (graph == nullptr || graph->getDiffuser() == nullptr || ! (graph->getSampleRate() > 0.0f))
        return 0.0f;
    // Samples divided by the rate: 441 samples at 44100 Hz are 10 ms.
    return (float) graph->getDiffuser()->getStageLength() / graph->getSampleRate();
}

bool KvHKC::getEnvelopeMeters (float& inputDb, float& envelopeDb)
{
    KvTimedLock guard (lock);
    // Set first, so a caller that gets false for want of a graph still has silence to show.
    inputDb = envelopeDb = HkFx::silenceDb;
    HkFx* graph = getGraph();
    return graph != nullptr && graph->getEnvelopeMetersDb (inputDb, envelopeDb);
}

bool KvHKC::getDuckerMeters (float& levelDb, float& gainDb)
{
    KvTimedLock guard (lock);
    levelDb = gainDb = HkFx::silenceDb;
    HkFx* graph = getGraph();
    return graph != nullptr && graph->getDuckerMetersDb (levelDb, gainDb);
}

bool KvHKC::getOutputMeter (float& leftDb, float& rightDb)
{
    KvTimedLock guard (lock);
    leftDb = rightDb = HkFx::silenceDb;
    HkFx* graph = getGraph();
    return graph != nullptr && graph->getOutputMeterDb (leftDb, rightDb);
}

// Takes the lock and leaves the work to computeLateResponse(), which expects it to be held.
void KvHKC::getLateResponse (const float* freqs, float* levelsDb, float* decays, int count)
{
    KvTimedLock guard (lock);
    computeLateResponse (freqs, levelsDb, decays, count);
}

// Models the reverb as an early filter followed by a recirculating loop, and derives a level and a
// decay time for each frequency. If the graph, late reverb, context or algorithm is absent, both
// output arrays stay unchanged.
void KvHKC::computeLateResponse (const float* freqs, float* levelsDb, float* decays, int count)
{
    HkFx* graph = getGraph();
    if (graph == nullptr || graph->getLateFx() == nullptr || context == nullptr)
        return;
    HkLateClassFx* alg = graph->getLateFx()->getCurrentAlgorithm();
    if (alg == nullptr)
        return;

    float e[5];
    getEarlyDampingParams (e);
    BiquadDesign earlyLow {}, earlyHigh {};
    graph->getEarlyDampingDesigns (e, earlyLow, earlyHigh);
    float l[7];
    getLateDampingParams (l);
    BiquadDesign lateLow {}, lateHigh {};
    alg->getDampingDesigns ({ l[0], l[1], l[2], l[3], l[4], l[5], l[6] }, lateLow, lateHigh);
    const BiquadCoeffs el = designBiquad (EqLowShelf2, earlyLow), eh = designBiquad (EqHighShelf2, earlyHigh);
    const BiquadCoeffs ll = designBiquad (EqLowShelf2, lateLow), lh = designBiquad (EqHighShelf2, lateHigh);

    // Size is first converted to the algorithm's delay scale, because both the loop gain here and
    // the decay lookup below depend on that scale.
    const float s = alg->getDelayScale (l[6]);
    const double g = alg->getLoopGain (l[5], s);
    const double k = alg->getOutputFactor();
    const double fs = context->sampleRate;
    for (int i = 0; i < count; ++i)
    {
        // This is z^-1 on the unit circle. At 12000 Hz and a 48000 Hz rate the angle is -pi/2, so
        // z1 is -j.
        const std::complex<double> z1 = std::polar (1.0, -twoPi * freqs[i] / fs);
        const double early = magSquared (el, z1) * magSquared (eh, z1);
        // Power kept per pass, hence g squared. Summing all passes gives 1 / (1 - loop): with loop
        // = 0.5 and early and k at 1 the level is 2, or about 3 dB.
        const double loop = g * g * magSquared (ll, z1) * magSquared (lh, z1);
        // The loop stays below 1 by the decay tables; the floor only keeps the log finite.
        const double level = early * k / std::max (1e-12, 1.0 - loop);
        levelsDb[i] = level > 0.0 ? (float) (10.0 * std::log10 (level)) : HkFx::silenceDb;
        // The square root turns the power back into an amplitude gain, the form in which g came
        // from getLoopGain().
        decays[i] = alg->getDecayForGain ((float) std::sqrt (loop), s);
    }
}
