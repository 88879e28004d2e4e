#pragma once
// Host-visible parameters: one per effect descriptor, in descriptor order. A KvParameter
// holds no value of its own; it converts between the host's normalised value and the
// descriptor's plain value and formats texts through the descriptor's display. Its value is
// the descriptor's published normalised value, which a rebuild of the graph leaves as it was
// until the rebuilt state is published. It notes the value the host last gave it.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <limits>

struct FxUIParam;
class KvProcessor;

class KvParameter : public juce::AudioProcessorParameter
{
public:
    KvParameter (int index, FxUIParam* descriptor, KvProcessor* processor, int versionHint);

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    bool isAutomatable() const override;

    /** The normalised value the host last gave (NaN before the first): what the host's VST3
        edit controller holds too, unless the host wrote again and the wrapper did not pass the
        write on. */
    float getHostValue() const { return hostValue.load (std::memory_order_relaxed); }
    void setHostValue (float v) { hostValue.store (v, std::memory_order_relaxed); }

    /** While one lives, the writes its thread makes through setValue are the processor's own
        (the editor's, a preset's), not the host's, and leave the host's value alone. */
    class OwnWrite
    {
    public:
        OwnWrite();
        ~OwnWrite();
        OwnWrite (const OwnWrite&) = delete;
        OwnWrite& operator= (const OwnWrite&) = delete;
    };

    FxUIParam* getDescriptor() const { return descriptor; }
    int getParamIndex() const { return paramIndex; }
    float toNormalized (float plain) const;
    float fromNormalized (float normalized) const;
    float getPlainValue() const;
    float getMin() const;
    float getMax() const;
    float getDefaultPlain() const;
    void setPlainValue (float plain);
    void setPlainValueNotifyingHost (float plain);
    bool affectsLatency() const;
    juce::String getTextWithUnit (float normalized) const;
    float getPlainValueForText (const juce::String& text) const;

protected:
    /** Notes a write as the host's unless the thread is making its own. */
    void noteHostWrite (float v);

    int32_t paramIndex;
    FxUIParam* descriptor;
    KvProcessor* processor;

private:
    std::atomic<float> hostValue { std::numeric_limits<float>::quiet_NaN() };
};

/** Presents an enable switch to the host as an inverted bypass switch. */
class KvBypassParameter : public KvParameter
{
public:
    KvBypassParameter (int index, FxUIParam* descriptor, KvProcessor* processor);

    float getValue() const override;
    void setValue (float newValue) override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
};
