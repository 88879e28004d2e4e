#pragma once
// A small pass-through product used only by the tests: it exercises the processor spine
// exactly as a real product does.

#include "KvPresetChangeMgr.h"
#include "KvProcessor.h"
#include "KvProcessorConfig.h"

class TpPresetChangeMgr : public KvPresetChangeMgr
{
};

class TpProcessorConfig : public KvProcessorConfigT<TpPresetChangeMgr>
{
public:
    TpProcessorConfig();
    KvfxC* createEffect() override;
};

class TpProcessor : public KvProcessor
{
public:
    /** The default configuration and product record. */
    TpProcessor();
    /** Tests substitute configurations (failing start-up paths) or product records. */
    TpProcessor (KvProcessorConfig* config, const KvProductInfo& info);

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    juce::StringArray getLegacyPresetFiles() override { return {}; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    /** A graph made anew (a new context) starts with its analysers off: an open editor's
        spectra switch them on again. */
    void onEffectCreated() override;
    void getStateInformation (juce::MemoryBlock& destData) override { KvProcessor::getStateInformation (destData); }
    void setStateInformation (const void* data, int size) override { KvProcessor::setStateInformation (data, size); }

    static const KvProductInfo productInfo;
};
