#pragma once
// The framework's audio processor, from which every product processor derives. It owns the
// product's preferences file and its inter-process lock, the effect container with the DSP
// graph, the host parameters, the channel pointer arrays handed to the container and the
// transport record. All parameter reads and writes of the editor and the preset code go
// through its virtual operations.
//
// Construction is split in two: the product's constructor passes the bus properties, its
// configuration object and its product record; the product factory then calls init(), which
// runs the whole start-up including the product's overrides.

#include "KvProductInfo.h"
#include "KvfxContext.h"

#include "KvPreset.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

namespace Steinberg::Vst
{
class IEditController;
}

class KvProcessorConfig;
class KvLogHandle;
class KvPresetChangeMgr;
class KvfxC;
class KvTimedCritSec;
class KvParameter;
class KvBypassParameter;
struct FxUIParam;
struct SpectParams;

/** Implemented by the editor's preset manager: opens and closes an undoable edit. */
class ParamEditIFace
{
public:
    virtual ~ParamEditIFace() = default;
    virtual void beginEdit (bool pushUndo) = 0;
    virtual void endEdit() = 0;
    virtual bool isEditing() = 0;
};

class KvProcessorChangeBroadcaster : public juce::ChangeBroadcaster
{
};

class KvProcessor : public juce::AudioProcessor
{
public:
    KvProcessor (const BusesProperties& buses, KvProcessorConfig* config, const KvProductInfo& productInfo);
    ~KvProcessor() override;

    /** The whole start-up; called once by the product factory right after construction. */
    void init();

    // Bus forms a product passes to the constructor.
    static BusesProperties busesWithSideChain();
    static BusesProperties busesWithoutSideChain();

    // JUCE operations.
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using AudioProcessor::processBlockBypassed;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override;
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    /** JUCE's VST3 wrapper registers its edit controller here: the host's view of the
        parameters, which the processor reads whenever streaming ends. */
    void addListener (juce::AudioProcessorListener* listener) override;
    void removeListener (juce::AudioProcessorListener* listener) override;
    /** The page-table file the AAX wrapper names to its host (control-surface layouts); none
        unless the product has one. */
    virtual juce::String getPageFileName() const { return {}; }

    // Own operations, in slot order.
    virtual void onInitDone() {}
    virtual void createParameters();
    virtual void addExtraParameters() {}
    virtual void onEffectCreated() {}
    virtual void initContextFromLayout (const BusesLayout& layout, KvfxContext* ctx);
    virtual bool isParamExcludedFromPreset (int index) { return false; }
    virtual int getNumPresetParams();
    virtual float getParamValue (int index);
    virtual void setParamValue (int index, float plain);
    virtual void setParamValueNotifyingHost (int index, float plain);
    virtual void setParamNormalizedNotifyingHost (int index, float normalized);
    virtual float getParamNormalized (int index);
    virtual void setParamNormalized (int index, float normalized);
    virtual float getParamDefaultNormalized (int index);
    virtual float getParamDefault (int index);
    virtual void onParamChanged (KvParameter* parameter, bool fromEditor);
    virtual juce::String getParamName (int index);
    virtual juce::String getParamText (int index);
    virtual void prepareContext (KvfxContext* ctx) {}
    virtual FxUIParam* getEffectParam (int index);
    virtual int getNumEffectParams();
    virtual juce::StringArray getLegacyPresetFiles() = 0;
    virtual juce::StringArray getViewStateKeys() { return {}; }
    virtual juce::String getViewStateValue (const juce::String& key) { return {}; }
    virtual bool setViewStateValue (const juce::String& key, const juce::String& value) { return false; }
    virtual KvPreset getPreset();
    virtual void applyPreset (const KvPreset& preset, bool notify, int firstIndex);
    virtual juce::StringArray getInfoKeys() { return {}; }
    virtual juce::String getInfoValue (const juce::String& key) { return {}; }
    virtual void setInfoValue (const juce::String& key, const juce::String& value, bool notify) {}
    virtual KvPreset convertPreset (const KvPreset& preset);
    virtual void updateLatency();
    virtual juce::Array<int> getInterfaceScaleChoices();

    // Host state (every product's JUCE state operations call these).
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool readStateInformation (const void* data, int sizeInBytes);
    std::unique_ptr<juce::XmlElement> presetToXml (const KvPreset& preset) const;
    KvPreset presetFromXml (const juce::XmlElement& element) const;
    std::unique_ptr<juce::XmlElement> getStateAsXml();
    /** The XML element of a "VC2!" chunk, or null when the bytes are no readable chunk. */
    static std::unique_ptr<juce::XmlElement> xmlFromChunk (const void* data, int sizeInBytes);

    // Raw host state: one little-endian float per preset parameter, its normalised value.
    // Any block loads: values beyond the parameters are ignored, missing ones and values that
    // are no number take plain 0.0 limited to each parameter's range, and the others are
    // limited to 0..1; a state written by getRawStateInformation comes back bit for bit.
    void getRawStateInformation (juce::MemoryBlock& destData);
    void setRawStateInformation (const void* data, int sizeInBytes);
    KvPreset rawStateToPreset (const void* data, int sizeInBytes);
    void loadPreset (const KvPreset& preset);
    void loadDefaultFactoryPreset();
    void setDefaultsFromFactoryPreset();

    // Edit interface and gesture groups.
    void setParamEditIFace (ParamEditIFace* iface) { editIFace = iface; }
    ParamEditIFace* getParamEditIFace() const { return editIFace; }

    /** The product's window maker. A product's editor library sits above its processing
        library, so whoever makes the processor for a host (the plug-in target's factory, a test)
        hands it over before the first createEditor. */
    using EditorFactory = juce::AudioProcessorEditor* (*) (KvProcessor& processor);
    void setEditorFactory (EditorFactory f) { editorFactory = f; }
    EditorFactory getEditorFactory() const { return editorFactory; }
    /** The factory's window (null without a factory): what a product's createEditor returns. */
    juce::AudioProcessorEditor* makeProductEditor() { return editorFactory != nullptr ? editorFactory (*this) : nullptr; }
    bool canBeginEdit() const;
    void beginParamEdit();
    void endParamEdit();
    void addGestureParam (int index);
    void beginGestures();
    void endGestures();
    bool isGestureOpen() const { return gestureOpen; }
    bool hasFixedLatency();

    // Preferences (typed, with the defaults and limits of each key).
    int getLogLevelPref();
    void setLogLevelPref (int value);
    int getMeterUpdateMsec();
    void setMeterUpdateMsec (int value);
    bool getDynamicLatencyUpdate();
    void setDynamicLatencyUpdate (bool value);
    int getKnobDragMode();
    void setKnobDragMode (int value);
    int getInterfaceScale();
    void setInterfaceScale (int value);
    bool getOverwritePresets();
    void setOverwritePresets (bool value);
    int getIntPref (const juce::String& key, int defaultValue);
    bool getBoolPref (const juce::String& key, bool defaultValue);
    void setIntPref (const juce::String& key, int value);
    void setBoolPref (const juce::String& key, bool value);
    SpectParams& getSpectParams (SpectParams& out);

    // Accessors.
    const KvProductInfo& getProductInfo() const { return productInfo; }
    KvProcessorConfig* getConfig() const { return config; }
    KvfxC* getEffect() const { return effect; }
    KvPresetChangeMgr* getPresetChangeMgr() const { return presetChangeMgr; }
    KvProcessorChangeBroadcaster& getChangeBroadcaster() { return changeBroadcaster; }
    juce::PropertiesFile* getPrefs() const { return prefs; }
    /** Why the preferences file is neither read nor written (it names a pipe, a device or a
        folder), for the user; empty when it is used. */
    const juce::String& getPrefsProblem() const { return prefsProblem; }
    /** The host parameter at an index, null outside the list. (JUCE's own getParameter(int) is taken.) */
    juce::AudioProcessorParameter* getHostParameter (int index) const;
    int getContextNumInputs() const;
    float getContextSampleRate() const;

    /** Held around each editor-side access to the parameters' descriptors, the context or the
        graph: the container's lock "critSec", which a rebuild of the graph in prepareToPlay
        holds too (hosts may call that on another thread than the one the editor runs on).
        Recursive; holds nothing without a container. Never held while the host is told of a
        change, and never taken on the audio thread. */
    class EffectLock
    {
    public:
        explicit EffectLock (const KvProcessor* processor);
        ~EffectLock();
        EffectLock (const EffectLock&) = delete;
        EffectLock& operator= (const EffectLock&) = delete;

    private:
        KvTimedCritSec* section = nullptr;
    };
    bool isStandalone() const { return wrapperType == wrapperType_Standalone; }
    bool getIsStreaming() const { return isStreaming.load(); }
    const KvfxPlayPosition& getTransport() const { return transport; }
    const juce::Array<juce::AudioProcessorParameter*>& getExtraParams() const { return extraParams; }

protected:
    KvProcessorConfig* config;
    KvfxC* effect = nullptr;
    int32_t numInputPtrs = 0;
    float** inputPtrs = nullptr;
    int32_t numOutputPtrs = 0;
    float** outputPtrs = nullptr;
    float* zeroBuffer = nullptr;
    int32_t zeroBufferLength = 0;
    bool channelWarningLogged = false;
    juce::PropertiesFile* prefs = nullptr;
    juce::String prefsProblem;
    juce::InterProcessLock* prefsLock = nullptr;
    KvBypassParameter* bypassParam = nullptr;
    KvProcessorChangeBroadcaster changeBroadcaster;
    KvLogHandle* logger = nullptr;
    KvPresetChangeMgr* presetChangeMgr = nullptr;
    ParamEditIFace* editIFace = nullptr;
    EditorFactory editorFactory = nullptr;
    juce::Array<int> gestureParams;
    bool gestureOpen = false;
    int32_t numEffectParams = 0;
    KvfxPlayPosition transport;
    std::atomic<bool> isStreaming { false };
    bool monoToStereo = false;
    bool isLoadingState = false;
    juce::Array<juce::AudioProcessorParameter*> extraParams;
    const KvProductInfo& productInfo;

    void allocChannelPointers (const KvfxContext* ctx);
    void ensureZeroBuffer (int numSamples);
    KvParameter* getKvParameter (int index) const;

private:
    void endHostTransport();
    /** Takes in the host's writes that reached the VST3 edit controller but not the processor. */
    void takeHostWritesFromController();
    /** Publishes every descriptor's value to the host parameters once a rebuild is complete. */
    void publishParamValues();
    bool monoToStereoGranted (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out) const;

    juce::CriticalSection hostControllerLock;
    Steinberg::Vst::IEditController* hostController = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvProcessor)
};

/** The framework's choice lists for the preferences dialog. */
juce::Array<juce::var> makeMeterUpdateMsecValues();
juce::StringArray makeMeterUpdateMsecNames();
juce::Array<juce::var> makeLogLevelValues();
juce::StringArray makeLogLevelNames();
juce::Array<juce::var> makeKnobDragModeValues();
juce::StringArray makeKnobDragModeNames();
