// Halvesk 7's window in process: the artwork against the strip table, the window's size and
// settings, its named colours and fonts, the preference rows, the parameter poll and the
// reaction to a restored state.

#include "Hk7EditorTestSupport.h"
#include "KvImageStrip.h"
#include "KvProductIdentity.h"

using namespace hk7test;

namespace
{
struct StripRow
{
    const char* file;
    int columns, rows;
    int width, height; // one frame on screen
};

// The window's image table, row by row, with the on-screen frame size the artwork draws.
const StripRow stripTable[] = {
    { "a_b_button.png", 1, 8, 33, 26 },
    { "arrow_left.png", 1, 4, 18, 26 },
    { "arrow_right.png", 1, 4, 18, 26 },
    { "clock_button.png", 1, 8, 26, 26 },
    { "whole_note_button.png", 1, 8, 26, 26 },
    { "half_note_button.png", 1, 8, 26, 26 },
    { "quarter_note_button.png", 1, 8, 26, 26 },
    { "eighth_note_button.png", 1, 8, 26, 26 },
    { "sixteenth_note_button.png", 1, 8, 26, 26 },
    { "blue_dot.png", 1, 3, 14, 14 },
    { "light_blue_dot.png", 1, 3, 14, 14 },
    { "light_green_dot.png", 1, 3, 14, 14 },
    { "red_dot.png", 1, 3, 14, 14 },
    { "copy_bank_button.png", 1, 8, 26, 26 },
    { "drop_down_button.png", 1, 4, 20, 26 },
    { "knob_2col.png", 2, 128, 36, 36 },
    { "knob_bi_2col.png", 2, 128, 36, 36 },
    { "lock_button.png", 1, 8, 26, 26 },
    { "logo.png", 1, 1, 150, 44 },
    { "power_button.png", 1, 8, 26, 26 },
    { "redo_button.png", 1, 4, 26, 26 },
    { "setting_button.png", 1, 8, 26, 26 },
    { "slider_control_right.png", 1, 1, 12, 10 },
    { "switch.png", 1, 8, 14, 14 },
    { "Halvesk7_logo.png", 1, 4, 129, 30 },
    { "undo_button.png", 1, 4, 26, 26 },
    { "view_button.png", 1, 8, 54, 26 },
    { "zoom_minus_button.png", 1, 4, 16, 16 },
    { "zoom_plus_button.png", 1, 4, 16, 16 },
};

// Whole images: backgrounds and the meters' bar images, screen size.
const StripRow wholeImages[] = {
    { "background.png", 1, 1, 1000, 621 },     { "background_eq.png", 1, 1, 1000, 621 },
    { "background_info.png", 1, 1, 1000, 65 }, { "out_meter.png", 1, 1, 14, 245 },
    { "green_meter.png", 1, 1, 14, 129 },      { "blue_meter.png", 1, 1, 14, 129 },
    { "small_blue_meter.png", 1, 1, 8, 24 },   { "orange_meter.png", 1, 1, 14, 129 },
    { "small_orange_meter.png", 1, 1, 8, 24 },
};

juce::Image readImage (const char* name)
{
    return juce::ImageFileFormat::loadFrom (getGuiFile (product, name));
}
} // namespace

TEST (Hk7EditorArtwork, EveryStripIsDrawnWithItsGridAndTheWindowTableNamesIt)
{
    ASSERT_EQ ((int) std::size (stripTable), hkNumStrips);
    for (int i = 0; i < hkNumStrips; ++i)
    {
        const StripRow& row = stripTable[i];
        const juce::Image image = readImage (row.file);
        ASSERT_TRUE (image.isValid()) << row.file;
        EXPECT_EQ (image.getWidth(), row.columns * row.width * 2) << row.file;
        EXPECT_EQ (image.getHeight(), row.rows * row.height * 2) << row.file;
        EXPECT_STREQ (hk7ImageTable[i].fileName, row.file) << i;
        EXPECT_EQ (hk7ImageTable[i].columns, row.columns) << row.file;
        EXPECT_EQ (hk7ImageTable[i].rows, row.rows) << row.file;
        EXPECT_EQ (hk7ImageTable[i].scale, 2) << row.file;
    }
    for (const StripRow& row : wholeImages)
    {
        const juce::Image image = readImage (row.file);
        ASSERT_TRUE (image.isValid()) << row.file;
        EXPECT_EQ (image.getWidth(), row.width * 2) << row.file;
        EXPECT_EQ (image.getHeight(), row.height * 2) << row.file;
    }
}

TEST (Hk7EditorArtwork, TheOpenWindowLoadsEveryStripAtItsOnScreenSize)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto p = makeProcessor();
    OpenEditor e (*p);
    ASSERT_NE (e.editor, nullptr);
    ASSERT_EQ (e->getNumImageStrips(), hkNumStrips);
    for (int i = 0; i < hkNumStrips; ++i)
    {
        const KvImageStrip* strip = e->getImageStrip (i);
        ASSERT_TRUE (strip->isValid()) << stripTable[i].file;
        EXPECT_EQ (strip->getWidth(), stripTable[i].width) << stripTable[i].file;
        EXPECT_EQ (strip->getHeight(), stripTable[i].height) << stripTable[i].file;
    }
}
