// Lumeric 7's window opened the way a host opens it, through JUCE's VST3 hosting: the module
// makes its window in its own JUCE copy; the host sees its view at the size of the view
// combination the preferences choose, at the interface scale.

#include "PluginHostSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
const char* const product = "Lumeric 7";
const bool artworkNamed = setenv ("KV_COMMON_DATA_DIR", KV_TEST_COMMON_DATA_DIR, 0) == 0;
const kvtest::PluginLoader load { KV_LUMERIC7_VST3, 512 };
} // namespace

TEST (Lumeric7EditorHost, OpensInEveryViewCombinationAtItsSizeAndScale)
{
    const struct
    {
        bool loudness, dither, info;
        int width, height;
    } views[] = {
        { false, false, false, 394, 640 }, { false, false, true, 394, 692 }, { true, false, false, 604, 640 },
        { true, false, true, 604, 692 },   { false, true, false, 790, 590 }, { false, true, true, 790, 692 },
        { true, true, false, 1000, 590 },  { true, true, true, 1000, 642 },
    };
    for (int percent : { 100, 150 })
        for (const auto& v : views)
        {
            SCOPED_TRACE (testing::Message()
                          << percent << "%, loudness " << v.loudness << " dither " << v.dither << " info " << v.info);
            kvtest::writePrefs (product, { { "InterfaceScale", juce::String (percent) },
                                           { "ViewLoudness", v.loudness ? "1" : "0" },
                                           { "ViewDither", v.dither ? "1" : "0" },
                                           { "ViewInfo", v.info ? "1" : "0" } });
            auto plugin = load();
            ASSERT_TRUE (plugin);
            ASSERT_NO_FATAL_FAILURE (kvtest::expectWindowOpensAtItsSize (*plugin, v.width, v.height, percent));
        }
}

TEST (Lumeric7EditorHost, OpensAndClosesManyTimesInSeveralInstancesWhileAudioRuns)
{
    auto a = load();
    auto b = load();
    ASSERT_TRUE (a && b);
    const auto input = makeSineTone (48000.0, 997.0, 0.1, -12.0);
    juce::AudioBuffer<float> reference;
    juce::String error;
    ASSERT_TRUE (renderThroughPlugin (*a, input, 48000.0, {}, reference, error)) << error;
    // An open window leaves the sound alone.
    ASSERT_NO_FATAL_FAILURE (kvtest::expectWindowsOpenAndCloseLeavingTheSound (*a, *b, input, reference, 8));
}
