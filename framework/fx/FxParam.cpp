/*
 * Stores parameter values and passes new ones between threads through a single slot per record. A
 * sender writes the value, then the flag, then the owner's hint; the receiver claims the flag
 * before it reads the value. Applied values go through setValue, which clamps them and reports
 * real changes, while the table lets the owner walk its records or find them by name.
 */
#include "FxParam.h"

#include "Fx.h"
#include "KvAlloc.h"

#include <cstring>

FxParam::FxParam (float min, float max, float def)
    : value (def), minValue (min), maxValue (max), defaultValue (def), pendingValue (def)
{
}

void FxParam::init (FxParam* r, Fx* owner, const char* name, float min, float max, float def,
                    FxParamCallback callback, bool callNow)
{
    r->name = name != nullptr ? name : "";
    r->minValue = min;
    r->maxValue = max;
    r->defaultValue = def;
    r->callback = callback;
    r->owner = owner;
    r->value = def;
    r->pendingValue.store (def, std::memory_order_relaxed);
    r->kind = 0;
    r->pendingFlag.store (0);
    if (owner != nullptr)
        owner->getParamTable().add (r);
    // The default was stored directly, without setValue, so this is the only way the callback
    // hears of it.
    if (callNow && callback != nullptr)
        callback (owner, r);
}

void FxParam::setPending (float v)
{
    // Stored before the flag, so whoever sees the flag finds this value or a newer one. Of two
    // quick calls, the later value wins.
    pendingValue.store (v, std::memory_order_relaxed);
    setPendingFlag();
}

void FxParam::setPendingFlag()
{
    pendingFlag.exchange (1);
    if (owner != nullptr)
        owner->notePendingParam();
}

bool FxParam::takePending()
{
    int32_t expected = 1;
    // Only one caller can turn 1 into 0. A value sent after this raises the flag again and is not
    // lost.
    return pendingFlag.compare_exchange_strong (expected, 0);
}

bool FxParam::applyPending()
{
    if (pendingFlag.load() == 0)
        return false;
    if (owner != nullptr && ! owner->isIdle())
        return false;
    if (! takePending())
        return false;
    setValue (pendingValue.load (std::memory_order_relaxed));
    return true;
}

void FxParam::setValue (float v)
{
    const float c = clamp (v);
    // Compared after clamping: in a range of 0 to 1, sending 3 to a record already at 1 calls
    // nothing.
    if (c != value)
    {
        value = c;
        callCallback();
    }
}

void FxParam::callCallback()
{
    if (callback != nullptr)
        callback (owner, this);
}

FxParamTable::FxParamTable (const char* n) : name (n != nullptr ? n : "")
{
    items = kvAllocArray<FxParam*> ((size_t) capacity);
}

FxParamTable::~FxParamTable()
{
    // Frees only the array of pointers; the records belong to their effects.
    kvFree (items);
}

void FxParamTable::add (FxParam* record)
{
    if (count == capacity)
    {
        // Tables are filled while the graph is built, never on the audio thread.
        auto** bigger = kvAllocArray<FxParam*> ((size_t) capacity * 2);
        if (bigger == nullptr)
            return;
        std::memcpy (bigger, items, sizeof (FxParam*) * (size_t) count);
        kvFree (items);
        items = bigger;
        capacity *= 2;
    }
    items[count++] = record;
}

FxParam* FxParamTable::get (int index) const
{
    return (index < 0 || index >= count) ? nullptr : items[index];
}

FxParam* FxParamTable::find (const char* n) const
{
    if (n == nullptr)
        return nullptr;
    // With duplicate names, the record added first is found.
    for (int i = 0; i < count; ++i)
        if (std::strcmp (items[i]->name, n) == 0)
            return items[i];
    return nullptr;
}
