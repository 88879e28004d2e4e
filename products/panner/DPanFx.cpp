/*
 * Places a mono or stereo input in space with up to nine virtual sources: one mono source or a
 * left and right pair for the direct sound, plus six wall reflections, with a reverb and a
 * crosstalk canceller behind them. Parameter changes are forwarded to the sources or set ramps;
 * switches queue a begin and a commit step around a cross-fade, during which processInterp runs in
 * place of processSteady. Once per control block the smoothed or sequenced position moves the
 * sources. A worker thread loads HRTF sets and exchanges them with the audio thread through
 * pointers guarded by a lock, so that files are read and sets freed away from the audio path.
 */
#include "DPanFx.h"

#include "BiquadDesign.h"
#include "BuiltinHrtf.h"
#include "HrtfResample.h"
#include "KvAlloc.h"
#include "KvHighResTimer.h"
#include "KvLog.h"
#include "KvPlatform.h"
#include "KvUtils.h"
#include "Sv7Helpers.h"
#include "VectorOps.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace
{
const char* const tag = "DPanFx";
constexpr double radToDegrees = 180.0 / 3.14159265358979323846;
constexpr float sqrtHalf = 0.707106781f;

// Lock-free maximum. A failed exchange reloads old, so the loop ends either by storing v or by
// finding that another thread has put in something at least as large.
void raise (std::atomic<float>& peak, float v)
{
    float old = peak.load (std::memory_order_relaxed);
    while (v > old && ! peak.compare_exchange_weak (old, v, std::memory_order_relaxed))
    {
    }
}

float toDb (float peak)
{
    // Zero has no logarithm, so silence is reported as -144 dB; a peak of 1 gives 0 dB and 0.5
    // about -6 dB.
    return peak > 0.0f ? 20.0f * std::log10 (peak) : -144.0f;
}

/** Range and default of every engine parameter (the table of the host parameters is the
    container's; these are the engine's own records it binds to). */
struct ParamSpec
{
    float min, max, def;
};

ParamSpec specOf (int id)
{
    using P = DPanFx;
    // The range tests come before the switch, and the second one takes every id from pSlotX0
    // upwards, so the slot coordinates have to stay at the end of the numbering. Slot 0 is the one
    // slot enabled by default.
    if (id >= P::pSlotEnable0 && id < P::pSlotX0)
        return { 0.0f, 1.0f, id == P::pSlotEnable0 ? 1.0f : 0.0f };
    if (id >= P::pSlotX0)
        return { -100.0f, 100.0f, 0.0f };
    if (id >= P::pWallDist0 && id < P::pWallDist0 + 6)
        return { 1.0f, 100.0f, 10.0f };
    switch (id)
    {
        case P::pX: return { -100.0f, 100.0f, 0.0f };
        case P::pY: return { -100.0f, 100.0f, 10.0f };
        case P::pZ: return { -100.0f, 100.0f, 0.0f };
        case P::pDirectEnable: return { 0.0f, 1.0f, 1.0f };
        case P::pReflectEnable:
        case P::pReverbEnable: return { 0.0f, 1.0f, 0.0f };
        case P::pDirectGain:
        case P::pReflectGain: return { -36.0f, 12.0f, 0.0f };
        case P::pDirectRolloff:
        case P::pReflectRolloff:
        case P::pReverbRolloff: return { -12.0f, 0.0f, 0.0f };
        case P::pDirectFiltLen: return { 1.0f, 256.0f, 64.0f };
        case P::pReflectFiltLen: return { 1.0f, 256.0f, 16.0f };
        case P::pOutputConfig: return { 0.0f, 4.0f, 0.0f };
        case P::pDopplerEnable:
        case P::pBypass: return { 0.0f, 1.0f, 0.0f };
        case P::pGain: return { -18.0f, 18.0f, 0.0f };
        case P::pWidth: return { 0.0f, 180.0f, 30.0f };
        case P::pNhmEnable: return { 0.0f, 1.0f, 1.0f };
        case P::pSeqEnable:
        case P::pSpherical:
        case P::pSync: return { 0.0f, 1.0f, 0.0f };
        case P::pLfoRate: return { 0.0f, 200.0f, 120.0f };
        case P::pBeatMul: return { 0.0f, 8.0f, 4.0f };
        case P::pBeatMod: return { 0.0f, 2.0f, 0.0f };
        case P::pSeqDir: return { 0.0f, 4.0f, 0.0f };
        case P::pNumSlots: return { 2.0f, 8.0f, 2.0f };
        case P::pInterpShape: return { 0.0f, 2.0f, 0.0f };
        case P::pShapeWarp: return { 0.0f, 1.0f, 0.5f };
        case P::pMuteFlyback: return { 0.0f, 1.0f, 0.0f };
        default: return { 0.0f, 1.0f, 0.0f };
    }
}
} // namespace

//==============================================================================
DPanFx::DPanFx (float rate, int numIn, int numOut, DPanHrtfSource* c)
    : InterpFx (rate, numIn, numOut, "DPanFx"), container (c)
{
    numInputs = numIn;
    engineRate = (int32_t) rate;
    for (auto& p : position)
        p.store (0.0f);

    // 3. Control blocks of 20 ms; the position smoother at the control rate (50 Hz), 2 Hz.
    blockLength = (int32_t) (rate / 50.0f);
    setControlBlockLength ((uint64_t) (blockLength > 1 ? blockLength : 1));
    useControlBlocks = true;
    // A one-pole low-pass y = (1 - p) x + p y: the factor 1 - p gives a gain of 1 at rest, so the
    // smoothed position settles exactly on its target. advanceControlBlock runs two of these in
    // series per coordinate.
    const double p = onePoleCoef (50.0f, 2.0f);
    smoothA1 = -p;
    smoothB0 = 1.0 - p;
    smoothB1 = 0.0;
    // Room for every switch step that can wait at once (bypass, reflections and reverb two each,
    // the output configuration five), so that queuing a step never grows the list while playing.
    {
        InterpCallback none = nullptr;
        for (int i = 0; i < 16; ++i)
            deferred.push (&none);
        while (deferred.pop (&none))
        {
        }
    }

    // 5.-6. The first set and the nine sources.
    hrtf = makeHumanHrtf (engineRate);
    const char* const directNames[] = { "mono", "L", "R" };
    for (int i = 0; i < 3; ++i)
        sources[i] = new VirtualSourceFx (directNames[i], rate, hrtf, 100.0f, true);
    for (int i = 0; i < numReflections; ++i)
    {
        // Index 0 is the mono source, 1 and 2 the stereo pair, and 3 to 8 the walls in the order
        // used by setSourcePositions.
        char name[16];
        std::snprintf (name, sizeof (name), "refl%d", i);
        sources[3 + i] = new VirtualSourceFx (name, rate, hrtf, 300.0f, false);
    }

    // 7. The hall, fully wet, its gain range widened.
    hall = new LargeHall (rate);
    // Clamped while the hall's own range still applies; the wider limits are written only
    // afterwards.
    hall->gain.setValue (hall->gain.clamp (0.0f));
    hall->gain.minValue = -36.0f;
    hall->gain.maxValue = 12.0f;
    hall->fxMix.setValue (hall->fxMix.clamp (1.0f));

    // 8. Meter, ramps, send, canceller, buffers.
    meter.init (2);
    outputGainRamp.init (2);
    flybackRamp.init (2);
    for (GainRamp* r : { &dryRamp, &wetInRamp, &wetOutRamp, &reflOutRamp, &reverbOutRamp, &xtalkInRamp, &xtalkOutRamp, &plainOutRamp })
        r->init (2);
    // The inputs of the reflections and of the reverb are a single mono signal, so these two ramps
    // have one channel while the others have two.
    reflInRamp.init (1);
    reverbInRamp.init (1);
    xtalkInRamp.setGain (0.0f);
    DistanceGain::init (&reverbSendGain, 2.0f, 100.0f, 1.0f, 1.0f);
    crosstalk = CrosstalkCanceller::create (engineRate);
    const size_t block = (size_t) (blockLength > 1 ? blockLength : 1);
    // One allocation is cut into eight blocks: mono, send, two stereo pairs, left and right. Their
    // length is one control block, so a process call must not exceed it. If the allocation fails
    // the pointers stay unset, and both process functions leave before using them.
    buffers = kvAllocArray<float> (8 * block);
    if (buffers != nullptr)
    {
        monoBuf = buffers;
        sendBuf = buffers + block;
        bufA[0] = buffers + 2 * block;
        bufA[1] = buffers + 3 * block;
        bufB[0] = buffers + 4 * block;
        bufB[1] = buffers + 5 * block;
        leftBuf = buffers + 6 * block;
        rightBuf = buffers + 7 * block;
    }

    // 9. The parameters; each change operation runs once, the position's after all three exist.
    autoPan.setNumSlots (AutoPan::maxSlots);
    autoPan.setNumSlots (2);
    for (int id = 0; id < numParams; ++id)
    {
        FxParamCallback cb = nullptr;
        if (id == pX || id == pY || id == pZ)
            cb = onPositionChanged;
        else if (id == pDirectEnable || id == pWidth)
            cb = onDirectWidthChanged;
        else if (id == pReflectEnable)
            cb = onReflectEnableChanged;
        else if (id == pReverbEnable)
            cb = onReverbEnableChanged;
        else if (id == pDirectGain)
            cb = onDirectGainChanged;
        else if (id == pReflectGain)
            cb = onReflectGainChanged;
        else if (id == pDirectRolloff)
            cb = onDirectRolloffChanged;
        else if (id == pReflectRolloff)
            cb = onReflectRolloffChanged;
        else if (id == pReverbRolloff)
            cb = onReverbRolloffChanged;
        else if (id == pDirectFiltLen)
            cb = onDirectFiltLenChanged;
        else if (id == pReflectFiltLen)
            cb = onReflectFiltLenChanged;
        else if (id == pOutputConfig)
            cb = onOutputConfigChanged;
        else if (id == pDopplerEnable)
            cb = onDopplerEnableChanged;
        else if (id == pNhmEnable)
            cb = onNhmEnableChanged;
        else if (id == pBypass)
            cb = onBypassChanged;
        else if (id == pGain)
            cb = onGainChanged;
        else if (id == pSeqEnable)
            cb = onSeqEnableChanged;
        else if (id >= pSpherical && id <= pShapeWarp)
            cb = onSequencerChanged;
        else if (id >= pSlotEnable0)
            cb = onSlotChanged;
        const ParamSpec s = specOf (id);
        // Operations run in id order while later parameters are not set up yet. Where one reads
        // several values, such as width and direct enable or the three coordinates of a slot, the
        // call for the last of them sees them all. The position is held back because placing the
        // sources also needs the width and the wall distances.
        const bool callNow = cb != nullptr && id != pX && id != pY && id != pZ;
        FxParam::init (&params[id], this, "", s.min, s.max, s.def, cb, callNow);
    }
    // The source stands where "X", "Y", "Z" say from the start: a later write of an unchanged
    // value runs no change operation and would leave it at the listener.
    onPositionChanged (this, &params[pX]);

    // 10.-12.
    InterpFx::reset();
    // A cross-fade lasts 4 ms, for example 176 samples at 44.1 kHz.
    setInterpLength ((uint64_t) (rate * 0.004f));
    // Placement is renewed once per control block, so ramps of the same length join up: one ends
    // where the next begins, and movement has no steps.
    for (VirtualSourceFx* s : sources)
        s->setControlRampLength ((uint64_t) blockLength);
    reverbSendGain.setRampLength ((uint64_t) blockLength);

    // 13.
    start();
}

DPanFx::~DPanFx()
{
    // Always joined, never left running: run() belongs to this object. Nothing the worker does
    // waits without bound: it opens only regular files (a pipe or a device named like a set is
    // refused without being opened for reading, HrtfSet), reads each once to its end with the
    // coefficients bounded by HrtfFileLimits, and looks at the stop flag before each direction
    // it resamples. So the wait is one file read or one direction's conversion at most.
    KvThread::stop (-1);
    // With the worker joined, nothing else exchanges these pointers. The sources go before hrtf,
    // which they were given at construction. newHrtf, retiredHrtf and loadResult may still hold
    // something that was not collected, and deleting null is harmless.
    delete hall;
    for (VirtualSourceFx* s : sources)
        delete s;
    CrosstalkCanceller::free (crosstalk);
    kvFree (buffers);
    delete hrtf;
    delete newHrtf;
    delete retiredHrtf;
    delete loadResult;
}

//==============================================================================
// Parameter change operations

void DPanFx::forward (const char* name, float value, int first, int count)
{
    // Writes the value as pending in a run of sources rather than applying it here; a source
    // without a parameter of that name is skipped.
    for (int i = first; i < first + count; ++i)
        if (FxParam* p = sources[i]->findParam (name))
            p->setPending (value);
}

// Serves both the direct switch and the width, since the two together decide which sources sound.
// Mono input or a width below 10 degrees uses the single mono source, otherwise the left and right
// pair; with the direct sound off all three are disabled.
void DPanFx::onDirectWidthChanged (Fx* fx, FxParam*)
{
    auto* e = self (fx);
    const bool useMono = e->numInputs == 1 || e->params[pWidth].value < 10.0f;
    const float on = e->params[pDirectEnable].value != 0.0f ? 1.0f : 0.0f;
    e->sources[0]->enable.setPending (useMono ? on : 0.0f);
    e->sources[1]->enable.setPending (useMono ? 0.0f : on);
    e->sources[2]->enable.setPending (useMono ? 0.0f : on);
}

// The direct sources are indices 0 to 2 and the reflections start at 3; the forwarding operations
// below differ in the parameter name and in this range.
void DPanFx::onDirectGainChanged (Fx* fx, FxParam* p)
{
    self (fx)->forward ("distGainDb", p->value, 0, 3);
}

void DPanFx::onReflectGainChanged (Fx* fx, FxParam* p)
{
    self (fx)->forward ("distGainDb", p->value, 3, numReflections);
}

void DPanFx::onDirectRolloffChanged (Fx* fx, FxParam* p)
{
    self (fx)->forward ("distSlopeDb", p->value, 0, 3);
}

void DPanFx::onReflectRolloffChanged (Fx* fx, FxParam* p)
{
    self (fx)->forward ("distSlopeDb", p->value, 3, numReflections);
}

void DPanFx::onDirectFiltLenChanged (Fx* fx, FxParam* p)
{
    self (fx)->forward ("filterLen", p->value, 0, 3);
}

void DPanFx::onReflectFiltLenChanged (Fx* fx, FxParam* p)
{
    self (fx)->forward ("filterLen", p->value, 3, numReflections);
}

void DPanFx::onDopplerEnableChanged (Fx* fx, FxParam* p)
{
    self (fx)->forward ("doppEnable", p->value, 0, numSources);
}

void DPanFx::onNhmEnableChanged (Fx* fx, FxParam* p)
{
    self (fx)->forward ("nhmEnable", p->value, 0, numSources);
}

void DPanFx::onGainChanged (Fx* fx, FxParam* p)
{
    auto* e = self (fx);
    // Decibels to a linear factor: 18 dB gives about 7.94 and -18 dB about 0.126. While streaming
    // the ramp glides there, otherwise it jumps.
    e->outputGainRamp.setTarget ((float) std::pow (10.0, p->value / 20.0), e->streaming());
}

void DPanFx::onReverbRolloffChanged (Fx* fx, FxParam* p)
{
    auto* e = self (fx);
    // 6.0206 dB is the level change of a factor of two, so a roll-off in dB per doubling of
    // distance becomes a power-law exponent: 0 gives 0, and -12 gives about 1.99.
    const float exponent = -p->value / 6.0205999f;
    if (e->streaming())
        e->reverbSendGain.setExponent (exponent);
    else
        e->reverbSendGain.setExponentNow (exponent);
}

void DPanFx::onSeqEnableChanged (Fx* fx, FxParam* p)
{
    auto* e = self (fx);
    // While the sequencer runs, advanceControlBlock drives this ramp. Once it is off nothing else
    // would open the ramp again, and a mute begun during a flyback would stay.
    if (p->value == 0.0f)
        e->flybackRamp.setTarget (1.0f, e->streaming());
}

void DPanFx::onSequencerChanged (Fx* fx, FxParam* p)
{
    auto* e = self (fx);
    AutoPan& a = e->autoPan;
    // The id is recovered from the position in the params array, so p has to be an element of that
    // array and not a copy.
    const int id = (int) (p - e->params);
    const float v = p->value;
    switch (id)
    {
        case pSpherical: a.setSpherical (v != 0.0f); break;
        case pSync: a.setSync ((int) v); break;
        case pLfoRate: a.setLfoRate (v); break;
        // The setting is an exponent offset by 4: 4 gives a multiplier of 1, 0 gives 1/16 and 8
        // gives 16.
        case pBeatMul: a.setBeatMul ((float) std::pow (2.0, (int) (v - 4.0f))); break;
        case pBeatMod: a.setBeatMod ((int) v); break;
        case pSeqDir: a.setSeqDir ((int) v); break;
        case pNumSlots: a.setNumSlots ((int) v); break;
        case pInterpShape: a.setInterpShape ((int) v); break;
        case pShapeWarp: a.setShapeWarp (v); break;
        default: break;
    }
}

void DPanFx::onSlotChanged (Fx* fx, FxParam* p)
{
    auto* e = self (fx);
    const int id = (int) (p - e->params);
    if (id < pSlotX0)
    {
        const int slot = id - pSlotEnable0;
        // Slot 0 stays enabled whatever its parameter says, so the sequencer keeps at least one
        // position.
        e->autoPan.setSlotEnabled (slot, slot == 0 || p->value != 0.0f);
        return;
    }
    // X, Y and Z are three consecutive runs of eight ids, so the remainder is the slot: offset 10
    // is the Y of slot 2. The slot is then written with all three coordinates, whichever of them
    // changed.
    const int slot = (id - pSlotX0) % 8;
    e->autoPan.setSlotPosition (slot, e->params[pSlotX0 + slot].value, e->params[pSlotY0 + slot].value,
                                e->params[pSlotZ0 + slot].value);
}

//==============================================================================
// Two-phase switches: a begin step that starts the cross-fade and its ramps, a commit step
// that runs once that fade has ended; both queued behind a running fade while streaming.

void DPanFx::onBypassChanged (Fx* fx, FxParam*)
{
    // The steps read the parameter when they run, not when they are queued, so a begin that had to
    // wait acts on the latest value.
    auto* e = self (fx);
    e->deferCallback (beginBypassSwitch);
    e->deferCallback (commitBypassSwitch);
}

// Leaving bypass fades the dry signal out and the input of the effect in, with its output fully
// open, so the sound builds up from silence. Entering bypass keeps the input open and fades the
// output, which takes reverb and delay tails down with it.
void DPanFx::beginBypassSwitch (Fx* fx)
{
    auto* e = self (fx);
    const bool s = e->streaming();
    e->startInterp();
    if (e->params[pBypass].value != 1.0f)
    {
        e->dryRamp.setTarget (0.0f, s);
        e->wetInRamp.setTarget (1.0f, s);
        e->wetOutRamp.setGain (1.0f);
    }
    else
    {
        e->dryRamp.setTarget (1.0f, s);
        e->wetInRamp.setGain (1.0f);
        e->wetOutRamp.setTarget (0.0f, s);
    }
}

void DPanFx::commitBypassSwitch (Fx* fx)
{
    auto* e = self (fx);
    // active matters to processSteady alone, which takes over after the fade, so it can change
    // this late. The reset on entering bypass ensures that a later return does not replay old
    // tails.
    e->active = e->params[pBypass].value == 0.0f ? 1 : 0;
    if (e->active == 0)
        e->resetState();
}

void DPanFx::deferSwitch (bool on, InterpCallback beginOn, InterpCallback commitOn, InterpCallback beginOff,
                          InterpCallback commitOff)
{
    // Here the direction is fixed when the change arrives: the pair of steps is chosen now, and a
    // later change queues its own pair behind it.
    deferCallback (on ? beginOn : beginOff);
    deferCallback (on ? commitOn : commitOff);
}

// Switching on opens the output and fades the input, so the section starts from silence; switching
// off keeps the input open and fades the output, tail included. Afterwards the output ramp rests
// at 0, which keeps a disabled section silent in later fades, because processInterp computes every
// section whether it is enabled or not.
void DPanFx::beginSectionFade (GainRamp& inRamp, GainRamp& outRamp, bool on)
{
    if (on)
    {
        outRamp.setGain (1.0f);
        inRamp.setGain (0.0f);
    }
    else
    {
        inRamp.setGain (1.0f);
        outRamp.setGain (1.0f);
    }
    startInterp();
    if (on)
        inRamp.setTarget (1.0f, streaming());
    else
        outRamp.setTarget (0.0f, streaming());
}

void DPanFx::onReflectEnableChanged (Fx* fx, FxParam* p)
{
    self (fx)->deferSwitch (p->value != 0.0f, beginReflectOn, commitReflectOn, beginReflectOff, commitReflectOff);
}

void DPanFx::beginReflectOn (Fx* fx)
{
    auto* e = self (fx);
    // While the section was off, processSteady did not run these sources, so they may still hold
    // sound from earlier. Clearing them before the input opens keeps that out of the fade-in.
    for (int i = 0; i < numReflections; ++i)
        e->sources[3 + i]->reset();
    e->beginSectionFade (e->reflInRamp, e->reflOutRamp, true);
}

// processSteady reads this flag and processInterp does not, so setting it after the fade leaves no
// gap between the two.
void DPanFx::commitReflectOn (Fx* fx)
{
    self (fx)->reflectOn = true;
}

void DPanFx::beginReflectOff (Fx* fx)
{
    auto* e = self (fx);
    e->beginSectionFade (e->reflInRamp, e->reflOutRamp, false);
}

void DPanFx::commitReflectOff (Fx* fx)
{
    self (fx)->reflectOn = false;
}

void DPanFx::onReverbEnableChanged (Fx* fx, FxParam* p)
{
    self (fx)->deferSwitch (p->value != 0.0f, beginReverbOn, commitReverbOn, beginReverbOff, commitReverbOff);
}

void DPanFx::beginReverbOn (Fx* fx)
{
    auto* e = self (fx);
    // Empties the hall before its input opens, so that the tail from its last use is not heard
    // again.
    e->hall->reset();
    e->beginSectionFade (e->reverbInRamp, e->reverbOutRamp, true);
}

void DPanFx::commitReverbOn (Fx* fx)
{
    self (fx)->reverbOn = true;
}

void DPanFx::beginReverbOff (Fx* fx)
{
    auto* e = self (fx);
    e->beginSectionFade (e->reverbInRamp, e->reverbOutRamp, false);
}

void DPanFx::commitReverbOff (Fx* fx)
{
    self (fx)->reverbOn = false;
}

// A change between two canceller angles queues five steps: fade out, mark it off, retune, fade in,
// mark it on. The new coefficients are thus loaded while the canceller is silent and the plain
// path carries the sound. Value 0 stops after the first two steps.
void DPanFx::onOutputConfigChanged (Fx* fx, FxParam* p)
{
    auto* e = self (fx);
    if (e->xtalkOn)
    {
        e->deferCallback (beginCrosstalkOff);
        e->deferCallback (commitCrosstalkOff);
    }
    if ((int) p->value == 0)
        return;
    e->deferCallback (configureCrosstalk);
    e->deferCallback (beginCrosstalkOn);
    e->deferCallback (commitCrosstalkOn);
}

void DPanFx::beginCrosstalkOff (Fx* fx)
{
    auto* e = self (fx);
    const bool s = e->streaming();
    // The plain and the cancelled path are complementary: one output goes from 0 to 1 while the
    // other goes from 1 to 0. The canceller's input stays open, so it keeps working on live signal
    // until it has faded.
    e->plainOutRamp.setGain (0.0f);
    e->plainOutRamp.setTarget (1.0f, s);
    e->xtalkInRamp.setGain (1.0f);
    e->xtalkOutRamp.setGain (1.0f);
    e->xtalkOutRamp.setTarget (0.0f, s);
    e->startInterp();
}

void DPanFx::commitCrosstalkOff (Fx* fx)
{
    self (fx)->xtalkOn = false;
}

void DPanFx::configureCrosstalk (Fx* fx)
{
    auto* e = self (fx);
    const int v = (int) e->params[pOutputConfig].value;
    // Settings 1 to 4 become 10, 20, 30 and 40 degrees; the canceller then takes its nearest
    // tabulated angle.
    const int angle = v >= 1 && v <= 4 ? 10 * v : 0;
    e->crosstalk->setAngle (angle);
    // Needed after setAngle, because loading a design leaves the direct-form filters' history and
    // what the delay lines hold in place.
    e->crosstalk->reset();
}

void DPanFx::beginCrosstalkOn (Fx* fx)
{
    auto* e = self (fx);
    const bool s = e->streaming();
    e->plainOutRamp.setGain (1.0f);
    e->plainOutRamp.setTarget (0.0f, s);
    e->xtalkOutRamp.setGain (1.0f);
    // The input fades in with the output already open, so the canceller's feedback starts from its
    // cleared state and grows with the signal.
    e->xtalkInRamp.setGain (0.0f);
    e->xtalkInRamp.setTarget (1.0f, s);
    e->startInterp();
}

void DPanFx::commitCrosstalkOn (Fx* fx)
{
    self (fx)->xtalkOn = true;
}

//==============================================================================
// Placement

void DPanFx::setSourcePosition (VirtualSourceFx* s, float x, float y, float z, float extra)
{
    // Azimuth 0 points along +y and 90 degrees along +x, as x comes first in atan2; elevation is
    // measured from the horizontal plane. For x = 10, y = 10, z = 0 this gives azimuth 45,
    // elevation 0 and distance 14.14. A source at the origin gets 0 for both angles rather than an
    // error.
    const double h = std::sqrt ((double) x * x + (double) y * y);
    s->azim.setPending ((float) (std::atan2 ((double) x, (double) y) * radToDegrees));
    s->elev.setPending ((float) (std::atan2 ((double) z, h) * radToDegrees));
    s->dist.setPending ((float) std::sqrt (h * h + (double) z * z));
    s->distNoDopp.setPending (extra);
}

void DPanFx::setSourcePositions (float x, float y, float z)
{
    setSourcePosition (sources[0], x, y, z, 0.0f);

    // The stereo pair keeps the centre's height and distance and is turned about the vertical axis
    // by the width to either side, so the width is half the angle between the two. With the centre
    // at (0, 10, 0) and a width of 30, left stands at (-5, 8.66, 0) and right at (5, 8.66, 0).
    const double az = std::atan2 ((double) x, (double) y);
    const double h = std::sqrt ((double) x * x + (double) y * y);
    const double el = std::atan2 ((double) z, h);
    const double r = std::sqrt (h * h + (double) z * z);
    const double zr = std::sin (el) * r, hr = std::cos (el) * r;
    const double w = params[pWidth].value / radToDegrees;
    setSourcePosition (sources[1], (float) (std::sin (az - w) * hr), (float) (std::cos (az - w) * hr), (float) zr, 0.0f);
    setSourcePosition (sources[2], (float) (std::sin (az + w) * hr), (float) (std::cos (az + w) * hr), (float) zr, 0.0f);

    for (int wall = 0; wall < numReflections; ++wall)
    {
        // Each reflection is the source mirrored at a wall d away from the listener along one
        // axis: with d = 10 and x = 3 the images lie at x = -23 and x = 17. The distances are read
        // on every placement, so a moved wall takes effect with the next one.
        const float d = params[pWallDist0 + wall].value;
        float ix = x, iy = y, iz = z;
        switch (wall)
        {
            case 0: ix = -2.0f * d - x; break;
            case 1: ix = 2.0f * d - x; break;
            case 2: iy = 2.0f * d - y; break;
            case 3: iy = -2.0f * d - y; break;
            case 4: iz = 2.0f * d - z; break;
            default: iz = -2.0f * d - z; break;
        }
        setSourcePosition (sources[3 + wall], ix, iy, iz, 2.0f * d);
    }
    // The reverb has no direction; it follows the distance of the centre position through its send
    // level alone.
    reverbSendGain.setDistance ((float) r);
}

void DPanFx::onPositionChanged (Fx* fx, FxParam*)
{
    auto* e = self (fx);
    e->target[0] = e->params[pX].value;
    e->target[1] = e->params[pY].value;
    e->target[2] = e->params[pZ].value;
    // While streaming only the target moves, and advanceControlBlock carries the sources towards
    // it. Otherwise the position is taken at once.
    if (e->streaming())
        return;
    for (int c = 0; c < 3; ++c)
    {
        e->position[c].store (e->target[c]);
        // target / smoothB0 is the value at which each filter stage rests when its output equals
        // the target. Loading it makes the smoother start settled instead of gliding in from an
        // old place.
        e->smoother[c][0] = e->smoother[c][1] = e->target[c] / e->smoothB0;
    }
    e->setSourcePositions (e->target[0], e->target[1], e->target[2]);
}

void DPanFx::requestPlacement()
{
    // Sets a flag only; the placement itself happens in update, which picks the request up.
    placementRequested.store (1, std::memory_order_release);
}

void DPanFx::update()
{
    // After the block's pending values, so the placement sees the values just written.
    if (placementRequested.load (std::memory_order_acquire) != 0 && placementRequested.exchange (0) != 0)
        onPositionChanged (this, &params[pX]);
}

void DPanFx::advanceControlBlock()
{
    float pos[3];
    if (params[pSeqEnable].value == 0.0f)
    {
        for (int c = 0; c < 3; ++c)
        {
            double* s = smoother[c];
            // Two one-pole stages in series, each keeping its internal value w in s. The output is
            // b0 * w + b1 * (previous w), so s[0] and s[1] may be replaced only after stage1 and
            // pos have been computed.
            const double w1 = target[c] - smoothA1 * s[0];
            const auto stage1 = (float) (smoothB0 * w1 + smoothB1 * s[0]);
            s[0] = w1;
            const double w2 = stage1 - smoothA1 * s[1];
            pos[c] = (float) (smoothB0 * w2 + smoothB1 * s[1]);
            s[1] = w2;
        }
    }
    else
    {
        if (transport.isPlaying != 0)
        {
            // Moves the transport on by the samples processed since the last update, so the
            // sequencer advances between two host positions. 960 samples at 48 kHz add 0.02
            // seconds, which at tempo 120 is 0.04 beats. The counter is cleared afterwards so that
            // the same samples are not counted twice.
            const int32_t n = samplesSinceUpdate;
            transport.samplePos += n;
            transport.lastPos = transport.samplePos;
            transport.isReset = 0;
            transport.seconds += n / transport.sampleRate;
            transport.beats += (n / transport.sampleRate) * transport.tempo / 60.0;
            if (logGetLevel() >= kvLogDetail)
                logDetail ("KvfxC", "advanceBySamples %d: timeInSeconds %g timeInBeats %g", n, transport.seconds, transport.beats);
            autoPan.updateTransportTime (transport.samplePos, transport.sampleRate, transport.beats);
            samplesSinceUpdate = 0;
        }
        if (autoPan.getNeedsUpdate())
            autoPan.activePos();
        currentSlot.store (autoPan.getLastSlot(), std::memory_order_relaxed);
        autoPan.lastPosition (pos[0], pos[1], pos[2]);
        // With the option on, the input is faded out during a flyback and opened again in the
        // first control block after it.
        const bool mute = params[pMuteFlyback].value != 0.0f && autoPan.isFlyback();
        flybackRamp.setTarget (mute ? 0.0f : 1.0f, streaming());
    }
    // Published for getSourcePosition. The coordinates are separate atomics without common
    // ordering, so a reader may see values from two neighbouring blocks, which is good enough for
    // display.
    for (int c = 0; c < 3; ++c)
        position[c].store (pos[c], std::memory_order_relaxed);
    setSourcePositions (pos[0], pos[1], pos[2]);
}

void DPanFx::setPlayPosition (const KvfxPlayPosition& t)
{
    // Kept so that a change of play state can be logged once the new values are in.
    const uint8_t wasPlaying = transport.isPlaying;
    transport.samplePos = t.samplePos;
    transport.seconds = t.seconds;
    transport.beats = t.beats;
    transport.tempo = t.tempo;
    transport.sampleRate = t.sampleRate;
    transport.isPlaying = t.isPlaying;
    transport.isReset = t.isReset;
    transport.lastPos = t.nextSamplePos;
    // The host's position replaces the one counted here, so samples counted up to now must not be
    // added on top of it.
    samplesSinceUpdate = 0;
    if (logGetLevel() >= kvLogDetail)
        logDetail (tag, "SetPlayPosition: timeSamps %lld, timeSec %g timeBeats %g", (long long) t.samplePos, t.seconds, t.beats);
    if (wasPlaying != t.isPlaying && logGetLevel() >= kvLogInfo)
        logInfo (tag, "isPlaying changing to %s", t.isPlaying != 0 ? "ON" : "OFF");
}

//==============================================================================
// Processing

void DPanFx::resetState()
{
    // Clears sound history and meters but leaves parameters, position, ramps and the HRTF set
    // alone, so processing can go on with the same settings.
    for (VirtualSourceFx* s : sources)
        s->reset();
    hall->reset();
    if (crosstalk != nullptr)
        crosstalk->reset();
    meter.clear();
    meter.count = 0;
    for (auto& peak : meterPeak)
        peak.store (0.0f);
    reverbSendGain.stopGlide();
    autoPan.resetTransport();
}

void DPanFx::onInterpLengthChanged (uint64_t length)
{
    // The cross-fade ramps must have the length of the fade itself: a longer ramp would still be
    // under way when processSteady takes over and would end in a jump. The reverb send is absent
    // because it glides over a control block instead.
    for (GainRamp* r : { &dryRamp, &wetInRamp, &wetOutRamp, &reflInRamp, &reflOutRamp, &reverbInRamp, &reverbOutRamp,
                         &xtalkInRamp, &xtalkOutRamp, &plainOutRamp, &flybackRamp, &outputGainRamp })
        r->setRampLength (length);
}

void DPanFx::readInputs (float** in, uint64_t n)
{
    // Works on copies, because the ramps change these samples in place and the caller's input has
    // to stay as it is. Mono input fills both channels.
    std::memcpy (leftBuf, in[0], sizeof (float) * n);
    std::memcpy (rightBuf, numInputs > 1 ? in[1] : in[0], sizeof (float) * n);
}

void DPanFx::processSteady (float** in, float** out, uint64_t n)
{
    // Comes before the bypass test, so a newly loaded set is taken over even while the effect is
    // bypassed.
    pollHrtfUpdate();
    if (buffers == nullptr)
        return;
    // Bypass passes the input on unchanged and skips a copy onto itself. The samples are still
    // counted, so the sequencer's clock does not fall behind.
    if (active == 0)
    {
        if (in[0] != out[0])
            std::memcpy (out[0], in[0], sizeof (float) * n);
        const float* right = numInputs > 1 ? in[1] : in[0];
        if (right != out[1])
            std::memcpy (out[1], right, sizeof (float) * n);
        samplesSinceUpdate += (int32_t) n;
        return;
    }

    readInputs (in, n);
    float* lr[2] = { leftBuf, rightBuf };
    flybackRamp.process (lr, lr, n);
    // Scaling the sum by 0.707 keeps the power of two unrelated channels; identical channels come
    // out 1.414 times as large as one of them.
    for (uint64_t i = 0; i < n; ++i)
        monoBuf[i] = (leftBuf[i] + rightBuf[i]) * sqrtHalf;

    if (reverbOn)
    {
        reverbSendGain.process (monoBuf, sendBuf, n);
        float* send[2] = { sendBuf, sendBuf };
        // The hall writes out, while the sources further down add to it. The hall therefore has to
        // come first, and without it the buffers are cleared instead.
        hall->processBlock (send, out, n);
    }
    else
    {
        std::memset (out[0], 0, sizeof (float) * n);
        std::memset (out[1], 0, sizeof (float) * n);
    }

    float* mono[1] = { monoBuf };
    float* left[1] = { leftBuf };
    float* right[1] = { rightBuf };
    sources[0]->processBlock (mono, out, n);
    sources[1]->processBlock (left, out, n);
    sources[2]->processBlock (right, out, n);
    if (reflectOn)
        for (int i = 0; i < numReflections; ++i)
            sources[3 + i]->processBlock (mono, out, n);
    // Works on the finished mix of reverb, direct sound and reflections, in place, ahead of the
    // output gain.
    if (xtalkOn)
        crosstalk->process (crosstalk, out[0], out[1], out[0], out[1], n);
    outputGainRamp.process (out, out, n);
    meterOutput (out, n);
    samplesSinceUpdate += (int32_t) n;
}

// Used while a fade runs. It computes each section and both canceller paths regardless of their
// switches and leaves it to the ramps what is heard; a section that is off is held silent by its
// ramp. The work buffers are reused in sequence, so the order of the stages must be kept.
void DPanFx::processInterp (float** in, float** out, uint64_t n)
{
    pollHrtfUpdate();
    if (buffers == nullptr)
        return;
    readInputs (in, n);
    float* lr[2] = { leftBuf, rightBuf };
    flybackRamp.process (lr, lr, n);
    // The dry part is set aside before wetInRamp changes the same buffers, and bufB must stay
    // untouched until it is added at the end.
    dryRamp.process (lr, bufB, n);
    wetInRamp.process (lr, lr, n);
    for (uint64_t i = 0; i < n; ++i)
        monoBuf[i] = (leftBuf[i] + rightBuf[i]) * sqrtHalf;

    const float* monoIn[1] = { monoBuf };
    float* sendOut[1] = { sendBuf };
    reverbInRamp.process (monoIn, sendOut, n);
    reverbSendGain.process (sendBuf, sendBuf, n);
    float* send[2] = { sendBuf, sendBuf };
    // bufA serves three stages in turn: the hall's output, the reflections and the canceller. Each
    // one is mixed into out before the next overwrites it.
    hall->processBlock (send, bufA, n);
    reverbOutRamp.process (bufA, out, n);

    float* mono[1] = { monoBuf };
    float* left[1] = { leftBuf };
    float* right[1] = { rightBuf };
    sources[0]->processBlock (mono, out, n);
    sources[1]->processBlock (left, out, n);
    sources[2]->processBlock (right, out, n);

    // The hall has already consumed sendBuf, so it can now carry the faded input of the
    // reflections.
    reflInRamp.process (monoIn, sendOut, n);
    // The sources add to their output, so the hall's samples have to be cleared from bufA first.
    std::memset (bufA[0], 0, sizeof (float) * n);
    std::memset (bufA[1], 0, sizeof (float) * n);
    float* reflIn[1] = { sendBuf };
    for (int i = 0; i < numReflections; ++i)
        sources[3 + i]->processBlock (reflIn, bufA, n);
    reflOutRamp.process (bufA, bufA, n);
    addFloats (out[0], bufA[0], n);
    addFloats (out[1], bufA[1], n);

    // The mix splits in two: a copy runs through the canceller in bufA while out stays plain. Each
    // part is faded by its own ramp and the two are summed.
    xtalkInRamp.process (out, bufA, n);
    crosstalk->process (crosstalk, bufA[0], bufA[1], bufA[0], bufA[1], n);
    xtalkOutRamp.process (bufA, bufA, n);
    plainOutRamp.process (out, out, n);
    addFloats (out[0], bufA[0], n);
    addFloats (out[1], bufA[1], n);

    // The output gain acts on the effect alone; the dry signal joins after it, matching steady
    // bypass, which passes the input at its original level.
    outputGainRamp.process (out, out, n);
    wetOutRamp.process (out, out, n);
    addFloats (out[0], bufB[0], n);
    addFloats (out[1], bufB[1], n);

    meterOutput (out, n);
    samplesSinceUpdate += (int32_t) n;
}

void DPanFx::meterOutput (float** out, uint64_t n)
{
    // The tracker is the audio thread's own; only the atomic peaks are shared with the reader,
    // so a peak raised while the reader clears is kept for its next read.
    meter.process (out, n);
    for (int c = 0; c < 2; ++c)
    {
        // Folds this block's peak into the shared one and clears the tracker, so the next block
        // starts its own maximum.
        raise (meterPeak[c], meter.peaks[c]);
        meter.peaks[c] = 0.0f;
    }
    // Released after the peaks: a read that takes the count finds them.
    meterCount.fetch_add ((int64_t) n, std::memory_order_release);
}

bool DPanFx::getMeterLevelsDb (float& left, float& right)
{
    // The count first: peaks raised for samples not counted yet stay for the read that takes
    // their count, rather than being cleared by a read that reports nothing.
    if (meterCount.exchange (0, std::memory_order_acquire) == 0)
    {
        left = right = toDb (0.0f);
        return false;
    }
    // Reading clears, so each call reports the highest level since the previous successful one.
    // With nothing counted both sides read -144 dB and the result is false.
    left = toDb (meterPeak[0].exchange (0.0f));
    right = toDb (meterPeak[1].exchange (0.0f));
    return true;
}

void DPanFx::getSourcePosition (float& x, float& y, float& z) const
{
    x = position[0].load (std::memory_order_relaxed);
    y = position[1].load (std::memory_order_relaxed);
    z = position[2].load (std::memory_order_relaxed);
}

//==============================================================================
// HRTF loading

void DPanFx::pollHrtfUpdate()
{
    // Called by the audio thread at the start of a block. Under the lock it only moves pointers:
    // the current set to retiredHrtf and the new one to hrtf. The previous set is left for the
    // worker to delete, since freeing memory here could stall the sound.
    HrtfSet* taken = nullptr;
    {
        KvTimedLock guard (updateHrtfLock);
        // The set it replaces goes back to the worker; one waits there at a time, so a newer set
        // arriving before the worker has freed it stays pending for a block or two.
        if (newHrtf != nullptr && retiredHrtf == nullptr)
        {
            retiredHrtf = hrtf;
            hrtf = newHrtf;
            newHrtf = nullptr;
            taken = hrtf;
        }
    }
    if (taken == nullptr)
        return;
    if (logGetLevel() >= kvLogInfo)
        logInfo (tag, "DSP thread polled updated HRTF");
    for (VirtualSourceFx* s : sources)
        s->SetHrtf (taken, streaming());
}

HrtfLoadResult* DPanFx::takeHrtfLoadResult()
{
    // Hands the last outcome to the caller, who then owns it; null means nothing has been
    // published since the previous call.
    KvTimedLock guard (updateHrtfInfoLock);
    HrtfLoadResult* r = loadResult;
    loadResult = nullptr;
    return r;
}

void DPanFx::deleteRetired()
{
    // The pointer is taken under the lock but freed outside it, so the audio thread does not wait
    // for the deallocation. The empty slot is what allows pollHrtfUpdate to accept the next set.
    HrtfSet* old = nullptr;
    {
        KvTimedLock guard (updateHrtfLock);
        old = retiredHrtf;
        retiredHrtf = nullptr;
    }
    delete old;
}

// Returns a new set at the engine's rate, or null with lastError filled in. Built-in names come
// first and therefore win over a file of the same name; otherwise the HRTF folders are searched in
// order.
HrtfSet* DPanFx::loadHrtf (const char* name)
{
    const int32_t rate = engineRate;
    lastReason.clear();
    if (HrtfSet* builtin = makeBuiltinHrtf (name, rate))
        return builtin;

    const std::string requested = name != nullptr ? name : "";
    // A name from a preset or a host state may only reach files below the HRTF folders.
    if (! isSafeRelativePath (requested))
    {
        lastError = formatString ("error, HRTF name is not a path below the HRTF folders: %s", requested.c_str());
        return nullptr;
    }
    // The first folder that has the name decides: if that file cannot be used, the load fails
    // instead of trying a later folder.
    for (const std::string& folder : container->getHrtfFolders())
    {
        const std::string path = toNativeSeparators (joinPath (folder, requested));
        // A name that is there but is no regular file (a pipe, a device) is this folder's set all
        // the same: its readers refuse it at once, and the user learns why rather than "not found".
        if (! kv::fileExists (path.c_str()) || isFolder (path))
            continue;

        std::unique_ptr<HrtfSet> set (new HrtfSet());
        set->path = path;
        // The header has to be read before the coefficients, and the second read is skipped if the
        // first fails.
        if (! set->readInfo() || ! set->readCoefficients())
        {
            lastError = formatString ("error reading HRTF: %s", requested.c_str());
            // Strips trailing line ends for display. If the text consists of nothing else,
            // find_last_not_of returns npos, and npos + 1 wraps to 0, which gives an empty string.
            lastReason = set->errorText.substr (0, set->errorText.find_last_not_of ("\r\n") + 1);
            if (logGetLevel() >= kvLogError)
                logError (tag, "%s", set->errorText.c_str());
            return nullptr;
        }
        // A file can be read without error and still hold no directions; such a set would leave
        // nothing to filter with.
        if (set->numHrtf <= 0)
        {
            lastError = formatString ("error, HRTF has no coefficients: %s", requested.c_str());
            return nullptr;
        }
        if (set->info.sampRate != rate)
        {
            // The engine's destruction waits for this thread: a stop abandons the conversion.
            HrtfResampleStatus why = HrtfResampleStatus::cancelled;
            std::unique_ptr<HrtfSet> resampled (
                shouldStop() ? nullptr : ResampleHrtf (*set, rate, &why, [this] { return shouldStop(); }));
            if (resampled == nullptr)
            {
                switch (why)
                {
                    case HrtfResampleStatus::tooLarge:
                        lastError = formatString ("error, HRTF too large at %d Hz: %s", rate, requested.c_str());
                        break;
                    case HrtfResampleStatus::notFinite:
                        lastError = formatString ("error, HRTF not finite at %d Hz: %s", rate, requested.c_str());
                        break;
                    case HrtfResampleStatus::cancelled:
                        lastError = formatString ("HRTF load cancelled: %s", requested.c_str());
                        if (logGetLevel() >= kvLogInfo)
                            logInfo (tag, "%s", lastError.c_str());
                        break;
                    default:
                        lastError = formatString ("error resampling HRTF: %s", requested.c_str());
                        break;
                }
                return nullptr;
            }
            // Ownership passes to the caller, while the set at the file's own rate is freed by its
            // unique_ptr.
            return resampled.release();
        }
        return set.release();
    }
    lastError = formatString ("HRTF not found: %s", requested.c_str());
    return nullptr;
}

void DPanFx::publishHrtfResult (HrtfLoadResult* result)
{
    // Only the latest outcome is kept: one that nobody collected is replaced, and it is deleted
    // after the lock has been released.
    HrtfLoadResult* unread = nullptr;
    {
        KvTimedLock guard (updateHrtfInfoLock);
        unread = loadResult;
        loadResult = result;
    }
    delete unread;
}

void DPanFx::serviceHrtfRequest (const char* name)
{
    // Nothing may leave the worker's thread: an exception there would end the host. A set that
    // cannot be built for want of memory is a failed load like any other.
    try
    {
        if (logGetLevel() >= kvLogInfo)
            logInfo (tag, "received HRTF path update: %s", name);
        // Allocated before loading starts, so that a load that runs out of memory still has a
        // record to report its failure in.
        std::unique_ptr<HrtfLoadResult> result (new HrtfLoadResult());
        result->name = name;
        HrtfSet* set = nullptr;
        try
        {
            set = loadHrtf (name);
        }
        catch (const std::bad_alloc&)
        {
            lastError = formatString ("error, out of memory loading HRTF: %s", name);
            lastReason.clear();
        }
        catch (...)
        {
            lastError = formatString ("error loading HRTF: %s", name);
            lastReason.clear();
        }
        if (set != nullptr)
        {
            HrtfSet* stale = nullptr;
            {
                KvTimedLock guard (updateHrtfLock);
                // A set still waiting here was not picked up by the audio thread, so the worker
                // may delete it once the newer one is in its place.
                stale = newHrtf;
                newHrtf = set;
            }
            delete stale;
        }
        else
        {
            result->failed = true;
            result->message = lastError;
            result->reason = lastReason;
        }
        // Published after the set has been handed over, so whoever reads a success finds the set
        // already waiting or in use.
        publishHrtfResult (result.release());
    }
    catch (...)
    {
        // Not even the outcome could be recorded; the sound stays on the current set.
        try
        {
            // Logging may itself need memory and throw, hence the inner try.
            if (logGetLevel() >= kvLogError)
                logError (tag, "HRTF load abandoned: %s", name);
        }
        catch (...)
        {
        }
    }
}

void DPanFx::run()
{
    while (! shouldStop())
    {
        // Raised before the name is taken and lowered after its outcome is published, so that a
        // waiter that finds neither a pending name nor a load running finds the set handed over.
        loadingHrtf.store (true);
        // Runs on each pass, with or without a request, because a set waiting in newHrtf cannot be
        // taken until the retired one is gone.
        deleteRetired();
        if (char* name = container != nullptr ? container->takePendingHrtfPath() : nullptr)
        {
            serviceHrtfRequest (name);
            // Taking the path also transferred its memory, so it is freed here once the request is
            // done.
            kvFree (name);
            // Counts failed loads as well as successful ones; waitForHrtfLoad uses the count to
            // notice that something has finished since it gave up.
            hrtfLoadsDone.fetch_add (1);
        }
        loadingHrtf.store (false);
        workerPause();
    }
    // A set may have been retired after the last pass, so it is freed before the thread ends.
    deleteRetired();
}

bool DPanFx::isHrtfOnItsWay()
{
    // In the order the worker moves a name along: pending, loading, handed over.
    if (container != nullptr && container->hasPendingHrtfPath())
        return true;
    if (loadingHrtf.load())
        return true;
    KvTimedLock guard (updateHrtfLock);
    // A set waiting behind a replaced one that the worker has not freed yet would miss the
    // next block.
    return newHrtf != nullptr && retiredHrtf != nullptr;
}

// Blocks until a requested set is ready for the next block, up to timeoutMs. True means nothing is
// outstanding, which includes a load that failed; false means rendering goes on with the current
// set.
bool DPanFx::waitForHrtfLoad (int timeoutMs)
{
    // Without its worker nothing would ever arrive.
    if (! KvThread::isRunning())
        return true;
    const int64_t start = KvHighResTimer::getTicks();
    for (;;)
    {
        if (! isHrtfOnItsWay())
            return true;
        // After one timeout the load count is remembered, and as long as it has not changed later
        // calls return at once. Otherwise a stuck load would cost the full timeout on each call.
        if (offlineWaitGaveUpAt == hrtfLoadsDone.load())
            return false;
        if (KvHighResTimer::ticksToSeconds (KvHighResTimer::getTicks() - start) * 1000.0 >= (double) timeoutMs)
        {
            offlineWaitGaveUpAt = hrtfLoadsDone.load();
            if (logGetLevel() >= kvLogError)
                logError (tag, "HRTF load not finished after %d ms, rendering goes on with the current set", timeoutMs);
            return false;
        }
        // Polling with a short sleep leaves the processor to the worker that is being waited for.
        kv::sleepMs (1);
    }
}
