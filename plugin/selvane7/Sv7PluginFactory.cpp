// Entry into our own code for the plug-in wrapper: create the processor, then run its start-up.

#include "Sv7Processor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new Sv7Processor();
    processor->init();
    return processor;
}
