#pragma once
// The limiter's audio processor: the framework processor with the limiter's configuration,
// product record, raw host state (one float per parameter), legacy preset banks and typed
// accessors for its preferences. Its window comes from the editor library, through the window
// maker the plug-in's factory hands over.

#include "KvPresetChangeMgr.h"
#include "KvProcessor.h"
#include "KvProcessorConfig.h"

class LmPresetChangeMgr : public KvPresetChangeMgr
{
};

class LmProcessorConfig : public KvProcessorConfigT<LmPresetChangeMgr>
{
public:
    LmProcessorConfig();
    KvfxC* createEffect() override;
};

class LmProcessor : public KvProcessor
{
public:
    LmProcessor();
    /** Tests substitute configurations or product records. */
    LmProcessor (KvProcessorConfig* config, const KvProductInfo& info);
    ~LmProcessor() override;

    /** True whenever a window maker was handed over (every module has one), so that
        hasEditor() == (createEditor() != nullptr) as hosts expect. */
    bool hasEditor() const override { return getEditorFactory() != nullptr; }
    /** The window, made by the maker the plug-in's factory handed over (the editor library sits
        above this one). */
    juce::AudioProcessorEditor* createEditor() override;

    /** "Integrated Loudness" and "Overflow" are measurements the window writes for the host:
        once started (the start-up preset gives them their first values), presets, A/B and undo
        neither set them nor count them when matching. */
    bool isParamExcludedFromPreset (int index) override;
    void onInitDone() override { started = true; }

    /** The raw form: one little-endian float per parameter, its normalised value. */
    void getStateInformation (juce::MemoryBlock& destData) override;
    /** The raw form as the framework reads it: a short block (a state of an earlier version)
        pads, out-of-range values are limited, values that are no number pad. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    juce::StringArray getLegacyPresetFiles() override;
    KvPreset convertPreset (const KvPreset& preset) override;

    juce::String getPageFileName() const override { return "Lumeric7.xml"; }
    juce::StringArray getAlternateDisplayNames() const override { return { "LM7", "Lmeric7" }; }

    // Preferences the limiter's editor reads and writes.
    int getLoudMeterRange() { return getIntPref ("LoudMeterRange", 0); }
    void setLoudMeterRange (int v) { setIntPref ("LoudMeterRange", v); }
    int getGainMeterRange() { return getIntPref ("GainMeterRange", 1); }
    void setGainMeterRange (int v) { setIntPref ("GainMeterRange", v); }
    int getIOMeterRange() { return getIntPref ("IOMeterRange", 0); }
    void setIOMeterRange (int v) { setIntPref ("IOMeterRange", v); }
    int getValueColor() { return getIntPref ("ValueColor", 1); }
    void setValueColor (int v) { setIntPref ("ValueColor", v); }
    bool getViewLoudness() { return getBoolPref ("ViewLoudness", true); }
    void setViewLoudness (bool v) { setBoolPref ("ViewLoudness", v); }
    bool getViewDither() { return getBoolPref ("ViewDither", false); }
    void setViewDither (bool v) { setBoolPref ("ViewDither", v); }
    double getILMargin() { return getDoublePref ("ILMargin", 0.05); }
    void setILMargin (double v) { setDoublePref ("ILMargin", v); }
    double getTruePeakMargin() { return getDoublePref ("TruePeakMargin", 0.05); }
    void setTruePeakMargin (double v) { setDoublePref ("TruePeakMargin", v); }
    bool getOverIncludesTruePeak() { return getBoolPref ("OverIncludesTruePeak", true); }
    void setOverIncludesTruePeak (bool v) { setBoolPref ("OverIncludesTruePeak", v); }
    bool getResetLimiter() { return getBoolPref ("ResetLimiter", true); }
    void setResetLimiter (bool v) { setBoolPref ("ResetLimiter", v); }
    bool getWriteAutomation() { return getBoolPref ("WriteAutomation", true); }
    void setWriteAutomation (bool v) { setBoolPref ("WriteAutomation", v); }
    bool getViewInfo() { return getBoolPref ("ViewInfo", true); }
    void setViewInfo (bool v) { setBoolPref ("ViewInfo", v); }

    /** The value-brightness choices of the preferences dialog. */
    static juce::StringArray getValueColorNames() { return { "soft", "normal", "bright" }; }
    static juce::Array<juce::var> getValueColorValues() { return { 0, 1, 2 }; }

    static const KvProductInfo productInfo;

private:
    bool started = false;

    double getDoublePref (const juce::String& key, double defaultValue);
    void setDoublePref (const juce::String& key, double value);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LmProcessor)
};
