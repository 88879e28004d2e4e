// Real-time factor of the limiter's VST3 module, hosted through JUCE's VST3 hosting: seconds
// of audio processed per second of this thread's CPU time, at 48 kHz stereo in blocks of 512,
// at each oversampling factor with true peak, loudness and dither on, and a few other settings.
//
// Usage: lm7_rtf [seconds of audio per setting, default 20] [part of a setting name]

#include "RtfSupport.h"

namespace
{
using kvrtf::set;

// Host indices of the parameters the settings touch.
constexpr int bypass = 0;
constexpr int threshold = 2;
constexpr int ditherEnable = 5;
constexpr int noiseShape = 7;
constexpr int truePeakEnable = 10;
constexpr int loudEnable = 11;
constexpr int upsampleFactor = 16;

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
} // namespace

int main (int argc, char** argv)
{
    const std::vector<kvrtf::Setting> settings {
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
    // The module's own buses; louder noise (limiting most of the time), and 400 blocks before
    // the timing: past the factor switch and the loudness windows' start.
    kvrtf::Tool tool { "Lumeric 7 VST3", KV_LUMERIC7_VST3, 28 };
    tool.stereoLayout = false;
    tool.feed = { 2, 0.5f, 400, false };
    return kvrtf::run (argc, argv, tool, settings);
}
