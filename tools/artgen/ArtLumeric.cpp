/*
 * Describes the artwork of one product: a list of control strips and eight window backgrounds,
 * with drawing code for the icons, bars and pointers that need their own. makeLumericArt draws
 * nothing itself; it fills a ProductArt with sizes, labels and function pointers. Strips marked
 * custom point straight at a draw function here, while a background goes through
 * drawBackgroundSlot to drawView, which looks up its row in views and paints the panels it asks
 * for. Positions in the tables and panel functions are unscaled layout units, multiplied by scale
 * when drawn. The tables are constant, so a drawing depends only on its arguments and these
 * tables.
 */
#include "ArtProducts.h"

#include <cmath>

namespace artgen
{
namespace
{
using juce::Colour;
using juce::Graphics;
using juce::Rectangle;

constexpr float pi = juce::MathConstants<float>::pi;
const Colour well (0xFF121519);

//==============================================================================
// Custom strips.

/** Icon buttons (states 0 normal, 1 over, 2 down, 3 disabled; with 8 frames off then on):
    "undo" and "redo" a curved arrow, "copy" two sheets, "gear", "menu" three lines and
    "reset" a circular arrow. */
void drawIconButton (Graphics& g, Rectangle<float> r, int, int row, const StripSpec& spec, const Palette& pal,
                     const Fonts& fonts)
{
    // The frame count tells the strip types apart: undo and redo have 4 frames and no on half, the
    // other icon strips have 8. These strips have one column, so the row alone identifies the
    // frame.
    const auto [state, on] = buttonFrameOf (spec.columns * spec.rows, row);
    // The label is a keyword that selects the icon below, so an empty text is passed here to keep
    // it from being lettered on the button.
    drawButtonFrame (g, r, state, on, "", pal, fonts);
    Colour ink = on ? Colour (0xFF0E1114) : pal.text;
    // Applied after the ink is chosen, so a disabled icon fades to 40 percent of its alpha in both
    // the off and the on half.
    if (state == 3)
        ink = ink.withMultipliedAlpha (0.4f);
    g.setColour (ink);
    const auto c = r.getCentre();
    // The icon measures below are multiples of s, taken from the shorter side so that the shape is
    // never stretched. For a 26 by 26 frame s is 6.76 units, and the widest reach, a gear tooth at
    // 1.15 s, is about 7.8 from the centre, inside the 13 available.
    const float s = std::min (r.getWidth(), r.getHeight()) * 0.26f;
    const float stroke = 1.7f * scale;
    const juce::PathStrokeType pen (stroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    // A label that matches none of the branches leaves a plain button frame without an icon.
    const juce::String icon (spec.label);
    if (icon == "undo" || icon == "redo")
    {
        // One shape serves both arrows: dir mirrors it left to right by changing the sign of the
        // angles and of the tip's offset.
        const float dir = icon == "undo" ? 1.0f : -1.0f;
        juce::Path arc;
        // JUCE measures arc angles clockwise from the top. For undo the arc runs from -0.5 pi, the
        // left end, over the top to 0.7 pi at the lower right; redo runs the mirrored way.
        arc.addCentredArc (c.x, c.y + s * 0.25f, s, s * 0.85f, 0.0f, -dir * 0.5f * pi, dir * 0.7f * pi, true);
        g.strokePath (arc, pen);
        // This is the point where the arc starts, at -0.5 pi or +0.5 pi, so the head stays
        // attached only while the centre, radius and start angle here and in the arc agree.
        const float tipX = c.x - dir * s, tipY = c.y + s * 0.25f;
        juce::Path head;
        head.addTriangle (tipX - s * 0.45f, tipY - s * 0.1f, tipX + s * 0.45f, tipY - s * 0.1f, tipX, tipY + s * 0.55f);
        g.fillPath (head);
    }
    else if (icon == "copy")
    {
        // The outlined back sheet spans -0.95 s to 0.35 s on both axes and the solid front one
        // -0.35 s to 0.95 s, which centres the pair. The front sheet comes second so that it hides
        // the outline where they overlap.
        g.drawRoundedRectangle (c.x - s * 0.95f, c.y - s * 0.95f, s * 1.3f, s * 1.3f, 1.5f * scale, stroke);
        g.fillRoundedRectangle (c.x - s * 0.35f, c.y - s * 0.35f, s * 1.3f, s * 1.3f, 1.5f * scale);
    }
    else if (icon == "gear")
    {
        // Built around the origin because the rotation turns about it; the finished gear is moved
        // to the frame's centre when filled. Teeth reach inwards to 0.65 s, under the body's
        // radius of 0.8 s, so no gap shows between them.
        juce::Path gear, tooth;
        tooth.addRectangle (-s * 0.2f, -s * 1.15f, s * 0.4f, s * 0.5f);
        for (int k = 0; k < 8; ++k)
            gear.addPath (tooth, juce::AffineTransform::rotation ((float) k * pi / 4.0f));
        gear.addEllipse (-s * 0.8f, -s * 0.8f, s * 1.6f, s * 1.6f);
        g.fillPath (gear, juce::AffineTransform::translation (c.x, c.y));
        // The hole is painted over the gear, not cut out of it, so it needs a colour of its own.
        // That colour depends on the on flag alone, not on the state.
        g.setColour (on ? pal.accent.darker (0.15f) : pal.panelLight);
        g.fillEllipse (c.x - s * 0.32f, c.y - s * 0.32f, s * 0.64f, s * 0.64f);
    }
    else if (icon == "menu")
    {
        // The bars sit 0.6 s apart around the centre; taking off half a stroke centres each bar on
        // its line.
        for (int k = -1; k <= 1; ++k)
            g.fillRoundedRectangle (c.x - s, c.y + (float) k * s * 0.6f - stroke * 0.5f, 2.0f * s, stroke,
                                    stroke * 0.5f);
    }
    else if (icon == "reset")
    {
        juce::Path arc;
        // Sweeps 270 degrees clockwise, from 63 to 333, leaving a quarter open around the top for
        // the arrow head.
        arc.addCentredArc (c.x, c.y, s, s, 0.0f, 0.35f * pi, 1.85f * pi, true);
        g.strokePath (arc, pen);
        const float a = 0.35f * pi;
        // Converts the arc's start angle to a point: with angles clockwise from the top and y
        // growing downwards, x takes the sine and y the negative cosine. At 63 degrees that is
        // about 0.89 s right of and 0.45 s above the centre.
        const float tx = c.x + s * std::sin (a), ty = c.y - s * std::cos (a);
        juce::Path head;
        head.addTriangle (tx - s * 0.5f, ty - s * 0.45f, tx + s * 0.45f, ty - s * 0.05f, tx - s * 0.2f, ty + s * 0.55f);
        g.fillPath (head);
    }
}

/** The limiter's attenuation bar: lit from the top (0 dB) down, amber into the accent. */
void drawAttenBar (Graphics& g, Rectangle<float> r, int, int, const StripSpec&, const Palette& pal, const Fonts&)
{
    g.setColour (pal.groove);
    g.fillRect (r);
    // Both ends share the same x, so the colour changes only with height.
    juce::ColourGradient fill (Colour (0xFFF2D04B), r.getX(), r.getY(), pal.accent, r.getX(), r.getBottom(), false);
    g.setGradientFill (fill);
    g.fillRect (r);
    g.setColour (pal.groove);
    // Cuts the bar into segments: 2 units lit, 1 dark, repeated every 3. In the 238 high strip the
    // dark lines start at 2, 5, 8 and so on to 236.
    for (float y = r.getY() + 2.0f * scale; y < r.getBottom(); y += 3.0f * scale)
        g.fillRect (r.getX(), y, r.getWidth(), 1.0f * scale);
}

/** A Threshold or Ceiling pointer: a triangle whose tip (2 pixels above the frame's middle, the
    bar's level for the pointer's value) points at the meters; "left" points left. */
void drawPointer (Graphics& g, Rectangle<float> r, int, int, const StripSpec& spec, const Palette& pal, const Fonts&)
{
    // Any label other than "left" gives a pointer to the right.
    const bool left = juce::String (spec.label) == "left";
    // Integer division on the unscaled height: 18 gives 9 - 2 = 7 units below the top. With h at 6
    // the triangle covers 1 to 13, so it stays inside the frame.
    const float tipY = r.getY() + (float) (spec.height / 2 - 2) * scale;
    const float h = 6.0f * scale;
    const float tipX = left ? r.getX() + 1.0f * scale : r.getRight() - 1.0f * scale;
    const float baseX = left ? r.getRight() - 1.0f * scale : r.getX() + 1.0f * scale;
    juce::Path p;
    p.addTriangle (tipX, tipY, baseX, tipY - h, baseX, tipY + h);
    g.setColour (pal.accent);
    g.fillPath (p);
    g.setColour (pal.accent.brighter (0.5f));
    g.strokePath (p, juce::PathStrokeType (0.8f * scale));
}

//==============================================================================
// Backgrounds: the panels of each view combination, drawn where the window places them.

constexpr int limiterW = 380, loudnessW = 212, ditherW = 398, panelH = 528;

// Layout of one background in unscaled units. An empty infoBar means that no bar is drawn.
struct ViewArt
{
    bool loudness, dither, info;
    int width, height;
    int menuRows; // 1: 50 high, 2: 100 high
    Rectangle<int> presetBox, infoBar;
};

/** The window's views by background slot (the window's own table gives the same sizes). */
const ViewArt views[8] = {
    { true, true, false, 1000, 590, 1, { 543, 14, 183, 25 }, {} },
    { false, false, false, 394, 640, 2, { 128, 64, 132, 25 }, {} },
    { true, false, false, 604, 640, 2, { 128, 64, 343, 25 }, {} },
    { false, true, false, 790, 590, 1, { 463, 14, 132, 25 }, {} },
    { true, true, true, 1000, 642, 1, { 543, 14, 183, 25 }, { 15, 580, 970, 48 } },
    { false, false, true, 394, 692, 2, { 128, 64, 132, 25 }, { 15, 630, 364, 48 } },
    { true, false, true, 604, 692, 2, { 128, 64, 343, 25 }, { 15, 630, 575, 48 } },
    { false, true, true, 790, 692, 1, { 463, 14, 132, 25 }, { 15, 630, 768, 48 } },
};

// Draws a dark rounded box for a value or text. The outline follows the fill, which would
// otherwise cover its inner half.
void fillWell (Graphics& g, const Palette& pal, int x, int y, int w, int h)
{
    g.setColour (well);
    g.fillRoundedRectangle (px ((float) x, (float) y, (float) w, (float) h), 2.0f * scale);
    g.setColour (pal.outline.withAlpha (0.6f));
    g.drawRoundedRectangle (px ((float) x, (float) y, (float) w, (float) h), 2.0f * scale, 0.8f * scale);
}

/** A small caption in a rectangle (unscaled). */
void caption (Graphics& g, const Palette& pal, const Fonts& fonts, int x, int y, int w, int h, const char* text,
              float size = 13.0f, bool dim = false)
{
    g.setColour (dim ? pal.textDim : pal.text);
    g.setFont (headingFont (fonts, size * scale));
    g.drawText (text, x * scale, y * scale, w * scale, h * scale, juce::Justification::centred, false);
}

// Draws the recess for a meter whose top left corner is at x, y. The box starts one unit outside
// and measures 16 by 240, leaving exactly the 14 by 238 of the meter strips inside its border;
// change those sizes together.
void meterWell (Graphics& g, const Palette& pal, int x, int y)
{
    g.setColour (pal.groove);
    g.fillRect (px ((float) x - 1, (float) y - 1, 16.0f, 240.0f));
    g.setColour (pal.outline.withAlpha (0.5f));
    g.drawRect (px ((float) x - 1, (float) y - 1, 16.0f, 240.0f), 0.8f * scale);
}

// Draws the fixed parts of the limiter panel, with ox and oy as its top left corner. Moving parts
// such as meter levels, knobs and pointers have strips of their own, so only their wells and
// captions belong here.
void drawLimiterPanel (Graphics& g, const Palette& pal, const Fonts& fonts, int ox, int oy)
{
    drawSection (g, pal, fonts, { ox + 8, oy + 4, limiterW - 12, panelH - 8 }, nullptr);
    // Readout wells and their captions.
    caption (g, pal, fonts, ox + 39, oy + 57, 80, 16, "INPUT");
    caption (g, pal, fonts, ox + 156, oy + 57, 80, 16, "OUTPUT");
    caption (g, pal, fonts, ox + 288, oy + 57, 60, 16, "ATTEN");
    for (int x : { 39, 87, 156, 205, 302 })
        fillWell (g, pal, ox + x, oy + 75, 32, 20);
    // Entries pair by position with the readouts above: the readout at 39, 32 wide, and the meter
    // at 48, 14 wide, are both centred on 55. Move the two lists together.
    for (int x : { 48, 96, 165, 213, 309 })
        meterWell (g, pal, ox + x, oy + 98);
    // Threshold and ceiling boxes.
    fillWell (g, pal, ox + 48, oy + 340, 64, 24);
    fillWell (g, pal, ox + 164, oy + 340, 64, 24);
    // Each caption is centred on its box: THRESHOLD spans 40 to 120 and its box 48 to 112, both
    // around 80.
    caption (g, pal, fonts, ox + 40, oy + 366, 80, 14, "THRESHOLD", 12.0f, true);
    caption (g, pal, fonts, ox + 156, oy + 366, 80, 14, "CEILING", 12.0f, true);
    caption (g, pal, fonts, ox + 286, oy + 377, 60, 14, "RANGE", 12.0f, true);
    // Knobs with their value boxes.
    fillWell (g, pal, ox + 28, oy + 431, 68, 22);
    fillWell (g, pal, ox + 239, oy + 431, 68, 22);
    caption (g, pal, fonts, ox + 22, oy + 412, 80, 16, "INPUT GAIN");
    caption (g, pal, fonts, ox + 233, oy + 412, 80, 16, "RELEASE");
    caption (g, pal, fonts, ox + 27, oy + 462, 132, 14, "OVERSAMPLING", 12.0f, true);
}

// Draws the loudness panel's three meters, the wide well under them and two rows of paired wells,
// relative to ox and oy.
void drawLoudnessPanel (Graphics& g, const Palette& pal, const Fonts& fonts, int ox, int oy)
{
    drawSection (g, pal, fonts, { ox + 4, oy + 4, loudnessW - 8, panelH - 8 }, nullptr);
    const char* const names[] = { "INT", "SHORT", "MOM" };
    const int bars[] = { 51, 99, 147 };
    for (int i = 0; i < 3; ++i)
    {
        // Offsets hang on the meter's x: for 51 the caption spans 28 to 88, centred on 58 like the
        // 14 wide meter.
        caption (g, pal, fonts, ox + bars[i] - 23, oy + 58, 60, 16, names[i]);
        fillWell (g, pal, ox + bars[i] - 6, oy + 76, 32, 20);
        meterWell (g, pal, ox + bars[i], oy + 98);
    }
    fillWell (g, pal, ox + 44, oy + 350, 124, 24);
    for (int y : { 431, 478 })
    {
        fillWell (g, pal, ox + 26, oy + y, 81, 24);
        fillWell (g, pal, ox + 109, oy + y, 80, 24);
    }
    // Both headings are one centred string, and the run of spaces spreads them under the two
    // wells, so a change of wording or font size shifts both. The width of 163 equals the pair of
    // wells, from 26 to 189.
    caption (g, pal, fonts, ox + 26, oy + 457, 163, 14, "TARGET       INTEGRATED LUFS", 12.0f, true);
    caption (g, pal, fonts, ox + 26, oy + 504, 163, 14, "TARGET       TRUE PEAK dBTP", 12.0f, true);
}

// Draws the dither panel relative to ox and oy. Its section keeps 8 units free on the right, as
// the limiter's does on the left, because these sides can face the window's edge.
void drawDitherPanel (Graphics& g, const Palette& pal, const Fonts& fonts, int ox, int oy)
{
    drawSection (g, pal, fonts, { ox + 4, oy + 4, ditherW - 12, panelH - 8 }, nullptr);
    caption (g, pal, fonts, ox + 14, oy + 56, 370, 16, "NOISE SHAPE RESPONSE");
    // The plot area inside the view (14, 76), at (30, 20) of the view.
    fillWell (g, pal, ox + 44, oy + 96, 320, 320);
    caption (g, pal, fonts, ox + 16, oy + 460, 125, 14, "BITS", 12.0f, true);
    caption (g, pal, fonts, ox + 262, oy + 460, 125, 14, "NOISE SHAPE", 12.0f, true);
    fillWell (g, pal, ox + 16, oy + 477, 105, 26);
    fillWell (g, pal, ox + 262, oy + 477, 105, 26);
}

// Paints one background from back to front: base colour, menu strip, preset well, panels, then the
// info bar. The preset well lies within the menu strip, so it has to follow it.
void drawView (Graphics& g, const Palette& pal, const Fonts& fonts, const ViewArt& v)
{
    g.fillAll (pal.panel);
    const int menuH = v.menuRows == 1 ? 50 : 100;
    drawMenuBarStrip (g, pal, v.width, menuH);
    fillWell (g, pal, v.presetBox.getX(), v.presetBox.getY(), v.presetBox.getWidth(), v.presetBox.getHeight());
    // Chosen from dither, while the menu height comes from menuRows. In the table each view with
    // dither has one menu row and the others two, so both values agree; a new row must keep that
    // pairing or the panels will overlap the strip or leave a gap.
    const int top = v.dither ? 50 : 100;
    drawLimiterPanel (g, pal, fonts, 0, top);
    if (v.loudness)
        drawLoudnessPanel (g, pal, fonts, 380, top);
    // Without loudness the panel takes its place at 380, the limiter's width. With it, the
    // loudness section ends at 380 + 4 + 204 = 588 and this one starts at 589 + 4 = 593. These
    // literals do not follow the width constants.
    if (v.dither)
        drawDitherPanel (g, pal, fonts, v.loudness ? 589 : 380, top);
    // The rectangle decides this, not the info flag. In slot 4 the panels end at 50 + 528 = 578
    // and the bar starts at 580.
    if (! v.infoBar.isEmpty())
    {
        g.setColour (Colour (0xFF16191D));
        g.fillRect (px ((float) v.infoBar.getX(), (float) v.infoBar.getY(), (float) v.infoBar.getWidth(),
                        (float) v.infoBar.getHeight()));
    }
}

// The draw signature has no room for an index, so the slot is a template argument and each
// background gets its own function. Valid slots are 0 to 7, the bounds of views.
template <int slot>
void drawBackgroundSlot (Graphics& g, const ProductArt& art, const Fonts& fonts)
{
    drawView (g, art.palette, fonts, views[slot]);
}

// Matched to views by index, so reordering one table without the other would save a view under the
// wrong name.
const char* const backgroundNames[8] = {
    "background_full.png",
    "background_limiter.png",
    "background_limiter_loudness.png",
    "background_limiter_dither.png",
    "background_full_tips_on.png",
    "background_limiter_tips_on.png",
    "background_limiter_loudness_tips_on.png",
    "background_limiter_dither_tips_on.png",
};

// Takes name, size and draw function from the same slot, so that the image's dimensions fit what
// is painted into it.
template <int slot>
ImageSpec backgroundSpec()
{
    return { backgroundNames[slot], views[slot].width, views[slot].height, &drawBackgroundSlot<slot> };
}
} // namespace

// Assembles the complete description and returns it by value. Only the accent colour is set here;
// the rest of the palette stays as ProductArt initialises it.
ProductArt makeLumericArt()
{
    ProductArt art;
    art.productName = "Lumeric 7";
    art.palette.accent = Colour (0xFFE0603A);
    // For custom entries the text is a keyword read by the draw function at the end of the row,
    // not a caption. Rows using drawIconButton need 4 or 8 frames to match its state order.
    art.strips = {
        { "arrow_left.png", StripKind::arrow, 1, 4, 18, 26, "<" },
        { "arrow_right.png", StripKind::arrow, 1, 4, 18, 26, ">" },
        { "a_b_button.png", StripKind::button, 1, 8, 33, 26, "A/B" },
        { "copy_bank_button.png", StripKind::custom, 1, 8, 26, 26, "copy", drawIconButton },
        { "logo.png", StripKind::makerLogo, 1, 1, 150, 44, "" },
        { "Lumeric_7.png", StripKind::logo, 1, 4, 107, 34, "LUMERIC 7" },
        { "power_button.png", StripKind::button, 1, 8, 26, 26, "power" },
        { "undo_button.png", StripKind::custom, 1, 4, 26, 26, "undo", drawIconButton },
        { "redo_button.png", StripKind::custom, 1, 4, 26, 26, "redo", drawIconButton },
        { "setting_button.png", StripKind::custom, 1, 8, 26, 26, "gear", drawIconButton },
        { "drop_down_button.png", StripKind::arrow, 1, 4, 20, 26, "v" },
        { "knob_2col.png", StripKind::knob, 2, 128, 55, 55, "" },
        { "in_out_meter.png", StripKind::meterBar, 1, 1, 14, 238, "" },
        { "atten_meter.png", StripKind::custom, 1, 1, 14, 238, "", drawAttenBar },
        { "off_button.png", StripKind::button, 1, 8, 30, 24, "OFF" },
        { "2x_button.png", StripKind::button, 1, 8, 30, 24, "2X" },
        { "4x_button.png", StripKind::button, 1, 8, 30, 24, "4X" },
        { "8x_button.png", StripKind::button, 1, 8, 30, 24, "8X" },
        { "auto_button.png", StripKind::button, 1, 8, 81, 24, "AUTO" },
        { "dither_button.png", StripKind::button, 1, 8, 67, 26, "DITHER" },
        { "limiter_button.png", StripKind::button, 1, 8, 65, 24, "LIMITER" },
        { "loudness_button.png", StripKind::button, 1, 8, 67, 26, "LOUDNESS" },
        { "match_button.png", StripKind::button, 1, 8, 162, 26, "MATCH" },
        { "mute_dither_button.png", StripKind::button, 1, 8, 106, 26, "MUTE DITHER" },
        { "reset_button.png", StripKind::custom, 1, 8, 26, 26, "reset", drawIconButton },
        { "sync_button.png", StripKind::button, 1, 8, 67, 26, "SYNC" },
        { "true_peak_button.png", StripKind::button, 1, 8, 65, 24, "TRUE PEAK" },
        { "view_button.png", StripKind::button, 1, 8, 54, 24, "VIEW" },
        { "menu_button.png", StripKind::custom, 1, 8, 26, 26, "menu", drawIconButton },
        { "slider_control_left.png", StripKind::custom, 1, 1, 15, 18, "left", drawPointer },
        { "slider_control_right.png", StripKind::custom, 1, 1, 15, 18, "right", drawPointer },
    };
    // Slots must be compile-time constants, so the calls are written out instead of looped.
    art.images = { backgroundSpec<0>(), backgroundSpec<1>(), backgroundSpec<2>(), backgroundSpec<3>(),
                   backgroundSpec<4>(), backgroundSpec<5>(), backgroundSpec<6>(), backgroundSpec<7>() };
    return art;
}
} // namespace artgen
