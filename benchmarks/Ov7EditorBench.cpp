// Ostavel 7's window: a full paint at 100 % and 200 %, and one timer tick with audio playing
// (the parameter poll, the panel's meters and readouts, the two live spectra of the EQ view).

#include "EditorBenchSupport.h"
#include "Ov7EditComp.h"
#include "Ov7Editor.h"
#include "Ov7Processor.h"

namespace
{
const bool registered = []
{
    kvbench::registerEditorBenchmarks (
        "Ov7",
        []
        {
            auto p = std::make_unique<Ov7Processor>();
            p->setEditorFactory (&Ov7Editor::createFor);
            return std::unique_ptr<KvProcessor> (std::move (p));
        },
        [] (juce::AudioProcessorEditor& e)
        {
            auto& editor = static_cast<Ov7Editor&> (e);
            editor.pollParameters();
            auto& panel = editor.getPanel();
            panel.tick();
            auto* view = panel.getMainEqView();
            view->getPreView().poll();
            view->getPostView().poll();
        });
    return true;
}();
} // namespace
