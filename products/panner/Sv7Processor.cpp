/*
 * Joins the plug-in host and the editor to the panner engine. Position changes arrive either
 * through a parameter object or through setParamValue, and both meet in onPositionWritten, which
 * notifies the engine. The HRTF name lives in a shared string that is swapped atomically: a change
 * is sent to the running engine, and onEffectCreated hands the stored name to a new one. View
 * settings are exchanged as text by key, and the converter's location and page come from the
 * preferences with built-in fallbacks.
 */
#include "Sv7Processor.h"

#include "FxUIParam.h"
#include "KvLog.h"
#include "KvParameter.h"
#include "KvPresetMgr.h"
#include "KvProductIdentity.h"
#include "Sv7FactoryPresets.h"
#include "Sv7ParamTable.h"
#include "Sv7PresetConverter.h"

#include <cstdlib>

namespace
{
const char* const tag = "Sv7Processor";
const char* const sv7ProductName = "Selvane 7";
const char* const hrirKey = "HRIR";

bool isPosition (int index)
{
    return index == Sv7Params::x || index == Sv7Params::y || index == Sv7Params::z;
}

/** A host or editor write of "X", "Y" or "Z" (any thread). */
class PositionParameter : public KvParameter
{
public:
    using KvParameter::KvParameter;

    void setValue (float newValue) override
    {
        // The base write comes first, so the engine is notified after it and not before. If the
        // processor is null or of another type, the cast gives null and just the base write
        // happens.
        KvParameter::setValue (newValue);
        if (auto* p = dynamic_cast<Sv7Processor*> (processor))
            p->onPositionWritten (paramIndex);
    }
};
} // namespace

// Takes the address of the preset bank, so the bank need not be constructed before this object.
// The converter is passed as a function for the base class to call on presets.
const KvProductInfo Sv7Processor::productInfo { sv7ProductName, &Sv7FactoryPresets::mainPresets, Sv7Params::numParams,
                                                Sv7Params::bypass, 1, 708, convertSv7Preset, 0 };

Sv7ProcessorConfig::Sv7ProcessorConfig() : KvProcessorConfigT<Sv7PresetChangeMgr> (sv7ProductName)
{
}

KvfxC* Sv7ProcessorConfig::createEffect()
{
    return new KvDPanC();
}

Sv7Processor::Sv7Processor() : Sv7Processor (new Sv7ProcessorConfig(), productInfo)
{
}

// The name starts as an empty string, not as null, so getHrtfPath has something to return from
// construction until the destructor.
Sv7Processor::Sv7Processor (KvProcessorConfig* c, const KvProductInfo& info)
    : KvProcessor (getBusesProperties(), c, info), hrtfPath (std::make_shared<const std::string>())
{
}

Sv7Processor::~Sv7Processor()
{
    // From here on getHrtfPath returns null, which is why its users test for it. A reader that
    // already holds the old pointer keeps that string alive.
    std::atomic_store (&hrtfPath, std::shared_ptr<const std::string>());
}

juce::AudioProcessor::BusesProperties Sv7Processor::getBusesProperties()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

bool Sv7Processor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const juce::AudioChannelSet in = layouts.getMainInputChannelSet();
    const juce::AudioChannelSet out = layouts.getMainOutputChannelSet();
    // Input may be mono or stereo, but output must be stereo. Only accepted layouts are logged.
    const bool ok = (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo())
                    && out == juce::AudioChannelSet::stereo();
    if (ok && logGetLevel() > 2)
        logInfo (tag, "isBusesLayoutSupported: numIn %d (%s) numOut %d (%s), returning %d", in.size(),
                 in.getDescription().toRawUTF8(), out.size(), out.getDescription().toRawUTF8(), 1);
    return ok;
}

void Sv7Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // An offline render has no deadline, so it may wait, up to a limit, for a set still loading;
    // otherwise the first blocks could be rendered without it. In real time such a wait would
    // stall the audio callback, so it is skipped.
    if (isNonRealtime())
        if (KvDPanC* c = getContainer())
            c->waitForHrtfLoad (offlineHrtfWaitMs);
    KvProcessor::processBlock (buffer, midi);
}

void Sv7Processor::createParameters()
{
    numEffectParams = getNumEffectParams();
    // JUCE numbers parameters in the order they are added, so this loop must follow the host
    // index. X, Y and Z get the subclass because a host writes straight to the parameter object
    // and does not pass through setParamValue.
    for (int i = 0; i < numEffectParams; ++i)
    {
        FxUIParam* d = getEffectParam (i);
        if (isPosition (i))
            addParameter (new PositionParameter (i, d, this, d->getVersionHint()));
        else
            addParameter (new KvParameter (i, d, this, d->getVersionHint()));
    }
    // Added last, so that extra parameters do not shift the effect's own indices.
    addExtraParameters();
}

void Sv7Processor::setParamValue (int index, float plain)
{
    KvProcessor::setParamValue (index, plain);
    // Called for any index; onPositionWritten returns at once unless it is X, Y or Z.
    onPositionWritten (index);
}

void Sv7Processor::onPositionWritten (int index)
{
    if (! isPosition (index))
        return;
    // There may be no engine yet, in which case there is nobody to notify.
    if (KvDPanC* c = getContainer())
        c->onPositionWritten();
}

void Sv7Processor::prepareContext (KvfxContext* ctx)
{
    // The context keeps a plain pointer to this processor, so the processor must outlive its use.
    // Contexts of another type are left untouched.
    if (auto* panCtx = dynamic_cast<KvDPanContext*> (ctx))
        panCtx->helper = this;
}

void Sv7Processor::onEffectCreated()
{
    // A re-created engine starts from its built-in set; the state restore that follows passes
    // the unchanged name, which sends nothing, so the name goes to the new engine here.
    const std::shared_ptr<const std::string> path = getHrtfPath();
    // With an empty name nothing is sent and the engine stays on its built-in set. The local
    // shared pointer keeps the text alive during the call, even if another thread swaps the name.
    if (KvDPanC* c = getContainer(); c != nullptr && path != nullptr && ! path->empty())
        c->setPendingHrtfPath (path->c_str());
}

void Sv7Processor::getHrtfFolders (std::vector<std::string>& out)
{
    out.clear();
    for (const juce::File& folder : getHrtfFolderFiles())
        out.push_back (folder.getFullPathName().toStdString());
}

juce::Array<juce::File> Sv7Processor::getHrtfFolderFiles()
{
    // The common folder comes before the user's own, and getHrtfFolders passes the list on in this
    // order.
    return { getCommonProductFolder (sv7ProductName).getChildFile ("SelvaneHRTFs"),
             getUserAppDataFile ("SelvaneHRTFs", kvMakerFolderName) };
}

//==============================================================================
std::shared_ptr<const std::string> Sv7Processor::getHrtfPath() const
{
    // Returns a snapshot: a later setHrtfPath installs a new string and does not alter the one the
    // caller holds.
    return std::atomic_load (&hrtfPath);
}

void Sv7Processor::setHrtfPath (const juce::String& path, bool notify)
{
    const std::string text = path.toStdString();
    const std::shared_ptr<const std::string> current = getHrtfPath();
    if (current != nullptr && *current == text)
        return;
    // Stored before the engine is told, so an engine created after this point finds the new name
    // in onEffectCreated.
    std::atomic_store (&hrtfPath, std::make_shared<const std::string> (text));
    if (logGetLevel() > 2)
        logInfo (tag, "Setting HRTF path to %s", text.c_str());
    // The member is read once, so the test and the call use the same pointer. The cast is needed
    // because the command takes a non-const argument; the text it points to is local and ends with
    // this method.
    if (KvfxC* c = effect)
        c->command (KvDPanC::commandHrtfPath, const_cast<char*> (text.c_str()));
    if (notify)
        updateHostDisplay();
}

juce::String Sv7Processor::getInfoValue (const juce::String& key)
{
    // HRIR is the one key known here; another key reads as empty and is ignored by setInfoValue.
    if (! key.equalsIgnoreCase (hrirKey))
        return {};
    const std::shared_ptr<const std::string> path = getHrtfPath();
    return path != nullptr ? juce::String::fromUTF8 (path->c_str()) : juce::String();
}

void Sv7Processor::setInfoValue (const juce::String& key, const juce::String& value, bool notify)
{
    if (key.equalsIgnoreCase (hrirKey))
        setHrtfPath (value, notify);
}

//==============================================================================
juce::AudioProcessorEditor* Sv7Processor::createEditor()
{
    if (logGetLevel() > 2)
        logInfo (tag, "creating editor");
    auto* editor = makeProductEditor();
    if (logGetLevel() > 2)
        logInfo (tag, "done creating editor");
    return editor;
}

juce::File Sv7Processor::getDefaultConverterFile()
{
    return getCommonAppDataFolder()
        .getChildFile (kvMakerFolderName)
        .getChildFile ("Corvelin")
        .getChildFile ("corvelin");
}

juce::File Sv7Processor::getConverterFile()
{
    const juce::String path = prefs != nullptr ? prefs->getValue ("CorvelinPath") : juce::String();
    // juce::File expects an absolute path, so an empty or relative preference falls back to the
    // default location, as do missing preferences.
    if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
        return juce::File (path);
    return getDefaultConverterFile();
}

void Sv7Processor::setConverterPath (const juce::String& path)
{
    if (prefs != nullptr)
        prefs->setValue ("CorvelinPath", path);
}

juce::String Sv7Processor::getConverterPage()
{
    const juce::String page = prefs != nullptr ? prefs->getValue ("CorvelinPage") : juce::String();
    // A stored page is used only if it starts with the https scheme, in either letter case;
    // otherwise the built-in address is returned.
    return page.startsWithIgnoreCase ("https://") ? page : juce::String ("https://korvane.example/downloads/corvelin");
}

//==============================================================================
void Sv7Processor::setViewTab (int v)
{
    // The tab number is stored as given, then offered to setSeqView as well. Tab 1 therefore also
    // becomes the sequencer view, while tab 4 leaves that view as it was.
    setIntPref ("viewTab", v);
    setSeqView (v);
}

void Sv7Processor::setSeqView (int v)
{
    // The unsigned cast makes a negative number very large, so one comparison keeps out both -1
    // and 3.
    if ((unsigned int) v <= 2u)
        setIntPref ("seqView", v);
}

void Sv7Processor::setIsMetric (bool m)
{
    // The preference is written even when no engine exists to be told.
    setBoolPref ("isMetric", m);
    if (KvDPanC* c = getContainer())
        c->setMetric (m);
}

juce::StringArray Sv7Processor::getViewStateKeys()
{
    // These are the keys that getViewStateValue and setViewStateValue understand; a new key has to
    // be added in all three places.
    return { "viewTab", "seqView", "isPolar", "showSeq", "panZoom", "selectedSlot" };
}

juce::String Sv7Processor::getViewStateValue (const juce::String& key)
{
    if (key == "viewTab")
        return juce::String (getViewTab());
    if (key == "seqView")
        return juce::String (getSeqView());
    if (key == "panZoom")
        return juce::String (getPanZoom());
    if (key == "isPolar")
        return getIsPolar() ? "1" : "0";
    if (key == "showSeq")
        return getShowSeq() ? "1" : "0";
    // Without a selection object the text is empty, which setViewStateValue in turn ignores.
    if (key == "selectedSlot")
        return slotSelection != nullptr ? juce::String (slotSelection->getSelectedSlot()) : juce::String();
    return {};
}

bool Sv7Processor::setViewStateValue (const juce::String& key, const juce::String& text)
{
    // Text that is not a number reads as 0. The unsigned form is used just for comparing; the
    // setters get the value cast back to int.
    const unsigned int value = (unsigned int) std::atoi (text.toRawUTF8());
    if (key == "viewTab")
    {
        // The old value has to be read before the setter runs, since the result tells whether the
        // request differs from it.
        const unsigned int previous = (unsigned int) getViewTab();
        setViewTab ((int) value);
        return value != previous;
    }
    if (key == "seqView")
    {
        const unsigned int previous = (unsigned int) getSeqView();
        setSeqView ((int) value);
        return value != previous;
    }
    if (key == "isPolar" || key == "showSeq")
    {
        const bool isPolarKey = key == "isPolar";
        const unsigned int previous = (isPolarKey ? getIsPolar() : getShowSeq()) ? 1u : 0u;
        if (isPolarKey)
            setIsPolar (value != 0);
        else
            setShowSeq (value != 0);
        return value != previous;
    }
    if (key == "panZoom")
    {
        const unsigned int previous = (unsigned int) getPanZoom();
        setPanZoom ((int) value);
        return value != previous;
    }
    // Empty text is turned away here because it would otherwise parse as 0 and select the first
    // slot.
    if (key == "selectedSlot" && slotSelection != nullptr && text.isNotEmpty())
    {
        // -1 (none) or a slot 0..7; anything else is no slot.
        int slot = text.getIntValue();
        if (slot < -1 || slot > 7)
            slot = -1;
        const int previous = slotSelection->getSelectedSlot();
        slotSelection->setSelectedSlot (slot, false);
        return slot != previous;
    }
    return false;
}

//==============================================================================
juce::StringArray Sv7Processor::getLegacyPresetFiles()
{
    juce::StringArray files;
    // Candidates are tried in this order, and those that exist as files are returned by full path,
    // so the list may be empty. The name test skips a candidate that has no path at all.
    const juce::File candidates[] = {
        KvPresetMgr::getLegacyPresetFile ("Selvane 5"),
        KvPresetMgr::getUserPresetFile ("Selvane 6", false),
    };
    for (const juce::File& f : candidates)
        if (f.getFullPathName().isNotEmpty() && f.existsAsFile())
            files.add (f.getFullPathName());
    return files;
}
