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
    makerLogo,  // 1 x 1: the maker's logo
    custom      // drawn frame by frame by the row's own function (a product's own kind of widget)
};

struct Fonts
{
    juce::Typeface::Ptr heading; // Bebas Neue
    juce::Typeface::Ptr text;    // Montserrat Medium
};

struct StripSpec;

/** Draws one frame of a custom strip into r (image pixels): the frame's column and row, the
    strip's row count and its spec. */
using FrameDrawer = void (*) (juce::Graphics& g, juce::Rectangle<float> r, int column, int row, const StripSpec& spec,
                              const Palette& palette, const Fonts& fonts);

struct StripSpec
{
    const char* fileName;
    StripKind kind;
    int columns, rows;
    int width, height; // one frame on screen (image pixels are scale times as many)
    const char* label;
    FrameDrawer drawFrame = nullptr; // StripKind::custom only
};

juce::Image drawStrip (const StripSpec& spec, const Palette& palette, const Fonts& fonts);
juce::Image drawMakerLogo (int width, int height, const Fonts& fonts);

// Pieces the products' backgrounds and custom strips are drawn from (unscaled coordinates
// where they take a Rectangle<int>; image pixels where they take floats).
/** A rectangle in screen pixels, in image pixels. */
inline juce::Rectangle<float> px (float x, float y, float w, float h)
{
    return juce::Rectangle<float> (x, y, w, h) * (float) scale;
}
/** What a frame of a 4- or 8-frame button strip shows. */
struct ButtonFrame
{
    int state; // 0 normal, 1 over, 2 down, 3 disabled
    bool on;   // the second four of eight frames
};
inline ButtonFrame buttonFrameOf (int frames, int row)
{
    return { row % 4, frames == 8 && row >= 4 };
}
juce::Font headingFont (const Fonts& fonts, float height);
juce::Font textFont (const Fonts& fonts, float height);
/** A raised, outlined section of the panel with an optional title in its top-left corner. */
void drawSection (juce::Graphics& g, const Palette& palette, const Fonts& fonts, juce::Rectangle<int> r, const char* title);
/** A caption centred over x, its top at y. */
void drawCaption (juce::Graphics& g, const Palette& palette, const Fonts& fonts, int centreX, int y, const char* text);
/** The dark menu-bar strip across the top, with the accent line under it. */
void drawMenuBarStrip (juce::Graphics& g, const Palette& palette, int width, int height);
void drawKnobFrame (juce::Graphics& g, juce::Rectangle<float> r, float proportion, bool highlight, const Palette& palette);
/** state: 0 normal, 1 over, 2 down, 3 disabled; on: the toggle is on. */
void drawButtonFrame (juce::Graphics& g, juce::Rectangle<float> r, int state, bool on, const char* label,
                      const Palette& palette, const Fonts& fonts);
} // namespace artgen
