// Lumeric 7's window as a host shows it: the user's edits reach the host as one gesture and
// one undo step each, automation moves the controls, the measured loudness reaches the host as
// output parameters without touching what the host automates, MATCH brings a render of real
// audio to the chosen target (checked by an independent measurement), and the window opens and
// closes many times while audio, automation and restored states run.

#include "KvWidgets.h"
#include "LmParams.h"
#include "LoudnessComp.h"
#include "TestSupport.h"
#include "WindowSessionSupport.h"

#include <gtest/gtest.h>

#include <ebur128.h>

#include <cmath>
#include <memory>

namespace
{
using namespace LmParams;

const bool artworkNamed = setenv ("KV_COMMON_DATA_DIR", KV_TEST_COMMON_DATA_DIR, 0) == 0;
const kvtest::PluginLoader load { KV_LUMERIC7_VST3, 512 };
constexpr double rate = 48000.0;

/** Integrated loudness (LUFS) and the largest true peak (dBTP, libebur128's 4x oversampling) of
    a stereo signal from a sample on. */
struct Measurement
{
    double lufs = -200.0, truePeakDb = -200.0;
};

Measurement measure (const juce::AudioBuffer<float>& b, int from = 0)
{
    Measurement m;
    ebur128_state* st = ebur128_init (2, (unsigned long) rate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    std::vector<float> frames (2 * 1024);
    for (int start = from; start < b.getNumSamples(); start += 1024)
    {
        const int n = std::min (1024, b.getNumSamples() - start);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                frames[(size_t) (2 * i + c)] = b.getSample (c, start + i);
        ebur128_add_frames_float (st, frames.data(), (size_t) n);
    }
    ebur128_loudness_global (st, &m.lufs);
    double peak = 0.0;
    for (unsigned c = 0; c < 2; ++c)
    {
        double tp = 0.0;
        ebur128_true_peak (st, c, &tp);
        peak = std::max (peak, tp);
    }
    m.truePeakDb = 20.0 * std::log10 (std::max (peak, 1e-10));
    ebur128_destroy (&st);
    return m;
}

/** Ten seconds of stereo pink noise (each channel its own), scaled to a loudness. */
juce::AudioBuffer<float> pinkNoise (double lufs, double seconds = 10.0)
{
    const int n = (int) (seconds * rate);
    juce::AudioBuffer<float> b (2, n);
    juce::Random random (11);
    for (int c = 0; c < 2; ++c)
    {
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
        for (int i = 0; i < n; ++i)
        {
            const double w = random.nextDouble() * 2.0 - 1.0;
            b0 = 0.99886 * b0 + w * 0.0555179;
            b1 = 0.99332 * b1 + w * 0.0750759;
            b2 = 0.96900 * b2 + w * 0.1538520;
            b3 = 0.86650 * b3 + w * 0.3104856;
            b4 = 0.55000 * b4 + w * 0.5329522;
            b5 = -0.7616 * b5 - w * 0.0168980;
            b.setSample (c, i, (float) (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362));
            b6 = w * 0.115926;
        }
    }
    b.applyGain ((float) std::pow (10.0, (lufs - measure (b).lufs) / 20.0));
    return b;
}

float normalisedOf (juce::AudioPluginInstance& plugin, int index, float plain)
{
    // Ranges of the parameters used here (plain to normalised, as the module maps them).
    juce::ignoreUnused (plugin);
    switch (index)
    {
        case loudTarget:
        case truePeakTarget:
            return (plain + 200.0f) / 200.0f;
        case integratedLoudness:
            return (plain + 72.0f) / 72.0f;
        default:
            return plain;
    }
}

/** Blocks of 512 under a playing transport (no tempo), with noise or, until started, no audio. */
kvtest::WindowSetup setupWith (bool withAudio)
{
    kvtest::WindowSetup setup;
    setup.blockSize = 512;
    setup.transport = true;
    if (! withAudio)
        setup.audio = nullptr;
    return setup;
}

struct Session : kvtest::WindowSession
{
    explicit Session (bool withAudio = true) : WindowSession (load(), setupWith (withAudio)) {}

    juce::AudioProcessorEditor& editor() const { return *window->moduleEditor(); }

    template <typename Widget>
    Widget* named (const char* name) const
    {
        for (auto* w : kvhost::findAll<Widget> (editor()))
            if (w->getName() == name && kvhost::isShown (*w))
                return w;
        return nullptr;
    }

    LoudnessComp* loudnessPanel() const
    {
        auto found = kvhost::findAll<LoudnessComp> (editor());
        return found.empty() ? nullptr : found.front();
    }

    float value (int index) const { return plugin->getParameters()[index]->getValue(); }
    /** A write as host automation makes it: no notification back to the host's listeners. */
    void automate (int index, float plain)
    {
        plugin->getParameters()[index]->setValue (normalisedOf (*plugin, index, plain));
    }
};
} // namespace

TEST (Lumeric7Window, EachControlIsOneGestureAndOneUndoStep)
{
    struct Case
    {
        const char* name;
        std::vector<int> params;
        std::function<void (Session&)> act;
    };
    const Case cases[] = {
        { "input gain knob",
          { inputGain },
          [] (Session& s)
          {
              auto* knob = s.boundTo<KvImageKnob> (inputGain);
              ASSERT_NE (knob, nullptr);
              const auto c = s.window->centreOf (*knob);
              s.input.drag (c, c + juce::Point<int> (0, -40));
          } },
        { "threshold pointer",
          { threshold },
          [] (Session& s)
          {
              auto* pointer = s.named<KvImageSlider> ("thresholdPointer");
              ASSERT_NE (pointer, nullptr);
              const auto at = s.window->toScreen (*pointer, { pointer->getWidth() / 2, 60 });
              s.input.drag (at, at + juce::Point<int> (0, 50));
          } },
        { "true peak button",
          { truePeakEnable },
          [] (Session& s)
          {
              auto* b = s.named<KvImageButton> ("truePeakButton");
              ASSERT_NE (b, nullptr);
              s.input.click (s.window->centreOf (*b));
          } },
        { "2x button",
          { upsampleFactor },
          [] (Session& s)
          {
              auto* b = s.named<KvImageButton> ("x2Button");
              ASSERT_NE (b, nullptr);
              s.input.click (s.window->centreOf (*b));
          } },
        { "next target arrow",
          { loudTarget, truePeakTarget },
          [] (Session& s)
          {
              auto* b = s.named<KvImageButton> ("nextTarget");
              ASSERT_NE (b, nullptr);
              s.input.click (s.window->centreOf (*b));
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Session s;
        ASSERT_TRUE (s.input.isOpen());
        ASSERT_TRUE (s.window->isOpen());
        const int undo = s.undoDepth();
        ASSERT_GE (undo, 0);
        s.log->clear();
        ASSERT_NO_FATAL_FAILURE (c.act (s));
        for (int p : c.params)
            EXPECT_TRUE (kvhost::waitFor ([&] { return s.log->folded (p) == "bve"; }))
                << p << ": " << s.log->folded (p);
        for (int p : s.log->touched())
            EXPECT_TRUE (std::find (c.params.begin(), c.params.end(), p) != c.params.end() || p == integratedLoudness
                         || p == overflow)
                << "also touched " << p;
        EXPECT_EQ (s.undoDepth(), undo + 1);
        EXPECT_EQ (s.log->openGestures(), 0);
    }
}

TEST (Lumeric7Window, HostAutomationMovesTheControls)
{
    Session s;
    auto* knob = s.boundTo<KvImageKnob> (release);
    auto* pointer = s.named<KvImageSlider> ("ceilingPointer");
    auto* button = s.named<KvImageButton> ("limiterButton");
    ASSERT_TRUE (knob != nullptr && pointer != nullptr && button != nullptr);
    s.log->clear();
    for (float target : { 0.2f, 0.8f, 0.5f })
    {
        for (int p : { release, ceiling })
            s.plugin->getParameters()[p]->setValue (target);
        s.plugin->getParameters()[limiterEnable]->setValue (target > 0.6f ? 0.0f : 1.0f);
        EXPECT_TRUE (kvhost::waitFor (
            [&] { return std::abs (knob->valueToProportionOfLength (knob->getValue()) - target) < 1e-3; }))
            << target;
        EXPECT_TRUE (kvhost::waitFor ([&] { return std::abs (pointer->getValue() - target) < 1e-3f; })) << target;
        EXPECT_TRUE (kvhost::waitFor ([&] { return button->getToggleState() == (target <= 0.6f); })) << target;
    }
    // Automation is no edit: the window sends nothing back but its measurements.
    for (int p : s.log->touched())
        EXPECT_TRUE (p == integratedLoudness || p == overflow) << p;
}

TEST (Lumeric7Window, TheMeasuredLoudnessReachesTheHostAndNeverFightsItsAutomation)
{
    const auto noise = pinkNoise (-18.0); // outlives the session's audio thread
    Session s (false);
    s.automate (limiterEnable, 0.0f); // the output is the input: its loudness is known
    s.automate (loudTarget, -30.0f);
    s.startAudio (
        [&noise] (juce::AudioBuffer<float>& b, juce::int64 position)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < b.getNumSamples(); ++i)
                    b.setSample (c, i, noise.getSample (c, (int) ((position + i) % noise.getNumSamples())));
        });
    const std::vector<int> automated { threshold, ceiling, release, inputGain, autoRelease };
    {
        kvhost::AutomationThread automation (*s.plugin, automated, 3);
        // The host hears the integrated loudness arrive near the noise's own, and the flag
        // for being over the -30 LUFS target.
        EXPECT_TRUE (kvhost::waitFor (
            [&]
            {
                return std::abs (s.log->lastValue (integratedLoudness)
                                 - normalisedOf (*s.plugin, integratedLoudness, -18.0f))
                       < 0.3f / 72.0f;
            },
            30000))
            << -72.0f + 72.0f * s.log->lastValue (integratedLoudness);
        EXPECT_TRUE (kvhost::waitFor ([&] { return s.log->lastValue (overflow) == 1.0f; }));
    }
    // Once automation stops, its values stay what it last wrote: the window writes none of them.
    std::vector<float> left;
    for (int p : automated)
        left.push_back (s.value (p));
    kvhost::pump (400);
    for (size_t k = 0; k < automated.size(); ++k)
        EXPECT_EQ (s.value (automated[k]), left[k]) << automated[k];
    EXPECT_EQ (s.log->touched(), (std::vector<int> { integratedLoudness, overflow }));
    EXPECT_EQ (s.log->folded (integratedLoudness), "v") << "values without gestures";
    EXPECT_EQ (s.log->openGestures(), 0);
    EXPECT_EQ (s.undoDepth(), 0) << "no undo step of the user's";

    // The flag falls when the target rises above the measurement.
    s.automate (loudTarget, -10.0f);
    EXPECT_TRUE (kvhost::waitFor ([&] { return s.log->lastValue (overflow) == 0.0f; }));
}

TEST (Lumeric7Window, MatchBringsARenderToTheTargetFromTheList)
{
    constexpr double inputLufs = -18.0;
    const auto noise = pinkNoise (inputLufs);
    const Measurement in = measure (noise);
    ASSERT_NEAR (in.lufs, inputLufs, 0.01);

    struct Case
    {
        const char* target;
        int clicks; // of the next-target arrow from "None"
        float lufs, dBTP;
        bool limiterAtBase;
        float factor;       // oversampling, normalised
        const char* margin; // TruePeakMargin, dB
    };
    // Loud targets: the noise's peaks at the target loudness lie above the true-peak target.
    // The limiter holds its ceiling as libebur128 reads it at every factor: the default margin
    // of 0.05 dB keeps the render under the target, oversampled too.
    const Case cases[] = {
        { "Spotify Loud", 12, -11.0f, -2.0f, false, 0.0f, "0.05" },  { "CD high", 6, -9.0f, -0.1f, true, 0.0f, "0.05" },
        { "CD high", 6, -9.0f, -0.1f, true, 1.0f / 3.0f, "0.05" },   { "CD high", 6, -9.0f, -0.1f, true, 1.0f, "0.05" },
        { "EBU R128", 1, -23.0f, -1.0f, true, 2.0f / 3.0f, "0.05" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.target << ", oversampling " << c.factor);
        kvtest::writePrefs ("Lumeric 7", { { "TruePeakMargin", c.margin } });
        Session s (false);
        s.automate (limiterEnable, c.limiterAtBase ? 1.0f : 0.0f);
        s.plugin->getParameters()[upsampleFactor]->setValue (c.factor);
        auto* next = s.named<KvImageButton> ("nextTarget");
        auto* match = s.named<KvImageButton> ("matchButton");
        auto* panel = s.loudnessPanel();
        ASSERT_TRUE (next != nullptr && match != nullptr && panel != nullptr);
        s.log->clear();
        std::string gestures;
        for (int k = 0; k < c.clicks; ++k)
        {
            // Each click is one gesture over both targets.
            s.input.click (s.window->centreOf (*next));
            gestures += "bve";
            ASSERT_TRUE (kvhost::waitFor ([&] { return s.log->folded (truePeakTarget) == gestures; })) << k;
        }
        ASSERT_TRUE (kvhost::waitFor (
            [&] { return std::abs (s.value (loudTarget) - normalisedOf (*s.plugin, loudTarget, c.lufs)) < 1e-5f; }))
            << s.value (loudTarget);
        ASSERT_TRUE (kvhost::waitFor (
            [&] {
                return std::abs (s.value (truePeakTarget) - normalisedOf (*s.plugin, truePeakTarget, c.dBTP)) < 1e-5f;
            }));

        // The analysis pass: the noise, looped, as fast as the machine plays it.
        s.startAudio (
            [&noise] (juce::AudioBuffer<float>& b, juce::int64 position)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < b.getNumSamples(); ++i)
                        b.setSample (ch, i, noise.getSample (ch, (int) ((position + i) % noise.getNumSamples())));
            },
            false);
        // Generous: under the sanitizers the pass takes many times its length.
        const auto blocks = (juce::int64) (12.0 * rate / 512);
        ASSERT_TRUE (kvhost::waitFor ([&] { return s.audio->blocks() >= blocks; }, 300000));
        s.audio = nullptr;
        ASSERT_TRUE (kvhost::waitFor ([&] { return match->isEnabled(); })) << "a measurement and both targets";
        if (! c.limiterAtBase)
        {
            EXPECT_NEAR (panel->getMeasuredIL(), in.lufs, 0.1) << "the window measured the noise as it is";
        }

        const int undo = s.undoDepth();
        s.log->clear();
        s.input.click (s.window->centreOf (*match));
        ASSERT_TRUE (kvhost::waitFor ([&] { return s.log->folded (limiterEnable) == "bve"; }));
        for (int p : { threshold, ceiling, inputGain, truePeakEnable })
            EXPECT_EQ (s.log->folded (p), "bve") << p;
        EXPECT_EQ (s.undoDepth(), undo + 1);
        EXPECT_FALSE (match->isEnabled()) << "until the next reset";

        // The render with the matched settings, measured on its own.
        juce::AudioBuffer<float> output;
        juce::String error;
        kvtest::ScopedQuietJuceAssertions quiet; // a latency change announced while prepared
        ASSERT_TRUE (renderThroughPlugin (*s.plugin, noise, rate, {}, output, error)) << error;
        const Measurement out = measure (output, 1024);
        EXPECT_NEAR (out.lufs, c.lufs, 0.5) << "integrated loudness of the render";
        EXPECT_LE (out.truePeakDb, c.dBTP) << "true peak of the render";
    }
}

TEST (Lumeric7Window, OpensAndClosesManyTimesWithAudioAutomationAndRestoredStates)
{
    auto plugin = load();
    ASSERT_TRUE (plugin);
    kvtest::PlayingTransport head (rate, 0.0);
    plugin->setPlayHead (&head);
    plugin->prepareToPlay (rate, 512);
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    kvhost::AudioThread audio (*plugin, 512, rate, kvhost::AudioThread::noise (-12.0f));
    auto automation = std::make_unique<kvhost::AutomationThread> (
        *plugin, std::vector<int> { threshold, ceiling, release, noiseShape, upsampleFactor, loudTarget });
    kvhost::HostEditLog log (*plugin);
    for (int i = 0; i < 12; ++i)
    {
        kvhost::WindowedEditor window (*plugin);
        ASSERT_TRUE (window.isOpen());
        kvhost::pump (30);
        if (i % 3 == 1)
        {
            kvtest::ScopedQuietJuceAssertions quiet;
            plugin->setStateInformation (state.getData(), (int) state.getSize());
            kvhost::pump (30);
        }
    }
    EXPECT_EQ (getModuleEditor (*plugin), nullptr);
    EXPECT_EQ (log.openGestures(), 0);
    EXPECT_GT (audio.blocks(), 0);
    // The automation ends and its last writes reach the processor in blocks before the release,
    // as in a host that stops playing first. Writes still on their way would be taken in by the
    // release, and an oversampling change among them announces a latency change from the
    // module's own message thread (no window is open), which JUCE's host asserts against.
    automation.reset();
    kvhost::pump (50);
    const auto played = audio.blocks();
    EXPECT_TRUE (kvhost::waitFor ([&] { return audio.blocks() >= played + 4; }, 60000));
    plugin->releaseResources();
    plugin->setPlayHead (nullptr);
}
