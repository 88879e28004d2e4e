#pragma once
// The limiter window's fixed tables: its image strips (the row is the index widgets use), the
// eight background images of the view combinations with their placements, the four menu-bar
// layouts, and the meter ranges shared by the limiter and loudness panels.

#include "KvImageStrip.h"
#include "KvMeters.h"
#include "MenuBarComp.h"

#include <juce_graphics/juce_graphics.h>

namespace LmLayout
{
enum Strip
{
    arrowLeft,
    arrowRight,
    abButton,
    copyButton,
    makerLogo,
    productLogo,
    powerButton,
    undoButton,
    redoButton,
    settingButton,
    dropDown,
    knob,
    inOutMeter,
    attenMeter,
    offButton,
    x2Button,
    x4Button,
    x8Button,
    autoButton,
    ditherButton,
    limiterButton,
    loudnessButton,
    matchButton,
    muteDitherButton,
    resetButton,
    syncButton,
    truePeakButton,
    viewButton,
    menuButton,
    sliderLeft,
    sliderRight,
    numStrips
};

extern const KvImageTableRow imageTable[numStrips];

/** The panels' sizes; the window places them by view. */
constexpr int limiterWidth = 380, loudnessWidth = 212, ditherWidth = 398, panelHeight = 528;

/** One view combination: which panels show, its background and where everything goes. */
struct View
{
    bool loudness, dither, info;
    int backgroundSlot;
    juce::Point<int> limiterAt, loudnessAt, ditherAt; // hidden panels keep their place
    juce::Rectangle<int> menuBounds;
    int menuLayout;                  // index into menuLayouts: 0 A, 1 B, 2 C, 3 D
    juce::Rectangle<int> infoBounds; // empty when the information bar is hidden
    int width, height;               // the window (half the background's pixel size)
};

constexpr int numViews = 8;
/** Loudness and dither panels off or on, each without and with the information bar. */
extern const View views[numViews];
/** The view shown for the three preferences. */
const View& viewFor (bool loudness, bool dither, bool info);

/** Background image file names by slot. */
extern const char* const backgroundFiles[numViews];

/** Menu-bar layouts A, B, C, D: rows of {strip, x, y, width, height} in MenuBarComp order. */
extern const int menuLayouts[4][MenuBarComp::numControls][5];

/** A meter range of R dB: seven (position, dB) rows from -R to 0, its tick values and labels. */
struct MeterRange
{
    int dB;
    float rows[14];
    float ticks[7];
    const char* labels[7];
};

/** The six ranges (6, 12, 24, 36, 48, 60 dB). */
const MeterRange& meterRange (int dB);
/** The I/O and loudness meters' range for a preference index: 0 36 dB, 1 48, 2 60, else 36. */
const MeterRange& levelRangeForIndex (int index);
/** The attenuation meter's range for a preference index: 0 6 dB, 1 12, 2 24, 3 36, else 12. */
const MeterRange& attenRangeForIndex (int index);

/** Vertical bar scales (36 dB to start): level bars grow from the bottom, the attenuation bar
    from the top. */
extern const KvMeterScaleSpec levelBarSpec;
extern const KvMeterScaleSpec attenBarSpec;
} // namespace LmLayout
