#include "KvHostType.h"

bool KvHostType::isInAAXAudioSuite (juce::AudioProcessor& processor)
{
    if (juce::PluginHostType::getPluginLoadedAs() != juce::AudioProcessor::wrapperType_AAX)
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
