#pragma once
// Quorvex 7's window as tables: the image strips in load order, and where each label, knob,
// value box, wheel, button and combo box sits (unscaled pixels of the 1020-pixel-wide window),
// with the parameter it edits and its information text.

#include "KvImageStrip.h"
#include "KvMeters.h"
#include "KvPlotScale.h"
#include "MenuBarComp.h"

namespace QxLayout
{
/** The image table's rows, in load order (the artwork draws the same files and grids). */
enum Strip
{
    powerStrip,
    logoStrip,
    productLogoStrip,
    undoStrip,
    redoStrip,
    arrowLeftStrip,
    arrowRightStrip,
    abStrip,
    copyStrip,
    settingStrip,
    switchStrip,
    dropDownStrip,
    knobStrip,
    smallKnobStrip,
    wheelStrip,
    plusStrip,
    minusStrip,
    bypassStrip,
    soloStrip,
    muteStrip,
    spectStrip,
    menuStrip,
    dynStrip,
    scEqStrip,
    viewStrip,
    learnStrip,
    limiterStrip,
    scMonitorStrip,
    upArrowStrip,
    downArrowStrip,
    orangePointStrip,
    sliderStrip,
    thresholdArrowStrip,
    redPointStrip,
    numStrips
};

extern const KvImageTableRow imageTable[numStrips];

/** The band offsets of knobs, value boxes and wheels 0..5: LoGain, Thresh, HiGain, Ratio, Att, Rel. */
extern const int bandOffsets[6];

struct LabelRow
{
    const char* text;
    int justification;
    int x, y, w, h;
};
constexpr int numLabels = 16;
extern const LabelRow labels[numLabels];

struct KnobRow
{
    int param; // band offset for knobs 0..5, else the parameter index
    int x, y, w, h;
    const char* tooltip;
};
constexpr int numKnobs = 8;
extern const KnobRow knobs[numKnobs];

struct TextRow
{
    int param; // as knobs
    int x, y, w, h;
};
constexpr int numTextBoxes = 10;
extern const TextRow textBoxes[numTextBoxes];
extern const char* const inputGainTooltip;
extern const char* const outputGainTooltip;

struct WheelRow
{
    int offset;
    int x, y, w, h;
    const char* tooltip;
};
constexpr int numWheels = 6;
extern const WheelRow wheels[numWheels];

struct ButtonRow
{
    int strip, param;
    bool toggle;
    int x, y, w, h;
    const char* tooltip;
};
constexpr int numButtons = 14;
extern const ButtonRow buttons[numButtons];

enum Button
{
    menuButton,
    spectButton,
    dynPanelButton,
    scEqPanelButton,
    bypassButton,
    soloButton,
    muteButton,
    addButton,
    deleteButton,
    viewButton,
    learnButton,
    scMonitorButton,
    limiterButton,
    meterMenuButton
};

struct ComboRow
{
    int param; // band offset for combos 0 and 1, else the parameter index
    int x, y, w, h;
    const char* tooltip;
};
constexpr int numCombos = 6;
extern const ComboRow combos[numCombos];

extern const int menuBarLayout[MenuBarComp::numControls][5];
extern const char* const menuBarTooltips[MenuBarComp::numControls];

/** The level meters' scale (position, dB) and the limiter bars' (position, dB). */
extern const KvMeterScaleSpec levelMeterSpec;
extern const KvMeterScaleSpec limiterMeterSpec;
/** The axis standing between two meter bars. */
extern const AxisViewLayout meterAxisLayout;

/** Ticks of the level axes for a meter mode (0..5): positions from the bottom and labels. */
struct MeterTicks
{
    const float* positions;
    const char* const* labels;
    int count;
};
MeterTicks meterModeTicks (int mode);
extern const float limiterTickPositions[5];
extern const char* const limiterTickLabels[5];

constexpr int windowWidth = 1020;
constexpr int windowHeightWithInfo = 870;
constexpr int windowHeight = 820;
constexpr juce::uint32 textColour = 0xFFD3D3D3;
constexpr juce::uint32 labelColour = 0xFFBFBFBF;
} // namespace QxLayout
