// Lumeric 7's window opened the way a host opens it, through JUCE's VST3 hosting: the module
// makes its window in its own JUCE copy; the host sees its view at the size of the view
// combination the preferences choose, at the interface scale.

#include "DspTestSupport.h"
#include "KvModuleEditor.h"
#include "KvPluginHost.h"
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
            ASSERT_TRUE (plugin->hasEditor());
            std::unique_ptr<juce::AudioProcessorEditor> window (plugin->createEditorIfNeeded());
            ASSERT_NE (window, nullptr);
            auto* editor = getModuleEditor (*plugin);
            ASSERT_NE (editor, nullptr);
            EXPECT_EQ (editor->getWidth(), v.width);
            EXPECT_EQ (editor->getHeight(), v.height);
            EXPECT_NEAR (window->getWidth(), v.width * percent / 100, 1);
            EXPECT_NEAR (window->getHeight(), v.height * percent / 100, 1);
        }
}

TEST (Lumeric7EditorHost, OpensAndClosesManyTimesInSeveralInstancesWhileAudioRuns)
{
    // Leaks in either JUCE copy fail the test through the leak detector's report.
    auto a = load();
    auto b = load();
    ASSERT_TRUE (a && b);
    const auto input = makeSineTone (48000.0, 997.0, 0.1, -12.0);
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
