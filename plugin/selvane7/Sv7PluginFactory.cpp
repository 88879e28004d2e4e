// Entry into our own code for the plug-in wrapper: create the processor, hand it its window
// maker, then run its start-up.

#include "Sv7Editor.h"
#include "Sv7Processor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new Sv7Processor();
    processor->setEditorFactory (&Sv7Editor::createFor);
    processor->init();
    return processor;
}
