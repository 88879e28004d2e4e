#pragma once
// A product window as a host shows it, for the window tests and tools: the
// module loaded through JUCE's VST3 hosting, its editor attached to a real
// window (under the Xvfb server the window tests run in), audio and automation
// running on threads of their own, and the user's mouse and keyboard made with
// the X server's test extension, so every event reaches the module's own JUCE
// copy as a real one does.
//
// Attached to a window, the module serves its message loop through the host's
// run loop, that is on this program's message thread: between runs of the
// message loop (pump, waitFor) the test may read the module's components
// directly. Only data members and inline or virtual functions of the module's
// objects are safe to use from here; non-virtual JUCE functions that reach a
// singleton (Desktop, peers, the message manager) would reach this program's
// JUCE copy instead of the module's.

#include "KvModuleEditor.h"
#include "KvPluginHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvhost
{
/** Runs this program's message loop (and with it the attached module's) for a
 * while. */
void pump (int milliseconds);

/** Runs the message loop until the condition holds (true) or the time is up
   (false). Bounds are generous, reached only when something is broken: the
   suite also runs on loaded two-core machines and under sanitizers. */
bool waitFor (const std::function<bool()>& condition, int timeoutMs = 60000);

//==============================================================================
/** Plays a signal through the plug-in on a thread of its own, block after block
   at about the pace of real time (as fast as it can when `realTime` is false),
   until destroyed. The instance must be prepared before and stays prepared. */
class AudioThread
{
public:
    /** `fill` writes the next block's input (channels as the plug-in's buffer
     * holds them). */
    using Fill = std::function<void (juce::AudioBuffer<float>& block, juce::int64 position)>;

    AudioThread (juce::AudioPluginInstance& plugin, int blockSize, double rate, Fill fill, bool realTime = true);
    ~AudioThread();

    /** Blocks processed so far. */
    juce::int64 blocks() const { return processed.load(); }
    /** Waits (pumping the message loop) until n more blocks have been processed.
     */
    bool waitForBlocks (int n);

    /** Pink-ish noise at a level, the same on every channel. */
    static Fill noise (float dBFS, int seed = 1);
    /** A sine on every channel. */
    static Fill sine (double frequency, float dBFS, double rate);

private:
    juce::AudioPluginInstance& plugin;
    std::atomic<bool> stop { false };
    std::atomic<juce::int64> processed { 0 };
    std::thread thread;
};

/** Writes random values to the given parameters from a thread of its own, as
   host automation does (plain setValue: the values reach the module with the
   audio blocks). */
class AutomationThread
{
public:
    AutomationThread (juce::AudioPluginInstance& plugin, std::vector<int> parameters, int periodMs = 5, int seed = 7);
    ~AutomationThread();

private:
    std::atomic<bool> stop { false };
    std::thread thread;
};

//==============================================================================
/** What the host hears of each parameter from the plug-in: 'b' gesture begins,
   'v' value, 'e' gesture ends, per parameter index, in order. */
class HostEditLog : private juce::AudioProcessorParameter::Listener
{
public:
    explicit HostEditLog (juce::AudioPluginInstance& plugin);
    ~HostEditLog() override;

    void clear();
    /** The events of one parameter with runs of values folded into one 'v' ("bve"
     * for one drag). */
    std::string folded (int index) const;
    /** The parameters that saw any event. */
    std::vector<int> touched() const;
    /** Gestures begun and not yet ended, over every parameter. */
    int openGestures() const;
    /** The last value the plug-in sent for a parameter (-1 when none). */
    float lastValue (int index) const;

private:
    void parameterValueChanged (int index, float value) override;
    void parameterGestureChanged (int index, bool starting) override;

    juce::AudioPluginInstance& plugin;
    mutable std::mutex lock;
    std::map<int, std::string> events;
    std::map<int, float> values;
};

//==============================================================================
/** The user's mouse and keyboard through the X server's test extension. Points
   are in the host window's screen coordinates (see WindowedEditor::toScreen).
 */
class XInput
{
public:
    XInput();
    ~XInput();
    bool isOpen() const { return display != nullptr; }

    enum Modifier
    {
        none = 0,
        shift = 1,
        ctrl = 2,
        alt = 4
    };

    void moveTo (juce::Point<int> p);
    void click (juce::Point<int> p, int modifiers = none, int clicks = 1);
    /** Press at `from`, move to `to` in `steps` steps, release. */
    void drag (juce::Point<int> from, juce::Point<int> to, int modifiers = none, int steps = 8);
    /** Press and move without releasing (a drag left open), and its release. */
    void press (juce::Point<int> p, int modifiers = none);
    void dragTo (juce::Point<int> to, int steps = 8);
    void release (int modifiers = none);
    /** Mouse-wheel notches at a point: positive up. */
    void wheel (juce::Point<int> p, int notches, int modifiers = none);
    /** Types text (ASCII) and named keys ("Return", "Escape", "Tab",
     * "BackSpace"). */
    void type (const juce::String& text);
    void key (const char* keySymName);
    /** Top-level windows the X server shows: one more while a popup menu is up. */
    int shownWindows();

private:
    void modifierKeys (int modifiers, bool down);
    void button (int number, bool down);
    void flush();

    void* display = nullptr;
    juce::Point<int> last;
};

//==============================================================================
/** A loaded module with its editor in a real window, audio optionally running.
 */
class WindowedEditor
{
public:
    /** Opens the editor of an instance the caller owns and attaches it to a
     * window. */
    explicit WindowedEditor (juce::AudioPluginInstance& plugin);
    ~WindowedEditor();

    bool isOpen() const { return moduleEditor() != nullptr; }
    /** The module's editor (its own JUCE copy); null once closed. */
    juce::AudioProcessorEditor* moduleEditor() const;
    /** The module's processor. */
    juce::AudioProcessor* moduleProcessor() const;

    /** Screen position of a point of a module component (its own coordinates). */
    juce::Point<int> toScreen (const juce::Component& c, juce::Point<int> local) const;
    juce::Point<int> centreOf (const juce::Component& c) const;

    /** Closes the window and deletes the editor as a host does. */
    void close();

    juce::AudioPluginInstance& plugin;

private:
    std::unique_ptr<juce::AudioProcessorEditor> hostView;
    std::unique_ptr<juce::DocumentWindow> window;
};

//==============================================================================
/** Every component under root (root included) of a type, in depth-first order.
 */
template <typename T>
std::vector<T*> findAll (juce::Component& root)
{
    std::vector<T*> found;
    std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
    {
        if (auto* t = dynamic_cast<T*> (&c))
            found.push_back (t);
        for (int i = 0; i < c.getNumChildComponents(); ++i)
            walk (*c.getChildComponent (i));
    };
    walk (root);
    return found;
}

/** True when the component and all its parents are visible. */
bool isShown (const juce::Component& c);
} // namespace kvhost
