// What an open window costs while audio plays: loads a VST3 module through
// JUCE's hosting, plays noise through it on an audio thread at the pace of real
// time, and measures this process's CPU time (user and system) for a while with
// no editor, then with the editor in a window, the message loop running as in a
// host. Prints both as percent of one core and the difference. Needs an X
// display (scripts/with-xvfb.sh or xvfb-run). The X server's own work (putting
// the drawn pixels on the screen) is another process and not counted.
//     kveditorcpu --plugin <module.vst3> [--seconds <s>] [--noise <dBFS>]
//     [--block <n>]
//                 [--param <name or #index>=<0..1>]... [--state <file>]

#include "KvEditorHost.h"
#include "KvPluginHost.h"

#include <sys/resource.h>

#include <cstdlib>
#include <iostream>

namespace
{
double cpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

/** Percent of one core this process used while the message loop ran for
 * `seconds`. */
double measure (double seconds)
{
    const double wallStart = juce::Time::getMillisecondCounterHiRes();
    const double cpuStart = cpuSeconds();
    kvhost::pump ((int) (seconds * 1000.0));
    const double wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;
    return 100.0 * (cpuSeconds() - cpuStart) / wall;
}

int usage()
{
    std::cerr << "usage: kveditorcpu --plugin <module.vst3> [--seconds <s>] "
                 "[--noise <dBFS>] [--block <n>]\n"
                 "                   [--param <name or #index>=<0..1>]... "
                 "[--state <file>]\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    juce::String plugin, state;
    double seconds = 10.0;
    float noiseDb = -18.0f;
    int block = 512;
    juce::StringArray params;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const bool hasValue = i + 1 < argc;
        if (arg == "--plugin" && hasValue)
            plugin = argv[++i];
        else if (arg == "--seconds" && hasValue)
            seconds = juce::String (argv[++i]).getDoubleValue();
        else if (arg == "--noise" && hasValue)
            noiseDb = juce::String (argv[++i]).getFloatValue();
        else if (arg == "--block" && hasValue)
            block = juce::String (argv[++i]).getIntValue();
        else if (arg == "--param" && hasValue)
            params.add (argv[++i]);
        else if (arg == "--state" && hasValue)
            state = argv[++i];
        else
            return usage();
    }
    if (plugin.isEmpty() || seconds <= 0.0 || block < 16)
        return usage();

    juce::ScopedJuceInitialiser_GUI init;
    juce::String error;
    const double rate = 48000.0;
    auto instance = loadVst3Plugin (juce::File::getCurrentWorkingDirectory().getChildFile (plugin), rate, block, error);
    if (instance == nullptr
        || (state.isNotEmpty()
            && ! loadStateFile (*instance, juce::File::getCurrentWorkingDirectory().getChildFile (state), error)))
    {
        std::cerr << "kveditorcpu: " << error << "\n";
        return 1;
    }
    for (const auto& p : params)
        if (! setParameterNormalised (*instance, p.upToLastOccurrenceOf ("=", false, false),
                                      p.fromLastOccurrenceOf ("=", false, false).getFloatValue(), error))
        {
            std::cerr << "kveditorcpu: " << error << "\n";
            return 1;
        }

    instance->prepareToPlay (rate, block);
    double closed = 0.0, open = 0.0;
    {
        kvhost::AudioThread audio (*instance, block, rate, kvhost::AudioThread::noise (noiseDb));
        kvhost::pump (1000); // past start-up work
        closed = measure (seconds);
        kvhost::WindowedEditor window (*instance);
        if (! window.isOpen())
        {
            std::cerr << "kveditorcpu: the module opened no editor (is there an X "
                         "display?)\n";
            return 1;
        }
        kvhost::pump (1000); // the window's first full paint
        open = measure (seconds);
    }
    instance->releaseResources();
    std::cout << "kveditorcpu: " << instance->getName() << ", " << seconds << " s each, noise " << noiseDb
              << " dBFS, block " << block << "\n"
              << "  audio only:         " << juce::String (closed, 2) << " % of one core\n"
              << "  audio, window open: " << juce::String (open, 2) << " % of one core\n"
              << "  the window costs:   " << juce::String (open - closed, 2) << " % of one core\n";
    std::cout.flush();
    // As kvshot: both JUCE copies drew with the module's fonts; nothing is left
    // to free that the system does not.
    std::_Exit (0);
}
