#pragma once
// Names the product and the plug-in format it runs in, for the log and the about box.

#include <juce_audio_processors/juce_audio_processors.h>

class KvProcessor;

/** "<name> v<version> <format> 64-bit x86", e.g. "Ostavel 7 v7.10 VST3 64-bit x86". */
juce::String getProductDescription (const KvProcessor& processor);
juce::String getWrapperFormatName (const KvProcessor& processor);
