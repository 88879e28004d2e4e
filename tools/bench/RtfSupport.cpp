/*
 * Shared core of the real-time-factor benchmarks. run parses the command line, then for each
 * chosen setting loads a fresh plug-in, fixes its buses if asked, applies the setting and prints
 * what measure returns. measure feeds repeatable noise through processBlock and divides the
 * audio's length by the CPU time this thread spent.
 */
#include "RtfSupport.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace kvrtf
{
bool Args::wants (const char* settingName) const
{
    return only == nullptr || juce::String (settingName).contains (only);
}

Args parseArgs (int argc, char** argv)
{
    Args args;
    // Text that is not a number becomes 0 seconds, for which no blocks are timed and the factor is
    // 0.
    if (argc > 1)
        args.seconds = std::atof (argv[1]);
    if (argc > 2)
        args.only = argv[2];
    return args;
}

double threadCpuSeconds()
{
    timespec t {};
    // Counts CPU time of the calling thread alone, so waiting and work on other threads do not
    // enter the result.
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

void set (juce::AudioPluginInstance& plugin, int index, float normalised)
{
    // The index must belong to an existing parameter.
    plugin.getParameters()[index]->setValueNotifyingHost (normalised);
}

double measure (juce::AudioPluginInstance& plugin, double sampleRate, double seconds, const Feed& feed)
{
    plugin.prepareToPlay (sampleRate, blockSize);
    // JUCE processes in place, so the buffer needs room for whichever side has more channels.
    const int channels = feed.moduleChannels
                             ? juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels())
                             : feed.noiseChannels;
    // Noise for 64 blocks is made in advance to keep its cost out of the timing, and the fixed
    // seed gives every run the same signal.
    juce::AudioBuffer<float> noise (feed.noiseChannels, blockSize * 64), buffer (channels, blockSize);
    juce::Random random (1);
    for (int c = 0; c < feed.noiseChannels; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (c, i, feed.level * (random.nextFloat() * 2.0f - 1.0f));
    juce::MidiBuffer midi;

    // Rounds down to whole blocks: 20 s at 48 kHz is 1875.
    const int blocks = (int) (seconds * sampleRate / blockSize);
    auto runBlock = [&] (int b)
    {
        // The buffer still holds the last block's output, which would otherwise be fed back on
        // channels the noise does not cover.
        if (feed.moduleChannels)
            buffer.clear();
        const int offset = (b % 64) * blockSize;
        for (int c = 0; c < feed.noiseChannels && c < channels; ++c)
            buffer.copyFrom (c, 0, noise, c, offset, blockSize);
        plugin.processBlock (buffer, midi);
    };
    for (int b = 0; b < feed.settleBlocks; ++b)
        runBlock (b);
    const double start = threadCpuSeconds();
    for (int b = 0; b < blocks; ++b)
        runBlock (b);
    const double cpu = threadCpuSeconds() - start;
    plugin.releaseResources();
    // 20 s of audio in 0.5 s of CPU time gives 40; a clock that has not advanced gives 0 rather
    // than a division by zero.
    return cpu > 0.0 ? (double) blocks * blockSize / sampleRate / cpu : 0.0;
}

std::unique_ptr<juce::AudioPluginInstance> load (const char* path, double sampleRate)
{
    juce::String error;
    auto plugin = loadVst3Plugin (juce::File (path), sampleRate, blockSize, error);
    if (plugin == nullptr)
        std::fprintf (stderr, "cannot load %s: %s\n", path, error.toRawUTF8());
    return plugin;
}

bool setStereoLayout (juce::AudioPluginInstance& plugin, bool sideChain)
{
    auto layout = plugin.getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    for (int i = 1; i < layout.inputBuses.size(); ++i)
        layout.inputBuses.getReference (i) = sideChain ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();
    return plugin.setBusesLayout (layout);
}

int run (int argc, char** argv, const Tool& tool, const std::vector<Setting>& settings)
{
    constexpr double sampleRate = 48000.0;
    const Args args = parseArgs (argc, argv);
    // Declared before any plug-in is loaded, so JUCE outlives each one.
    juce::ScopedJuceInitialiser_GUI juceInit;
    const HostNoteFilter filter;

    std::printf ("%s, %.0f Hz stereo, block %d, %.0f s of audio per setting\n", tool.title, sampleRate, blockSize,
                 args.seconds);
    std::printf ("%-*s %14s\n", tool.nameWidth, "setting", "real-time x");
    int failures = 0;
    for (const auto& s : settings)
    {
        if (! args.wants (s.name))
            continue;
        auto plugin = load (tool.modulePath, sampleRate);
        if (plugin == nullptr)
            return 1;
        // A refused layout is still measured and only turns the exit code to 1, whereas a failed
        // load ends the run.
        if (tool.stereoLayout && ! setStereoLayout (*plugin, s.sideChain))
            ++failures;
        s.apply (*plugin);
        std::printf ("%-*s %14.1f\n", tool.nameWidth, s.name, measure (*plugin, sampleRate, args.seconds, tool.feed));
    }
    return failures == 0 ? 0 : 1;
}
} // namespace kvrtf
