// Real-time factor of the panner's VST3 module, hosted through JUCE's VST3 hosting: seconds
// of audio processed per second of this thread's CPU time, at 48 kHz stereo in blocks of 512,
// for the settings the product is judged by (one source at the start-up preset; reflections
// and late reverb on; the crosstalk canceller on; the sequencer running).
//
// Usage: sv7_rtf [seconds of audio per setting, default 20] [part of a setting name]

#include "RtfSupport.h"

namespace
{
using kvrtf::set;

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
} // namespace

int main (int argc, char** argv)
{
    const auto sequencer = [] (juce::AudioPluginInstance& p)
    {
        set (p, seqEnable, 1.0f);
        set (p, seqSync, 1.0f);
        set (p, slot2Enable, 1.0f);
        set (p, slot2X, 0.55f); // slot 2 at 10 ft to the right, slot 1 at the preset's front left
    };
    const std::vector<kvrtf::Setting> settings {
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
    return kvrtf::run (argc, argv, { "Selvane 7 VST3", KV_SELVANE7_VST3, 24 }, settings);
}
