// Real-time factor of the limiter's VST3 module, hosted through JUCE's VST3 hosting: seconds
// of audio processed per second of this thread's CPU time, at 48 kHz stereo in blocks of 512,
// at each oversampling factor with true peak, loudness and dither on, and a few other settings.
//
// Usage: lm7_rtf [seconds of audio per setting, default 20] [part of a setting name]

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
constexpr int threshold = 2;
constexpr int ditherEnable = 5;
constexpr int noiseShape = 7;
constexpr int truePeakEnable = 10;
constexpr int loudEnable = 11;
constexpr int upsampleFactor = 16;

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

/** Everything the measurement is about: the factor, true peak, loudness and dither. */
void allStages (juce::AudioPluginInstance& p, int factor)
{
    set (p, upsampleFactor, (float) factor / 3.0f);
    set (p, truePeakEnable, 1.0f);
    set (p, loudEnable, 1.0f);
    set (p, ditherEnable, 1.0f);
    set (p, noiseShape, 3.0f / 11.0f); // "44.1 kHz Shape2": 32 taps at 48 kHz
    set (p, threshold, 0.75f);         // -9 dB: limiting most of the time
}

/** Runs the plug-in over the given seconds of noise and returns the real-time factor. */
double measure (juce::AudioPluginInstance& plugin, double seconds)
{
    plugin.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> noise (2, blockSize * 64), buffer (2, blockSize);
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (c, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
    juce::MidiBuffer midi;

    const int blocks = (int) (seconds * sampleRate / blockSize);
    auto runBlock = [&] (int b)
    {
        const int offset = (b % 64) * blockSize;
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, noise, c, offset, blockSize);
        plugin.processBlock (buffer, midi);
    };
    for (int b = 0; b < 400; ++b) // past the factor switch and the loudness windows' start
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
        { "1x, TP, loudness, dither", [] (juce::AudioPluginInstance& p) { allStages (p, 0); } },
        { "2x, TP, loudness, dither", [] (juce::AudioPluginInstance& p) { allStages (p, 1); } },
        { "4x, TP, loudness, dither", [] (juce::AudioPluginInstance& p) { allStages (p, 2); } },
        { "8x, TP, loudness, dither", [] (juce::AudioPluginInstance& p) { allStages (p, 3); } },
        { "4x, TP, no loudness", [] (juce::AudioPluginInstance& p)
          {
              allStages (p, 2);
              set (p, loudEnable, 0.0f);
          } },
        { "default settings", [] (juce::AudioPluginInstance&) {} },
        { "bypassed", [] (juce::AudioPluginInstance& p) { set (p, bypass, 1.0f); } },
    };

    std::printf ("Lumeric 7 VST3, %.0f Hz stereo, block %d, %.0f s of audio per setting\n", sampleRate, blockSize, seconds);
    std::printf ("%-28s %14s\n", "setting", "real-time x");
    for (const auto& s : settings)
    {
        if (only != nullptr && ! juce::String (s.name).contains (only))
            continue;
        juce::String error;
        auto plugin = loadVst3Plugin (juce::File (KV_LUMERIC7_VST3), sampleRate, blockSize, error);
        if (plugin == nullptr)
        {
            std::fprintf (stderr, "cannot load %s: %s\n", KV_LUMERIC7_VST3, error.toRawUTF8());
            return 1;
        }
        s.apply (*plugin);
        std::printf ("%-28s %14.1f\n", s.name, measure (*plugin, seconds));
    }
    return 0;
}
