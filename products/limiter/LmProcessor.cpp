/*
 * Ties the limiter to the plug-in framework: a configuration object creates the effect, and a
 * static record supplies the parameter count, bypass index and preset conversion. State calls pass
 * straight to the framework's raw form. Preset exclusion depends on the started flag, which
 * onInitDone sets.
 */
#include "LmProcessor.h"

#include "KvLmC.h"
#include "KvLog.h"
#include "KvPresetMgr.h"
#include "LmFactoryPresets.h"
#include "LmParams.h"

#include <cmath>
#include <cstring>

namespace
{
const char* const tag = "LmProcessor";
} // namespace

const KvProductInfo LmProcessor::productInfo { LmPresets::productName, &LmPresets::factoryPresets,
                                               LmParams::numParams,      LmParams::bypass,
                                               1,                        LmPresets::productVersion,
                                               convertLimiterPreset,     0 };

LmProcessorConfig::LmProcessorConfig() : KvProcessorConfigT<LmPresetChangeMgr> (LmPresets::productName)
{
}

KvfxC* LmProcessorConfig::createEffect()
{
    return new KvLmC();
}

LmProcessor::LmProcessor() : LmProcessor (new LmProcessorConfig(), productInfo)
{
}

LmProcessor::LmProcessor (KvProcessorConfig* c, const KvProductInfo& info)
    : KvProcessor (busesWithoutSideChain(), c, info)
{
}

LmProcessor::~LmProcessor()
{
    if (logGetLevel() > 2)
        logInfo (tag, "~LmProcessor");
}

juce::AudioProcessorEditor* LmProcessor::createEditor()
{
    if (logGetLevel() > 2)
        logInfo (tag, "createEditor");
    return makeProductEditor();
}

bool LmProcessor::isParamExcludedFromPreset (int index)
{
    // Until started is set this returns false for every index; afterwards 17 and 18 are excluded,
    // while 16 (upsampleFactor) still belongs to presets.
    return started && (index == LmParams::integratedLoudness || index == LmParams::overflow);
}

void LmProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    getRawStateInformation (destData);
}

void LmProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    setRawStateInformation (data, sizeInBytes);
}

juce::StringArray LmProcessor::getLegacyPresetFiles()
{
    juce::StringArray files;
    const juce::File candidates[] = {
        KvPresetMgr::getLegacyPresetFile ("Lumeric 5"),
        KvPresetMgr::getUserPresetFile ("Lumeric 6", false),
    };
    // An empty path, a missing file or a directory is skipped, so the list may be empty; survivors
    // keep the candidates' order.
    for (const juce::File& f : candidates)
        if (f.getFullPathName().isNotEmpty() && f.exists() && ! f.isDirectory())
            files.add (f.getFullPathName());
    return files;
}

KvPreset LmProcessor::convertPreset (const KvPreset& preset)
{
    // The same function is in productInfo, so both routes convert alike.
    return convertLimiterPreset (preset);
}

double LmProcessor::getDoublePref (const juce::String& key, double defaultValue)
{
    // Without a preferences store the caller's default comes back, e.g. 0.05 from getILMargin.
    return prefs != nullptr ? prefs->getDoubleValue (key, defaultValue) : defaultValue;
}

void LmProcessor::setDoublePref (const juce::String& key, double value)
{
    // Without a store the value is dropped, and later reads still give the default.
    if (prefs != nullptr)
        prefs->setValue (key, value);
}
