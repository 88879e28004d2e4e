#pragma once
// What the framework asks about its host beyond the processor's wrapper type: AAX AudioSuite
// and Pro Tools.
// JUCE is compiled once, outside every plug-in target, so its own AudioSuite query (built
// only into AAX targets) always answers no here; this one asks the hook that JUCE's AAX wrapper
// installs. Pro Tools is known by the host program's file name, as JUCE knows it on Windows
// and macOS, also where JUCE's table of hosts lacks it.

#include <juce_audio_processors/juce_audio_processors.h>

struct KvHostType
{
    /** The instance runs in AAX AudioSuite (the AAX host's offline processing). */
    static bool isInAAXAudioSuite (juce::AudioProcessor& processor);

    /** The host program is Pro Tools. */
    static bool isProTools();
};
