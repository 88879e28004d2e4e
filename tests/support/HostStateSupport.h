#pragma once
// A host's save and restore around its own parameter writes, for the plug-in level tests:
// the host writes every parameter from a second thread (automation) with no audio processed
// between those writes and the save, saves, writes other values, restores, and reads back;
// also after the host played, stopped without a last block and laid the buses out anew, and
// with writes that reached the module's edit controller but not its processor (held back after
// a block that played, or equal to what the controller held while automation had moved the
// processor) before a new layout or a new rate.

#include "PluginHostSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace kvtest
{
/** Writes the values (normalised, one per parameter from the first) from another thread, as
    a host's automation does, and waits for it. */
inline void writeFromHostThread (juce::AudioPluginInstance& plugin, const std::vector<float>& values)
{
    std::thread writer ([&] {
        const auto& params = plugin.getParameters();
        for (size_t i = 0; i < values.size(); ++i)
            params[(int) i]->setValue (values[i]);
    });
    writer.join();
}

/** Writes the values on the message thread, as a host's own controls do: JUCE's VST3 host hands
    them to the module's edit controller at once, and JUCE's wrapper passes them on to the
    processor only if the last block it processed had a stopped transport. After a block that
    played it holds them until the host's next block. */
inline void writeOnMessageThread (juce::AudioPluginInstance& plugin, const std::vector<float>& values)
{
    EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
    const auto& params = plugin.getParameters();
    for (size_t i = 0; i < values.size(); ++i)
        params[(int) i]->setValue (values[i]);
}

using HostWriter = void (*) (juce::AudioPluginInstance&, const std::vector<float>&);

/** Random normalised values for the first `count` parameters. */
inline std::vector<float> randomValues (int count, juce::Random& random)
{
    std::vector<float> v ((size_t) count);
    for (auto& x : v)
        x = random.nextFloat();
    return v;
}

/** The sequence for the first `count` parameters (the effect parameters): after it every one
    reads what it read at the save, to its own step: a discrete parameter the same step, any
    other parameter the same value to float rounding. Parameters listed in `fixed` refuse host
    writes by design (read-only): they are written too, but only checked to keep their value.
    `between` runs after the first writes and before the save (audio, a new layout, or
    nothing); `write` makes the first writes, randomValues (count, juce::Random (seed)). */
inline void checkSaveAfterHostWritesRestoresWhatWasRead (juce::AudioPluginInstance& plugin, int count, int seed,
                                                         const std::vector<int>& fixed = {},
                                                         const std::function<void()>& between = nullptr,
                                                         HostWriter write = writeFromHostThread)
{
    juce::Random random (seed);
    const auto& params = plugin.getParameters();
    ASSERT_LE (count, params.size());
    std::vector<float> fixedValues;
    for (int i : fixed)
        fixedValues.push_back (params[i]->getValue());

    write (plugin, randomValues (count, random));
    if (between)
        between();
    std::vector<float> atSave ((size_t) count);
    for (int i = 0; i < count; ++i)
        atSave[(size_t) i] = params[i]->getValue();
    juce::MemoryBlock state;
    plugin.getStateInformation (state);

    writeFromHostThread (plugin, randomValues (count, random));
    plugin.setStateInformation (state.getData(), (int) state.getSize());

    for (size_t k = 0; k < fixed.size(); ++k)
        EXPECT_EQ (params[fixed[k]]->getValue(), fixedValues[k]) << params[fixed[k]]->getName (64);
    for (int i = 0; i < count; ++i)
    {
        if (std::find (fixed.begin(), fixed.end(), i) != fixed.end())
            continue;
        const float now = params[i]->getValue(), then = atSave[(size_t) i];
        const juce::String what = params[i]->getName (64) + " (#" + juce::String (i) + ")";
        if (params[i]->isDiscrete())
        {
            const int steps = params[i]->getNumSteps();
            EXPECT_EQ (std::lround (now * (float) (steps - 1)), std::lround (then * (float) (steps - 1)))
                << what << ": " << then << " at the save, " << now << " after the restore";
        }
        else
        {
            EXPECT_NEAR (now, then, 2e-6f) << what;
        }
    }
}

/** Some audio through the plug-in, as a host plays it (ending with a block after its transport
    stops). */
inline void renderATone (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> output;
    juce::String error;
    ASSERT_TRUE (renderThroughPlugin (plugin, makeSineTone (48000.0, 440.0, 0.05, -6.0), 48000.0, {}, output, error)) << error;
}

/** A host that plays and stops without telling: blocks with a transport that plays and
    automation written before each from another thread (the first `count` parameters but
    those in `fixed`, at random), and no block after the last. */
inline void playWithoutAStoppedBlock (juce::AudioPluginInstance& plugin, int count, int seed, const std::vector<int>& fixed = {})
{
    struct Playing final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setTimeInSamples (samplePosition);
            info.setIsPlaying (true);
            info.setBpm (120.0);
            return info;
        }
        juce::int64 samplePosition = 0;
    } transport;
    constexpr int block = 256;
    plugin.setPlayHead (&transport);
    plugin.prepareToPlay (48000.0, block);
    const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    juce::Random random (seed);
    for (int b = 0; b < 8; ++b)
    {
        std::thread writer ([&] {
            for (int k = 0; k < 4; ++k)
            {
                const int index = random.nextInt (count);
                const float value = random.nextFloat();
                if (std::find (fixed.begin(), fixed.end(), index) == fixed.end())
                    plugin.getParameters()[index]->setValue (value);
            }
        });
        writer.join();
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, 0.25f * (random.nextFloat() - 0.5f));
        plugin.processBlock (buffer, midi);
        transport.samplePosition += block;
    }
    plugin.setPlayHead (nullptr);
}

/** Every bus on, only the main buses, the layout it had, each change followed by a prepare
    (and a release before the next); the main-buses-only step prepares at `middleRate` and
    `middleBlock`. */
inline void changeTheLayout (juce::AudioPluginInstance& plugin, double middleRate, int middleBlock)
{
    const auto original = plugin.getBusesLayout();
    plugin.releaseResources();
    plugin.enableAllBuses();
    plugin.prepareToPlay (48000.0, 256);
    plugin.releaseResources();
    plugin.disableNonMainBuses();
    plugin.prepareToPlay (middleRate, middleBlock);
    plugin.releaseResources();
    EXPECT_TRUE (plugin.setBusesLayout (original));
    plugin.prepareToPlay (48000.0, 256);
}

/** What a host does to the buses between projects: every bus on, only the main buses (at
    another rate and block size), the layout it had. */
inline void layOutTheBusesAnew (juce::AudioPluginInstance& plugin)
{
    changeTheLayout (plugin, 44100.0, 512);
}

/** Automation that moves the processor away from what the module's edit controller holds:
    `values` written on the message thread (the controller and the processor take them), then
    others from another thread, which one block with a stopped transport hands the processor
    while JUCE's host has not yet passed them on to the controller. The controller keeps
    `values`, and JUCE's wrapper drops a host write equal to what its controller holds.
    Parameters in `fixed` are left alone. */
inline void automateAwayFrom (juce::AudioPluginInstance& plugin, const std::vector<float>& values, juce::Random& random,
                              const std::vector<int>& fixed)
{
    const auto writable = [&] (size_t i) { return std::find (fixed.begin(), fixed.end(), (int) i) == fixed.end(); };
    auto others = randomValues ((int) values.size(), random);
    auto first = values;
    for (size_t i = 0; i < values.size(); ++i)
        if (! writable (i))
            first[i] = others[i] = plugin.getParameters()[(int) i]->getValue();
    plugin.prepareToPlay (48000.0, 256);
    writeOnMessageThread (plugin, first);
    writeFromHostThread (plugin, others);
    juce::AudioBuffer<float> buffer (juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()),
                                     256);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (buffer, midi);
}

/** A host that changes the layout between projects as a validator does, at the rate it plays:
    every bus on, only the main buses, the layout it had, each with a release and a prepare. */
inline void changeTheLayoutAtTheSameRate (juce::AudioPluginInstance& plugin)
{
    changeTheLayout (plugin, 48000.0, 256);
}

/** A host that moves to another sample rate: a release and a prepare, which rebuilds the graph. */
inline void moveToANewRate (juce::AudioPluginInstance& plugin)
{
    plugin.releaseResources();
    plugin.prepareToPlay (96000.0, 512);
}

/** That check in the ways a host comes to a save, on a fresh instance from `load` each, two
    rounds each:
    0. a new instance, never played;
    1. one played before the writes;
    2. one given audio between the writes and the save (`render` plays some, as a host does,
       ending with a block after its transport stops);
    3. one that played without a stopped block and then had its buses laid out anew;
    4, 5. writes on the message thread right after a block that played, which the wrapper
       holds back, then no audio but new layouts (4) or a new rate (5);
    6, 7. automation that moved the processor away from what the edit controller holds, then
       the host writes those values again, no audio, new layouts (6) or a new rate (7).
    A negative `count` means every parameter. `alsoCheck` runs on each instance afterwards. */
inline void checkSaveAfterHostWritesInEveryPlayState (const std::function<std::unique_ptr<juce::AudioPluginInstance>()>& load,
                                                      const std::function<void (juce::AudioPluginInstance&)>& render, int count,
                                                      const std::vector<int>& fixed = {},
                                                      const std::function<void (juce::AudioPluginInstance&)>& alsoCheck = nullptr)
{
    for (int mode = 0; mode < 8; ++mode)
    {
        SCOPED_TRACE (mode);
        auto plugin = load();
        ASSERT_TRUE (plugin);
        const int n = count < 0 ? plugin->getParameters().size() : count;
        if (mode == 1)
            render (*plugin);
        if (mode == 3)
        {
            playWithoutAStoppedBlock (*plugin, n, 7, fixed);
            layOutTheBusesAnew (*plugin);
        }
        std::function<void()> between;
        if (mode == 2)
            between = [&] { render (*plugin); };
        if (mode == 4 || mode == 6)
            between = [&] { changeTheLayoutAtTheSameRate (*plugin); };
        if (mode == 5 || mode == 7)
            between = [&] { moveToANewRate (*plugin); };
        for (int round = 0; round < 2; ++round)
        {
            SCOPED_TRACE (round);
            const int seed = 100 + round;
            if (mode == 4 || mode == 5)
            {
                playWithoutAStoppedBlock (*plugin, n, 7 + round, fixed);
                // JUCE's host hands automation written off its message thread to the edit
                // controller at its next timer tick or save; a save does it here, as the tick
                // would long before a user's next write.
                juce::MemoryBlock tick;
                plugin->getStateInformation (tick);
                checkSaveAfterHostWritesRestoresWhatWasRead (*plugin, n, seed, fixed, between, writeOnMessageThread);
                continue;
            }
            if (mode == 6 || mode == 7)
            {
                juce::Random same (seed), other (7 + round);
                automateAwayFrom (*plugin, randomValues (n, same), other, fixed);
            }
            checkSaveAfterHostWritesRestoresWhatWasRead (*plugin, n, seed, fixed, between);
        }
        if (alsoCheck)
            alsoCheck (*plugin);
    }
}
/** A module handed `chunk` as its saved component state reads what an in-process instance of
    the same product (`Processor`, started) reads from the same bytes, for every parameter. */
template <typename Processor>
void expectModuleReadsTheChunkAsInProcess (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& chunk)
{
    Processor inProcess;
    inProcess.init();
    inProcess.setStateInformation (chunk.getData(), (int) chunk.getSize());
    restoreModuleChunk (plugin, chunk);
    const auto& params = plugin.getParameters();
    ASSERT_GE (params.size(), inProcess.getNumPresetParams());
    for (int i = 0; i < inProcess.getNumPresetParams(); ++i)
        EXPECT_EQ (params[i]->getValue(), inProcess.getParamNormalized (i)) << params[i]->getName (64);
}
} // namespace kvtest
