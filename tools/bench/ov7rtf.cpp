// Real-time factor of the channel strip's VST3 module, hosted through JUCE's VST3 hosting:
// seconds of audio processed per second of this thread's CPU time, at 48 kHz stereo in
// blocks of 512, for a few typical settings.
//
// Usage: ov7_rtf [seconds of audio per setting, default 20] [part of a setting name]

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
constexpr int bypass = 0;
constexpr int eqEnable = 3;
constexpr int firstEqBand = 6;
constexpr int paramsPerBand = 6;
constexpr int gateEnable = 78;
constexpr int compEnable = 93;
constexpr int transEnable = 108;
constexpr int tubeEnable = 112;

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
    const std::vector<Setting> settings {
        { "default settings", [] (juce::AudioPluginInstance&) {} },
        { "all five modules on", [] (juce::AudioPluginInstance& p)
          {
              for (int index : { eqEnable, gateEnable, compEnable, transEnable, tubeEnable })
                  set (p, index, 1.0f);
          } },
        { "four on (tube off)", [] (juce::AudioPluginInstance& p)
          {
              for (int index : { eqEnable, gateEnable, compEnable, transEnable })
                  set (p, index, 1.0f);
          } },
        { "five on, all 12 bands on", [] (juce::AudioPluginInstance& p)
          {
              for (int index : { eqEnable, gateEnable, compEnable, transEnable, tubeEnable })
                  set (p, index, 1.0f);
              for (int band = 0; band < 12; ++band)
              {
                  set (p, firstEqBand + paramsPerBand * band, 1.0f); // On
                  if (band < 10)
                      set (p, firstEqBand + paramsPerBand * band + 5, band % 2 == 0 ? 0.6f : 0.4f); // +/-4.8 dB
              }
          } },
        { "everything bypassed", [] (juce::AudioPluginInstance& p) { set (p, bypass, 1.0f); } },
    };

    std::printf ("Ostavel 7 VST3, %.0f Hz stereo, block %d, %.0f s of audio per setting\n", sampleRate, blockSize, seconds);
    std::printf ("%-24s %14s\n", "setting", "real-time x");
    int failures = 0;
    for (const auto& s : settings)
    {
        if (only != nullptr && ! juce::String (s.name).contains (only))
            continue;
        juce::String error;
        auto plugin = loadVst3Plugin (juce::File (KV_OSTAVEL7_VST3), sampleRate, blockSize, error);
        if (plugin == nullptr)
        {
            std::fprintf (stderr, "cannot load %s: %s\n", KV_OSTAVEL7_VST3, error.toRawUTF8());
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
