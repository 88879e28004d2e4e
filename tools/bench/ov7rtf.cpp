// Real-time factor of the channel strip's VST3 module, hosted through JUCE's VST3 hosting:
// seconds of audio processed per second of this thread's CPU time, at 48 kHz stereo in
// blocks of 512, for a few typical settings.
//
// Usage: ov7_rtf [seconds of audio per setting, default 20] [part of a setting name]

#include "RtfSupport.h"

namespace
{
using kvrtf::set;

// Host indices of the parameters the settings touch.
constexpr int bypass = 0;
constexpr int eqEnable = 3;
constexpr int firstEqBand = 6;
constexpr int paramsPerBand = 6;
constexpr int gateEnable = 78;
constexpr int compEnable = 93;
constexpr int transEnable = 108;
constexpr int tubeEnable = 112;
} // namespace

int main (int argc, char** argv)
{
    const std::vector<kvrtf::Setting> settings {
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
    return kvrtf::run (argc, argv, { "Ostavel 7 VST3", KV_OSTAVEL7_VST3, 24 }, settings);
}
