#pragma once
// In-process tests of the limiter's window: the processor started as the plug-in factory
// starts it (with its window maker), the window made and released as a host does, signals
// through the processor, mouse events made by hand and the host's view of parameter edits.

#include "DitherComp.h"
#include "EditorFixtureSupport.h"
#include "KvLmC.h"
#include "KvParameter.h"
#include "KvPluginPresetMgr.h"
#include "LimiterComp.h"
#include "LmEditor.h"
#include "LmParams.h"
#include "LmProcessor.h"
#include "LoudnessComp.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lmedtest
{
inline const char* const product = LmProcessor::productInfo.productName;
/** The artwork the build drew. */
inline const bool artworkNamed = setenv ("KV_COMMON_DATA_DIR", KV_TEST_COMMON_DATA_DIR, 0) == 0;

/** Started as the module's factory starts it, prepared at 48 kHz (stereo unless mono). */
inline std::unique_ptr<LmProcessor> makeProcessor (bool mono = false, int blockSize = 256)
{
    auto p = std::make_unique<LmProcessor>();
    p->setEditorFactory (&LmEditor::createFor);
    p->init();
    if (mono)
    {
        auto layout = p->getBusesLayout();
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
        EXPECT_TRUE (p->setBusesLayout (layout));
    }
    p->prepareToPlay (48000.0, blockSize);
    return p;
}

/** The window as a host makes it and releases it. */
struct OpenEditor : kvtest::OpenEditorOf<LmProcessor, LmEditor>
{
    using OpenEditorOf::OpenEditorOf;
    LimiterComp& limiter() const { return editor->getLimiterComp(); }
    LoudnessComp& loudness() const { return editor->getLoudnessComp(); }
    DitherComp& dither() const { return editor->getDitherComp(); }
    int undoDepth() const { return editor->getPluginPresetMgr().getUndoDepth(); }
};

/** A plain value through the host parameter, as automation writes it. */
inline void setPlain (LmProcessor& p, int index, float plain)
{
    auto* param = dynamic_cast<KvParameter*> (p.getHostParameter (index));
    ASSERT_NE (param, nullptr) << index;
    param->setValueNotifyingHost (param->toNormalized (plain));
}

/** Blocks of a signal through the processor: `sample` (channel, index from the start) gives
    each sample. */
inline void play (LmProcessor& p, double seconds, const std::function<float (int, juce::int64)>& sample,
                  int blockSize = 256)
{
    const int channels = p.getTotalNumInputChannels();
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    const auto total = (juce::int64) (seconds * 48000.0);
    for (juce::int64 done = 0; done < total; done += blockSize)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, sample (c, done + i));
        p.processBlock (buffer, midi);
    }
}

/** A sine of a peak level in dBFS on every channel (or one level per channel). */
inline std::function<float (int, juce::int64)> sine (float dBFS, double hz = 997.0, float rightDbfs = 1000.0f)
{
    return [=] (int c, juce::int64 i)
    {
        const float level = c == 1 && rightDbfs < 999.0f ? rightDbfs : dBFS;
        return std::pow (10.0f, level / 20.0f)
               * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / 48000.0);
    };
}

using kvtest::HostLog;

using kvtest::mouseEvent;

/** A press and release in the middle of a component. */
inline void click (juce::Component& c, juce::ModifierKeys mods = {})
{
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    c.mouseDown (mouseEvent (c, centre, centre, mods.withFlags (juce::ModifierKeys::leftButtonModifier)));
    c.mouseUp (mouseEvent (c, centre, centre, mods));
}

/** A press in the middle, a drag by (dx, dy) in steps, and the release. */
inline void drag (juce::Component& c, float dx, float dy)
{
    const auto from = c.getLocalBounds().getCentre().toFloat();
    const auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    c.mouseDown (mouseEvent (c, from, from, mods));
    for (int k = 1; k <= 8; ++k)
        c.mouseDrag (mouseEvent (c, from + juce::Point<float> (dx, dy) * ((float) k / 8.0f), from, mods));
    c.mouseUp (mouseEvent (c, from + juce::Point<float> (dx, dy), from, {}));
}
} // namespace lmedtest
