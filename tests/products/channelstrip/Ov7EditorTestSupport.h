#pragma once
// In-process tests of the channel strip's window: the processor started as the plug-in
// factory starts it (with its window maker), the window made and released as a host does,
// blocks through the processor, and the host's view of parameter edits.

#include "EditorFixtureSupport.h"
#include "KvParameter.h"
#include "KvPluginPresetMgr.h"
#include "Ov7EditComp.h"
#include "Ov7Editor.h"
#include "Ov7ParamTable.h"
#include "Ov7Processor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace ov7test
{
inline const char* const product = Ov7Processor::productInfo.productName;
/** The artwork and tube tables the build made. */
inline const bool dataNamed = setenv ("KV_COMMON_DATA_DIR", KV_TEST_COMMON_DATA_DIR, 0) == 0;

/** Started as the module's factory starts it, prepared for stereo at 48 kHz. */
inline std::unique_ptr<Ov7Processor> makeProcessor (int blockSize = 256)
{
    auto p = std::make_unique<Ov7Processor>();
    p->setEditorFactory (&Ov7Editor::createFor);
    p->init();
    p->prepareToPlay (48000.0, blockSize);
    return p;
}

/** The window as a host makes it and releases it, with the parameters read once. */
struct OpenEditor : kvtest::OpenEditorOf<Ov7Processor, Ov7Editor>
{
    explicit OpenEditor (Ov7Processor& p) : OpenEditorOf (p)
    {
        if (editor != nullptr)
            editor->pollParameters();
    }
    Ov7EditComp& panel() const { return editor->getPanel(); }
};

/** Plain value through the host parameter (as automation writes it). */
inline void setPlain (Ov7Processor& p, int index, float plain)
{
    auto* param = dynamic_cast<KvParameter*> (p.getHostParameter (index));
    ASSERT_NE (param, nullptr) << index;
    param->setValueNotifyingHost (param->toNormalized (plain));
}

inline void processBlocks (Ov7Processor& p, int blocks, float level, double frequency = 997.0, int blockSize = 256)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    static double phase = 0.0;
    const double step = 2.0 * juce::MathConstants<double>::pi * frequency / 48000.0;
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
}

using kvtest::HostLog;

inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, juce::Point<float> down,
                                 juce::ModifierKeys mods = {})
{
    return kvtest::mouseEvent (c, position, down, mods);
}

inline juce::MouseEvent clickAt (juce::Component& c, int x, int y, juce::ModifierKeys mods = {})
{
    return mouseAt (c, { (float) x, (float) y }, { (float) x, (float) y }, mods);
}

using kvtest::ScopedModifiers;
} // namespace ov7test
