// The test product's editor opened the way a host opens it, through JUCE's VST3 hosting: the
// module makes its editor in its own JUCE copy; the host sees its view and window size.

#include "PluginHostSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
const char* const product = "Kv Test";
const bool artworkNamed = setenv ("KV_COMMON_DATA_DIR", KV_TEST_COMMON_DATA_DIR, 0) == 0;

const kvtest::PluginLoader load { KV_TESTPRODUCT_VST3, 256 };
} // namespace

TEST (TestProductEditorHost, OpensAtEveryInterfaceScaleWithItsSize)
{
    for (int percent : { 50, 100, 125, 200 })
    {
        kvtest::writePrefs (product, { { "InterfaceScale", juce::String (percent) } });
        auto plugin = load();
        ASSERT_TRUE (plugin);
        // Its own size is the unscaled one; the module's desktop scale draws it at percent %.
        ASSERT_NO_FATAL_FAILURE (kvtest::expectWindowOpensAtItsSize (*plugin, 720, 470, percent));
    }
}

TEST (TestProductEditorHost, OpensAndClosesManyTimesInSeveralInstancesWhileAudioRuns)
{
    auto a = load();
    auto b = load();
    ASSERT_TRUE (a && b);
    const auto input = makeSineTone (48000.0, 997.0, 0.05, -6.0);
    // An open editor leaves the audio path alone: still a bit-exact pass-through.
    ASSERT_NO_FATAL_FAILURE (kvtest::expectWindowsOpenAndCloseLeavingTheSound (*a, *b, input, input, 10));
}
