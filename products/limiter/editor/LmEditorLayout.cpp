/*
 * Holds the limiter window's layout as constant tables and finds entries in them. Three view flags
 * become a row number in viewFor; that row gives the panel positions and window size, plus two
 * further indexes, one into backgroundFiles and one into menuLayouts. The meter ranges are built
 * by makeRange from a dB span and seven labels, and the lookup functions hand out references to
 * them, with a fixed range for an unknown value. The tables are constant and live as long as the
 * program, so a caller may keep such a reference.
 */
#include "LmEditorLayout.h"

namespace LmLayout
{
// Rows are found by their Strip value, so the order must follow that enum. A row inserted here but
// not there shifts every later image by one, and a missing row still compiles, leaving an empty
// last entry.
const KvImageTableRow imageTable[numStrips] = {
    { "arrow_left.png", 1, 4, 2 },
    { "arrow_right.png", 1, 4, 2 },
    { "a_b_button.png", 1, 8, 2 },
    { "copy_bank_button.png", 1, 8, 2 },
    { "logo.png", 1, 1, 2 },
    { "Lumeric_7.png", 1, 4, 2 },
    { "power_button.png", 1, 8, 2 },
    { "undo_button.png", 1, 4, 2 },
    { "redo_button.png", 1, 4, 2 },
    { "setting_button.png", 1, 8, 2 },
    { "drop_down_button.png", 1, 4, 2 },
    { "knob_2col.png", 2, 128, 2 },
    { "in_out_meter.png", 1, 1, 2 },
    { "atten_meter.png", 1, 1, 2 },
    { "off_button.png", 1, 8, 2 },
    { "2x_button.png", 1, 8, 2 },
    { "4x_button.png", 1, 8, 2 },
    { "8x_button.png", 1, 8, 2 },
    { "auto_button.png", 1, 8, 2 },
    { "dither_button.png", 1, 8, 2 },
    { "limiter_button.png", 1, 8, 2 },
    { "loudness_button.png", 1, 8, 2 },
    { "match_button.png", 1, 8, 2 },
    { "mute_dither_button.png", 1, 8, 2 },
    { "reset_button.png", 1, 8, 2 },
    { "sync_button.png", 1, 8, 2 },
    { "true_peak_button.png", 1, 8, 2 },
    { "view_button.png", 1, 8, 2 },
    { "menu_button.png", 1, 8, 2 },
    { "slider_control_left.png", 1, 1, 2 },
    { "slider_control_right.png", 1, 1, 2 },
};

// With the dither panel the panels sit right under a one-row menu bar; without it the menu bar
// takes two rows and the panels move down by 50. Every background encloses its panels and
// information bar with a margin.
const View views[numViews] = {
    { false, false, false, 1, { 0, 100 }, { 380, 100 }, { 380, 100 }, { 0, 0, 394, 100 }, 0, {}, 394, 640 },
    { false,
      false,
      true,
      5,
      { 0, 100 },
      { 380, 100 },
      { 380, 100 },
      { 0, 0, 394, 100 },
      0,
      { 15, 630, 364, 48 },
      394,
      692 },
    { true, false, false, 2, { 0, 100 }, { 380, 100 }, { 380, 100 }, { 0, 0, 604, 100 }, 3, {}, 604, 640 },
    { true,
      false,
      true,
      6,
      { 0, 100 },
      { 380, 100 },
      { 380, 100 },
      { 0, 0, 604, 100 },
      3,
      { 15, 630, 575, 48 },
      604,
      692 },
    { false, true, false, 3, { 0, 50 }, { 380, 50 }, { 380, 50 }, { 0, 0, 790, 50 }, 2, {}, 790, 590 },
    { false, true, true, 7, { 0, 50 }, { 380, 50 }, { 380, 50 }, { 0, 0, 790, 50 }, 2, { 15, 630, 768, 48 }, 790, 692 },
    { true, true, false, 0, { 0, 50 }, { 380, 50 }, { 589, 50 }, { 0, 0, 1000, 50 }, 1, {}, 1000, 590 },
    { true,
      true,
      true,
      4,
      { 0, 50 },
      { 380, 50 },
      { 589, 50 },
      { 0, 0, 1000, 50 },
      1,
      { 15, 580, 970, 48 },
      1000,
      642 },
};

const View& viewFor (bool loudness, bool dither, bool info)
{
    // The flags act as bits, so the rows of views must stay in this counting order. Loudness and
    // information bar without dither gives 0 + 2 + 1 = 3, the row that starts true, false, true.
    return views[(dither ? 4 : 0) + (loudness ? 2 : 0) + (info ? 1 : 0)];
}

// Indexed by a view's backgroundSlot, not by its row in views. Row 3 (loudness and information
// bar) has slot 6, "background_limiter_loudness_tips_on.png"; the picture with the information bar
// is 4 slots after the one without.
const char* const backgroundFiles[numViews] = {
    "background_full.png",
    "background_limiter.png",
    "background_limiter_loudness.png",
    "background_limiter_dither.png",
    "background_full_tips_on.png",
    "background_limiter_tips_on.png",
    "background_limiter_loudness_tips_on.png",
    "background_limiter_dither_tips_on.png",
};

// Rows in MenuBarComp order: power, logo, size, undo, redo, previous, next, preset name, A/B,
// copy, settings.
const int menuLayouts[4][MenuBarComp::numControls][5] = {
    // A: 394 wide, two rows.
    { { powerButton, 26, 13, 26, 26 },
      { makerLogo, 60, 4, 150, 44 },
      { productLogo, 215, 8, 107, 34 },
      { undoButton, 27, 63, 26, 26 },
      { redoButton, 55, 63, 26, 26 },
      { arrowLeft, 110, 63, 18, 26 },
      { arrowRight, 260, 63, 18, 26 },
      { -1, 128, 64, 132, 25 },
      { abButton, 309, 63, 33, 26 },
      { copyButton, 343, 63, 26, 26 },
      { settingButton, 343, 14, 26, 26 } },
    // B: 1000 wide.
    { { powerButton, 26, 13, 26, 26 },
      { makerLogo, 60, 4, 150, 44 },
      { productLogo, 215, 8, 107, 34 },
      { undoButton, 442, 13, 26, 26 },
      { redoButton, 470, 13, 26, 26 },
      { arrowLeft, 525, 13, 18, 26 },
      { arrowRight, 727, 13, 18, 26 },
      { -1, 543, 14, 183, 25 },
      { abButton, 776, 13, 32, 26 },
      { copyButton, 810, 13, 26, 26 },
      { settingButton, 949, 13, 26, 26 } },
    // C: 790 wide.
    { { powerButton, 26, 13, 26, 26 },
      { makerLogo, 60, 4, 150, 44 },
      { productLogo, 215, 8, 107, 34 },
      { undoButton, 363, 13, 26, 26 },
      { redoButton, 391, 13, 26, 26 },
      { arrowLeft, 446, 13, 18, 26 },
      { arrowRight, 596, 13, 18, 26 },
      { -1, 463, 14, 132, 25 },
      { abButton, 645, 13, 33, 26 },
      { copyButton, 679, 13, 26, 26 },
      { settingButton, 739, 13, 26, 26 } },
    // D: 604 wide, two rows.
    { { powerButton, 26, 13, 26, 26 },
      { makerLogo, 60, 4, 150, 44 },
      { productLogo, 215, 8, 107, 34 },
      { undoButton, 26, 63, 26, 26 },
      { redoButton, 55, 63, 26, 26 },
      { arrowLeft, 110, 63, 18, 26 },
      { arrowRight, 470, 63, 18, 26 },
      { -1, 128, 64, 343, 25 },
      { abButton, 519, 63, 33, 26 },
      { copyButton, 553, 63, 26, 26 },
      { settingButton, 553, 13, 26, 26 } },
};

namespace
{
// Splits the span into six equal steps and fills rows, ticks and labels in one pass, so the three
// can't disagree. Taking the labels as a reference to an array of seven makes the compiler refuse
// a list of another length.
constexpr MeterRange makeRange (int r, const char* const (&labels)[7])
{
    MeterRange m {};
    m.dB = r;
    for (int i = 0; i < 7; ++i)
    {
        // For r = 36 and i = 2 this is -36 + 72 / 6 = -24, stored with position 2 / 6. Multiplying
        // before dividing keeps the ticks exact whole numbers, as each span used is a multiple of
        // 6.
        const float value = -(float) r + (float) r * (float) i / 6.0f;
        m.rows[2 * i] = (float) i / 6.0f;
        m.rows[2 * i + 1] = value;
        m.ticks[i] = value;
        m.labels[i] = labels[i];
    }
    return m;
}

// Each label list runs from the bottom of its range up to 0 in steps of a sixth, the order in
// which makeRange fills the ticks.
constexpr const char* labels6[7] = { "-6", "-5", "-4", "-3", "-2", "-1", "0" };
constexpr const char* labels12[7] = { "-12", "-10", "-8", "-6", "-4", "-2", "0" };
constexpr const char* labels24[7] = { "-24", "-20", "-16", "-12", "-8", "-4", "0" };
constexpr const char* labels36[7] = { "-36", "-30", "-24", "-18", "-12", "-6", "0" };
constexpr const char* labels48[7] = { "-48", "-40", "-32", "-24", "-16", "-8", "0" };
constexpr const char* labels60[7] = { "-60", "-50", "-40", "-30", "-20", "-10", "0" };

// Index 3 must stay the 36 dB range: the fallback of meterRange and both bar specs below use it by
// position.
const MeterRange ranges[] = { makeRange (6, labels6),   makeRange (12, labels12), makeRange (24, labels24),
                              makeRange (36, labels36), makeRange (48, labels48), makeRange (60, labels60) };
} // namespace

// Searches by the dB span, not by index. A span that isn't in the table gives the 36 dB range, so
// the reference is valid for any input.
const MeterRange& meterRange (int dB)
{
    for (const auto& r : ranges)
        if (r.dB == dB)
            return r;
    return ranges[3];
}

const MeterRange& levelRangeForIndex (int index)
{
    static const int dB[] = { 36, 48, 60 };
    // The index is tested before dB is read, so a stored preference out of range, such as -1 or 3,
    // gives 36 dB.
    return meterRange (index >= 0 && index < 3 ? dB[index] : 36);
}

const MeterRange& attenRangeForIndex (int index)
{
    static const int dB[] = { 6, 12, 24, 36 };
    // Index 2 gives 24 dB. An index out of range gives 12 dB here, not the 36 dB that meterRange
    // falls back to.
    return meterRange (index >= 0 && index < 4 ? dB[index] : 12);
}

// The 7 counts (position, dB) pairs, not the 14 floats behind them. The loudness panel replaces
// this starting range through setScale.
const KvMeterScaleSpec levelBarSpec { false, false, ranges[3].rows, 7, true, 1, 2 };
const KvMeterScaleSpec attenBarSpec { false, true, ranges[3].rows, 7, true, 1, 2 };
} // namespace LmLayout
