// EQ matching in Ostavel 7's window as a host shows it: with a source and a reference spectrum
// that differ by a known tilt or a known bell, the user enters matching, picks ten bands and
// the EQ the module then plays (measured through the host from an impulse) follows the
// correction curve within 0.5 dB from 50 Hz to 15 kHz; half the amount gives half the correction in dB; OK keeps the EQ
// as one undo step and Cancel brings the EQ back exactly, response and all, also after the window
// was closed and opened again many times while matching, with audio and automation running.
// Leaving matching while a learn runs ends the learn and touches no band; a window reopened
// while matching keeps the user's settings on slot B and takes one undo step for the match, as
// a first opening does, whose Undo after OK brings back the user's EQ; an amount drag is one
// host gesture; the menu bar's Undo, A/B and copy do nothing while matching, so the user's
// earlier undo step outlives the session; no preset loads from the window while matching (the
// menu bar's arrows, the preset menu, the section arrows), in a reopened window too, so Cancel
// gives back every setting, and presets load again once matching ends; closing the window
// mid-learn gives the spectrum setting back.

#include "EqFit.h"
#include "KvAlloc.h"
#include "Ov7WindowSession.h"
#include "SpectFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace
{
const bool dataNamed = setenv ("KV_COMMON_DATA_DIR", KV_TEST_COMMON_DATA_DIR, 0) == 0;

/** EQ matching writes its diagnostic files into the working directory: the test's temporary
    home, never the source or build tree (every test of this program). */
struct HomeAsWorkingDirectory : testing::Environment
{
    void SetUp() override { ASSERT_EQ (chdir (std::getenv ("HOME")), 0); }
};
const testing::Environment* const workInHome = testing::AddGlobalTestEnvironment (new HomeAsWorkingDirectory);
const kvtest::PluginLoader load { KV_OSTAVEL7_VST3, 256 };
constexpr double rate = 48000.0;
constexpr int block = 256;

int bandParam (int band, int k)
{
    return Ov7Params::eqBandParam (band, k);
}

SpectFile fixture (const char* name)
{
    SpectFile file;
    const auto result = file.read ((std::string (KV_TEST_SPECTRA_DIR) + "/" + name).c_str());
    EXPECT_TRUE (result.isOk()) << name << ": " << result.getMessage();
    return file;
}

KvSpectrumRecord recordOf (const SpectFile& file)
{
    KvSpectrumRecord record;
    record.format = file.format;
    record.sampRate = file.sampRate;
    record.values = file.data;
    record.fftLen = file.fftLen;
    record.count = 1;
    return record;
}

/** The correction EQ matching aims at: the curve of the fit requests at this rate, with the
    frequency of each of its points. */
struct Correction
{
    std::vector<float> hz, db;
};

Correction correctionOf (const SpectFile& source, const SpectFile& reference)
{
    EqMatchSettings s ((float) rate);
    s.numPoints = s.pointsForSpacing (1.0f / 6.0f);
    Correction c;
    float* curve = computeEqMatchCurve (source, reference, s, false);
    for (int i = 0; i < s.numPoints && curve != nullptr; ++i)
    {
        c.hz.push_back (s.fMin * std::pow (s.fMax / s.fMin, (float) i / (float) s.numPoints));
        c.db.push_back (curve[i]);
    }
    kvFree (curve);
    return c;
}

/** Only the EQ shapes the sound: every other module and every band off before the window opens;
    no audio but what the test plays. */
kvtest::WindowSetup eqAlone()
{
    kvtest::WindowSetup setup;
    setup.audio = nullptr;
    setup.prepared = [] (juce::AudioPluginInstance& plugin)
    {
        const auto& params = plugin.getParameters();
        for (int enable : { Ov7Params::gateEnable, Ov7Params::compEnable, Ov7Params::transEnable, Ov7Params::tubeEnable,
                            Ov7Params::limiterEnable })
            params[enable]->setValueNotifyingHost (0.0f);
        for (int b = 0; b < Ov7Params::numEqBands; ++b)
            params[bandParam (b, 0)]->setValueNotifyingHost (0.0f);
    };
    return setup;
}

struct Session : ov7test::Ov7WindowSession
{
    Session() : Ov7WindowSession (load(), eqAlone()) {}

    /** Clicks a shown button of the panel and waits for what the click does. */
    void clickButton (int i, const std::function<bool()>& done)
    {
        auto& b = *panel().buttons[i];
        ASSERT_TRUE (kvhost::isShown (b)) << i;
        input.click (window->centreOf (b));
        ASSERT_TRUE (kvhost::waitFor (done)) << "button " << i;
    }

    void clickMenuButton (MenuBarComp::Control c, const std::function<bool()>& done)
    {
        input.click (window->centreOf (panel().getMenuBar().getButton (c)));
        ASSERT_TRUE (kvhost::waitFor (done)) << "menu bar control " << (int) c;
    }

    bool matching() const { return strip().getEqMatchFlag(); }

    /** The window's ways of loading a preset: the menu bar's arrows and name box, the section
        boxes and their arrows; each state tells whether it is offered. */
    std::vector<bool> presetLoading()
    {
        auto& bar = panel().getMenuBar();
        std::vector<bool> on { bar.getButton (MenuBarComp::prev).isEnabled(),
                               bar.getButton (MenuBarComp::next).isEnabled(), bar.getPresetText()->isLoadingEnabled() };
        for (auto* box : { &panel().getGatePresetBox(), &panel().getCompPresetBox(), &panel().getEqPresetBox() })
            on.push_back (box->isLoadingEnabled());
        for (int b : { 19, 20, 38, 39 })
            on.push_back (panel().buttons[b]->isEnabled());
        return on;
    }
    bool presetLoadingIs (bool on)
    {
        const auto all = presetLoading();
        return std::all_of (all.begin(), all.end(), [on] (bool b) { return b == on; });
    }

    void showEq()
    {
        clickButton (7, [this] { return kvhost::isShown (*panel().getMainEqView()); });
    }

    /** The EQ display, then the EQ-match button. */
    void enterMatching()
    {
        showEq();
        clickButton (14, [this] { return matching(); });
    }

    /** OK (23), Cancel (24) or the EQ-match button (14). */
    void leaveMatching (int button)
    {
        clickButton (button, [this] { return ! matching(); });
    }

    void storeSpectra (const SpectFile& source, const SpectFile& reference)
    {
        strip().getSrcSpect() = recordOf (source);
        strip().setSrcSpectStored (true);
        strip().getRefSpect() = recordOf (reference);
        strip().setRefSpectStored (true);
    }

    std::vector<float> values() const
    {
        std::vector<float> v;
        for (int i = 0; i < Ov7Params::numParams; ++i)
            v.push_back (value (i));
        return v;
    }

    bool learning() const { return panel().getMainEqView()->isLearning(); }
    /** The live spectrum switch, which shows the "SpectEnable" setting. */
    bool spectrumOn() const { return panel().buttons[12]->getToggleState(); }

    void switchSpectrumOff()
    {
        if (spectrumOn())
            clickButton (12, [this] { return ! spectrumOn(); });
        ASSERT_FALSE (spectrumOn());
    }

    /** A live learn started with its button. */
    void startLearn()
    {
        clickButton (22, [this] { return learning(); });
    }

    /** Reopens the window as a host does. */
    void reopen()
    {
        closeWindow();
        kvhost::pump (30);
        openWindow();
        ASSERT_TRUE (window->isOpen());
    }

    /** Enters matching on the EQ display and takes ten bands of the fit. */
    void matchWithTenBands()
    {
        enterMatching();
        ASSERT_TRUE (kvhost::waitFor ([this] { return panel().isFitResultReady(); }));
        while (strip().getEqFitNumBands() < 10)
        {
            const int before = strip().getEqFitNumBands();
            clickButton (29, [&] { return strip().getEqFitNumBands() == before + 1; });
        }
    }

    /** The amount typed into its box as the user types it, once the click has given the box
        the focus; returns when the amount has taken the typed value. */
    void typeAmount (int percent)
    {
        auto& box = *panel().valueBoxes[9];
        input.click (window->centreOf (box));
        ASSERT_TRUE (kvhost::waitFor ([this] { return editor().isFocusMode(); }));
        input.key ("End");
        for (int i = 0; i < 8; ++i)
            input.key ("BackSpace");
        input.type (juce::String (percent));
        input.key ("Return");
        const float amount = (float) percent / 200.0f;
        ASSERT_TRUE (kvhost::waitFor ([&] { return std::abs (strip().getEqMatchAmount() - amount) < 1e-6f; }));
    }

    /** The level response (dB) of the left channel at each frequency, from an impulse played
        through the host after a second of silence for every change to settle. */
    std::vector<float> responseDb (const std::vector<float>& hz)
    {
        juce::AudioBuffer<float> buffer (plugin->getTotalNumInputChannels(), block);
        juce::MidiBuffer midi;
        for (int b = 0; b < (int) rate / block; ++b)
        {
            buffer.clear();
            plugin->processBlock (buffer, midi);
        }
        const int length = 1 << 15;
        std::vector<double> out;
        for (int done = 0; done < length; done += block)
        {
            buffer.clear();
            if (done == 0)
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    buffer.setSample (c, 0, 1.0f);
            plugin->processBlock (buffer, midi);
            for (int i = 0; i < block; ++i)
                out.push_back (buffer.getSample (0, i));
        }
        std::vector<float> db;
        for (float f : hz)
        {
            double re = 0.0, im = 0.0;
            const double w = 2.0 * juce::MathConstants<double>::pi * f / rate;
            for (size_t n = 0; n < out.size(); ++n)
            {
                re += out[n] * std::cos (w * (double) n);
                im -= out[n] * std::sin (w * (double) n);
            }
            db.push_back ((float) (10.0 * std::log10 (re * re + im * im)));
        }
        return db;
    }
};

/** Fit requests the module has made so far (each appends its angles to "w.txt"). */
size_t fitRequestValues()
{
    std::ifstream in ("w.txt");
    size_t n = 0;
    for (double v; in >> v;)
        ++n;
    return n;
}

/** Points of the correction between 50 Hz and 15 kHz. */
Correction withinBand (const Correction& c)
{
    Correction out;
    for (size_t i = 0; i < c.hz.size(); ++i)
        if (c.hz[i] >= 50.0f && c.hz[i] <= 15000.0f)
        {
            out.hz.push_back (c.hz[i]);
            out.db.push_back (c.db[i]);
        }
    return out;
}

/** The three ways out of matching: the button each is. */
const struct
{
    int button;
    const char* how;
} leaveWays[] = { { 23, "OK" }, { 24, "Cancel" }, { 14, "the EQ-match button" } };
} // namespace

//==============================================================================
TEST (Ov7EqMatchWindow, TheMatchedEqPlaysTheCorrectionAndHalfOfItAtHalfTheAmount)
{
    const struct
    {
        const char* reference;
        float toleranceDb;
    } cases[] = { { "tilt-up-2dB", 0.5f }, { "peak-6dB-1k", 0.5f } };
    const auto source = fixture ("pink");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reference);
        const auto reference = fixture (c.reference);
        const auto correction = withinBand (correctionOf (source, reference));
        ASSERT_FALSE (correction.hz.empty());
        // The correction is the known difference: 2 dB more per octave, or the bell.
        auto at = [&correction] (float hz)
        {
            size_t i = 0;
            while (i + 1 < correction.hz.size() && correction.hz[i + 1] <= hz)
                ++i;
            return correction.db[i];
        };
        if (c.reference[0] == 't')
            EXPECT_NEAR (at (4000.0f) - at (250.0f), 8.0f, 0.5f);
        else
            EXPECT_GT (at (1000.0f) - at (100.0f), 3.0f);

        Session s;
        ASSERT_TRUE (s.window->isOpen());
        const auto flat = s.responseDb (correction.hz);
        s.storeSpectra (source, reference);
        s.matchWithTenBands();
        const auto full = s.responseDb (correction.hz);
        float worst = 0.0f;
        for (size_t i = 0; i < correction.hz.size(); ++i)
            worst = std::max (worst, std::abs ((full[i] - flat[i]) - correction.db[i]));
        EXPECT_LT (worst, c.toleranceDb) << "worst difference from the correction, dB";

        s.typeAmount (50);
        ASSERT_NEAR (s.strip().getEqMatchAmount(), 0.25f, 1e-6f);
        const auto half = s.responseDb (correction.hz);
        for (size_t i = 0; i < correction.hz.size(); ++i)
            EXPECT_NEAR (half[i] - flat[i], 0.5f * (full[i] - flat[i]), 0.25f) << correction.hz[i] << " Hz";
    }
}

TEST (Ov7EqMatchWindow, OkKeepsTheMatchedEqAsOneUndoStep)
{
    Session s;
    const int undo = s.undoDepth();
    s.storeSpectra (fixture ("pink"), fixture ("peak-6dB-1k"));
    s.matchWithTenBands();
    std::vector<float> matched;
    for (int i = 0; i < Ov7Params::numParams; ++i)
        matched.push_back (s.param (i).getValue());

    s.leaveMatching (23);
    EXPECT_EQ (s.undoDepth(), undo + 1);
    for (int i = 0; i < Ov7Params::numParams; ++i)
        EXPECT_EQ (s.param (i).getValue(), matched[(size_t) i]) << i;
    EXPECT_EQ (s.log->openGestures(), 0);
}

TEST (Ov7EqMatchWindow, CancelBringsBackTheEqExactly)
{
    Session s;
    // A setting of the user's own: two bands, the EQ switched off.
    const struct
    {
        int band;
        float freq, gain;
    } bands[] = { { 1, 0.3f, 0.8f }, { 4, 0.7f, 0.2f } };
    for (const auto& b : bands)
    {
        s.param (bandParam (b.band, 3)).setValueNotifyingHost (b.freq);
        s.param (bandParam (b.band, 5)).setValueNotifyingHost (b.gain);
        s.param (bandParam (b.band, 0)).setValueNotifyingHost (1.0f);
    }
    kvhost::pump (200);
    std::vector<float> before;
    for (int i = 0; i < Ov7Params::numParams; ++i)
        before.push_back (s.param (i).getValue());
    const int undo = s.undoDepth();
    const std::vector<float> hz { 60.0f, 200.0f, 700.0f, 2000.0f, 7000.0f, 14000.0f };
    const auto response = s.responseDb (hz);

    s.storeSpectra (fixture ("pink"), fixture ("tilt-up-2dB"));
    s.matchWithTenBands();
    ASSERT_NE (s.param (bandParam (0, 0)).getValue(), before[(size_t) bandParam (0, 0)]);
    s.leaveMatching (24);
    for (int i = 0; i < Ov7Params::numParams; ++i)
        EXPECT_EQ (s.param (i).getValue(), before[(size_t) i]) << i;
    EXPECT_EQ (s.undoDepth(), undo);
    const auto after = s.responseDb (hz);
    for (size_t i = 0; i < hz.size(); ++i)
        EXPECT_NEAR (after[i], response[i], 1e-3f) << hz[i] << " Hz";
}

TEST (Ov7EqMatchWindow, AWindowClosedWhileMatchingComesBackMatchingAndCancelStillRestores)
{
    // The window closes while a fit is on its way (at once, a little later, or with the result
    // taken), many times over with audio and automation running; every reopening finds the
    // matching mode, and Cancel at the end brings back the EQ from before the first entry.
    Session s;
    // The module's processor outlives its windows.
    Ov7Processor& strip = s.strip();
    s.param (bandParam (1, 3)).setValueNotifyingHost (0.3f);
    s.param (bandParam (1, 5)).setValueNotifyingHost (0.8f);
    s.param (bandParam (1, 0)).setValueNotifyingHost (1.0f);
    kvhost::pump (200);
    const std::vector<float> hz { 60.0f, 200.0f, 700.0f, 2000.0f, 7000.0f, 14000.0f };
    const auto response = s.responseDb (hz);
    // The automated parameters: the gate's and the compressor's, whose modules are off.
    const std::vector<int> automated { 79, 80, 81, 82, 94, 95, 96, 97 };
    std::vector<float> before;
    for (int i = 0; i < Ov7Params::numParams; ++i)
        before.push_back (s.param (i).getValue());

    s.storeSpectra (fixture ("pink"), fixture ("peak-6dB-1k"));
    {
        kvhost::AudioThread audio (*s.plugin, block, rate, kvhost::AudioThread::noise (-18.0f));
        kvhost::AutomationThread automation (*s.plugin, automated);
        s.showEq();
        for (int round = 0; round < 9; ++round)
        {
            SCOPED_TRACE (testing::Message() << "round " << round);
            if (round == 0)
                s.input.click (s.window->centreOf (*s.panel().buttons[14]));
            ASSERT_TRUE (kvhost::waitFor ([&] { return strip.getEqMatchFlag(); }));
            if (round % 3 == 1)
                kvhost::pump (60);
            else if (round % 3 == 2)
            {
                ASSERT_TRUE (kvhost::waitFor ([&] { return s.panel().isFitResultReady(); }));
            }
            s.window = nullptr;
            kvhost::pump (30);
            EXPECT_EQ (s.log->openGestures(), 0);
            EXPECT_TRUE (strip.getEqMatchFlag());
            s.window = std::make_unique<kvhost::WindowedEditor> (*s.plugin);
            ASSERT_TRUE (s.window->isOpen());
        }
        ASSERT_TRUE (kvhost::waitFor ([&] { return s.panel().isFitResultReady(); }));
        EXPECT_NE (s.param (bandParam (0, 0)).getValue(), before[(size_t) bandParam (0, 0)]);
        s.leaveMatching (24);
    }
    for (int i = 0; i < Ov7Params::numParams; ++i)
    {
        if (std::find (automated.begin(), automated.end(), i) == automated.end())
        {
            EXPECT_EQ (s.param (i).getValue(), before[(size_t) i]) << i;
        }
    }
    EXPECT_EQ (s.log->openGestures(), 0);
    const auto after = s.responseDb (hz);
    for (size_t i = 0; i < hz.size(); ++i)
        EXPECT_NEAR (after[i], response[i], 1e-3f) << hz[i] << " Hz";
}

TEST (Ov7EqMatchWindow, LeavingWhileALearnRunsEndsTheLearnAndTouchesNoBand)
{
    for (const auto& way : leaveWays)
    {
        SCOPED_TRACE (way.how);
        Session s;
        s.param (bandParam (1, 3)).setValueNotifyingHost (0.3f);
        s.param (bandParam (1, 5)).setValueNotifyingHost (0.8f);
        s.param (bandParam (1, 0)).setValueNotifyingHost (1.0f);
        s.showEq();
        s.switchSpectrumOff();
        const auto before = s.values();
        // OK needs a fit, so both spectra; otherwise the reference is missing, and a match
        // started after leaving would switch every band off.
        if (way.button == 23)
            s.storeSpectra (fixture ("pink"), fixture ("peak-6dB-1k"));
        else
        {
            s.strip().getSrcSpect() = recordOf (fixture ("pink"));
            s.strip().setSrcSpectStored (true);
        }
        s.clickButton (14, [&] { return s.matching(); });
        if (way.button == 23)
        {
            ASSERT_TRUE (kvhost::waitFor ([&] { return s.panel().isFitResultReady(); }, 60000));
        }
        // No audio plays: the learn runs until something ends it.
        s.startLearn();
        ASSERT_TRUE (s.learning());
        ASSERT_TRUE (s.spectrumOn());

        const auto matching = s.values();
        const int undo = s.undoDepth();
        const size_t requests = fitRequestValues();
        s.log->clear();
        s.leaveMatching (way.button);
        for (int i = 0; i < 3; ++i)
            s.panel().tick();
        kvhost::pump (100);

        EXPECT_FALSE (s.panel().buttons[22]->getToggleState());
        EXPECT_FALSE (s.learning());
        EXPECT_FALSE (s.panel().getLearnProgress().isVisible());
        EXPECT_TRUE (s.panel().buttons[12]->isEnabled());
        EXPECT_FALSE (s.spectrumOn()) << "the spectrum setting is back as the user left it";
        EXPECT_EQ (fitRequestValues(), requests) << "a match started after leaving";
        // OK keeps the EQ and the step taken on entry; the others restore the EQ in one gesture
        // and drop that step. Nothing else reaches the host or the undo history.
        const bool ok = way.button == 23;
        EXPECT_EQ (s.undoDepth(), ok ? undo : undo - 1);
        for (int i : s.edited())
        {
            EXPECT_FALSE (ok) << i;
            EXPECT_TRUE (i == 3 || (i >= Ov7Params::firstEqBand && i < Ov7Params::firstEqBand + 72)) << i;
            EXPECT_EQ (s.log->folded (i), "bve") << i;
        }
        const auto after = s.values();
        for (int i = 0; i < Ov7Params::numParams; ++i)
            EXPECT_EQ (after[(size_t) i], (ok ? matching : before)[(size_t) i]) << i;
    }
}

TEST (Ov7EqMatchWindow, AWindowReopenedWhileMatchingOnSlotBKeepsTheUserSettings)
{
    for (int leave : { 23, 24 })
    {
        SCOPED_TRACE (leave == 23 ? "OK" : "Cancel");
        Session s;
        // The user works on slot B (its first switch loads the first built-in preset) and makes
        // settings of their own there.
        s.clickMenuButton (MenuBarComp::ab, [&] { return s.editor().getPluginPresetMgr().isBActive(); });
        for (int enable : { Ov7Params::gateEnable, Ov7Params::compEnable, Ov7Params::tubeEnable })
            s.param (enable).setValueNotifyingHost (0.0f);
        s.param (80).setValueNotifyingHost (0.35f);
        s.param (95).setValueNotifyingHost (0.6f);
        s.param (bandParam (2, 3)).setValueNotifyingHost (0.3f);
        s.param (bandParam (2, 5)).setValueNotifyingHost (0.8f);
        s.param (bandParam (2, 0)).setValueNotifyingHost (1.0f);
        kvhost::pump (200);
        const auto before = s.values();

        s.storeSpectra (fixture ("pink"), fixture ("tilt-up-2dB"));
        s.enterMatching();
        s.reopen();
        ASSERT_TRUE (s.strip().getEqMatchFlag());
        ASSERT_TRUE (kvhost::waitFor ([&] { return s.panel().isFitResultReady(); }, 60000));
        const auto matched = s.values();
        s.leaveMatching (leave);

        const auto after = s.values();
        for (int i = 0; i < Ov7Params::numParams; ++i)
        {
            const bool eq = i == 3 || (i >= Ov7Params::firstEqBand && i < Ov7Params::firstEqBand + 72);
            EXPECT_EQ (after[(size_t) i], (leave == 23 && eq ? matched : before)[(size_t) i]) << i;
        }
        EXPECT_EQ (s.log->openGestures(), 0);
    }
}

TEST (Ov7EqMatchWindow, MatchingInAReopenedWindowIsOneUndoStepAsInAFirstOpening)
{
    for (bool reopened : { false, true })
    {
        SCOPED_TRACE (reopened ? "reopened window" : "first opening");
        Session s;
        // An EQ of the user's own.
        s.param (bandParam (1, 3)).setValueNotifyingHost (0.3f);
        s.param (bandParam (1, 5)).setValueNotifyingHost (0.8f);
        s.param (bandParam (1, 0)).setValueNotifyingHost (1.0f);
        const auto before = s.values();
        s.storeSpectra (fixture ("pink"), fixture ("peak-6dB-1k"));
        s.enterMatching();
        if (reopened)
        {
            // Closed once the first match is on the bands.
            ASSERT_TRUE (kvhost::waitFor ([&] { return s.panel().isFitResultReady(); }));
            s.reopen();
        }
        // The step taken on entering holds the state the match started from.
        EXPECT_EQ (s.undoDepth(), 1);

        ASSERT_TRUE (kvhost::waitFor ([&] { return s.panel().isFitResultReady(); }, 60000));
        EXPECT_EQ (s.undoDepth(), 1) << "after the fit result";

        // The amount dragged: one host gesture over every band it rewrites, no undo step.
        auto& knob = *s.panel().knobs[9];
        ASSERT_TRUE (kvhost::isShown (knob));
        const float amount = s.strip().getEqMatchAmount();
        s.log->clear();
        const auto centre = s.window->centreOf (knob);
        s.input.drag (centre, centre + juce::Point<int> (0, -40), kvhost::XInput::none, 16);
        const int gain = bandParam (0, 5);
        ASSERT_TRUE (kvhost::waitFor ([&] { return s.log->folded (gain) == "bve"; })) << s.log->folded (gain);
        ASSERT_NE (s.strip().getEqMatchAmount(), amount);
        for (int i : s.edited())
        {
            EXPECT_TRUE (i >= Ov7Params::firstEqBand && i < Ov7Params::firstEqBand + 72) << i;
            EXPECT_EQ (s.log->folded (i), "bve") << i;
        }
        EXPECT_EQ (s.log->openGestures(), 0);
        EXPECT_EQ (s.undoDepth(), 1) << "after the amount drag";

        s.leaveMatching (23);
        EXPECT_EQ (s.undoDepth(), 1) << "after OK";
        EXPECT_EQ (s.log->openGestures(), 0);

        // Undo gives back the EQ (and all else) as the user had it before matching.
        auto& undo = s.panel().getMenuBar().getButton (MenuBarComp::undo);
        ASSERT_TRUE (kvhost::waitFor ([&] { return undo.isEnabled(); }));
        s.clickMenuButton (MenuBarComp::undo, [&] { return s.undoDepth() == 0; });
        const auto after = s.values();
        for (int i = 0; i < Ov7Params::numParams; ++i)
            EXPECT_NEAR (after[(size_t) i], before[(size_t) i], 1e-6f) << i;
    }
}

TEST (Ov7EqMatchWindow, UndoRedoAndTheCompareSlotsRestWhileMatchingAndTheUsersHistoryStays)
{
    // The menu bar's Undo, A/B and copy clicked while matching change nothing: Cancel then
    // brings back the EQ, and the user's own earlier step is still there for Undo.
    Session s;
    auto& bar = s.panel().getMenuBar();
    auto& presets = s.editor().getPluginPresetMgr();
    // An edit of the user's own in the window: the gate switched on.
    const int gate = s.panel().buttons[1]->getParamIndex();
    ASSERT_GE (gate, 0);
    const float gateBefore = s.value (gate);
    const int undo = s.undoDepth();
    s.clickButton (1, [&] { return s.log->folded (gate) == "bve" && s.undoDepth() == undo + 1; });
    const auto before = s.values();

    s.storeSpectra (fixture ("pink"), fixture ("peak-6dB-1k"));
    s.enterMatching();
    ASSERT_TRUE (kvhost::waitFor ([&] { return s.panel().isFitResultReady(); }));
    const auto matched = s.values();
    const MenuBarComp::Control history[] = { MenuBarComp::undo, MenuBarComp::redo, MenuBarComp::ab, MenuBarComp::copy };
    EXPECT_TRUE (kvhost::waitFor (
        [&]
        {
            return std::none_of (std::begin (history), std::end (history),
                                 [&] (MenuBarComp::Control c) { return bar.getButton (c).isEnabled(); });
        }))
        << "the menu bar offers them while matching";
    for (auto c : { MenuBarComp::undo, MenuBarComp::ab, MenuBarComp::copy })
    {
        SCOPED_TRACE (testing::Message() << "menu bar control " << (int) c);
        // The spectrum switch after it: once it has switched, the click before it was handled.
        const bool spectrum = s.spectrumOn();
        s.input.click (s.window->centreOf (bar.getButton (c)));
        s.clickButton (12, [&] { return s.spectrumOn() != spectrum; });
        EXPECT_FALSE (presets.isBActive());
        EXPECT_EQ (s.undoDepth(), undo + 2);
        const auto now = s.values();
        for (int i = 0; i < Ov7Params::numParams; ++i)
            EXPECT_EQ (now[(size_t) i], matched[(size_t) i]) << i;
    }

    s.leaveMatching (24);
    const auto after = s.values();
    for (int i = 0; i < Ov7Params::numParams; ++i)
        EXPECT_EQ (after[(size_t) i], before[(size_t) i]) << i;
    EXPECT_EQ (s.undoDepth(), undo + 1) << "the user's own step";
    EXPECT_FALSE (presets.isBActive());
    EXPECT_TRUE (bar.getButton (MenuBarComp::ab).isEnabled());
    EXPECT_TRUE (bar.getButton (MenuBarComp::copy).isEnabled());
    ASSERT_TRUE (kvhost::waitFor ([&] { return bar.getButton (MenuBarComp::undo).isEnabled(); }));
    s.clickMenuButton (MenuBarComp::undo, [&] { return s.undoDepth() == undo; });
    EXPECT_EQ (s.value (gate), gateBefore);
}

TEST (Ov7EqMatchWindow, NoPresetLoadsFromTheWindowWhileMatching)
{
    // A preset loaded while matching would change the user's settings outside the EQ with no
    // undo step, and Cancel restores the EQ only.
    for (bool reopened : { false, true })
    {
        SCOPED_TRACE (reopened ? "reopened window" : "first opening");
        Session s;
        // Settings of the user's own outside the EQ, and a band.
        s.param (80).setValueNotifyingHost (0.35f);
        s.param (95).setValueNotifyingHost (0.6f);
        s.param (bandParam (1, 3)).setValueNotifyingHost (0.3f);
        s.param (bandParam (1, 0)).setValueNotifyingHost (1.0f);
        kvhost::pump (200);
        const auto before = s.values();
        const int undo = s.undoDepth();
        s.storeSpectra (fixture ("pink"), fixture ("peak-6dB-1k"));
        s.enterMatching();
        if (reopened)
            s.reopen();
        ASSERT_TRUE (kvhost::waitFor ([&] { return s.panel().isFitResultReady(); }));
        EXPECT_TRUE (s.presetLoadingIs (false)) << testing::PrintToString (s.presetLoading());
        const auto matched = s.values();

        auto& bar = s.panel().getMenuBar();
        auto unchanged = [&] (const char* what)
        {
            // The spectrum switch after it: once it has switched, what came before was handled.
            const bool spectrum = s.spectrumOn();
            s.clickButton (12, [&] { return s.spectrumOn() != spectrum; });
            const auto now = s.values();
            for (int i = 0; i < Ov7Params::numParams; ++i)
                EXPECT_EQ (now[(size_t) i], matched[(size_t) i]) << what << ": " << i;
        };
        for (auto c : { MenuBarComp::prev, MenuBarComp::next })
        {
            s.input.click (s.window->centreOf (bar.getButton (c)));
            unchanged (c == MenuBarComp::prev ? "previous preset" : "next preset");
        }
        for (int b : { 38, 39 })
        {
            ASSERT_TRUE (kvhost::isShown (*s.panel().buttons[b])) << b;
            s.input.click (s.window->centreOf (*s.panel().buttons[b]));
            unchanged (b == 38 ? "previous section preset" : "next section preset");
        }
        // The preset menu: "Factory", its first preset (keys skip greyed entries), chosen.
        const int windows = s.input.shownWindows();
        s.input.click (s.window->centreOf (*bar.getPresetText()));
        ASSERT_TRUE (kvhost::waitFor ([&] { return s.input.shownWindows() > windows; })) << "no menu";
        s.input.key ("Down");
        s.input.key ("Right");
        ASSERT_TRUE (kvhost::waitFor ([&] { return s.input.shownWindows() > windows + 1; })) << "no sub-menu";
        s.input.key ("Return");
        s.input.key ("Escape");
        ASSERT_TRUE (kvhost::waitFor ([&] { return s.input.shownWindows() == windows; })) << "the menu stayed up";
        unchanged ("the preset menu");

        s.leaveMatching (24);
        const auto after = s.values();
        for (int i = 0; i < Ov7Params::numParams; ++i)
            EXPECT_EQ (after[(size_t) i], before[(size_t) i]) << i;
        EXPECT_EQ (s.undoDepth(), undo);
    }
}

TEST (Ov7EqMatchWindow, PresetsLoadFromTheWindowAgainOnceMatchingEnds)
{
    for (const auto& way : leaveWays)
    {
        SCOPED_TRACE (way.how);
        Session s;
        s.storeSpectra (fixture ("pink"), fixture ("tilt-up-2dB"));
        s.enterMatching();
        ASSERT_TRUE (kvhost::waitFor ([&] { return s.panel().isFitResultReady(); }));
        s.leaveMatching (way.button);
        EXPECT_TRUE (s.presetLoadingIs (true)) << testing::PrintToString (s.presetLoading());

        // The next preset loads, as one undo step.
        auto& list = s.editor().getMainPresetMgr();
        const int index = list.getCurrentIndex();
        const int undo = s.undoDepth();
        const auto before = s.values();
        s.clickMenuButton (MenuBarComp::next, [&] { return list.getCurrentIndex() != index; });
        EXPECT_EQ (s.undoDepth(), undo + 1);
        EXPECT_FALSE (list.isModified());
        EXPECT_NE (s.values(), before);
    }
}

TEST (Ov7EqMatchWindow, ClosingTheWindowMidLearnGivesTheSpectrumSettingBack)
{
    Session s;
    s.showEq();
    s.switchSpectrumOff();
    s.clickButton (14, [&] { return s.matching(); });
    s.startLearn();
    ASSERT_TRUE (s.learning());
    ASSERT_TRUE (s.spectrumOn());

    s.reopen();
    EXPECT_TRUE (s.strip().getEqMatchFlag());
    EXPECT_FALSE (s.panel().buttons[22]->getToggleState());
    EXPECT_FALSE (s.spectrumOn()) << "the learn's setting outlived its window";
    EXPECT_TRUE (s.panel().buttons[12]->isEnabled());
}
