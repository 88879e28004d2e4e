// Quorvex 7's window as a host shows it, with audio and automation running: band edits with
// the mouse (one gesture and one undo step each, with Option/Alt every active band; the band
// buttons and drags over all bands while the host switches bands on and off; the side-chain
// monitor following the band an edit makes current inside that edit), the thumbwheels,
// an edge dragged in the band view, host automation moving the controls, each band's own
// spectrum in the band display, and the window opened and closed many times in several
// instances.

#include "BandViewComp.h"
#include "DynViewComp.h"
#include "QxEditor.h"
#include "TestSupport.h"
#include "WindowSessionSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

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

juce::String band (int b, const char* what)
{
    return juce::String::formatted ("Band%d ", b + 1) + what;
}

/** The bands the window shows for band switches ('2' On, '1' Mute, '0' Off, bands 1..6). */
int activeOf (const char* enables)
{
    int n = 0;
    while (n < 6 && enables[n] != '0')
        ++n;
    return n;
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

    /** The parameters the host heard of are these, each inside one gesture, all ended (a
        value written as it stood may reach the host as no change). */
    bool oneEditOver (const std::vector<int>& expected) const
    {
        if (log->touched() != expected || log->openGestures() != 0)
            return false;
        for (int i : expected)
            if (log->folded (i) != "bve" && log->folded (i) != "be")
                return false;
        return true;
    }

    /** A normalised value written as host automation writes it. */
    void automate (const juce::String& name, float normalised) const
    {
        plugin->getParameters()[param (name)]->setValue (normalised);
    }

    /** Six bands with their edges spread over the display and one picked with the mouse; then
        the host switches the bands as `enables` says. True once the display shows the bands
        left active. */
    bool pickThenSwitch (int picked, const char* enables)
    {
        auto* e = editor();
        auto& view = e->getBandViewComp()->getBandView();
        for (int b = 0; b < 6; ++b)
        {
            automate (band (b, "Enable"), 2.0f / 3.0f);
            automate (band (b, "Hi"), b < 5 ? 0.2f + 0.15f * (float) b : 1.0f);
        }
        if (! kvhost::waitFor ([&] { return view.getNumBands() == 6 && view.getEdgeX (6) > view.getEdgeX (5); }))
            return false;
        const juce::Point<int> inBand (view.getEdgeX (picked) + 10, view.getGainArea().getY() + 4);
        input.click (window->toScreen (view, inBand));
        if (! kvhost::waitFor ([&] { return e->getCurrentBand() == picked; }))
            return false;
        for (int b = 0; b < 6; ++b)
            automate (band (b, "Enable"), (float) (enables[b] - '0') / 3.0f);
        return kvhost::waitFor ([&] { return view.getNumBands() == activeOf (enables); });
    }
};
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
    const int bypass = s.param ("Bypass");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.enables) + ", band " + juce::String (c.current + 1) + " picked");
        ASSERT_TRUE (s.pickThenSwitch (c.current, c.enables)) << e->getCurrentBand();
        const int active = activeOf (c.enables);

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

TEST (Quorvex7EditorWindow, TheBandButtonsActOnAnActiveBandAfterTheHostSwitchesBandsOff)
{
    // A band is picked in the display, then the host switches bands off: the last band left
    // active becomes current, as after a delete, and Solo, Mute, Bypass and "+" act on it, each
    // one edit, never writing a band that is off or past one. With no band active Solo, Mute
    // and Bypass write nothing: only the "+" clicked after them is heard, bringing band 1 back.
    const struct
    {
        const char* enables; // bands 1..6 as the host leaves them: 2 On, 1 Mute, 0 Off
        int picked, current; // 0-based
    } states[] = {
        { "222000", 5, 2 }, // the last of the bands left active becomes current
        { "222220", 5, 4 }, // band 6 switched off
        { "220200", 3, 1 }, // band 4 stays on behind band 3, which is off
        { "212000", 4, 2 }, // a muted band is active
        { "222000", 1, 1 }, // the picked band is still active
        { "000000", 2, 0 }, // none active
    };
    using namespace QxLayout;
    const std::pair<int, const char*> buttons[] = {
        { soloButton, "Solo" }, { muteButton, "Mute" }, { bypassButton, "Bypass" }, { addButton, "+" }
    };
    Session s;
    auto* e = s.editor();
    ASSERT_NE (e, nullptr);
    constexpr float on = 2.0f / 3.0f, mute = 1.0f / 3.0f, solo = 1.0f;
    for (const auto& c : states)
        for (const auto& [button, name] : buttons)
        {
            SCOPED_TRACE (juce::String (c.enables) + ", band " + juce::String (c.picked + 1) + " picked, " + name);
            ASSERT_TRUE (s.pickThenSwitch (c.picked, c.enables));
            ASSERT_TRUE (kvhost::waitFor ([&] { return e->getCurrentBand() == c.current; })) << e->getCurrentBand();
            const int n = activeOf (c.enables), k = c.current;
            const float dynBefore = s.value (band (k, "DynEnable"));
            s.log->clear();
            const int undo = s.undoDepth();
            s.input.click (s.window->centreOf (*e->getButton (button)));

            if (n == 0)
            {
                if (button != addButton)
                    s.input.click (s.window->centreOf (*e->getButton (addButton)));
                const std::vector<int> expected { s.param (band (0, "Enable")) };
                ASSERT_TRUE (
                    kvhost::waitFor ([&] { return s.eachOneGesture (expected) && s.log->openGestures() == 0; }))
                    << s.log->touched().size();
                EXPECT_NEAR (s.value (band (0, "Enable")), on, 1e-4f);
                EXPECT_TRUE (kvhost::waitFor ([&] { return s.undoDepth() == undo + 1; })) << s.undoDepth() - undo;
                // The buttons show band 1 as it is, not the click that changed nothing.
                EXPECT_FALSE (e->getButton (soloButton)->getToggleState());
                EXPECT_FALSE (e->getButton (muteButton)->getToggleState());
                EXPECT_EQ (e->getButton (bypassButton)->getToggleState(), s.value (band (0, "DynEnable")) == 0.0f);
                continue;
            }

            if (button == addButton)
            {
                // The current band is split: the first band that is off comes on.
                const int switchedOn = s.param (band (n, "Enable"));
                ASSERT_TRUE (
                    kvhost::waitFor ([&] { return s.log->folded (switchedOn) == "bve" && s.log->openGestures() == 0; }))
                    << s.log->folded (switchedOn);
                EXPECT_NEAR (s.value (band (n, "Enable")), on, 1e-4f);
                for (int index : s.log->touched())
                {
                    EXPECT_LE (index, s.param (band (n, "SC"))) << "a band past the one switched on: " << index;
                    const auto events = s.log->folded (index);
                    EXPECT_TRUE (events == "bve" || events == "be") << index << ": " << events;
                }
                EXPECT_EQ (e->getCurrentBand(), k);
            }
            else
            {
                std::vector<int> expected;
                std::vector<float> values;
                if (button == soloButton)
                    for (int b = 0; b < n; ++b)
                    {
                        expected.push_back (s.param (band (b, "Enable")));
                        values.push_back (b == k ? solo : mute);
                    }
                else if (button == muteButton)
                {
                    expected.push_back (s.param (band (k, "Enable")));
                    values.push_back (mute);
                }
                else
                {
                    expected.push_back (s.param (band (k, "DynEnable")));
                    values.push_back (1.0f - dynBefore);
                }
                ASSERT_TRUE (kvhost::waitFor ([&] { return s.oneEditOver (expected); }))
                    << s.log->touched().size() << " touched";
                for (size_t i = 0; i < expected.size(); ++i)
                    EXPECT_NEAR (s.plugin->getParameters()[expected[i]]->getValue(), values[i], 1e-4f) << expected[i];
            }
            EXPECT_TRUE (kvhost::waitFor ([&] { return s.undoDepth() == undo + 1; })) << s.undoDepth() - undo;
            EXPECT_EQ (s.log->openGestures(), 0);
        }
}

TEST (Quorvex7EditorWindow, EditsWithTheSideChainMonitorOnHoldEveryParameterTheyWriteInOneGestureAndOneUndoStep)
{
    // Three bands, one picked and its key monitored. Every edit is one undo step in which each
    // parameter it writes, the monitor too when it follows the band the edit makes current,
    // sees one gesture begun before its values and ended after them. An edit that changes
    // nothing (the band already current, learn while monitoring) is heard by no one: the Mute
    // click after it is the only edit.
    enum Act
    {
        press, // the button clicked
        pick,  // the band clicked in the display
        grab,  // the band's threshold handle dragged
        strip, // the band's strip clicked
        hold   // the button pressed and held
    };
    using namespace QxLayout;
    using kvhost::XInput;
    const struct
    {
        const char* what;
        int current; // picked and monitored before (0-based)
        Act act;
        int target; // the button, or the band (0-based)
        int mods;
        std::vector<const char*> written; // "BandN *": all of band N's parameters
        int monitored, currentAfter;      // the band monitored afterwards (1-based), the current band (0-based)
    } cases[] = {
        { "delete the last band", 2, press, deleteButton, 0, { "Band2 Hi", "Band3 Enable", "SC Monitor" }, 2, 1 },
        { "delete a middle band", 1, press, deleteButton, 0, { "Band2 *", "Band3 Enable" }, 2, 1 },
        { "+", 1, press, addButton, 0, { "Band2 Hi", "Band3 *", "Band4 *" }, 2, 1 },
        { "pick another band", 0, pick, 2, 0, { "SC Monitor" }, 3, 2 },
        { "pick the current band", 0, pick, 0, 0, {}, 1, 0 },
        { "Shift: pick and bypass the others",
          0,
          pick,
          2,
          XInput::shift,
          { "Band2 DynEnable", "Band3 DynEnable", "SC Monitor" },
          3,
          2 },
        { "Alt: pick and solo",
          0,
          pick,
          1,
          XInput::alt,
          { "Band1 Enable", "Band2 Enable", "Band3 Enable", "SC Monitor" },
          2,
          1 },
        { "Shift on a band's strip",
          2,
          strip,
          1,
          XInput::shift,
          { "Band1 DynEnable", "Band2 DynEnable", "Band1 Hi", "Band2 Hi", "SC Monitor" },
          2,
          1 },
        { "grab another band's threshold", 0, grab, 1, 0, { "Band2 Thresh", "SC Monitor" }, 2, 1 },
        { "grab the current band's threshold", 0, grab, 0, 0, { "Band1 Thresh" }, 1, 0 },
        { "Solo", 1, press, soloButton, 0, { "Band1 Enable", "Band2 Enable", "Band3 Enable" }, 2, 1 },
        { "Solo with Alt",
          1,
          press,
          soloButton,
          XInput::alt,
          { "Band1 Enable", "Band2 Enable", "Band3 Enable" },
          2,
          1 },
        { "Mute", 1, press, muteButton, 0, { "Band2 Enable" }, 2, 1 },
        { "Mute with Shift", 1, press, muteButton, XInput::shift, { "Band2 Enable" }, 2, 1 },
        { "Bypass", 1, press, bypassButton, 0, { "Band2 DynEnable" }, 2, 1 },
        { "Bypass with Shift", 1, press, bypassButton, XInput::shift, { "Band1 DynEnable", "Band3 DynEnable" }, 2, 1 },
        { "Bypass with Alt",
          1,
          press,
          bypassButton,
          XInput::alt,
          { "Band1 DynEnable", "Band2 DynEnable", "Band3 DynEnable" },
          2,
          1 },
        { "learn", 1, hold, learnButton, 0, {}, 2, 1 },
        { "learn RMS", 1, hold, learnButton, XInput::shift, {}, 2, 1 },
    };
    Session s;
    auto* e = s.editor();
    ASSERT_NE (e, nullptr);
    auto& view = e->getBandViewComp()->getBandView();
    const int monitor = s.param ("SC Monitor");
    auto paramsOf = [&] (const std::vector<const char*>& names)
    {
        std::vector<int> out;
        for (juce::String name : names)
            if (name.endsWith (" *"))
                for (int o = 0; o < QxParams::paramsPerBand; ++o)
                    out.push_back (s.param (name.dropLastCharacters (1) + "Enable") + o);
            else
                out.push_back (s.param (name));
        std::sort (out.begin(), out.end());
        return out;
    };
    auto inView = [&] (juce::Point<int> p) { return s.window->toScreen (view, p); };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.what) + ", band " + juce::String (c.current + 1) + " current");
        // Bands 1..3 On and not bypassed, their edges spread; the current band picked, then
        // monitored as the host's automation sets it.
        std::vector<std::pair<int, float>> automated;
        for (int b = 0; b < 6; ++b)
        {
            automated.push_back ({ s.param (band (b, "Enable")), b < 3 ? 2.0f / 3.0f : 0.0f });
            automated.push_back ({ s.param (band (b, "DynEnable")), 1.0f });
            s.automate (band (b, "Hi"), b == 0 ? 0.3f : b == 1 ? 0.6f : 1.0f);
        }
        for (const auto& [index, v] : automated)
            s.plugin->getParameters()[index]->setValue (v);
        ASSERT_TRUE (kvhost::waitFor (
            [&]
            {
                for (const auto& [index, v] : automated)
                    if (e->getCachedParam (index) != v)
                        return false;
                return view.getNumBands() == 3 && view.getEdgeX (2) > view.getEdgeX (1) + 100;
            }));
        s.input.click (inView ({ view.getEdgeX (c.current) + 10, view.getGainArea().getY() + 4 }));
        ASSERT_TRUE (kvhost::waitFor ([&] { return e->getCurrentBand() == c.current; }));
        const float monitoredBefore = (float) (c.current + 1) / 6.0f;
        s.automate ("SC Monitor", monitoredBefore);
        ASSERT_TRUE (kvhost::waitFor (
            [&]
            {
                return e->getCachedParam (monitor) == monitoredBefore
                       && e->getButton (scMonitorButton)->getToggleState() && ! e->getButton (learnButton)->isEnabled();
            }));

        s.log->clear();
        const int undo = s.undoDepth();
        if (c.act == press || c.act == hold)
        {
            const auto at = s.window->centreOf (*e->getButton (c.target));
            if (c.act == press)
                s.input.click (at, c.mods);
            else
            {
                s.input.press (at, c.mods);
                s.input.release (c.mods);
            }
        }
        else
        {
            // Where the view drew the band, as the mouse finds it there.
            const auto& m = view.getBandMark (c.target);
            const juce::Point<int> at =
                c.act == pick   ? juce::Point<int> (view.getEdgeX (c.target) + 10, view.getGainArea().getY() + 4)
                : c.act == grab ? juce::Point<int> (m.cx, m.yThr)
                                : juce::Point<int> (m.cx, view.getBandStripArea().getCentreY());
            const int kind = c.act == pick   ? BandView::bandArea
                             : c.act == grab ? BandView::threshHandle
                                             : BandView::bandStrip;
            s.input.moveTo (inView (at));
            ASSERT_TRUE (kvhost::waitFor ([&] { return view.getHitType() == kind && view.getHitBand() == c.target; }))
                << view.getHitType() << " of band " << view.getHitBand() + 1;
            if (c.act == grab)
                s.input.drag (inView (at), inView (at + juce::Point<int> (0, 12)), c.mods);
            else
                s.input.click (inView (at), c.mods);
        }

        std::vector<int> expected = paramsOf (c.written);
        if (expected.empty())
        {
            // Nothing to hear: the Mute click that follows is heard alone.
            s.input.click (s.window->centreOf (*e->getButton (muteButton)));
            expected = { s.param (band (c.currentAfter, "Enable")) };
        }
        ASSERT_TRUE (kvhost::waitFor ([&] { return s.oneEditOver (expected); }))
            << s.log->touched().size() << " touched, the monitor " << s.log->folded (monitor);
        if (std::find (expected.begin(), expected.end(), monitor) != expected.end())
            EXPECT_EQ (s.log->folded (monitor), "bve");
        EXPECT_TRUE (kvhost::waitFor ([&] { return s.undoDepth() == undo + 1; })) << s.undoDepth() - undo;
        EXPECT_NEAR (s.value ("SC Monitor"), (float) c.monitored / 6.0f, 1e-4f);
        EXPECT_EQ (e->getCurrentBand(), c.currentAfter);
        EXPECT_EQ (s.log->openGestures(), 0);
    }
}

TEST (Quorvex7EditorWindow, ADragOverAllBandsWritesTheBandsItBeganWithWhileTheHostSwitchesBands)
{
    // Three bands when the drag begins (Option/Alt on the threshold knob, or its thumbwheel);
    // halfway the host switches band 4 on or band 3 off. Bands 1 and 2 follow to the end, band
    // 4 is never written, band 3 no more once off; each band the drag began with sees one
    // gesture, ended with the drag.
    const struct
    {
        bool wheel;
        int switched; // 0-based band the host switches
        bool on;
    } cases[] = { { false, 3, true }, { false, 2, false }, { true, 3, true }, { true, 2, false } };
    Session s;
    auto* e = s.editor();
    ASSERT_NE (e, nullptr);
    auto& view = e->getBandViewComp()->getBandView();
    KvThumbwheel* threshWheel = nullptr;
    for (int i = 0; i < 6; ++i)
        if (QxLayout::bandOffsets[i] == QxParams::thresh)
            threshWheel = e->getWheel (i);
    ASSERT_NE (threshWheel, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.wheel ? "wheel" : "alt on the knob") + ", band " + juce::String (c.switched + 1)
                      + (c.on ? " on" : " off"));
        for (int b = 0; b < 6; ++b)
        {
            s.automate (band (b, "Enable"), b < 3 ? 2.0f / 3.0f : 0.0f);
            s.automate (band (b, "Thresh"), 0.5f);
        }
        ASSERT_TRUE (kvhost::waitFor (
            [&] { return view.getNumBands() == 3 && std::abs (e->getKnob (1)->getValue() - 0.5) < 1e-4; }));
        ASSERT_EQ (e->getCurrentBand(), 0);
        const std::vector<int> began { s.param (band (0, "Thresh")), s.param (band (1, "Thresh")),
                                       s.param (band (2, "Thresh")) };
        s.log->clear();
        const int undo = s.undoDepth();
        const int mods = c.wheel ? 0 : kvhost::XInput::alt;
        const auto from = s.window->centreOf (c.wheel ? static_cast<juce::Component&> (*threshWheel)
                                                      : static_cast<juce::Component&> (*e->getKnob (1)));
        s.input.press (from, mods);
        s.input.dragTo (from + juce::Point<int> (0, -12));
        ASSERT_TRUE (kvhost::waitFor ([&] { return s.log->folded (began[0]) == "bv"; })) << s.log->folded (began[0]);

        s.automate (band (c.switched, "Enable"), c.on ? 2.0f / 3.0f : 0.0f);
        ASSERT_TRUE (kvhost::waitFor ([&] { return view.getNumBands() == (c.on ? 4 : 2); }));
        const float first = s.value (band (0, "Thresh")), third = s.value (band (2, "Thresh"));
        s.input.dragTo (from + juce::Point<int> (0, -30));
        ASSERT_TRUE (kvhost::waitFor ([&] { return s.value (band (0, "Thresh")) != first; }));
        s.input.release (mods);

        ASSERT_TRUE (kvhost::waitFor ([&] { return s.eachOneGesture (began) && s.log->openGestures() == 0; }))
            << s.log->touched().size() << " touched, band 1: " << s.log->folded (began[0]);
        EXPECT_EQ (s.value (band (1, "Thresh")), s.value (band (0, "Thresh")));
        EXPECT_EQ (s.value (band (2, "Thresh")), c.on ? s.value (band (0, "Thresh")) : third);
        EXPECT_EQ (s.value (band (3, "Thresh")), 0.5f);
        EXPECT_TRUE (kvhost::waitFor ([&] { return s.undoDepth() == undo + 1; })) << s.undoDepth() - undo;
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
