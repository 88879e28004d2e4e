#pragma once
// Halvesk 7's window as data: the image table, the menu bar's layout, and every control,
// meter and display of the main edit component with its place in the normal and in the
// detailed view. The artwork generator draws the same files with the same grids.

#include "KvImageStrip.h"
#include "KvLayoutHelpers.h"
#include "MenuBarComp.h"

#include <juce_graphics/juce_graphics.h>

/** Strip indices: rows of hk7ImageTable. */
enum Hk7Strip
{
    hkStripAB,
    hkStripArrowLeft,
    hkStripArrowRight,
    hkStripClock,
    hkStripWholeNote,
    hkStripHalfNote,
    hkStripQuarterNote,
    hkStripEighthNote,
    hkStripSixteenthNote,
    hkStripBlueDot,
    hkStripLightBlueDot,
    hkStripLightGreenDot,
    hkStripRedDot,
    hkStripCopy,
    hkStripDropDown,
    hkStripKnob,
    hkStripKnobBipolar,
    hkStripLock,
    hkStripLogo,
    hkStripPower,
    hkStripRedo,
    hkStripSettings,
    hkStripSliderThumb,
    hkStripSwitch,
    hkStripProductLogo,
    hkStripUndo,
    hkStripView,
    hkStripZoomMinus,
    hkStripZoomPlus,
    hkNumStrips
};

extern const KvImageTableRow hk7ImageTable[hkNumStrips];
extern const int hk7MenuLayout[MenuBarComp::numControls][5];

namespace Hk7Layout
{
constexpr int width = 1000;
constexpr int height = 621;
constexpr int heightWithInfo = 671;
constexpr int knobSize = 36;
/** A knob's value box relative to the knob; the label sits 13 pixels above the box. */
constexpr KvValueBoxPlacement valueBox { -64, 6, 64, 24 };
constexpr int labelHeight = 13;

struct KnobRow
{
    int param;       // the free-time parameter for the rows that follow a sync parameter
    int syncedParam; // -1: the row never changes its parameter
    const char* label;
    const char* tooltip;
    juce::Point<int> normal; // (-1, -1): hidden in the normal view
    juce::Point<int> detailed;
};
constexpr int numKnobs = 30;
extern const KnobRow knobs[numKnobs];
/** Rows 0..9 are shown in both views. */
constexpr int numNormalKnobs = 10;

enum Button
{
    viewButton,
    dryClock,
    dryNote,
    wetClock,
    wetNote,
    envSwitch,
    duckSwitch,
    lockButton,
    envClock,
    envNote,
    numButtons
};
struct ButtonRow
{
    int strip, param;
    bool toggles;
    const char* tooltip;
    juce::Rectangle<int> normal; // empty: hidden in the normal view
    juce::Rectangle<int> detailed;
};
extern const ButtonRow buttons[numButtons];

struct ComboRow
{
    int param;
    const char* tooltip;
    juce::Rectangle<int> normal, detailed;
};
constexpr int numCombos = 2;
extern const ComboRow combos[numCombos];

struct LabelRow
{
    const char* text;
    juce::Rectangle<int> normal, detailed; // empty: hidden in that view
};
constexpr int numSectionLabels = 8;
extern const LabelRow sectionLabels[numSectionLabels];

enum Panel
{
    panelEarly,
    panelLate,
    panelTime,
    panelRelief,
    panelCharacter,
    numPanels
};
extern const juce::Rectangle<int> panelNormal[numPanels];
extern const juce::Rectangle<int> panelDetailed[numPanels];

/** The damping-view areas of the detailed view: a press inside one selects the time
    response (false) or the damping displays (true). */
struct ViewArea
{
    juce::Rectangle<int> area;
    bool damping;
};
constexpr int numViewAreas = 5;
extern const ViewArea viewAreas[numViewAreas];

enum Meter
{
    outLeft,
    outRight,
    envIn,
    envGain,
    envGainSmall,
    duckIn,
    duckGain,
    duckGainSmall,
    numMeters
};
struct MeterRow
{
    const char* image;
    juce::Rectangle<int> normal, detailed; // empty: hidden in that view
};
extern const MeterRow meters[numMeters];

/** Output scale (position, dB): -96 .. +3 dB in eight rows. */
extern const float outputScale[16];
/** Input scale: seven rows from -72 to 0 dB. */
extern const float inputScale[14];
/** The gain bars before their range setting: seven rows from -36 to 0 dB. */
extern const float initialGainScale[14];
/** Gain scales by range: {range, (0, -range), (1, 0)}. */
struct GainRangeScale
{
    int range;
    float rows[4];
};
constexpr int numGainRangeScales = 6;
extern const GainRangeScale gainRangeScales[numGainRangeScales];
/** The entry of a range; a range without one gets the 6 dB entry. */
const GainRangeScale& gainRangeScale (int range);

/** The named colours every panel reads by key. */
struct NamedColour
{
    const char* key;
    juce::uint32 colour;
};
extern const NamedColour namedColours[5];
} // namespace Hk7Layout
