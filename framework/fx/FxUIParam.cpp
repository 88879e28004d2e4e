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
    display = d;
    flags = f;
    fxParam = record;
    callbackContext = context;
    changeCallback = callback;
    pickupState.store ((f & pickup) != 0 ? 0 : 3, std::memory_order_relaxed);
    value.store (0.0f, std::memory_order_relaxed);
    minValue = 0.0f;
    maxValue = 1.0f;
    defaultValue = 0.0f;
    if (record != nullptr)
    {
        value.store (record->value, std::memory_order_relaxed);
        minValue = record->minValue;
        maxValue = record->maxValue;
        defaultValue = record->defaultValue;
    }
    power = 1.0f;
    versionHint = 1;
}

void FxUIParam::setFxParam (FxParam* record)
{
    fxParam = record;
    if (record != nullptr)
    {
        value.store (record->value, std::memory_order_relaxed);
        minValue = record->minValue;
        maxValue = record->maxValue;
        defaultValue = record->defaultValue;
    }
}

float FxUIParam::clamp (float x) const
{
    if (x < minValue)
        return minValue;
    if (x > maxValue)
        return maxValue;
    return x;
}

void FxUIParam::setValue (float x)
{
    if ((flags & readOnly) != 0)
        return;
    // NaN would pass both range tests; it never reaches the DSP.
    if (std::isnan (x))
        return;
    x = x > maxValue ? maxValue : (x < minValue ? minValue : x);
    if (x != getValue())
    {
        value.store (x, std::memory_order_relaxed);
        callChangeCallback();
        // After the callback, which may have adjusted the value.
        publishNormalized();
        if (fxParam != nullptr)
            fxParam->setPending (x);
    }
    dump();
}

void FxUIParam::setNormalizedWithPickup (float n)
{
    if (std::isnan (n))
        return;
    static constexpr float catchMargin = 1.0f / 256.0f;
    int state = pickupState.load (std::memory_order_relaxed);
    if (state == 0)
    {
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
    float n;
    if ((flags & logarithmic) != 0)
    {
        if (maxValue <= 0.0f || minValue <= 0.0f || x == 0.0f)
            n = 0.0f;
        else
            n = std::log (x / minValue) / std::log (maxValue / minValue);
    }
    else
    {
        n = maxValue == minValue ? 0.0f : (x - minValue) / (maxValue - minValue);
    }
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
    if (! (n >= 0.0f))
        n = 0.0f;
    if (n > 1.0f)
        n = 1.0f;
    if (power != 1.0f)
        n = std::pow (n, power);
    if ((flags & logarithmic) != 0)
    {
        if (maxValue <= 0.0f || minValue <= 0.0f)
            return 0.0f;
        return minValue * std::pow (maxValue / minValue, n);
    }
    float d = (maxValue - minValue) * n;
    if ((flags & integerSteps) != 0)
        d = std::round (d);
    return minValue + d;
}

float FxUIParam::plainForNormalized (float n) const
{
    float x = fromNormalized (n);
    if ((flags & integerSteps) != 0 || ! (n >= 0.0f) || n > 1.0f)
        return x;
    const float target = n;
    float t = toNormalized (x);
    if (t == target)
        return x;

    // toNormalized rises with the plain value; walk towards the target.
    const float towards = t < target ? maxValue : minValue;
    float best = x, bestError = std::abs (t - target);
    for (int step = 0; step < 64; ++step)
    {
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
        if (t == target || (towards == maxValue ? t > target : t < target))
            break;
    }
    return best;
}

void FxUIParam::getValueText (float v, char* buffer) const
{
    if (display != nullptr)
        display->valueToText (v, buffer, textSize);
    else
        kvCopyText (buffer, textSize, "");
}

void FxUIParam::getValueTextWithUnit (float v, char* buffer) const
{
    if (display != nullptr)
        display->valueToTextWithUnit (v, buffer, textSize);
    else
        kvCopyText (buffer, textSize, "");
}

void FxUIParam::getCurrentTextWithUnit (char* buffer) const
{
    getValueTextWithUnit (getValue(), buffer);
}

void FxUIParam::getUnitText (char* buffer) const
{
    if (display != nullptr)
        display->getUnit (getValue(), buffer, textSize);
    else
        kvCopyText (buffer, textSize, "");
}

float FxUIParam::textToValue (const char* text) const
{
    const float v = display != nullptr ? display->textToValue (text) : 0.0f;
    return std::isnan (v) ? minValue : clamp (v);
}

void FxUIParam::getNameText (char* buffer, size_t size) const
{
    kvCopyText (buffer, size, getName());
}

void FxUIParam::setDisplay (ParamDisp* d)
{
    if ((flags & ownsDisplay) != 0)
        delete display;
    display = d;
    flags &= ~ownsDisplay;
}

void FxUIParam::releaseDisplay()
{
    if ((flags & ownsDisplay) != 0)
    {
        delete display;
        display = nullptr;
        flags &= ~ownsDisplay;
    }
}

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
        delete display;
        display = nullptr;
        flags &= ~ownsDisplay;
    }
}

void FxUIParam::dump() const
{
    if (logGetLevel() > 3)
    {
        char text[textSize];
        getCurrentTextWithUnit (text);
        logDebug ("FxUIParam", "%s %s\n", getName(), text);
    }
}
