#pragma once
// What the real-time-factor tools share: their command line, loading a VST3 module through
// JUCE's VST3 hosting, the timing of noise through it in blocks of 512 on this thread's CPU
// clock, and the table they print. Each tool keeps its own settings.
//
// Usage of every tool: xx_rtf [seconds of audio per setting, default 20] [part of a setting name]

#include "KvPluginHost.h"

#include <functional>
#include <memory>
#include <vector>

namespace kvrtf
{
constexpr int blockSize = 512;

/** The command line: seconds of audio per setting, and the part of a setting name that picks
    the settings to run (all when absent). */
struct Args
{
    double seconds = 20.0;
    const char* only = nullptr;

    bool wants (const char* settingName) const;
};
Args parseArgs (int argc, char** argv);

double threadCpuSeconds();

/** Sets the parameter at this host index to a normalised value. */
void set (juce::AudioPluginInstance& plugin, int index, float normalised);

/** How the noise reaches the module: its channels and level, the blocks run before the timing
    (ramps and caches settle), and whether the buffer has as many channels as the module (cleared
    each block, the noise on the first ones) or just the noise's. */
struct Feed
{
    int noiseChannels = 2;
    float level = 0.25f;
    int settleBlocks = 100;
    bool moduleChannels = true;
};

/** Runs the plug-in over the given seconds of noise and returns the real-time factor. */
double measure (juce::AudioPluginInstance& plugin, double sampleRate, double seconds, const Feed& feed);

/** The module at path, prepared for this rate; null (the reason printed) when it cannot load. */
std::unique_ptr<juce::AudioPluginInstance> load (const char* path, double sampleRate);

/** Stereo main buses; the further inputs stereo (a side chain) or disabled. */
bool setStereoLayout (juce::AudioPluginInstance& plugin, bool sideChain);

struct Setting
{
    const char* name;
    std::function<void (juce::AudioPluginInstance&)> apply;
    bool sideChain = false; // further input buses stereo rather than disabled
};

struct Tool
{
    const char* title;      // the module's name in the heading
    const char* modulePath;
    int nameWidth;          // of the setting column
    bool stereoLayout = true; // set the buses (setStereoLayout) before each setting
    Feed feed {};
};

/** The whole tool at 48 kHz: each chosen setting in a freshly loaded module, a row each.
    Returns the exit code: 1 when the module does not load or refuses a layout. */
int run (int argc, char** argv, const Tool& tool, const std::vector<Setting>& settings);
} // namespace kvrtf
