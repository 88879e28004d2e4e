// libFuzzer target for the limiter's raw host-state reader: any bytes a host hands back must
// leave the instance working, with every parameter finite and inside its range.

#include "KvfxC.h"
#include "LmProcessor.h"
#include "TestSupport.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
juce::ScopedJuceInitialiser_GUI* juceInit = nullptr;
LmProcessor* processor = nullptr;
kvtest::ScopedQuietJuceAssertions* quiet = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    char home[] = "/tmp/kvfuzz-home-XXXXXX";
    if (mkdtemp (home) != nullptr)
        setenv ("HOME", home, 1);
    juceInit = new juce::ScopedJuceInitialiser_GUI();
    quiet = new kvtest::ScopedQuietJuceAssertions(); // latency reports off the message thread
    processor = new LmProcessor();
    processor->init();
    processor->prepareToPlay (48000.0, 64);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    processor->setStateInformation (data, (int) size);
    for (int i = 0; i < processor->getNumEffectParams(); ++i)
    {
        const FxUIParam* d = processor->getEffectParam (i);
        const float v = processor->getParamValue (i);
        if (! std::isfinite (v) || v < d->getMin() || v > d->getMax())
            std::abort();
    }
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                std::abort();
    return 0;
}
