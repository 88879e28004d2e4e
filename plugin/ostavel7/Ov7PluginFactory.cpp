// Entry into our own code for the plug-in wrapper: create the processor, hand it its window
// maker, then run its start-up.

#include "Ov7Editor.h"
#include "Ov7Processor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new Ov7Processor();
    processor->setEditorFactory (&Ov7Editor::createFor);
    processor->init();
    return processor;
}
