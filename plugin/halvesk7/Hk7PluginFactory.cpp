// Entry into our own code for the plug-in wrapper: create the processor, hand it its window
// maker, then run its start-up.

#include "Hk7Editor.h"
#include "Hk7Processor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new Hk7Processor();
    processor->setEditorFactory (&Hk7Editor::createFor);
    processor->init();
    return processor;
}
