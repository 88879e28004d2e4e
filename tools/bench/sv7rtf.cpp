// Real-time factor of the panner's VST3 module, hosted through JUCE's VST3 hosting: seconds
// of audio processed per second of this thread's CPU time, at 48 kHz stereo in blocks of 512,
// for the settings the product is judged by (one source at the start-up preset; reflections
// and late reverb on; the crosstalk canceller on; the sequencer running).
//
// Usage: sv7_rtf [seconds of audio per setting, default 20] [part of a setting name]

#include "KvPluginHost.h"

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Host indices of the parameters the settings touch.
constexpr int width = 3;
constexpr int reflectEnable = 5;
constexpr int reverbEnable = 6;
constexpr int outputConfig = 38; // 0..4: headphones, speakers at 10, 20, 30, 40 degrees
constexpr int bypass = 41;
constexpr int seqEnable = 44;
constexpr int seqSync = 46;      // 1: the sequencer's own clock
constexpr int slot2Enable = 59;
constexpr int slot2X = 60;       // -100..100 ft

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

void set (juce::AudioPluginInstance& plugin, int index, float normalised)
{
    plugin.getParameters()[index]->setValueNotifyingHost (normalised);
}

/** Runs the plug-in over the given seconds of noise and returns the real-time factor. */
double measure (juce::AudioPluginInstance& plugin, double seconds)
{
    plugin.prepareToPlay (sampleRate, blockSize);
    const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> noise (2, blockSize * 64), buffer (channels, blockSize);
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (c, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));
    juce::MidiBuffer midi;

    const int blocks = (int) (seconds * sampleRate / blockSize);
    auto runBlock = [&] (int b)
    {
        buffer.clear();
        const int offset = (b % 64) * blockSize;
        for (int c = 0; c < 2 && c < channels; ++c)
            buffer.copyFrom (c, 0, noise, c, offset, blockSize);
        plugin.processBlock (buffer, midi);
    };
    for (int b = 0; b < 100; ++b) // settle ramps and caches
        runBlock (b);
    const double start = threadCpuSeconds();
    for (int b = 0; b < blocks; ++b)
        runBlock (b);
    const double cpu = threadCpuSeconds() - start;
    plugin.releaseResources();
    return cpu > 0.0 ? (double) blocks * blockSize / sampleRate / cpu : 0.0;
}
} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof (argv[1]) : 20.0;
    const char* only = argc > 2 ? argv[2] : nullptr; // run only the settings whose name holds this
    juce::ScopedJuceInitialiser_GUI juceInit;

    struct Setting
    {
        const char* name;
        std::function<void (juce::AudioPluginInstance&)> apply;
    };
    const auto sequencer = [] (juce::AudioPluginInstance& p)
    {
        set (p, seqEnable, 1.0f);
        set (p, seqSync, 1.0f);
        set (p, slot2Enable, 1.0f);
        set (p, slot2X, 0.55f); // slot 2 at 10 ft to the right, slot 1 at the preset's front left
    };
    const std::vector<Setting> settings {
        { "one source, defaults", [] (juce::AudioPluginInstance&) {} },
        { "reflections and reverb", [] (juce::AudioPluginInstance& p)
          {
              set (p, reflectEnable, 1.0f);
              set (p, reverbEnable, 1.0f);
          } },
        { "crosstalk canceller", [] (juce::AudioPluginInstance& p) { set (p, outputConfig, 0.75f); } },
        { "sequencer running", sequencer },
        { "L/R pair, all on, seq", [sequencer] (juce::AudioPluginInstance& p)
          {
              set (p, width, 30.0f / 180.0f);
              set (p, reflectEnable, 1.0f);
              set (p, reverbEnable, 1.0f);
              set (p, outputConfig, 0.75f);
              sequencer (p);
          } },
        { "bypassed", [] (juce::AudioPluginInstance& p) { set (p, bypass, 1.0f); } },
    };

    std::printf ("Selvane 7 VST3, %.0f Hz stereo, block %d, %.0f s of audio per setting\n", sampleRate, blockSize, seconds);
    std::printf ("%-24s %14s\n", "setting", "real-time x");
    int failures = 0;
    for (const auto& s : settings)
    {
        if (only != nullptr && ! juce::String (s.name).contains (only))
            continue;
        juce::String error;
        auto plugin = loadVst3Plugin (juce::File (KV_SELVANE7_VST3), sampleRate, blockSize, error);
        if (plugin == nullptr)
        {
            std::fprintf (stderr, "cannot load %s: %s\n", KV_SELVANE7_VST3, error.toRawUTF8());
            return 1;
        }
        auto layout = plugin->getBusesLayout();
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        for (int i = 1; i < layout.inputBuses.size(); ++i)
            layout.inputBuses.getReference (i) = juce::AudioChannelSet::disabled();
        if (! plugin->setBusesLayout (layout))
            ++failures;
        s.apply (*plugin);
        std::printf ("%-24s %14.1f\n", s.name, measure (*plugin, seconds));
    }
    return failures == 0 ? 0 : 1;
}
