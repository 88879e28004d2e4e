// Quorvex 7's window in process: its artwork against the strip table, the window as built
// (bindings, first poll, hidden groups), the four view layouts, the panels, and what the
// processor answers a host about its editor.

#include "QxEditorTestSupport.h"

#include <set>

using namespace qxed;

namespace
{
// One expected image, written out here separately from QxLayout::imageTable so that a change to
// either shows up as a failure. Sizes are for one frame on screen; the file itself is twice as
// large each way. For knob_2col.png that means 2 x 55 x 2 = 220 pixels across and 128 x 55 x 2 =
// 14080 down.
struct StripRow
{
    const char* file;
    int columns, rows;
    int width, height; // one frame on screen
};

// The window's strip table: file, frame grid and on-screen frame size.
const StripRow stripTable[] = {
    { "power_button.png", 1, 8, 26, 26 },
    { "logo.png", 1, 1, 150, 44 },
    { "Quorvex_7.png", 1, 4, 152, 34 },
    { "undo_button.png", 1, 4, 26, 26 },
    { "redo_button.png", 1, 4, 26, 26 },
    { "arrow_left.png", 1, 4, 18, 26 },
    { "arrow_right.png", 1, 4, 18, 26 },
    { "a_b_button.png", 1, 8, 32, 26 },
    { "copy_bank_button.png", 1, 8, 26, 26 },
    { "setting_button.png", 1, 8, 26, 26 },
    { "switch.png", 1, 8, 40, 20 },
    { "drop_down_button.png", 1, 4, 22, 26 },
    { "knob_2col.png", 2, 128, 55, 55 },
    { "knob_small_2col.png", 2, 128, 45, 45 },
    { "wheel.png", 1, 24, 72, 32 },
    { "plus_button.png", 1, 4, 26, 26 },
    { "minus_button.png", 1, 4, 26, 26 },
    { "byp_button.png", 1, 8, 50, 26 },
    { "solo_button.png", 1, 8, 26, 26 },
    { "mute_button.png", 1, 8, 26, 26 },
    { "spect_button.png", 1, 8, 50, 26 },
    { "menu_button.png", 1, 8, 26, 26 },
    { "dyn_button.png", 1, 8, 50, 26 },
    { "sc_eq_button.png", 1, 8, 50, 26 },
    { "view_button.png", 1, 8, 78, 26 },
    { "learn_button.png", 1, 8, 74, 26 },
    { "limiter_button.png", 1, 8, 67, 26 },
    { "sc_monitor_button.png", 1, 8, 126, 26 },
    { "up_arrow.png", 1, 3, 26, 26 },
    { "down_arrow.png", 1, 3, 26, 26 },
    { "orange_point.png", 1, 3, 26, 26 },
    { "slider.png", 1, 1, 30, 12 },
    { "threshold_arrow_normal.png", 1, 1, 20, 20 },
    { "red_point.png", 1, 3, 18, 18 },
};

// Whole images: backgrounds of the four layouts, the information bar, the side-chain EQ
// group, and the meter images.
const StripRow imageTable[] = {
    { "background_1.png", 1, 1, 1020, 820 }, { "background_2.png", 1, 1, 1020, 820 },
    { "background_3.png", 1, 1, 1020, 820 }, { "background_4.png", 1, 1, 1020, 820 },
    { "info_bar.png", 1, 1, 1020, 63 },      { "eq_background.png", 1, 1, 321, 65 },
    { "vu_meter.png", 1, 1, 14, 173 },       { "vu_meter_limiter.png", 1, 1, 14, 173 },
    { "vu_meter_hor.png", 1, 1, 270, 14 },   { "vu_meter_hor_background.png", 1, 1, 274, 18 },
};

// Looks the artwork up under the test data directory set by the build, so the size checks read the
// files themselves and not what a window has loaded.
juce::File guiFile (const char* name)
{
    return juce::File (KV_TEST_COMMON_DATA_DIR)
        .getChildFile ("Korvane")
        .getChildFile ("Quorvex 7")
        .getChildFile ("gui")
        .getChildFile (name);
}

struct QxEditorTest : ::testing::Test
{
    // The processor member is built by its default initialiser before this body runs, so it can be
    // used here.
    QxEditorTest()
    {
        // The default view, whatever an earlier test in this process left in the preferences.
        processor->setViewControls (true);
        processor->setViewDynResp (true);
        processor->setViewInfo (true);
    }

    std::unique_ptr<QxProcessor> processor = makeProcessor();
};
} // namespace

TEST (QxEditorArtwork, EveryStripAndImageIsDrawnAtArtworkScaleAndMatchesTheWindowsTable)
{
    // Fatal on purpose: the loop below indexes QxLayout::imageTable by the row number of this
    // table, so differing lengths could read past its end.
    ASSERT_EQ (std::size (stripTable), (size_t) QxLayout::numStrips);
    for (size_t i = 0; i < std::size (stripTable); ++i)
    {
        const auto& row = stripTable[i];
        SCOPED_TRACE (row.file);
        // Rows are paired by position, not by file name, so a strip added to one table needs the
        // same place in the other.
        const auto& table = QxLayout::imageTable[i];
        EXPECT_STREQ (table.fileName, row.file);
        EXPECT_EQ (table.columns, row.columns);
        EXPECT_EQ (table.rows, row.rows);
        EXPECT_EQ (table.scale, 2);
    }
    // An ASSERT inside the lambda returns from the lambda alone, so one unreadable file is
    // reported and the files after it are still checked.
    auto checkFile = [] (const StripRow& row)
    {
        SCOPED_TRACE (row.file);
        const juce::Image image = juce::ImageFileFormat::loadFrom (guiFile (row.file));
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), row.columns * row.width * 2);
        EXPECT_EQ (image.getHeight(), row.rows * row.height * 2);
    };
    for (const auto& row : stripTable)
        checkFile (row);
    for (const auto& row : imageTable)
        checkFile (row);
}

TEST_F (QxEditorTest, TheProcessorOpensItsWindowWhenItHasAMaker)
{
    EXPECT_TRUE (processor->hasEditor());
    OpenEditor editor (*processor);
    ASSERT_NE (editor.editor, nullptr);
    // Without a maker (another product's factory, a bare processor) it says so to the host.
    QxProcessor bare;
    // Initialised like the fixture's processor but without setEditorFactory, which is the one
    // difference this case is about.
    bare.init();
    EXPECT_FALSE (bare.hasEditor());
    EXPECT_EQ (bare.createEditor(), nullptr);
}

TEST_F (QxEditorTest, AFreshWindowShowsBandOneOnTheDynamicsPanelWithEveryControlPolled)
{
    // Two upper edges make three active bands, the first ending at 120 Hz. Both edits come before
    // the window opens, so it has to pick them up from the processor rather than from a later
    // change.
    setBands (*processor, { 120.0f, 1500.0f });
    setPlain (*processor, bandParam (0, QxParams::thresh), -31.0f);
    OpenEditor e (*processor);
    ASSERT_NE (e.editor, nullptr);
    EXPECT_EQ (e->getWidth(), 1020);
    EXPECT_EQ (e->getHeight(), 870);
    EXPECT_EQ (e->getCurrentBand(), 0);
    EXPECT_FALSE (e->isScEqPanel());
    // The first tick saw every parameter, because the cache starts at -1.
    EXPECT_GE (e->getParameterChangedCount(), QxParams::numParams);
    // Exact equality is intended: the cache should hold the very value the processor reports, with
    // no conversion between them.
    for (int i = 0; i < QxParams::numParams; ++i)
        EXPECT_EQ (e->getCachedParam (i), processor->getParamNormalized (i)) << i;
    // Every image strip loaded (a failed load leaves 1 x 1).
    for (int s = 0; s < QxLayout::numStrips; ++s)
        EXPECT_GT (e->getImageStrip (s)->frameWidth, 1) << s;

    // Band widgets on band 1's parameters, fixed widgets on theirs.
    for (int i = 0; i < 6; ++i)
    {
        // Knob i and text box i share one parameter, found through the offset table. With band 0
        // current, each index must be band 0's.
        EXPECT_EQ (e->getKnob (i)->getParamIndex(), bandParam (0, QxLayout::bandOffsets[i]));
        EXPECT_EQ (e->getTextBox (i)->getParamIndex(), bandParam (0, QxLayout::bandOffsets[i]));
    }
    // The expected text comes from the parameter's own formatter, so the check holds whatever unit
    // or rounding that formatter uses.
    EXPECT_EQ (e->getTextBox (1)->getText(),
               param (*processor, bandParam (0, QxParams::thresh))
                   ->getTextWithUnit (processor->getParamNormalized (bandParam (0, QxParams::thresh))));
    EXPECT_EQ (e->getCombo (0)->getParamIndex(), bandParam (0, QxParams::knee));
    EXPECT_EQ (e->getCombo (1)->getParamIndex(), bandParam (0, QxParams::sideChain));
    // Pairs of combo box index and parameter. These four stay on one parameter, unlike combos 0
    // and 1, which were checked against band 0 above.
    const int fixed[][2] = {
        { 2, QxParams::xoverSlope }, { 3, QxParams::lookahead }, { 4, QxParams::dynMode }, { 5, QxParams::scEqType }
    };
    for (const auto& f : fixed)
        EXPECT_EQ (e->getCombo (f[0])->getParamIndex(), f[1]);
    EXPECT_EQ (e->getInputSlider().getParamIndex(), QxParams::inputGain);
    EXPECT_EQ (e->getOutputSlider().getParamIndex(), QxParams::outputGain);

    // The side-chain EQ group waits for its panel; the crossover group shows.
    for (int i : { 6, 7 })
    {
        EXPECT_FALSE (e->getKnob (i)->isVisible());
        EXPECT_FALSE (e->getTextBox (i)->isVisible());
    }
    EXPECT_FALSE (e->getCombo (5)->isVisible());
    for (int i : { 2, 3, 4 })
        EXPECT_TRUE (e->getCombo (i)->isVisible());
    EXPECT_FALSE (e->getScEqBackground().isVisible());
}

TEST_F (QxEditorTest, ViewLayoutsPlaceTheViewsAndButtonsAndSizeTheWindow)
{
    // One view setting and the layout expected from it. buttonShift is added to each button's y
    // from QxLayout::buttons, and height is that of the whole window.
    struct Case
    {
        bool controls, dyn, info;
        int background;
        juce::Rectangle<int> bandView;
        bool dynShown;
        int buttonShift, height;
    };
    // The background follows the controls and dyn flags, while the information bar accounts for
    // the height: 870 with it, 820 without. Hiding the controls stretches the band view from 411
    // to 702 and moves the buttons 290 down.
    const Case cases[] = {
        { true, true, true, 0, { 17, 54, 647, 411 }, true, 0, 870 },
        { true, false, true, 1, { 17, 54, 988, 411 }, false, 0, 870 },
        { false, false, true, 2, { 17, 54, 988, 702 }, false, 290, 870 },
        { false, true, false, 3, { 17, 54, 647, 702 }, true, 290, 820 },
    };
    // One window goes through the cases in turn, so each layout must also undo what the previous
    // one left behind.
    OpenEditor e (*processor);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::formatted ("controls %d dyn %d info %d", c.controls, c.dyn, c.info).toStdString());
        processor->setViewControls (c.controls);
        processor->setViewDynResp (c.dyn);
        processor->setViewInfo (c.info);
        // The flags are stored on the processor; this message makes the window lay itself out
        // again, so it has to follow all three setters.
        e->sendSettingChanged ("View");
        // Comparing juce::Image objects asks whether they share the same pixel data, so an
        // identical-looking copy would not pass.
        EXPECT_TRUE (e->getBackground().getImage() == e->getBackgroundImage (c.background));
        EXPECT_EQ (e->getBandViewComp()->getBounds(), c.bandView);
        EXPECT_EQ (e->getDynViewComp()->isVisible(), c.dynShown);
        // Bounds are checked just for the cases that show the view; there it stands beside the
        // band view at x 670 and takes the same height.
        if (c.dynShown)
        {
            EXPECT_EQ (e->getDynViewComp()->getBounds(), juce::Rectangle<int> (670, 54, 330, c.bandView.getHeight()));
        }
        // The loop includes viewButton itself, and the index is printed to tell which button is
        // out of place.
        for (int b = 0; b <= QxLayout::viewButton; ++b)
            EXPECT_EQ (e->getButton (b)->getY(), QxLayout::buttons[b].y + c.buttonShift) << b;
        EXPECT_EQ (e->getHeight(), c.height);
        EXPECT_EQ (e->getInfoBar()->isVisible(), c.info);
        EXPECT_EQ (e->getKnob (0)->isVisible(), c.controls);
        EXPECT_EQ (e->getLevelMeter (0).isVisible(), c.controls);
        EXPECT_EQ (e->getButton (QxLayout::learnButton)->isVisible(), c.controls);
    }
}

TEST_F (QxEditorTest, TheSideChainEqPanelShowsItsGroupOnlyWithTheControlsAndEnablesWidthForNotchAndBandpass)
{
    OpenEditor e (*processor);
    // True selects the side-chain EQ panel and false the dynamics panel; the two panel buttons
    // must show opposite states.
    e->setPanel (true);
    EXPECT_TRUE (e->getButton (QxLayout::scEqPanelButton)->getToggleState());
    EXPECT_FALSE (e->getButton (QxLayout::dynPanelButton)->getToggleState());
    EXPECT_FALSE (e->getBandViewComp()->getBandView().getShowDynamics());
    EXPECT_TRUE (e->getBandViewComp()->getScEqView().isVisible());
    for (int i : { 6, 7 })
        EXPECT_TRUE (e->getKnob (i)->isVisible());
    EXPECT_TRUE (e->getCombo (5)->isVisible());
    // The crossover group's combos give way to the EQ group, the reverse of what a fresh window
    // shows.
    for (int i : { 2, 3, 4 })
        EXPECT_FALSE (e->getCombo (i)->isVisible());
    EXPECT_TRUE (e->getScEqBackground().isVisible());

    // Width means something only for the notch and the band-pass.
    const struct
    {
        float type;
        bool enabled;
    } types[] = { { 0.0f, false }, { 1.0f, false }, { 2.0f, true }, { 3.0f, true } };
    for (const auto& t : types)
    {
        setPlain (*processor, QxParams::scEqType, t.type);
        // The edit goes in through the host parameter, and the window takes it up when it polls,
        // so the tick must come before the checks.
        e->tick();
        EXPECT_EQ (e->getKnob (7)->isEnabled(), t.enabled) << t.type;
        // Comparing two booleans tests both directions: "n.a." must appear when the width is
        // disabled and must be gone when it is enabled.
        EXPECT_EQ (e->getTextBox (7)->getText() == "n.a.", ! t.enabled) << t.type;
    }

    // Hidden with the controls, whichever panel.
    processor->setViewControls (false);
    e->sendSettingChanged ("View");
    // The EQ panel is still selected here, so it is the hidden controls alone that take the knob
    // and combo away.
    EXPECT_FALSE (e->getKnob (6)->isVisible());
    EXPECT_FALSE (e->getCombo (5)->isVisible());
    // Switching panels must still change the band view's contents while the controls are hidden.
    e->setPanel (false);
    EXPECT_TRUE (e->getBandViewComp()->getBandView().getShowDynamics());
    EXPECT_FALSE (e->getBandViewComp()->getScEqView().isVisible());
}
