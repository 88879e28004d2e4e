#pragma once
// In-process editor tests: the test product's processor and editor in this process's JUCE,
// mouse events made by hand, and a parameter listener that records host notifications.

#include "EditorFixtureSupport.h"
#include "KvEditor.h"
#include "TpEditor.h"
#include "TpProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace edtest
{
/** The artwork the build drew (tests/framework/CMakeLists.txt names the folder). */
inline const bool artworkNamed = setenv ("KV_COMMON_DATA_DIR", KV_TEST_COMMON_DATA_DIR, 0) == 0;

inline std::unique_ptr<TpProcessor> makeProcessor()
{
    auto p = std::make_unique<TpProcessor>();
    p->init();
    return p;
}

/** An editor made as a host makes it, and released as a host releases it. */
using OpenEditor = kvtest::OpenEditorOf<TpProcessor, TpEditor>;

using kvtest::mouseEvent;

inline juce::MouseEvent mouseAt (juce::Component& c, float x, float y, juce::ModifierKeys mods = {})
{
    return mouseEvent (c, { x, y }, { x, y }, mods);
}

/** Host notifications of one parameter, in order: 'b' begin, 'v' value, 'e' end. */
struct ParamRecorder : juce::AudioProcessorParameter::Listener
{
    explicit ParamRecorder (juce::AudioProcessorParameter* p) : parameter (p) { parameter->addListener (this); }
    ~ParamRecorder() override { parameter->removeListener (this); }
    void parameterValueChanged (int, float v) override
    {
        events += 'v';
        values.push_back (v);
    }
    void parameterGestureChanged (int, bool starting) override { events += starting ? 'b' : 'e'; }

    /** The events with runs of values folded into one 'v'. */
    std::string folded() const
    {
        std::string out;
        for (char c : events)
            if (! (c == 'v' && ! out.empty() && out.back() == 'v'))
                out += c;
        return out;
    }

    juce::AudioProcessorParameter* parameter;
    std::string events;
    std::vector<float> values;
};
} // namespace edtest
