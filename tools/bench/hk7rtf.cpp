// Real-time factor of the reverb's VST3 module, hosted through JUCE's VST3 hosting: seconds
// of audio processed per second of this thread's CPU time, stereo in blocks of 512, for the
// hall and the plate at the factory defaults (and with everything on) at 48, 96 and 192 kHz.
//
// Usage: hk7_rtf [seconds of audio per setting, default 20] [part of a setting name]

#include "KvPluginHost.h"

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace
{
constexpr int blockSize = 512;

// Host indices of the parameters the settings touch.
constexpr int bypass = 0;
constexpr int lateAlg = 8;
constexpr int envEnable = 16;
constexpr int duckEnable = 25;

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

/** The factory "Default" values: every parameter at its host default. */
void toDefaults (juce::AudioPluginInstance& plugin)
{
    for (auto* p : plugin.getParameters())
        p->setValueNotifyingHost (p->getDefaultValue());
}

/** Runs the plug-in over the given seconds of noise and returns the real-time factor. */
double measure (juce::AudioPluginInstance& plugin, double sampleRate, double seconds)
{
    plugin.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> noise (2, blockSize * 64), buffer (2, blockSize);
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (c, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));
    juce::MidiBuffer midi;

    const int blocks = (int) (seconds * sampleRate / blockSize);
    auto runBlock = [&] (int b)
    {
        const int offset = (b % 64) * blockSize;
        for (int c = 0; c < 2; ++c)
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
        { "hall, defaults", [] (juce::AudioPluginInstance& p) { toDefaults (p); } },
        { "plate, defaults", [] (juce::AudioPluginInstance& p)
          {
              toDefaults (p);
              set (p, lateAlg, 1.0f);
          } },
        { "hall, envelope and ducker on", [] (juce::AudioPluginInstance& p)
          {
              toDefaults (p);
              set (p, envEnable, 1.0f);
              set (p, duckEnable, 1.0f);
          } },
        { "bypassed", [] (juce::AudioPluginInstance& p) { set (p, bypass, 1.0f); } },
    };

    std::printf ("Halvesk 7 VST3, stereo, block %d, %.0f s of audio per setting and rate\n", blockSize, seconds);
    std::printf ("%-30s %10s %10s %10s\n", "setting", "48 kHz", "96 kHz", "192 kHz");
    for (const auto& s : settings)
    {
        if (only != nullptr && ! juce::String (s.name).contains (only))
            continue;
        std::printf ("%-30s", s.name);
        for (double rate : { 48000.0, 96000.0, 192000.0 })
        {
            juce::String error;
            auto plugin = loadVst3Plugin (juce::File (KV_HALVESK7_VST3), rate, blockSize, error);
            if (plugin == nullptr)
            {
                std::fprintf (stderr, "cannot load %s: %s\n", KV_HALVESK7_VST3, error.toRawUTF8());
                return 1;
            }
            s.apply (*plugin);
            std::printf (" %10.1f", measure (*plugin, rate, seconds));
            std::fflush (stdout);
        }
        std::printf ("\n");
    }
    return 0;
}
