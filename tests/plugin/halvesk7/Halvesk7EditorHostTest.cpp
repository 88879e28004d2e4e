// Halvesk 7's window opened the way a host opens it, through JUCE's VST3 hosting: the module
// makes its window in its own JUCE copy; the host sees its view at every interface scale, and
// windows of several instances open and close while audio runs.

#include "PluginHostSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
const char* const product = "Halvesk 7";
const bool artworkNamed = setenv ("KV_COMMON_DATA_DIR", KV_TEST_COMMON_DATA_DIR, 0) == 0;
const kvtest::PluginLoader load { KV_HALVESK7_VST3, 256 };
} // namespace

TEST (Halvesk7EditorHost, OpensAtEveryInterfaceScaleWithAndWithoutTheInformationBar)
{
    for (bool info : { true, false })
        for (int percent : { 50, 100, 150, 200 })
        {
            kvtest::writePrefs (product,
                                { { "InterfaceScale", juce::String (percent) }, { "ViewInfo", info ? "1" : "0" } });
            auto plugin = load();
            ASSERT_TRUE (plugin);
            ASSERT_NO_FATAL_FAILURE (kvtest::expectWindowOpensAtItsSize (*plugin, 1000, info ? 671 : 621, percent));
        }
}

TEST (Halvesk7EditorHost, WindowsOfSeveralInstancesOpenAndCloseWhileAudioRuns)
{
    auto a = load();
    auto b = load();
    ASSERT_TRUE (a && b);
    const auto input = makeSineTone (48000.0, 997.0, 0.05, -6.0);
    juce::AudioBuffer<float> reference;
    juce::String error;
    ASSERT_TRUE (renderThroughPlugin (*a, input, 48000.0, {}, reference, error)) << error;
    // An open window leaves the sound alone.
    ASSERT_NO_FATAL_FAILURE (kvtest::expectWindowsOpenAndCloseLeavingTheSound (*a, *b, input, reference, 8));
}
