#pragma once
// What the host-state fuzz targets share: a process set up as a host would have it, and the
// check that any bytes handed to the state reader leave the instance working.

#include "FxUIParam.h"
#include "KvProcessor.h"
#include "TestSupport.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace kvtest
{
/** The process of a state fuzz target: a HOME of its own (the instance writes its preferences
    and log there), JUCE running, optionally JUCE's assertion lines swallowed, and the instance,
    started and prepared for blocks of 64 at 48 kHz. Held in a global for the process's
    lifetime, so the leak check finds everything reachable. */
template <typename Processor>
struct StateFuzzProcess
{
    juce::ScopedJuceInitialiser_GUI* juceInit = nullptr;
    ScopedQuietJuceAssertions* quiet = nullptr;
    Processor* processor = nullptr;

    void start (bool quietJuceAssertions)
    {
        char home[] = "/tmp/kvfuzz-home-XXXXXX";
        if (mkdtemp (home) != nullptr)
            setenv ("HOME", home, 1);
        juceInit = new juce::ScopedJuceInitialiser_GUI();
        if (quietJuceAssertions)
            quiet = new ScopedQuietJuceAssertions();
        processor = new Processor();
        processor->init();
        processor->prepareToPlay (48000.0, 64);
    }
};

/** Hands the bytes to the state reader, then aborts unless every parameter is finite and inside
    its range and an impulse through a block of `channels` channels (0: as many as the instance
    then has inputs) comes out finite on the first `checkedChannels` (0: on all). */
inline void checkStateInput (KvProcessor& processor, const uint8_t* data, size_t size, int channels = 0, int checkedChannels = 0)
{
    processor.setStateInformation (data, (int) size);
    for (int i = 0; i < processor.getNumEffectParams(); ++i)
    {
        const FxUIParam* d = processor.getEffectParam (i);
        const float v = processor.getParamValue (i);
        if (! std::isfinite (v) || v < d->getMin() || v > d->getMax())
            std::abort();
    }
    juce::AudioBuffer<float> buffer (channels > 0 ? channels : processor.getTotalNumInputChannels(), 64);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    for (int c = 0; c < (checkedChannels > 0 ? checkedChannels : buffer.getNumChannels()); ++c)
        for (int i = 0; i < 64; ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                std::abort();
}
} // namespace kvtest
