/*
 * Connects a host context to a QuorvFx engine and gives the editor a way into it. createEffect
 * builds the engine, then bindDescriptors walks the parameter table and joins each descriptor to
 * the record that findRecord returns. The displays are made once in the constructor and shared by
 * the descriptors. Editor methods take the lock first, then look up the engine, and return false
 * or do nothing when there is none. Latency and response curves are worked out from descriptor
 * values instead.
 */
#include "KvQxdC.h"

#include "FxParam.h"
#include "KvAlloc.h"
#include "KvLog.h"
#include "OutputLimiter.h"
#include "QuorvFx.h"
#include "QxDisplays.h"
#include "QxdFx.h"

#include <cmath>

namespace
{
constexpr float maxSampleRate = 192000.0f;
constexpr float lookMs[4] = { 0.0f, 1.0f, 2.0f, 5.0f };
constexpr float limiterMs = 3.0f;

// NaN is caught before the cast, since converting it to int is undefined. The cast drops the
// fraction, so 2.9 gives 2, and the result stays in 0..maximum.
int choiceOf (float v, int maximum)
{
    return std::isnan (v) ? 0 : std::max (0, std::min ((int) v, maximum));
}
} // namespace

KvQxdC::KvQxdC() : KvfxC (QxParams::numParams)
{
    using namespace QxDisplays;
    displays[(int) QxDisp::onOff] = new PD_onOff();
    displays[(int) QxDisp::decibels] = new PD_dB();
    displays[(int) QxDisp::threshold] = new PD_negDb();
    displays[(int) QxDisp::integer] = new PD_int();
    displays[(int) QxDisp::seconds] = new PD_sec();
    displays[(int) QxDisp::hertz] = new PD_Hz();
    displays[(int) QxDisp::percent] = new PD_valAsPercent();
    displays[(int) QxDisp::degrees] = new PD_degrees();
    displays[(int) QxDisp::value] = new PD_val();
    displays[(int) QxDisp::time] = new PD_fineMsec();
    displays[(int) QxDisp::octaves] = new PD_octaves2();
    displays[(int) QxDisp::look] = new PD_look();
    displays[(int) QxDisp::xover] = new PD_xover();
    displays[(int) QxDisp::dynMode] = new PD_dynMode();
    displays[(int) QxDisp::bandEnable] = new PD_bandEnable();
    displays[(int) QxDisp::knee] = new PD_knee();
    displays[(int) QxDisp::sideChain] = new PD_sideChain();
    displays[(int) QxDisp::scEqType] = new PD_scEqType();
    displays[(int) QxDisp::scMon] = new PD_scMon();
}

KvQxdC::~KvQxdC()
{
    // The descriptors only point to these; the base releases the owned names.
    for (auto*& d : displays)
    {
        delete d;
        d = nullptr;
    }
}

ParamDisp* KvQxdC::getDisplay (QxDisp kind) const
{
    const int i = (int) kind;
    return i >= 0 && i < (int) QxDisp::count ? displays[i] : nullptr;
}

// Null until an engine is stored. The cast relies on effect holding nothing but the QuorvFx that
// createEffect puts there.
QuorvFx* KvQxdC::getEngine() const
{
    return static_cast<QuorvFx*> (effect);
}

bool KvQxdC::isContextSupported (const KvfxContext* ctx)
{
    return ctx != nullptr && ctx->numIn <= 2 && ctx->numOut <= 2 && ctx->numIn == ctx->numOut
           && ctx->sampleRate <= maxSampleRate;
}

// An unsupported context is refused before anything is changed, so the container stays as it was.
bool KvQxdC::createEffect (KvfxContext* ctx)
{
    if (! isContextSupported (ctx))
        return false;
    context = ctx;
    auto* engine = new QuorvFx (ctx->sampleRate, ctx->numIn);
    engine->setNumSideChain (ctx->numSc); // also runs the engine's side-chain hook
    // Must come before bindDescriptors: findRecord reaches the engine through this pointer and
    // gives null for every row without it.
    effect = engine;
    bindDescriptors();
    setBypassLatencyPending();
    reset();
    return true;
}

// A band's own row is looked up by name in that band, and a row with a negative band by name in
// the engine. The remaining rows are engine records kept per band, reached directly by array
// index.
FxParam* KvQxdC::findRecord (const QxParamRow& row)
{
    QuorvFx* engine = getEngine();
    if (engine == nullptr)
        return nullptr;
    if (row.owner == QxOwner::band)
        return engine->getBand (row.band)->findParam (row.dspName);
    if (row.band < 0)
        return engine->findParam (row.dspName);
    // The names share their first four letters, so index 4 decides: 'E', 'H', and 'S' through the
    // default case.
    switch (row.dspName[4]) // "bandEnable_", "bandHi_", "bandSC_"
    {
        case 'E': return &engine->bandEnable[row.band];
        case 'H': return &engine->bandHi[row.band];
        default: return &engine->bandSC[row.band];
    }
}

void KvQxdC::bindDescriptors()
{
    for (int i = 0; i < numParams; ++i)
    {
        const QxParamRow& row = QxParams::row (i);
        FxUIParam& d = params[i];

        const char* name = row.name;
        int32_t flags = row.flags;
        if ((flags & FxUIParam::ownsName) != 0)
        {
            char buffer[64];
            QxParams::formatName (row, buffer, sizeof (buffer));
            // The buffer ends with this block, so the descriptor needs a heap copy of its own.
            name = kvStrDup (buffer);
            if (name == nullptr) // out of memory: the pattern rather than nothing
            {
                name = row.name;
                // The pattern belongs to the table, so the descriptor must not count as its owner,
                // or the table's text would be released.
                flags &= ~FxUIParam::ownsName;
            }
        }
        if (row.callback == QxCallback::bypassLatency)
            d.initWithCallback (name, getDisplay (row.display), flags, findRecord (row), static_cast<KvfxC*> (this),
                                &KvfxC::bypassLatencyCallback);
        else
            d.init (name, getDisplay (row.display), flags, findRecord (row));
    }
}

// Fractions are dropped: choice 3 is 5 ms, so at 44100 Hz 220.5 samples become 220. A choice
// outside 0..3 takes the nearest end.
int KvQxdC::latencyFor (float sampleRate, int lookChoice, bool limiterOn)
{
    // The look-ahead as the band delays take it; the limiter plays two of its 1.5 ms blocks late.
    int latency = (int) (sampleRate * lookMs[std::max (0, std::min (lookChoice, 3))] / 1000.0f);
    if (limiterOn)
        latency += OutputLimiter::latencyAt (sampleRate);
    return latency;
}

// The rate falls back to 48000 Hz while there is no context; a look-ahead of 2 ms without the
// limiter then gives 96 samples.
int KvQxdC::getLatency()
{
    const float rate = context != nullptr ? context->sampleRate : 48000.0f;
    return latencyFor (rate, choiceOf (params[QxParams::lookahead].getValue(), 3),
                       params[QxParams::limiterEnable].getValue() != 0.0f);
}

//==============================================================================
// Editor access

bool KvQxdC::getBandGainRange (int band, float& dB)
{
    KvTimedLock guard (lock);
    QuorvFx* e = getEngine();
    // The tests run left to right, so getBand sees only an existing engine and an index in range;
    // otherwise dB is left alone.
    return e != nullptr && band >= 0 && band < QxParams::numBands && e->getBand (band)->readGain (dB);
}

bool KvQxdC::getBandLevel (int band, float& dB)
{
    KvTimedLock guard (lock);
    QuorvFx* e = getEngine();
    return e != nullptr && band >= 0 && band < QxParams::numBands && e->getBand (band)->readLevel (dB);
}

// When this gives false, all four outputs keep their old values.
bool KvQxdC::getLimiterReduction (float& peakDb, float& chan1Db, float& chan2Db, float& minGainDb)
{
    KvTimedLock guard (lock);
    QuorvFx* e = getEngine();
    return e != nullptr && e->readLimiterReduction (peakDb, chan1Db, chan2Db, minGainDb);
}

// With one channel both outputs get the same level; on false neither is written. The three meter
// methods below behave alike.
bool KvQxdC::getInputRms (float& l, float& r)
{
    KvTimedLock guard (lock);
    return getEngine() != nullptr && getEngine()->readInputRms (l, r);
}

bool KvQxdC::getInputPeak (float& l, float& r)
{
    KvTimedLock guard (lock);
    return getEngine() != nullptr && getEngine()->readInputPeak (l, r);
}

bool KvQxdC::getOutputRms (float& l, float& r)
{
    KvTimedLock guard (lock);
    return getEngine() != nullptr && getEngine()->readOutputRms (l, r);
}

bool KvQxdC::getOutputPeak (float& l, float& r)
{
    KvTimedLock guard (lock);
    return getEngine() != nullptr && getEngine()->readOutputPeak (l, r);
}

// Both arrays need room for one value per band, as the engine fills them over all its bands.
bool KvQxdC::readLearnLevels (float* peakDb, float* rmsDb)
{
    KvTimedLock guard (lock);
    return getEngine() != nullptr && getEngine()->readLearnLevels (peakDb, rmsDb);
}

// Without an engine the request is dropped, not kept for a later one; the spectrum setters below
// do the same.
void KvQxdC::setLearning (bool on)
{
    KvTimedLock guard (lock);
    if (getEngine() != nullptr)
        getEngine()->setLearning (on);
}

void KvQxdC::setSpectTap (int tap)
{
    KvTimedLock guard (lock);
    if (getEngine() != nullptr)
        getEngine()->setSpectTap (tap);
}

void KvQxdC::setSpectEnable (bool on)
{
    KvTimedLock guard (lock);
    if (getEngine() != nullptr)
        getEngine()->setSpectEnable (on);
}

void KvQxdC::setSpectParams (const SpectParams& p)
{
    KvTimedLock guard (lock);
    if (getEngine() != nullptr)
        getEngine()->setSpectParams (p);
}

bool KvQxdC::getSpect (SpectKey key, float* const* spectra)
{
    KvTimedLock guard (lock);
    return getEngine() != nullptr && getEngine()->readSpect (key, spectra);
}

//==============================================================================
// Display curves

void KvQxdC::getScEqCurve (int type, const BiquadDesign& request, const QxDisplayCurves::Axis& axis,
                           const UnitCirclePoint* points, float* values)
{
    QxDisplayCurves::scEqCurve (type, request, axis, points, values);
}

void KvQxdC::makeLogFrequencyAxis (float* points, float lowest, float highest, int n)
{
    QxDisplayCurves::makeLogFrequencyAxis (context != nullptr ? context->sampleRate : 48000.0f, points, lowest,
                                           highest, n);
}

void KvQxdC::getBandResponseDb (const float* points, float* outDb, const float* bandGainsDb, int n)
{
    float enables[QxParams::numBands], edges[QxParams::numBands];
    for (int b = 0; b < QxParams::numBands; ++b)
    {
        // Enable values are passed on raw; only the slope below is turned into an index, in 0..2.
        enables[b] = params[QxParams::bandParam (b, QxParams::enable)].getValue();
        edges[b] = params[QxParams::bandParam (b, QxParams::hi)].getValue();
    }
    QxDisplayCurves::bandResponseDb (points, outDb, bandGainsDb, n, enables, edges,
                                     choiceOf (params[QxParams::xoverSlope].getValue(), 2),
                                     context != nullptr ? context->sampleRate : 48000.0f);
}
