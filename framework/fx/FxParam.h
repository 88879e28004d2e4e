#pragma once
// DSP-side parameter record embedded in the effect that owns it, and the growable table of
// records every effect keeps. Other threads hand values to the audio thread through the
// one-slot mailbox (pending value plus atomic pending flag); the audio thread applies them
// at the start of the owner's next block.

#include <atomic>
#include <cstdint>

class Fx;
struct FxParam;

using FxParamCallback = void (*) (Fx* owner, FxParam* record);

struct FxParam
{
    int32_t kind = 0;
    const char* name = "";
    float value = 0.5f;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float defaultValue = 0.5f;
    FxParamCallback callback = nullptr;
    Fx* owner = nullptr;
    std::atomic<float> pendingValue { 0.5f };
    std::atomic<int32_t> pendingFlag { 0 };

    FxParam() = default;
    FxParam (float min, float max, float def);
    FxParam (const FxParam&) = delete;
    FxParam& operator= (const FxParam&) = delete;

    static void init (FxParam* record, Fx* owner, const char* name, float min, float max, float def,
                      FxParamCallback callback, bool callNow);

    void setPending (float v);
    void setPendingFlag();
    bool isPending() const { return pendingFlag.load() != 0; }
    bool takePending();
    /** Audio thread: claims and applies a waiting value while the owner is idle. */
    bool applyPending();
    /** Audio thread: clamps, stores and calls back when the value changed. */
    void setValue (float v);
    void callCallback();

    float clamp (float v) const { return v < minValue ? minValue : (v > maxValue ? maxValue : v); }
    float getValue() const { return value; }
    float getMin() const { return minValue; }
    float getMax() const { return maxValue; }
    float getDefault() const { return defaultValue; }
    float getNormalized() const { return (value - minValue) / (maxValue - minValue); }
};

class FxParamTable
{
public:
    explicit FxParamTable (const char* name = nullptr);
    ~FxParamTable();
    FxParamTable (const FxParamTable&) = delete;
    FxParamTable& operator= (const FxParamTable&) = delete;

    void add (FxParam* record);
    FxParam* get (int index) const;
    FxParam* find (const char* name) const;
    int getCount() const { return count; }
    FxParam* const* getItems() const { return items; }

private:
    const char* name;
    int32_t capacity = 16;
    int32_t count = 0;
    FxParam** items = nullptr;
};
