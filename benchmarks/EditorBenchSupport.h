#pragma once
// What every product editor's benchmark measures, in process: a full paint of
// the window into an image at 100 % and 200 % interface scale, and the work of
// one timer tick (parameter poll, meters, views) while audio plays on another
// thread. A product registers its editor with registerEditorBenchmarks from a
// static initialiser in its own benchmark file. The whole cost of an open
// window in a host is measured by tools/shot/kveditorcpu.

#include "KvProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <thread>

namespace kvbench
{
/** JUCE's message manager for one benchmark (shut down with it, so that nothing
   of JUCE is left for the leak detectors at exit), and the built artwork. */
struct EditorBenchScope
{
    EditorBenchScope() { setenv ("KV_COMMON_DATA_DIR", KV_COMMON_DATA_BUILD_DIR, 0); }
    juce::ScopedJuceInitialiser_GUI juce;
};

/** A product processor with its editor open, as a host makes them, and
   optionally audio (noise at -18 dBFS) playing through it on a thread of its
   own. */
class OpenEditor
{
public:
    OpenEditor (std::unique_ptr<KvProcessor> p, bool withAudio) : processor (std::move (p))
    {
        processor->init();
        processor->prepareToPlay (48000.0, 512);
        editor = processor->createEditorIfNeeded();
        if (withAudio)
            audio = std::thread ([this] { play(); });
    }

    ~OpenEditor()
    {
        stop = true;
        if (audio.joinable())
            audio.join();
        if (editor != nullptr)
        {
            processor->editorBeingDeleted (editor);
            delete editor;
        }
        processor->releaseResources();
    }

    juce::AudioProcessorEditor* editor = nullptr;

private:
    void play()
    {
        juce::AudioBuffer<float> block (
            juce::jmax (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels()), 512);
        juce::MidiBuffer midi;
        std::mt19937 rng (1);
        std::normal_distribution<float> noise (0.0f, 0.125f);
        while (! stop.load())
        {
            for (int c = 0; c < block.getNumChannels(); ++c)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    block.setSample (c, i, noise (rng));
            processor->processBlock (block, midi);
            std::this_thread::sleep_for (std::chrono::microseconds (10667)); // one 512-sample block at 48 kHz
        }
    }

    std::unique_ptr<KvProcessor> processor;
    std::atomic<bool> stop { false };
    std::thread audio;
};

/** Registers "<product>Editor/FullPaint/100", ".../200" and
   "<product>Editor/Tick": `make` creates the product's processor; `tick` runs
   one timer tick of the open editor (the product's poll, meter and view
   updates, without the repaints they ask for). */
inline void registerEditorBenchmarks (const std::string& product, std::function<std::unique_ptr<KvProcessor>()> make,
                                      std::function<void (juce::AudioProcessorEditor&)> tick)
{
    for (int percent : { 100, 200 })
        benchmark::RegisterBenchmark (
            (product + "Editor/FullPaint/" + std::to_string (percent)).c_str(),
            [make, percent] (benchmark::State& state)
            {
                EditorBenchScope scope;
                OpenEditor open (make(), false);
                auto& e = *open.editor;
                for (auto _ : state)
                    benchmark::DoNotOptimize (e.createComponentSnapshot (e.getLocalBounds(), true, percent / 100.0f));
            })
            ->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ((product + "Editor/Tick").c_str(),
                                  [make, tick] (benchmark::State& state)
                                  {
                                      EditorBenchScope scope;
                                      OpenEditor open (make(), true);
                                      for (auto _ : state)
                                      {
                                          tick (*open.editor);
                                          // Let audio run between ticks, as the timer
                                          // period does.
                                          state.PauseTiming();
                                          std::this_thread::sleep_for (std::chrono::milliseconds (2));
                                          state.ResumeTiming();
                                      }
                                  })
        ->Unit (benchmark::kMicrosecond);
}
} // namespace kvbench
