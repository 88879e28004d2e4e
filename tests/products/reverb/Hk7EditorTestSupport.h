#pragma once
// In-process tests of the reverb's window: the processor started as the plug-in factory
// starts it (with its window maker), the window made and released as a host does, blocks
// through the processor, the host's view of parameter edits, and mouse events made by hand.

#include "EditorFixtureSupport.h"
#include "Hk7EditComp.h"
#include "Hk7Editor.h"
#include "Hk7Processor.h"
#include "HkParamTable.h"
#include "KvParameter.h"
#include "KvPluginPresetMgr.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace hk7test
{
inline const char* const product = Hk7Processor::productInfo.productName;
/** The artwork the build drew. */
inline const bool dataNamed = setenv ("KV_COMMON_DATA_DIR", KV_TEST_COMMON_DATA_DIR, 0) == 0;

/** Started as the module's factory starts it, prepared for stereo at the given rate. */
inline std::unique_ptr<Hk7Processor> makeProcessor (double rate = 48000.0, int blockSize = 256)
{
    auto p = std::make_unique<Hk7Processor>();
    p->setEditorFactory (&Hk7Editor::createFor);
    p->init();
    // The preferences file outlives a test within one process: every test starts from the
    // defaults.
    for (const char* key : { "ViewInfo", "DetailedView", "MaxTimeMsec", "EnvGainRange", "DuckGainRange", "LockMix",
                             "InterfaceScale", "MeterUpdateMsec" })
        p->getPrefs()->removeValue (key);
    p->setRateAndBufferSizeDetails (rate, blockSize);
    p->prepareToPlay (rate, blockSize);
    return p;
}

/** The window as a host makes it and releases it. */
struct OpenEditor : kvtest::OpenEditorOf<Hk7Processor, Hk7Editor>
{
    using OpenEditorOf::OpenEditorOf;
    Hk7EditComp& comp() const { return editor->getEditComp(); }
};

inline KvParameter& param (Hk7Processor& p, int index)
{
    return *dynamic_cast<KvParameter*> (p.getHostParameter (index));
}

/** Plain value through the host parameter, as automation writes it. */
inline void setPlain (Hk7Processor& p, int index, float plain)
{
    auto& k = param (p, index);
    k.setValueNotifyingHost (k.toNormalized (plain));
}

inline void setNormalized (Hk7Processor& p, int index, float normalized)
{
    param (p, index).setValueNotifyingHost (normalized);
}

/** Blocks of a sine (or silence at level 0) through the processor; the host tempo rides along. */
inline void processBlocks (Hk7Processor& p, int blocks, float level, double bpm = 120.0, int blockSize = 256)
{
    struct Head : juce::AudioPlayHead
    {
        double bpm;
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            info.setIsPlaying (true);
            return info;
        }
    } head;
    head.bpm = bpm;
    p.setPlayHead (&head);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double phase = 0.0;
    const double step = 2.0 * juce::MathConstants<double>::pi * 997.0 / p.getSampleRate();
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const float s = level * (float) std::sin (phase);
            phase += step;
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, s);
        }
        p.processBlock (buffer, midi);
    }
    p.setPlayHead (nullptr);
}

using kvtest::HostLog;

inline int undoDepth (Hk7Editor& e)
{
    return e.getPresetMgr().getUndoDepth();
}

inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, juce::Point<float> down,
                                 juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    return kvtest::mouseEvent (c, position, down, mods);
}

/** Press at `from`, drag through `to` in steps, release: the component's own handlers. */
inline void dragOn (juce::Component& c, juce::Point<int> from, juce::Point<int> to, int steps = 6)
{
    const auto f = from.toFloat();
    c.mouseDown (mouseAt (c, f, f));
    for (int s = 1; s <= steps; ++s)
    {
        const auto p = f + (to.toFloat() - f) * ((float) s / (float) steps);
        c.mouseDrag (mouseAt (c, p, f));
    }
    c.mouseUp (mouseAt (c, to.toFloat(), f));
}

inline void clickOn (juce::Component& c, juce::Point<int> at,
                     juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto p = at.toFloat();
    c.mouseDown (mouseAt (c, p, p, mods));
    c.mouseUp (mouseAt (c, p, p, mods));
}
} // namespace hk7test
