// The channel strip's window in process: its artwork, size and scale, the first poll, the
// preferences rows, background clicks, the large-EQ and EQ-match images, module switches and
// the processing order, and the band swatch.

#include "EditorKeyLog.h"
#include "KvLog.h"
#include "KvPrefsDialog.h"
#include "KvProductIdentity.h"
#include "Ov7EditorLayout.h"
#include "Ov7EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace ov7test;

namespace
{
using KeyRecorder = kvtest::KeyLog;

// Builds the path of an artwork file under the test data folder, in the product's own "gui"
// subfolder. It does not check that the file exists. A missing file only shows when the caller
// loads it and gets an invalid image.
juce::File guiFile (const char* name)
{
    return juce::File (KV_TEST_COMMON_DATA_DIR)
        .getChildFile ("Korvane")
        .getChildFile (product)
        .getChildFile ("gui")
        .getChildFile (name);
}
} // namespace

// Position matters here: row i is compared with entry i of Ov7Layout::imageTable and with strip i
// of the open window. A strip added to or moved within the layout table must take the same place
// in this one, or each later row is compared with the wrong file.
TEST (Ov7Editor, EveryStripOfTheTableIsDrawnWithItsFrameGrid)
{
    // The strip table: file, columns, rows (frames), and the frame's size on screen.
    const struct
    {
        const char* file;
        int columns, rows, width, height;
    } table[] = {
        { "2x_button.png", 1, 8, 47, 26 },
        { "4x_button.png", 1, 8, 47, 26 },
        { "12au7_button.png", 1, 8, 47, 26 },
        { "12ax7_button.png", 1, 8, 47, 26 },
        { "a_b_button.png", 1, 8, 36, 26 },
        { "arrow_left.png", 1, 4, 18, 26 },
        { "arrow_right.png", 1, 4, 18, 26 },
        { "red_dot.png", 1, 3, 18, 18 },
        { "light_green_dot.png", 1, 3, 18, 18 },
        { "light_blue_dot.png", 1, 3, 18, 18 },
        { "light_yellow_dot.png", 1, 3, 18, 18 },
        { "orange_dot.png", 1, 3, 18, 18 },
        { "brown_dot.png", 1, 3, 18, 18 },
        { "blue_dot.png", 1, 3, 18, 18 },
        { "yellow_dot.png", 1, 3, 18, 18 },
        { "green_dot.png", 1, 3, 18, 18 },
        { "dark_green_dot.png", 1, 3, 18, 18 },
        { "dark_blue_dot.png", 1, 3, 18, 18 },
        { "pink_dot.png", 1, 3, 18, 18 },
        { "flag_M.png", 1, 1, 9, 9 },
        { "flag_S.png", 1, 1, 9, 9 },
        { "flag_L.png", 1, 1, 9, 9 },
        { "flag_R.png", 1, 1, 9, 9 },
        { "byp_button.png", 1, 8, 47, 26 },
        { "cancel_button.png", 1, 8, 75, 26 },
        { "comp_button.png", 1, 8, 77, 26 },
        { "comp_s_button.png", 1, 8, 77, 26 },
        { "copy_bank_button.png", 1, 8, 44, 26 },
        { "del_button.png", 1, 8, 47, 26 },
        { "drop_down_button.png", 1, 4, 20, 24 },
        { "eq_button.png", 1, 8, 77, 26 },
        { "ext_sc_button.png", 1, 8, 47, 26 },
        { "gate_button.png", 1, 8, 77, 26 },
        { "gate_sc_button.png", 1, 8, 77, 26 },
        { "in_button.png", 1, 8, 47, 26 },
        { "knob_2col.png", 2, 128, 36, 36 },
        { "knob_bi_2col.png", 2, 128, 36, 36 },
        { "learn_button.png", 1, 8, 101, 26 },
        { "limiter_button.png", 1, 8, 101, 26 },
        { "logo.png", 1, 1, 110, 38 },
        { "match_mode_button.png", 1, 8, 77, 26 },
        { "menu_button.png", 1, 8, 26, 26 },
        { "off_button.png", 1, 8, 47, 26 },
        { "ok_button.png", 1, 8, 75, 26 },
        { "power_button.png", 1, 8, 26, 26 },
        { "redo_button.png", 1, 4, 44, 26 },
        { "scale_button.png", 1, 8, 26, 26 },
        { "setting_button.png", 1, 8, 50, 26 },
        { "side_chain_monitor_button.png", 1, 8, 222, 26 },
        { "switch.png", 1, 8, 14, 14 },
        { "Ostavel7_logo.png", 1, 4, 150, 34 },
        { "trans_button.png", 1, 8, 77, 26 },
        { "undo_button.png", 1, 4, 44, 26 },
        { "view_button.png", 1, 8, 54, 26 },
        { "gate_route.png", 1, 4, 86, 24 },
        { "tube_sat_route.png", 1, 4, 86, 24 },
        { "eq_route.png", 1, 4, 86, 24 },
        { "trans_route.png", 1, 4, 86, 24 },
        { "comp_route.png", 1, 4, 86, 24 },
        { "slider_control_right_orange.png", 1, 1, 16, 10 },
        { "slider_control_right_blue.png", 1, 1, 16, 10 },
        { "slider_control_right.png", 1, 1, 15, 9 },
        { "lpf_button.png", 1, 8, 24, 24 },
        { "hpf_button.png", 1, 8, 24, 24 },
        { "left_button.png", 1, 8, 24, 24 },
        { "right_button.png", 1, 8, 24, 24 },
        { "phase_button.png", 1, 8, 45, 24 },
    };
    // This has to be an ASSERT. The loop below runs to numStrips and indexes the local table with
    // it, so a shorter table would be read past its end.
    ASSERT_EQ (std::size (table), (size_t) Ov7Layout::numStrips);

    auto p = makeProcessor();
    OpenEditor editor (*p);
    // The window must hold as many strips as the layout declares before they are fetched by index.
    ASSERT_EQ (editor->getNumImageStrips(), Ov7Layout::numStrips);
    for (int i = 0; i < Ov7Layout::numStrips; ++i)
    {
        const auto& row = table[i];
        // Adds the file name to each failure in this pass, since the checks below compare bare
        // numbers that would not tell which strip is wrong.
        SCOPED_TRACE (row.file);
        // The editor's own table names the same file with the same grid.
        EXPECT_STREQ (Ov7Layout::imageTable[i].fileName, row.file);
        EXPECT_EQ (Ov7Layout::imageTable[i].columns, row.columns);
        EXPECT_EQ (Ov7Layout::imageTable[i].rows, row.rows);
        EXPECT_EQ (Ov7Layout::imageTable[i].scale, 2);
        // The drawn file holds the whole grid at artwork scale 2.
        const auto image = juce::ImageFileFormat::loadFrom (guiFile (row.file));
        // An image that failed to load has no size worth comparing, so the test stops here and the
        // later rows go unchecked until the file loads.
        ASSERT_TRUE (image.isValid());
        // Table sizes are for one frame on screen, while the file is stored at double size. For
        // "knob_2col.png" that gives 2 * 36 * 2 = 144 pixels across and 128 * 36 * 2 = 9216 down.
        EXPECT_EQ (image.getWidth(), row.columns * row.width * 2);
        EXPECT_EQ (image.getHeight(), row.rows * row.height * 2);
        // And the window cut it into that many frames of that size.
        const auto* strip = editor->getImageStrip (i);
        ASSERT_NE (strip, nullptr);
        // Columns count as frames too: the two-column knob has 2 * 128 = 256 frames, not 128. The
        // sizes that follow are those of a single frame at screen size, without the factor of 2.
        EXPECT_EQ (strip->frameCount, row.columns * row.rows);
        EXPECT_EQ (strip->getWidth(), row.width);
        EXPECT_EQ (strip->getHeight(), row.height);
    }

    // The window's whole images and the meters' images, each the size it is shown at.
    const struct
    {
        const char* file;
        int width, height;
    } images[] = {
        { "Ostavel7_background.png", 1078, 647 },
        { "Ostavel7_bigeq_background.png", 1078, 647 },
        { "Ostavel7_eqmatch.png", 567, 178 },
        { "Ostavel7_bigeq_eqmatch.png", 930, 105 },
        { "Ostavel7_info.png", 1078, 65 },
        { "Ostavel7_comp_tab_line.png", 240, 6 },
        { "vu_meter_in.png", 4, 222 },
        { "vu_meter_out.png", 14, 222 },
        { "vu_meter_green.png", 14, 113 },
        { "vu_meter_blue.png", 14, 113 },
        { "vu_meter_orange.png", 14, 113 },
        { "vu_meter_g_trans_green.png", 14, 113 },
        { "vu_meter_g_trans_blue.png", 14, 113 },
    };
    // These images are not cut into frames, so only the files on disk are measured, again at twice
    // the screen size. The 1078 x 647 background must therefore be 2156 x 1294 pixels.
    for (const auto& row : images)
    {
        const auto image = juce::ImageFileFormat::loadFrom (guiFile (row.file));
        ASSERT_TRUE (image.isValid()) << row.file;
        EXPECT_EQ (image.getWidth(), row.width * 2) << row.file;
        EXPECT_EQ (image.getHeight(), row.height * 2) << row.file;
    }
    // The files were measured above, but that does not show that the window loaded them. These two
    // checks ask the open window's own components for an image.
    EXPECT_TRUE (editor->getBackground().getImage().isValid());
    EXPECT_TRUE (editor->getCompTabLine().getImage().isValid());
}

// The full window is 50 pixels taller than the 647 pixel panel, and "ViewInfo" set to "0" takes
// those 50 away. Neither the panel nor the bar moves, so the layout above the bar is the same in
// both heights.
TEST (Ov7Editor, TheInformationBarSetsTheWindowHeight)
{
    const struct
    {
        // The null row has to stay first. It writes no preference, so it stands for the default
        // only while this loop has not yet stored a "ViewInfo" value.
        const char* viewInfo; // null: no preference
        int height;
    } cases[] = { { nullptr, 697 }, { "1", 697 }, { "0", 647 } };
    for (const auto& c : cases)
    {
        // Preferences are written before the processor is made, here and in the other tests, so
        // that the processor and its window both start with them in place.
        if (c.viewInfo != nullptr)
            kvtest::writePrefs (product, { { "ViewInfo", c.viewInfo } });
        auto p = makeProcessor();
        OpenEditor editor (*p);
        EXPECT_EQ (editor->getWidth(), 1078);
        EXPECT_EQ (editor->getHeight(), c.height) << (c.viewInfo ? c.viewInfo : "none");
        EXPECT_EQ (editor->getInfoBackdrop().isVisible(), c.height == 697);
        // The bar keeps its place; without the backdrop only its top shows.
        EXPECT_EQ (editor->getInfoBar()->getBounds(), juce::Rectangle<int> (24, 632, 1029, 48));
        EXPECT_EQ (editor->getPanel().getBounds(), juce::Rectangle<int> (0, 0, 1078, 647));
    }
}

// The stored period is held between 20 and 500 milliseconds: "5" is raised to 20, "1000" is
// lowered to 500, and 50 and 120 pass unchanged. The window's poll and the panel's tick must
// agree, so both are read for each value.
TEST (Ov7Editor, TimersTakeTheMeterPeriodWithinItsLimits)
{
    const struct
    {
        const char* pref;
        int period;
    } cases[] = { { "5", 20 }, { "1000", 500 }, { "50", 50 }, { "120", 120 } };
    for (const auto& c : cases)
    {
        kvtest::writePrefs (product, { { "MeterUpdateMsec", c.pref } });
        auto p = makeProcessor();
        OpenEditor editor (*p);
        EXPECT_EQ (editor->getPollPeriod(), c.period) << c.pref;
        EXPECT_EQ (editor.panel().getTickPeriod(), c.period) << c.pref;
    }
}

TEST (Ov7Editor, OpensAtTheStoredInterfaceScale)
{
    const struct
    {
        const char* pref;
        float scale;
    } cases[] = { { "0", 1.0f }, { "150", 1.5f }, { "100", 1.0f } };
    for (const auto& c : cases)
    {
        kvtest::writePrefs (product, { { "InterfaceScale", c.pref } });
        auto p = makeProcessor();
        {
            OpenEditor editor (*p);
            EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), c.scale) << c.pref;
            // The scale is applied to the whole desktop and not to the component, so the window's
            // own width stays at 1078 even at 1.5.
            EXPECT_EQ (editor->getWidth(), 1078);
        }
        // The desktop scale is shared by the whole process and outlives the window. Without this
        // reset, the next case or a later test would begin at the scale left here. The window is
        // closed first by the inner scope.
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }
}

TEST (Ov7Editor, TheFirstPollRefreshesEveryWidgetAndEveryListsMark)
{
    auto p = makeProcessor();
    // Both enables are set before a window exists, so no change message can reach its switches. If
    // they show as on later, the first poll must have read the values from the processor.
    setPlain (*p, Ov7Params::gateEnable, 1.0f);
    setPlain (*p, Ov7Params::tubeEnable, 1.0f);
    // The window is created by hand first, so that the pointer can be compared with the one
    // OpenEditor holds. If the two differed, the checks below would be looking at a second window.
    auto* raw = dynamic_cast<Ov7Editor*> (p->createEditorIfNeeded());
    ASSERT_NE (raw, nullptr);
    OpenEditor editor (*p); // the same window; it polls once
    ASSERT_EQ (editor.editor, raw);
    auto& panel = editor.panel();
    // The switches are set by the poll alone.
    EXPECT_TRUE (panel.buttons[1]->getToggleState());
    EXPECT_TRUE (panel.buttons[31]->getToggleState());
    // A switch whose parameter was left alone must remain off, which shows that the poll copies
    // values and does not simply turn switches on.
    EXPECT_FALSE (panel.buttons[30]->getToggleState());

    // A later change marks only the lists that hold the parameter.
    auto& gate = editor->getGatePresetMgr();
    auto& comp = editor->getCompPresetMgr();
    // (The enables set above leave the main list without a matching preset.)
    ASSERT_FALSE (gate.isModified());
    setPlain (*p, Ov7Params::firstGate + 2, -33.0f);
    // The marks are brought up to date by the poll, so it has to run between the parameter change
    // and the checks.
    editor->pollParameters();
    EXPECT_TRUE (gate.isModified());
    EXPECT_FALSE (comp.isModified());
    EXPECT_FALSE (editor->getEqPresetMgr().isModified());
    // The knob shows the compressor (the stored dynamics tab), its threshold knob unmoved.
    EXPECT_EQ (panel.knobs[0]->getParamIndex(), Ov7Params::firstComp + 2);
}

// The main list spans parameters 0 to 122, and the section lists cover parts of that range: gate
// 79 to 92, compressor 94 to 107 and EQ 6 to 77. The enables at 78, 93 and 3 lie outside their
// sections, so loading a section preset leaves its module's switch to the main list.
TEST (Ov7Editor, ListsCoverTheirSectionsAndStartOnTheMatchingPreset)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& presets = editor->getPluginPresetMgr();
    // The loop below asks for lists 0 to 3 and relies on their order, so the count is settled
    // first.
    ASSERT_EQ (presets.getNumLists(), 4);
    const struct
    {
        KvPresetMgr* list;
        const char* section;
        int first, count;
    } lists[] = { { &editor->getMainPresetMgr(), "", 0, 123 },
                  { &editor->getGatePresetMgr(), "Gate", 79, 14 },
                  { &editor->getCompPresetMgr(), "Comp", 94, 14 },
                  { &editor->getEqPresetMgr(), "EQ", 6, 72 } };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (presets.getList (i), lists[i].list);
        EXPECT_EQ (lists[i].list->getSectionName(), lists[i].section);
        EXPECT_EQ (lists[i].list->getFirstParam(), lists[i].first);
        EXPECT_EQ (lists[i].list->getNumParams(), lists[i].count);
    }
    // A fresh instance holds the defaults: the main list shows "Default".
    EXPECT_EQ (editor->getMainPresetMgr().getSelectedName(), "Default");
    EXPECT_FALSE (editor->getMainPresetMgr().isModified());
}

TEST (Ov7Editor, BackgroundClicksSwitchTheDisplayByRegion)
{
    enum Where
    {
        background,
        largeOverlay
    };
    const struct
    {
        bool large, autoDisp;
        int dynTab;
        // Names the component that x and y are relative to. The same numbers mean different places
        // on the background and on the overlay.
        Where where;
        int x, y;
        int display; // shown afterwards; the test starts on display 4, the last EQ display
    } cases[] = {
        { false, true, 1, background, 20, 300, 3 },   // dynamics section, compressor tab
        { false, true, 0, background, 20, 300, 0 },   // dynamics section, gate tab
        { false, true, 1, background, 400, 500, 4 },  // EQ section: the last EQ display
        { false, true, 1, background, 255, 500, 4 },  // both apply, the EQ test last
        { false, true, 1, background, 900, 100, 5 },  // right-hand section
        { false, true, 1, background, 900, 500, 1 },  // nothing
        { false, false, 1, background, 20, 300, 1 },  // switching off
        { false, false, 1, background, 900, 100, 1 }, // even the right-hand section
        { true, true, 1, background, 500, 600, 4 },   // large: below the display
        { true, true, 1, background, 20, 300, 1 },    // large: nothing else
        { true, true, 1, largeOverlay, 1, 1, 4 },     // large: the overlay anywhere
    };
    for (const auto& c : cases)
    {
        // All three settings are written for every case, so none can carry over from the case
        // before.
        kvtest::writePrefs (product, { { "AutoDisp", c.autoDisp ? "1" : "0" },
                                       { "LargeEQ", c.large ? "1" : "0" },
                                       { "DynTab", juce::String (c.dynTab) } });
        auto p = makeProcessor();
        OpenEditor editor (*p);
        auto& panel = editor.panel();
        // The remembered EQ display (4) and the one shown (1) differ on purpose. A result of 4
        // means the click went to the remembered EQ display, and 1 means it changed nothing.
        p->setLastEqDispTab (4);
        p->setDispTab (1);
        // The setters above change the processor's state. This message makes the window take up
        // that state before the click arrives.
        editor->sendSettingChanged ("DispTab");
        auto& component = c.where == background ? editor->getBackground() : editor->getLargeEqMatchOverlay();
        // The handler is called directly with a made-up mouse event, so the test depends on the
        // coordinates alone and not on which component lies on top.
        editor->backgroundClicked (clickAt (component, c.x, c.y));
        // The large layout has room only for EQ displays, so any other display is expected to come
        // out as 2. The remembered display 4 passes through unchanged.
        const int expected = c.large && ! Ov7EditComp::isEqDisplay (c.display) ? 2 : c.display;
        EXPECT_EQ (p->getDispTab(), expected) << c.x << ", " << c.y << " large " << c.large << " auto " << c.autoDisp;
        // The processor's number and the view on screen are separate state, so both must have
        // followed the click.
        EXPECT_TRUE (panel.getDisplayView (expected)->isVisible());
    }
}

// The steps build on each other: each starts from the layout, match flag and display left by the
// one before, so they cannot be reordered or removed singly.
TEST (Ov7Editor, OverlaysAndTheTabLineFollowTheirKeys)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& tabLine = editor->getCompTabLine();
    EXPECT_TRUE (tabLine.isVisible()); // compressor tab
    EXPECT_FALSE (editor->isShowingLargeEqBackground());

    p->setLargeEQ (true);
    editor->sendSettingChanged ("LargeEQ");
    EXPECT_TRUE (editor->isShowingLargeEqBackground());
    EXPECT_FALSE (tabLine.isVisible());
    // "DynTab" alone shows it again until the next layout key.
    editor->sendSettingChanged ("DynTab");
    EXPECT_TRUE (tabLine.isVisible());
    editor->sendSettingChanged ("DispTab");
    EXPECT_FALSE (tabLine.isVisible());

    // Matching on the main EQ shows the overlay of the layout.
    p->setEqMatchFlag (true);
    p->setLastEqDispTab (2);
    editor->sendSettingChanged ("EqMatchMode");
    EXPECT_TRUE (editor->getLargeEqMatchOverlay().isVisible());
    EXPECT_FALSE (editor->getEqMatchOverlay().isVisible());
    p->setLargeEQ (false);
    editor->sendSettingChanged ("LargeEQ");
    EXPECT_FALSE (editor->getLargeEqMatchOverlay().isVisible());
    EXPECT_TRUE (editor->getEqMatchOverlay().isVisible());
    // Not on a side-chain display.
    p->setLastEqDispTab (4);
    editor->sendSettingChanged ("DispTab");
    EXPECT_FALSE (editor->getEqMatchOverlay().isVisible());
    p->setEqMatchFlag (false);
}

TEST (Ov7Editor, PreferenceRowsSitBeforeLoggingAndApply)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    KeyRecorder keys (*editor);
    KvPrefsModel model (*editor, true);
    const auto names = model.getRowNames();
    const int auto_ = names.indexOf ("Automatically switch display:");
    // A missing row gives -1, and the offsets below would then compare unrelated rows from the top
    // of the list.
    ASSERT_GE (auto_, 0);
    EXPECT_EQ (names[auto_ + 1], "Normalize/Plot EQ Source and Reference on EQ Axis:");
    EXPECT_EQ (names[auto_ + 2], "Draw EQ band fills:");
    EXPECT_EQ (names[auto_ + 3], "Logging:");
    EXPECT_EQ (names[auto_ - 1], "Update host latency while streaming:");

    // One value for each of the three product rows found above. A new product row changes this
    // count as well as the offset of "Logging:".
    ASSERT_EQ (model.productValues.size(), 3);
    for (auto* v : model.productValues)
        v->setValue (false);
    // The values have been edited only in the model so far. Finishing with 1 has to carry them to
    // the processor and send the setting keys that the recorder collects.
    model.finish (1);
    EXPECT_FALSE (p->getAutoDisp());
    EXPECT_FALSE (p->getPlotEqMatchOnEqAxis());
    EXPECT_FALSE (p->getDrawEqBandFills());
    // The window's own keys first, then the framework's.
    const int plot = keys.keys.indexOf ("PlotEqMatchOnEqAxis");
    ASSERT_GE (plot, 0);
    // The window's two keys must be direct neighbours, while "KnobDragMode" only has to come
    // somewhere later, so framework keys may be added between them.
    EXPECT_EQ (keys.keys[plot + 1], "DrawEqBandFills");
    EXPECT_GT (keys.keys.indexOf ("KnobDragMode"), plot);
}

TEST (Ov7Editor, ModuleSwitchesAndTheOrderAreOneEditEach)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& presets = editor->getPluginPresetMgr();
    HostLog log (*p);

    const int undo = presets.getUndoDepth();
    editor->setProcessingOrder ({ 4, 3, 2, 1, 0 });
    for (int i = 0; i < 5; ++i)
    {
        // Slot i receives entry i of the list, so { 4, 3, 2, 1, 0 } puts 4 in the first slot and 0
        // in the last.
        EXPECT_EQ (p->getParamValue (Ov7Params::firstSlot + i), (float) (4 - i));
        EXPECT_EQ (log.of (Ov7Params::firstSlot + i), "bve");
    }
    // Five parameters changed, but the undo depth grows by one, so a single undo brings back the
    // whole order.
    EXPECT_EQ (presets.getUndoDepth(), undo + 1);
    // A short list fills the rest with the gate.
    editor->setProcessingOrder ({ 2 });
    EXPECT_EQ (p->getParamValue (Ov7Params::firstSlot), 2.0f);
    // The gate's code is 0, so filling up { 2 } gives 2, 0, 0, 0, 0. The first and last slots are
    // enough to show it.
    EXPECT_EQ (p->getParamValue (Ov7Params::firstSlot + 4), 0.0f);

    // Indexed by module code, the same codes the processing order uses. Code 0 is the gate with
    // its enable at 78, and code 2 is the EQ with its enable at 3.
    const int enables[] = { 78, 112, 3, 108, 93 };
    for (int code = 0; code < 5; ++code)
    {
        // Clearing the log each time limits the recorded text to this one switch.
        log.clear();
        const float before = p->getParamValue (enables[code]);
        // Each switch is flipped from its current state, so the test does not depend on which
        // modules are on by default. Setting a switch to the value it already has would not show
        // an edit.
        editor->setModuleEnable (code, before == 0.0f);
        EXPECT_EQ (p->getParamValue (enables[code]), before == 0.0f ? 1.0f : 0.0f) << code;
        EXPECT_EQ (log.of (enables[code]), "bve") << code;
    }
}

TEST (Ov7Editor, CreatingTheWindowIsLogged)
{
    kvtest::writePrefsForAFreshLog (product);
    {
        auto p = makeProcessor();
        EXPECT_TRUE (p->hasEditor());
        OpenEditor editor (*p);
        ASSERT_NE (editor.editor, nullptr);
    }
    // The log is read after the inner scope has closed both the window and the processor.
    const auto log = kvtest::readLog (product);
    const int creating = log.indexOf ("Ov7Processor creating editor");
    EXPECT_GE (creating, 0) << log;
    // The second text does not contain the first, because "done" stands between the processor's
    // name and "creating". The two searches therefore find different lines, and their order can be
    // compared.
    EXPECT_GT (log.indexOf ("Ov7Processor done creating editor"), creating);
    kvtest::restoreLoggerSettings();
}

// The grey 0xFF57616A means that no band applies. It is expected when the main view has no current
// band, and on display 0 even though the main view still has band 0 selected.
TEST (Ov7Editor, TheSwatchShowsTheCurrentBandOfTheEqDisplayShown)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    auto& swatch = panel.getEqBandPanel();
    auto& mainView = panel.getMainEqView()->getBandView();

    const struct
    {
        int display, band; // band of the main view; -1 none
        juce::uint32 colour;
    } cases[] = {
        { 2, 0, 0xFFF71306 }, { 2, 11, 0xFFCB59ED }, { 2, -1, 0xFF57616A },
        { 1, 0, 0xFF00C5FD }, { 4, 0, 0xFFF58B11 },  { 0, 0, 0xFF57616A },
    };
    for (const auto& c : cases)
    {
        // Bands count from 0, so this changes the first parameter of the twelfth band. The poll
        // then passes it to the views before band 11 is made current.
        setPlain (*p, Ov7Params::eqBandParam (11, 0), 2.0f);
        editor->pollParameters();
        mainView.setCurBand (c.band, true);
        panel.setDispTab (c.display);
        if (! Ov7EditComp::isEqDisplay (c.display))
            p->setLastEqDispTab (c.display);
        EXPECT_EQ (swatch.getSwatchColour(), juce::Colour (c.colour)) << c.display << " band " << c.band;
    }
}

TEST (Ov7Editor, ValueTextsFitTheirBoxes)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    // The knobs and their value boxes are shared by the two dynamics tabs and change parameter
    // with the tab, so the texts of both have to be measured.
    for (int tab : { 0, 1 })
    {
        panel.setDynTab (tab);
        for (int k = 0; k < Ov7Layout::numKnobs; ++k)
        {
            auto* box = panel.valueBoxes[k];
            auto* param = dynamic_cast<KvParameter*> (p->getHostParameter (box->getParamIndex()));
            // A box whose index leads to no KvParameter has no text to measure and is skipped.
            if (param == nullptr)
                continue;
            // The usable width is what remains after the box's left indent and 2 more pixels.
            const int room = box->getWidth() - box->getLeftIndent() - 2;
            // Steps through the normalized range, because the longest text need not be at either
            // end: a sign, an extra digit or a change of unit can appear in between.
            for (float v = 0.0f; v <= 1.0f; v += 0.05f)
            {
                const auto text = param->getTextWithUnit (v);
                EXPECT_LE (box->getFont().getStringWidthFloat (text), (float) room) << k << ": " << text;
            }
        }
    }
}
