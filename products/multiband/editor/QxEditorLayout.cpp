/*
 * Constant tables that give the editor's controls their image, place, parameter and help text,
 * plus one function that picks the tick marks for a meter mode. Nothing here is computed from the
 * window's state, so the order of the rows is the contract. The image and button rows follow enums
 * in the header, and the editor reaches knobs, value boxes and combo boxes by the same row
 * numbers. Moving a row in one table therefore means moving its partner in the others. The meter
 * scales and the axis ticks are separate tables that describe the same points and have to agree.
 */
#include "QxEditorLayout.h"

#include "QxParamTable.h"

namespace QxLayout
{
// A row's position is its Strip value, so a new image needs a row here and an enumerator at the
// same place in the enum. The array is sized by numStrips: a surplus row fails to compile, but a
// lacking one only leaves a zeroed entry at the end.
const KvImageTableRow imageTable[numStrips] = {
    { "power_button.png", 1, 8, 2 },
    { "logo.png", 1, 1, 2 },
    { "Quorvex_7.png", 1, 4, 2 },
    { "undo_button.png", 1, 4, 2 },
    { "redo_button.png", 1, 4, 2 },
    { "arrow_left.png", 1, 4, 2 },
    { "arrow_right.png", 1, 4, 2 },
    { "a_b_button.png", 1, 8, 2 },
    { "copy_bank_button.png", 1, 8, 2 },
    { "setting_button.png", 1, 8, 2 },
    { "switch.png", 1, 8, 2 },
    { "drop_down_button.png", 1, 4, 2 },
    { "knob_2col.png", 2, 128, 2 },
    { "knob_small_2col.png", 2, 128, 2 },
    { "wheel.png", 1, 24, 2 },
    { "plus_button.png", 1, 4, 2 },
    { "minus_button.png", 1, 4, 2 },
    { "byp_button.png", 1, 8, 2 },
    { "solo_button.png", 1, 8, 2 },
    { "mute_button.png", 1, 8, 2 },
    { "spect_button.png", 1, 8, 2 },
    { "menu_button.png", 1, 8, 2 },
    { "dyn_button.png", 1, 8, 2 },
    { "sc_eq_button.png", 1, 8, 2 },
    { "view_button.png", 1, 8, 2 },
    { "learn_button.png", 1, 8, 2 },
    { "limiter_button.png", 1, 8, 2 },
    { "sc_monitor_button.png", 1, 8, 2 },
    { "up_arrow.png", 1, 3, 2 },
    { "down_arrow.png", 1, 3, 2 },
    { "orange_point.png", 1, 3, 2 },
    { "slider.png", 1, 1, 2 },
    { "threshold_arrow_normal.png", 1, 1, 2 },
    { "red_point.png", 1, 3, 2 },
};

// An offset becomes a parameter index once a band is chosen: band times paramsPerBand plus the
// offset, the same layout that parameterChanged takes apart by division and remainder.
const int bandOffsets[6] = { QxParams::loGain, QxParams::thresh, QxParams::hiGain,
                             QxParams::ratio,  QxParams::attack, QxParams::release };

// The second number is a JUCE justification: 36 centres both ways, 33 is left and vertically
// centred, 1 is left. The last three labels overlap the crossover, lookahead and mode labels in
// the bottom row, TYPE even taking the exact place of MODE, so the two sets can be read only when
// shown in turn.
const LabelRow labels[numLabels] = {
    { "LO GAIN", 36, 49, 604, 72, 17 },   { "THRESH", 36, 151, 604, 72, 17 }, { "HI GAIN", 36, 253, 604, 72, 17 },
    { "RATIO", 36, 355, 604, 72, 17 },    { "ATTACK", 36, 457, 604, 72, 17 }, { "RELEASE", 36, 559, 604, 72, 17 },
    { "KNEE", 33, 278, 715, 72, 17 },     { "SC MODE", 1, 482, 715, 72, 17 }, { "CROSSOVER", 1, 49, 776, 72, 17 },
    { "LOOKAHEAD", 1, 202, 776, 72, 17 }, { "MODE", 1, 355, 776, 72, 17 },    { "IN", 36, 820, 756, 30, 17 },
    { "OUT", 36, 922, 756, 30, 17 },      { "FREQ", 1, 92, 776, 72, 17 },     { "WIDTH", 1, 245, 776, 72, 17 },
    { "TYPE", 1, 355, 776, 72, 17 },
};

// Rows 0 to 5 hold band offsets and change meaning with the current band, while rows 6 and 7 hold
// whole parameter indices. Those two are also addressed by number when the side-chain EQ frequency
// or width changes.
const KnobRow knobs[numKnobs] = {
    { QxParams::loGain, 58, 525, 55, 55, "Sets the band gain when input is below threshold." },
    { QxParams::thresh, 160, 525, 55, 55, "Sets the input threshold for the band." },
    { QxParams::hiGain, 262, 525, 55, 55, "Sets the band gain when input is above threshold." },
    { QxParams::ratio, 364, 525, 55, 55, "Ratio sets the transition slope from lo gain to hi gain." },
    { QxParams::attack, 470, 525, 55, 55,
      "Attack time in milliseconds. When compressing this sets the time for gain reduction, when expanding this "
      "sets the time for gain increase." },
    { QxParams::release, 568, 525, 55, 55,
      "Release time in milliseconds. When compressing this sets the time for gain increase, when "
      "expanding/gating this sets the time for gain reduction." },
    { QxParams::scEqFreq, 47, 750, 45, 45, "Sets the side-chain EQ frequency." },
    { QxParams::scEqWidth, 200, 750, 45, 45, "Sets the side-chain EQ width in octaves." },
};

// The first eight rows keep the order of the knobs, because parameterChanged refreshes value box i
// whenever knob i moves. Rows 8 and 9 have no knob and are refreshed by number along with the
// input and output sliders.
const TextRow textBoxes[numTextBoxes] = {
    { QxParams::loGain, 49, 579, 72, 24 },     { QxParams::thresh, 151, 579, 72, 24 },
    { QxParams::hiGain, 253, 579, 72, 24 },    { QxParams::ratio, 355, 579, 72, 24 },
    { QxParams::attack, 461, 579, 72, 24 },    { QxParams::release, 559, 579, 72, 24 },
    { QxParams::scEqFreq, 93, 752, 66, 24 },   { QxParams::scEqWidth, 246, 752, 66, 24 },
    { QxParams::inputGain, 805, 737, 60, 18 }, { QxParams::outputGain, 908, 737, 60, 18 },
};
// The two gain boxes get their texts from here because TextRow has no tooltip field.
const char* const inputGainTooltip = "Sets the input gain, prior to bandsplitting and dynamics processing.";
const char* const outputGainTooltip = "Sets the output gain, after dynamics processing, but before peak limiter.";

// The columns line up with the labels LO GAIN to RELEASE, for example x 457 for both the ATTACK
// label and the attack wheel.
const WheelRow wheels[numWheels] = {
    { QxParams::loGain, 49, 638, 72, 32, "Adjusts lo gain for all bands." },
    { QxParams::thresh, 151, 638, 72, 32, "Adjusts threshold for all bands." },
    { QxParams::hiGain, 253, 638, 72, 32, "Adjusts hi gain for all bands." },
    { QxParams::ratio, 355, 638, 72, 32, "Adjusts ratio for all bands." },
    { QxParams::attack, 457, 638, 72, 32, "Adjusts attack time for all bands." },
    { QxParams::release, 559, 638, 72, 32, "Adjusts release time for all bands." },
};

// Row order is the Button enum, which is how the editor finds a button. The strip cannot serve as
// a key, since menuStrip appears twice, for the display options and for the meters. The parameter
// field is -1 in each row, and the toggle states are set by hand in parameterChanged and
// editorSettingChanged.
const ButtonRow buttons[numButtons] = {
    { menuStrip, -1, false, 49, 480, 26, 26, "Options menu for gain range and spectrum display." },
    { spectStrip, -1, true, 77, 480, 50, 26, "Enable/disable realtime spectrum display." },
    { dynStrip, -1, false, 213, 480, 50, 26, "Click to show multi-band dynamics display." },
    { scEqStrip, -1, false, 265, 480, 50, 26, "Click to show side-chain EQ display." },
    { bypassStrip, -1, false, 383, 480, 50, 26,
      "Bypass the current band. Hold Shift/Ctrl to bypass other bands. Hold Alt/Option to bypass all bands." },
    { soloStrip, -1, true, 435, 480, 26, 26, "Solo the current band, muting all others." },
    { muteStrip, -1, true, 463, 480, 26, 26, "Mute the current band." },
    { plusStrip, -1, false, 556, 480, 26, 26, "Add a new band, splitting the current band." },
    { minusStrip, -1, false, 584, 480, 26, 26, "Delete the current band" },
    { viewStrip, -1, false, 895, 480, 78, 26, "View options menu." },
    { learnStrip, -1, false, 151, 691, 74, 26,
      "Click and hold to learn the thresholds from peak levels in each band. Hold Shift/Ctrl to learn RMS levels. "
      "The learn bias preference setting is added to levels." },
    { scMonitorStrip, -1, true, 508, 752, 126, 26, "Monitor the side-chain of the current band." },
    { limiterStrip, -1, true, 702, 752, 67, 26, "Enable/disable the peak limiter." },
    { menuStrip, -1, false, 874, 752, 26, 26, "Options menu for the meters." },
};

// Rows 0 and 1 hold band offsets, the rest whole parameter indices. The dynamics mode and the
// side-chain EQ type share one rectangle, so only one of them can be in use at a time.
// parameterChanged refers to rows 1 and 5 by number.
const ComboRow combos[numCombos] = {
    { QxParams::knee, 278, 691, 124, 24,
      "Sets the dynamics knee for the current band. Hold Option/Alt to set for all bands." },
    { QxParams::sideChain, 482, 691, 124, 24,
      "Sets the side-chain source for the current band, either internal (input signal) or external, via "
      "filterbank. You may also select wideband signal or wideband through side-chain EQ. Hold Option/Alt to set "
      "all bands." },
    { QxParams::xoverSlope, 49, 752, 124, 24, "Sets the crossover slope for the filterbank, for all bands" },
    { QxParams::lookahead, 202, 752, 124, 24, "Sets the lookahead time for the dynamics processor, for all bands." },
    { QxParams::dynMode, 355, 752, 124, 24,
      "Sets the dynamics mode. Vintage is recommended for compression. Clean makes decisions on zero-crossings, and "
      "is preferred for gating/expansion." },
    { QxParams::scEqType, 355, 752, 124, 24, "Sets the side-chain EQ type." },
};

// Each row is strip, x, y, width, height. The row with -1 has no image strip and fills the gap
// between the preset arrows exactly: the left arrow ends at 474 + 18 = 492, and 492 + 184 = 676 is
// where the right one starts.
const int menuBarLayout[MenuBarComp::numControls][5] = {
    { powerStrip, 26, 13, 26, 26 },       { logoStrip, 60, 4, 150, 44 },     { productLogoStrip, 222, 11, 152, 34 },
    { undoStrip, 390, 13, 26, 26 },       { redoStrip, 418, 13, 26, 26 },    { arrowLeftStrip, 474, 13, 18, 26 },
    { arrowRightStrip, 676, 13, 18, 26 }, { -1, 492, 14, 184, 24 },          { abStrip, 724, 13, 32, 26 },
    { copyStrip, 758, 13, 26, 26 },       { settingStrip, 968, 13, 26, 26 },
};

// Parallel to menuBarLayout row by row, so the eighth text, on the preset menu, goes with the row
// that has no strip.
const char* const menuBarTooltips[MenuBarComp::numControls] = {
    "Enables/bypasses the plug-in.",
    "",
    "Click to alternate between last two interface sizes.",
    "Undo the last edit in the current A/B buffer.",
    "Redo the last undo in the current A/B buffer.",
    "Select the previous preset.",
    "Select the next preset.",
    "Click to show menu with preset options.",
    "Alternate between A/B buffers.",
    "Switch to the other A/B buffer while copying settings.",
    "Shows the Tools/Settings menu: interface size, About and the other settings.",
};

namespace
{
// Pairs of position and dB. Each seventh of the bar covers a different span, from 48 dB at the
// bottom to 3 dB at the top, which gives the loud end the most room.
const float levelRows[] = { 0.0f,     -96.0f, 1.0f / 7, -48.0f, 2.0f / 7, -24.0f, 3.0f / 7, -12.0f,
                            4.0f / 7, -6.0f,  5.0f / 7, -3.0f,  6.0f / 7, 0.0f,   1.0f,     3.0f };
// Evenly spaced, unlike the level scale: every quarter of the bar is 3 dB.
const float limiterRows[] = { 0.0f, -12.0f, 0.25f, -9.0f, 0.5f, -6.0f, 0.75f, -3.0f, 1.0f, 0.0f };

// Repeats the points of levelRows as separate positions and labels. A change to one has to be made
// in the other, or the ticks no longer stand beside the levels they name.
const float peakPositions[] = { 0.0f, 1.0f / 7, 2.0f / 7, 3.0f / 7, 4.0f / 7, 5.0f / 7, 6.0f / 7, 1.0f };
const char* const peakLabels[] = { "-96", "-48", "-24", "-12", "-6", "-3", "0", "3" };
// From -24 dB upwards the K scales are linear. Here one thirteenth is 4 dB, so 0 dB sits at 4/13 +
// 6/13 = 10/13.
const float k12Positions[] = { 0.0f, 2.0f / 13, 4.0f / 13, 7.0f / 13, 10.0f / 13, 11.0f / 13, 1.0f };
const char* const k12Labels[] = { "-96", "-48", "-24", "-12", "0", "4", "12" };
// One twenty-seventh is 2 dB above -24 dB, so the top label, 14, lies five steps above 4.
const float k14Positions[] = { 0.0f, 4.0f / 27, 8.0f / 27, 14.0f / 27, 20.0f / 27, 22.0f / 27, 1.0f };
const char* const k14Labels[] = { "-96", "-48", "-24", "-12", "0", "4", "14" };
// One fifteenth is 4 dB above -24 dB. This scale has a tick more than the other two K scales, at
// 12 dB.
const float k20Positions[] = { 0.0f, 2.0f / 15, 4.0f / 15, 7.0f / 15, 10.0f / 15, 11.0f / 15, 13.0f / 15, 1.0f };
const char* const k20Labels[] = { "-96", "-48", "-24", "-12", "0", "4", "12", "20" };
} // namespace

// Level bars rise from the bottom; the limiter bars hang from the top (reduction grows down).
const KvMeterScaleSpec levelMeterSpec { false, false, levelRows, 8, true, 1, 2 };
// The 5 counts pairs, not floats: limiterRows has ten numbers, as levelRows has sixteen for its 8.
const KvMeterScaleSpec limiterMeterSpec { false, true, limiterRows, 5, true, 0, 0 };

// The scale runs from 0 to 1 because tick positions are fractions of the bar's height. The ticks
// themselves come later, when setMeterMode passes in those of the chosen mode.
const AxisViewLayout meterAxisLayout { 4,          KvTickScale ({ 0.0f, 1.0f, false, 100, false, false }, 2, nullptr),
                                       2,          1,
                                       2,          0.0f,
                                       "%f",       nullptr,
                                       0xFF5C6064, 0xFF878C94,
                                       false,      false,
                                       false,      false,
                                       nullptr };

// Returns pointers into the constant tables above, so the result stays valid and nobody has to
// free it. Each count must equal the length of both its arrays.
MeterTicks meterModeTicks (int mode)
{
    switch (mode)
    {
        case 3:
            return { k12Positions, k12Labels, 7 };
        case 4:
            return { k14Positions, k14Labels, 7 };
        case 5:
            return { k20Positions, k20Labels, 8 };
        // Modes 0 to 2, the peak and RMS displays, share these ticks, and so does an out-of-range
        // mode.
        default:
            return { peakPositions, peakLabels, 8 };
    }
}

// The same five points as limiterRows, split into positions and labels for the axis.
const float limiterTickPositions[5] = { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };
const char* const limiterTickLabels[5] = { "-12", "-9", "-6", "-3", "0" };
} // namespace QxLayout
