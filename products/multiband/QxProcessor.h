#pragma once
// Quorvex 7's audio processor: the framework processor plus the product's bus rule, its raw
// host state (one normalised float per parameter), the spectrum set-up after every creation of
// the effect, the legacy preset banks of versions 5 and 6, and the view preferences the
// editor reads and writes.

#include "KvPresetChangeMgr.h"
#include "KvProcessor.h"
#include "KvProcessorConfig.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

class KvQxdC;

class QxPresetChangeMgr : public KvPresetChangeMgr
{
};

class QxProcessorConfig : public KvProcessorConfigT<QxPresetChangeMgr>
{
public:
    QxProcessorConfig();
    KvfxC* createEffect() override;
};

class QxProcessor : public KvProcessor
{
public:
    QxProcessor();
    /** Tests substitute configurations or product records. */
    QxProcessor (KvProcessorConfig* config, const KvProductInfo& info);
    ~QxProcessor() override;

    // JUCE operations.
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    /** The window comes from the maker handed over by whoever created the processor (every
        module's factory does), so the answer agrees with createEditor. */
    bool hasEditor() const override { return getEditorFactory() != nullptr; }
    juce::AudioProcessorEditor* createEditor() override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    juce::String getPageFileName() const override { return "Quorvex7.xml"; }
    juce::StringArray getAlternateDisplayNames() const override { return { "QX7", "Qrvx7" }; }

    // Framework hooks.
    void onEffectCreated() override;
    juce::StringArray getLegacyPresetFiles() override;

    KvQxdC* getContainer() const;

    /** The spectrum tap the editor chose (0 input, 1 output, 2 side-chain key); handed to every
        new effect. Neither presets nor the host state carry it. */
    void setSpectTapChoice (int tap);
    int getSpectTapChoice() const { return spectTap.load(); }
    void setSpectParams (const SpectParams& settings);

    // View preferences of the editor.
    bool getViewDynResp() { return getBoolPref ("ViewDynResp", true); }
    void setViewDynResp (bool v) { setBoolPref ("ViewDynResp", v); }
    bool getViewControls() { return getBoolPref ("ViewControls", true); }
    void setViewControls (bool v) { setBoolPref ("ViewControls", v); }
    float getLearnBias();
    void setLearnBias (float v);
    int getInputRange() { return getIntPref ("InputRange", 72); }
    void setInputRange (int v) { setIntPref ("InputRange", v); }
    int getGainRange() { return getIntPref ("GainRange", 18); }
    void setGainRange (int v) { setIntPref ("GainRange", v); }
    static juce::Array<int> getGainRangeValues();
    static juce::StringArray getGainRangeChoices();
    int getSpectSource() { return getIntPref ("SpectSource", 3); }
    void setSpectSource (int v) { setIntPref ("SpectSource", v); }
    bool getShowFreqPopup() { return getBoolPref ("ShowFreqPopup", false); }

    // Shared with the channel strip: the same keys and defaults.
    bool getViewInfo() { return getBoolPref ("ViewInfo", true); }
    void setViewInfo (bool v) { setBoolPref ("ViewInfo", v); }
    bool getMeterRmsNorm() { return getBoolPref ("MeterRmsNorm", false); }
    void setMeterRmsNorm (bool v) { setBoolPref ("MeterRmsNorm", v); }
    bool getMeterPeakHold() { return getBoolPref ("MeterPeakHold", true); }
    void setMeterPeakHold (bool v) { setBoolPref ("MeterPeakHold", v); }
    int getMeterMode() { return getIntPref ("MeterMode", 1); }
    void setMeterMode (int v) { setIntPref ("MeterMode", v); }
    int getSpectDecay() { return getIntPref ("SpectDecay", 60); }
    void setSpectDecay (int v) { setIntPref ("SpectDecay", v); }
    int getSpectSmooth() { return getIntPref ("SpectSmooth", 24); }
    void setSpectSmooth (int v) { setIntPref ("SpectSmooth", v); }
    int getFFTStepDiv() { return getIntPref ("FFTStepDiv", 2); }
    void setFFTStepDiv (int v) { setIntPref ("FFTStepDiv", v); }
    int getFFTLen() { return getIntPref ("FFTLen", 8192); }
    void setFFTLen (int v) { setIntPref ("FFTLen", v); }
    int getSpectRange() { return getIntPref ("SpectRange", 96); }
    void setSpectRange (int v) { setIntPref ("SpectRange", v); }
    bool getSpectEnable() { return getBoolPref ("SpectEnable", true); }
    void setSpectEnable (bool v) { setBoolPref ("SpectEnable", v); }

    static const KvProductInfo productInfo;

private:
    std::atomic<int32_t> spectTap { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QxProcessor)
};
