// Entry into our own code for the plug-in wrapper: create the processor, then run its start-up.

#include "LmProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new LmProcessor();
    processor->init();
    return processor;
}
