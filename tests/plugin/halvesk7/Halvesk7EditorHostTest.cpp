// Halvesk 7's window opened the way a host opens it, through JUCE's VST3 hosting: the module
// makes its window in its own JUCE copy; the host sees its view at every interface scale, and
// windows of several instances open and close while audio runs.

#include "DspTestSupport.h"
#include "KvModuleEditor.h"
#include "KvPluginHost.h"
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
            ASSERT_TRUE (plugin->hasEditor());
            std::unique_ptr<juce::AudioProcessorEditor> window (plugin->createEditorIfNeeded());
            ASSERT_NE (window, nullptr);
            auto* editor = getModuleEditor (*plugin);
            ASSERT_NE (editor, nullptr);
            const int height = info ? 671 : 621;
            EXPECT_EQ (editor->getWidth(), 1000);
            EXPECT_EQ (editor->getHeight(), height);
            EXPECT_NEAR (window->getWidth(), 1000 * percent / 100, 1) << percent;
            EXPECT_NEAR (window->getHeight(), height * percent / 100, 1) << percent;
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
    for (int i = 0; i < 8; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> wa (a->createEditorIfNeeded());
        std::unique_ptr<juce::AudioProcessorEditor> wb (b->createEditorIfNeeded());
        ASSERT_NE (getModuleEditor (*a), nullptr);
        ASSERT_NE (getModuleEditor (*b), getModuleEditor (*a));
        // An open window leaves the sound alone.
        juce::AudioBuffer<float> output;
        ASSERT_TRUE (renderThroughPlugin (*a, input, 48000.0, {}, output, error)) << error;
        EXPECT_EQ (kvtest::maxDeviation (output, reference), 0.0f);
    }
    EXPECT_EQ (getModuleEditor (*a), nullptr);
}
