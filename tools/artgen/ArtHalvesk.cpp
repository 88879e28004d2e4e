/*
 * Paints the artwork of one product and describes it as data: makeHalveskArt fills a ProductArt
 * with file names, sizes and function pointers, and the generator's main loop creates the images
 * and has these functions draw into them. Strip functions paint a single frame, picked by row and,
 * for knobs, column; image and background functions paint a whole picture. They keep no state
 * between calls and take colours and fonts from their arguments. Strip frames are drawn relative
 * to the rectangle passed in, while backgrounds and meters use editor units and multiply by scale
 * themselves.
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
// Editor units before scaling. Both full-size backgrounds use this size, so their layouts share
// one coordinate system.
constexpr int editorWidth = 1000, editorHeight = 621;

// Dark ink goes on a lit button and the palette's text colour on an unlit one. State 3 keeps 40
// percent of the opacity, so a faded icon still shows whether the button is on.
Colour inkFor (bool on, int state, const Palette& pal)
{
    Colour ink = on ? Colour (0xFF0E1114) : pal.text;
    return state == 3 ? ink.withMultipliedAlpha (0.4f) : ink;
}

/** A button frame with an icon drawn by `icon` in the body's square. */
template <typename Icon>
void iconButton (Graphics& g, Rectangle<float> r, int row, const StripSpec& spec, const Palette& pal,
                 const Fonts& fonts, Icon icon)
{
    const auto [state, on] = buttonFrameOf (spec.rows, row);
    // The label is empty because the icon takes its place; the frame has to be painted first or it
    // would cover the icon.
    drawButtonFrame (g, r, state, on, "", pal, fonts);
    // The icon square is 62 percent of the shorter side, so a 26 by 26 button gets one of about
    // 16.1 units. Icons can size everything from the width alone because the square has equal
    // sides.
    const float side = std::min (r.getWidth(), r.getHeight()) * 0.62f;
    // Set before the callback runs, so an icon need not know about states; it draws in the current
    // colour unless it sets another.
    g.setColour (inkFor (on, state, pal));
    icon (g, Rectangle<float> (side, side).withCentre (r.getCentre()));
}

void drawClock (Graphics& g, Rectangle<float> r, int, int row, const StripSpec& spec, const Palette& pal,
                const Fonts& f)
{
    iconButton (g, r, row, spec, pal, f,
                [] (Graphics& gg, Rectangle<float> b)
                {
                    const float t = b.getWidth() * 0.1f;
                    // A JUCE outline is centred on its edge, so shrinking by half the thickness
                    // keeps the ring inside the square.
                    gg.drawEllipse (b.reduced (t * 0.5f), t);
                    const auto c = b.getCentre();
                    // The upright hand is 0.28 of the width (0.5 - 0.22) and the level one 0.24,
                    // which sets the clock to three.
                    gg.drawLine (c.x, c.y, c.x, b.getY() + b.getHeight() * 0.22f, t);
                    gg.drawLine (c.x, c.y, c.x + b.getWidth() * 0.24f, c.y, t);
                });
}

/** A note glyph: 1 whole, 2 half, 3 quarter, 4 eighth, 5 sixteenth. */
void noteGlyph (Graphics& g, Rectangle<float> b, int value)
{
    const float w = b.getWidth();
    const float headW = w * 0.42f, headH = w * 0.3f;
    // A whole note has no stem and is centred; the others sit to the left to leave room for the
    // stem and flags.
    const float hx = value == 1 ? b.getCentreX() - headW / 2.0f : b.getX() + w * 0.12f;
    const Rectangle<float> head (hx, b.getBottom() - headH, headW, headH);
    juce::Path p;
    p.addEllipse (head);
    // The angle is in radians, about 20 degrees anticlockwise as y grows downwards. Turning about
    // the head's own centre keeps it in place, so the stem can still be worked out from the
    // untilted rectangle.
    p.applyTransform (juce::AffineTransform::rotation (-0.35f, head.getCentreX(), head.getCentreY()));
    // Whole and half notes are hollow, shorter ones solid.
    if (value <= 2)
        g.strokePath (p, juce::PathStrokeType (w * 0.09f));
    else
        g.fillPath (p);
    if (value == 1)
        return;
    // The stem is moved slightly into the head, because the tilted ellipse no longer touches the
    // right edge of its rectangle at mid height.
    const float stemX = head.getRight() - w * 0.04f, stemTop = b.getY();
    g.drawLine (stemX, head.getCentreY(), stemX, stemTop, w * 0.08f);
    // Value 4 gives one flag and 5 gives two. Values 2 and 3 give -1 and 0, so the loop does not
    // run and the stem stays bare.
    for (int k = 0; k < value - 3; ++k)
    {
        const float y = stemTop + (float) k * w * 0.2f;
        juce::Path flag;
        flag.startNewSubPath (stemX, y);
        flag.quadraticTo (stemX + w * 0.36f, y + w * 0.12f, stemX + w * 0.26f, y + w * 0.36f);
        g.strokePath (flag, juce::PathStrokeType (w * 0.08f));
    }
}

template <int value>
void drawNote (Graphics& g, Rectangle<float> r, int, int row, const StripSpec& spec, const Palette& pal, const Fonts& f)
{
    // Being a template parameter, value needs no capture, and each instance is a plain function
    // whose address fits the strip table.
    iconButton (g, r, row, spec, pal, f, [] (Graphics& gg, Rectangle<float> b) { noteGlyph (gg, b, value); });
}

/** Band handles and the character dot: normal, over, selected. */
template <juce::uint32 colour>
void drawDot (Graphics& g, Rectangle<float> r, int, int row, const StripSpec&, const Palette& pal, const Fonts&)
{
    const Colour c (colour);
    // In a 14 unit frame the dot is about 10.1 wide and the halo below about 13.4, so the halo
    // shows as a ring around it.
    const auto dot = r.reduced (r.getWidth() * 0.14f);
    // Painted before the dot, which covers its middle. Both the over and the selected row get it;
    // they differ in that over brightens the dot and selected gets a light outline.
    if (row >= 1)
    {
        g.setColour (c.withAlpha (0.35f));
        g.fillEllipse (r.reduced (r.getWidth() * 0.02f));
    }
    g.setColour (row == 1 ? c.brighter (0.3f) : c);
    g.fillEllipse (dot);
    g.setColour (row == 2 ? pal.text : Colour (0xFF0E1114));
    g.drawEllipse (dot, r.getWidth() * 0.08f);
}

void drawCopy (Graphics& g, Rectangle<float> r, int, int row, const StripSpec& spec, const Palette& pal, const Fonts& f)
{
    iconButton (g, r, row, spec, pal, f,
                [] (Graphics& gg, Rectangle<float> b)
                {
                    // Two squares of 0.62 of the width in opposite corners overlap by 0.24 (0.62 +
                    // 0.62 - 1). The solid one comes last and covers the outlined one's corner.
                    const float t = b.getWidth() * 0.09f, s = b.getWidth() * 0.62f;
                    gg.drawRoundedRectangle ({ b.getX(), b.getY(), s, s }, t, t);
                    gg.fillRoundedRectangle ({ b.getRight() - s, b.getBottom() - s, s, s }, t);
                });
}

void drawLock (Graphics& g, Rectangle<float> r, int, int row, const StripSpec& spec, const Palette& pal, const Fonts& f)
{
    // A lambda cannot capture a structured binding in C++17.
    const bool on = buttonFrameOf (spec.rows, row).on;
    iconButton (g, r, row, spec, pal, f,
                [on] (Graphics& gg, Rectangle<float> b)
                {
                    const float w = b.getWidth(), t = w * 0.1f;
                    const Rectangle<float> body (b.getX() + w * 0.12f, b.getY() + w * 0.45f, w * 0.76f, w * 0.55f);
                    gg.fillRoundedRectangle (body, t);
                    juce::Path shackle;
                    const float left = body.getX() + w * 0.14f, right = body.getRight() - w * 0.14f;
                    // Open (raised on one side) when unlocked.
                    const float rightEnd = on ? body.getY() : body.getY() - w * 0.16f;
                    shackle.startNewSubPath (left, body.getY());
                    shackle.lineTo (left, b.getY() + w * 0.22f);
                    // The control point lies above the square, but the curve only goes halfway to
                    // it: its top is at 0.07 of the width (midway between 0.22 and -0.08), which
                    // leaves room for half the stroke, 0.05.
                    shackle.quadraticTo ((left + right) / 2.0f, b.getY() - w * 0.08f, right, b.getY() + w * 0.22f);
                    // When unlocked this leg ends at 0.29 of the width (0.45 - 0.16), just below
                    // the bow's end at 0.22, so a short stub hangs clear of the body.
                    shackle.lineTo (right, rightEnd);
                    gg.strokePath (shackle, juce::PathStrokeType (t));
                });
}

/** Undo (left) and redo (right): a curved arrow. */
template <bool redo>
void drawTurn (Graphics& g, Rectangle<float> r, int, int row, const StripSpec& spec, const Palette& pal, const Fonts& f)
{
    iconButton (g, r, row, spec, pal, f,
                [] (Graphics& gg, Rectangle<float> b)
                {
                    const float w = b.getWidth(), t = w * 0.1f;
                    // The arrowhead's upper corner is half the width above this centre (0.3 +
                    // 0.2). Without the shift down it would touch the top of the square.
                    const auto c = b.getCentre().translated (0.0f, w * 0.08f);
                    juce::Path arc;
                    arc.addCentredArc (c.x, c.y, w * 0.34f, w * 0.3f, 0.0f, -0.5f * pi, 0.6f * pi, true);
                    juce::Path head;
                    const float hx = c.x, hy = c.y - w * 0.3f;
                    head.addTriangle (hx + w * 0.2f, hy, hx - w * 0.08f, hy - w * 0.2f, hx - w * 0.08f, hy + w * 0.2f);
                    // Undo is the redo shape mirrored about the vertical line through the centre,
                    // so the two icons stay symmetrical: the tip at 0.2 of the width to the right
                    // lands 0.2 to the left. Arc and head must be flipped together.
                    if (! redo)
                    {
                        const auto flip = juce::AffineTransform::scale (-1.0f, 1.0f, c.x, c.y);
                        arc.applyTransform (flip);
                        head.applyTransform (flip);
                    }
                    gg.strokePath (arc, juce::PathStrokeType (t));
                    gg.fillPath (head);
                });
}

void drawGear (Graphics& g, Rectangle<float> r, int, int row, const StripSpec& spec, const Palette& pal, const Fonts& f)
{
    iconButton (g, r, row, spec, pal, f,
                [] (Graphics& gg, Rectangle<float> b)
                {
                    const auto c = b.getCentre();
                    const float outer = b.getWidth() * 0.5f, inner = outer * 0.68f;
                    juce::Path gear;
                    for (int k = 0; k < 8; ++k)
                    {
                        const float a = (float) k * pi / 4.0f;
                        juce::Path tooth;
                        // Each tooth is built upright around the origin, reaching from the outer
                        // radius in to 0.6 of it. The disc added later has 0.68 of that radius, so
                        // tooth and disc overlap and no gap appears.
                        tooth.addRectangle (-outer * 0.16f, -outer, outer * 0.32f, outer * 0.4f);
                        // Rotation has to come before the move to the centre; the other way round
                        // the tooth would swing about the image origin.
                        tooth.applyTransform (juce::AffineTransform::rotation (a).translated (c.x, c.y));
                        gear.addPath (tooth);
                    }
                    gear.addEllipse (c.x - inner, c.y - inner, 2.0f * inner, 2.0f * inner);
                    gg.fillPath (gear);
                    // The hole is painted over the gear, not cut out of it, and its colour is
                    // fixed: it does not follow the on state or the fading of the ink.
                    gg.setColour (Colour (0xFF2A3138));
                    const float hole = inner * 0.42f;
                    gg.fillEllipse (c.x - hole, c.y - hole, 2.0f * hole, 2.0f * hole);
                });
}

/** The threshold slider's thumb: a pointer towards the meter on its right. */
void drawThumb (Graphics& g, Rectangle<float> r, int, int, const StripSpec&, const Palette& pal, const Fonts&)
{
    juce::Path p;
    // The margin makes room for the outline, half of whose thickness falls outside the triangle.
    const auto b = r.reduced (r.getHeight() * 0.1f);
    p.addTriangle (b.getX(), b.getY(), b.getX(), b.getBottom(), b.getRight(), b.getCentreY());
    g.setColour (pal.text);
    g.fillPath (p);
    g.setColour (Colour (0xFF0E1114));
    g.strokePath (p, juce::PathStrokeType (r.getHeight() * 0.08f));
}

/** A small on/off switch: a lamp in the accent colour when on. */
void drawSwitch (Graphics& g, Rectangle<float> r, int, int row, const StripSpec& spec, const Palette& pal, const Fonts&)
{
    const auto [state, on] = buttonFrameOf (spec.rows, row);
    const auto body = r.reduced (r.getWidth() * 0.08f);
    // On or off picks the base colour and the state then shades it. The outline further down
    // depends on the on flag alone, so state 3 fades the fill but not the border.
    Colour fill = on ? pal.accent : pal.groove;
    if (state == 1)
        fill = fill.brighter (0.2f);
    if (state == 2)
        fill = fill.darker (0.2f);
    if (state == 3)
        fill = fill.withMultipliedAlpha (0.45f);
    g.setColour (fill);
    g.fillRoundedRectangle (body, r.getWidth() * 0.18f);
    g.setColour (on ? pal.accent.brighter (0.4f) : pal.outline);
    g.drawRoundedRectangle (body, r.getWidth() * 0.18f, r.getWidth() * 0.08f);
}

/** Bipolar knob: the value arc grows from the top centre to either side. */
void drawBipolarKnob (Graphics& g, Rectangle<float> r, int column, int row, const StripSpec& spec, const Palette& pal,
                      const Fonts&)
{
    // Dividing by rows rather than rows - 1 puts the centre exactly on a frame: row 64 of 128
    // gives 0.5 and an angle of 0. The price is that the last row, 127, stops at about 132.9
    // degrees instead of 135.
    const float p = (float) row / (float) spec.rows;
    // Passing 0 asks for the frame without a value arc; this function draws its own arc and
    // pointer on top.
    drawKnobFrame (g, r, 0.0f, column == 1, pal);
    const float d = std::min (r.getWidth(), r.getHeight());
    const auto c = r.getCentre();
    const float radius = d * 0.42f, thickness = d * 0.07f;
    const float start = -0.75f * pi, end = 0.75f * pi;
    const float angle = start + p * (end - start);
    // Skips the arc at the centre, where its rounded ends would leave a blob. One row is about
    // 0.037 radians, so with 128 rows only row 64 falls under the limit.
    if (std::abs (angle) > 0.01f)
    {
        juce::Path arc;
        // Angles run clockwise from the top, and min and max keep the start below the end on
        // either side. Row 32 gives -67.5 degrees and an arc from there to 0; row 96 gives 0 to
        // 67.5.
        arc.addCentredArc (c.x, c.y, radius, radius, 0.0f, std::min (0.0f, angle), std::max (0.0f, angle), true);
        g.setColour (column == 1 ? pal.accent.brighter (0.35f) : pal.accent);
        g.strokePath (arc,
                      juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    // The pointer of drawKnobFrame stands at the start: draw it at the value instead.
    const float bodyRadius = d * 0.31f;
    g.setColour (column == 1 ? pal.panelLight.brighter (0.15f) : pal.panelLight);
    // Repainting the body hides the pointer at the start position. The radius of 0.31 stays inside
    // the arc's inner edge at 0.385 (0.42 less half of 0.07), so the arc is left intact.
    g.fillEllipse (c.x - bodyRadius, c.y - bodyRadius, 2.0f * bodyRadius, 2.0f * bodyRadius);
    g.setColour (pal.outline);
    g.drawEllipse (c.x - bodyRadius, c.y - bodyRadius, 2.0f * bodyRadius, 2.0f * bodyRadius, d * 0.02f);
    const float inner = bodyRadius * 0.25f, outer = bodyRadius * 0.9f;
    // Turns an angle measured from the top into a direction with y growing downwards: 0 gives (0,
    // -1), straight up.
    const float sx = std::sin (angle), sy = -std::cos (angle);
    g.setColour (pal.text);
    g.drawLine (c.x + sx * inner, c.y + sy * inner, c.x + sx * outer, c.y + sy * outer, d * 0.05f);
}

/** Zoom buttons: a plain plus or minus. */
template <bool plus>
void drawZoom (Graphics& g, Rectangle<float> r, int, int row, const StripSpec&, const Palette& pal, const Fonts&)
{
    // The row is the state itself, without an on half, so these strips have four rows.
    const int state = row;
    Colour ink = state == 1 ? pal.accent.brighter (0.3f) : (state == 2 ? pal.accent : pal.textDim);
    if (state == 3)
        ink = ink.withMultipliedAlpha (0.4f);
    // In state 0 the plate is fully transparent and just the sign shows; the other states get a
    // translucent plate.
    g.setColour (pal.panelLight.withAlpha (state == 0 ? 0.0f : 0.6f));
    g.fillRoundedRectangle (r.reduced (r.getWidth() * 0.06f), r.getWidth() * 0.15f);
    g.setColour (ink);
    const auto c = r.getCentre();
    const float a = r.getWidth() * 0.3f, t = r.getWidth() * 0.12f;
    g.fillRect (c.x - a, c.y - t / 2.0f, 2.0f * a, t);
    if (plus)
        g.fillRect (c.x - t / 2.0f, c.y - a, t, 2.0f * a);
}

//==============================================================================
// Meter images (screen size times the artwork scale).

struct Zone
{
    float to; // position up to which the zone's colour runs
    juce::uint32 colour;
};

// Paints the zones end to end, each starting where the one before ended. They must therefore be in
// ascending order and finish at 1, or part of the image stays unpainted. For the 245 high output
// meter, growing from the bottom, green covers 105 to 245, yellow 35 to 105 and red 0 to 35, in
// units before scaling.
void drawMeterImage (Graphics& g, Rectangle<float> r, const Zone* zones, int count, bool fromTop)
{
    const float h = r.getHeight();
    float from = 0.0f;
    for (int k = 0; k < count; ++k)
    {
        g.setColour (Colour (zones[k].colour));
        // The rectangle needs its upper edge, which is the zone's start when counting from the top
        // but its end when counting from the bottom.
        const float y0 = fromTop ? r.getY() + h * from : r.getBottom() - h * zones[k].to;
        g.fillRect (r.getX(), y0, r.getWidth(), h * (zones[k].to - from));
        from = zones[k].to;
    }
    g.setColour (Colour (0xFF13171B));
    // Cuts the bar into segments: one dark unit in every three, counted from the bottom whichever
    // way the zones run. At a height of 24 the lines start at 22, 19 and so on up to 1.
    for (float y = r.getBottom() - 2.0f * scale; y > r.getY(); y -= 3.0f * scale)
        g.fillRect (r.getX(), y, r.getWidth(), 1.0f * scale);
}

// The size given here has to agree with the image's entry in makeHalveskArt: a smaller one leaves
// part of the image transparent and a larger one is cropped.
Rectangle<float> imageRect (int w, int h)
{
    return { 0.0f, 0.0f, (float) (w * scale), (float) (h * scale) };
}

// The output scale: -6 dB at 4/7, 0 dB at 6/7.
const Zone outputZones[] = { { 4.0f / 7.0f, 0xFF5FD068 }, { 6.0f / 7.0f, 0xFFF2D04B }, { 1.0f, 0xFFF0584B } };
const Zone inputZones[] = { { 1.0f, 0xFF5FD068 } };
const Zone blueZones[] = { { 1.0f, 0xFF5FA8E8 } };
const Zone orangeZones[] = { { 1.0f, 0xFFF09A3E } };

void drawOutMeter (Graphics& g, const ProductArt&, const Fonts&)
{
    // The count must equal the number of entries in outputZones; drawMeterImage gets a bare
    // pointer and cannot check it.
    drawMeterImage (g, imageRect (14, 245), outputZones, 3, false);
}
void drawGreenMeter (Graphics& g, const ProductArt&, const Fonts&)
{
    drawMeterImage (g, imageRect (14, 129), inputZones, 1, false);
}
void drawBlueMeter (Graphics& g, const ProductArt&, const Fonts&)
{
    drawMeterImage (g, imageRect (14, 129), blueZones, 1, false);
}
void drawSmallBlueMeter (Graphics& g, const ProductArt&, const Fonts&)
{
    drawMeterImage (g, imageRect (8, 24), blueZones, 1, false);
}
void drawOrangeMeter (Graphics& g, const ProductArt&, const Fonts&)
{
    // With a single zone over the full height, both directions paint the same rectangle. The flag
    // would begin to matter if orangeZones got a second entry.
    drawMeterImage (g, imageRect (14, 129), orangeZones, 1, true);
}
void drawSmallOrangeMeter (Graphics& g, const ProductArt&, const Fonts&)
{
    drawMeterImage (g, imageRect (8, 24), orangeZones, 1, true);
}

//==============================================================================
// Backgrounds

/** A meter well: the unlit groove behind a bar. */
void meterWell (Graphics& g, const Palette& pal, Rectangle<int> bar)
{
    g.setColour (pal.groove);
    g.fillRect (bar.toFloat() * (float) scale);
    g.setColour (pal.outline);
    // The border is drawn inside the expanded rectangle, so it takes up just the extra unit and
    // leaves the bar area whole. A bar at (894, 197) of 14 by 169 gets a border rectangle at (893,
    // 196) of 16 by 171.
    g.drawRect (bar.expanded (1).toFloat() * (float) scale, 1.0f * scale);
}

/** The field behind a combo box or a value box. */
void field (Graphics& g, const Palette& pal, Rectangle<int> r)
{
    g.setColour (Colour (0xFF16191D));
    g.fillRoundedRectangle (r.toFloat() * (float) scale, 3.0f * scale);
    g.setColour (pal.outline);
    g.drawRoundedRectangle (r.toFloat() * (float) scale, 3.0f * scale, 1.0f * scale);
}

/** Value-box fields below each knob at (x, y) (the box is 64 x 24 left of it, 6 lower). */
void knobFields (Graphics& g, const Palette& pal, std::initializer_list<juce::Point<int>> knobs)
{
    for (auto k : knobs)
        field (g, pal, { k.x - 64, k.y + 6, 62, 24 });
}

void drawPanel (Graphics& g, const ProductArt& art)
{
    // Covers the entire image, so this has to be the first thing a background draws.
    g.fillAll (art.palette.panel);
    drawMenuBarStrip (g, art.palette, art.width, 50);
}

void drawNormalBackground (Graphics& g, const ProductArt& art, const Fonts& fonts)
{
    const Palette& pal = art.palette;
    // Panel, sections, then wells and fields: each layer is painted over the one before, so the
    // order matters.
    drawPanel (g, art);
    // Sections stand in rows ending at 186, 500 and 610, each next row starting 4 units lower. The
    // tall one on the right spans all three rows and also ends at 610, so a change of height in
    // one row affects the others.
    drawSection (g, pal, fonts, { 14, 54, 139, 132 }, nullptr);   // character
    drawSection (g, pal, fonts, { 156, 54, 703, 132 }, nullptr);  // time response
    drawSection (g, pal, fonts, { 14, 190, 262, 310 }, nullptr);  // damping
    drawSection (g, pal, fonts, { 280, 190, 579, 310 }, nullptr); // decay relief
    drawSection (g, pal, fonts, { 14, 504, 430, 106 }, nullptr);  // early reflections
    drawSection (g, pal, fonts, { 450, 504, 409, 106 }, nullptr); // late reverb
    drawSection (g, pal, fonts, { 866, 54, 122, 556 }, nullptr);  // envelope, ducker, output
    for (auto bar : { Rectangle<int> (894, 197, 14, 169), Rectangle<int> (942, 197, 14, 169),
                      Rectangle<int> (965, 58, 8, 24), Rectangle<int> (965, 96, 8, 24) })
        meterWell (g, pal, bar);
    field (g, pal, { 179, 513, 98, 26 });
    field (g, pal, { 603, 513, 98, 26 });
    knobFields (g, pal,
                { { 107, 567 },
                  { 242, 567 },
                  { 377, 567 },
                  { 531, 567 },
                  { 666, 567 },
                  { 801, 567 },
                  { 940, 396 },
                  { 940, 453 },
                  { 940, 510 },
                  { 940, 567 } });
}

void drawDetailedBackground (Graphics& g, const ProductArt& art, const Fonts& fonts)
{
    const Palette& pal = art.palette;
    drawPanel (g, art);
    // The two late sections repeat the two early ones 610 units further right, as do their fields
    // and knobs: 15 becomes 625, 145 becomes 755 and 90 becomes 700. Move both sides together to
    // keep them matched.
    drawSection (g, pal, fonts, { 15, 54, 238, 173 }, nullptr);   // early reflections
    drawSection (g, pal, fonts, { 15, 231, 238, 204 }, nullptr);  // early damping
    drawSection (g, pal, fonts, { 625, 54, 238, 173 }, nullptr);  // late reverb
    drawSection (g, pal, fonts, { 625, 231, 238, 204 }, nullptr); // late damping
    drawSection (g, pal, fonts, { 257, 54, 364, 381 }, nullptr);  // displays
    drawSection (g, pal, fonts, { 15, 439, 363, 171 }, nullptr);  // envelope
    drawSection (g, pal, fonts, { 382, 439, 360, 171 }, nullptr); // ducker
    drawSection (g, pal, fonts, { 746, 439, 117, 171 }, nullptr); // modulation
    drawSection (g, pal, fonts, { 866, 54, 122, 556 }, nullptr);  // output
    // The wells here are 14 by 245 and 14 by 129, the sizes of the tall meter images; changing one
    // means changing the other.
    for (auto bar :
         { Rectangle<int> (894, 121, 14, 245), Rectangle<int> (942, 121, 14, 245), Rectangle<int> (290, 465, 14, 129),
           Rectangle<int> (334, 465, 14, 129), Rectangle<int> (654, 465, 14, 129), Rectangle<int> (698, 465, 14, 129) })
        meterWell (g, pal, bar);
    field (g, pal, { 145, 61, 98, 26 });
    field (g, pal, { 755, 61, 98, 26 });
    // The four knobs at x 940 are at the same places as in drawNormalBackground, so the right-hand
    // column does not jump between the two views.
    knobFields (g, pal, { { 90, 114 },  { 208, 114 }, { 208, 188 }, { 700, 114 }, { 818, 114 }, { 818, 188 },
                          { 940, 396 }, { 940, 453 }, { 940, 510 }, { 940, 567 }, { 90, 272 },  { 208, 272 },
                          { 149, 332 }, { 90, 396 },  { 208, 396 }, { 700, 272 }, { 818, 272 }, { 759, 332 },
                          { 700, 396 }, { 818, 396 }, { 90, 496 },  { 208, 496 }, { 90, 567 },  { 208, 567 },
                          { 454, 496 }, { 572, 496 }, { 454, 567 }, { 572, 567 }, { 818, 496 }, { 818, 567 } });
}

// Drawn into an image just 65 units high, so everything has to fit there. The strip takes x 14 to
// 986 and y 2 to 52. The half-transparent accent line goes on last and blends with the dark strip
// beneath it.
void drawInfoBackground (Graphics& g, const ProductArt& art, const Fonts&)
{
    g.fillAll (art.palette.panel);
    g.setColour (Colour (0xFF16191D));
    g.fillRect (14 * scale, 2 * scale, 972 * scale, 50 * scale);
    g.setColour (art.palette.accent.withAlpha (0.5f));
    g.fillRect (14 * scale, 2 * scale, 972 * scale, 1 * scale);
}
} // namespace

ProductArt makeHalveskArt()
{
    ProductArt hk;
    hk.productName = "Halvesk 7";
    // The accent is the one palette colour set here; the drawing functions read the others as
    // ProductArt supplies them.
    hk.palette.accent = Colour (0xFF45C08A);
    hk.width = editorWidth;
    hk.height = editorHeight;
    // The generator saves this one under the fixed name background.png. The detailed view needs a
    // name of its own and is therefore listed among the images.
    hk.drawBackground = drawNormalBackground;
    // The numbers are columns, rows, frame width and frame height, the sizes before scaling. Rows
    // have to suit the drawing function: drawDot knows three, drawZoom reads the row as one of
    // four states, and drawBipolarKnob spreads its range over all of them. Custom entries name
    // their function last.
    hk.strips = {
        { "a_b_button.png", StripKind::button, 1, 8, 33, 26, "A/B" },
        { "arrow_left.png", StripKind::arrow, 1, 4, 18, 26, "<" },
        { "arrow_right.png", StripKind::arrow, 1, 4, 18, 26, ">" },
        { "clock_button.png", StripKind::custom, 1, 8, 26, 26, "", drawClock },
        { "whole_note_button.png", StripKind::custom, 1, 8, 26, 26, "", drawNote<1> },
        { "half_note_button.png", StripKind::custom, 1, 8, 26, 26, "", drawNote<2> },
        { "quarter_note_button.png", StripKind::custom, 1, 8, 26, 26, "", drawNote<3> },
        { "eighth_note_button.png", StripKind::custom, 1, 8, 26, 26, "", drawNote<4> },
        { "sixteenth_note_button.png", StripKind::custom, 1, 8, 26, 26, "", drawNote<5> },
        { "blue_dot.png", StripKind::custom, 1, 3, 14, 14, "", drawDot<0xFF3D7FE0> },
        { "light_blue_dot.png", StripKind::custom, 1, 3, 14, 14, "", drawDot<0xFF6FC6F0> },
        { "light_green_dot.png", StripKind::custom, 1, 3, 14, 14, "", drawDot<0xFF7BE08F> },
        { "red_dot.png", StripKind::custom, 1, 3, 14, 14, "", drawDot<0xFFE0523F> },
        { "copy_bank_button.png", StripKind::custom, 1, 8, 26, 26, "", drawCopy },
        { "drop_down_button.png", StripKind::arrow, 1, 4, 20, 26, "v" },
        { "knob_2col.png", StripKind::knob, 2, 128, 36, 36, "" },
        { "knob_bi_2col.png", StripKind::custom, 2, 128, 36, 36, "", drawBipolarKnob },
        { "lock_button.png", StripKind::custom, 1, 8, 26, 26, "", drawLock },
        { "logo.png", StripKind::makerLogo, 1, 1, 150, 44, "" },
        { "power_button.png", StripKind::button, 1, 8, 26, 26, "power" },
        { "redo_button.png", StripKind::custom, 1, 4, 26, 26, "", drawTurn<true> },
        { "setting_button.png", StripKind::custom, 1, 8, 26, 26, "", drawGear },
        { "slider_control_right.png", StripKind::custom, 1, 1, 12, 10, "", drawThumb },
        { "switch.png", StripKind::custom, 1, 8, 14, 14, "", drawSwitch },
        { "Halvesk7_logo.png", StripKind::logo, 1, 4, 129, 30, "HALVESK 7" },
        { "undo_button.png", StripKind::custom, 1, 4, 26, 26, "", drawTurn<false> },
        { "view_button.png", StripKind::button, 1, 8, 54, 26, "VIEW" },
        { "zoom_minus_button.png", StripKind::custom, 1, 4, 16, 16, "", drawZoom<false> },
        { "zoom_plus_button.png", StripKind::custom, 1, 4, 16, 16, "", drawZoom<true> },
    };
    // These go into the same folder as the strips and background.png, so a repeated file name
    // would silently replace an earlier picture. The meter sizes repeat those in the drawing
    // functions.
    hk.images = {
        { "background_eq.png", editorWidth, editorHeight, drawDetailedBackground },
        { "background_info.png", editorWidth, 65, drawInfoBackground },
        { "out_meter.png", 14, 245, drawOutMeter },
        { "green_meter.png", 14, 129, drawGreenMeter },
        { "blue_meter.png", 14, 129, drawBlueMeter },
        { "small_blue_meter.png", 8, 24, drawSmallBlueMeter },
        { "orange_meter.png", 14, 129, drawOrangeMeter },
        { "small_orange_meter.png", 8, 24, drawSmallOrangeMeter },
    };
    return hk;
}
} // namespace artgen
