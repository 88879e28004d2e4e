// The test product's editor opened the way a host opens it, through JUCE's VST3 hosting: the
// module makes its editor in its own JUCE copy; the host sees its view and window size.

#include "DspTestSupport.h"
#include "KvModuleEditor.h"
#include "KvPluginHost.h"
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
        ASSERT_TRUE (plugin->hasEditor());
        std::unique_ptr<juce::AudioProcessorEditor> window (plugin->createEditorIfNeeded());
        ASSERT_NE (window, nullptr);
        auto* editor = getModuleEditor (*plugin);
        ASSERT_NE (editor, nullptr);
        // Its own size is the unscaled one; the module's desktop scale draws it at percent %.
        EXPECT_EQ (editor->getWidth(), 720);
        EXPECT_EQ (editor->getHeight(), 470);
        EXPECT_NEAR (window->getWidth(), 720 * percent / 100, 1) << percent;
        EXPECT_NEAR (window->getHeight(), 470 * percent / 100, 1) << percent;
    }
}

TEST (TestProductEditorHost, OpensAndClosesManyTimesInSeveralInstancesWhileAudioRuns)
{
    // Leaks in either JUCE copy fail the test through the leak detector's report.
    auto a = load();
    auto b = load();
    ASSERT_TRUE (a && b);
    const auto input = makeSineTone (48000.0, 997.0, 0.05, -6.0);
    for (int i = 0; i < 10; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> wa (a->createEditorIfNeeded());
        std::unique_ptr<juce::AudioProcessorEditor> wb (b->createEditorIfNeeded());
        ASSERT_NE (getModuleEditor (*a), nullptr);
        ASSERT_NE (getModuleEditor (*b), getModuleEditor (*a));
        // An open editor leaves the audio path alone: still a bit-exact pass-through.
        juce::AudioBuffer<float> output;
        juce::String error;
        ASSERT_TRUE (renderThroughPlugin (*a, input, 48000.0, {}, output, error)) << error;
        EXPECT_EQ (kvtest::maxDeviation (output, input), 0.0f);
    }
    EXPECT_EQ (getModuleEditor (*a), nullptr);
}
