// Lumeric 7's window: a full paint at 100 % and 200 % (the default view: limiter and loudness
// panels with the information bar), and one timer tick with audio playing (parameter poll,
// meter reads, loudness read, menu bar and information bar).

#include "EditorBenchSupport.h"
#include "KvInfoBar.h"
#include "LimiterComp.h"
#include "LmEditor.h"
#include "LmProcessor.h"
#include "LoudnessComp.h"

namespace
{
const bool registered = []
{
    kvbench::registerEditorBenchmarks (
        "Lumeric",
        []
        {
            auto p = std::make_unique<LmProcessor>();
            p->setEditorFactory (&LmEditor::createFor);
            return std::unique_ptr<KvProcessor> (std::move (p));
        },
        [] (juce::AudioProcessorEditor& e)
        {
            auto& editor = static_cast<LmEditor&> (e);
            editor.pollParameters();
            editor.getLimiterComp().readMeters();
            editor.getLoudnessComp().tick();
            editor.getMenuBar().tick();
            editor.getInfoBar()->tick();
        });
    return true;
}();
} // namespace
