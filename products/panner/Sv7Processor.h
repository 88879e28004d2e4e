#pragma once
// The panner's audio processor: the framework processor plus the panner's bus rule (mono or
// stereo in, stereo out), the HRTF set name that travels in presets and the host state as the
// information pair "HRIR" and is handed to the container, the folders searched for user HRTF
// sets, the editor's view preferences and the list of older preset banks.

#include "KvDPanC.h"
#include "KvPresetChangeMgr.h"
#include "KvProcessor.h"
#include "KvProcessorConfig.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>
#include <vector>

class Sv7PresetChangeMgr : public KvPresetChangeMgr
{
};

/** The open window's selected sequencer slot, which the undo and A/B snapshots carry as the
    view-state pair "selectedSlot" (the window registers itself while it exists). */
class Sv7SlotSelection
{
public:
    virtual ~Sv7SlotSelection() = default;
    virtual int getSelectedSlot() const = 0;
    virtual void setSelectedSlot (int slot, bool undoable) = 0;
};

class Sv7ProcessorConfig : public KvProcessorConfigT<Sv7PresetChangeMgr>
{
public:
    Sv7ProcessorConfig();
    KvfxC* createEffect() override;
};

class Sv7Processor : public KvProcessor, public KvDPanHelper
{
public:
    Sv7Processor();
    /** Tests substitute configurations or product records. */
    Sv7Processor (KvProcessorConfig* config, const KvProductInfo& info);
    ~Sv7Processor() override;

    static BusesProperties getBusesProperties();

    // JUCE operations.
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    using KvProcessor::processBlock;
    /** Offline (the host's non-realtime mode) a block first waits, up to offlineHrtfWaitMs, for
        an HRTF set on its way, so that a bounce plays the set its state names from the start;
        in real time the set arrives through the worker's hand-over. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    static constexpr int offlineHrtfWaitMs = 10000;
    /** True whenever a window maker was handed over (every module has one), so that
        hasEditor() == (createEditor() != nullptr) as hosts expect. */
    bool hasEditor() const override { return getEditorFactory() != nullptr; }
    juce::AudioProcessorEditor* createEditor() override;
    void getStateInformation (juce::MemoryBlock& destData) override { KvProcessor::getStateInformation (destData); }
    void setStateInformation (const void* data, int size) override { KvProcessor::setStateInformation (data, size); }

    // Framework hooks.
    void createParameters() override;
    void setParamValue (int index, float plain) override;
    void prepareContext (KvfxContext* ctx) override;
    void onEffectCreated() override;
    juce::StringArray getLegacyPresetFiles() override;
    juce::StringArray getViewStateKeys() override;
    juce::String getViewStateValue (const juce::String& key) override;
    bool setViewStateValue (const juce::String& key, const juce::String& value) override;
    juce::StringArray getInfoKeys() override { return { "HRIR" }; }
    juce::String getInfoValue (const juce::String& key) override;
    void setInfoValue (const juce::String& key, const juce::String& value, bool notify) override;

    juce::StringArray getAlternateDisplayNames() const override { return { "SV7", "Slvn7" }; }

    // The folders searched for user HRTF sets, in the order the loader tries them.
    void getHrtfFolders (std::vector<std::string>& out) override;
    /** The machine's HRTF folder ("Factory" in the menu), then the user's. */
    static juce::Array<juce::File> getHrtfFolderFiles();

    // The HRTF set name or path.
    void setHrtfPath (const juce::String& path, bool notify);
    std::shared_ptr<const std::string> getHrtfPath() const;

    // View preferences of the panner editor (one file per user, shared by all instances).
    int getViewTab() { return getIntPref ("viewTab", 0); }
    /** Also sets the sequencer panel's view. */
    void setViewTab (int v);
    int getSeqView() { return getIntPref ("seqView", 0); }
    /** Stores only 0, 1 or 2. */
    void setSeqView (int v);
    bool getIsPolar() { return getBoolPref ("isPolar", true); }
    void setIsPolar (bool v) { setBoolPref ("isPolar", v); }
    bool getShowSeq() { return getBoolPref ("showSeq", false); }
    void setShowSeq (bool v) { setBoolPref ("showSeq", v); }
    int getPanZoom() { return getIntPref ("panZoom", 0); }
    void setPanZoom (int v) { setIntPref ("panZoom", v); }
    bool getViewInfo() { return getBoolPref ("viewInfo", true); }
    void setViewInfo (bool v) { setBoolPref ("viewInfo", v); }
    bool getDrawVSpkr() { return getBoolPref ("drawVSpkr", false); }
    void setDrawVSpkr (bool v) { setBoolPref ("drawVSpkr", v); }
    bool getDrawRefl() { return getBoolPref ("drawRefl", true); }
    void setDrawRefl (bool v) { setBoolPref ("drawRefl", v); }
    bool getIsMetric() { return getBoolPref ("isMetric", false); }
    /** Also switches the container's distance display. */
    void setIsMetric (bool m);

    /** The SOFA converter program: the preference "CorvelinPath", by default
        "Korvane/Corvelin/corvelin" in the machine's data folder (where the set-up installs it). */
    juce::File getConverterFile();
    void setConverterPath (const juce::String& path);
    static juce::File getDefaultConverterFile();
    /** The page the window offers when the converter is missing (preference "CorvelinPage"). */
    juce::String getConverterPage();

    /** The open window registers itself (null when it closes). Message thread. */
    void setSlotSelection (Sv7SlotSelection* s) { slotSelection = s; }
    Sv7SlotSelection* getSlotSelection() const { return slotSelection; }

    KvDPanC* getContainer() const { return dynamic_cast<KvDPanC*> (effect); }
    /** Every write of "X", "Y" or "Z" ends here, also one that leaves the value as it was: a
        descriptor passes on only changes, and the source must stand where the three say. */
    void onPositionWritten (int index);

    static const KvProductInfo productInfo;

private:
    // Replaced as a whole by an atomic exchange; readers take a counted copy.
    std::shared_ptr<const std::string> hrtfPath;
    Sv7SlotSelection* slotSelection = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Sv7Processor)
};
