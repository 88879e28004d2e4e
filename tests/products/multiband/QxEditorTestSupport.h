#pragma once
// In-process tests of Quorvex 7's window: the processor started as the module's factory starts
// it (with its window maker), the window made and released as a host does, audio blocks
// through the processor on the test's thread, the host's view of parameter edits, and mouse
// events made by hand. (These files see the editor's headers, so the engine is reached only
// through QxEditorProbe.h.)

#include "BandView.h"
#include "BandViewComp.h"
#include "DynViewComp.h"
#include "KvParameter.h"
#include "KvPluginPresetMgr.h"
#include "QxEditor.h"
#include "QxParamTable.h"
#include "QxProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qxed
{
/** The artwork the build drew. */
inline const bool artworkNamed = setenv ("KV_COMMON_DATA_DIR", KV_TEST_COMMON_DATA_DIR, 0) == 0;

using QxParams::bandParam;

/** Started as the module's factory starts it, prepared for stereo at 48 kHz. */
inline std::unique_ptr<QxProcessor> makeProcessor (double rate = 48000.0, int blockSize = 256)
{
    auto p = std::make_unique<QxProcessor>();
    p->setEditorFactory (&QxEditor::createFor);
    p->init();
    p->prepareToPlay (rate, blockSize);
    return p;
}

/** The window as a host makes it and releases it. */
struct OpenEditor
{
    explicit OpenEditor (QxProcessor& p) : processor (p), editor (dynamic_cast<QxEditor*> (p.createEditorIfNeeded()))
    {
        if (editor != nullptr)
        {
            // A window of the editor's own size, so views lay out as on screen.
            editor->setBounds (0, 0, editor->getWidth(), editor->getHeight());
        }
    }
    ~OpenEditor()
    {
        processor.editorBeingDeleted (editor);
        delete editor;
    }
    QxEditor* operator->() const { return editor; }
    QxEditor& operator*() const { return *editor; }
    BandViewComp& display() const { return *editor->getBandViewComp(); }
    BandView& bands() const { return editor->getBandViewComp()->getBandView(); }
    DynViewComp& dyn() const { return *editor->getDynViewComp(); }
    int undoDepth() const { return editor->getPluginPresetMgr().getUndoDepth(); }

    QxProcessor& processor;
    QxEditor* editor;
};

inline KvParameter* param (QxProcessor& p, int index)
{
    return dynamic_cast<KvParameter*> (p.getHostParameter (index));
}

/** Plain value through the host parameter, as host automation writes it. */
inline void setPlain (QxProcessor& p, int index, float plain)
{
    auto* h = param (p, index);
    ASSERT_NE (h, nullptr) << index;
    h->setValueNotifyingHost (h->toNormalized (plain));
}

/** Band edges (upper edges of bands 0..n-2; the last band reaches 20 kHz) and the rest Off. */
inline void setBands (QxProcessor& p, std::vector<float> upperEdges)
{
    const int n = (int) upperEdges.size() + 1;
    for (int b = 0; b < QxParams::numBands; ++b)
    {
        setPlain (p, bandParam (b, QxParams::enable), b < n ? 2.0f : 0.0f);
        setPlain (p, bandParam (b, QxParams::hi), b < n - 1 ? upperEdges[(size_t) b] : 20000.0f);
    }
}

/** Blocks of a signal through the processor, as the host's audio thread would play them. */
struct Player
{
    explicit Player (QxProcessor& p, int blockSize = 256) : processor (p), buffer (2, blockSize) {}

    /** Each channel a sum of (frequency, amplitude) tones; right = left unless given. */
    void tones (int blocks, std::vector<std::pair<double, float>> left,
                std::vector<std::pair<double, float>> right = { { -1.0, 0.0f } })
    {
        const bool sameRight = ! right.empty() && right[0].first < 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i, ++n)
            {
                auto sum = [this] (const std::vector<std::pair<double, float>>& ts)
                {
                    double s = 0.0;
                    for (const auto& t : ts)
                        s += t.second
                             * std::sin (2.0 * juce::MathConstants<double>::pi * t.first * (double) n / 48000.0);
                    return (float) s;
                };
                const float l = sum (left);
                buffer.setSample (0, i, l);
                buffer.setSample (1, i, sameRight ? l : sum (right));
            }
            processor.processBlock (buffer, midi);
        }
    }

    void noise (int blocks, float amplitude)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float v = amplitude * (random.nextFloat() * 2.0f - 1.0f);
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }
            processor.processBlock (buffer, midi);
        }
    }

    QxProcessor& processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    juce::Random random { 11 };
    juce::int64 n = 0;
};

/** Host notifications per parameter: 'b' begin, 'v' value (runs folded), 'e' end. */
struct HostLog : juce::AudioProcessorParameter::Listener
{
    explicit HostLog (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* h : processor.getParameters())
            h->addListener (this);
    }
    ~HostLog() override
    {
        for (auto* h : processor.getParameters())
            h->removeListener (this);
    }
    void parameterValueChanged (int index, float) override { add (index, 'v'); }
    void parameterGestureChanged (int index, bool starting) override { add (index, starting ? 'b' : 'e'); }
    void add (int index, char c)
    {
        auto& s = events[index];
        if (! (c == 'v' && ! s.empty() && s.back() == 'v'))
            s += c;
    }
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
    /** Every touched parameter saw exactly one gesture around its values. */
    bool eachOneGesture() const
    {
        for (const auto& e : events)
            if (e.second != "bve" && e.second != "be")
                return false;
        return ! events.empty();
    }
    void clear() { events.clear(); }

    juce::AudioProcessor& processor;
    std::map<int, std::string> events;
};

inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> position, juce::Point<int> down,
                                 juce::ModifierKeys mods = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                             down.toFloat(), now, clicks, position != down);
}

/** Press at from, drag through to, release: the component's own mouse handlers, as JUCE calls them. */
inline void drag (juce::Component& c, juce::Point<int> from, juce::Point<int> to, juce::ModifierKeys mods = {},
                  int steps = 4)
{
    const auto buttonMods = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
    c.mouseDown (mouseAt (c, from, from, buttonMods));
    for (int s = 1; s <= steps; ++s)
        c.mouseDrag (mouseAt (c, from + (to - from) * s / steps, from, buttonMods));
    c.mouseUp (mouseAt (c, to, from, mods));
}

inline void click (juce::Component& c, juce::Point<int> at, juce::ModifierKeys mods = {})
{
    drag (c, at, at, mods, 0);
}

/** Sets the current modifier keys for the scope (code that reads them rather than the event). */
struct ScopedModifiers
{
    explicit ScopedModifiers (juce::ModifierKeys m) : saved (juce::ModifierKeys::currentModifiers)
    {
        juce::ModifierKeys::currentModifiers = m;
    }
    ~ScopedModifiers() { juce::ModifierKeys::currentModifiers = saved; }
    juce::ModifierKeys saved;
};

inline const juce::ModifierKeys shift { juce::ModifierKeys::shiftModifier };
inline const juce::ModifierKeys alt { juce::ModifierKeys::altModifier };
} // namespace qxed
