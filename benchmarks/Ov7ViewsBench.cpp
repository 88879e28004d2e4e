// Ostavel 7's history displays with a full history (8 s of events from the processing): a paint
// of the compressor's dynamics view (history, grid and static curve), of its static curve alone
// and of the transient view at 100 %, and one tick of a history (the queue drained, the events
// placed, old ones dropped).

#include "EditorBenchSupport.h"
#include "FxTimeEventMgr.h"
#include "Ov7EditComp.h"
#include "Ov7Editor.h"
#include "Ov7HistoryViews.h"
#include "Ov7Processor.h"

namespace
{
double benchNow = 0.0;
double benchClock()
{
    return benchNow;
}

/** The channel strip with its window open, the compressor and the transient shaper working
    on noise, and every history filled with 8 s of events on a clock that follows the audio. */
struct FilledHistories
{
    FilledHistories()
    {
        FxTimeEventMgr::setClock (&benchClock);
        processor->setEditorFactory (&Ov7Editor::createFor);
        processor->init();
        processor->prepareToPlay (48000.0, 512);
        for (auto [index, value] :
             { std::pair<int, float> { 93, 1.0f }, { 95, 0.5f }, { 96, 0.3f }, { 108, 1.0f }, { 109, 0.8f } })
            processor->getParameters()[index]->setValueNotifyingHost (value);
        editor.reset (static_cast<Ov7Editor*> (processor->createEditorIfNeeded()));
        auto& panel = editor->getPanel();
        comp = dynamic_cast<Ov7PanelViews::DynView*> (panel.getDisplayView (3));
        trans = dynamic_cast<Ov7PanelViews::TransientView*> (panel.getDisplayView (5));
        for (int i = 0; i < 8 * 48000 / 512; ++i)
            step();
    }
    ~FilledHistories()
    {
        processor->editorBeingDeleted (editor.get());
        editor = nullptr;
        processor->releaseResources();
        FxTimeEventMgr::setClock (nullptr);
    }

    /** One block of noise, the clock on by its length, and a tick of the two histories. */
    void step()
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));
        processor->processBlock (buffer, midi);
        benchNow += 512.0 / 48000.0;
        comp->getTimeView().tick();
        trans->getTimeView().tick();
    }

    kvbench::EditorBenchScope scope;
    std::unique_ptr<Ov7Processor> processor = std::make_unique<Ov7Processor>();
    std::unique_ptr<Ov7Editor> editor;
    Ov7PanelViews::DynView* comp = nullptr;
    Ov7PanelViews::TransientView* trans = nullptr;
    juce::AudioBuffer<float> buffer { 2, 512 };
    juce::MidiBuffer midi;
    juce::Random random { 5 };
};

const bool registered = []
{
    // The whole dynamics view, its static curve alone, and the transient view.
    for (int which : { 0, 1, 2 })
        benchmark::RegisterBenchmark (
            which == 0   ? "Ov7Views/DynamicsPaint"
            : which == 1 ? "Ov7Views/CurvePaint"
                         : "Ov7Views/TransientPaint",
            [which] (benchmark::State& state)
            {
                FilledHistories h;
                juce::Component& view = which == 0   ? static_cast<juce::Component&> (*h.comp)
                                        : which == 1 ? static_cast<juce::Component&> (h.comp->getKneeView())
                                                     : static_cast<juce::Component&> (*h.trans);
                for (auto _ : state)
                    benchmark::DoNotOptimize (view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f));
            })
            ->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("Ov7Views/HistoryTick",
                                  [] (benchmark::State& state)
                                  {
                                      FilledHistories h;
                                      for (auto _ : state)
                                      {
                                          state.PauseTiming();
                                          h.processor->processBlock (h.buffer, h.midi);
                                          benchNow += 512.0 / 48000.0;
                                          state.ResumeTiming();
                                          h.comp->getTimeView().tick();
                                          h.trans->getTimeView().tick();
                                      }
                                  })
        ->Unit (benchmark::kMicrosecond);
    return true;
}();
} // namespace
