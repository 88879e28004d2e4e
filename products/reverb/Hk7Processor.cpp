/*
 * Connects the reverb to the framework: productInfo and Hk7ProcessorConfig describe the product
 * and supply its effect, and the overridden hooks answer questions about bus layouts, presets and
 * old files. Preset conversion ends in Hk7PresetConverter, reached both through productInfo and
 * through convertPreset. A processor needs init() after construction, which create() takes care
 * of.
 */
#include "Hk7Processor.h"

#include "Hk7FactoryPresets.h"
#include "Hk7PresetConverter.h"
#include "HkParamTable.h"
#include "KvHKC.h"
#include "KvLog.h"
#include "KvPresetMgr.h"

namespace
{
const char* const tag = "Hk7Processor";
const char* const hk7ProductName = "Halvesk 7";
} // namespace

// Only the address of the preset list is stored, so this record doesn't depend on the list having
// been constructed first during static initialisation.
const KvProductInfo Hk7Processor::productInfo { hk7ProductName,
                                                &Hk7FactoryPresets::presets,
                                                HkParams::numParams,
                                                HkParams::bypass,
                                                1,
                                                Hk7PresetConverter::currentVersion,
                                                Hk7PresetConverter::convertLegacyPreset,
                                                Hk7FactoryPresets::defaultPreset };

Hk7ProcessorConfig::Hk7ProcessorConfig() : KvProcessorConfigT<Hk7PresetChangeMgr> (hk7ProductName)
{
}

KvfxC* Hk7ProcessorConfig::createEffect()
{
    return new KvHKC();
}

Hk7Processor::Hk7Processor() : Hk7Processor (new Hk7ProcessorConfig(), productInfo)
{
}

Hk7Processor::Hk7Processor (KvProcessorConfig* c, const KvProductInfo& info)
    : KvProcessor (busesWithoutSideChain(), c, info)
{
}

// init() is called on the finished object, so virtual hooks reached from it resolve to the
// overrides here; called from a base constructor they would not. Code that constructs a processor
// directly has to call init() itself.
Hk7Processor* Hk7Processor::create()
{
    auto* processor = new Hk7Processor();
    processor->init();
    return processor;
}

juce::AudioProcessorEditor* Hk7Processor::createEditor()
{
    if (logGetLevel() > 2)
        logInfo (tag, "creating editor");
    auto* editor = makeProductEditor();
    if (logGetLevel() > 2)
        logInfo (tag, "done creating editor");
    return editor;
}

// Mono to mono is refused because the output has to be stereo, and a second input bus is refused
// because the reverb takes no side chain. The log line is reached only for accepted layouts, hence
// its constant 1.
bool Hk7Processor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const juce::AudioChannelSet in = layouts.getMainInputChannelSet();
    const juce::AudioChannelSet out = layouts.getMainOutputChannelSet();
    const bool ok = (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo())
                    && out == juce::AudioChannelSet::stereo() && layouts.inputBuses.size() <= 1;
    if (ok && logGetLevel() > 2)
        logInfo (tag, "isBusesLayoutSupported: numIn %d (%s) numOut %d (%s), returning %d", in.size(),
                 in.getDescription().toRawUTF8(), out.size(), out.getDescription().toRawUTF8(), 1);
    return ok;
}

void Hk7Processor::initContextFromLayout (const BusesLayout& layout, KvfxContext* ctx)
{
    // The graph itself turns a mono input into stereo: the context keeps both counts.
    const juce::AudioChannelSet in = layout.getMainInputChannelSet();
    const juce::AudioChannelSet out = layout.getMainOutputChannelSet();
    monoToStereo = false;
    // A mono layout gives numIn 1 and numOut 2. monoToStereo stays false for it as well, since the
    // widening is left to the graph.
    ctx->numIn = in.size();
    ctx->numSc = 0;
    ctx->numOut = out.size();
    if (logGetLevel() > 2)
        logInfo (tag, "initContextFromLayout: numIn %d (%s) numOut %d (%s)", in.size(), in.getDescription().toRawUTF8(),
                 out.size(), out.getDescription().toRawUTF8());
}

// With the mix lock on, loading a preset leaves wet mix, output gain and width alone. The
// preference is read only for these three indices.
bool Hk7Processor::isParamExcludedFromPreset (int index)
{
    if (index != HkParams::wetMix && index != HkParams::outputGain && index != HkParams::width)
        return false;
    return getLockMix();
}

// Lists the files in a fixed order, "Halvesk 5" before "Halvesk 6". An empty path, a missing file
// or a directory is left out, so the list may be empty.
juce::StringArray Hk7Processor::getLegacyPresetFiles()
{
    juce::StringArray files;
    const juce::File candidates[] = {
        KvPresetMgr::getLegacyPresetFile ("Halvesk 5"),
        KvPresetMgr::getUserPresetFile ("Halvesk 6", false),
    };
    for (const juce::File& f : candidates)
        if (f.getFullPathName().isNotEmpty() && f.exists() && ! f.isDirectory())
            files.add (f.getFullPathName());
    return files;
}

KvPreset Hk7Processor::convertPreset (const KvPreset& preset)
{
    return Hk7PresetConverter::convertLegacyPreset (preset);
}
