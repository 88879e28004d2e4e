#pragma once
// In-process editor tests of any product: the window made and released as a host does, the
// host's view of parameter edits, and mouse events made by hand. A product's own editor test
// support adds what only its window has.

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kvtest
{
/** The window as a host makes it and releases it. */
template <typename Processor, typename Editor>
struct OpenEditorOf
{
    explicit OpenEditorOf (Processor& p) : processor (p), editor (dynamic_cast<Editor*> (p.createEditorIfNeeded())) {}
    ~OpenEditorOf()
    {
        processor.editorBeingDeleted (editor);
        delete editor;
    }
    OpenEditorOf (const OpenEditorOf&) = delete;
    OpenEditorOf& operator= (const OpenEditorOf&) = delete;

    Editor* operator->() const { return editor; }
    Editor& operator*() const { return *editor; }

    Processor& processor;
    Editor* editor;
};

/** Host notifications of every parameter: per parameter in order, 'b' begin, 'v' value, 'e'
    end, with runs of values folded ("bve" for one edit); all of them in arrival order; the
    last value and how many values each parameter sent (unfolded). */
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
    void parameterValueChanged (int index, float value) override
    {
        add (index, 'v');
        last[index] = value;
        ++count[index];
    }
    void parameterGestureChanged (int index, bool starting) override { add (index, starting ? 'b' : 'e'); }
    void add (int index, char c)
    {
        auto& s = events[index];
        if (! (c == 'v' && ! s.empty() && s.back() == 'v'))
            s += c;
        order.push_back ({ index, c });
    }
    /** The parameter's events with runs of values folded. */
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
    void clear()
    {
        events.clear();
        order.clear();
        last.clear();
        count.clear();
    }

    juce::AudioProcessor& processor;
    std::map<int, std::string> events;
    std::vector<std::pair<int, char>> order;
    std::map<int, float> last;
    std::map<int, int> count;
};

/** A mouse event on a component as JUCE hands it over: a drag once the position left `down`. */
inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position, juce::Point<float> down,
                                    juce::ModifierKeys mods = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, down, now,
                             clicks, position != down);
}

/** One entry of a menu's top level: its id (0 for a sub-menu), text and enabled state. */
struct MenuRow
{
    int id;
    juce::String text;
    bool enabled;
};

/** The top level of a menu, in order. */
inline std::vector<MenuRow> menuRows (const juce::PopupMenu& menu)
{
    std::vector<MenuRow> rows;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        rows.push_back ({ it.getItem().itemID, it.getItem().text, it.getItem().isEnabled });
    return rows;
}

/** Sets the current modifier keys for the scope (code that reads them rather than the event). */
struct ScopedModifiers
{
    explicit ScopedModifiers (juce::ModifierKeys m) : saved (juce::ModifierKeys::currentModifiers)
    {
        juce::ModifierKeys::currentModifiers = m;
    }
    ~ScopedModifiers() { juce::ModifierKeys::currentModifiers = saved; }
    ScopedModifiers (const ScopedModifiers&) = delete;
    ScopedModifiers& operator= (const ScopedModifiers&) = delete;

    juce::ModifierKeys saved;
};
} // namespace kvtest
