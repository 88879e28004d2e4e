// Entry into our own code for the plug-in wrapper: create the processor, then run its start-up.

#include "Hk7Processor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return Hk7Processor::create();
}
