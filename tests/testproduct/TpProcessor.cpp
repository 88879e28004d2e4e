/*
 * Ties the test product together for the host: the factory presets, the product record, the choice
 * of effect container and editor, and the bus layouts it accepts. The processor's default
 * constructor passes a new configuration and the record to the second constructor, and that
 * configuration's createEffect supplies the container.
 */
#include "TpProcessor.h"

#include "TpEditor.h"
#include "TpfxC.h"

namespace
{
// Preset 0 gives the defaults; preset 1 exists so tests can start from another preset; the
// editor's preset list shows all three.
const std::vector<KvPresetData> factoryPresets {
    { "Default", { 0.0f, 0.0f, 20000.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1000.0f, 1.0f, 0.0f }, {}, {}, "" },
    { "Quiet", { 0.0f, -12.0f, 20000.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1000.0f, 1.0f, 0.0f }, {}, {}, "" },
    { "Presence", { 0.0f, 0.0f, 20000.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 3000.0f, 1.0f, 4.0f }, {}, {}, "A gentle lift at 3 kHz." },
};
} // namespace

// TpfxC::numParams is 11, the number of values in each preset above; they stand in ParamIndex
// order, so "Quiet" sets -12 as output gain.
const KvProductInfo TpProcessor::productInfo { "Kv Test", &factoryPresets, TpfxC::numParams, 0, 1, 701, nullptr, 0 };

TpProcessorConfig::TpProcessorConfig() : KvProcessorConfigT<TpPresetChangeMgr> (TpProcessor::productInfo.productName)
{
}

KvfxC* TpProcessorConfig::createEffect()
{
    return new TpfxC();
}

TpProcessor::TpProcessor() : TpProcessor (new TpProcessorConfig(), productInfo)
{
}

TpProcessor::TpProcessor (KvProcessorConfig* c, const KvProductInfo& info)
    : KvProcessor (busesWithSideChain(), c, info)
{
}

bool TpProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    // A host may offer no second input bus; the empty set then counts as disabled and passes.
    const auto sc = layouts.inputBuses.size() > 1 ? layouts.getChannelSet (true, 1) : juce::AudioChannelSet();
    const bool scOk = sc.isDisabled() || sc == juce::AudioChannelSet::mono() || sc == juce::AudioChannelSet::stereo();
    // Stereo in and out with a mono key is accepted, mono in with stereo out is not.
    return (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo()) && in == out && scOk;
}

juce::AudioProcessorEditor* TpProcessor::createEditor()
{
    return new TpEditor (*this);
}

void TpProcessor::onEffectCreated()
{
    // With no editor open the cast yields null and the analysers stay as they are.
    if (auto* editor = dynamic_cast<TpEditor*> (getActiveEditor()))
        editor->getEqSection().enableAnalysers (true);
}
