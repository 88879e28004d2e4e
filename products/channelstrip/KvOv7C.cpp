/*
 * Hosts the channel strip's effect graph and stands between it, the plug-in host and the editor.
 * The constructor creates the shared value displays; createEffect then stores the context, builds
 * the graph and binds the descriptors, in that order, because binding looks its records up in the
 * graph. Latency is worked out from the descriptors' current values, not from the graph. The
 * analyser, meter and event reads take the container lock, directly or through a shared helper,
 * stamp the access time and then look for the graph, giving false or 0 without one. Helpers ending
 * in Locked expect the lock to be held already.
 */
#include "KvOv7C.h"

#include "DynFx.h"
#include "EnableMixFx.h"
#include "FxParam.h"
#include "KvAlloc.h"
#include "KvLog.h"
#include "OutputLimiter.h"
#include "Ov7Displays.h"
#include "Ov7Fx.h"
#include "Spect.h"
#include "TransientFx.h"

#include <cmath>

namespace
{
// Inclusive upper bound in isContextSupported: a rate of exactly 192000 still passes.
constexpr float maxSampleRate = 192000.0f;
constexpr int maxSideChain = 2;
// In samples, like the other terms that getLatency adds up.
constexpr int upsamplerLatency = 63;

// Gives limiter readings a finite lower bound. NaN needs its own test, because comparing it with
// -144 is false and would let it through. For example, -150 and minus infinity both become -144,
// while -20 passes unchanged.
float dbAtLeastFloor (float dB)
{
    return std::isnan (dB) || dB < -144.0f ? -144.0f : dB;
}
} // namespace

// Slots are filled by enum value, so the order of these lines does not matter. The header starts
// the array at null, so a kind without a line here would read as null. The displays must exist
// before bindDescriptors passes their addresses on.
KvOv7C::KvOv7C() : KvfxC (Ov7Params::numParams)
{
    displays[(int) Ov7Disp::octaves] = new PD_octaves2();
    displays[(int) Ov7Disp::hertz] = new PD_Hz();
    displays[(int) Ov7Disp::decibels] = new PD_dB();
    displays[(int) Ov7Disp::onOff] = new PD_onOff();
    displays[(int) Ov7Disp::threshold] = new PD_negDb();
    displays[(int) Ov7Disp::ratio] = new PD_ratio();
    displays[(int) Ov7Disp::invRatio] = new PD_invRatio();
    displays[(int) Ov7Disp::attack] = new PD_fineMsec();
    displays[(int) Ov7Disp::release] = new PD_msec();
    displays[(int) Ov7Disp::integer] = new PD_int();
    displays[(int) Ov7Disp::q] = new PD_Q();
    displays[(int) Ov7Disp::percent] = new PD_valAsPercent();
    displays[(int) Ov7Disp::pan] = new PD_pan();
    displays[(int) Ov7Disp::width] = new PD_width();
    displays[(int) Ov7Disp::knee] = new PD_knee();
    displays[(int) Ov7Disp::look] = new PD_look();
    displays[(int) Ov7Disp::dynMode] = new PD_dynMode();
    displays[(int) Ov7Disp::scMode] = new PD_scMode();
    displays[(int) Ov7Disp::offBypOn] = new PD_offBypOn();
    displays[(int) Ov7Disp::eqType] = new PD_eqType();
    displays[(int) Ov7Disp::eqScType] = new PD_eqScType();
    displays[(int) Ov7Disp::eqMode] = new PD_eqMode();
    displays[(int) Ov7Disp::slope] = new PD_slope();
    displays[(int) Ov7Disp::tubeType] = new PD_tubeType();
    displays[(int) Ov7Disp::upsamp] = new PD_upsamp();
    displays[(int) Ov7Disp::route] = new PD_route();
    displays[(int) Ov7Disp::drive] = new PD_drive();
}

KvOv7C::~KvOv7C()
{
    // Descriptors only point to these; the base releases names, never shared displays.
    for (auto*& d : displays)
    {
        delete d;
        d = nullptr;
    }
}

// An out-of-range kind, count itself included, gives null instead of a read past the array. The
// container keeps ownership, so callers must not delete the result.
ParamDisp* KvOv7C::getDisplay (Ov7Disp kind) const
{
    const int i = (int) kind;
    return i >= 0 && i < (int) Ov7Disp::count ? displays[i] : nullptr;
}

// The unchecked cast relies on createEffect storing an Ov7Fx in effect. Callers still test for
// null, since the graph may not have been built yet.
Ov7Fx* KvOv7C::getGraph() const
{
    return static_cast<Ov7Fx*> (effect);
}

// Input and output counts must match: mono to mono or stereo to stereo passes, mono to stereo does
// not. Up to two side-chain channels are allowed, none included. The null test comes first because
// the other tests read the context.
bool KvOv7C::isContextSupported (const KvfxContext* ctx)
{
    return ctx != nullptr && ctx->sampleRate <= maxSampleRate && (ctx->numIn == 1 || ctx->numIn == 2)
           && ctx->numOut == ctx->numIn && ctx->numSc <= maxSideChain;
}

bool KvOv7C::createEffect (KvfxContext* ctx)
{
    if (logGetLevel() > 2)
        logInfo ("KvOv7C", "createEffect");
    // Refusing here, before anything is stored, leaves the present context and effect as they
    // were.
    if (! isContextSupported (ctx))
        return false;

    context = ctx;
    // The support test has already made both counts equal, so the smaller one is simply 1 or 2.
    const int channels = ctx->numIn < ctx->numOut ? ctx->numIn : ctx->numOut;
    auto* graph = new Ov7Fx (ctx->sampleRate, channels, ctx->numOut);
    effect = graph;
    graph->setNumSideChain (ctx->numSc); // also runs the graph's side-chain hook

    bindDescriptors();

    setBypassLatencyPending();
    reset();
    return true;
}

// Turns a table row into the graph's own parameter record. Depending on the module, arg is a route
// slot or an EQ band index, while dspName selects the parameter; routes need no name. Both
// dynamics modules share one lookup, with 0 for the gate and 1 for the compressor. A missing graph
// or an unlisted module gives null.
FxParam* KvOv7C::findRecord (const Ov7ParamRow& row)
{
    Ov7Fx* graph = getGraph();
    if (graph == nullptr)
        return nullptr;
    switch (row.module)
    {
        case Ov7Module::graph: return graph->findParam (row.dspName);
        case Ov7Module::route: return graph->getRouteParam (row.arg);
        case Ov7Module::eqBand: return graph->findEqParam (row.arg, row.dspName);
        case Ov7Module::gate: return graph->findDynParam (0, row.dspName);
        case Ov7Module::comp: return graph->findDynParam (1, row.dspName);
        case Ov7Module::transient:
        case Ov7Module::transientMix: return graph->findTransParam (row.dspName);
        case Ov7Module::tube: return graph->findTubeParam (row.dspName);
        case Ov7Module::polarity: return graph->findParam (row.dspName);
    }
    return nullptr;
}

// Walks the parameter table once and initialises the descriptor with the same index, so table
// order is host parameter order. That order also matters to onEqTypeChanged, which works back from
// a descriptor's position to its band.
void KvOv7C::bindDescriptors()
{
    for (int i = 0; i < numParams; ++i)
    {
        const Ov7ParamRow& row = Ov7Params::row (i);
        FxUIParam& d = params[i];

        const char* name = row.name;
        if ((row.flags & FxUIParam::ownsName) != 0)
        {
            // The formatted name lives in a stack buffer that ends with this block, so the
            // descriptor gets a heap copy to own.
            char buffer[FxUIParam::textSize];
            Ov7Params::formatName (row, buffer, sizeof (buffer));
            name = kvStrDup (buffer);
        }

        void* callbackContext = nullptr;
        FxUIParamCallback callback = nullptr;
        if (row.callback == Ov7Callback::bypassLatency)
        {
            // The callback receives a void pointer, which loses the type. With two base classes
            // the address may differ between them, so the cast to KvfxC is made before the
            // conversion.
            callbackContext = static_cast<KvfxC*> (this);
            callback = &KvfxC::bypassLatencyCallback;
        }
        else if (row.callback == Ov7Callback::eqType)
        {
            // Passed as KvOv7C, the type that onEqTypeChanged casts the pointer back to.
            callbackContext = this;
            callback = &KvOv7C::onEqTypeChanged;
        }

        int32_t flags = row.flags;
        if (name == nullptr) // out of memory: keep the literal format rather than nothing
        {
            name = row.name;
            // The name now points at the table's own text, which must not be released as if the
            // descriptor owned it.
            flags &= ~FxUIParam::ownsName;
        }
        d.initWithCallback (name, getDisplay (row.display), flags, findRecord (row), callbackContext, callback);
        if (row.versionHint == 2)
            d.setVersionHint2();
    }
}

// Keeps a band's Width descriptor in step with its Type. The new limits, default and display go to
// the descriptor found through eqWidthOf, not to the one that changed.
void KvOv7C::onEqTypeChanged (FxUIParam* descriptor, void* container)
{
    auto* self = static_cast<KvOv7C*> (container);
    if (self == nullptr || descriptor == nullptr)
        return;
    // The descriptor lies inside the params array, so pointer subtraction gives its index. The
    // range test lets through the bands before the high-pass band and ignores everything else.
    const int index = (int) (descriptor - self->params);
    if (index < Ov7Params::firstEqBand || index >= Ov7Params::eqBandParam (Ov7Params::hpfBand, 0))
        return;
    // Integer division drops the position within the band, so any parameter of one band yields the
    // same band number.
    const int band = (index - Ov7Params::firstEqBand) / Ov7Params::paramsPerBand;
    FxUIParam* w = self->getParam (Ov7Params::eqWidthOf (band));

    // The index follows the EQ type table: 0 is Parametric, 5 Notch and 6 Bandpass, which all take
    // the last branch. Width is shown as Q for shelves but in octaves for those three, so range,
    // default and display have to change together.
    const int t = (int) descriptor->getValue();
    if (t == 3 || t == 4) // vintage shelves
    {
        w->setMin (0.70710677f);
        w->setMax (1.4142135f);
        w->setDefault (0.70710677f);
        w->setDisplay (self->getDisplay (Ov7Disp::q));
    }
    else if (t == 1 || t == 2) // shelves
    {
        w->setMin (0.5f);
        w->setMax (5.0f);
        w->setDefault (0.70710677f);
        w->setDisplay (self->getDisplay (Ov7Disp::q));
    }
    else
    {
        w->setMin (0.01f);
        w->setMax (5.0f);
        w->setDefault (1.0f);
        w->setDisplay (self->getDisplay (Ov7Disp::octaves));
    }
}

//==============================================================================
int KvOv7C::lookaheadSamples (int enableIndex, int lookIndex) const
{
    // A module that is switched off adds no delay, whatever its look-ahead setting says.
    if (params[enableIndex].getValue() == 0.0f)
        return 0;
    const float fs = context->sampleRate;
    const int ms = Ov7Tables::lookaheadMsFromIndex ((int) params[lookIndex].getValue());
    // Rounds to the nearest sample. Index 3 means 5 ms: 240 samples at 48 kHz, and 220.5 rounded
    // up to 221 at 44.1 kHz.
    return (int) std::round ((float) ms * fs / 1000.0f);
}

// Adds up the delays of the stages that are switched on. At 48 kHz, a gate with 5 ms look-ahead
// gives 240 samples and an upsampled tube 63, so 303 in total with compressor and limiter off.
// Without a context there is no sample rate, hence 0.
int KvOv7C::getLatency()
{
    if (context == nullptr)
        return 0;
    const float fs = context->sampleRate;
    int latency = 0;
    latency += lookaheadSamples (Ov7Params::gateEnable, Ov7Params::gateLook);
    latency += lookaheadSamples (Ov7Params::compEnable, Ov7Params::compLook);
    if (params[Ov7Params::limiterEnable].getValue() != 0.0f)
        latency += OutputLimiter::latencyAt (fs);
    // The upsampler counts when the tube is on as well; its setting alone adds nothing.
    if (params[Ov7Params::tubeEnable].getValue() != 0.0f && params[Ov7Params::tubeUpsamp].getValue() != 0.0f)
        latency += upsamplerLatency;
    return latency;
}

//==============================================================================
void KvOv7C::stampAccess()
{
    lastAccessTicks = KvHighResTimer::getTicks();
}

// Serves the gate and compressor straight from their own queues and converts the transient
// shaper's events to the two-value form. Returns the number of events copied, with 0 for an
// unknown source, a null buffer or a maxCount below 1.
int KvOv7C::readEventsLocked (int source, DynEvent* buffer, int maxCount)
{
    Ov7Fx* graph = getGraph();
    if (graph == nullptr || buffer == nullptr || maxCount < 1)
        return 0;
    if (source == 0 || source == 1)
    {
        DynFx* dyn = source == 0 ? graph->getGate() : graph->getComp();
        return dyn != nullptr ? dyn->readEvents (buffer, maxCount) : 0;
    }
    if (source == 2)
    {
        // The two-value form of the transient history: input level and the summed gain.
        // readTransientEvents and readEventValues keep all five values.
        TransientFx* shaper = getTransientShaper();
        if (shaper == nullptr)
            return 0;
        int copied = 0;
        TransientEvent e;
        // The space test comes before the read, so no event is taken from the queue without a slot
        // to hold it.
        while (copied < maxCount && shaper->readEvents (&e, 1) == 1)
        {
            DynEvent& out = buffer[copied++];
            out.sampleCount = e.sampleCount;
            out.isReset = e.isReset;
            out.values[DynEvent::levelIndex] = e.values[TransientEvent::inputDb];
            out.values[DynEvent::gainIndex] = e.values[TransientEvent::sumDb];
        }
        return copied;
    }
    return 0;
}

// The shaper sits inside an EnableMixFx, whose child() is typed as a plain Fx. The cast depends on
// the graph wrapping a TransientFx there.
TransientFx* KvOv7C::getTransientShaper() const
{
    Ov7Fx* graph = getGraph();
    EnableMixFx* wrapper = graph != nullptr ? graph->getTransientWrapper() : nullptr;
    return wrapper != nullptr ? static_cast<TransientFx*> (wrapper->child()) : nullptr;
}

int KvOv7C::readTransientEvents (TransientEvent* buffer, int maxCount)
{
    KvTimedLock guard (lock);
    stampAccess();
    TransientFx* shaper = getTransientShaper();
    return shaper != nullptr ? shaper->readEvents (buffer, maxCount) : 0;
}

int KvOv7C::readEventValues (int source, KvfxEvent* buffer, int maxCount)
{
    // Other sources go to the base version before the lock is taken here.
    if (source != 2)
        return KvfxEventI::readEventValues (source, buffer, maxCount);
    if (buffer == nullptr)
        return 0;
    KvTimedLock guard (lock);
    stampAccess();
    TransientFx* shaper = getTransientShaper();
    if (shaper == nullptr)
        return 0;
    int copied = 0;
    TransientEvent e;
    while (copied < maxCount && shaper->readEvents (&e, 1) == 1)
    {
        KvfxEvent& out = buffer[copied++];
        // Clears the slot first, so values past the shaper's five hold defaults and not leftovers
        // from the caller's buffer.
        out = KvfxEvent {};
        out.sampleCount = e.sampleCount;
        out.isReset = e.isReset;
        out.numValues = TransientEvent::numValues;
        for (int v = 0; v < TransientEvent::numValues; ++v)
            out.values[v] = e.values[v];
    }
    return copied;
}

int KvOv7C::readEvents (int source, DynEvent* buffer, int maxCount)
{
    KvTimedLock guard (lock);
    stampAccess();
    return readEventsLocked (source, buffer, maxCount);
}

// The delay is in samples at the graph's rate, and the cast cuts off fractions where
// lookaheadSamples rounds. Sources 0 and 1 use 6 ms when the clean mode is active and 5 ms
// otherwise: 288 or 240 samples at 48 kHz, while 5 ms at 44.1 kHz gives 220.
int KvOv7C::getEventDelay (int source)
{
    KvTimedLock guard (lock);
    stampAccess();
    Ov7Fx* graph = getGraph();
    if (graph == nullptr)
        return 0;
    const float fs = graph->getSampleRate();
    if (source == 0 || source == 1)
    {
        DynFx* dyn = source == 0 ? graph->getGate() : graph->getComp();
        const bool clean = dyn != nullptr && dyn->isCleanActive();
        return (int) ((clean ? 6.0f : 5.0f) * fs / 1000.0f);
    }
    if (source == 2)
    {
        if (TransientFx* shaper = getTransientShaper())
            return shaper->getEventDelay();
        // Fallback of 5 ms while there is no shaper to ask.
        return (int) (fs * 5.0f / 1000.0f);
    }
    return 0;
}

//==============================================================================
bool KvOv7C::getSpect (int kind, SpectKey key, float* const* buffers)
{
    KvTimedLock guard (lock);
    stampAccess();
    Ov7Fx* graph = getGraph();
    if (graph == nullptr || (kind != 1 && kind != 2))
        return false;
    Spect* s = graph->getSpect (kind);
    return s != nullptr && s->getSpect (key, buffers);
}

void KvOv7C::setSpectSource (int source)
{
    KvTimedLock guard (lock);
    stampAccess();
    if (logGetLevel() > 2)
        logInfo ("Ov7Fx", "setSpectSource %d", source);
    Ov7Fx* graph = getGraph();
    if (graph == nullptr)
        return;
    // Both analysers are cleared before the switch, so spectra from the old source do not mix with
    // the new one. Choosing the current source again keeps what they have gathered.
    if (source != graph->getTapSource())
    {
        for (int kind = 1; kind <= 2; ++kind)
            if (Spect* s = graph->getSpect (kind))
                s->reset();
    }
    graph->setTapSource (source);
}

void KvOv7C::enableBothSpectKinds()
{
    KvTimedLock guard (lock);
    stampAccess();
    Ov7Fx* graph = getGraph();
    if (graph == nullptr)
        return;
    // Resets on a real change only, so repeated calls do not wipe the analysers' data.
    if (graph->getTapKinds() != 3)
    {
        for (int kind = 1; kind <= 2; ++kind)
            if (Spect* s = graph->getSpect (kind))
                s->reset();
    }
    graph->setTapKinds (3);
}

void KvOv7C::setSpectEnable (bool on)
{
    KvTimedLock guard (lock);
    stampAccess();
    Ov7Fx* graph = getGraph();
    if (graph == nullptr)
        return;
    graph->setTapping (on);
    for (int kind = 1; kind <= 2; ++kind)
    {
        if (Spect* s = graph->getSpect (kind))
        {
            if (logGetLevel() > 2)
                logInfo ("Spect", "setEnable: %d", (int) on);
            s->setEnable (on);
            // Clearing on switch-off means that old data does not show up when the analyser is
            // enabled again.
            if (! on)
                s->reset();
        }
    }
}

void KvOv7C::setSpectParams (SpectParams settings)
{
    KvTimedLock guard (lock);
    stampAccess();
    Ov7Fx* graph = getGraph();
    if (graph == nullptr)
        return;
    for (int kind = 1; kind <= 2; ++kind)
        if (Spect* s = graph->getSpect (kind))
            s->setParams (settings);
}

//==============================================================================
bool KvOv7C::readGateMeters (float& levelDb, float& gainDb)
{
    KvTimedLock guard (lock);
    stampAccess();
    Ov7Fx* graph = getGraph();
    // The tests run left to right, so readMeters is reached only with both a graph and a gate.
    return graph != nullptr && graph->getGate() != nullptr && graph->getGate()->readMeters (levelDb, gainDb);
}

bool KvOv7C::readCompMeters (float& levelDb, float& gainDb)
{
    KvTimedLock guard (lock);
    stampAccess();
    Ov7Fx* graph = getGraph();
    return graph != nullptr && graph->getComp() != nullptr && graph->getComp()->readMeters (levelDb, gainDb);
}

// Takes no lock of its own, because readEvents already does.
int KvOv7C::readGateEvents (DynEvent* buffer, int maxCount)
{
    return readEvents (0, buffer, maxCount);
}

int KvOv7C::readCompEvents (DynEvent* buffer, int maxCount)
{
    return readEvents (1, buffer, maxCount);
}

bool KvOv7C::readTransientGains (float& attackDb, float& sustainDb)
{
    KvTimedLock guard (lock);
    stampAccess();
    Ov7Fx* graph = getGraph();
    TransientFx* shaper = graph != nullptr ? getTransientShaper() : nullptr;
    // Read into locals first, so a failed read leaves the caller's values alone.
    float a = 0.0f, s = 0.0f;
    if (shaper == nullptr || ! shaper->readGainSummary (a, s))
        return false;
    attackDb = a;
    sustainDb = s;
    return true;
}

// Returns false, with the outputs untouched, when there is no limiter or it has processed nothing
// since the last read. Otherwise all four values pass through dbAtLeastFloor before they reach the
// caller.
bool KvOv7C::readLimiterMeters (float& peakDb, float& leftDb, float& rightDb, float& gainDb)
{
    KvTimedLock guard (lock);
    stampAccess();
    Ov7Fx* graph = getGraph();
    OutputLimiter* limiter = graph != nullptr ? graph->getLimiter() : nullptr;
    // written by the audio thread as a relaxed atomic
    if (limiter == nullptr || __atomic_load_n (&limiter->samplesSinceRead, __ATOMIC_RELAXED) == 0)
        return false;
    float chans[OutputLimiter::maxChannels] = {};
    float peak = 0.0f, gain = 0.0f;
    // Gain comes before peak in this call, unlike in this method's own parameter list.
    limiter->readMeters (&gain, &peak, limiter->numChannels, chans);
    peakDb = dbAtLeastFloor (peak);
    gainDb = dbAtLeastFloor (gain);
    leftDb = dbAtLeastFloor (chans[0]);
    rightDb = limiter->numChannels > 1 ? dbAtLeastFloor (chans[1]) : leftDb;
    return true;
}

// Picks one of four meters and writes the outputs only after a fresh reading. A graph with unequal
// input and output counts is refused for the input meters; for the output meters that test
// compares numOut with itself and passes.
bool KvOv7C::readLevelLocked (LevelRead which, float& left, float& right)
{
    Ov7Fx* graph = getGraph();
    if (graph == nullptr)
        return false;
    const bool input = which == LevelRead::inPeak || which == LevelRead::inRms;
    // The meters run over the graph's output channels, the input ones before any processing.
    if (graph->getNumOut() != (input ? graph->getNumIn() : graph->getNumOut()))
        return false;
    // Left uninitialised, which is why nothing may be read from it until fresh is true.
    float values[Fx::maxChannels];
    bool fresh = false;
    switch (which)
    {
        case LevelRead::inPeak: fresh = graph->readInputPeak (values, true); break;
        case LevelRead::inRms: fresh = graph->readInputRms (values); break;
        case LevelRead::outPeak: fresh = graph->readOutputPeak (values, true); break;
        case LevelRead::outRms: fresh = graph->readOutputRms (values); break;
    }
    if (! fresh)
        return false;
    left = values[0];
    right = graph->getNumOut() > 1 ? values[1] : values[0];
    return true;
}

bool KvOv7C::readLevel (LevelRead which, float& left, float& right)
{
    KvTimedLock guard (lock);
    stampAccess();
    return readLevelLocked (which, left, right);
}

bool KvOv7C::readMeterPair (LevelRead peak, LevelRead rms, float& peakLeft, float& peakRight, float& rmsLeft,
                            float& rmsRight)
{
    KvTimedLock guard (lock);
    stampAccess();
    // Both reads run before the results are combined. Joining the calls directly with || would
    // skip the RMS read whenever the peak was new. They use the Locked form because this method
    // already holds the lock.
    const bool peakNew = readLevelLocked (peak, peakLeft, peakRight);
    const bool rmsNew = readLevelLocked (rms, rmsLeft, rmsRight);
    return peakNew || rmsNew;
}

bool KvOv7C::readInPeak (float& left, float& right)
{
    return readLevel (LevelRead::inPeak, left, right);
}

bool KvOv7C::readInRms (float& left, float& right)
{
    return readLevel (LevelRead::inRms, left, right);
}

bool KvOv7C::readOutPeak (float& left, float& right)
{
    return readLevel (LevelRead::outPeak, left, right);
}

bool KvOv7C::readOutRms (float& left, float& right)
{
    return readLevel (LevelRead::outRms, left, right);
}

// Uses the paired read so that no other lock holder can come between peak and RMS.
bool KvOv7C::readInMeters (float& peakLeft, float& peakRight, float& rmsLeft, float& rmsRight)
{
    return readMeterPair (LevelRead::inPeak, LevelRead::inRms, peakLeft, peakRight, rmsLeft, rmsRight);
}

bool KvOv7C::readOutMeters (float& peakLeft, float& peakRight, float& rmsLeft, float& rmsRight)
{
    return readMeterPair (LevelRead::outPeak, LevelRead::outRms, peakLeft, peakRight, rmsLeft, rmsRight);
}
