// The main panel's option menus in process: every item of the view, spectrum, range and meter
// menus stores its preference, is the ticked one when the menu opens again and tells the window
// (the views follow), the items matching leaves disabled, the meter modes' readout reset, and
// the limiter ceiling as one host gesture.

#include "Ov7EditorTestSupport.h"
#include "Ov7HistoryViews.h"
#include "Ov7MenuTestSupport.h"

#include <gtest/gtest.h>

using namespace ov7test;

namespace
{
// JUCE flips a toggling button before it tells its listeners, so the helper does that by hand. The
// flip sends no notification, so the panel hears of the click once, from the direct call.
void click (Ov7EditComp& panel, int i)
{
    auto* b = panel.buttons[i];
    if (b->getClickingTogglesState())
        b->setToggleState (! b->getToggleState(), juce::dontSendNotification);
    panel.buttonClicked (b);
}
} // namespace

// Both values are chosen for each item, first the opposite of the default and then the default
// again, so ticking and unticking are both covered and the preference ends where it began.
TEST (Ov7OptionMenus, ViewItemsToggleTheirPreferences)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    const struct
    {
        int id;
        const char* text;
        const char* key;
        bool defaultValue;
        bool broadcast;
    } items[] = { { 1, "Large EQ", "LargeEQ", false, true },
                  { 2, "Information bar", "ViewInfo", true, true },
                  { 3, "Automatically switch display", "AutoDisp", true, false } };
    for (const auto& item : items)
    {
        SCOPED_TRACE (item.text);
        for (bool expected : { ! item.defaultValue, item.defaultValue })
        {
            // The menu is built before the choice, so its tick has to show the value still in
            // force, the opposite of the expected one. The row holds copies of the text and tick
            // and can outlive the temporary menu.
            const auto row = itemWithId (panel.buildViewMenu(), item.id);
            EXPECT_EQ (row.text, item.text);
            EXPECT_EQ (row.ticked, ! expected);
            KeyLog keys (*editor);
            panel.onViewMenuResult (item.id);
            // The fallback is the wrong value on purpose: a preference that was not stored would
            // come back as the fallback and fail.
            EXPECT_EQ (p->getBoolPref (item.key, ! expected), expected);
            EXPECT_EQ (keys.keys.contains (item.key), item.broadcast);
        }
    }
    // The large layout follows its item.
    panel.buildViewMenu();
    panel.onViewMenuResult (1);
    EXPECT_TRUE (editor->isShowingLargeEqBackground());
    panel.buildViewMenu();
    panel.onViewMenuResult (1);
    EXPECT_FALSE (editor->isShowingLargeEqBackground());
    // A dismissed menu changes nothing.
    KeyLog keys (*editor);
    panel.buildViewMenu();
    // JUCE reports 0 for a menu closed without a choice, so 0 is not usable as an item id.
    panel.onViewMenuResult (0);
    EXPECT_TRUE (keys.keys.isEmpty());
}

// The rows run from top to bottom on one processor, so the last row of a key decides what the
// views are checked for after the loop; moving rows changes those expectations.
TEST (Ov7OptionMenus, EverySpectrumAndRangeItemStoresItsValueAndIsTickedAfter)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    const struct
    {
        bool spectrum;
        // Ids start again in each menu: 4 is "48 dB" of the spectrum range in one and "6 dB" of
        // the gate range in the other, so the flag above picks both the builder and the handler.
        int id;
        const char* key;
        int value;
        const char* text;
    } items[] = {
        { true, 4, "SpectRange", 48, "48 dB" },       { true, 8, "SpectRange", 144, "144 dB" },
        { true, 6, "SpectRange", 96, "96 dB" },       { true, 9, "FFTLen", 2048, "2048" },
        { true, 12, "FFTLen", 16384, "16384" },       { true, 14, "FFTLen", 65536, "65536" },
        { true, 15, "FFTStepDiv", 1, "1" },           { true, 18, "FFTStepDiv", 8, "8" },
        { true, 19, "SpectSmooth", 0, "Off" },        { true, 20, "SpectSmooth", 24, "1/24 oct" },
        { true, 21, "SpectSmooth", 12, "1/12 oct" },  { true, 22, "SpectSmooth", 6, "1/6 oct" },
        { true, 23, "SpectSmooth", 3, "1/3 oct" },    { true, 24, "SpectSmooth", 2, "1/2 oct" },
        { true, 25, "SpectDecay", 0, "Off" },         { true, 27, "SpectDecay", 30, "30 dB/sec" },
        { true, 31, "SpectDecay", 90, "90 dB/sec" },  { false, 1, "EqGainRange", 6, "6 dB" },
        { false, 3, "EqGainRange", 24, "24 dB" },     { false, 4, "GateGainRange", 6, "6 dB" },
        { false, 7, "GateGainRange", 36, "36 dB" },   { false, 9, "CompGainRange", 12, "12 dB" },
        { false, 14, "TransGainRange", 24, "24 dB" }, { false, 15, "TransGainRange", 36, "36 dB" },
        { false, 16, "TimeRange", 1, "1 sec" },       { false, 19, "TimeRange", 8, "8 sec" },
        { false, 17, "TimeRange", 2, "2 sec" },
    };
    for (const auto& item : items)
    {
        SCOPED_TRACE (testing::Message() << item.key << " " << item.value);
        const auto row = itemWithId (item.spectrum ? panel.buildSpectrumMenu() : panel.buildRangeMenu(), item.id);
        EXPECT_EQ (row.text, item.text);
        KeyLog keys (*editor);
        if (item.spectrum)
            panel.onSpectrumMenuResult (item.id);
        else
            panel.onRangeMenuResult (item.id);
        EXPECT_EQ (p->getIntPref (item.key, -1), item.value);
        // The whole list is compared, so a second broadcast or another key alongside would fail, a
        // stricter check than the lookup in the view menu test.
        EXPECT_EQ (keys.keys, juce::StringArray ({ item.key }));
        EXPECT_TRUE (itemWithId (item.spectrum ? panel.buildSpectrumMenu() : panel.buildRangeMenu(), item.id).ticked);
    }
    // The history views took the last ranges.
    auto& comp = dynamic_cast<Ov7PanelViews::DynView&> (*panel.getDisplayView (3));
    auto& trans = dynamic_cast<Ov7PanelViews::TransientView&> (*panel.getDisplayView (5));
    // CompGainRange was set to 12 once, TimeRange went 1, 8, 2, and TransGainRange went 24 then
    // 36; the gate range, shown by display 0, went 6 then 36.
    EXPECT_EQ (comp.getGainRange(), 12);
    EXPECT_EQ (comp.getTimeRange(), 2);
    EXPECT_EQ (trans.getGainRange(), 36);
    EXPECT_EQ (dynamic_cast<Ov7PanelViews::DynView&> (*panel.getDisplayView (0)).getGainRange(), 36);

    // A value written by hand ticks nothing; the values are still offered.
    p->setSpectRange (100);
    // The menu may be gone by the time the rows are read, so the loop uses their copied text and
    // tick and leaves the sub pointer alone.
    for (const auto& row : submenu (panel.buildSpectrumMenu(), { "Range" }))
        EXPECT_FALSE (row.ticked) << row.text;
    EXPECT_EQ (submenu (panel.buildSpectrumMenu(), { "Range" }).size(), 5u);
}

TEST (Ov7OptionMenus, WhileMatchingOnlyTheSpectrumRangeCanChange)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    const char* const names[] = { "Range", "FFT Length", "Overlap", "Smoothing", "Decay Limit" };
    for (bool matching : { false, true, false })
    {
        // Button 14 enters matching and 24 cancels it. The first pass finds matching off already
        // and clicks nothing; the last one shows that leaving it enables the rows again.
        if (matching != p->getEqMatchFlag())
            click (panel, matching ? 14 : 24);
        const auto rows = rowsOf (panel.buildSpectrumMenu());
        ASSERT_EQ (rows.size(), 5u);
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ (rows[(size_t) i].text, names[i]);
            EXPECT_EQ (rows[(size_t) i].enabled, i == 0 || ! matching) << names[i];
        }
    }
}

TEST (Ov7OptionMenus, MeterModesResetTheOutputReadoutsOnlyWhenTheyChange)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    auto& left = panel.getReadout (Ov7EditComp::outReadoutL);
    auto& right = panel.getReadout (Ov7EditComp::outReadoutR);
    // The repeated 3 is sure to choose the mode already set; for the others the branch below is
    // decided by what the processor held just before.
    const int modes[] = { 1, 0, 3, 3, 5, 2 };
    for (int mode : modes)
    {
        SCOPED_TRACE (mode);
        const int before = p->getMeterMode();
        // Two different levels, so equal texts afterwards come from a reset and not from the old
        // readings.
        left.update (-6.0f);
        right.update (-7.0f);
        const auto shownBefore = left.getText();
        KeyLog keys (*editor);
        panel.buildMeterMenu();
        panel.onMeterMenuResult (mode + 1);
        EXPECT_EQ (p->getMeterMode(), mode);
        // The key is broadcast even when the mode stays the same; just the reset depends on a
        // change.
        EXPECT_EQ (keys.keys, juce::StringArray ({ "MeterMode" }));
        if (mode == before)
        {
            EXPECT_EQ (left.getText(), shownBefore);
        }
        else
        {
            EXPECT_NE (left.getText(), shownBefore);
            EXPECT_EQ (left.getText(), right.getText());
        }
        const auto menu = panel.buildMeterMenu();
        for (int m = 0; m < 6; ++m)
            EXPECT_EQ (itemWithId (menu, m + 1).ticked, m == mode);
    }
}

TEST (Ov7OptionMenus, KModesLockTheRmsNormAndThePeakHold)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    // Stored as off, so the tick seen in K-12 has to come from the mode and not from the
    // preference.
    p->setMeterRmsNorm (false);
    panel.buildMeterMenu();
    panel.onMeterMenuResult (4); // K-12
    const auto menu = panel.buildMeterMenu();
    const auto norm = itemWithId (menu, 9);
    EXPECT_EQ (norm.text, "RMS norm +3 dB");
    EXPECT_FALSE (norm.enabled);
    EXPECT_TRUE (norm.ticked);
    EXPECT_FALSE (itemWithId (menu, 8).enabled);
    // Back to Peak & RMS: both can be used again, the norm as stored.
    panel.onMeterMenuResult (2);
    // Built anew because a menu keeps the ticks and enabled states it was built with.
    const auto again = panel.buildMeterMenu();
    EXPECT_TRUE (itemWithId (again, 9).enabled);
    EXPECT_FALSE (itemWithId (again, 9).ticked);
    EXPECT_TRUE (itemWithId (again, 8).enabled);

    const struct
    {
        int id;
        const char* key;
        bool defaultValue;
    } toggles[] = { { 7, "MeterShowInput", true }, { 8, "MeterPeakHold", true }, { 9, "MeterRmsNorm", false } };
    // Needs the mode set back above, since items 8 and 9 are disabled in K-12. Each preference
    // ends at its default, so the input meters are shown again and the click after the loop hides
    // them.
    for (const auto& t : toggles)
        for (bool expected : { ! t.defaultValue, t.defaultValue })
        {
            KeyLog keys (*editor);
            panel.buildMeterMenu();
            panel.onMeterMenuResult (t.id);
            EXPECT_EQ (p->getBoolPref (t.key, ! expected), expected) << t.key;
            EXPECT_EQ (keys.keys, juce::StringArray ({ t.key }));
        }
    // The input meters follow "Show Input Meter".
    panel.buildMeterMenu();
    panel.onMeterMenuResult (7);
    EXPECT_FALSE (panel.getMeter (Ov7EditComp::inMeterL).isVisible());
}

TEST (Ov7OptionMenus, TheLimiterCeilingIsOneHostGesture)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    auto& presets = editor->getPluginPresetMgr();
    const struct
    {
        int id;
        float ceiling;
        const char* text;
    } items[] = { { 10, -0.1f, "-0.1 dB" },
                  { 11, -0.5f, "-0.5 dB" },
                  { 12, -1.0f, "-1 dB" },
                  { 13, -3.0f, "-3 dB" },
                  { 14, -6.0f, "-6 dB" } };
    for (const auto& item : items)
    {
        SCOPED_TRACE (item.text);
        const auto rows = submenu (panel.buildMeterMenu(), { "Limiter Ceiling" });
        ASSERT_EQ (rows.size(), 5u);
        // Ids 10 to 14 follow the order of the rows, so the id less 10 is the row: 13 gives row 3,
        // "-3 dB".
        EXPECT_EQ (rows[(size_t) (item.id - 10)].text, item.text);
        HostLog log (*p);
        const int undo = presets.getUndoDepth();
        KeyLog keys (*editor);
        panel.onMeterMenuResult (item.id);
        EXPECT_NEAR (p->getParamValue (Ov7Params::limiterCeiling), item.ceiling, 1e-4f);
        // One gesture start, one value and one gesture end, in that order. The ceiling is a host
        // parameter and not a preference, so no settings key is expected.
        EXPECT_EQ (log.of (Ov7Params::limiterCeiling), "bve");
        EXPECT_EQ (presets.getUndoDepth(), undo + 1);
        EXPECT_TRUE (keys.keys.isEmpty());
        for (const auto& row : submenu (panel.buildMeterMenu(), { "Limiter Ceiling" }))
            EXPECT_EQ (row.ticked, row.text == item.text) << row.text;
    }
    // A ceiling the host set between the items ticks none.
    setPlain (*p, Ov7Params::limiterCeiling, -0.3f);
    // -0.3 dB lies between the -0.1 and -0.5 dB items and must not be rounded to either.
    for (const auto& row : submenu (panel.buildMeterMenu(), { "Limiter Ceiling" }))
        EXPECT_FALSE (row.ticked) << row.text;
}
