#include "KvModuleEditor.h"

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace
{
/** The head of JUCE 7.0.5's VST3 client object that owns the processor: its vtable pointer, the
    VST3 parameter ids (a juce::Array), the cached parameter values (three std::vectors), two
    parameter ids, a flag, the reference count, then the owned processor. */
struct JuceProcessorHead
{
    void* vtable;
    void* paramIdData;
    int paramIdsAllocated, paramIdsUsed;
    void* cachedValues[9];
    uint32_t bypassParamID;
    uint32_t programParamID;
    bool bypassIsRegularParameter;
    std::atomic<int> refCount;
    juce::AudioProcessor* processor;
};
static_assert (offsetof (JuceProcessorHead, processor) == 112, "layout of JUCE 7.0.5's client object");

/** JUCE's id of the program parameter ('prst'), which the client object holds. */
constexpr uint32_t programParamId = 0x70727374;

constexpr uint32_t fourCC (const char* s)
{
    return ((uint32_t) (uint8_t) s[0] << 24) | ((uint32_t) (uint8_t) s[1] << 16) | ((uint32_t) (uint8_t) s[2] << 8)
           | (uint32_t) (uint8_t) s[3];
}

const char* const pluginCodes[] = { "KTST", "KOV7", "KSV7", "KQX7", "KHK7", "KLM7" };
} // namespace

juce::AudioProcessor* getModuleProcessor (juce::AudioPluginInstance& instance)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::FUnknown* component = nullptr;
    } visitor;
    instance.getExtensions (visitor);
    Steinberg::FUnknown* component = visitor.component;
    if (component == nullptr)
        return nullptr;
    for (const char* code : pluginCodes)
    {
        const Steinberg::FUID iid (0x0101ABAB, 0xABCDEF01, fourCC ("Kvrn"), fourCC (code));
        void* object = nullptr;
        if (component->queryInterface (iid.toTUID(), &object) == Steinberg::kResultOk && object != nullptr)
        {
            auto* head = static_cast<JuceProcessorHead*> (object);
            // Refuse an object that does not look like the head above (another JUCE version).
            juce::AudioProcessor* processor = head->programParamID == programParamId && head->refCount.load() > 0
                                                  ? head->processor
                                                  : nullptr;
            static_cast<Steinberg::FUnknown*> (object)->release();
            return processor;
        }
    }
    return nullptr;
}

juce::AudioProcessorEditor* getModuleEditor (juce::AudioPluginInstance& instance)
{
    auto* processor = getModuleProcessor (instance);
    return processor != nullptr ? processor->getActiveEditor() : nullptr;
}

juce::Image snapshotModuleEditor (juce::AudioPluginInstance& instance, float scale)
{
    auto* editor = getModuleEditor (instance);
    if (editor == nullptr)
        return {};
    return editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
}
