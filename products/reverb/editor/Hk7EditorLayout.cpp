/*
 * Holds the window's geometry and texts as constant tables: image strips, menu bar, knobs,
 * buttons, combo boxes, labels, displays, meters, meter scales and colours. Positions are in
 * unscaled window pixels. Controls that differ between the views carry two places, the normal
 * view's first and the detailed view's second, with an empty rectangle or the hidden point where a
 * view leaves the control out. Rows are found by index, so their order has to agree with the enums
 * and with the code that uses them. The one function picks a gain meter scale by its range.
 */
#include "Hk7EditorLayout.h"

#include "HkParamTable.h"

using namespace HkParams;

// The other tables refer to strips by hkStrip ids, which are row indices here, so a row can't be
// moved, added or removed without the ids. The array size is fixed: too many rows fail to compile,
// but too few would leave empty rows with a null file name at the end.
const KvImageTableRow hk7ImageTable[hkNumStrips] = {
    { "a_b_button.png", 1, 8, 2 },
    { "arrow_left.png", 1, 4, 2 },
    { "arrow_right.png", 1, 4, 2 },
    { "clock_button.png", 1, 8, 2 },
    { "whole_note_button.png", 1, 8, 2 },
    { "half_note_button.png", 1, 8, 2 },
    { "quarter_note_button.png", 1, 8, 2 },
    { "eighth_note_button.png", 1, 8, 2 },
    { "sixteenth_note_button.png", 1, 8, 2 },
    { "blue_dot.png", 1, 3, 2 },
    { "light_blue_dot.png", 1, 3, 2 },
    { "light_green_dot.png", 1, 3, 2 },
    { "red_dot.png", 1, 3, 2 },
    { "copy_bank_button.png", 1, 8, 2 },
    { "drop_down_button.png", 1, 4, 2 },
    { "knob_2col.png", 2, 128, 2 },
    { "knob_bi_2col.png", 2, 128, 2 },
    { "lock_button.png", 1, 8, 2 },
    { "logo.png", 1, 1, 2 },
    { "power_button.png", 1, 8, 2 },
    { "redo_button.png", 1, 4, 2 },
    { "setting_button.png", 1, 8, 2 },
    { "slider_control_right.png", 1, 1, 2 },
    { "switch.png", 1, 8, 2 },
    { "Halvesk7_logo.png", 1, 4, 2 },
    { "undo_button.png", 1, 4, 2 },
    { "view_button.png", 1, 8, 2 },
    { "zoom_minus_button.png", 1, 4, 2 },
    { "zoom_plus_button.png", 1, 4, 2 },
};

// Each row is a strip id followed by x, y, width and height, in the order of the menu bar's
// controls. The row with -1 has no strip; it spans x 522 to 716 and so reaches 4 pixels into the
// left arrow (508 + 18 = 526) and 6 into the right one, which starts at 710.
const int hk7MenuLayout[MenuBarComp::numControls][5] = {
    { hkStripPower, 26, 13, 26, 26 },         { hkStripLogo, 58, 4, 150, 44 },
    { hkStripProductLogo, 223, 11, 129, 30 }, { hkStripUndo, 424, 13, 26, 26 },
    { hkStripRedo, 452, 13, 26, 26 },         { hkStripArrowLeft, 508, 13, 18, 26 },
    { hkStripArrowRight, 710, 13, 18, 26 },   { -1, 522, 13, 194, 26 },
    { hkStripAB, 758, 13, 33, 26 },           { hkStripCopy, 792, 13, 26, 26 },
    { hkStripSettings, 948, 13, 26, 26 },
};

namespace Hk7Layout
{
namespace
{
// Normal-view place of the knobs that appear only in the detailed view.
constexpr juce::Point<int> hidden { -1, -1 };
}

// The second column is the scale parameter that takes over a time knob when its times are set in
// beats, or -1 if there is none: the third knob has dryDelay for milliseconds and dryDelayScale
// for beats. The first ten rows have a place in both views, and of these the four at x 940 stay
// put, 57 pixels apart. The width parameter needs its HkParams prefix, because inside this
// namespace the plain name means the window's width.
const KnobRow knobs[numKnobs] = {
    { diffusion, -1, "DIFFUSION", "Set the amount of early reflection diffusion.", { 107, 567 }, { 90, 114 } },
    { reflSize, -1, "SIZE", "Set the size of the early reflections.", { 242, 567 }, { 208, 114 } },
    { dryDelay,
      dryDelayScale,
      "DRY DELAY",
      "Set the delay of the dry signal. Delaying the dry signal allows the reverb to preceed the dry sound.",
      { 377, 567 },
      { 208, 188 } },
    { lateDecay, -1, "TIME", "Set the 60 dB decay time of the late reverb.", { 531, 567 }, { 700, 114 } },
    { lateSize, -1, "SIZE", "Set the size of the late reverb algorithm.", { 666, 567 }, { 818, 114 } },
    { wetDelay,
      wetDelayScale,
      "WET DELAY",
      "Set the delay of the wet signal, often called 'pre-delay'.",
      { 801, 567 },
      { 818, 188 } },
    { lateMix,
      -1,
      "LATE MIX",
      "Set the mix between late reverb and early reflections, 100% is all late, 0% is all early.",
      { 940, 396 },
      { 940, 396 } },
    { wetMix,
      -1,
      "WET MIX",
      "Set the mix between wet reverb and dry signal, 100% is all wet, 0% is all dry.",
      { 940, 453 },
      { 940, 453 } },
    { HkParams::width,
      -1,
      "WIDTH",
      "Set the stereo width of the wet reverb: 0% mixes to mono (L+R), 100% has no effect, 200% drives outputs out of "
      "phase.",
      { 940, 510 },
      { 940, 510 } },
    { outputGain, -1, "GAIN", "Set the output gain.", { 940, 567 }, { 940, 567 } },
    { edHiFreq, -1, "HI FREQ", "Set the high band frequency of the reverb EQ.", hidden, { 90, 272 } },
    { edHiGain, -1, "HI GAIN", "Set the high band gain of the reverb EQ.", hidden, { 208, 272 } },
    { edMidGain, -1, "MID GAIN", "Set the mid band gain of the reverb EQ.", hidden, { 149, 332 } },
    { edLoFreq, -1, "LO FREQ", "Set the low band frequency of the reverb EQ.", hidden, { 90, 396 } },
    { edLoGain, -1, "LO GAIN", "Set the low band gain of the reverb EQ.", hidden, { 208, 396 } },
    { ldHiFreq, -1, "HI FREQ", "Set the high band frequency of the reverb damping EQ.", hidden, { 700, 272 } },
    { ldHiScale, -1, "HI SCALE", "Set the high band time scaling of the reverb damping EQ.", hidden, { 818, 272 } },
    { ldMidScale, -1, "MID SCALE", "Set the mid band time scaling of the reverb damping EQ.", hidden, { 759, 332 } },
    { ldLoFreq, -1, "LO FREQ", "Set the low band frequency of the reverb damping EQ.", hidden, { 700, 396 } },
    { ldLoScale, -1, "LO SCALE", "Set the low band time scaling of the reverb damping EQ.", hidden, { 818, 396 } },
    { envThresh,
      -1,
      "THRESH",
      "Set the envelope input threshold. The envelope will trigger when input exceeds the threshold.",
      hidden,
      { 90, 496 } },
    { envHold,
      envHoldScale,
      "HOLD",
      "Set the envelope hold time. After attack, the envelope will hold for this long before releasing.",
      hidden,
      { 208, 496 } },
    { envAttack,
      envAttScale,
      "ATTACK",
      "Set the envelope attack time. The envelope attacks to full amplitude after triggering.",
      hidden,
      { 90, 567 } },
    { envRelease,
      envRelScale,
      "RELEASE",
      "Set the envelope release time, the time to decay 60 dB. During release, the envelope decays and can "
      "re-trigger.",
      hidden,
      { 208, 567 } },
    { duckThresh, -1, "THRESH", "Set the ducker input threshold.", hidden, { 454, 496 } },
    { duckRatio,
      -1,
      "RATIO",
      "Set the ducker ratio. Higher ratios duck more as input exceeds threshold.",
      hidden,
      { 572, 496 } },
    { duckAttack,
      -1,
      "ATTACK",
      "Set the ducker attack time, how quickly the ducker reduces gain.",
      hidden,
      { 454, 567 } },
    { duckRelease,
      -1,
      "RELEASE",
      "Set the ducker release time, how quickly the ducker restores gain.",
      hidden,
      { 572, 567 } },
    { modRate, -1, "RATE", "Set the reverb modulation rate.", hidden, { 818, 496 } },
    { modDepth, -1, "DEPTH", "Set the reverb modulation depth.", hidden, { 818, 567 } },
};

// The second column is the parameter a button is bound to, which only the two switches have; the
// others carry -1. Clock and note buttons sit in adjacent rows, clock first, in the order dry,
// wet, envelope. In each pair the note button starts 28 pixels to the right of the clock, which
// leaves a gap of 2 between the 26 pixel images. The envelope pair has no place in the normal
// view. The view button shares the menu bar's line at y 13 though it isn't in that table.
const ButtonRow buttons[numButtons] = {
    { hkStripView, -1, false, "Show menu of view options.", { 892, 13, 54, 26 }, { 892, 13, 54, 26 } },
    { hkStripClock, -1, false, "Set dry delay in milliseconds.", { 312, 513, 26, 26 }, { 71, 192, 26, 26 } },
    { hkStripQuarterNote,
      -1,
      false,
      "Set dry delay in beats. SHIFT/right-click to get popup with different note durations. Adjust the delay using "
      "the scaling parameter.",
      { 340, 513, 26, 26 },
      { 99, 192, 26, 26 } },
    { hkStripClock,
      -1,
      false,
      "Set wet delay (pre-delay) in milliseconds.",
      { 736, 513, 26, 26 },
      { 681, 192, 26, 26 } },
    { hkStripQuarterNote,
      -1,
      false,
      "Set wet delay (pre-delay) in beats. SHIFT/right-click to get popup with different note durations. Adjust the "
      "delay using the scaling parameter.",
      { 764, 513, 26, 26 },
      { 709, 192, 26, 26 } },
    { hkStripSwitch,
      envEnable,
      true,
      "Enable/disable the envelope. The envelope parameters are editable in the detailed view (see VIEW menu).",
      { 875, 63, 14, 14 },
      { 26, 452, 14, 14 } },
    { hkStripSwitch,
      duckEnable,
      true,
      "Enable/disable the ducker. The ducker parameters are editable in the detailed view (see VIEW menu).",
      { 875, 101, 14, 14 },
      { 390, 452, 14, 14 } },
    { hkStripLock,
      -1,
      false,
      "Lock output parameters from changing when presets are selected. This locks wet mix, width, and output gain.",
      { 874, 137, 26, 26 },
      { 874, 61, 26, 26 } },
    { hkStripClock, -1, false, "Set envelope times in milliseconds.", {}, { 143, 446, 26, 26 } },
    { hkStripQuarterNote,
      -1,
      false,
      "Set envelope times in beats. SHIFT/right-click to get popup with different note durations. Adjust the "
      "individual envelope times using the scaling parameters.",
      {},
      { 171, 446, 26, 26 } },
};

const ComboRow combos[numCombos] = {
    { reflType, "Set the early reflection type.", { 179, 513, 98, 26 }, { 145, 61, 98, 26 } },
    { lateAlg, "Set the late reverb algorithm type.", { 603, 513, 98, 26 }, { 755, 61, 98, 26 } },
};

// The ENV and DUCKER labels start 8 pixels after their switches in both views, for example 875 +
// 14 + 8 = 897, so a switch and its label have to be moved together. The last three sections exist
// only in the detailed view.
const LabelRow sectionLabels[numSectionLabels] = {
    { "EARLY REFLECT", { 43, 517, 80, 13 }, { 28, 68, 80, 13 } },
    { "LATE REVERB", { 467, 517, 80, 13 }, { 635, 68, 80, 13 } },
    { "ENV", { 897, 64, 64, 13 }, { 48, 453, 64, 13 } },
    { "DUCKER", { 897, 102, 64, 13 }, { 412, 453, 64, 13 } },
    { "OUTPUT", { 907, 143, 64, 13 }, { 907, 67, 64, 13 } },
    { "EARLY DAMPING", {}, { 28, 238, 238, 13 } },
    { "LATE DAMPING", {}, { 635, 238, 238, 13 } },
    { "MODULATION", {}, { 753, 453, 120, 13 } },
};

// The first two displays are stacked (186 + 156 = 342) and together are as high as the fourth
// beside them, which is 312. The third and fourth both end at x 859.
const juce::Rectangle<int> panelNormal[numPanels] = {
    { 19, 186, 259, 156 }, { 19, 342, 259, 156 }, { 148, 56, 711, 130 }, { 278, 186, 581, 312 }, { 24, 56, 129, 130 },
};
// The third display covers exactly the area of the first two side by side: 259 + 180 = 439 and 180
// + 180 = 360. They share it, so only one choice can be visible at a time. The fifth has no place
// in this view.
const juce::Rectangle<int> panelDetailed[numPanels] = {
    { 259, 279, 180, 152 }, { 439, 279, 180, 152 }, { 259, 279, 360, 152 }, { 259, 56, 360, 223 }, {},
};

// These areas use detailed-view coordinates. The flag is true for the two areas around the damping
// knobs, such as x 15 to 253 and y 229 to 435 on the left.
const ViewArea viewAreas[numViewAreas] = {
    { { 15, 52, 238, 175 }, false },  { { 625, 52, 238, 175 }, false }, { { 15, 229, 238, 206 }, true },
    { { 625, 229, 238, 206 }, true }, { { 15, 437, 378, 606 }, false },
};

// The two output bars grow upwards in the detailed view and keep their lower edge: 197 + 169 and
// 121 + 245 are both 366. The small bars belong to the normal view only, and the other four bars
// to the detailed view only.
const MeterRow meters[numMeters] = {
    { "out_meter.png", { 894, 197, 14, 169 }, { 894, 121, 14, 245 } },
    { "out_meter.png", { 942, 197, 14, 169 }, { 942, 121, 14, 245 } },
    { "green_meter.png", {}, { 290, 465, 14, 129 } },
    { "blue_meter.png", {}, { 334, 465, 14, 129 } },
    { "small_blue_meter.png", { 965, 58, 8, 24 }, {} },
    { "green_meter.png", {}, { 654, 465, 14, 129 } },
    { "orange_meter.png", {}, { 698, 465, 14, 129 } },
    { "small_orange_meter.png", { 965, 96, 8, 24 }, {} },
};

// Pairs of position and decibels, rising from 0 to 1. The steps are even in position but not in
// level, so the top of the range gets more room: one seventh covers 48 dB at the bottom and 3 dB
// at the top.
const float outputScale[16] = { 0.0f,        -96.0f, 1.0f / 7.0f, -48.0f, 2.0f / 7.0f, -24.0f, 3.0f / 7.0f, -12.0f,
                                4.0f / 7.0f, -6.0f,  5.0f / 7.0f, -3.0f,  6.0f / 7.0f, 0.0f,   1.0f,        3.0f };
// Linear, with 12 dB to each sixth, so -36 dB lies in the middle.
const float inputScale[14] = { 0.0f,   -72.0f,      1.0f / 6.0f, -60.0f,      2.0f / 6.0f, -48.0f, 3.0f / 6.0f,
                               -36.0f, 4.0f / 6.0f, -24.0f,      5.0f / 6.0f, -12.0f,      1.0f,   0.0f };
// Linear, with 6 dB to each sixth. Its ends equal those of the 36 row in gainRangeScales.
const float initialGainScale[14] = { 0.0f,   -36.0f,      1.0f / 6.0f, -30.0f,      2.0f / 6.0f, -24.0f, 3.0f / 6.0f,
                                     -18.0f, 4.0f / 6.0f, -12.0f,      5.0f / 6.0f, -6.0f,       1.0f,   0.0f };

// Two points are enough for a linear scale: the negated range at position 0 and 0 dB at position
// 1. The first number is the key that gainRangeScale looks for.
const GainRangeScale gainRangeScales[numGainRangeScales] = {
    { 6, { 0.0f, -6.0f, 1.0f, 0.0f } },   { 12, { 0.0f, -12.0f, 1.0f, 0.0f } }, { 24, { 0.0f, -24.0f, 1.0f, 0.0f } },
    { 36, { 0.0f, -36.0f, 1.0f, 0.0f } }, { 48, { 0.0f, -48.0f, 1.0f, 0.0f } }, { 72, { 0.0f, -72.0f, 1.0f, 0.0f } },
};

// Returns a reference into the constant table, so it stays valid and the caller has nothing to
// free.
const GainRangeScale& gainRangeScale (int range)
{
    // Only an exact match counts, not the nearest range: 36 finds the fourth row, while 30 finds
    // none.
    for (const auto& s : gainRangeScales)
        if (s.range == range)
            return s;
    // An unknown range falls back to the first row, 6 dB.
    return gainRangeScales[0];
}

// The window's constructor copies these into its state under the same keys, so a renamed key must
// also change wherever getNamedColour asks for it. The top byte is the alpha and must stay FF for
// an opaque colour.
const NamedColour namedColours[5] = {
    { "panelFont", 0xFFBFBFBF },         { "plotTitleFont", 0xFFBFBFBF }, { "axisGrid", 0xFF535558 },
    { "axisGridHighlight", 0xFF808080 }, { "axisFont", 0xFF898989 },
};
} // namespace Hk7Layout
