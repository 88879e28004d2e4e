/*
 * Connects the host's parameter descriptors, the editor and the spatial engine. createEffect
 * checks the context, collects the HRTF folders, builds the engine, fills the descriptors from the
 * parameter table and then resets, in that order, because each step uses what the one before it
 * left. The editor's queries look up the engine under the container lock and return a neutral
 * answer when there is none. HRTF names travel the other way through a slot that holds one string,
 * guarded by its own lock, so a newer name replaces one not yet taken.
 */
#include "KvDPanC.h"

#include "AutoPan.h"
#include "HrtfResample.h"
#include "KvAlloc.h"
#include "KvLog.h"
#include "LargeHall.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
const char* const tag = "KvDPanC";

// PD_enum is told the length of each of these lists as a plain number in makeOwnedDisplay, so a
// name added or removed here needs the matching count changed there.
const char* const modeNames[] = { "3D panner", "Binaural to spkr" };
const char* const beatMulNames[] = { "1/16", "1/8", "1/4", "1/2", "1", "x2", "x4", "x8", "x16" };
const char* const beatModNames[] = { "normal", "dotted", "triplet" };
const char* const dirNames[] = { "Forward", "FwdJump", "Backward", "BkwdJump", "Fwd-Bkwd" };
const char* const shapeNames[] = { "Linear", "Exponential", "Sinusoid" };

// Cuts text that does not fit and still terminates it. The text is passed as an argument, not as
// the format, so a percent sign in it is copied literally.
void copyText (char* buffer, size_t size, const char* text)
{
    if (size > 0)
        std::snprintf (buffer, size, "%s", text);
}
} // namespace

//==============================================================================
void PD_dirWidth::valueToText (float value, char* buffer, size_t size)
{
    // The limit is tested on the unrounded value: 9.6 gives "Mono", although the base format would
    // round it to 10.
    if (value < 10.0f)
        copyText (buffer, size, "Mono");
    else
        PD_simple::valueToText (value, buffer, size);
}

void PD_dirWidth::valueToTextWithUnit (float value, char* buffer, size_t size)
{
    // Same limit as valueToText; the word stands alone, without a unit.
    if (value < 10.0f)
        copyText (buffer, size, "Mono");
    else
        PD_simple::valueToTextWithUnit (value, buffer, size);
}

void PD_secAsMsec::valueToText (float value, char* buffer, size_t size)
{
    // The parameter stays in seconds and only its text is scaled: 0.25 is handed to PD_msec as
    // 250. textToValue must divide by the same 1000, or a typed value would not come back as
    // shown.
    PD_msec::valueToText (value * 1000.0f, buffer, size);
}

float PD_secAsMsec::textToValue (const char* text)
{
    return PD_msec::textToValue (text) / 1000.0f;
}

//==============================================================================
KvDPanC::KvDPanC() : KvfxC (Sv7Params::numParams)
{
    distDisplay = new PD_dist();
    materialDisplay = new PD_enum (sv7MaterialNames, 19);
}

KvDPanC::~KvDPanC()
{
    // The engine (and with it the worker) goes before the displays its descriptors point to.
    deleteEffect();
    delete distDisplay;
    delete materialDisplay;
    // A name that was set but not taken still belongs to the container.
    kvFree (pendingHrtfPath);
}

KvfxContext* KvDPanC::createDefaultContext()
{
    return new KvDPanContext();
}

bool KvDPanC::isContextSupported (const KvfxContext* ctx)
{
    // The null test has to come first, since the rest reads through ctx. A sample rate that is not
    // a number fails both comparisons and is refused too.
    return ctx != nullptr && ctx->numIn >= 1 && ctx->numIn <= 2 && ctx->numOut == 2 && ctx->sampleRate <= 192000.0f
           && ctx->sampleRate > 0.0f;
}

int KvDPanC::nearestSampleRate (int rate)
{
    // Linear search by absolute distance. The comparison is strict, so a rate exactly between two
    // entries gets the one listed earlier.
    int best = hrtfEngineRates[0];
    for (int r : hrtfEngineRates)
        if (std::abs (r - rate) < std::abs (best - rate))
            best = r;
    return best;
}

bool KvDPanC::createEffect (KvfxContext* ctx)
{
    // A refused context leaves the current state untouched.
    if (! isContextSupported (ctx))
        return false;
    context = ctx;
    const int rate = nearestSampleRate ((int) ctx->sampleRate);

    // The list is rebuilt before the engine exists, because the engine is given this container as
    // its HRTF source and may ask for the folders from then on. A context of another type, or one
    // without a helper, leaves the list empty.
    hrtfFolders.clear();
    if (auto* panCtx = dynamic_cast<KvDPanContext*> (ctx))
        if (panCtx->helper != nullptr)
            panCtx->helper->getHrtfFolders (hrtfFolders);

    // The engine runs at the snapped rate, not at the host's own. fillDescriptors reaches the
    // engine through effect, so this assignment must precede it.
    effect = new DPanFx ((float) rate, ctx->numIn, ctx->numOut, this);
    fillDescriptors();
    reset();
    return true;
}

// Returns displays that the container owns and many descriptors may share; they must not be freed
// by a descriptor. Kinds that makeOwnedDisplay builds give null here.
ParamDisp* KvDPanC::getDisplay (Sv7Disp kind)
{
    switch (kind)
    {
        case Sv7Disp::dist: return distDisplay;
        case Sv7Disp::onOff: return &onOffDisplay;
        case Sv7Disp::decibels: return &dbDisplay;
        case Sv7Disp::integer: return &intDisplay;
        case Sv7Disp::seconds: return &secDisplay;
        case Sv7Disp::hertz: return &hzDisplay;
        case Sv7Disp::percent: return &percentDisplay;
        case Sv7Disp::value: return &valDisplay;
        case Sv7Disp::material: return materialDisplay;
        default: return nullptr;
    }
}

// Builds a new display on every call. fillDescriptors calls it only for rows flagged ownsDisplay,
// which hands the object to the descriptor.
ParamDisp* KvDPanC::makeOwnedDisplay (Sv7Disp kind)
{
    switch (kind)
    {
        case Sv7Disp::dirWidth: return new PD_dirWidth();
        case Sv7Disp::secAsMsec: return new PD_secAsMsec();
        case Sv7Disp::config: return new PD_enum (sv7OutputConfigNames, 5);
        case Sv7Disp::mode: return new PD_enum (modeNames, 2);
        case Sv7Disp::beatMul: return new PD_enum (beatMulNames, 9);
        case Sv7Disp::beatMod: return new PD_enum (beatModNames, 3);
        case Sv7Disp::seqDir: return new PD_enum (dirNames, 5);
        case Sv7Disp::shape: return new PD_enum (shapeNames, 3);
        default: return nullptr;
    }
}

// Turns each table row into a descriptor: finds the engine-side record it controls, settles who
// owns the name and the display, then initialises the entry. Needs a live engine, which it uses
// without a null test.
void KvDPanC::fillDescriptors()
{
    DPanFx* engine = getEngine();
    LargeHall* hall = engine->getHall();
    // The hall's own default mix is 0.5. At 1 its output holds no dry input, only the
    // reverberation.
    hall->fxMix.setValue (hall->fxMix.clamp (1.0f));

    for (int i = 0; i < Sv7Params::numParams; ++i)
    {
        const Sv7ParamRow& row = Sv7Params::row (i);
        FxParam* record = nullptr;
        switch (row.bind)
        {
            case Sv7Bind::engine: record = engine->param (row.arg); break;
            case Sv7Bind::reflectionEnable: record = &engine->getReflection (row.arg)->enable; break;
            case Sv7Bind::reflectionMaterial: record = &engine->getReflection (row.arg)->material; break;
            case Sv7Bind::hall: record = hall->findParam (row.hallName); break;
            // The record stays null, so the descriptor has no engine parameter behind it.
            case Sv7Bind::none: break;
        }

        int32_t flags = row.flags;
        const char* name = row.name;
        if ((flags & FxUIParam::ownsName) != 0)
        {
            // The formatted name lives in a local buffer, so the descriptor gets a heap copy that
            // outlasts the loop.
            char buffer[64];
            Sv7Params::formatName (i, buffer, sizeof (buffer));
            name = kvStrDup (buffer);
            if (name == nullptr)
            {
                // Without memory for the copy the table's own name is used. The ownership flag
                // must go with it, or the descriptor would claim a string it does not own.
                name = row.name;
                flags &= ~FxUIParam::ownsName;
            }
        }
        ParamDisp* display = (flags & FxUIParam::ownsDisplay) != 0 ? makeOwnedDisplay (row.display) : getDisplay (row.display);

        FxUIParam& d = params[i];
        // Slots take four descriptors each, so offsets 0, 4, 8 and so on from firstSlot are the
        // enable switches, and only these get the callback.
        if (i >= Sv7Params::firstSlot && (i - Sv7Params::firstSlot) % 4 == 0)
            d.initWithCallback (name, display, flags, record, this, onSlotEnableChanged);
        else
            d.init (name, display, flags, record);
        d.power = row.power;
    }
}

void KvDPanC::onSlotEnableChanged (FxUIParam* descriptor, void* container)
{
    auto* self = static_cast<KvDPanC*> (container);
    // The callback is installed on each slot's enable switch but acts on the first one only; the
    // others may be turned off freely.
    if (self == nullptr || descriptor != &self->params[Sv7Params::firstSlot])
        return;
    // Written straight into the stored value, not through a setter that could call back into this
    // function.
    if (descriptor->getValue() == 0.0f)
        descriptor->value.store (descriptor->clamp (1.0f));
}

void KvDPanC::onPositionWritten()
{
    if (DPanFx* engine = getEngine())
        engine->requestPlacement();
}

void KvDPanC::onSetPlayPosition()
{
    if (DPanFx* engine = getEngine())
        engine->setPlayPosition (playPosition);
}

//==============================================================================
int64_t KvDPanC::command (int code, void* data)
{
    // Answers travel through data; the return value is 0 for every code, known or not.
    if (code == commandMeters)
    {
        auto* record = static_cast<MeterRecord*> (data);
        if (record != nullptr)
            record->valid = getMeterLevels (record->leftDb, record->rightDb) ? 1 : 0;
    }
    else if (code == commandHrtfPath)
    {
        setPendingHrtfPath (static_cast<const char*> (data));
    }
    else if (code == commandHrtfResult)
    {
        // data points to the caller's pointer, which is set to null when there is no engine.
        auto** out = static_cast<HrtfLoadResult**> (data);
        if (out != nullptr)
        {
            KvTimedLock guard (lock);
            DPanFx* engine = getEngine();
            *out = engine != nullptr ? engine->takeHrtfLoadResult() : nullptr;
        }
    }
    return 0;
}

bool KvDPanC::getMeterLevels (float& leftDb, float& rightDb)
{
    KvTimedLock guard (lock);
    DPanFx* engine = getEngine();
    return engine != nullptr && engine->getMeterLevelsDb (leftDb, rightDb);
}

void KvDPanC::getSourcePosition (float& x, float& y, float& z)
{
    KvTimedLock guard (lock);
    // Cleared first, so without an engine the caller reads the origin and not stale values.
    x = y = z = 0.0f;
    if (DPanFx* engine = getEngine())
        engine->getSourcePosition (x, y, z);
}

int KvDPanC::getCurrentSlot()
{
    KvTimedLock guard (lock);
    DPanFx* engine = getEngine();
    // 0 also stands for "no engine", so a caller cannot tell the two apart.
    return engine != nullptr ? engine->getCurrentSlot() : 0;
}

void KvDPanC::applyInterpShape (float* values, int count, int shape, float warp)
{
    // The global qualifier below is needed: the unqualified name would find this method and call
    // it without end.
    KvTimedLock guard (lock);
    ::applyInterpShape (values, count, shape, warp);
}

void KvDPanC::setPendingHrtfPath (const char* text)
{
    // The copy is made before the lock and the old string freed after it, so the lock covers just
    // the pointer swap. A null argument is replaced before copying and so still counts as a
    // request.
    char* copy = kvStrDup (text != nullptr ? text : "");
    char* previous = nullptr;
    {
        KvTimedLock guard (hrtfPathLock);
        previous = pendingHrtfPath;
        pendingHrtfPath = copy;
    }
    kvFree (previous);
}

// Empties the slot and passes ownership to the caller, who must release the string; each request
// is thus delivered once.
char* KvDPanC::takePendingHrtfPath()
{
    KvTimedLock guard (hrtfPathLock);
    char* text = pendingHrtfPath;
    pendingHrtfPath = nullptr;
    return text;
}

bool KvDPanC::hasPendingHrtfPath()
{
    // Only a snapshot: another thread may take the name as soon as the lock is released, so
    // takePendingHrtfPath can still return null.
    KvTimedLock guard (hrtfPathLock);
    return pendingHrtfPath != nullptr;
}

bool KvDPanC::waitForHrtfLoad (int timeoutMs)
{
    // No container lock is taken here, so the wait itself does not hold up the editor's queries.
    DPanFx* engine = getEngine();
    return engine == nullptr || engine->waitForHrtfLoad (timeoutMs);
}

void KvDPanC::setMetric (bool m)
{
    if (m == metric)
        return;
    metric = m;
    // Changes only how distances are shown; stored parameter values stay as they are.
    distDisplay->setMetres (m);
    if (logGetLevel() >= kvLogDebug)
        logDebug (tag, "distances shown in %s", m ? "metres" : "feet");
}

const char* KvDPanC::getOutputConfigName (int index)
{
    // Negative indices mean headphones, and anything above 4 is held at the last name, so 7 reads
    // entry 4.
    if (index < 0)
        return "Headphones";
    return sv7OutputConfigNames[index < 4 ? index : 4];
}
