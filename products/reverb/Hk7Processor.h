#pragma once
// The reverb's audio processor: the framework processor plus the reverb's bus rule (mono or
// stereo in, stereo out), its product record, the legacy preset files, the lock that keeps
// the mix against presets, and typed access to the reverb's preferences.

#include "KvPresetChangeMgr.h"
#include "KvProcessor.h"
#include "KvProcessorConfig.h"

#include <juce_audio_processors/juce_audio_processors.h>

class Hk7PresetChangeMgr : public KvPresetChangeMgr
{
};

class Hk7ProcessorConfig : public KvProcessorConfigT<Hk7PresetChangeMgr>
{
public:
    Hk7ProcessorConfig();
    KvfxC* createEffect() override;
};

class Hk7Processor : public KvProcessor
{
public:
    Hk7Processor();
    /** Tests substitute configurations or product records. */
    Hk7Processor (KvProcessorConfig* config, const KvProductInfo& info);
    ~Hk7Processor() override = default;

    /** The product factory: a new processor after its whole start-up. */
    static Hk7Processor* create();

    // JUCE operations.
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    /** True whenever a window maker was handed over (every module has one), so that
        hasEditor() == (createEditor() != nullptr) as hosts expect. */
    bool hasEditor() const override { return getEditorFactory() != nullptr; }
    juce::AudioProcessorEditor* createEditor() override;
    void getStateInformation (juce::MemoryBlock& destData) override { KvProcessor::getStateInformation (destData); }
    void setStateInformation (const void* data, int size) override { KvProcessor::setStateInformation (data, size); }

    // Framework hooks.
    void initContextFromLayout (const BusesLayout& layout, KvfxContext* ctx) override;
    bool isParamExcludedFromPreset (int index) override;
    juce::StringArray getLegacyPresetFiles() override;
    KvPreset convertPreset (const KvPreset& preset) override;

    juce::String getPageFileName() const override { return "Halvesk7.xml"; }
    juce::String getXmlFileName() const { return getPageFileName(); }
    juce::StringArray getAlternateDisplayNames() const override { return { "HK7", "Hlvesk7" }; }

    // Editor view flag: kept for the processor's life, never in presets or host state.
    bool getViewFlag() const { return viewFlag; }
    void setViewFlag (bool on) { viewFlag = on; }

    // Preferences of the reverb.
    int getMaxTimeMsec() { return getIntPref ("MaxTimeMsec", 250); }
    void setMaxTimeMsec (int v) { setIntPref ("MaxTimeMsec", v); }
    int getEnvGainRange() { return getIntPref ("EnvGainRange", 72); }
    void setEnvGainRange (int v) { setIntPref ("EnvGainRange", v); }
    int getDuckGainRange() { return getIntPref ("DuckGainRange", 24); }
    void setDuckGainRange (int v) { setIntPref ("DuckGainRange", v); }
    bool getDetailedView() { return getBoolPref ("DetailedView", false); }
    void setDetailedView (bool v) { setBoolPref ("DetailedView", v); }
    bool getLockMix() { return getBoolPref ("LockMix", false); }
    void setLockMix (bool v) { setBoolPref ("LockMix", v); }

    static juce::Array<juce::var> getEnvGainRangeValues() { return { 24, 48, 72 }; }
    static juce::StringArray getEnvGainRangeNames() { return { "24 dB", "48 dB", "72 dB" }; }
    static juce::Array<juce::var> getDuckGainRangeValues() { return { 6, 12, 24, 48 }; }
    static juce::StringArray getDuckGainRangeNames() { return { "6 dB", "12 dB", "24 dB", "48 dB" }; }

    static const KvProductInfo productInfo;

private:
    bool viewFlag = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Hk7Processor)
};
