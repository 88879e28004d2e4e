#pragma once
// Host-side descriptor of one effect parameter: name, value display, range in plain units,
// the plain <-> normalised mapping, soft take-over for host writes, a change callback and
// the link to the DSP record that the audio thread reads. The single place where plain and
// normalised values are converted.

#include <atomic>
#include <cstddef>
#include <cstdint>

class ParamDisp;
struct FxParam;
struct FxUIParam;

using FxUIParamCallback = void (*) (FxUIParam* descriptor, void* context);

struct FxUIParam
{
    enum Flags
    {
        logarithmic = 0x01,
        pickup = 0x02,
        integerSteps = 0x04,
        ownsName = 0x08,
        affectsLatencyFlag = 0x10,
        ownsDisplay = 0x20,
        readOnly = 0x40,
        notAutomatable = 0x80
    };

    static constexpr size_t textSize = 128;

    const char* name = nullptr;
    // The display, range and default may be changed by another descriptor's change callback
    // (a filter type retuning its width) on whichever thread writes that one, the audio thread
    // included, while an editor reads them: atomics, read relaxed.
    std::atomic<ParamDisp*> display { nullptr };
    FxParam* fxParam = nullptr;
    int32_t flags = 0;
    std::atomic<int32_t> pickupState { 3 };
    std::atomic<float> value { 0.0f };
    std::atomic<float> publishedNormalized { 0.0f };
    std::atomic<float> minValue { 0.0f };
    std::atomic<float> maxValue { 1.0f };
    std::atomic<float> defaultValue { 0.0f };
    void* callbackContext = nullptr;
    FxUIParamCallback changeCallback = nullptr;
    float power = 1.0f;
    int32_t versionHint = 1;

    FxUIParam() = default;
    ~FxUIParam() { release(); }
    FxUIParam (const FxUIParam&) = delete;
    FxUIParam& operator= (const FxUIParam&) = delete;

    void init (const char* name, ParamDisp* display, int32_t flags, FxParam* fxParam);
    void initWithCallback (const char* name, ParamDisp* display, int32_t flags, FxParam* fxParam,
                           void* context, FxUIParamCallback callback);
    void setFxParam (FxParam* record);

    /** A write in plain units: clamped, stored, called back and handed to the DSP record. */
    void setValue (float plain);
    /** A host write in normalised units, with soft take-over when the pickup flag is set. */
    void setNormalizedWithPickup (float normalized);
    void callChangeCallback();

    float toNormalized (float plain) const;
    float fromNormalized (float normalized) const;
    /** fromNormalized moved by as many float steps as it takes (a few) to the plain value whose
        normalised value is exactly the given one, when there is one; otherwise the nearest.
        A normalised value read from a plain one thus comes back bit for bit. */
    float plainForNormalized (float normalized) const;
    float getNormalized() const { return toNormalized (getValue()); }
    /** The normalised value for readers on other threads (hosts read it on any thread, the
        audio thread included): one atomic load, no range or flags read. Every write through
        setValue, setMin or setMax publishes it. init and setFxParam do not: a rebuild
        re-initialises the descriptors while a host may read, and the owner publishes once the
        rebuild is complete (publishNormalized), so until then the host keeps the value it had. */
    float getPublishedNormalized() const { return publishedNormalized.load (std::memory_order_relaxed); }
    void publishNormalized() { publishedNormalized.store (getNormalized(), std::memory_order_relaxed); }
    float clamp (float plain) const;

    void getValueText (float v, char* buffer) const;
    void getValueTextWithUnit (float v, char* buffer) const;
    void getCurrentTextWithUnit (char* buffer) const;
    void getUnitText (char* buffer) const;
    float textToValue (const char* text) const;
    void getNameText (char* buffer, size_t size) const;

    const char* getName() const { return name != nullptr ? name : ""; }
    float getValue() const { return value.load (std::memory_order_relaxed); }
    float getMin() const { return minValue.load (std::memory_order_relaxed); }
    float getMax() const { return maxValue.load (std::memory_order_relaxed); }
    float getDefault() const { return defaultValue.load (std::memory_order_relaxed); }
    ParamDisp* getDisplay() const { return display.load (std::memory_order_relaxed); }
    void setMin (float v)
    {
        minValue.store (v, std::memory_order_relaxed);
        publishNormalized();
    }
    void setMax (float v)
    {
        maxValue.store (v, std::memory_order_relaxed);
        publishNormalized();
    }
    void setDefault (float v) { defaultValue.store (v, std::memory_order_relaxed); }
    int getVersionHint() const { return versionHint; }
    void setVersionHint2() { versionHint = 2; }
    bool isInteger() const { return (flags & integerSteps) != 0; }
    bool affectsLatency() const { return (flags & affectsLatencyFlag) != 0; }
    bool isReadOnly() const { return (flags & readOnly) != 0; }
    void setReadOnly() { flags |= readOnly; }
    bool isAutomatable() const { return (flags & notAutomatable) == 0; }

    void setDisplay (ParamDisp* d);
    void releaseDisplay();
    void release();
    void dump() const;

private:
    /** The record's range and default, or the default range without one. */
    void setRange (const FxParam* record);
};
