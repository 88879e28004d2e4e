// Screenshot of a module's editor: loads a VST3 module through JUCE's VST3 hosting as a host
// does, opens its editor, lets it settle, renders it at an interface scale and writes a PNG.
//     kvshot --plugin <module.vst3> --out <file.png> [--scale <percent>] [--settle <ms>]
//            [--param <name or #index>=<0..1>]... [--state <file>] [--window] [--noise <dBFS>]
//            [--open presetmenu|toolsmenu|prefs|presetmgr]
// With --window (needs an X display, e.g. under xvfb-run) the editor is attached to a real
// window as in a host, so its live views run; --noise feeds pink-ish noise through the module
// meanwhile, so spectra and meters have something to show.
// --open (with --window) opens one of the menu bar's popups as a user does, with the mouse and
// the keyboard through the X server, and writes what the screen shows of it instead of the
// editor: the preset menu (its "User" submenu open) or the tools menu with the control that
// opened it, or the dialog that "Preferences..." or "User Preset Manager..." opens. These are
// windows of their own, taken in the screen's pixels, not at --scale (the menus follow the
// window's interface scale, the "InterfaceScale" preference).

#include "KvEditorHost.h"
#include "KvModuleEditor.h"
#include "KvPluginHost.h"
#include "MenuBarComp.h"
#include "XScreenGrab.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <set>
#include <thread>

namespace
{
/** Without a window manager an X server answers some of JUCE's requests with errors that
    Xlib's default handler treats as fatal; a screenshot can do without them. */
int lenientXErrorHandler (Display*, XErrorEvent*)
{
    return 0;
}

/** Plays noise through the plug-in for a while, letting the message loop run between blocks. */
void playNoise (juce::AudioPluginInstance& plugin, float dBFS, int milliseconds)
{
    constexpr int block = 512;
    plugin.prepareToPlay (48000.0, block);
    juce::AudioBuffer<float> buffer (juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), block);
    juce::MidiBuffer midi;
    std::mt19937 rng (1);
    std::normal_distribution<float> white (0.0f, std::pow (10.0f, dBFS / 20.0f));
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f; // a light pink tilt (three one-pole sections)
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
    {
        buffer.clear();
        for (int i = 0; i < block; ++i)
        {
            const float w = white (rng);
            b0 = 0.99765f * b0 + w * 0.0990460f;
            b1 = 0.96300f * b1 + w * 0.2965164f;
            b2 = 0.57000f * b2 + w * 1.0526913f;
            const float x = 0.35f * (b0 + b1 + b2 + w * 0.1848f);
            for (int c = 0; c < 2 && c < buffer.getNumChannels(); ++c)
                buffer.setSample (c, i, x);
        }
        plugin.processBlock (buffer, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (block * 1000 / 48000);
    }
    plugin.releaseResources();
}

int usage()
{
    std::cerr << "usage: kvshot --plugin <module.vst3> --out <file.png> [--scale <percent>] [--settle <ms>]\n"
                 "              [--param <name or #index>=<0..1>]... [--state <file>] [--window] [--noise <dBFS>]\n"
                 "              [--open presetmenu|toolsmenu|prefs|presetmgr]\n";
    return 2;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (! image.isValid() || ! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
    {
        std::cerr << "kvshot: cannot write " << file.getFullPathName() << "\n";
        return false;
    }
    std::cout << "kvshot: " << image.getWidth() << " x " << image.getHeight() << " written to "
              << file.getFullPathName() << "\n";
    return true;
}

/** The screen rectangle a module component covers. */
juce::Rectangle<int> screenBounds (const kvhost::WindowedEditor& window, const juce::Component& c)
{
    const auto a = window.toScreen (c, { 0, 0 });
    const auto b = window.toScreen (c, { c.getWidth(), c.getHeight() });
    return juce::Rectangle<int>::leftTopRightBottom (std::min (a.x, b.x), std::min (a.y, b.y), std::max (a.x, b.x),
                                                     std::max (a.y, b.y));
}

/** Waits for the popup or dialog the keys and clicks open, writes what the screen shows of it
    and ends the program: with `also` (the control that opened a menu) not empty, every new
    window (a menu and its open submenu) and the control; otherwise the topmost new window.
    It waits for `wanted` new windows. Runs on a thread of its own: a dialog runs a modal loop
    of the module's on the message thread, which returns only when the dialog closes. */
[[noreturn]] void grabNewWindowAndExit (std::set<unsigned long> before, juce::Rectangle<int> also, size_t wanted,
                                        juce::File out)
{
    int result = 1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    std::vector<kvhost::xgrab::Window> fresh;
    while (fresh.size() < wanted && std::chrono::steady_clock::now() < end)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        fresh.clear();
        for (const auto& w : kvhost::xgrab::mappedTopLevelWindows())
            if (before.count (w.id) == 0 && w.width > 8 && w.height > 8)
                fresh.push_back (w);
    }
    if (fresh.size() < wanted)
        std::cerr << "kvshot: " << (fresh.empty() ? "nothing" : "not all of it") << " opened\n";
    else
    {
        // Drawn and laid out by now (a submenu too); the topmost new window is the one opened last.
        std::this_thread::sleep_for (std::chrono::milliseconds (700));
        juce::Rectangle<int> area;
        for (const auto& now : kvhost::xgrab::mappedTopLevelWindows())
            if (before.count (now.id) == 0 && now.width > 8 && now.height > 8)
                area = also.isEmpty() ? juce::Rectangle<int> (now.x, now.y, now.width, now.height)
                                      : area.getUnion ({ now.x, now.y, now.width, now.height });
        if (! also.isEmpty())
            area = area.getUnion (also);
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        if (! kvhost::xgrab::grab (area.getX(), area.getY(), area.getWidth(), area.getHeight(), pixels, width, height))
            std::cerr << "kvshot: cannot read the screen\n";
        else
        {
            juce::Image image (juce::Image::ARGB, width, height, false);
            {
                const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        data.setPixelColour (x, y, juce::Colour (pixels[(size_t) (y * width + x)]));
            }
            result = writePng (image, out) ? 0 : 1;
        }
    }
    std::cout.flush();
    std::_Exit (result);
}

/** --open: the editor in a window at the screen's top left, a popup of its menu bar opened
    with the mouse and keys, and its picture taken from the screen. Does not return. */
[[noreturn]] void openAndGrab (juce::AudioPluginInstance& instance, const juce::String& what, bool noise, float noiseDb,
                               int settleMs, const juce::File& out)
{
    kvhost::WindowedEditor window (instance);
    kvhost::XInput input;
    const auto fail = [] (const char* why)
    {
        std::cerr << "kvshot: " << why << "\n";
        std::cout.flush();
        std::_Exit (1);
    };
    if (! window.isOpen())
        fail ("the module opened no editor");
    if (! input.isOpen())
        fail ("no X display with the test extension");
    if (noise)
        playNoise (instance, noiseDb, settleMs);
    else
        kvhost::pump (settleMs);
    // The module's own objects: pointers and members only.
    const auto bars = kvhost::findAll<MenuBarComp> (*window.moduleEditor());
    if (bars.size() != 1)
        fail ("no menu bar in the editor");
    const bool presets = what == "presetmenu" || what == "presetmgr";
    juce::Component* control = presets ? bars[0]->getComponent (MenuBarComp::presetName)
                                       : static_cast<juce::Component*> (&bars[0]->getButton (MenuBarComp::tools));
    if (control == nullptr)
        fail ("no such control in the menu bar");
    const auto controlArea = screenBounds (window, *control);

    std::set<unsigned long> before;
    for (const auto& w : kvhost::xgrab::mappedTopLevelWindows())
        before.insert (w.id);
    input.click (controlArea.getCentre());
    // Out of the way, so that no item is highlighted and no tooltip shows.
    input.moveTo ({ 4000, 4000 }); // the X server keeps the pointer on the screen
    kvhost::pump (500);
    const bool menu = what == "presetmenu" || what == "toolsmenu";
    if (! menu)
    {
        // "Preferences..." is the tools menu's last item, "User Preset Manager..." the one
        // above the main preset menu's last ("Overwrite duplicate names"); the menus wrap.
        for (int i = what == "prefs" ? 1 : 2; i > 0; --i)
        {
            input.key ("Up");
            kvhost::pump (100);
        }
        // The menu closes with the choice: only the dialog is new then.
        before.clear();
        for (const auto& w : kvhost::xgrab::mappedTopLevelWindows())
            before.insert (w.id);
    }
    std::thread (grabNewWindowAndExit, before, menu ? controlArea : juce::Rectangle<int>(),
                 what == "presetmenu" ? (size_t) 2 : (size_t) 1, out)
        .detach();
    if (! menu)
        input.key ("Return");
    else if (presets)
    {
        // "Factory", "User", and its submenu open, showing the user presets.
        for (const char* key : { "Down", "Down", "Right" })
        {
            input.key (key);
            kvhost::pump (100);
        }
    }
    for (;;)
        kvhost::pump (1000);
}
} // namespace

int main (int argc, char** argv)
{
    juce::String plugin, out, state;
    int scalePercent = 100, settleMs = 400;
    bool window = false;
    float noiseDb = 0.0f;
    bool noise = false;
    juce::String open;
    juce::StringArray params;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const bool hasValue = i + 1 < argc;
        if (arg == "--plugin" && hasValue)
            plugin = argv[++i];
        else if (arg == "--out" && hasValue)
            out = argv[++i];
        else if (arg == "--scale" && hasValue)
            scalePercent = juce::String (argv[++i]).getIntValue();
        else if (arg == "--settle" && hasValue)
            settleMs = juce::String (argv[++i]).getIntValue();
        else if (arg == "--param" && hasValue)
            params.add (argv[++i]);
        else if (arg == "--state" && hasValue)
            state = argv[++i];
        else if (arg == "--window")
            window = true;
        else if (arg == "--open" && hasValue)
            open = argv[++i];
        else if (arg == "--noise" && hasValue)
        {
            noise = true;
            noiseDb = juce::String (argv[++i]).getFloatValue();
        }
        else
            return usage();
    }
    if (plugin.isEmpty() || out.isEmpty() || scalePercent < 10 || scalePercent > 400)
        return usage();
    if (open.isNotEmpty()
        && (! window || ! juce::StringArray { "presetmenu", "toolsmenu", "prefs", "presetmgr" }.contains (open)))
        return usage();

    if (window)
        XSetErrorHandler (lenientXErrorHandler);
    juce::ScopedJuceInitialiser_GUI init;
    juce::String error;
    auto instance = loadVst3Plugin (juce::File::getCurrentWorkingDirectory().getChildFile (plugin), 48000.0, 512, error);
    if (instance == nullptr)
    {
        std::cerr << "kvshot: " << error << "\n";
        return 1;
    }
    if (state.isNotEmpty() && ! loadStateFile (*instance, juce::File::getCurrentWorkingDirectory().getChildFile (state), error))
    {
        std::cerr << "kvshot: " << error << "\n";
        return 1;
    }
    for (const auto& p : params)
    {
        const auto name = p.upToLastOccurrenceOf ("=", false, false);
        const float value = p.fromLastOccurrenceOf ("=", false, false).getFloatValue();
        if (! setParameterNormalised (*instance, name, value, error))
        {
            std::cerr << "kvshot: " << error << "\n";
            return 1;
        }
    }

    if (open.isNotEmpty())
        openAndGrab (*instance, open, noise, noiseDb, settleMs,
                     juce::File::getCurrentWorkingDirectory().getChildFile (out));

    int result = 0;
    {
        std::unique_ptr<juce::AudioProcessorEditor> hostView (instance->createEditorIfNeeded());
        std::unique_ptr<juce::DocumentWindow> frame;
        if (window && hostView != nullptr)
        {
            frame = std::make_unique<juce::DocumentWindow> ("kvshot", juce::Colours::black, 0);
            frame->setUsingNativeTitleBar (true);
            frame->setContentNonOwned (hostView.get(), true);
            frame->setVisible (true);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        }
        if (hostView == nullptr || getModuleEditor (*instance) == nullptr)
        {
            std::cerr << "kvshot: the module opened no editor\n";
            return 1;
        }
        if (noise)
            playNoise (*instance, noiseDb, settleMs);
        else if (frame != nullptr)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (settleMs);
        else
            juce::Thread::sleep (settleMs); // the module's timers poll its parameters meanwhile
        const juce::Image image = snapshotModuleEditor (*instance, (float) scalePercent / 100.0f);
        if (! writePng (image, juce::File::getCurrentWorkingDirectory().getChildFile (out)))
            result = 1;
        if (frame != nullptr)
            frame->clearContentComponent();
    }
    // The snapshot let this program's JUCE copy draw with the module's fonts and images, so the
    // two copies' leak counters (one per copy, balanced only across both) would report at exit
    // objects that were in fact freed. Nothing is left to clean up that the system does not.
    std::cout.flush();
    std::_Exit (result);
}
