// With the editor open (its spectrum analysers on, its meters read), the processing path still
// allocates nothing: the views take their data on the message thread only. This binary
// replaces the global operator new, so it holds nothing else.

#include "CountingNew.h"
#include "EditorTestSupport.h"
#include "KvProcessor.h"
#include "TpFx.h"
#include "TpfxC.h"

#include <random>

TEST (EditorAllocation, ProcessingWithTheViewsOpenAllocatesNothing)
{
    auto processor = edtest::makeProcessor();
    constexpr int maxBlock = 512;
    processor->prepareToPlay (48000.0, maxBlock);
    edtest::OpenEditor editor (*processor);
    auto* graph = static_cast<TpfxC*> (processor->getEffect())->getGraph();
    ASSERT_TRUE (graph->preSpect.isEnabled());
    processor->setParamValue (TpfxC::eqEnableIndex, 2.0f);
    processor->setParamValue (TpfxC::eqGainIndex, 6.0f);

    juce::AudioBuffer<float> buffer (processor->getTotalNumInputChannels(), maxBlock);
    juce::MidiBuffer midi;
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    auto fill = [&] {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < maxBlock; ++i)
                buffer.setSample (c, i, noise (rng));
    };
    fill();
    processor->processBlock (buffer, midi);

    long seen = 0;
    {
        kvtest::NewCounter window;
        for (int block = 0; block < 100; ++block)
        {
            fill();
            processor->processBlock (buffer, midi);
        }
        seen = window.count();
    }
    EXPECT_EQ (seen, 0);
    // The views did get data: both analysers published spectra.
    std::vector<float> spectrum (8192 / 2 + 1);
    float* dst[] = { spectrum.data() };
    EXPECT_TRUE (editor->getEqSection().makeSetup().postFetcher->fetch (SpectKey (8192, 1), dst));
    editor->readMeters();
    EXPECT_GT (editor->getPeakText().getHeldValue(), -20.0f);
    processor->releaseResources();
}
