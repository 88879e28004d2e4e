// Selvane 7's window: a full paint at 100 % and 200 %, one timer tick with audio playing, and
// the 3-D room view and the pan view painted alone (with reflections and the sequencer's
// waypoints shown, their busiest pictures).

#include "EditorBenchSupport.h"
#include "PanView.h"
#include "RoomView.h"
#include "Sv7EditComp.h"
#include "Sv7Editor.h"
#include "Sv7ParamTable.h"
#include "Sv7Processor.h"

namespace
{
std::unique_ptr<KvProcessor> makePanner()
{
    auto p = std::make_unique<Sv7Processor>();
    p->setEditorFactory (&Sv7Editor::createFor);
    return p;
}

void tick (juce::AudioProcessorEditor& e)
{
    auto& editor = dynamic_cast<Sv7Editor&> (e);
    editor.timerCallback();
    editor.getEditComp()->timerCallback();
}

/** A view of the open window painted alone, in a busy setting. */
void paintView (benchmark::State& state, bool room)
{
    kvbench::EditorBenchScope scope;
    kvbench::OpenEditor open (makePanner(), false);
    auto& editor = dynamic_cast<Sv7Editor&> (*open.editor);
    Sv7Processor& p = editor.getSv7Processor();
    for (int w = 0; w < 6; ++w)
        p.setParamValue (Sv7Params::firstWallEnable + w, 1.0f);
    p.setParamValue (Sv7Params::reflectEnable, 1.0f);
    p.setParamValue (Sv7Params::numSlots, 8.0f);
    for (int s = 1; s <= 8; ++s)
    {
        p.setParamValue (Sv7Params::slotParam (s, 0), 1.0f);
        p.setParamValue (Sv7Params::slotParam (s, 1), 10.0f * (float) s - 45.0f);
        p.setParamValue (Sv7Params::slotParam (s, 2), 30.0f - 5.0f * (float) s);
    }
    editor.getEditComp()->setShowSeq (true);
    juce::Component& view = room ? (juce::Component&) editor.getEditComp()->getRoomView()
                                 : (juce::Component&) editor.getEditComp()->getPanView();
    view.setVisible (true);
    for (auto _ : state)
        benchmark::DoNotOptimize (view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f));
    editor.getEditComp()->setShowSeq (false);
}

const bool registered = []
{
    kvbench::registerEditorBenchmarks ("Selvane", makePanner, tick);
    benchmark::RegisterBenchmark ("SelvaneEditor/RoomView", [] (benchmark::State& s) { paintView (s, true); })
        ->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("SelvaneEditor/PanView", [] (benchmark::State& s) { paintView (s, false); })
        ->Unit (benchmark::kMillisecond);
    return true;
}();
} // namespace
