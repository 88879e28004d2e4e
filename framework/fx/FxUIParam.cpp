/*
 * Keeps a parameter's value in plain units and derives the normalised value and the text from it
 * on request. Plain writes enter through setValue; normalised writes enter through
 * setNormalizedWithPickup, which converts them and ends in setValue too, so read-only, NaN and
 * range handling sit in one place. A changed value then goes to the atomic, the change callback,
 * the published normalised copy and, as pending, the linked record. The flags decide the curve,
 * the rounding and whether name and display are freed here.
 */
#include "FxUIParam.h"

#include "FxParam.h"
#include "KvAlloc.h"
#include "KvLog.h"
#include "KvUtils.h"
#include "ParamDisp.h"

#include <cmath>

void FxUIParam::init (const char* n, ParamDisp* d, int32_t f, FxParam* record)
{
    initWithCallback (n, d, f, record, nullptr, nullptr);
}

void FxUIParam::initWithCallback (const char* n, ParamDisp* d, int32_t f, FxParam* record, void* context,
                                  FxUIParamCallback callback)
{
    name = n;
    display.store (d, std::memory_order_relaxed);
    flags = f;
    fxParam = record;
    callbackContext = context;
    changeCallback = callback;
    // State 0 means that no write has yet shown on which side of the value the control stands; 3
    // lets every write through, so without the pickup flag host writes take effect at once.
    pickupState.store ((f & pickup) != 0 ? 0 : 3, std::memory_order_relaxed);
    value.store (record != nullptr ? record->value : 0.0f, std::memory_order_relaxed);
    setRange (record);
    power = 1.0f;
    versionHint = 1;
}

// A null record only unlinks: value and range keep what the previous record gave them.
void FxUIParam::setFxParam (FxParam* record)
{
    fxParam = record;
    if (record != nullptr)
    {
        value.store (record->value, std::memory_order_relaxed);
        setRange (record);
    }
}

void FxUIParam::setRange (const FxParam* record)
{
    // Stored directly, because setMin and setMax would publish a normalised value after each half
    // of the change.
    minValue.store (record != nullptr ? record->minValue : 0.0f, std::memory_order_relaxed);
    maxValue.store (record != nullptr ? record->maxValue : 1.0f, std::memory_order_relaxed);
    defaultValue.store (record != nullptr ? record->defaultValue : 0.0f, std::memory_order_relaxed);
}

// NaN fails both comparisons and is returned as it came, so a caller has to test for it
// separately.
float FxUIParam::clamp (float x) const
{
    const float lo = getMin(), hi = getMax();
    if (x < lo)
        return lo;
    if (x > hi)
        return hi;
    return x;
}

void FxUIParam::setValue (float x)
{
    if ((flags & readOnly) != 0)
        return;
    // NaN would pass both range tests; it never reaches the DSP.
    if (std::isnan (x))
        return;
    const float lo = getMin(), hi = getMax();
    x = x > hi ? hi : (x < lo ? lo : x);
    // Compared after limiting: with a range of 0..10 and a value of 10, a write of 12 changes
    // nothing and triggers no callback.
    if (x != getValue())
    {
        // Stored before the callback, so that a callback calling getValue sees the new value.
        value.store (x, std::memory_order_relaxed);
        callChangeCallback();
        // After the callback, which may have adjusted the value.
        publishNormalized();
        if (fxParam != nullptr)
            fxParam->setPending (x);
    }
    dump();
}

// Holds writes back until the control meets the current value. With the value at 0.5, a first
// write of 0.8 selects state 2; 0.6 is then ignored, while 0.503 lies within 0.5 + 1/256 and takes
// over. State 1 is the mirror case for a control that starts below.
void FxUIParam::setNormalizedWithPickup (float n)
{
    if (std::isnan (n))
        return;
    static constexpr float catchMargin = 1.0f / 256.0f;
    int state = pickupState.load (std::memory_order_relaxed);
    if (state == 0)
    {
        // The switch follows in the same call, so a control that already stands at the value takes
        // over with its first write.
        state = getNormalized() <= n ? 2 : 1;
        pickupState.store (state, std::memory_order_relaxed);
    }
    switch (state)
    {
        case 1:
            if (n >= getNormalized() - catchMargin)
            {
                pickupState.store (3, std::memory_order_relaxed);
                setValue (fromNormalized (n));
            }
            break;
        case 2:
            if (n <= getNormalized() + catchMargin)
            {
                pickupState.store (3, std::memory_order_relaxed);
                setValue (fromNormalized (n));
            }
            break;
        case 3:
            setValue (fromNormalized (n));
            break;
        default:
            break;
    }
}

void FxUIParam::callChangeCallback()
{
    if (changeCallback != nullptr)
        changeCallback (this, callbackContext);
}

float FxUIParam::toNormalized (float x) const
{
    const float lo = getMin(), hi = getMax();
    float n;
    if ((flags & logarithmic) != 0)
    {
        // The logarithm needs positive limits, and a plain 0 has no finite one. From 20 to 20000,
        // a plain 200 gives log 10 / log 1000, about 0.333.
        if (hi <= 0.0f || lo <= 0.0f || x == 0.0f)
            n = 0.0f;
        else
            n = std::log (x / lo) / std::log (hi / lo);
    }
    else
    {
        n = hi == lo ? 0.0f : (x - lo) / (hi - lo);
    }
    // Undoes the power in fromNormalized. With power 2 and a range of 0..10, plain 2.5 is 0.25 of
    // the range and becomes 0.5; the way back squares 0.5 to 0.25 again.
    if (power != 1.0f)
        n = std::pow (n, 1.0f / power);
    if (! (n >= 0.0f)) // also maps NaN to 0
        n = 0.0f;
    if (n > 1.0f)
        n = 1.0f;
    return n;
}

float FxUIParam::fromNormalized (float n) const
{
    // Written as a negation so that NaN becomes 0 along with the negatives.
    if (! (n >= 0.0f))
        n = 0.0f;
    if (n > 1.0f)
        n = 1.0f;
    if (power != 1.0f)
        n = std::pow (n, power);
    const float lo = getMin(), hi = getMax();
    if ((flags & logarithmic) != 0)
    {
        if (hi <= 0.0f || lo <= 0.0f)
            return 0.0f;
        return lo * std::pow (hi / lo, n);
    }
    float d = (hi - lo) * n;
    // Rounds the distance from the minimum, not the result: from 0.5 to 4.5, n = 0.3 gives 1.2,
    // rounded to 1, and so 1.5.
    if ((flags & integerSteps) != 0)
        d = std::round (d);
    return lo + d;
}

float FxUIParam::plainForNormalized (float n) const
{
    float x = fromNormalized (n);
    // Nudging would take a stepped value off its step, and an n outside 0..1 has no normalised
    // value that could equal it.
    if ((flags & integerSteps) != 0 || ! (n >= 0.0f) || n > 1.0f)
        return x;
    const float target = n;
    float t = toNormalized (x);
    if (t == target)
        return x;

    // toNormalized rises with the plain value; walk towards the target.
    const float hi = getMax();
    const float towards = t < target ? hi : getMin();
    float best = x, bestError = std::abs (t - target);
    for (int step = 0; step < 64; ++step)
    {
        // At the limit nextafter returns x itself, which ends the walk inside the range.
        const float next = std::nextafter (x, towards);
        if (next == x)
            break;
        x = next;
        t = toNormalized (x);
        const float error = std::abs (t - target);
        if (error < bestError)
        {
            best = x;
            bestError = error;
        }
        // Once the target is passed, further steps only move away from it; best still holds the
        // closest value seen.
        if (t == target || (towards == hi ? t > target : t < target))
            break;
    }
    return best;
}

// The buffer must have room for textSize characters; without a display it receives empty text.
void FxUIParam::getValueText (float v, char* buffer) const
{
    if (ParamDisp* d = getDisplay())
        d->valueToText (v, buffer, textSize);
    else
        kvCopyText (buffer, textSize, "");
}

void FxUIParam::getValueTextWithUnit (float v, char* buffer) const
{
    if (ParamDisp* d = getDisplay())
        d->valueToTextWithUnit (v, buffer, textSize);
    else
        kvCopyText (buffer, textSize, "");
}

void FxUIParam::getCurrentTextWithUnit (char* buffer) const
{
    getValueTextWithUnit (getValue(), buffer);
}

void FxUIParam::getUnitText (char* buffer) const
{
    if (ParamDisp* d = getDisplay())
        d->getUnit (getValue(), buffer, textSize);
    else
        kvCopyText (buffer, textSize, "");
}

float FxUIParam::textToValue (const char* text) const
{
    ParamDisp* d = getDisplay();
    const float v = d != nullptr ? d->textToValue (text) : 0.0f;
    // Without a display the 0 is limited too, so a range of 20..20000 yields 20.
    return std::isnan (v) ? getMin() : clamp (v);
}

void FxUIParam::getNameText (char* buffer, size_t size) const
{
    kvCopyText (buffer, size, getName());
}

// Takes d without ownership: the flag is cleared along with the old display, so a caller that
// wants d deleted here has to set ownsDisplay afterwards.
void FxUIParam::setDisplay (ParamDisp* d)
{
    if ((flags & ownsDisplay) != 0)
    {
        delete getDisplay();
        flags &= ~ownsDisplay;
    }
    display.store (d, std::memory_order_relaxed);
}

// A display that is not owned stays in place.
void FxUIParam::releaseDisplay()
{
    if ((flags & ownsDisplay) != 0)
    {
        delete getDisplay();
        display.store (nullptr, std::memory_order_relaxed);
        flags &= ~ownsDisplay;
    }
}

// Clearing each flag makes a repeated call do nothing, which matters because the destructor calls
// this again after an earlier release. An owned name must come from the allocator that kvFree
// serves.
void FxUIParam::release()
{
    if ((flags & ownsName) != 0)
    {
        kvFree (const_cast<char*> (name));
        name = "";
        flags &= ~ownsName;
    }
    if ((flags & ownsDisplay) != 0)
    {
        delete getDisplay();
        display.store (nullptr, std::memory_order_relaxed);
        flags &= ~ownsDisplay;
    }
}

void FxUIParam::dump() const
{
    // setValue comes here on every accepted write, so the level is tested before any text is
    // formatted.
    if (logGetLevel() > 3)
    {
        char text[textSize];
        getCurrentTextWithUnit (text);
        logDebug ("FxUIParam", "%s %s\n", getName(), text);
    }
}
