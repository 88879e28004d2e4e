// Halvesk 7's window: a full paint at 100 % and 200 %, one timer tick with audio playing (the
// parameter poll, the meters and the time response's tempo check), and the decay relief alone,
// which reads the graph's response and draws its surface anew at every paint.

#include "EditorBenchSupport.h"
#include "Hk7EditComp.h"
#include "Hk7Editor.h"
#include "Hk7Processor.h"

namespace
{
std::unique_ptr<KvProcessor> makeReverb()
{
    auto p = std::make_unique<Hk7Processor>();
    p->setEditorFactory (&Hk7Editor::createFor);
    return std::unique_ptr<KvProcessor> (std::move (p));
}

const bool registered = []
{
    kvbench::registerEditorBenchmarks ("Halvesk", makeReverb,
                                       [] (juce::AudioProcessorEditor& e)
                                       {
                                           auto& editor = static_cast<Hk7Editor&> (e);
                                           editor.pollParameters();
                                           auto& comp = editor.getEditComp();
                                           comp.readMeters();
                                           comp.getTimeResponse().getResp().checkTempo();
                                       });
    for (int percent : { 100, 200 })
        benchmark::RegisterBenchmark (("HalveskEditor/DecayRelief/" + std::to_string (percent)).c_str(),
                                      [percent] (benchmark::State& state)
                                      {
                                          kvbench::EditorBenchScope scope;
                                          kvbench::OpenEditor open (makeReverb(), false);
                                          auto& relief =
                                              static_cast<Hk7Editor&> (*open.editor).getEditComp().getDecayRelief();
                                          for (auto _ : state)
                                              benchmark::DoNotOptimize (relief.createComponentSnapshot (
                                                  relief.getLocalBounds(), true, percent / 100.0f));
                                      })
            ->Unit (benchmark::kMillisecond);
    return true;
}();
} // namespace
