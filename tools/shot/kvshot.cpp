// Screenshot of a module's editor: loads a VST3 module through JUCE's VST3 hosting as a host
// does, opens its editor, lets it settle, renders it at an interface scale and writes a PNG.
//     kvshot --plugin <module.vst3> --out <file.png> [--scale <percent>] [--settle <ms>]
//            [--param <name or #index>=<0..1>]... [--state <file>] [--window] [--noise <dBFS>]
// With --window (needs an X display, e.g. under xvfb-run) the editor is attached to a real
// window as in a host, so its live views run; --noise feeds pink-ish noise through the module
// meanwhile, so spectra and meters have something to show.

#include "KvModuleEditor.h"
#include "KvPluginHost.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <iostream>
#include <random>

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
                 "              [--param <name or #index>=<0..1>]... [--state <file>]\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    juce::String plugin, out, state;
    int scalePercent = 100, settleMs = 400;
    bool window = false;
    float noiseDb = 0.0f;
    bool noise = false;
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
        const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (out);
        file.deleteFile();
        juce::FileOutputStream stream (file);
        if (! image.isValid() || ! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
        {
            std::cerr << "kvshot: cannot write " << file.getFullPathName() << "\n";
            result = 1;
        }
        else
        {
            std::cout << "kvshot: " << image.getWidth() << " x " << image.getHeight() << " written to "
                      << file.getFullPathName() << "\n";
        }
        if (frame != nullptr)
            frame->clearContentComponent();
    }
    // The snapshot let this program's JUCE copy draw with the module's fonts and images, so the
    // two copies' leak counters (one per copy, balanced only across both) would report at exit
    // objects that were in fact freed. Nothing is left to clean up that the system does not.
    std::cout.flush();
    std::_Exit (result);
}
