// The limiter's window in process: its artwork against the strip table, the eight view
// combinations with their sizes, menu layouts and scale, the parameter poll (outputs left out,
// preset lists marked), the preference rows and the value colour.

#include "KvPrefsDialog.h"
#include "KvSliderPropertyComponent.h"
#include "LmEditorLayout.h"
#include "LmEditorTestSupport.h"

#include <gtest/gtest.h>

using namespace lmedtest;

namespace
{
// Joins the build's data folder, the product's name and "gui" into a path and does not check that
// the file exists. Callers load the image and assert that it is valid, so a missing file shows up
// there.
juce::File guiFile (const char* name)
{
    return juce::File (KV_TEST_COMMON_DATA_DIR)
        .getChildFile ("Korvane")
        .getChildFile (product)
        .getChildFile ("gui")
        .getChildFile (name);
}

/** The window's geometry for one view combination, as the layout promises it. */
struct ViewCase
{
    // These three flags are both input and expectation: the tests write them as preferences, and
    // expectView then compares the visibility of the panels and the information bar with them.
    bool loudness, dither, info;
    const char* background;
    int width, height;
    // Top-left corners in the window's unscaled pixels. A panel that is hidden in a view has {}
    // here, which is no promise: expectView reads the loudness and dither corners only when their
    // flag is set.
    juce::Point<int> limiter, loudnessPanel, ditherPanel;
    juce::Rectangle<int> menu;
    char layout; // 'A' .. 'D'
    // Left empty when info is false, and compared only when it is true.
    juce::Rectangle<int> infoBar;
};

// The order matters, because tests pick rows by index: info counts 1, loudness 2 and dither 4.
// Loudness with info is row 2 + 1 = 3, and loudness with dither is row 2 + 4 = 6. A new row in the
// middle would shift the indices used in the view menu test.
const ViewCase viewCases[] = {
    { false, false, false, "background_limiter.png", 394, 640, { 0, 100 }, {}, {}, { 0, 0, 394, 100 }, 'A', {} },
    { false,
      false,
      true,
      "background_limiter_tips_on.png",
      394,
      692,
      { 0, 100 },
      {},
      {},
      { 0, 0, 394, 100 },
      'A',
      { 15, 630, 364, 48 } },
    { true,
      false,
      false,
      "background_limiter_loudness.png",
      604,
      640,
      { 0, 100 },
      { 380, 100 },
      {},
      { 0, 0, 604, 100 },
      'D',
      {} },
    { true,
      false,
      true,
      "background_limiter_loudness_tips_on.png",
      604,
      692,
      { 0, 100 },
      { 380, 100 },
      {},
      { 0, 0, 604, 100 },
      'D',
      { 15, 630, 575, 48 } },
    { false,
      true,
      false,
      "background_limiter_dither.png",
      790,
      590,
      { 0, 50 },
      {},
      { 380, 50 },
      { 0, 0, 790, 50 },
      'C',
      {} },
    { false,
      true,
      true,
      "background_limiter_dither_tips_on.png",
      790,
      692,
      { 0, 50 },
      {},
      { 380, 50 },
      { 0, 0, 790, 50 },
      'C',
      { 15, 630, 768, 48 } },
    { true,
      true,
      false,
      "background_full.png",
      1000,
      590,
      { 0, 50 },
      { 380, 50 },
      { 589, 50 },
      { 0, 0, 1000, 50 },
      'B',
      {} },
    { true,
      true,
      true,
      "background_full_tips_on.png",
      1000,
      642,
      { 0, 50 },
      { 380, 50 },
      { 589, 50 },
      { 0, 0, 1000, 50 },
      'B',
      { 15, 580, 970, 48 } },
};

/** Undo and the settings button of each menu layout (x, y): enough to tell the four apart. */
struct MenuCase
{
    // Matches the layout letter of ViewCase. A new letter there needs a row in this table too, or
    // its menu buttons go unchecked.
    char layout;
    juce::Point<int> undo, next, settings;
    int presetWidth;
};
// Layouts A and D belong to the menu bars 100 high, with undo on a lower row at y 63. B and C
// belong to the bars 50 high, with everything on one row at y 13. In all four the settings button
// starts 51 pixels before the right edge, for example 394 - 343 and 1000 - 949.
const MenuCase menuCases[] = {
    { 'A', { 27, 63 }, { 260, 63 }, { 343, 14 }, 132 },
    { 'B', { 442, 13 }, { 727, 13 }, { 949, 13 }, 183 },
    { 'C', { 363, 13 }, { 596, 13 }, { 739, 13 }, 132 },
    { 'D', { 26, 63 }, { 470, 63 }, { 553, 13 }, 343 },
};

// Call this before makeProcessor, as the tests here do, so that the settings are in place when the
// processor and its window start. The scale is in percent: 150 gives a desktop scale factor of
// 1.5.
void writeViewPrefs (bool loudness, bool dither, bool info, int scale = 100)
{
    kvtest::writePrefs (product, { { "ViewLoudness", loudness ? "1" : "0" },
                                   { "ViewDither", dither ? "1" : "0" },
                                   { "ViewInfo", info ? "1" : "0" },
                                   { "InterfaceScale", juce::String (scale) } });
}

// Compares an open window with one row of viewCases. It has to return void because it uses
// ASSERT_TRUE, and a failure there leaves only this function: the calling test carries on with its
// next statement.
void expectView (LmEditor& editor, const ViewCase& v)
{
    EXPECT_EQ (editor.getWidth(), v.width);
    EXPECT_EQ (editor.getHeight(), v.height);
    EXPECT_EQ (editor.getBackground().getBounds(), juce::Rectangle<int> (0, 0, v.width, v.height));
    juce::Image expected;
    ASSERT_TRUE (editor.loadNamedImage (v.background, expected));
    // The artwork has two pixels for each window pixel in both directions, so a window 394 wide
    // needs an image 788 wide.
    EXPECT_EQ (editor.getBackground().getImage().getWidth(), 2 * v.width) << "half the artwork's size";
    EXPECT_EQ (editor.getBackground().getImage().getHeight(), 2 * v.height);
    EXPECT_EQ (editor.getLimiterComp().getPosition(), v.limiter);
    EXPECT_TRUE (editor.getLimiterComp().isVisible());
    EXPECT_EQ (editor.getLoudnessComp().isVisible(), v.loudness);
    // The flag guards the position, since the row of a hidden panel holds only the placeholder {}.
    if (v.loudness)
    {
        EXPECT_EQ (editor.getLoudnessComp().getPosition(), v.loudnessPanel);
    }
    EXPECT_EQ (editor.getDitherComp().isVisible(), v.dither);
    if (v.dither)
    {
        EXPECT_EQ (editor.getDitherComp().getPosition(), v.ditherPanel);
    }
    EXPECT_EQ (editor.getMenuBar().getBounds(), v.menu);
    EXPECT_EQ (editor.getInfoBar()->isVisible(), v.info);
    if (v.info)
    {
        EXPECT_EQ (editor.getInfoBar()->getBounds(), v.infoBar);
    }
    // Every panel and the information bar lie within the window.
    const auto window = editor.getLocalBounds();
    // The casts give the braced list a single element type. Without them the four different
    // pointer types would leave the loop nothing to deduce.
    for (juce::Component* c :
         { (juce::Component*) &editor.getLimiterComp(), (juce::Component*) &editor.getLoudnessComp(),
           (juce::Component*) &editor.getDitherComp(), (juce::Component*) editor.getInfoBar() })
        if (c->isVisible())
        {
            // The whole rectangle has to fit, not just its corner. In the full view with
            // information the bar ends at 15 + 970 = 985 of 1000 across and at 580 + 48 = 628 of
            // 642 down.
            EXPECT_TRUE (window.contains (c->getBounds())) << c->getBounds().toString();
        }

    // Looks up the row by its letter. The letters in menuCases are unique, so one row at most
    // applies to a view.
    for (const auto& m : menuCases)
        if (m.layout == v.layout)
        {
            auto& bar = editor.getMenuBar();
            EXPECT_EQ (bar.getButton (MenuBarComp::undo).getPosition(), m.undo);
            EXPECT_EQ (bar.getButton (MenuBarComp::next).getPosition(), m.next);
            EXPECT_EQ (bar.getButton (MenuBarComp::tools).getPosition(), m.settings);
            EXPECT_EQ (bar.getPresetText()->getWidth(), m.presetWidth);
        }
}
} // namespace

// Checks each strip twice, first as a file on disk and then as the window loaded it, so that a
// mismatch can be traced to the artwork or to the window's table.
TEST (LmEditor, EveryStripAndBackgroundIsDrawnWithItsGrid)
{
    // The strip table: file, columns, rows, and one frame's size on screen.
    const struct
    {
        // Rows must stand in the same order as LmLayout::imageTable, because the loop below
        // compares the two by index.
        const char* file;
        int columns, rows, width, height;
    } strips[] = {
        { "arrow_left.png", 1, 4, 18, 26 },
        { "arrow_right.png", 1, 4, 18, 26 },
        { "a_b_button.png", 1, 8, 33, 26 },
        { "copy_bank_button.png", 1, 8, 26, 26 },
        { "logo.png", 1, 1, 150, 44 },
        { "Lumeric_7.png", 1, 4, 107, 34 },
        { "power_button.png", 1, 8, 26, 26 },
        { "undo_button.png", 1, 4, 26, 26 },
        { "redo_button.png", 1, 4, 26, 26 },
        { "setting_button.png", 1, 8, 26, 26 },
        { "drop_down_button.png", 1, 4, 20, 26 },
        { "knob_2col.png", 2, 128, 55, 55 },
        { "in_out_meter.png", 1, 1, 14, 238 },
        { "atten_meter.png", 1, 1, 14, 238 },
        { "off_button.png", 1, 8, 30, 24 },
        { "2x_button.png", 1, 8, 30, 24 },
        { "4x_button.png", 1, 8, 30, 24 },
        { "8x_button.png", 1, 8, 30, 24 },
        { "auto_button.png", 1, 8, 81, 24 },
        { "dither_button.png", 1, 8, 67, 26 },
        { "limiter_button.png", 1, 8, 65, 24 },
        { "loudness_button.png", 1, 8, 67, 26 },
        { "match_button.png", 1, 8, 162, 26 },
        { "mute_dither_button.png", 1, 8, 106, 26 },
        { "reset_button.png", 1, 8, 26, 26 },
        { "sync_button.png", 1, 8, 67, 26 },
        { "true_peak_button.png", 1, 8, 65, 24 },
        { "view_button.png", 1, 8, 54, 24 },
        { "menu_button.png", 1, 8, 26, 26 },
        { "slider_control_left.png", 1, 1, 15, 18 },
        { "slider_control_right.png", 1, 1, 15, 18 },
    };
    // Stops the test when the counts differ, as the loop runs to numStrips and would otherwise
    // read past the end of this table. The cast keeps both sides unsigned.
    ASSERT_EQ (std::size (strips), (size_t) LmLayout::numStrips);

    auto p = makeProcessor();
    OpenEditor editor (*p);
    // An assertion rather than an expectation, because the lines that follow dereference the
    // pointer.
    ASSERT_NE (editor.editor, nullptr);
    ASSERT_EQ (editor->getNumImageStrips(), LmLayout::numStrips);
    for (int i = 0; i < LmLayout::numStrips; ++i)
    {
        const auto& row = strips[i];
        SCOPED_TRACE (row.file);
        const juce::Image image = juce::ImageFileFormat::loadFrom (guiFile (row.file));
        ASSERT_TRUE (image.isValid());
        // Frames times frame size times the artwork scale of 2. For knob_2col.png that is 2 * 55 *
        // 2 = 220 wide and 128 * 55 * 2 = 14080 high, which holds 256 frames.
        EXPECT_EQ (image.getWidth(), row.columns * row.width * 2);
        EXPECT_EQ (image.getHeight(), row.rows * row.height * 2);
        // The window's table names the same file with the same grid, at artwork scale 2.
        EXPECT_STREQ (LmLayout::imageTable[i].fileName, row.file);
        const KvImageStrip* strip = editor->getImageStrip (i);
        ASSERT_NE (strip, nullptr);
        EXPECT_TRUE (strip->isValid());
        EXPECT_EQ (strip->columns, row.columns);
        EXPECT_EQ (strip->rows, row.rows);
        EXPECT_EQ (strip->scale, 2);
        // The strip reports the size of one frame on screen, with the columns, the rows and the
        // scale already divided out, not the size of the file.
        EXPECT_EQ (strip->getWidth(), row.width);
        EXPECT_EQ (strip->getHeight(), row.height);
    }
    // The backgrounds are read straight from disk, so all eight are measured here without opening
    // a window for each view.
    for (const auto& v : viewCases)
    {
        SCOPED_TRACE (v.background);
        const juce::Image image = juce::ImageFileFormat::loadFrom (guiFile (v.background));
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), 2 * v.width);
        EXPECT_EQ (image.getHeight(), 2 * v.height);
    }
}

TEST (LmEditor, EachViewCombinationOpensAtItsSizeWithItsPanelsAndMenuLayout)
{
    // Each round writes the preferences first and then makes a new processor and window. The
    // window is declared after the processor and so is destroyed before it, which keeps the
    // processor alive as long as its window.
    for (const auto& v : viewCases)
    {
        SCOPED_TRACE (v.background);
        writeViewPrefs (v.loudness, v.dither, v.info);
        auto p = makeProcessor();
        OpenEditor editor (*p);
        ASSERT_NE (editor.editor, nullptr);
        expectView (*editor, v);
    }
}

TEST (LmEditor, TheViewMenuSwitchesCombinationsAndTheInterfaceScaleStays)
{
    // Starts from loudness with information at 150 %, a scale other than 100 %, so that a view
    // change that reset the scale would be noticed.
    writeViewPrefs (true, false, true, 150);
    auto p = makeProcessor();
    OpenEditor editor (*p);
    ASSERT_NE (editor.editor, nullptr);
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.5f);
    expectView (*editor, viewCases[3]);

    // The information bar alone swaps slot n and n + 4: panels and menu stay where they were.
    editor.limiter().onViewMenu (3);
    // Item 3 toggles the information bar. In viewCases the two variants are neighbours, so the
    // expected row goes from 3 to 2.
    EXPECT_FALSE (p->getViewInfo());
    expectView (*editor, viewCases[2]);
    // Item 2 toggles the dither panel. It adds 4 to the row, from 2 to 6, and changes the menu
    // from layout D to B.
    editor.limiter().onViewMenu (2);
    EXPECT_TRUE (p->getViewDither());
    expectView (*editor, viewCases[6]);
    // Without the loudness panel, the dither panel moves up against the limiter panel.
    editor.limiter().onViewMenu (1);
    // Item 1 has switched loudness off, so the row goes from 6 to 4. The dither panel's left edge
    // moves from 589 to 380 and the window narrows from 1000 to 790.
    expectView (*editor, viewCases[4]);
    editor.limiter().onViewMenu (0); // dismissed: nothing changes
    expectView (*editor, viewCases[4]);
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.5f);
    EXPECT_EQ (p->getInterfaceScale(), 150);
    // The desktop object is shared by the whole process, so the factor has to go back to 1 or the
    // tests that run afterwards would open their windows at 1.5.
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
}

TEST (LmEditor, AMissingBackgroundKeepsTheViewsSize)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    ASSERT_NE (editor.editor, nullptr);
    // The {} is a null image, whose width and height are 0. The window must therefore take its
    // size from the view entry and not from the image.
    editor->setBackground ({}, LmLayout::views[0]);
    EXPECT_EQ (editor->getWidth(), LmLayout::views[0].width);
    EXPECT_EQ (editor->getHeight(), LmLayout::views[0].height);
}

TEST (LmEditor, ThePollShowsAutomationAndMarksThePresetListsButNeverReadsTheOutputs)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    ASSERT_NE (editor.editor, nullptr);
    auto& main = editor->getMainPresetMgr();
    auto& targets = editor->getTargetPresetMgr();
    // The checks on the marks below rely on this starting point: both lists have a selected entry
    // and the parameters stand at its values.
    EXPECT_EQ (main.getSelectedName(), "Default");
    EXPECT_EQ (targets.getSelectedName(), "None");

    // The outputs move (the loudness panel writes them, or the host plays them back): no
    // panel reads them and no list counts them, also when another parameter is compared.
    setPlain (*p, LmParams::integratedLoudness, -23.0f);
    setPlain (*p, LmParams::overflow, 1.0f);
    // The poll is called by hand, so the result does not depend on when a timer fires.
    editor->pollParameters();
    EXPECT_FALSE (main.isModified());
    // The threshold counts for the main list but is no part of the targets list, so just one of
    // the two gets marked.
    setPlain (*p, LmParams::threshold, -9.0f);
    editor->pollParameters();
    EXPECT_TRUE (main.isModified());
    EXPECT_FALSE (targets.isModified());
    // The mark comes from comparing values and does not stick after an edit: going from -9 back to
    // -6, the value in Default, clears it at the next poll.
    setPlain (*p, LmParams::threshold, -6.0f);
    editor->pollParameters();
    EXPECT_FALSE (main.isModified()) << "back at Default's value; the outputs do not count";

    // A target marks both lists; it shows in its box.
    setPlain (*p, LmParams::loudTarget, -16.0f);
    editor->pollParameters();
    EXPECT_TRUE (targets.isModified());
    EXPECT_TRUE (main.isModified());
    EXPECT_EQ (editor.loudness().getTargetBox (0).getText(), "-16.0 LUFS");
    // The display name is the selected name with an asterisk while the list is modified. The
    // selection itself remains "None".
    EXPECT_EQ (targets.getDisplayName(), "None*");

    // Automation reaches the widgets of every bound parameter.
    setPlain (*p, LmParams::inputGain, 6.0f);
    setPlain (*p, LmParams::ceiling, -1.0f);
    setPlain (*p, LmParams::truePeakEnable, 1.0f);
    // The plain value is not the multiplier: 2 lights x4Button, as the loop over the buttons
    // checks below.
    setPlain (*p, LmParams::upsampleFactor, 2.0f);
    setPlain (*p, LmParams::muteDither, 1.0f);
    setPlain (*p, LmParams::loudSync, 0.0f);
    editor->pollParameters();
    // Knobs and pointers hold the normalised value, so they are compared with getParamNormalized
    // and not with the 6 dB set above. The tolerance covers rounding between float and double.
    EXPECT_NEAR (editor.limiter().getKnob (0).getValue(), p->getParamNormalized (LmParams::inputGain), 1e-6);
    EXPECT_EQ (editor.limiter().getBox (LimiterComp::inputGainBox).getText(), "6.0 dB");
    // Both ceiling pointers follow the same parameter, so one change has to move the left and the
    // right one.
    EXPECT_NEAR (editor.limiter().getPointer (LimiterComp::ceilingLeft).getValue(),
                 p->getParamNormalized (LmParams::ceiling), 1e-6);
    EXPECT_NEAR (editor.limiter().getPointer (LimiterComp::ceilingRight).getValue(),
                 p->getParamNormalized (LmParams::ceiling), 1e-6);
    EXPECT_TRUE (editor.limiter().getButton (LimiterComp::truePeakButton).getToggleState());
    // Walks the whole row of buttons, so it also fails when a second one stays lit beside
    // x4Button.
    for (int b = LimiterComp::offButton; b <= LimiterComp::x8Button; ++b)
        EXPECT_EQ (editor.limiter().getButton (b).getToggleState(), b == LimiterComp::x4Button) << b;
    EXPECT_TRUE (editor.dither().getButton (DitherComp::muteButton).getToggleState());
    EXPECT_FALSE (editor.loudness().getButton (LoudnessComp::syncButton).getToggleState());
}

TEST (LmEditor, AutoReleaseDisablesTheReleaseKnobAndHidesItsBox)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    ASSERT_NE (editor.editor, nullptr);
    auto& knob = editor.limiter().getKnob (1);
    auto& box = editor.limiter().getBox (LimiterComp::releaseBox);
    setPlain (*p, LmParams::autoRelease, 1.0f);
    editor->pollParameters();
    EXPECT_FALSE (knob.isEnabled());
    EXPECT_FALSE (box.isVisible());
    // The release time changes while its box is still hidden, with no poll in between. The single
    // poll below has to bring the box back and also show the new value in it.
    setPlain (*p, LmParams::release, 250.0f);
    setPlain (*p, LmParams::autoRelease, 0.0f);
    editor->pollParameters();
    EXPECT_TRUE (knob.isEnabled());
    EXPECT_TRUE (box.isVisible());
    EXPECT_EQ (box.getText(), "250 ms");
}

TEST (LmEditor, PreferenceRowsReadAndWriteTheLimitersPreferences)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    ASSERT_NE (editor.editor, nullptr);
    // Set before the model is built, with two values that are read back from its rows below. This
    // proves the reading direction before the test turns to writing.
    p->setTruePeakMargin (0.3);
    p->setValueColor (2);
    KvPrefsModel model (*editor, false);
    const auto names = model.getRowNames();
    const juce::StringArray ours {
        "Write automation:",          "Overflow includes True Peak:", "Reset limiter meters with loudness:",
        "True Peak match margin, dB", "IL match margin, dB",          "Value brightness:"
    };
    // The product's rows are found by their first label, so rows placed before them may change.
    // After that the six must follow one another without a gap.
    const int first = names.indexOf (ours[0]);
    ASSERT_GE (first, 0) << names.joinIntoString (", ");
    for (int i = 0; i < ours.size(); ++i)
        EXPECT_EQ (names[first + i], ours[i]);
    EXPECT_TRUE (names.contains ("Update host latency while streaming:")) << "the latency follows the settings";
    // Asserted because the indices 0 to 5 are used below without further checks. They follow the
    // order of the labels in ours.
    ASSERT_EQ (model.productValues.size(), 6);
    EXPECT_DOUBLE_EQ ((double) model.productValues[3]->getValue(), 0.3);
    EXPECT_EQ ((int) model.productValues[5]->getValue(), 2);
    // The row list runs parallel to the row names, so first + 3 is the True Peak margin. The cast
    // gives null if that row is some other kind of component.
    auto* slider = dynamic_cast<KvSliderPropertyComponent*> (model.rows[first + 3]);
    ASSERT_NE (slider, nullptr);
    EXPECT_EQ (slider->getSlider().getMaximum(), 3.0);
    // The margins used in this test lie on this grid: 0.3 is 6 steps, 0.25 is 5 and 1.5 is 30.
    EXPECT_EQ (slider->getSlider().getInterval(), 0.05);
    EXPECT_EQ (slider->getSlider().findColour (juce::Slider::trackColourId), juce::Colour (0xFF42A2C8));

    model.productValues[0]->setValue (false);
    model.productValues[1]->setValue (false);
    model.productValues[2]->setValue (false);
    model.productValues[3]->setValue (1.5);
    model.productValues[4]->setValue (0.25);
    model.productValues[5]->setValue (0);
    // The processor is read only after this call, so the test fixes what holds once the dialog has
    // finished and says nothing about the time before.
    model.finish (1);
    EXPECT_FALSE (p->getWriteAutomation());
    EXPECT_FALSE (p->getOverIncludesTruePeak());
    EXPECT_FALSE (p->getResetLimiter());
    EXPECT_DOUBLE_EQ (p->getTruePeakMargin(), 1.5);
    EXPECT_DOUBLE_EQ (p->getILMargin(), 0.25);
    // The new brightness reaches the value texts at once.
    EXPECT_EQ (editor.limiter().getBox (LimiterComp::thresholdBox).findColour (juce::TextEditor::textColourId),
               juce::Colour (0xFFBFBFBF));
    EXPECT_EQ (editor.loudness().getTargetBox (1).findColour (juce::TextEditor::textColourId),
               juce::Colour (0xFFBFBFBF));
    // The bits box is a combo box and keeps its text colour under a different id from the text
    // editors, so the colour has to be set separately for each kind.
    EXPECT_EQ (editor.dither().getBox (DitherComp::bitsBox).findColour (juce::ComboBox::textColourId),
               juce::Colour (0xFFBFBFBF));
}

TEST (LmEditor, ValueColourByBrightness)
{
    const struct
    {
        // Settings 0, 1 and 2 each have their own colour. The values 7 and -1 stand for anything
        // outside that range and must give the same colour as 1.
        int setting;
        juce::uint32 colour;
    } cases[] = { { 0, 0xFFBFBFBF }, { 1, 0xFFDFDFDF }, { 2, 0xFFF5F5F5 }, { 7, 0xFFDFDFDF }, { -1, 0xFFDFDFDF } };
    for (const auto& c : cases)
        EXPECT_EQ (LmEditor::valueColourFor (c.setting), juce::Colour (c.colour)) << c.setting;
}

TEST (LmEditor, TimersFollowTheMeterUpdateTime)
{
    // A value below the lower limit of 20, written before the processor starts. Both the window's
    // poll and the limiter panel's timer must come out at 20 and not at 5.
    kvtest::writePrefs (product, { { "MeterUpdateMsec", "5" } });
    auto p = makeProcessor();
    OpenEditor editor (*p);
    ASSERT_NE (editor.editor, nullptr);
    EXPECT_EQ (editor->getPollPeriod(), 20) << "clamped to 20..500";
    EXPECT_EQ (editor.limiter().getTimerPeriod(), 20);
    p->setMeterUpdateMsec (120);
    // Hands the changed time to the open window. The panel's timer is expected at its new period
    // after this call, without reopening the window.
    editor->applyPreferences();
    EXPECT_EQ (editor.limiter().getTimerPeriod(), 120);
}

TEST (LmEditor, TheBackgroundIsDrawnAtTheScreensPixelSize)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    ASSERT_NE (editor.editor, nullptr);
    auto& background = editor->getBackground();
    // A juce::Image is a reference to shared pixels, so this costs no copy of the artwork.
    const juce::Image artwork = background.getImage();
    ASSERT_TRUE (artwork.isValid());
    // At 200 % the double-resolution artwork is the screen's pixels, one for one.
    const juce::Image twice = background.createComponentSnapshot (background.getLocalBounds(), true, 2.0f);
    // The sizes are asserted first because the loop below reads the artwork at coordinates taken
    // from the snapshot.
    ASSERT_EQ (twice.getWidth(), artwork.getWidth());
    ASSERT_EQ (twice.getHeight(), artwork.getHeight());
    const juce::Image::BitmapData a (artwork, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (twice, juce::Image::BitmapData::readOnly);
    int differing = 0;
    // Samples every 7th row and every 5th column to keep the test quick. An artwork of 788 by 1280
    // gives 158 * 183 = 28914 points, and a single differing one fails the test.
    for (int y = 0; y < twice.getHeight(); y += 7)
        for (int x = 0; x < twice.getWidth(); x += 5)
            differing += a.getPixelColour (x, y).getARGB() != b.getPixelColour (x, y).getARGB();
    EXPECT_EQ (differing, 0);
    // At 100 % it draws a copy made once at the window's size.
    background.createComponentSnapshot (background.getLocalBounds(), true, 1.0f);
    // The snapshot above is made only to have the background drawn at this scale. Its result is
    // dropped, and what counts is the scaled copy that the drawing leaves behind.
    EXPECT_EQ (background.getScaledImage().getWidth(), editor->getWidth());
    EXPECT_EQ (background.getScaledImage().getHeight(), editor->getHeight());
}

TEST (LmEditor, TheProcessorHasAWindowExactlyWhenItWasGivenItsMaker)
{
    // Started without setEditorFactory, the one step that makeProcessor takes before init to give
    // the processor its window. Such a processor must report no editor and return null when asked
    // for one.
    auto bare = std::make_unique<LmProcessor>();
    bare->init();
    EXPECT_FALSE (bare->hasEditor());
    EXPECT_EQ (bare->createEditor(), nullptr);

    auto p = makeProcessor();
    EXPECT_TRUE (p->hasEditor());
    OpenEditor editor (*p);
    ASSERT_NE (editor.editor, nullptr);
    // While it is open it is the processor's edit interface: every edit is one undo step.
    EXPECT_EQ (p->getParamEditIFace(), &editor->getPluginPresetMgr());
}
