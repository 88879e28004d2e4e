// Entry into our own code for the plug-in wrapper: create the processor, hand it its window
// maker, then run its start-up.

#include "QxEditor.h"
#include "QxProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new QxProcessor();
    processor->setEditorFactory (&QxEditor::createFor);
    processor->init();
    return processor;
}
