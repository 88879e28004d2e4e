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
    return started && (index == LmParams::integratedLoudness || index == LmParams::overflow);
}

void LmProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    getRawStateInformation (destData);
}

void LmProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const int needed = getNumPresetParams();
    const int count = data != nullptr && sizeInBytes > 0 ? sizeInBytes / 4 : 0;
    // Every value a host got from this product is a normalised one, 0..1: anything else
    // (a NaN, garbage) marks the block as damaged.
    bool normalised = true;
    for (int i = 0; i < count && normalised; ++i)
    {
        uint32_t le;
        std::memcpy (&le, static_cast<const char*> (data) + 4 * i, 4);
        const uint32_t bits = juce::ByteOrder::swapIfBigEndian (le);
        float v;
        std::memcpy (&v, &bits, 4);
        normalised = v >= 0.0f && v <= 1.0f;
    }
    if (count < needed || ! normalised)
    {
        if (logGetLevel() > 1)
            logError (tag, "setStateInformation: refusing a damaged state of %d bytes (%d params expected)", sizeInBytes,
                      needed);
        return;
    }
    setRawStateInformation (data, sizeInBytes);
}

juce::StringArray LmProcessor::getLegacyPresetFiles()
{
    juce::StringArray files;
    const juce::File candidates[] = {
        KvPresetMgr::getLegacyPresetFile ("Lumeric 5"),
        KvPresetMgr::getUserPresetFile ("Lumeric 6", false),
    };
    for (const juce::File& f : candidates)
        if (f.getFullPathName().isNotEmpty() && f.exists() && ! f.isDirectory())
            files.add (f.getFullPathName());
    return files;
}

KvPreset LmProcessor::convertPreset (const KvPreset& preset)
{
    return convertLimiterPreset (preset);
}

double LmProcessor::getDoublePref (const juce::String& key, double defaultValue)
{
    return prefs != nullptr ? prefs->getDoubleValue (key, defaultValue) : defaultValue;
}

void LmProcessor::setDoublePref (const juce::String& key, double value)
{
    if (prefs != nullptr)
        prefs->setValue (key, value);
}
