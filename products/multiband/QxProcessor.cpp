/*
 * Connects the multiband effect to the plug-in framework and the host. The configuration creates a
 * KvQxdC, and getContainer recovers it from the framework's effect pointer. Spectrum settings
 * reach it in two ways: the setters pass a change straight to the live effect, and onEffectCreated
 * pushes the current ones into a new effect. Without such an effect the setters skip the
 * hand-over.
 */
#include "QxProcessor.h"

#include "KvLog.h"
#include "KvPresetMgr.h"
#include "KvQxdC.h"
#include "QxFactoryPresets.h"
#include "QxParamTable.h"
#include "QxPresetConverter.h"
#include "SpectParams.h"

namespace
{
const char* const tag = "QxProcessor";
const char* const qxProductName = "Quorvex 7";
} // namespace

// The name and 707 are also what convertQxLegacyPreset stamps on its results, and convertQxPreset
// passes records of this name through unchanged, so they have to change together.
const KvProductInfo QxProcessor::productInfo { qxProductName, &QxFactoryPresets::presets, QxParams::numParams,
                                               QxParams::bypass, 1, 707, convertQxPreset, 0 };

QxProcessorConfig::QxProcessorConfig() : KvProcessorConfigT<QxPresetChangeMgr> (qxProductName)
{
}

KvfxC* QxProcessorConfig::createEffect()
{
    return new KvQxdC();
}

QxProcessor::QxProcessor() : QxProcessor (new QxProcessorConfig(), productInfo)
{
}

QxProcessor::QxProcessor (KvProcessorConfig* c, const KvProductInfo& info) : KvProcessor (busesWithSideChain(), c, info)
{
}

QxProcessor::~QxProcessor() = default;

juce::AudioProcessorEditor* QxProcessor::createEditor()
{
    return makeProductEditor();
}

KvQxdC* QxProcessor::getContainer() const
{
    // Null when there is no effect or when a substituted configuration made another kind, so
    // callers test the result.
    return dynamic_cast<KvQxdC*> (effect);
}

bool QxProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const juce::AudioChannelSet in = layouts.getMainInputChannelSet();
    const juce::AudioChannelSet out = layouts.getMainOutputChannelSet();
    // A layout may come without the second input bus; the side chain then counts as 0 channels.
    const juce::AudioChannelSet sc = layouts.inputBuses.size() > 1 ? layouts.getChannelSet (true, 1) : juce::AudioChannelSet();
    const int numIn = in.size(), numOut = out.size(), numSc = sc.size();
    bool ok = (numIn == 1 || numIn == 2) && (numOut == 1 || numOut == 2) && numIn == numOut && numSc <= 2;
    // Mono to stereo fails the equal-count test above and depends on the live effect; while none
    // exists it is refused.
    if (! ok && numIn == 1 && numOut == 2)
        ok = effect != nullptr && effect->supportsMonoToStereo (isStandalone());
    if (ok && logGetLevel() > 2)
        logInfo (tag, "isBusesLayoutSupported: numIn %d (%s) numSc %d (%s) numOut %d (%s), returning %d", numIn,
                 in.getDescription().toRawUTF8(), numSc, sc.getDescription().toRawUTF8(), numOut,
                 out.getDescription().toRawUTF8(), 1);
    return ok;
}

void QxProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    getRawStateInformation (destData);
}

void QxProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    setRawStateInformation (data, sizeInBytes);
}

void QxProcessor::onEffectCreated()
{
    KvQxdC* c = getContainer();
    if (c == nullptr)
        return;
    SpectParams settings;
    getSpectParams (settings);
    c->setSpectParams (settings);
    c->setSpectEnable (getSpectEnable());
    c->setSpectTap (spectTap.load());
}

void QxProcessor::setSpectTapChoice (int tap)
{
    // Stored before the hand-over, so a choice made while no effect exists is applied later by
    // onEffectCreated.
    spectTap.store (tap);
    if (KvQxdC* c = getContainer())
        c->setSpectTap (tap);
}

void QxProcessor::setSpectParams (const SpectParams& settings)
{
    // Nothing is stored here: a later effect gets its settings from getSpectParams.
    if (KvQxdC* c = getContainer())
        c->setSpectParams (settings);
}

juce::StringArray QxProcessor::getLegacyPresetFiles()
{
    juce::StringArray files;
    const juce::File candidates[] = {
        KvPresetMgr::getLegacyPresetFile ("Quorvex 5"),
        KvPresetMgr::getUserPresetFile ("Quorvex 6", false),
    };
    // Only existing plain files are listed, version 5 before version 6; the list may be empty.
    for (const juce::File& f : candidates)
        if (f.getFullPathName().isNotEmpty() && f.exists() && ! f.isDirectory())
            files.add (f.getFullPathName());
    return files;
}

float QxProcessor::getLearnBias()
{
    return prefs != nullptr ? (float) prefs->getDoubleValue ("LearnBias", 0.0) : 0.0f;
}

void QxProcessor::setLearnBias (float v)
{
    if (prefs != nullptr)
        prefs->setValue ("LearnBias", (double) v);
}

juce::Array<int> QxProcessor::getGainRangeValues()
{
    return { 6, 12, 18, 24 };
}

juce::StringArray QxProcessor::getGainRangeChoices()
{
    juce::StringArray choices;
    // Built from getGainRangeValues so that both lists share their order: index 2 is 18 and "18
    // dB".
    for (int v : getGainRangeValues())
        choices.add (juce::String::formatted ("%d dB", v));
    return choices;
}
