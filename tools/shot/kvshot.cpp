// Screenshot of a module's editor: loads a VST3 module through JUCE's VST3 hosting as a host
// does, opens its editor, lets it settle, renders it at an interface scale and writes a PNG.
//     kvshot --plugin <module.vst3> --out <file.png> [--scale <percent>] [--settle <ms>]
//            [--param <name or #index>=<0..1>]... [--state <file>]

#include "KvModuleEditor.h"
#include "KvPluginHost.h"

#include <cstdlib>
#include <iostream>

namespace
{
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
        else
            return usage();
    }
    if (plugin.isEmpty() || out.isEmpty() || scalePercent < 10 || scalePercent > 400)
        return usage();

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
        std::unique_ptr<juce::AudioProcessorEditor> window (instance->createEditorIfNeeded());
        if (window == nullptr || getModuleEditor (*instance) == nullptr)
        {
            std::cerr << "kvshot: the module opened no editor\n";
            return 1;
        }
        // The module's timers poll its parameters; give them a few periods.
        juce::Thread::sleep (settleMs);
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
    }
    // The snapshot let this program's JUCE copy draw with the module's fonts and images, so the
    // two copies' leak counters (one per copy, balanced only across both) would report at exit
    // objects that were in fact freed. Nothing is left to clean up that the system does not.
    std::cout.flush();
    std::_Exit (result);
}
