/*
 * Builds the line that names product, version and plug-in format, taking the format from the
 * wrapper type JUCE recorded in the processor.
 */
#include "KvProductDescription.h"

#include <cstdio>

#include "KvHostType.h"
#include "KvProcessor.h"

juce::String getWrapperFormatName (const KvProcessor& processor)
{
    switch (processor.wrapperType)
    {
        case juce::AudioProcessor::wrapperType_VST:
            return "VST";
        case juce::AudioProcessor::wrapperType_VST3:
            return "VST3";
        case juce::AudioProcessor::wrapperType_AudioUnit:
            return "AU";
        case juce::AudioProcessor::wrapperType_AAX:
            // The host query takes a non-const processor, hence the cast.
            return KvHostType::isInAAXAudioSuite (const_cast<KvProcessor&> (processor)) ? "AAX AS" : "AAX";
        case juce::AudioProcessor::wrapperType_Standalone:
            return "Standalone";
        default:
            return "unknown";
    }
}

juce::String getProductDescription (const KvProcessor& processor)
{
    const KvProductInfo& info = processor.getProductInfo();
    char text[128];
    // A productVersion of 710 prints as v7.10. Text beyond 127 bytes is cut off, and the temporary
    // format string lives until the call returns.
    std::snprintf (text, sizeof (text), "%s v%.02f %s %s %s", info.productName,
                   (double) ((float) info.productVersion / 100.0f), getWrapperFormatName (processor).toRawUTF8(),
                   "64-bit", "x86");
    return juce::String::fromUTF8 (text);
}
