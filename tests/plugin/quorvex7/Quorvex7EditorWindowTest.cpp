// Quorvex 7's window as a host shows it, with audio and automation running: band edits with
// the mouse (one gesture and one undo step each, with Option/Alt every active band; adding a
// band while the host has switched the current one off), the thumbwheels, an edge dragged in
// the band view, host automation moving the controls, each band's own spectrum in the band
// display, and the window opened and closed many times in several instances.

#include "BandViewComp.h"
#include "DynViewComp.h"
#include "QxEditor.h"
#include "TestSupport.h"
#include "WindowSessionSupport.h"

#include <gtest/gtest.h>

namespace
{
const bool artworkNamed = setenv ("KV_COMMON_DATA_DIR", KV_TEST_COMMON_DATA_DIR, 0) == 0;
const kvtest::PluginLoader load { KV_QUORVEX7_VST3, 256 };

kvtest::WindowSetup playing (kvhost::AudioThread::Fill fill)
{
    kvtest::WindowSetup setup;
    setup.audio = std::move (fill);
    return setup;
}

struct Session : kvtest::WindowSession
{
    explicit Session (kvhost::AudioThread::Fill fill = kvhost::AudioThread::noise (-18.0f))
        : WindowSession (load(), playing (std::move (fill)))
    {
    }

    int param (const juce::String& name) const { return findParameterIndex (*plugin, name); }
    float value (const juce::String& name) const { return plugin->getParameters()[param (name)]->getValue(); }
    QxEditor* editor() const { return dynamic_cast<QxEditor*> (window->moduleEditor()); }

    /** Every parameter the host heard of saw one gesture around its values. */
    bool eachOneGesture (const std::vector<int>& expected) const
    {
        if (log->touched() != expected)
            return false;
        for (int i : expected)
            if (log->folded (i) != "bve")
                return false;
        return true;
    }
};

juce::String band (int b, const char* what)
{
    return juce::String::formatted ("Band%d ", b + 1) + what;
}
} // namespace

TEST (Quorvex7EditorWindow, AKnobDragEditsTheCurrentBandOrWithAltEveryActiveBandAsOneGestureAndOneUndoStep)
{
    Session s;
    ASSERT_TRUE (s.input.isOpen());
    auto* e = s.editor();
    ASSERT_NE (e, nullptr);
    for (bool allBands : { false, true })
    {
        SCOPED_TRACE (allBands ? "alt" : "one band");
        s.log->clear();
        const int undo = s.undoDepth();
        auto* knob = e->getKnob (1); // threshold of band 1
        const auto centre = s.window->centreOf (*knob);
        s.input.drag (centre, centre + juce::Point<int> (0, allBands ? -30 : 30), allBands ? kvhost::XInput::alt : 0);
        std::vector<int> expected { s.param (band (0, "Thresh")) };
        if (allBands)
            expected = { s.param (band (0, "Thresh")), s.param (band (1, "Thresh")), s.param (band (2, "Thresh")) };
        ASSERT_TRUE (kvhost::waitFor ([&] { return s.eachOneGesture (expected); }))
            << s.log->folded (expected[0]) << " / " << s.log->touched().size();
        EXPECT_TRUE (kvhost::waitFor ([&] { return s.undoDepth() == undo + 1; }));
        if (allBands)
        {
            EXPECT_TRUE (kvhost::waitFor (
                [&]
                {
                    return s.value (band (1, "Thresh")) == s.value (band (0, "Thresh"))
                           && s.value (band (2, "Thresh")) == s.value (band (0, "Thresh"));
                }));
        }
        EXPECT_EQ (s.log->openGestures(), 0);
    }
}

TEST (Quorvex7EditorWindow, ButtonsAddMuteAndSoloBandsAsOneEditEach)
{
    Session s;
    auto* e = s.editor();
    ASSERT_NE (e, nullptr);
    const struct
    {
        int button;
        const char* param;
        float expected; // normalised value of the parameter after the click
    } cases[] = {
        { QxLayout::muteButton, "Band1 Enable", 1.0f / 3.0f }, { QxLayout::muteButton, "Band1 Enable", 2.0f / 3.0f },
        { QxLayout::soloButton, "Band1 Enable", 1.0f },        { QxLayout::soloButton, "Band1 Enable", 2.0f / 3.0f },
        { QxLayout::addButton, "Band4 Enable", 2.0f / 3.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.param);
        s.log->clear();
        const int undo = s.undoDepth();
        s.input.click (s.window->centreOf (*e->getButton (c.button)));
        const int index = s.param (c.param);
        ASSERT_TRUE (kvhost::waitFor ([&] { return std::abs (s.value (c.param) - c.expected) < 1e-4f; }))
            << s.value (c.param);
        EXPECT_TRUE (kvhost::waitFor ([&] { return s.log->folded (index) == "bve"; })) << s.log->folded (index);
        EXPECT_TRUE (kvhost::waitFor ([&] { return s.undoDepth() == undo + 1; }));
        EXPECT_EQ (s.log->openGestures(), 0);
    }
}

TEST (Quorvex7EditorWindow, AddingWithTheCurrentBandSwitchedOffSwitchesOnTheFirstBandThatIsOff)
{
    // The host switched bands off after a band was picked in the display; "+" splits the last
    // active band and switches on the first band that is off, inside one gesture, never a band
    // past it nor what follows band 6 ("Bypass").
    const struct
    {
        const char* enables; // bands 1..6 as the host leaves them: 2 On, 0 Off
        int current;         // picked before (0-based)
        int splits;          // the band split, current afterwards
    } cases[] = {
        { "222000", 5, 2 }, // beyond band 6 lies "Bypass"
        { "222000", 4, 2 }, { "222000", 3, 2 },
        { "222220", 5, 4 }, { "220200", 3, 1 }, // band 4 stays on, band 3 comes on
        { "000000", 2, 0 },                     // no band active: band 1 comes back
        { "222000", 1, 1 },                     // an active current band is split as ever
    };
    Session s;
    auto* e = s.editor();
    ASSERT_NE (e, nullptr);
    auto& view = e->getBandViewComp()->getBandView();
    const int bypass = s.param ("Bypass");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.enables) + ", band " + juce::String (c.current + 1) + " picked");
        // Six bands with their edges spread over the display; the band picked with the mouse.
        for (int b = 0; b < 6; ++b)
        {
            s.plugin->getParameters()[s.param (band (b, "Enable"))]->setValue (2.0f / 3.0f);
            s.plugin->getParameters()[s.param (band (b, "Hi"))]->setValue (b < 5 ? 0.2f + 0.15f * (float) b : 1.0f);
        }
        ASSERT_TRUE (
            kvhost::waitFor ([&] { return view.getNumBands() == 6 && view.getEdgeX (6) > view.getEdgeX (5); }));
        const juce::Point<int> inBand (view.getEdgeX (c.current) + 10, view.getGainArea().getY() + 4);
        s.input.click (s.window->toScreen (view, inBand));
        ASSERT_TRUE (kvhost::waitFor ([&] { return e->getCurrentBand() == c.current; })) << e->getCurrentBand();

        int active = 0;
        while (active < 6 && c.enables[active] == '2')
            ++active;
        for (int b = 0; b < 6; ++b)
            s.plugin->getParameters()[s.param (band (b, "Enable"))]->setValue (c.enables[b] == '2' ? 2.0f / 3.0f
                                                                                                   : 0.0f);
        ASSERT_TRUE (kvhost::waitFor ([&] { return view.getNumBands() == active; }));

        s.log->clear();
        const float bypassBefore = s.value ("Bypass");
        const int undo = s.undoDepth();
        s.input.click (s.window->centreOf (*e->getButton (QxLayout::addButton)));
        const int switchedOn = s.param (band (active, "Enable"));
        ASSERT_TRUE (
            kvhost::waitFor ([&] { return s.log->folded (switchedOn) == "bve" && s.log->openGestures() == 0; }))
            << s.log->folded (switchedOn);
        EXPECT_NEAR (s.value (band (active, "Enable")), 2.0f / 3.0f, 1e-4f);
        for (int b = active + 1; b < 6; ++b)
        {
            EXPECT_EQ (s.log->folded (s.param (band (b, "Enable"))), "") << "band " << b + 1;
            EXPECT_EQ (s.value (band (b, "Enable")), c.enables[b] == '2' ? 2.0f / 3.0f : 0.0f) << "band " << b + 1;
        }
        for (int index : s.log->touched())
        {
            const auto events = s.log->folded (index);
            EXPECT_TRUE (events == "bve" || events == "be") << index << ": " << events;
        }
        EXPECT_EQ (s.log->folded (bypass), "");
        EXPECT_EQ (s.value ("Bypass"), bypassBefore);
        EXPECT_TRUE (kvhost::waitFor ([&] { return s.undoDepth() == undo + 1; }));
        EXPECT_TRUE (kvhost::waitFor ([&] { return e->getCurrentBand() == c.splits; })) << e->getCurrentBand();
    }
}

TEST (Quorvex7EditorWindow, AThumbwheelDragMovesOneParameterOfEveryActiveBandTogether)
{
    Session s;
    auto* e = s.editor();
    ASSERT_NE (e, nullptr);
    std::vector<float> before;
    for (int b = 0; b < 3; ++b)
        before.push_back (s.value (band (b, "Rel")));
    const float inactive = s.value (band (4, "Rel"));
    auto* wheel = e->getWheel (5); // release
    const auto centre = s.window->centreOf (*wheel);
    s.input.drag (centre, centre + juce::Point<int> (0, -20), 0, 10);
    const std::vector<int> expected { s.param (band (0, "Rel")), s.param (band (1, "Rel")), s.param (band (2, "Rel")) };
    ASSERT_TRUE (kvhost::waitFor ([&] { return s.eachOneGesture (expected); }));
    // The same normalised change on every band: the bands' differences stay.
    const float d = s.value (band (0, "Rel")) - before[0];
    EXPECT_GT (d, 0.1f);
    for (int b = 1; b < 3; ++b)
        EXPECT_NEAR (s.value (band (b, "Rel")) - before[(size_t) b], d, 1e-4f) << b;
    EXPECT_EQ (s.value (band (4, "Rel")), inactive);
}

TEST (Quorvex7EditorWindow, DraggingABandEdgeMovesItsCrossoverAsOneGesture)
{
    Session s;
    auto* e = s.editor();
    ASSERT_NE (e, nullptr);
    auto& view = e->getBandViewComp()->getBandView();
    ASSERT_TRUE (kvhost::waitFor ([&] { return view.getNumBands() == 3; }));
    const float before = s.value ("Band1 Hi");
    const juce::Point<int> from (view.getEdgeX (1) + 2, view.getGainArea().getY() + 10);
    const int undo = s.undoDepth();
    s.input.drag (s.window->toScreen (view, from), s.window->toScreen (view, from + juce::Point<int> (50, 0)));
    const int index = s.param ("Band1 Hi");
    ASSERT_TRUE (kvhost::waitFor ([&] { return s.log->folded (index) == "bve"; })) << s.log->folded (index);
    EXPECT_GT (s.value ("Band1 Hi"), before);
    EXPECT_EQ (s.log->touched(), std::vector<int> { index });
    EXPECT_TRUE (kvhost::waitFor ([&] { return s.undoDepth() == undo + 1; }));
    // Drawn where it now is.
    EXPECT_TRUE (kvhost::waitFor ([&] { return view.getEdgeX (1) > from.x; }));
}

TEST (Quorvex7EditorWindow, HostAutomationOfBandParametersMovesTheControls)
{
    Session s;
    auto* e = s.editor();
    ASSERT_NE (e, nullptr);
    const int thresh = s.param ("Band1 Thresh");
    const int knee = s.param ("Band1 Knee");
    for (float target : { 0.2f, 0.8f, 0.5f })
    {
        s.plugin->getParameters()[thresh]->setValue (target);
        EXPECT_TRUE (kvhost::waitFor ([&] { return std::abs (e->getKnob (1)->getValue() - target) < 1e-3; }))
            << target << " shows " << e->getKnob (1)->getValue();
    }
    s.plugin->getParameters()[knee]->setValue (1.0f);
    EXPECT_TRUE (kvhost::waitFor ([&] { return e->getCombo (0)->getSelectedId() == 3; }));
    // Automation is not an edit: the host heard nothing back.
    EXPECT_TRUE (s.log->touched().empty());
}

TEST (Quorvex7EditorWindow, ATonePlaysInItsOwnBandOfTheSpectrumDisplay)
{
    // Bands 20..200 Hz, 200 Hz..2 kHz, 2..20 kHz; a 5 kHz tone lies inside band 3.
    Session s (kvhost::AudioThread::sine (5000.0, -12.0f, 48000.0));
    auto* e = s.editor();
    ASSERT_NE (e, nullptr);
    auto& display = *e->getBandViewComp();
    auto& spect = display.getSpectView();
    auto& view = display.getBandView();
    ASSERT_TRUE (
        kvhost::waitFor ([&] { return spect.hasCurve() && spect.getShownDb() != nullptr && view.getNumBands() == 3; }));
    auto loudest = [&] (int b)
    {
        const int x0 = view.getEdgeX (b) + 1 - view.getGainArea().getX();
        const int x1 = view.getEdgeX (b + 1) - view.getGainArea().getX();
        float m = -1000.0f;
        for (int x = juce::jmax (0, x0); x < x1 && x < spect.getWidth(); ++x)
            m = juce::jmax (m, spect.getShownDb()[x]);
        return m;
    };
    ASSERT_TRUE (kvhost::waitFor ([&] { return loudest (2) > loudest (0) + 40.0f; }))
        << "band 3 " << loudest (2) << " dB, band 1 " << loudest (0) << " dB";
    EXPECT_GT (loudest (2), loudest (1) + 20.0f);
}

TEST (Quorvex7EditorWindow, TheWindowFollowsTheHostPreparingAnotherRate)
{
    // A 3 kHz tone at 96 kHz shows in band 3 (2 to 20 kHz) once the display maps the new rate;
    // mapped at the old rate it would show at 1.5 kHz, in band 2.
    auto plugin = load();
    ASSERT_TRUE (plugin);
    plugin->prepareToPlay (48000.0, 256);
    kvhost::WindowedEditor window (*plugin);
    auto* e = dynamic_cast<QxEditor*> (window.moduleEditor());
    ASSERT_NE (e, nullptr);
    kvhost::pump (100);
    plugin->releaseResources();
    plugin->prepareToPlay (96000.0, 512);
    {
        kvhost::AudioThread audio (*plugin, 512, 96000.0, kvhost::AudioThread::sine (3000.0, -12.0f, 96000.0));
        auto& spect = e->getBandViewComp()->getSpectView();
        auto& view = e->getBandViewComp()->getBandView();
        auto loudest = [&] (int b)
        {
            const int x0 = view.getEdgeX (b) + 1 - view.getGainArea().getX();
            const int x1 = view.getEdgeX (b + 1) - view.getGainArea().getX();
            float m = -1000.0f;
            for (int x = juce::jmax (0, x0); spect.getShownDb() != nullptr && x < x1 && x < spect.getWidth(); ++x)
                m = juce::jmax (m, spect.getShownDb()[x]);
            return m;
        };
        EXPECT_TRUE (kvhost::waitFor ([&] { return spect.hasCurve() && loudest (2) > loudest (1) + 20.0f; }))
            << "band 3 " << loudest (2) << " dB, band 2 " << loudest (1) << " dB";
    }
    window.close();
    plugin->releaseResources();
}

TEST (Quorvex7EditorWindow, OpensAndClosesManyTimesInSeveralInstancesWithAudioAndAutomationRunning)
{
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
    std::vector<std::unique_ptr<kvhost::AudioThread>> audio;
    std::vector<std::unique_ptr<kvhost::AutomationThread>> automation;
    std::vector<std::unique_ptr<kvhost::HostEditLog>> logs;
    for (int i = 0; i < 2; ++i)
    {
        plugins.push_back (load());
        ASSERT_TRUE (plugins.back());
        auto& p = *plugins.back();
        p.prepareToPlay (48000.0, 256);
        audio.push_back (
            std::make_unique<kvhost::AudioThread> (p, 256, 48000.0, kvhost::AudioThread::noise (-12.0f, i + 1)));
        // Band switches, edges, thresholds, slope and the side-chain EQ from another thread.
        automation.push_back (std::make_unique<kvhost::AutomationThread> (
            p, std::vector<int> { 0, 1, 3, 11, 12, 14, 33, 70, 73, 74 }, 5, 7 + i));
        logs.push_back (std::make_unique<kvhost::HostEditLog> (p));
    }
    for (int round = 0; round < 8; ++round)
    {
        kvhost::WindowedEditor first (*plugins[0]);
        kvhost::WindowedEditor second (*plugins[1]);
        ASSERT_TRUE (first.isOpen());
        ASSERT_TRUE (second.isOpen());
        kvhost::pump (40);
    }
    for (size_t i = 0; i < plugins.size(); ++i)
    {
        EXPECT_EQ (getModuleEditor (*plugins[i]), nullptr);
        EXPECT_EQ (logs[i]->openGestures(), 0);
        EXPECT_GT (audio[i]->blocks(), 0);
    }
    automation.clear();
    audio.clear();
    logs.clear();
    for (auto& p : plugins)
        p->releaseResources();
}
