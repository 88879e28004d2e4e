#pragma once
// In-process tests of the channel strip's window: the processor started as the plug-in
// factory starts it (with its window maker), the window made and released as a host does,
// blocks through the processor, and the host's view of parameter edits.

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
#include <map>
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

/** The window as a host makes it and releases it. */
struct OpenEditor
{
    explicit OpenEditor (Ov7Processor& p) : processor (p), editor (dynamic_cast<Ov7Editor*> (p.createEditorIfNeeded()))
    {
        if (editor != nullptr)
            editor->pollParameters();
    }
    ~OpenEditor()
    {
        processor.editorBeingDeleted (editor);
        delete editor;
    }
    Ov7Editor* operator->() const { return editor; }
    Ov7Editor& operator*() const { return *editor; }
    Ov7EditComp& panel() const { return editor->getPanel(); }

    Ov7Processor& processor;
    Ov7Editor* editor;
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

/** Host notifications of every parameter, in order per parameter: 'b' begin, 'v' value, 'e' end. */
struct HostLog : juce::AudioProcessorParameter::Listener
{
    explicit HostLog (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* param : processor.getParameters())
            param->addListener (this);
    }
    ~HostLog() override
    {
        for (auto* param : processor.getParameters())
            param->removeListener (this);
    }
    void parameterValueChanged (int index, float) override { add (index, 'v'); }
    void parameterGestureChanged (int index, bool starting) override { add (index, starting ? 'b' : 'e'); }
    void add (int index, char c)
    {
        auto& s = events[index];
        if (! (c == 'v' && ! s.empty() && s.back() == 'v'))
            s += c;
    }
    /** The parameter's events with runs of values folded ("bve" for one edit). */
    std::string of (int index) const
    {
        auto it = events.find (index);
        return it != events.end() ? it->second : std::string();
    }
    std::vector<int> touched() const
    {
        std::vector<int> out;
        for (const auto& e : events)
            out.push_back (e.first);
        return out;
    }
    void clear() { events.clear(); }

    juce::AudioProcessor& processor;
    std::map<int, std::string> events;
};

inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, juce::Point<float> down,
                                 juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, down, now, 1,
                             position != down);
}

inline juce::MouseEvent clickAt (juce::Component& c, int x, int y, juce::ModifierKeys mods = {})
{
    return mouseAt (c, { (float) x, (float) y }, { (float) x, (float) y }, mods);
}

/** Sets the current modifier keys for the scope (code that reads them, not the event). */
struct ScopedModifiers
{
    explicit ScopedModifiers (juce::ModifierKeys m) : saved (juce::ModifierKeys::currentModifiers)
    {
        juce::ModifierKeys::currentModifiers = m;
    }
    ~ScopedModifiers() { juce::ModifierKeys::currentModifiers = saved; }
    juce::ModifierKeys saved;
};
} // namespace ov7test
