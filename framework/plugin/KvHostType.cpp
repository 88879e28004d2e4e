#include "KvHostType.h"

bool KvHostType::isInAAXAudioSuite (juce::AudioProcessor& processor)
{
    // The instance's own wrapper type, not JUCE's global one: a wrapper writes that again for
    // every instance the host makes, also while another instance's audio thread asks here.
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_AAX)
        return false;
    const auto& askWrapper = juce::PluginHostType::jucePlugInIsRunningInAudioSuiteFn;
    return askWrapper != nullptr && askWrapper (processor);
}

bool KvHostType::isProTools()
{
    if (juce::PluginHostType().isProTools())
        return true;
    const juce::String name = juce::File (juce::PluginHostType::getHostPath()).getFileName();
    return name.containsIgnoreCase ("ProTools") || name.containsIgnoreCase ("Pro Tools");
}
