// Entry into our own code for the plug-in wrapper: create the processor, hand it its window
// maker, then run its start-up.

#include "LmEditor.h"
#include "LmProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new LmProcessor();
    processor->setEditorFactory (&LmEditor::createFor);
    processor->init();
    return processor;
}
