#pragma once
// Ostavel 7's window as a host shows it: the shared window session, with the module's own
// window, panel and processor, and its parameters as the host sets and reads them.

#include "KvEditorHost.h"
#include "Ov7EditComp.h"
#include "Ov7Editor.h"
#include "Ov7ParamTable.h"
#include "Ov7Processor.h"
#include "WindowSessionSupport.h"

#include <algorithm>
#include <vector>

namespace ov7test
{
struct Ov7WindowSession : kvtest::WindowSession
{
    using WindowSession::WindowSession;

    Ov7Editor& editor() const { return *dynamic_cast<Ov7Editor*> (window->moduleEditor()); }
    Ov7EditComp& panel() const { return editor().getPanel(); }
    Ov7Processor& strip() const { return *dynamic_cast<Ov7Processor*> (window->moduleProcessor()); }

    juce::AudioProcessorParameter& param (int index) const { return *plugin->getParameters()[index]; }
    float value (int index) const { return param (index).getValue(); }
    /** A plain value as the host sends it: a step of a stepped parameter (all start at 0), else
        through the parameter's text. */
    void setPlain (int index, float plain)
    {
        auto& p = param (index);
        const int steps = p.getNumSteps();
        p.setValueNotifyingHost (steps > 1 && steps <= 16 ? plain / (float) (steps - 1)
                                                          : p.getValueForText (juce::String (plain)));
    }
    float plainOf (int index) const { return param (index).getText (param (index).getValue(), 64).getFloatValue(); }

    /** The parameters the window edited (the meter output aside). */
    std::vector<int> edited() const
    {
        auto touched = log->touched();
        touched.erase (std::remove (touched.begin(), touched.end(), Ov7Params::numParams), touched.end());
        return touched;
    }
};

/** Audio from `fill` (none when empty) at 48 kHz in blocks of 256, no transport. */
inline kvtest::WindowSetup playing (kvhost::AudioThread::Fill fill)
{
    kvtest::WindowSetup setup;
    setup.audio = std::move (fill);
    return setup;
}
} // namespace ov7test
