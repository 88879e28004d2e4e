#pragma once
// The suite's one drawing style for editor artwork: a calm dark panel, high-contrast values,
// one accent colour per product. Every strip is drawn at artwork scale 2 (two image pixels per
// screen pixel) on whole-pixel edges, so frames stay crisp when shown at 1x.

#include <juce_graphics/juce_graphics.h>

namespace artgen
{
constexpr int scale = 2;

struct Palette
{
    juce::Colour panel { 0xFF1E2328 };      // window background
    juce::Colour panelLight { 0xFF2A3138 }; // raised areas
    juce::Colour groove { 0xFF13171B };     // knob track, meter background
    juce::Colour outline { 0xFF3C454E };
    juce::Colour text { 0xFFE8ECEF };
    juce::Colour textDim { 0xFF8E99A3 };
    juce::Colour accent;                    // the product's own colour
};

/** What kind of strip a table row is drawn as. */
enum class StripKind
{
    knob,       // 2 columns x n rows: value arc and pointer; column 2 highlighted
    button,     // 1 x 8: normal, over, down, disabled, first off then on; label drawn in
    arrow,      // 1 x 4 or 1 x 8: a chevron (label "<" or ">") or a drop-down arrow ("v")
    handle,     // 1 x 3: EQ band handle, normal, over, selected
    meterBar,   // 1 x 1: lit meter image (green, yellow, red from the bottom)
    meterBack,  // 1 x 1: unlit meter image
    logo,       // 1 x 1 or 1 x 4: the product's logo text
    makerLogo   // 1 x 1: the maker's logo
};

struct StripSpec
{
    const char* fileName;
    StripKind kind;
    int columns, rows;
    int width, height; // one frame on screen (image pixels are scale times as many)
    const char* label;
};

struct Fonts
{
    juce::Typeface::Ptr heading; // Bebas Neue
    juce::Typeface::Ptr text;    // Montserrat Medium
};

juce::Image drawStrip (const StripSpec& spec, const Palette& palette, const Fonts& fonts);
juce::Image drawMakerLogo (int width, int height, const Fonts& fonts);
} // namespace artgen
