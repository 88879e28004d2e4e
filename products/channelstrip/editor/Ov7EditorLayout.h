#pragma once
// The channel strip window's static layout: the image table (widgets address strips by row),
// the knob, button and combo-box tables of the main panel with their hints, the menu bar's
// layout and hints, and the named images of the window. Coordinates are unscaled window units.

#include "KvImageStrip.h"
#include "KvLayoutHelpers.h"
#include "MenuBarComp.h"

namespace Ov7Layout
{
/** Rows of the image table that the code names. */
enum Strip
{
    strip2x = 0,
    strip4x = 1,
    strip12au7 = 2,
    strip12ax7 = 3,
    stripAB = 4,
    stripArrowLeft = 5,
    stripArrowRight = 6,
    stripFirstBandDot = 7,   // 7..18: one dot per main-EQ band
    stripFirstModeFlag = 19, // 19..22: M, S, L, R
    stripByp = 23,
    stripCancel = 24,
    stripComp = 25,
    stripCompSc = 26,
    stripCopyBank = 27,
    stripDel = 28,
    stripDropDown = 29,
    stripEq = 30,
    stripExtSc = 31,
    stripGate = 32,
    stripGateSc = 33,
    stripIn = 34,
    stripKnob = 35,
    stripKnobBipolar = 36,
    stripLearn = 37,
    stripLimiter = 38,
    stripMakerLogo = 39,
    stripMatchMode = 40,
    stripMenu = 41,
    stripOff = 42,
    stripOk = 43,
    stripPower = 44,
    stripRedo = 45,
    stripScale = 46,
    stripSetting = 47,
    stripScMonitor = 48,
    stripSwitch = 49,
    stripProductLogo = 50,
    stripTrans = 51,
    stripUndo = 52,
    stripView = 53,
    stripFirstRoute = 54, // 54..58: gate, tube, EQ, transient, compressor tiles
    stripSliderOrange = 59,
    stripSliderBlue = 60,
    stripSlider = 61,
    stripLpf = 62,
    stripHpf = 63,
    stripLeft = 64,
    stripRight = 65,
    stripPhase = 66,
    numStrips = 67
};

extern const KvImageTableRow imageTable[numStrips];

constexpr int numKnobs = 17;
constexpr int numButtons = 43;
constexpr int numCombos = 6;

struct KnobRow
{
    int param; // at construction; -1 unbound
    int x, y;
    int strip;
    const char* hint;
};
extern const KnobRow knobTable[numKnobs];
constexpr int knobSize = 36;
/** Value box of a knob: left of it, 64 x 26. */
constexpr KvValueBoxPlacement valueBoxPlacement { -66, 5, 64, 26 };
constexpr const char* fineTuneSuffix = " Hold Shift for fine tune.";

extern const KvButtonRow buttonLayout[numButtons];
extern const char* const buttonHints[numButtons];

struct ComboRow
{
    int param;
    int x, y, width, height;
    const char* hint;
};
extern const ComboRow comboTable[numCombos];

extern const int menuLayout[MenuBarComp::numControls][5];
extern const char* const menuHints[MenuBarComp::numControls];

// Window and panel geometry.
constexpr int windowWidth = 1078;
constexpr int windowHeight = 647;
constexpr int windowHeightWithInfo = 697;
const juce::Rectangle<int> displayArea { 260, 55, 556, 306 };
const juce::Rectangle<int> largeDisplayArea { 19, 55, 918, 469 };

// Named images of the window.
constexpr const char* backgroundImage = "Ostavel7_background.png";
constexpr const char* largeEqBackgroundImage = "Ostavel7_bigeq_background.png";
constexpr const char* eqMatchOverlayImage = "Ostavel7_eqmatch.png";
constexpr const char* largeEqMatchOverlayImage = "Ostavel7_bigeq_eqmatch.png";
constexpr const char* infoBackdropImage = "Ostavel7_info.png";
constexpr const char* compTabLineImage = "Ostavel7_comp_tab_line.png";
const juce::Rectangle<int> eqMatchOverlayBounds { 256, 410, 567, 178 };
const juce::Rectangle<int> largeEqMatchOverlayBounds { 13, 529, 930, 105 };
const juce::Rectangle<int> infoBackdropBounds { 0, 632, 1078, 65 };
const juce::Rectangle<int> compTabLineBounds { 15, 243, 240, 6 };
const juce::Rectangle<int> infoBarBounds { 24, 632, 1029, 48 };

// Meter images, each the size of its meter.
constexpr const char* meterInImage = "vu_meter_in.png";
constexpr const char* meterOutImage = "vu_meter_out.png";
constexpr const char* meterGreenImage = "vu_meter_green.png";
constexpr const char* meterBlueImage = "vu_meter_blue.png";
constexpr const char* meterOrangeImage = "vu_meter_orange.png";
constexpr const char* meterTransGreenImage = "vu_meter_g_trans_green.png";
constexpr const char* meterTransBlueImage = "vu_meter_g_trans_blue.png";
} // namespace Ov7Layout
