#pragma once
// The channel strip's audio processor: the framework processor plus the strip's bus rule,
// the "Atten Meter" output parameter with the thread that feeds it while no editor is open,
// the editor state that outlives the editor, and the list of older preset banks.

#include "KvPreset.h"
#include "KvPresetChangeMgr.h"
#include "KvProcessor.h"
#include "KvProcessorConfig.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "SpectParams.h"

class Ov7PresetChangeMgr : public KvPresetChangeMgr
{
};

class Ov7ProcessorConfig : public KvProcessorConfigT<Ov7PresetChangeMgr>
{
public:
    Ov7ProcessorConfig();
    KvfxC* createEffect() override;
};

/** One stored spectrum, with the fields of the spectrum text file. */
struct KvSpectrumRecord
{
    int32_t format = 0;
    float sampRate = 0.0f;
    std::vector<float> values;
    int32_t fftLen = 0;
    int32_t count = 0;
    std::string info;
};

/** What the editor saved when EQ-match mode started. */
struct Ov7EqMatchSnapshot
{
    bool spectEnableBefore = false;
    bool eqEnableBefore = false;
    bool slotAActive = true;
    std::vector<int32_t> selectedBands;
    int32_t currentBand = -1;
    std::vector<float> eqValues;
    /** The whole state as matching found it: the session's one undo step, in every window
        that shows the session (a reopened one finds an earlier match on the bands). */
    KvPreset entryState;
};

class Ov7Processor : public KvProcessor, private juce::Thread
{
public:
    Ov7Processor();
    /** Tests substitute configurations or product records. */
    Ov7Processor (KvProcessorConfig* config, const KvProductInfo& info);
    ~Ov7Processor() override;

    // JUCE operations.
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    /** True whenever a window maker was handed over (every module has one), so that
        hasEditor() == (createEditor() != nullptr) as hosts expect. */
    bool hasEditor() const override { return getEditorFactory() != nullptr; }
    juce::AudioProcessorEditor* createEditor() override;
    void getStateInformation (juce::MemoryBlock& destData) override { KvProcessor::getStateInformation (destData); }
    void setStateInformation (const void* data, int size) override { KvProcessor::setStateInformation (data, size); }

    // Framework hooks.
    void addExtraParameters() override;
    void onEffectCreated() override;
    juce::StringArray getLegacyPresetFiles() override;
    KvPreset convertPreset (const KvPreset& preset) override;

    juce::String getPageFileName() const override { return "Ostavel7.xml"; }
    juce::StringArray getAlternateDisplayNames() const override { return { "OV7", "Ostvel7" }; }

    // Editor state: kept for the processor's life, never in presets or host state.
    int32_t getEqFitNumBands() const { return eqFitNumBands; }
    void setEqFitNumBands (int32_t n) { eqFitNumBands = n; }
    float getEqMatchAmount() const { return eqMatchAmount; }
    void setEqMatchAmount (float a) { eqMatchAmount = a; }
    bool getEqMatchFlag() const { return eqMatchFlag; }
    void setEqMatchFlag (bool on) { eqMatchFlag = on; }
    int32_t getLastEqDispTab() const { return lastEqDispTab; }
    void setLastEqDispTab (int32_t tab) { lastEqDispTab = tab; }
    Ov7EqMatchSnapshot& getEqMatchSnapshot() { return eqMatchSnapshot; }
    bool isSrcSpectStored() const { return srcSpectStored; }
    /** Every store or clear of either spectrum (a refused file's included) moves the spectra
        generation. */
    void setSrcSpectStored (bool stored)
    {
        srcSpectStored = stored;
        ++spectraGeneration;
    }
    KvSpectrumRecord& getSrcSpect() { return srcSpect; }
    KvSpectrumRecord getSrcSpectCopy() const { return srcSpect; }
    bool isRefSpectStored() const { return refSpectStored; }
    void setRefSpectStored (bool stored)
    {
        refSpectStored = stored;
        ++spectraGeneration;
    }
    /** Counts the changes of the stored spectra: a fit asked for at another count was asked
        for other spectra. */
    uint32_t getSpectraGeneration() const { return spectraGeneration; }
    KvSpectrumRecord& getRefSpect() { return refSpect; }
    KvSpectrumRecord getRefSpectCopy() const { return refSpect; }
    void setSpectParams (SpectParams settings);

    // Preferences the channel-strip editor reads and writes.
    bool getViewInfo() { return getBoolPref ("ViewInfo", true); }
    void setViewInfo (bool v) { setBoolPref ("ViewInfo", v); }
    bool getLargeEQ() { return getBoolPref ("LargeEQ", false); }
    void setLargeEQ (bool v) { setBoolPref ("LargeEQ", v); }
    /** A large EQ view only has tabs 1, 2 and 4. */
    int getDispTab();
    void setDispTab (int v) { setIntPref ("DispTab", v); }
    int getDynTab() { return getIntPref ("DynTab", 1); }
    void setDynTab (int v) { setIntPref ("DynTab", v); }
    bool getAutoDisp() { return getBoolPref ("AutoDisp", true); }
    void setAutoDisp (bool v) { setBoolPref ("AutoDisp", v); }
    bool getDrawEqBandFills() { return getBoolPref ("DrawEqBandFills", true); }
    void setDrawEqBandFills (bool v) { setBoolPref ("DrawEqBandFills", v); }
    bool getDrawEqBandFillsDuringEqMatch() { return getBoolPref ("DrawEqBandFillsDuringEqMatch", false); }
    void setDrawEqBandFillsDuringEqMatch (bool v) { setBoolPref ("DrawEqBandFillsDuringEqMatch", v); }
    bool getPlotEqMatchOnEqAxis() { return getBoolPref ("PlotEqMatchOnEqAxis", true); }
    void setPlotEqMatchOnEqAxis (bool v) { setBoolPref ("PlotEqMatchOnEqAxis", v); }
    bool getLearnEntireFile() { return getBoolPref ("LearnEntireFile", true); }
    void setLearnEntireFile (bool v) { setBoolPref ("LearnEntireFile", v); }
    bool getAutoSaveRef() { return getBoolPref ("AutoSaveRef", false); }
    void setAutoSaveRef (bool v) { setBoolPref ("AutoSaveRef", v); }
    int getLearnThreshDb() { return getIntPref ("LearnThreshDb", -72); }
    void setLearnThreshDb (int v) { setIntPref ("LearnThreshDb", v); }
    int getLearnTime() { return getIntPref ("LearnTime", 2); }
    void setLearnTime (int v) { setIntPref ("LearnTime", v); }
    bool getTaperEdges() { return getBoolPref ("TaperEdges", true); }
    void setTaperEdges (bool v) { setBoolPref ("TaperEdges", v); }
    bool getSpectEnable() { return getBoolPref ("SpectEnable", true); }
    void setSpectEnable (bool v) { setBoolPref ("SpectEnable", v); }
    int getSpectRange() { return getIntPref ("SpectRange", 96); }
    void setSpectRange (int v) { setIntPref ("SpectRange", v); }
    int getSpectSmooth() { return getIntPref ("SpectSmooth", 24); }
    void setSpectSmooth (int v) { setIntPref ("SpectSmooth", v); }
    int getSpectDecay() { return getIntPref ("SpectDecay", 60); }
    void setSpectDecay (int v) { setIntPref ("SpectDecay", v); }
    int getFFTLen() { return getIntPref ("FFTLen", 8192); }
    void setFFTLen (int v) { setIntPref ("FFTLen", v); }
    int getFFTStepDiv() { return getIntPref ("FFTStepDiv", 2); }
    void setFFTStepDiv (int v) { setIntPref ("FFTStepDiv", v); }
    int getEqGainRange() { return getIntPref ("EqGainRange", 24); }
    void setEqGainRange (int v) { setIntPref ("EqGainRange", v); }
    int getGateGainRange() { return getIntPref ("GateGainRange", 24); }
    void setGateGainRange (int v) { setIntPref ("GateGainRange", v); }
    int getCompGainRange() { return getIntPref ("CompGainRange", 24); }
    void setCompGainRange (int v) { setIntPref ("CompGainRange", v); }
    int getTransGainRange() { return getIntPref ("TransGainRange", 12); }
    void setTransGainRange (int v) { setIntPref ("TransGainRange", v); }
    int getTimeRange() { return getIntPref ("TimeRange", 1); }
    void setTimeRange (int v) { setIntPref ("TimeRange", v); }
    int getMeterMode() { return getIntPref ("MeterMode", 1); }
    void setMeterMode (int v) { setIntPref ("MeterMode", v); }
    bool getMeterPeakHold() { return getBoolPref ("MeterPeakHold", true); }
    void setMeterPeakHold (bool v) { setBoolPref ("MeterPeakHold", v); }
    bool getMeterShowInput() { return getBoolPref ("MeterShowInput", true); }
    void setMeterShowInput (bool v) { setBoolPref ("MeterShowInput", v); }
    bool getMeterRmsNorm() { return getBoolPref ("MeterRmsNorm", false); }
    void setMeterRmsNorm (bool v) { setBoolPref ("MeterRmsNorm", v); }

    juce::AudioParameterFloat* getAttenMeterParam() const { return attenMeterParam; }
    bool isMeterThreadRunning() const { return meterThreadRunning; }

    /** The meter value of a compressor gain in dB: the reduction as a linear fraction. */
    static float attenFromGainDb (float gainDb);

    static const KvProductInfo productInfo;

private:
    void run() override { meterThreadRun(); }
    void meterThreadRun();
    /** One pass without sleeping: feeds "Atten Meter" when no editor is open. */
    void updateAttenMeter();

    int32_t eqFitNumBands = 4;
    float eqMatchAmount = 0.5f;
    bool eqMatchFlag = false;
    int32_t lastEqDispTab = 2;
    Ov7EqMatchSnapshot eqMatchSnapshot;
    bool srcSpectStored = false;
    KvSpectrumRecord srcSpect;
    bool refSpectStored = false;
    KvSpectrumRecord refSpect;
    uint32_t spectraGeneration = 0;
    juce::AudioParameterFloat* attenMeterParam = nullptr;
    // Written by the message thread only; the meter loop polls it every 10 ms.
    std::atomic<bool> meterThreadRunning { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Ov7Processor)
};
