// Quorvex 7's window: a full paint at 100 % and 200 %, one tick of its timer (parameter poll,
// meters, band values) with noise playing, and one frame of the band display with noise
// playing: the tick, the spectrum's new curve and the repaint of what moved, painted through a
// clip of just those rectangles as a window paints it.

#include "BandView.h"
#include "BandViewComp.h"
#include "EditorBenchSupport.h"
#include "QxEditor.h"
#include "QxProcessor.h"

#include <cmath>
#include <random>

namespace
{
std::unique_ptr<KvProcessor> makeMultiband()
{
    auto p = std::make_unique<QxProcessor>();
    p->setEditorFactory (&QxEditor::createFor);
    return std::unique_ptr<KvProcessor> (std::move (p));
}

/** Pink-ish noise at -18 dBFS, as kveditorcpu plays it, into the processor on this thread. */
class PinkNoise
{
public:
    explicit PinkNoise (KvProcessor& p) : processor (p), block (2, 512) {}

    void play (int blocks)
    {
        for (int n = 0; n < blocks; ++n)
        {
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                const float w = white (rng);
                b0 = 0.99765f * b0 + w * 0.0990460f;
                b1 = 0.96300f * b1 + w * 0.2965164f;
                b2 = 0.57000f * b2 + w * 1.0526913f;
                const float x = 0.35f * (b0 + b1 + b2 + w * 0.1848f);
                block.setSample (0, i, x);
                block.setSample (1, i, x);
            }
            processor.processBlock (block, midi);
        }
    }

private:
    KvProcessor& processor;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    std::mt19937 rng { 1 };
    std::normal_distribution<float> white { 0.0f, std::pow (10.0f, -18.0f / 20.0f) };
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
};

void displayFrame (benchmark::State& state)
{
    kvbench::EditorBenchScope scope;
    kvbench::OpenEditor open (makeMultiband(), false);
    auto& editor = dynamic_cast<QxEditor&> (*open.editor);
    auto& display = *editor.getBandViewComp();
    auto& spect = display.getSpectView();
    auto& bands = display.getBandView();
    PinkNoise noise (editor.getQxProcessor());
    std::vector<float> bins ((size_t) spect.getNumBins());
    float* spectra[] = { bins.data() };
    juce::Image screen (juce::Image::ARGB, display.getWidth(), display.getHeight(), true);
    {
        juce::Graphics g (screen);
        display.paintEntireComponent (g, true);
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        noise.play (8); // the analyser's next spectrum (a hop of 4096 samples)
        state.ResumeTiming();
        editor.tick();
        juce::RectangleList<int> moved;
        if (display.getFetcher().fetch (spect.getKey(), spectra))
        {
            spect.addSpectrum (bins.data(), 85);
            for (const auto& r : spect.getLastDirty())
                moved.add (r + spect.getPosition());
        }
        moved.add (bands.getLastLevelDirty());
        moved.add (bands.getLastGainDirty());
        if (! moved.isEmpty())
        {
            juce::Graphics g (screen);
            g.reduceClipRegion (moved);
            display.paintEntireComponent (g, true);
        }
    }
}

const bool registered = []
{
    kvbench::registerEditorBenchmarks ("Quorvex", makeMultiband,
                                       [] (juce::AudioProcessorEditor& e)
                                       {
                                           if (auto* qx = dynamic_cast<QxEditor*> (&e))
                                               qx->tick();
                                       });
    benchmark::RegisterBenchmark ("QuorvexEditor/DisplayFrame", displayFrame)->Unit (benchmark::kMicrosecond);
    return true;
}();
} // namespace
