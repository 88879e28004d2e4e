// Quorvex 7's window: a full paint at 100 % and 200 %, and one tick of its timer (parameter
// poll, meters, band values) with noise playing.

#include "EditorBenchSupport.h"
#include "QxEditor.h"
#include "QxProcessor.h"

namespace
{
const bool registered = []
{
    kvbench::registerEditorBenchmarks (
        "Quorvex",
        []
        {
            auto p = std::make_unique<QxProcessor>();
            p->setEditorFactory (&QxEditor::createFor);
            return std::unique_ptr<KvProcessor> (std::move (p));
        },
        [] (juce::AudioProcessorEditor& e)
        {
            if (auto* qx = dynamic_cast<QxEditor*> (&e))
                qx->tick();
        });
    return true;
}();
} // namespace
