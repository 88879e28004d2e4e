/*
 * Paints one product's control strips, meters, backgrounds and overlays with JUCE calls and lists
 * them in two tables. makeOstavelArt fills the tables with file names, frame grids, sizes and
 * function pointers; the drawers run later, when a caller hands them a Graphics for one frame or
 * one whole image. Layout positions are unscaled window pixels, multiplied by scale at the moment
 * of painting. Strip drawers pick the look of a frame from its row, and the bipolar knob also from
 * its column. Backgrounds and overlays share window coordinates, so a control that moves in one
 * may have to move in the other.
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
// Window size before scaling. The image table uses it for both backgrounds, and drawInfoWell
// depends on it too: its strip starts at 632 and is 15 high, which ends exactly at 647.
constexpr int W = 1078, H = 647;
const Colour amber (0xFFE0A030);
// The band dots and slider thumbs repeat this colour and compOrange as the literals 0xFF00C5FD and
// 0xFFF58B11, because their template parameter takes an integer and not a Colour. Change both
// places together.
const Colour gateBlue (0xFF00C5FD);
const Colour compOrange (0xFFF58B11);
const Colour well (0xFF121519);

Rectangle<float> px (int x, int y, int w, int h)
{
    // Converts window pixels to artwork pixels. With a scale of 2, px (256, 410, 567, 178) would
    // give 512, 820, 1134, 356.
    return Rectangle<int> (x, y, w, h).toFloat() * (float) scale;
}

//==============================================================================
// Custom strips.

/** A knob whose value arc starts at the top (gains, pan, width: the middle is neutral). The editor
    skips frame 0, so frame f shows the position (f - 1) / rows. */
void drawBipolarKnob (Graphics& g, Rectangle<float> r, int column, int row, const StripSpec& spec, const Palette& pal,
                      const Fonts&)
{
    // Row 0 would give -1 / rows, so the clamp holds it at the same minimum position as row 1.
    const float p = juce::jlimit (0.0f, 1.0f, (float) (row - 1) / (float) spec.rows);
    const float d = std::min (r.getWidth(), r.getHeight());
    const auto c = r.getCentre();
    // Sizes are fractions of the shorter side, so the knob keeps its proportions at any frame
    // size. The track reaches out to 0.42 + 0.035 = 0.455 of d, which leaves a narrow rim for the
    // marker dot above it.
    const float arcRadius = d * 0.42f, arcWidth = d * 0.07f, bodyRadius = d * 0.31f;
    const float start = -0.75f * pi, end = 0.75f * pi;
    const bool highlight = column == 1;
    juce::Path track;
    track.addCentredArc (c.x, c.y, arcRadius, arcRadius, 0.0f, start, end, true);
    g.setColour (pal.groove);
    g.strokePath (track, juce::PathStrokeType (arcWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    // Angles are radians clockwise from the top, as addCentredArc counts them, so the middle
    // position is angle 0. With 128 rows, row 65 gives p = 64 / 128 = 0.5 and angle 0, while row
    // 33 gives p = 0.25 and -67.5 degrees.
    const float angle = start + p * (end - start);
    // At the neutral position the arc has no length, and its rounded caps would still leave a
    // blob, so it is skipped. One row of 128 turns the knob by about 0.037 radians, so the rows
    // next to neutral still get their arc.
    if (std::abs (angle) > 0.01f)
    {
        juce::Path value;
        // The arc runs between the top and the pointer on either side. Taking the smaller angle
        // first gives -67.5 to 0 degrees left of the middle and 0 to 67.5 right of it.
        value.addCentredArc (c.x, c.y, arcRadius, arcRadius, 0.0f, std::min (0.0f, angle), std::max (0.0f, angle),
                             true);
        g.setColour (highlight ? pal.accent.brighter (0.35f) : pal.accent);
        g.strokePath (value,
                      juce::PathStrokeType (arcWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    g.setColour (pal.textDim);
    // A dot marks the neutral position. Its top lies 0.42 + 1.1 * 0.07 = 0.497 of d above the
    // centre, just inside the frame edge at 0.5, so a wider arc or a larger radius would clip it.
    g.fillEllipse (c.x - arcWidth * 0.35f, c.y - arcRadius - arcWidth * 1.1f, arcWidth * 0.7f, arcWidth * 0.7f);
    g.setColour (highlight ? pal.panelLight.brighter (0.15f) : pal.panelLight);
    g.fillEllipse (c.x - bodyRadius, c.y - bodyRadius, 2.0f * bodyRadius, 2.0f * bodyRadius);
    g.setColour (pal.outline);
    g.drawEllipse (c.x - bodyRadius, c.y - bodyRadius, 2.0f * bodyRadius, 2.0f * bodyRadius, d * 0.02f);
    const float inner = bodyRadius * 0.25f, outer = bodyRadius * 0.9f;
    // Unit vector for an angle measured clockwise from the top. The cosine is negated because y
    // grows downwards: angle 0 gives (0, -1), straight up.
    const float sx = std::sin (angle), sy = -std::cos (angle);
    g.setColour (pal.text);
    g.drawLine (c.x + sx * inner, c.y + sy * inner, c.x + sx * outer, c.y + sy * outer, d * 0.05f);
}

/** An EQ band handle in the band's own colour: normal, over, selected. */
template <juce::uint32 argb>
void drawBandDot (Graphics& g, Rectangle<float> r, int, int row, const StripSpec&, const Palette& pal, const Fonts&)
{
    // The colour is a template argument because the drawer signature has no place for one. Each
    // colour therefore becomes a plain function whose address fits in the strip table.
    const Colour colour (argb);
    // The selected frame first gets a larger disc in the text colour, which the dot then covers
    // except for a ring. In an 18 pixel frame the disc is 15.84 wide and the dot 10.8. It must be
    // painted before the dot.
    if (row == 2)
    {
        g.setColour (pal.text);
        g.fillEllipse (r.reduced (r.getWidth() * 0.06f));
    }
    const auto dot = r.reduced (r.getWidth() * 0.2f);
    g.setColour (row == 1 ? colour.brighter (0.3f) : colour);
    g.fillEllipse (dot);
    g.setColour (Colour (0xFF0E1114));
    g.drawEllipse (dot, 1.0f * scale);
}

/** The channel badge of a band handle: M, S, L or R. */
void drawFlag (Graphics& g, Rectangle<float> r, int, int, const StripSpec& spec, const Palette& pal, const Fonts& fonts)
{
    g.setColour (Colour (0xFF0E1114).withAlpha (0.85f));
    g.fillRoundedRectangle (r, 2.0f * scale);
    g.setColour (pal.text);
    // The letter height follows the frame: a 9 pixel flag gets a font 8.55 pixels high, before
    // scaling.
    g.setFont (headingFont (fonts, r.getHeight() * 0.95f));
    g.drawText (spec.label, r, juce::Justification::centred, false);
}

/** A small square switch: states 0 normal, 1 over, 2 down, 3 disabled, off then on. */
void drawSwitch (Graphics& g, Rectangle<float> r, int, int row, const StripSpec&, const Palette& pal, const Fonts&)
{
    // The row holds two facts: the remainder by 4 is the state and the upper half means on. Row 6
    // is therefore on and down, row 3 off and disabled.
    const int state = row % 4;
    const bool on = row >= 4;
    // The inset keeps the one pixel border, which is stroked half inside and half outside the
    // body, within the frame. Without it the border would bleed into the neighbouring frame or be
    // cut.
    auto body = r.reduced (1.0f * scale);
    Colour fill = on ? pal.accent : pal.groove;
    if (state == 1)
        fill = fill.brighter (0.2f);
    if (state == 2)
        fill = fill.darker (0.3f);
    // A disabled switch keeps its on or off colour and is faded instead, so its value can still be
    // read.
    if (state == 3)
        fill = fill.withMultipliedAlpha (0.4f);
    g.setColour (fill);
    g.fillRoundedRectangle (body, 2.0f * scale);
    g.setColour (on ? pal.accent.brighter (0.4f) : pal.outline.brighter (0.2f));
    g.drawRoundedRectangle (body, 2.0f * scale, 1.0f * scale);
    if (on)
    {
        g.setColour (Colour (0xFFFFF3D6).withAlpha (state == 3 ? 0.3f : 0.8f));
        // The lamp is inset by a share of the width on all sides. For the 14 pixel switch the body
        // is 12 wide, so the lamp measures 12 - 2 * 3.84 = 4.32.
        g.fillEllipse (body.reduced (body.getWidth() * 0.32f));
    }
}

/** Icon buttons: "menu" three lines, "scale" the corners of a frame. */
void drawIconButton (Graphics& g, Rectangle<float> r, int, int row, const StripSpec& spec, const Palette& pal,
                     const Fonts& fonts)
{
    // The label of this strip names the icon to draw, so it is not passed on as button text.
    drawButtonFrame (g, r, row % 4, row >= 4, "", pal, fonts);
    const auto body = r.reduced (r.getWidth() * 0.3f);
    g.setColour (row >= 4 ? Colour (0xFF0E1114) : pal.text);
    const float t = 1.3f * scale;
    // The text must match the strip table exactly. A label other than "menu" gets the frame
    // corners below.
    if (juce::String (spec.label) == "menu")
    {
        for (int i = 0; i < 3; ++i)
        {
            // The bars are centred at 0.15, 0.5 and 0.85 of the icon height. Half the thickness is
            // taken off y because fillRect wants the top edge.
            const float y = body.getY() + body.getHeight() * (0.15f + 0.35f * (float) i);
            g.fillRect (body.getX(), y - t / 2, body.getWidth(), t);
        }
        return;
    }
    // Each corner stroke covers 35 percent of the side, so the two on one side leave a gap of 30
    // percent between them and the frame reads as open.
    const float k = body.getWidth() * 0.35f;
    for (int cx = 0; cx < 2; ++cx)
        for (int cy = 0; cy < 2; ++cy)
        {
            const float x = cx == 0 ? body.getX() : body.getRight();
            const float y = cy == 0 ? body.getY() : body.getBottom();
            // The strokes have to run inwards from the corner, so the sign flips on the right and
            // bottom sides.
            const float dx = cx == 0 ? k : -k, dy = cy == 0 ? k : -k;
            g.drawLine (x, y, x + dx, y, t);
            g.drawLine (x, y, x, y + dy, t);
        }
}

/** A threshold slider's thumb: a pointer towards the meter on its right. */
template <juce::uint32 argb>
void drawThumb (Graphics& g, Rectangle<float> r, int, int, const StripSpec&, const Palette&, const Fonts&)
{
    // Half a pixel of inset makes room for the outline, which reaches 0.4 pixels beyond the path.
    const auto b = r.reduced (0.5f * scale);
    juce::Path p;
    p.startNewSubPath (b.getX(), b.getY());
    // The slope starts half the height before the right edge, which gives a right-angled point. In
    // a 16 x 10 frame the body is 15 x 9 and the point 4.5 long.
    p.lineTo (b.getRight() - b.getHeight() * 0.5f, b.getY());
    p.lineTo (b.getRight(), b.getCentreY());
    p.lineTo (b.getRight() - b.getHeight() * 0.5f, b.getBottom());
    p.lineTo (b.getX(), b.getBottom());
    p.closeSubPath();
    g.setColour (Colour (argb));
    g.fillPath (p);
    g.setColour (Colour (0xFF0E1114));
    g.strokePath (p, juce::PathStrokeType (0.8f * scale));
}

//==============================================================================
// Whole images.

/** A lit meter image filling its frame: bottom-up colour zones at the given fractions. */
void drawLitMeter (Graphics& g, Rectangle<float> r, Colour low, Colour mid, Colour high, float midFrom, float highFrom)
{
    // The fractions count from the bottom while y grows downwards, so each boundary is the bottom
    // minus a share of the height. midFrom must not be greater than highFrom, or the middle zone
    // would get a negative height.
    g.setColour (low);
    g.fillRect (r.withTop (r.getBottom() - r.getHeight() * midFrom));
    g.setColour (mid);
    // Equal fractions give this zone no height, which is how a two-colour meter is made. With both
    // at 1 the zone above is empty too, and the low colour fills the whole bar.
    g.fillRect (Rectangle<float>::leftTopRightBottom (r.getX(), r.getBottom() - r.getHeight() * highFrom, r.getRight(),
                                                      r.getBottom() - r.getHeight() * midFrom));
    g.setColour (high);
    g.fillRect (r.withBottom (r.getBottom() - r.getHeight() * highFrom));
    // Fine segment gaps.
    g.setColour (Colour (0x66000000));
    // Counted from the bottom there is one lit pixel, then a dark line one pixel high, then two
    // lit pixels between further lines. Starting at the bottom keeps the pattern fixed to the
    // meter's zero end whatever its height.
    for (float y = r.getBottom() - 2.0f * scale; y > r.getY(); y -= 3.0f * scale)
        g.fillRect (r.getX(), y, r.getWidth(), 1.0f * scale);
}

template <int w, int h>
Rectangle<float> whole()
{
    // The size has to equal the entry for the same drawer in the image table, since the zones are
    // fractions of it. A larger value would push the low end of the meter out of the picture.
    return { 0.0f, 0.0f, (float) (w * scale), (float) (h * scale) };
}

void drawMeterIn (Graphics& g, const ProductArt&, const Fonts&)
{
    // Both limits are 6 / 7, so the middle colour takes no space: of 222 pixels the lower 190.3
    // are grey-blue and the upper 31.7 red.
    drawLitMeter (g, whole<4, 222>(), Colour (0xFF8FA3B5), Colour (0xFFB8C6D2), Colour (0xFFEE2C24), 6.0f / 7,
                  6.0f / 7);
}
void drawMeterOut (Graphics& g, const ProductArt&, const Fonts&)
{
    // Of 222 pixels the lower 95.1 are green, the next 95.1 amber and the top 31.7 red.
    drawLitMeter (g, whole<14, 222>(), Colour (0xFF5BBB5A), Colour (0xFFF3AF25), Colour (0xFFEE2C24), 3.0f / 7,
                  6.0f / 7);
}
void drawMeterGreen (Graphics& g, const ProductArt&, const Fonts&)
{
    // On 113 pixels the zones change at 84.75 and about 104, counted from the bottom.
    drawLitMeter (g, whole<14, 113>(), Colour (0xFF5BBB5A), Colour (0xFF8DD35C), Colour (0xFFF3AF25), 0.75f, 0.92f);
}
void drawMeterBlue (Graphics& g, const ProductArt&, const Fonts&)
{
    // Limits of 1 make this a single-colour bar, so just the first colour shows. The other
    // one-colour meters below work the same way.
    drawLitMeter (g, whole<14, 113>(), gateBlue.darker (0.3f), gateBlue.darker (0.3f), gateBlue.darker (0.3f), 1.0f,
                  1.0f);
}
void drawMeterOrange (Graphics& g, const ProductArt&, const Fonts&)
{
    drawLitMeter (g, whole<14, 113>(), compOrange, compOrange, compOrange, 1.0f, 1.0f);
}
void drawMeterTransGreen (Graphics& g, const ProductArt&, const Fonts&)
{
    drawLitMeter (g, whole<14, 113>(), Colour (0xFF5BBB5A), Colour (0xFF5BBB5A), Colour (0xFF5BBB5A), 1.0f, 1.0f);
}
void drawMeterTransBlue (Graphics& g, const ProductArt&, const Fonts&)
{
    drawLitMeter (g, whole<14, 113>(), Colour (0xFF4A9BE0), Colour (0xFF4A9BE0), Colour (0xFF4A9BE0), 1.0f, 1.0f);
}

/** A dark well behind a meter or a view. */
void drawWell (Graphics& g, const Palette& pal, Rectangle<int> r)
{
    g.setColour (well);
    // Wells for the 14 pixel wide meters are 16 wide and 2 pixels taller than the image, for
    // example 115 for 113, which leaves a one pixel rim around a centred meter.
    g.fillRoundedRectangle (r.toFloat() * (float) scale, 2.0f * scale);
    g.setColour (pal.outline.withAlpha (0.8f));
    g.drawRoundedRectangle (r.toFloat() * (float) scale, 2.0f * scale, 1.0f * scale);
}

/** A caption whose left edge is at x. */
void drawLabel (Graphics& g, const Palette& pal, const Fonts& fonts, int x, int y, int w, const char* text,
                juce::Justification j = juce::Justification::centredLeft, Colour colour = {})
{
    // A default Colour is fully transparent, so it serves as the sign for "use the dim text
    // colour". A caller cannot ask for invisible text this way.
    g.setColour (colour.isTransparent() ? pal.textDim : colour);
    g.setFont (headingFont (fonts, 13.0f * scale));
    g.drawText (text, x * scale, y * scale, w * scale, 14 * scale, j, false);
}

/** The caption of a knob and its value box (the box sits 66 left of the knob). */
void knobCaption (Graphics& g, const Palette& pal, const Fonts& fonts, int knobX, int knobY, const char* text)
{
    // The caption starts 2 pixels inside the value box and is 100 wide. For a knob at x 897 it
    // runs from 833 to 933, which is also the right edge of a 36 pixel knob.
    drawLabel (g, pal, fonts, knobX - 64, knobY - 10, 100, text);
}

// Split off from drawOstavelBackground and called near its end, after the panel fill. Painting it
// before that fill would lose it.
void drawRightSections (Graphics& g, const Palette& pal, const Fonts& fonts)
{
    // Transient shaper and tube.
    drawSection (g, pal, fonts, { 823, 55, 117, 362 }, nullptr);
    drawLabel (g, pal, fonts, 850, 65, 80, "TRANSIENT", juce::Justification::centredLeft, pal.text);
    drawWell (g, pal, { 850, 119, 16, 115 });
    drawWell (g, pal, { 897, 119, 16, 115 });
    // The caption is centred under its well: 838 + 40 / 2 equals 850 + 16 / 2. When a well moves,
    // its caption has to move by the same amount.
    drawLabel (g, pal, fonts, 838, 236, 40, "ATT", juce::Justification::centred);
    drawLabel (g, pal, fonts, 885, 236, 40, "SUS", juce::Justification::centred);
    knobCaption (g, pal, fonts, 897, 264, "ATTACK");
    knobCaption (g, pal, fonts, 897, 318, "SUSTAIN");
    knobCaption (g, pal, fonts, 897, 372, "MIX");
    drawSection (g, pal, fonts, { 823, 417, 117, 213 }, nullptr);
    drawLabel (g, pal, fonts, 850, 425, 80, "TUBE", juce::Justification::centredLeft, pal.text);
    drawLabel (g, pal, fonts, 831, 459, 100, "TYPE");
    knobCaption (g, pal, fonts, 897, 531, "DRIVE");
    drawLabel (g, pal, fonts, 831, 583, 100, "UPSAMPLING");

    // Output.
    drawSection (g, pal, fonts, { 944, 55, 122, 575 }, nullptr);
    // drawOstavelLargeEqBackground repeats this heading, the section frame, the two wells and the
    // three knob captions at the same coordinates. Edit both so that the output controls line up
    // in either view.
    drawLabel (g, pal, fonts, 982, 65, 80, "OUTPUT", juce::Justification::centredLeft, pal.text);
    drawLabel (g, pal, fonts, 952, 92, 20, "IN", juce::Justification::centred);
    drawLabel (g, pal, fonts, 1030, 92, 24, "IN", juce::Justification::centred);
    drawWell (g, pal, { 969, 112, 16, 224 });
    drawWell (g, pal, { 1017, 112, 16, 224 });
    knobCaption (g, pal, fonts, 1018, 372, "GAIN");
    knobCaption (g, pal, fonts, 1018, 429, "PAN");
    knobCaption (g, pal, fonts, 1018, 486, "WIDTH");
}

void drawInfoWell (Graphics& g, const Palette&)
{
    // The same fill as in drawInfoBackdrop, so the bar and the larger information picture match in
    // colour.
    g.setColour (Colour (0xFF16191D));
    g.fillRect (0, 632 * scale, W * scale, 15 * scale);
}

void drawOstavelBackground (Graphics& g, const ProductArt& art, const Fonts& fonts)
{
    const auto& pal = art.palette;
    // Fills the whole image first, since everything after it is painted on top.
    g.fillAll (pal.panel);
    drawMenuBarStrip (g, pal, W, 50);

    // Dynamics: the gate and compressor tabs with their meters, then the shared controls.
    drawSection (g, pal, fonts, { 14, 55, 241, 575 }, nullptr);
    drawLabel (g, pal, fonts, 44, 65, 80, "GATE", juce::Justification::centredLeft, pal.text);
    drawLabel (g, pal, fonts, 165, 65, 80, "COMP", juce::Justification::centredLeft, pal.text);
    g.setColour (pal.outline);
    g.fillRect (134 * scale, 60 * scale, 1 * scale, 180 * scale);
    g.setColour (gateBlue.withAlpha (0.8f));
    // The coloured line under the gate tab, drawn as if that tab were chosen. drawCompTabLine is
    // the picture that changes it for the other tab, so position and thickness belong together.
    g.fillRect (15 * scale, 244 * scale, 119 * scale, 3 * scale);
    // Two wells for the gate and two for the compressor. The captions below are 30 wide and
    // centred on them: 37 + 15 equals 44 + 8.
    for (int x : { 44, 91, 164, 211 })
        drawWell (g, pal, { x, 119, 16, 115 });
    // Narrow grooves to the left of the first well of each tab. They start 6 pixels above the
    // wells and end at 113 + 131 = 244, where the gate line begins.
    for (int x : { 25, 145 })
        drawWell (g, pal, { x + 5, 113, 5, 131 });
    drawLabel (g, pal, fonts, 37, 236, 30, "IN", juce::Justification::centred);
    drawLabel (g, pal, fonts, 84, 236, 30, "GR", juce::Justification::centred);
    drawLabel (g, pal, fonts, 157, 236, 30, "IN", juce::Justification::centred);
    drawLabel (g, pal, fonts, 204, 236, 30, "GR", juce::Justification::centred);
    const struct
    {
        int x, y;
        const char* text;
    } dynKnobs[] = { { 90, 304, "THRESHOLD" }, { 209, 304, "RATIO" }, { 90, 372, "ATTACK" },
                     { 209, 372, "RELEASE" },  { 90, 440, "GAIN" },   { 209, 440, "MIX" } };
    // The table holds knob positions, not caption positions; knobCaption works out the offset.
    // THRESHOLD at x 90 is therefore written from x 26.
    for (const auto& k : dynKnobs)
        knobCaption (g, pal, fonts, k.x, k.y, k.text);
    drawLabel (g, pal, fonts, 25, 498, 107, "LOOK-AHEAD");
    drawLabel (g, pal, fonts, 140, 498, 107, "KNEE");
    drawLabel (g, pal, fonts, 25, 548, 107, "SIDE-CHAIN");
    drawLabel (g, pal, fonts, 140, 548, 107, "MODE");

    // Display area and its tabs.
    drawWell (g, pal, { 259, 54, 558, 308 });

    // EQ section.
    drawSection (g, pal, fonts, { 259, 412, 558, 170 }, nullptr);
    drawLabel (g, pal, fonts, 284, 425, 40, "EQ", juce::Justification::centredLeft, pal.text);
    drawLabel (g, pal, fonts, 338, 425, 44, "SPECT");
    drawLabel (g, pal, fonts, 267, 472, 107, "TYPE");
    drawLabel (g, pal, fonts, 267, 538, 107, "STEREO");
    // The knob columns are 115 apart, and the captions take up the 100 pixels that end at each
    // knob's right edge, so neighbouring captions stay clear of each other.
    knobCaption (g, pal, fonts, 545, 482, "FREQUENCY");
    knobCaption (g, pal, fonts, 660, 482, "GAIN");
    knobCaption (g, pal, fonts, 775, 482, "WIDTH");
    drawLabel (g, pal, fonts, 262, 603, 66, "ORDER", juce::Justification::centredLeft, pal.text);
    drawRightSections (g, pal, fonts);
    drawInfoWell (g, pal);
}

// The wide EQ view: the display takes over the dynamics, transient and tube columns, and the EQ
// controls move into one row below it. The output column keeps its place, so its coordinates are
// those of the normal background.
void drawOstavelLargeEqBackground (Graphics& g, const ProductArt& art, const Fonts& fonts)
{
    const auto& pal = art.palette;
    g.fillAll (pal.panel);
    drawMenuBarStrip (g, pal, W, 50);
    // Ends at 54 + 471 = 525, five pixels above the control row, and at x 938, six pixels before
    // the output column.
    drawWell (g, pal, { 18, 54, 920, 471 });
    drawSection (g, pal, fonts, { 14, 530, 926, 100 }, nullptr);
    drawLabel (g, pal, fonts, 43, 545, 30, "EQ", juce::Justification::centredLeft, pal.text);
    drawLabel (g, pal, fonts, 97, 545, 44, "SPECT");
    drawLabel (g, pal, fonts, 25, 583, 105, "TYPE");
    drawLabel (g, pal, fonts, 716, 583, 105, "STEREO");
    knobCaption (g, pal, fonts, 379, 593, "FREQUENCY");
    knobCaption (g, pal, fonts, 494, 593, "GAIN");
    knobCaption (g, pal, fonts, 609, 593, "WIDTH");
    // Output stays at the right.
    drawSection (g, pal, fonts, { 944, 55, 122, 575 }, nullptr);
    drawLabel (g, pal, fonts, 982, 65, 80, "OUTPUT", juce::Justification::centredLeft, pal.text);
    drawWell (g, pal, { 969, 112, 16, 224 });
    drawWell (g, pal, { 1017, 112, 16, 224 });
    knobCaption (g, pal, fonts, 1018, 372, "GAIN");
    knobCaption (g, pal, fonts, 1018, 429, "PAN");
    knobCaption (g, pal, fonts, 1018, 486, "WIDTH");
    drawInfoWell (g, pal);
}

/** Over the EQ section while matching: the matching controls' captions. */
void drawEqMatchOverlay (Graphics& g, const ProductArt& art, const Fonts& fonts)
{
    const auto& pal = art.palette;
    // Moves the origin so that the code below can use window coordinates: window point 256, 410
    // lands on the picture's top left corner. The shift stays on g after the return.
    g.setOrigin (-256 * scale, -410 * scale);
    g.setColour (pal.panel);
    // Covers the picture with opaque panel colour to hide the normal EQ captions beneath it. The
    // width and height must equal the table entry, 567 x 178; the right edge, 256 + 567 = 823, is
    // where the next section starts.
    g.fillRect (px (256, 410, 567, 178));
    drawSection (g, pal, fonts, { 259, 412, 558, 170 }, nullptr);
    drawLabel (g, pal, fonts, 500, 425, 80, "EQ MATCH", juce::Justification::centredLeft, pal.accent);
    drawLabel (g, pal, fonts, 584, 472, 226, "REFERENCE");
    drawLabel (g, pal, fonts, 267, 538, 104, "BANDS", juce::Justification::centred);
    knobCaption (g, pal, fonts, 555, 547, "AMOUNT");
}

void drawLargeEqMatchOverlay (Graphics& g, const ProductArt& art, const Fonts& fonts)
{
    const auto& pal = art.palette;
    // The same shift for the wide view, with its corner at 13, 529. This pair has to agree with
    // the rectangle filled below and with the place where the picture is shown.
    g.setOrigin (-13 * scale, -529 * scale);
    g.setColour (pal.panel);
    // The right edge is 13 + 930 = 943, one pixel before the output column at 944, so that column
    // remains visible.
    g.fillRect (px (13, 529, 930, 105));
    drawSection (g, pal, fonts, { 14, 530, 926, 100 }, nullptr);
    drawLabel (g, pal, fonts, 270, 545, 80, "EQ MATCH", juce::Justification::centredLeft, pal.accent);
    drawLabel (g, pal, fonts, 176, 583, 226, "REFERENCE");
    drawLabel (g, pal, fonts, 591, 583, 104, "BANDS", juce::Justification::centred);
    knobCaption (g, pal, fonts, 512, 592, "AMOUNT");
}

void drawInfoBackdrop (Graphics& g, const ProductArt& art, const Fonts&)
{
    g.fillAll (Colour (0xFF16191D));
    g.setColour (art.palette.accent.withAlpha (0.5f));
    g.fillRect (0, 0, W * scale, 1 * scale);
}

/** Shown while the compressor tab is chosen: covers the gate tab's line, lights the compressor's. */
void drawCompTabLine (Graphics& g, const ProductArt& art, const Fonts&)
{
    g.setColour (art.palette.panelLight);
    // Opaque, because it has to hide the blue line that is part of the background. With the
    // picture laid at 15, 243 it covers x 15 to 135 and y 243 to 249, and the blue line takes up
    // 15 to 134 and 244 to 247.
    g.fillRect (0, 0, 120 * scale, 6 * scale);
    g.setColour (compOrange.withAlpha (0.85f));
    // One pixel down and 3 high, so with the same placement it sits at y 244, level with the gate
    // line it replaces.
    g.fillRect (120 * scale, 1 * scale, 120 * scale, 3 * scale);
}
} // namespace

// Builds the description by value and paints nothing. The names are string literals and the
// drawers plain functions, so the result can be copied and kept for as long as the program runs.
ProductArt makeOstavelArt()
{
    ProductArt art;
    art.productName = "Ostavel 7";
    art.palette.accent = amber;
    art.width = 0; // the window's backgrounds are named images below
    art.height = 0;
    // Shorthand for a one-column strip with 8 rows. Strips with 4 rows, such as undo and the
    // routing buttons, are written out in full in the table.
    const auto button = [] (const char* file, int w, int h, const char* label)
    { return StripSpec { file, StripKind::button, 1, 8, w, h, label }; };
    // Shorthand for one-column strips with a drawer from this file. The row count has to suit the
    // drawer: 3 for the band dots, 8 for the switch and the icon buttons.
    const auto custom = [] (const char* file, int rows, int w, int h, const char* label, FrameDrawer drawer)
    { return StripSpec { file, StripKind::custom, 1, rows, w, h, label, drawer }; };
    // The entries are positional: file, kind, columns, rows, frame width, frame height, label and,
    // for custom strips, the drawer. The knobs have 2 columns of 128 rows, and the bipolar drawer
    // paints column 1 highlighted. For custom strips the label is whatever the drawer makes of it,
    // such as a flag's letter or an icon's name.
    art.strips = {
        button ("2x_button.png", 47, 26, "2X"),
        button ("4x_button.png", 47, 26, "4X"),
        button ("12au7_button.png", 47, 26, "12AU7"),
        button ("12ax7_button.png", 47, 26, "12AX7"),
        button ("a_b_button.png", 36, 26, "A/B"),
        { "arrow_left.png", StripKind::arrow, 1, 4, 18, 26, "<" },
        { "arrow_right.png", StripKind::arrow, 1, 4, 18, 26, ">" },
        custom ("red_dot.png", 3, 18, 18, "", drawBandDot<0xFFF71306>),
        custom ("light_green_dot.png", 3, 18, 18, "", drawBandDot<0xFF0AE881>),
        custom ("light_blue_dot.png", 3, 18, 18, "", drawBandDot<0xFF00C5FD>),
        custom ("light_yellow_dot.png", 3, 18, 18, "", drawBandDot<0xFFE8E805>),
        custom ("orange_dot.png", 3, 18, 18, "", drawBandDot<0xFFF58B11>),
        custom ("brown_dot.png", 3, 18, 18, "", drawBandDot<0xFFB0453E>),
        custom ("blue_dot.png", 3, 18, 18, "", drawBandDot<0xFF1E869D>),
        custom ("yellow_dot.png", 3, 18, 18, "", drawBandDot<0xFFFFC700>),
        custom ("green_dot.png", 3, 18, 18, "", drawBandDot<0xFF73F00C>),
        custom ("dark_green_dot.png", 3, 18, 18, "", drawBandDot<0xFF929D1E>),
        custom ("dark_blue_dot.png", 3, 18, 18, "", drawBandDot<0xFF3E2ED0>),
        custom ("pink_dot.png", 3, 18, 18, "", drawBandDot<0xFFCB59ED>),
        custom ("flag_M.png", 1, 9, 9, "M", drawFlag),
        custom ("flag_S.png", 1, 9, 9, "S", drawFlag),
        custom ("flag_L.png", 1, 9, 9, "L", drawFlag),
        custom ("flag_R.png", 1, 9, 9, "R", drawFlag),
        button ("byp_button.png", 47, 26, "BYP"),
        button ("cancel_button.png", 75, 26, "CANCEL"),
        button ("comp_button.png", 77, 26, "COMP"),
        button ("comp_s_button.png", 77, 26, "COMP SC"),
        button ("copy_bank_button.png", 44, 26, "COPY"),
        button ("del_button.png", 47, 26, "DEL"),
        { "drop_down_button.png", StripKind::arrow, 1, 4, 20, 24, "v" },
        button ("eq_button.png", 77, 26, "EQ"),
        button ("ext_sc_button.png", 47, 26, "EXT SC"),
        button ("gate_button.png", 77, 26, "GATE"),
        button ("gate_sc_button.png", 77, 26, "GATE SC"),
        button ("in_button.png", 47, 26, "IN"),
        { "knob_2col.png", StripKind::knob, 2, 128, 36, 36, "" },
        { "knob_bi_2col.png", StripKind::custom, 2, 128, 36, 36, "", drawBipolarKnob },
        button ("learn_button.png", 101, 26, "LEARN"),
        button ("limiter_button.png", 101, 26, "LIMITER"),
        { "logo.png", StripKind::makerLogo, 1, 1, 110, 38, "" },
        button ("match_mode_button.png", 77, 26, "MATCH"),
        custom ("menu_button.png", 8, 26, 26, "menu", drawIconButton),
        button ("off_button.png", 47, 26, "OFF"),
        button ("ok_button.png", 75, 26, "OK"),
        button ("power_button.png", 26, 26, "power"),
        { "redo_button.png", StripKind::button, 1, 4, 44, 26, "REDO" },
        custom ("scale_button.png", 8, 26, 26, "scale", drawIconButton),
        button ("setting_button.png", 50, 26, "TOOLS"),
        button ("side_chain_monitor_button.png", 222, 26, "SIDE-CHAIN MONITOR"),
        custom ("switch.png", 8, 14, 14, "", drawSwitch),
        { "Ostavel7_logo.png", StripKind::logo, 1, 4, 150, 34, "OSTAVEL 7" },
        button ("trans_button.png", 77, 26, "TRANS"),
        { "undo_button.png", StripKind::button, 1, 4, 44, 26, "UNDO" },
        button ("view_button.png", 54, 26, "VIEW"),
        { "gate_route.png", StripKind::button, 1, 4, 86, 24, "GATE" },
        { "tube_sat_route.png", StripKind::button, 1, 4, 86, 24, "TUBE" },
        { "eq_route.png", StripKind::button, 1, 4, 86, 24, "EQ" },
        { "trans_route.png", StripKind::button, 1, 4, 86, 24, "TRANS" },
        { "comp_route.png", StripKind::button, 1, 4, 86, 24, "COMP" },
        custom ("slider_control_right_orange.png", 1, 16, 10, "", drawThumb<0xFFF58B11>),
        custom ("slider_control_right_blue.png", 1, 16, 10, "", drawThumb<0xFF00C5FD>),
        custom ("slider_control_right.png", 1, 15, 9, "", drawThumb<0xFFE8ECEF>),
        button ("lpf_button.png", 24, 24, "LPF"),
        button ("hpf_button.png", 24, 24, "HPF"),
        button ("left_button.png", 24, 24, "L"),
        button ("right_button.png", 24, 24, "R"),
        button ("phase_button.png", 45, 24, "L+R"),
    };
    // Width and height are unscaled. Several drawers hold the same numbers as constants, so a
    // changed size has to be changed there as well.
    art.images = {
        { "Ostavel7_background.png", W, H, drawOstavelBackground },
        { "Ostavel7_bigeq_background.png", W, H, drawOstavelLargeEqBackground },
        { "Ostavel7_eqmatch.png", 567, 178, drawEqMatchOverlay },
        { "Ostavel7_bigeq_eqmatch.png", 930, 105, drawLargeEqMatchOverlay },
        { "Ostavel7_info.png", W, 65, drawInfoBackdrop },
        { "Ostavel7_comp_tab_line.png", 240, 6, drawCompTabLine },
        { "vu_meter_in.png", 4, 222, drawMeterIn },
        { "vu_meter_out.png", 14, 222, drawMeterOut },
        { "vu_meter_green.png", 14, 113, drawMeterGreen },
        { "vu_meter_blue.png", 14, 113, drawMeterBlue },
        { "vu_meter_orange.png", 14, 113, drawMeterOrange },
        { "vu_meter_g_trans_green.png", 14, 113, drawMeterTransGreen },
        { "vu_meter_g_trans_blue.png", 14, 113, drawMeterTransBlue },
    };
    return art;
}
} // namespace artgen
