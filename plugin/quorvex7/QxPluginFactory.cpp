// Entry into our own code for the plug-in wrapper: create the processor, then run its start-up.

#include "QxProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new QxProcessor();
    processor->init();
    return processor;
}
