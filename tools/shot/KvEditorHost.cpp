/*
 * Plays the host's part around a loaded plug-in: shows its editor in a native window, runs audio
 * and parameter changes on worker threads, logs the edits it reports and sends pointer and key
 * input through the X display. Waits go through pump, which runs the message loop, so they belong
 * on the message thread. WindowedEditor::toScreen turns a component's point into the screen point
 * XInput takes. The threads and the log use the plug-in by reference, so it must outlive them.
 */
#include "KvEditorHost.h"

#include "XTestInput.h"

#include <chrono>
#include <cmath>
#include <random>

namespace kvhost
{
void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool waitFor (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! condition())
    {
        // The second look catches a condition that another thread made true between the loop's
        // test and the clock reading.
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return condition();
        pump (10);
    }
    return true;
}

//==============================================================================
AudioThread::AudioThread (juce::AudioPluginInstance& p, int blockSize, double rate, Fill fill, bool realTime)
    : plugin (p)
{
    thread = std::thread (
        [this, blockSize, rate, fill, realTime]
        {
            // Input and output share this buffer, so it takes the wider of the two: 1 input and 2
            // outputs give 2 channels.
            juce::AudioBuffer<float> block (
                juce::jmax (1, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), blockSize);
            juce::MidiBuffer midi;
            const auto period = std::chrono::duration<double> (blockSize / rate);
            auto next = std::chrono::steady_clock::now();
            for (juce::int64 position = 0; ! stop.load(); position += blockSize)
            {
                block.clear();
                if (fill)
                    fill (block, position);
                plugin.processBlock (block, midi);
                ++processed;
                if (realTime)
                {
                    // The deadline advances from the previous deadline, not from the present time,
                    // so processing time and late wake-ups don't add up. With 480 samples at 48000
                    // Hz the deadlines lie 10 ms apart.
                    next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
                    const auto now = std::chrono::steady_clock::now();
                    if (next > now)
                        std::this_thread::sleep_for (next - now);
                    else
                        next = now; // behind (a loaded machine): carry on from here, no burst
                }
                else
                {
                    std::this_thread::yield();
                }
            }
        });
}

AudioThread::~AudioThread()
{
    stop = true;
    thread.join();
}

bool AudioThread::waitForBlocks (int n)
{
    // A block already in progress counts as the first of the n, so ask for at least 2 when a whole
    // block must run after a change.
    const auto target = processed.load() + n;
    return waitFor ([&] { return processed.load() >= target; });
}

// Sums three one-pole low-pass filters fed with the same white noise, which tilts the spectrum
// towards the low end. The level sets the white noise's standard deviation before the filters: -20
// dBFS gives 0.1.
AudioThread::Fill AudioThread::noise (float dBFS, int seed)
{
    struct Pink
    {
        std::mt19937 rng;
        std::normal_distribution<float> white;
        float b0 = 0, b1 = 0, b2 = 0;
    };
    // Copies of the returned function share this state and continue one sequence, so don't run
    // them on two threads at once.
    auto state = std::make_shared<Pink> (Pink {
        std::mt19937 ((unsigned) seed), std::normal_distribution<float> (0.0f, std::pow (10.0f, dBFS / 20.0f)) });
    return [state] (juce::AudioBuffer<float>& b, juce::int64)
    {
        auto& s = *state;
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const float w = s.white (s.rng);
            s.b0 = 0.99765f * s.b0 + w * 0.0990460f;
            s.b1 = 0.96300f * s.b1 + w * 0.2965164f;
            s.b2 = 0.57000f * s.b2 + w * 1.0526913f;
            const float x = 0.35f * (s.b0 + s.b1 + s.b2 + w * 0.1848f);
            for (int c = 0; c < b.getNumChannels(); ++c)
                b.setSample (c, i, x);
        }
    };
}

// The phase comes from the absolute sample position, so consecutive blocks join without a jump. At
// 1000 Hz and a rate of 48000, sample 60 is at 1.25 cycles, which fmod reduces to 0.25, the
// positive peak.
AudioThread::Fill AudioThread::sine (double frequency, float dBFS, double rate)
{
    const double amplitude = std::pow (10.0, dBFS / 20.0);
    return [=] (juce::AudioBuffer<float>& b, juce::int64 position)
    {
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const double phase = std::fmod ((double) (position + i) * frequency / rate, 1.0);
            const float x = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * phase));
            for (int c = 0; c < b.getNumChannels(); ++c)
                b.setSample (c, i, x);
        }
    };
}

//==============================================================================
AutomationThread::AutomationThread (juce::AudioPluginInstance& plugin, std::vector<int> parameters, int periodMs,
                                    int seed)
{
    thread = std::thread (
        [this, &plugin, parameters, periodMs, seed]
        {
            std::mt19937 rng ((unsigned) seed);
            std::uniform_real_distribution<float> value (0.0f, 1.0f);
            auto& params = plugin.getParameters();
            while (! stop.load() && ! parameters.empty())
            {
                const int index = parameters[rng() % parameters.size()];
                if (index >= 0 && index < params.size())
                    params[index]->setValue (value (rng));
                std::this_thread::sleep_for (std::chrono::milliseconds (periodMs));
            }
        });
}

AutomationThread::~AutomationThread()
{
    stop = true;
    thread.join();
}

//==============================================================================
HostEditLog::HostEditLog (juce::AudioPluginInstance& p) : plugin (p)
{
    // Callbacks can come on other threads, hence the mutex around both maps. The destructor has to
    // unregister, or the parameters would keep a dangling pointer.
    for (auto* param : plugin.getParameters())
        param->addListener (this);
}

HostEditLog::~HostEditLog()
{
    for (auto* param : plugin.getParameters())
        param->removeListener (this);
}

void HostEditLog::clear()
{
    std::lock_guard<std::mutex> g (lock);
    events.clear();
    values.clear();
}

// A 'v' right after another is dropped: "bvvve" becomes "bve", "bvevv" becomes "bvev". find,
// unlike operator[], adds no entry that touched would report.
std::string HostEditLog::folded (int index) const
{
    std::lock_guard<std::mutex> g (lock);
    std::string out;
    const auto it = events.find (index);
    if (it != events.end())
        for (char c : it->second)
            if (! (c == 'v' && ! out.empty() && out.back() == 'v'))
                out += c;
    return out;
}

std::vector<int> HostEditLog::touched() const
{
    std::lock_guard<std::mutex> g (lock);
    std::vector<int> out;
    for (const auto& e : events)
        out.push_back (e.first);
    return out;
}

// "bve" on one parameter and "bv" on another give 1. If clear runs in mid-gesture the 'b' is lost,
// and the later 'e' counts as -1.
int HostEditLog::openGestures() const
{
    std::lock_guard<std::mutex> g (lock);
    int open = 0;
    for (const auto& e : events)
        for (char c : e.second)
            open += c == 'b' ? 1 : c == 'e' ? -1 : 0;
    return open;
}

float HostEditLog::lastValue (int index) const
{
    std::lock_guard<std::mutex> g (lock);
    const auto it = values.find (index);
    return it == values.end() ? -1.0f : it->second;
}

void HostEditLog::parameterValueChanged (int index, float value)
{
    std::lock_guard<std::mutex> g (lock);
    events[index] += 'v';
    values[index] = value;
}

void HostEditLog::parameterGestureChanged (int index, bool starting)
{
    std::lock_guard<std::mutex> g (lock);
    events[index] += starting ? 'b' : 'e';
}

//==============================================================================
XInput::XInput() : display (xtest::open()) {}

XInput::~XInput()
{
    xtest::close (display);
}

void XInput::flush()
{
    xtest::flush (display);
    pump (20);
}

int XInput::shownWindows()
{
    // A window may go between listing and asking about it.
    static const bool lenient = (xtest::installLenientErrorHandler(), true);
    (void) lenient;
    return xtest::shownWindows (display);
}

void XInput::modifierKeys (int modifiers, bool down)
{
    if (modifiers & shift)
        xtest::key (display, "Shift_L", down);
    if (modifiers & ctrl)
        xtest::key (display, "Control_L", down);
    if (modifiers & alt)
        xtest::key (display, "Alt_L", down);
}

void XInput::button (int number, bool down)
{
    xtest::button (display, number, down);
}

void XInput::moveTo (juce::Point<int> p)
{
    last = p;
    xtest::move (display, p.x, p.y);
    flush();
}

// The modifiers go down before the button and up after it, so the clicks carry them. No pump runs
// between clicks, which keeps them close together, as a double click needs.
void XInput::click (juce::Point<int> p, int modifiers, int clicks)
{
    moveTo (p);
    modifierKeys (modifiers, true);
    for (int i = 0; i < clicks; ++i)
    {
        button (1, true);
        button (1, false);
    }
    modifierKeys (modifiers, false);
    flush();
}

// Leaves the button and modifiers held. release must get the same modifiers, or those keys stay
// down for later input.
void XInput::press (juce::Point<int> p, int modifiers)
{
    moveTo (p);
    modifierKeys (modifiers, true);
    button (1, true);
    flush();
}

void XInput::dragTo (juce::Point<int> to, int steps)
{
    const auto from = last;
    for (int i = 1; i <= steps; ++i)
    {
        // Each step is worked out from the fixed start, multiplying before dividing, so rounding
        // doesn't build up: 10 to 30 in 8 steps gives 12, 15, 17 and ends exactly on 30.
        last = from + ((to - from) * i) / steps;
        xtest::move (display, last.x, last.y);
        flush();
    }
}

void XInput::release (int modifiers)
{
    button (1, false);
    modifierKeys (modifiers, false);
    flush();
}

void XInput::drag (juce::Point<int> from, juce::Point<int> to, int modifiers, int steps)
{
    press (from, modifiers);
    dragTo (to, steps);
    release (modifiers);
}

// X reports wheel notches as clicks of button 4 (up) and 5 (down), so -3 sends three clicks of
// button 5.
void XInput::wheel (juce::Point<int> p, int notches, int modifiers)
{
    moveTo (p);
    modifierKeys (modifiers, true);
    for (int i = 0; i < std::abs (notches); ++i)
    {
        button (notches > 0 ? 4 : 5, true);
        button (notches > 0 ? 4 : 5, false);
    }
    modifierKeys (modifiers, false);
    flush();
}

void XInput::key (const char* keySymName)
{
    const bool shifted = xtest::needsShift (display, keySymName);
    if (shifted)
        xtest::key (display, "Shift_L", true);
    xtest::key (display, keySymName, true);
    xtest::key (display, keySymName, false);
    if (shifted)
        xtest::key (display, "Shift_L", false);
    flush();
}

void XInput::type (const juce::String& text)
{
    static const std::map<juce::juce_wchar, const char*> names { { '.', "period" }, { '-', "minus" },
                                                                 { '+', "plus" },   { ',', "comma" },
                                                                 { ' ', "space" },  { '/', "slash" },
                                                                 { ':', "colon" },  { '_', "underscore" } };
    for (auto c : text)
    {
        const auto named = names.find (c);
        // A character outside the table serves as its own key name, which holds for letters and
        // digits; other punctuation needs an entry.
        const juce::String name = named != names.end() ? juce::String (named->second) : juce::String::charToString (c);
        key (name.toRawUTF8());
    }
}

//==============================================================================
WindowedEditor::WindowedEditor (juce::AudioPluginInstance& p) : plugin (p)
{
    static const bool lenient = (xtest::installLenientErrorHandler(), true);
    (void) lenient;
    hostView.reset (plugin.createEditorIfNeeded());
    if (hostView == nullptr)
        return;
    window = std::make_unique<juce::DocumentWindow> ("editor", juce::Colours::black, 0, true);
    window->setUsingNativeTitleBar (true);
    window->setContentNonOwned (hostView.get(), true);
    window->setTopLeftPosition (0, 0);
    window->setVisible (true);
    // The module attaches its view and starts serving its messages through our
    // loop.
    waitFor ([this] { return moduleEditor() != nullptr && moduleEditor()->isVisible(); });
    pump (200);
}

WindowedEditor::~WindowedEditor()
{
    close();
}

juce::AudioProcessorEditor* WindowedEditor::moduleEditor() const
{
    return getModuleEditor (plugin);
}

juce::AudioProcessor* WindowedEditor::moduleProcessor() const
{
    return getModuleProcessor (plugin);
}

// Adds up positions below the top component, whose own position cancels out: (2, 2) in a child at
// (10, 5) gives (12, 7) from the host view's corner. It reads hostView, so call it only before
// close.
juce::Point<int> WindowedEditor::toScreen (const juce::Component& c, juce::Point<int> local) const
{
    // Up the module's own hierarchy by positions and transforms only (its peers
    // live in its JUCE copy); its top component sits in the window the host gave
    // it, at the host view.
    auto p = local.toFloat();
    for (const juce::Component* k = &c; k != nullptr; k = k->getParentComponent())
    {
        p += k->getPosition().toFloat();
        if (k->isTransformed())
            p = p.transformedBy (k->getTransform());
        if (k->getParentComponent() == nullptr)
            p -= k->getPosition().toFloat(); // a desktop component's position is its window's
    }
    return hostView->getScreenPosition() + p.roundToInt();
}

juce::Point<int> WindowedEditor::centreOf (const juce::Component& c) const
{
    return toScreen (c, c.getLocalBounds().getCentre());
}

// Detaches the view, then deletes the window, then the view, and lets the loop handle messages
// left over. The null checks make a second call do nothing, as when the destructor follows an
// explicit close.
void WindowedEditor::close()
{
    if (window != nullptr)
    {
        window->clearContentComponent();
        window = nullptr;
    }
    if (hostView != nullptr)
    {
        hostView = nullptr;
        pump (50);
    }
}

//==============================================================================
bool isShown (const juce::Component& c)
{
    // isVisible reports a component's own flag, which stays true inside a hidden parent, so the
    // whole chain has to be checked.
    for (const juce::Component* k = &c; k != nullptr; k = k->getParentComponent())
        if (! k->isVisible())
            return false;
    return true;
}
} // namespace kvhost
