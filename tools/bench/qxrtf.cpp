// Real-time factor of Quorvex 7's VST3 module, hosted through JUCE's VST3 hosting: seconds of
// audio processed per second of this thread's CPU time, at 48 kHz stereo in blocks of 512,
// for a few typical settings.
//
// Usage: qx_rtf [seconds of audio per setting, default 20] [part of a setting name]

#include "KvPluginHost.h"
#include "QxParamTable.h"
#include "QxProcessor.h"

#include "FxUIParam.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using namespace QxParams;
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

/** Plain values to normalised ones through the product's own mappings. */
QxProcessor& mapping()
{
    static std::unique_ptr<QxProcessor> p = [] {
        auto q = std::make_unique<QxProcessor>();
        q->init();
        return q;
    }();
    return *p;
}

void set (juce::AudioPluginInstance& plugin, int index, float plain)
{
    plugin.getParameters()[index]->setValueNotifyingHost (mapping().getEffectParam (index)->toNormalized (plain));
}

/** Six bands compressing programme material (as the engine benchmark sets them). */
void sixBands (juce::AudioPluginInstance& p)
{
    const float edges[6] = { 80, 250, 800, 2500, 8000, 20000 };
    for (int b = 0; b < numBands; ++b)
    {
        set (p, bandParam (b, enable), 2.0f);
        set (p, bandParam (b, hi), edges[b]);
        set (p, bandParam (b, thresh), -30.0f);
        set (p, bandParam (b, hiGain), -12.0f);
        set (p, bandParam (b, ratio), 4.0f);
        set (p, bandParam (b, attack), 2.0f);
    }
}

double measure (juce::AudioPluginInstance& plugin, double seconds)
{
    plugin.prepareToPlay (sampleRate, blockSize);
    const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> noise (4, blockSize * 64), buffer (channels, blockSize);
    juce::Random random (1);
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (c, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));
    juce::MidiBuffer midi;

    const int blocks = (int) (seconds * sampleRate / blockSize);
    auto runBlock = [&] (int b) {
        buffer.clear();
        const int offset = (b % 64) * blockSize;
        for (int c = 0; c < 4 && c < channels; ++c)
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
    const char* only = argc > 2 ? argv[2] : nullptr;
    juce::ScopedJuceInitialiser_GUI juceInit;

    struct Setting
    {
        const char* name;
        bool sideChain;
        std::function<void (juce::AudioPluginInstance&)> apply;
    };
    const std::vector<Setting> settings {
        { "default settings", false, [] (juce::AudioPluginInstance&) {} },
        { "six bands active", false, sixBands },
        { "six bands, Clean engine", false, [] (juce::AudioPluginInstance& p) {
              sixBands (p);
              set (p, dynMode, 0.0f);
          } },
        { "six bands, external key", true, [] (juce::AudioPluginInstance& p) {
              sixBands (p);
              for (int b = 0; b < numBands; ++b)
                  set (p, bandParam (b, sideChain), 3.0f);
          } },
        { "six bands, look-ahead, limiter", false, [] (juce::AudioPluginInstance& p) {
              sixBands (p);
              set (p, lookahead, 3.0f);
              set (p, limiterEnable, 1.0f);
          } },
        { "bypassed", false, [] (juce::AudioPluginInstance& p) { set (p, bypass, 1.0f); } },
    };

    std::printf ("Quorvex 7 VST3, %.0f Hz stereo, block %d, %.0f s of audio per setting\n", sampleRate, blockSize, seconds);
    std::printf ("%-32s %14s\n", "setting", "real-time x");
    int failures = 0;
    for (const auto& s : settings)
    {
        if (only != nullptr && ! juce::String (s.name).contains (only))
            continue;
        juce::String error;
        auto plugin = loadVst3Plugin (juce::File (KV_QUORVEX7_VST3), sampleRate, blockSize, error);
        if (plugin == nullptr)
        {
            std::fprintf (stderr, "cannot load %s: %s\n", KV_QUORVEX7_VST3, error.toRawUTF8());
            return 1;
        }
        auto layout = plugin->getBusesLayout();
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        for (int i = 1; i < layout.inputBuses.size(); ++i)
            layout.inputBuses.getReference (i) = s.sideChain ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();
        if (! plugin->setBusesLayout (layout))
            ++failures;
        s.apply (*plugin);
        std::printf ("%-32s %14.1f\n", s.name, measure (*plugin, seconds));
    }
    return failures == 0 ? 0 : 1;
}
