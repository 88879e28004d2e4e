// Real-time factor of the reverb's VST3 module, hosted through JUCE's VST3 hosting: seconds
// of audio processed per second of this thread's CPU time, stereo in blocks of 512, for the
// hall and the plate at the factory defaults (and with everything on) at 48, 96 and 192 kHz.
//
// Usage: hk7_rtf [seconds of audio per setting, default 20] [part of a setting name]

#include "RtfSupport.h"

#include <cstdio>

namespace
{
using kvrtf::set;

// Host indices of the parameters the settings touch.
constexpr int bypass = 0;
constexpr int lateAlg = 8;
constexpr int envEnable = 16;
constexpr int duckEnable = 25;

/** The factory "Default" values: every parameter at its host default. */
void toDefaults (juce::AudioPluginInstance& plugin)
{
    for (auto* p : plugin.getParameters())
        p->setValueNotifyingHost (p->getDefaultValue());
}
} // namespace

int main (int argc, char** argv)
{
    const kvrtf::Args args = kvrtf::parseArgs (argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInit;
    const HostNoteFilter filter;

    const std::vector<kvrtf::Setting> settings {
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
    // The module's own buses, fed two channels.
    const kvrtf::Feed feed { 2, 0.25f, 100, false };

    std::printf ("Halvesk 7 VST3, stereo, block %d, %.0f s of audio per setting and rate\n", kvrtf::blockSize, args.seconds);
    std::printf ("%-30s %10s %10s %10s\n", "setting", "48 kHz", "96 kHz", "192 kHz");
    for (const auto& s : settings)
    {
        if (! args.wants (s.name))
            continue;
        std::printf ("%-30s", s.name);
        for (double rate : { 48000.0, 96000.0, 192000.0 })
        {
            auto plugin = kvrtf::load (KV_HALVESK7_VST3, rate);
            if (plugin == nullptr)
                return 1;
            s.apply (*plugin);
            std::printf (" %10.1f", kvrtf::measure (*plugin, rate, args.seconds, feed));
            std::fflush (stdout);
        }
        std::printf ("\n");
    }
    return 0;
}
