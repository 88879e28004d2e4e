#pragma once
// Selvane 7's window: the image-strip table (row = strip index, the order the panels name the
// strips by), the window's sizes and the indices of the strips the views draw.

#include "KvImageStrip.h"

namespace Sv7Layout
{
constexpr int width = 1094;
constexpr int height = 816;
constexpr int heightWithInfo = 866;
constexpr int numStrips = 66;
extern const KvImageTableRow imageTable[numStrips];

// Strips named by the panels and views.
enum Strip
{
    stripSwitch3d = 0,
    stripArrowLeft = 1,
    stripArrowRight = 2,
    stripDotted = 6,
    stripDropDown = 7,
    stripKnob = 8,
    stripBeats = 9,
    stripLfo = 10,
    stripMinus = 12,
    stripPlus = 13,
    stripQuarter = 16,
    stripRear = 17,
    stripSide = 21,
    stripToggle = 24,
    stripTop = 25,
    stripTriplet = 26,
    stripSliderCap = 28,
    stripSliderScale = 29,
    stripSliderBack = 30,
    stripSliderFill = 31,
    stripViewSwitchBack = 32,
    stripHeadUp = 33,
    stripHeadSide = 34,
    stripHeadBack = 35,
    stripHeadPhones = 36,
    stripSpeaker = 37,
    stripCursor = 38,
    stripCursorOver = 39,
    stripSpeakerLeft = 40,
    stripSpeakerRight = 41,
    stripFirstPoint = 42 // slot s: normal 42 + 3s, mouse-over + 1, selected + 2
};
} // namespace Sv7Layout
