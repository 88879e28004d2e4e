/*
 * Describes one product's artwork as data: makeSelvaneArt returns a ProductArt whose strips and
 * images name the pictures, give their sizes and, for the ones with special drawing, the function
 * that paints them. The functions in the unnamed namespace are those painters and their helpers,
 * and they keep no state of their own. Layout coordinates are unscaled units, multiplied by scale
 * on the way to Graphics, while shared helpers such as drawSection get them unscaled. Several
 * painters serve more than one picture and read the variant from the file name, so renaming a
 * picture can change what is drawn.
 */
#include "ArtProducts.h"

namespace artgen
{
namespace
{
using juce::Colour;
using juce::Graphics;
using juce::Rectangle;

// Sizes in unscaled units. The right-hand panels reach x 1090 (590 + 500) and the lowest of them y
// 814 (592 + 222), so a smaller width or height would cut into them.
constexpr int width = 1094;
constexpr int height = 816;
constexpr int infoHeight = 65;

/** The small round switch the panels place left of their captions (8 frames: normal, over,
    down, disabled, first off, then on); its caption is part of the background. */
void drawToggleFrame (Graphics& g, Rectangle<float> r, int, int row, const StripSpec&, const Palette& pal, const Fonts&)
{
    // Rows 0 to 3 are the off states and rows 4 to 7 the same states when on: row 6 gives on and
    // state 2, the pressed frame.
    const bool on = row >= 4;
    const int state = row % 4;
    const float s = (float) scale;
    // For the 12 by 14 frame in the strip list this is 12 - 2 = 10 units, which leaves 1 unit free
    // at the sides and, by the centring below, 2 units above and beneath.
    const float d = std::min (r.getWidth(), r.getHeight()) - 2.0f * s;
    const Rectangle<float> led (r.getX() + 1.0f * s, r.getCentreY() - d * 0.5f, d, d);
    g.setColour (pal.groove);
    g.fillEllipse (led);
    // A disabled switch gets no accent even when it is on, so row 7 looks the same as row 3.
    // Hovering shows in the alpha here and in the brighter outline below.
    if (on && state != 3)
    {
        g.setColour (pal.accent.withAlpha (state == 1 ? 1.0f : 0.9f));
        g.fillEllipse (led.reduced (2.0f * s));
    }
    g.setColour (state == 1 || state == 2 ? pal.text : pal.outline);
    // A stroke is centred on its path, so moving the path in by half the line width keeps the
    // outline within the disc.
    g.drawEllipse (led.reduced (0.5f * s), 1.0f * s);
}

/** Zoom slider thumb: a rounded cap with a centre line, its centre at (8, 11) of the frame. */
void drawSliderCap (Graphics& g, Rectangle<float> r, int, int, const StripSpec&, const Palette& pal, const Fonts&)
{
    const float s = (float) scale;
    const Rectangle<float> cap (r.getX() + 2.0f * s, r.getY() + 3.0f * s, 12.0f * s, 16.0f * s);
    g.setColour (pal.text);
    g.fillRoundedRectangle (cap, 3.0f * s);
    g.setColour (pal.accent);
    // The line is 2 units wide and stops 3 units short of both ends of the cap: 16 - 6 = 10 units
    // tall.
    g.fillRect (cap.getCentreX() - 1.0f * s, cap.getY() + 3.0f * s, 2.0f * s, cap.getHeight() - 6.0f * s);
}

void drawSliderScale (Graphics& g, Rectangle<float> r, int, int, const StripSpec&, const Palette& pal, const Fonts&)
{
    // A tick over each of the six zoom steps: the thumb's centre runs from x 26 to 138 of the
    // control in steps of 22.4, and the scale is drawn from x 30 (the first tick at its edge).
    g.setColour (pal.textDim);
    const float s = (float) scale;
    for (int i = 0; i <= 5; ++i)
    {
        // The 4 is the distance from x 26 to x 30. Step 1 gives 18.4, which is 48.4 on the
        // control, the same as 26 + 22.4. Step 0 would give -4, left of the picture, so it is held
        // at 0. Step 5 gives 108, and the tick still fits in the 110 units of width.
        const float x = r.getX() + std::max (0.0f, (22.4f * (float) i - 4.0f)) * s;
        g.fillRect (x, r.getY(), 1.0f * s, r.getHeight());
    }
}

// Paints both the empty track and its filled part. The file name decides: a name with "fill" in it
// gets the accent colour and no outline, any other name the groove colour with an outline.
void drawSliderTrack (Graphics& g, Rectangle<float> r, int, int, const StripSpec& spec, const Palette& pal,
                      const Fonts&)
{
    const bool fill = juce::String (spec.fileName).contains ("fill");
    g.setColour (fill ? pal.accent : pal.groove);
    g.fillRoundedRectangle (r, r.getHeight() * 0.5f);
    if (! fill)
    {
        g.setColour (pal.outline);
        // Inset and line width are not multiplied by scale, so the outline stays one picture pixel
        // thick at any scale and lies just inside the edge.
        g.drawRoundedRectangle (r.reduced (0.5f), r.getHeight() * 0.5f, 1.0f);
    }
}

void drawViewSwitchBack (Graphics& g, Rectangle<float> r, int, int, const StripSpec&, const Palette& pal, const Fonts&)
{
    g.setColour (pal.groove);
    g.fillRoundedRectangle (r, 4.0f * scale);
}

/** A head seen from above (0), from the right (1), from behind (2), or from above with
    headphones (3). */
void drawHead (Graphics& g, Rectangle<float> r, int kind, const Palette& pal)
{
    // Every measure below is a fraction of d, so the head keeps its proportions in the 100 and the
    // 50 unit frames. The widest variant, with headphones, reaches 0.72 d to each side, about 45%
    // of the frame's shorter side, and so stays inside it.
    const float d = std::min (r.getWidth(), r.getHeight()) * 0.62f;
    const auto c = r.getCentre();
    const Colour skin (0xFFB9C3CC), edge (0xFF5A6570);
    g.setColour (skin);
    if (kind == 1)
    {
        // Side view: the face to the right (+y), the ear in the middle.
        g.fillEllipse (c.x - d * 0.5f, c.y - d * 0.55f, d, d * 1.1f);
        juce::Path nose;
        // The triangle's left corners lie inside the head's outline, so nose and head join without
        // a gap.
        nose.addTriangle (c.x + d * 0.48f, c.y - d * 0.1f, c.x + d * 0.66f, c.y + d * 0.08f, c.x + d * 0.46f,
                          c.y + d * 0.14f);
        g.fillPath (nose);
        g.setColour (edge);
        g.fillEllipse (c.x - d * 0.12f, c.y - d * 0.12f, d * 0.2f, d * 0.28f);
        // The side view ends here because what follows, an ear on either side and a nose pointing
        // up, belongs to the other views.
        return;
    }
    // Shared by kinds 0, 2 and 3. The view from behind is just this oval with its two ears, as it
    // gets no nose.
    g.fillEllipse (c.x - d * 0.5f, c.y - d * 0.55f, d, d * 1.1f);
    g.setColour (edge);
    // Ears at both sides.
    g.fillEllipse (c.x - d * 0.62f, c.y - d * 0.16f, d * 0.18f, d * 0.32f);
    g.fillEllipse (c.x + d * 0.44f, c.y - d * 0.16f, d * 0.18f, d * 0.32f);
    if (kind == 0 || kind == 3)
    {
        // The nose points to the front (up on the screen).
        juce::Path nose;
        // The base sits at 0.52 d above the centre, slightly inside the oval whose top is at 0.55
        // d, so no seam shows. The tip at 0.7 d also clears the headphone band, whose outer edge
        // is at 0.64 d.
        nose.addTriangle (c.x - d * 0.1f, c.y - d * 0.52f, c.x + d * 0.1f, c.y - d * 0.52f, c.x, c.y - d * 0.7f);
        g.setColour (skin);
        g.fillPath (nose);
    }
    if (kind == 3)
    {
        g.setColour (pal.accent);
        juce::Path band;
        // JUCE measures arc angles clockwise from twelve o'clock in radians, so -1.7 to 1.7 runs
        // over the top of the head and ends a little below ear height on both sides, where the
        // cups cover the ends.
        band.addCentredArc (c.x, c.y, d * 0.6f, d * 0.6f, 0.0f, -1.7f, 1.7f, true);
        g.strokePath (band, juce::PathStrokeType (d * 0.08f));
        // The cups are drawn after the band and the ears, and are wider and taller than the ears,
        // so they hide both the ears and the ends of the band.
        g.fillRoundedRectangle (c.x - d * 0.72f, c.y - d * 0.22f, d * 0.22f, d * 0.44f, d * 0.06f);
        g.fillRoundedRectangle (c.x + d * 0.5f, c.y - d * 0.22f, d * 0.22f, d * 0.44f, d * 0.06f);
    }
}

void drawHeadFrame (Graphics& g, Rectangle<float> r, int, int, const StripSpec& spec, const Palette& pal, const Fonts&)
{
    const juce::String name (spec.fileName);
    // A name that matches none of the words, such as "head_up.png", falls through to 0, the plain
    // view from above. The headphone picture also has "head_up" in its name and is told apart only
    // by "headphone".
    const int kind = name.contains ("headphone") ? 3 : name.contains ("side") ? 1 : name.contains ("back") ? 2 : 0;
    drawHead (g, r, kind, pal);
}

void drawSpeaker (Graphics& g, Rectangle<float> r, int, int, const StripSpec& spec, const Palette& pal,
                  const Fonts& fonts)
{
    // Margins are 20% of the width and 12% of the height on each side: a 30 by 30 frame gives an
    // upright box of 18 by 22.8.
    const Rectangle<float> box = r.reduced (r.getWidth() * 0.2f, r.getHeight() * 0.12f);
    g.setColour (Colour (0xFF3A434C));
    g.fillRoundedRectangle (box, box.getWidth() * 0.12f);
    g.setColour (pal.text);
    g.drawRoundedRectangle (box, box.getWidth() * 0.12f, 1.0f * scale);
    const float cone = box.getWidth() * 0.6f;
    g.setColour (pal.accent);
    // The circle starts 0.3 of its size above the box's centre and ends 0.7 below it. Sitting low
    // like this, it leaves room at the top for the channel letter.
    g.drawEllipse (box.getCentreX() - cone * 0.5f, box.getCentreY() - cone * 0.3f, cone, cone, 1.0f * scale);
    const juce::String name (spec.fileName);
    // The underscore matters: "speaker_front.png" has an r in it but no "_r", so it stays without
    // a letter, while the two names ending in "_l" and "_r" get theirs.
    if (name.contains ("_l") || name.contains ("_r"))
    {
        g.setColour (pal.text);
        g.setFont (headingFont (fonts, box.getHeight() * 0.3f));
        g.drawText (name.contains ("_l") ? "L" : "R", box.withHeight (box.getHeight() * 0.4f),
                    juce::Justification::centred, false);
    }
}

/** The sound source: a ring with a dot, brighter when hovered. */
void drawCursor (Graphics& g, Rectangle<float> r, int, int, const StripSpec& spec, const Palette& pal, const Fonts&)
{
    const bool over = juce::String (spec.fileName).contains ("m_over");
    // The margin leaves room for the ring's stroke, half of which, 4% of the ring's width, falls
    // outside this rectangle.
    const Rectangle<float> ring = r.reduced (r.getWidth() * 0.12f);
    g.setColour ((over ? pal.accent.brighter (0.4f) : pal.accent).withAlpha (0.35f));
    g.fillEllipse (ring);
    g.setColour (over ? pal.text : pal.accent.brighter (0.2f));
    g.drawEllipse (ring, ring.getWidth() * 0.08f);
    const float dot = ring.getWidth() * 0.32f;
    // The dot takes the colour set for the ring, so both brighten together on hover.
    g.fillEllipse (ring.getCentreX() - dot * 0.5f, ring.getCentreY() - dot * 0.5f, dot, dot);
}

/** A numbered waypoint marker: normal, mouse-over or selected by the file name. */
void drawPoint (Graphics& g, Rectangle<float> r, int, int, const StripSpec& spec, const Palette& pal,
                const Fonts& fonts)
{
    const juce::String name (spec.fileName);
    // Selection wins over hover in the colour choices below, and a name with neither word gives
    // the normal look, a dark disc with a coloured rim.
    const bool select = name.contains ("select"), over = name.contains ("m_over");
    const Colour waypoint (0xFFF0B24A);
    const Rectangle<float> disc = r.reduced (r.getWidth() * 0.06f);
    g.setColour (select ? waypoint : (over ? waypoint.withAlpha (0.7f) : Colour (0xFF2A3138)));
    g.fillEllipse (disc);
    g.setColour (select ? pal.text : waypoint);
    g.drawEllipse (disc.reduced (0.5f * scale), 1.0f * scale);
    g.setColour (select ? Colour (0xFF1E2328) : pal.text);
    g.setFont (headingFont (fonts, disc.getHeight() * 0.8f));
    // The number is the single character after the six of "point_", so "point_3_select.png" gives
    // "3". A number of two digits would show only its first. The small shift down adjusts the
    // digit's position in the disc.
    g.drawText (name.substring (6, 7), disc.translated (0.0f, disc.getHeight() * 0.05f), juce::Justification::centred,
                false);
}

//==============================================================================
void drawPanViewWell (Graphics& g, const Palette& pal)
{
    const auto s = (float) scale;
    g.setColour (Colour (0xFF111417));
    // A square from x 15 to 587 and y 52 to 624. The panel drawn by drawLeftColumn has the same
    // left edge and width and begins 6 units lower.
    g.fillRect (Rectangle<float> (15.0f, 52.0f, 572.0f, 572.0f) * s);
    g.setColour (pal.outline);
    g.drawRect (Rectangle<float> (15.0f, 52.0f, 572.0f, 572.0f) * s, 1.0f * s);
}

void drawLeftColumn (Graphics& g, const Palette& pal, const Fonts& fonts)
{
    drawSection (g, pal, fonts, { 15, 630, 572, 180 }, nullptr);
    g.setColour (pal.textDim);
    g.setFont (headingFont (fonts, 13.0f * scale));
    // The lambda relies on the colour and font set just above. They are set after drawSection, so
    // the labels do not depend on what that call leaves in the Graphics object.
    const auto label = [&] (const char* text, int x, int y, int w)
    { g.drawText (text, x * scale, y * scale, w * scale, 14 * scale, juce::Justification::centredLeft, false); };
    label ("OUTPUT FORMAT", 30, 670, 160);
    label ("HRIR", 30, 715, 160);
    label ("SEQUENCER", 405, 640, 100);
    label ("DOPPLER", 405, 676, 100);
    label ("NEAR HEAD MODEL", 405, 713, 120);
    label ("GAIN", 392, 749, 60);
}

void drawDirectSection (Graphics& g, const Palette& pal, const Fonts& fonts)
{
    drawSection (g, pal, fonts, { 590, 52, 500, 151 }, nullptr);
    // Captions over the value boxes; in cartesian form "xyz.png" covers the first three.
    g.setColour (pal.textDim);
    g.setFont (headingFont (fonts, 13.0f * scale));
    // The first three x values equal 588 plus the offsets 13, 189 and 365 in drawXyz. With its
    // left edge at 588, that picture's captions land on these, so both sets have to move together.
    // WIDTH is a row lower and stays visible in both modes.
    const struct
    {
        const char* text;
        int x, y;
    } captions[] = { { "AZIMUTH", 601, 99 }, { "ELEVATION", 777, 99 }, { "DISTANCE", 953, 99 }, { "WIDTH", 777, 154 } };
    for (const auto& c : captions)
        g.drawText (c.text, c.x * scale, c.y * scale, 90 * scale, 15 * scale, juce::Justification::centredLeft, false);
}

void drawSpatialSection (Graphics& g, const Palette& pal, const Fonts& fonts)
{
    // Offsets below count from this origin, while the visible panel starts 2 units further in. The
    // other sections on the right use the same scheme, which leaves 4 units between neighbours:
    // the reverb panel ends at y 588 and this one starts at 592.
    const int x0 = 588, y0 = 590;
    drawSection (g, pal, fonts, { x0 + 2, y0 + 2, 500, 222 }, "SPATIALIZATION");
    drawCaption (g, pal, fonts, x0 + 152, y0 + 30, "MIX GAIN");
    drawCaption (g, pal, fonts, x0 + 300, y0 + 30, "ROLLOFF");
    drawCaption (g, pal, fonts, x0 + 446, y0 + 30, "FILTER LEN");
    g.setColour (pal.textDim);
    g.setFont (headingFont (fonts, 13.0f * scale));
    const char* rows[] = { "DIRECT", "REFLECT", "REVERB" };
    for (int i = 0; i < 3; ++i)
        g.drawText (rows[i], (x0 + 30) * scale, (y0 + 70 + 55 * i) * scale, 80 * scale, 14 * scale,
                    juce::Justification::centredLeft, false);
}

/** Captions in the section panels: right of a switch's LED, or over a value box (at the
    knob's x - 72 and its y, the panel's origin added). */
void drawLabel (Graphics& g, const Palette& pal, const Fonts& fonts, const char* text, int x, int y, int w = 120)
{
    g.setColour (pal.textDim);
    g.setFont (headingFont (fonts, 13.0f * scale));
    g.drawText (text, x * scale, y * scale, w * scale, 14 * scale, juce::Justification::centredLeft, false);
}

// The caption starts 16 units right of x, which clears the 12 unit wide toggle frame by 4. Text
// box and toggle are both 14 units high, so with the switch at the same x and y they line up.
void drawSwitchCaption (Graphics& g, const Palette& pal, const Fonts& fonts, const char* text, int x, int y)
{
    g.setColour (pal.text);
    g.setFont (headingFont (fonts, 15.0f * scale));
    g.drawText (text, (x + 16) * scale, y * scale, 200 * scale, 14 * scale, juce::Justification::centredLeft, false);
}

// Takes an unscaled rectangle and scales its position and size itself. Passing one that is already
// scaled would apply the factor twice.
void drawWell (Graphics& g, Rectangle<float> r)
{
    const auto s = (float) scale;
    g.setColour (Colour (0xFF111417));
    g.fillRoundedRectangle (r * s, 2.0f * s);
}

void drawReflectionsSection (Graphics& g, const Palette& pal, const Fonts& fonts)
{
    const int x0 = 588, y0 = 205;
    drawSection (g, pal, fonts, { x0 + 2, y0 + 2, 500, 224 }, nullptr);
    drawSwitchCaption (g, pal, fonts, "REFLECTIONS", x0 + 14, y0 + 19);
    drawLabel (g, pal, fonts, "DISTANCE", x0 + 108, y0 + 50);
    drawLabel (g, pal, fonts, "MATERIAL", x0 + 345, y0 + 50);
    const char* walls[] = { "LEFT", "RIGHT", "FRONT", "REAR", "TOP", "BOTTOM" };
    const auto s = (float) scale;
    for (int i = 0; i < 6; ++i)
    {
        // Rows are 25 units apart, from y 272 for LEFT to 397 for BOTTOM.
        const int y = y0 + 67 + 25 * i;
        drawLabel (g, pal, fonts, walls[i], x0 + 30, y + 5, 60);
        // The distance slider's groove, under the fill it draws from (11, 10).
        g.setColour (pal.groove);
        // The groove's middle is at y + 12, as is that of the 14 unit high label starting at y +
        // 5. Its 118 units must not exceed the width of "slider_fill.png", which is 120.
        g.fillRoundedRectangle (Rectangle<float> ((float) (x0 + 99 + 11), (float) (y + 10), 118.0f, 4.0f) * s, 2.0f * s);
    }
}

void drawReverbSection (Graphics& g, const Palette& pal, const Fonts& fonts)
{
    const int x0 = 588, y0 = 433;
    drawSection (g, pal, fonts, { x0 + 2, y0 + 2, 500, 153 }, nullptr);
    drawSwitchCaption (g, pal, fonts, "REVERB", x0 + 14, y0 + 20);
    // The x values here are those of the knobs, not of the captions. The loop takes off 72 and
    // adds 4, so DECAY TIME lands at 588 + 85 - 72 + 4 = 605.
    const struct
    {
        const char* text;
        int x, y;
    } captions[] = { { "DECAY TIME", 85, 50 }, { "ROOM SIZE", 261, 50 }, { "PRE-DELAY", 437, 50 },
                     { "INPUT DAMP", 85, 105 }, { "LOOP DAMP", 261, 105 } };
    for (const auto& c : captions)
        drawLabel (g, pal, fonts, c.text, x0 + c.x - 72 + 4, y0 + c.y, 100);
}

void drawSequencerSection (Graphics& g, const Palette& pal, const Fonts& fonts)
{
    // Same origin as the reflections section. This panel runs from y 207 to 812 and takes the
    // place of the three lower panels, so a background holds either this one or those.
    const int x0 = 588, y0 = 205;
    drawSection (g, pal, fonts, { x0 + 2, y0 + 2, 500, 605 }, nullptr);
    drawSwitchCaption (g, pal, fonts, "SEQUENCER", x0 + 14, y0 + 19);
    drawSwitchCaption (g, pal, fonts, "MUTE FLYBACK", x0 + 378, y0 + 126);
    drawSwitchCaption (g, pal, fonts, "SPHERICAL", x0 + 370, y0 + 569);
    // Unlike in the reverb section, these are the captions' own positions and are used without a
    // knob offset.
    const struct
    {
        const char* text;
        int x, y;
    } captions[] = { { "SLOTS", 17, 49 },      { "SYNC", 146, 49 },     { "LFO RATE", 369, 49 },
                     { "BEAT MUL", 17, 105 },  { "NOTE", 104, 105 },    { "DIRECTION", 246, 105 },
                     { "SHAPE", 369, 419 },    { "WARP", 369, 492 } };
    for (const auto& c : captions)
        drawLabel (g, pal, fonts, c.text, x0 + c.x, y0 + c.y, 110);
    // The curve's well.
    drawWell (g, Rectangle<float> ((float) (x0 + 14), (float) (y0 + 423), 338.0f, 162.0f));
}

/** The output meters' wells and their channel letters. */
void drawMeterWells (Graphics& g, const Palette& pal, const Fonts& fonts)
{
    // Each well is 1 unit larger on every side than the 10 by 146 picture that drawMeterFill
    // paints, so a bar at x 543 and y 641 sits centred in the first one.
    for (int x : { 543, 563 })
        drawWell (g, Rectangle<float> ((float) x - 1.0f, 640.0f, 12.0f, 148.0f));
    g.setColour (pal.textDim);
    g.setFont (headingFont (fonts, 11.0f * scale));
    // Both letters share the centre of their well: 541 + 7 and 542 + 6 are both 548. The text
    // starts at y 789, just below the well's end at 788.
    g.drawText ("L", 541 * scale, 789 * scale, 14 * scale, 12 * scale, juce::Justification::centred, false);
    g.drawText ("R", 561 * scale, 789 * scale, 14 * scale, 12 * scale, juce::Justification::centred, false);
}

/** The level bars' picture: green up to -12 dB, yellow to -3 dB, red above (positions of the
    meter scale from the bottom: -12 dB at 87/146, -3 dB at 129/146). */
void drawMeterFill (Graphics& g, const ProductArt&, const Fonts&)
{
    const auto s = (float) scale;
    const float h = 146.0f;
    const struct
    {
        float from, to;
        Colour colour;
    } bands[] = { { 0.0f, 87.0f, Colour (0xFF58BA5B) },
                  { 87.0f, 129.0f, Colour (0xFFE0C040) },
                  { 129.0f, 146.0f, Colour (0xFFE0503A) } };
    // The bands are counted from the bottom but y grows downwards, hence h - b.to. Green covers y
    // 59 to 146, yellow 17 to 59 and red 0 to 17. Each band must start where the one before it
    // ends, or part of the picture stays unpainted.
    for (const auto& b : bands)
    {
        g.setColour (b.colour);
        g.fillRect (Rectangle<float> (0.0f, h - b.to, 10.0f, b.to - b.from) * s);
    }
    // One-pixel gaps make the bar read as segments.
    g.setColour (Colour (0xFF111417));
    // The gaps fall at y 2, 5, 8 and so on to 143, painted over the finished bands in the colour
    // of the well, so they look like openings to it.
    for (float y = 2.0f; y < h; y += 3.0f)
        g.fillRect (Rectangle<float> (0.0f, y, 10.0f, 0.5f) * s);
}

// Paints back to front: the base fill comes first, then the panels, then what lies on them. The
// meter wells stand within the left column's panel, so they have to follow drawLeftColumn.
void drawBackground (Graphics& g, const ProductArt& art, const Fonts& fonts, bool sequencer)
{
    const auto& pal = art.palette;
    g.fillAll (pal.panel);
    drawMenuBarStrip (g, pal, width, 50);
    drawPanViewWell (g, pal);
    drawLeftColumn (g, pal, fonts);
    drawDirectSection (g, pal, fonts);
    drawMeterWells (g, pal, fonts);
    if (sequencer)
        drawSequencerSection (g, pal, fonts);
    else
    {
        drawReflectionsSection (g, pal, fonts);
        drawReverbSection (g, pal, fonts);
        drawSpatialSection (g, pal, fonts);
    }
}

// The entries in the image list have no place for the sequencer flag, so this function and the
// next each fix it to one value.
void drawBackground1 (Graphics& g, const ProductArt& art, const Fonts& fonts)
{
    drawBackground (g, art, fonts, false);
}

void drawBackground2 (Graphics& g, const ProductArt& art, const Fonts& fonts)
{
    drawBackground (g, art, fonts, true);
}

void drawInfoBar (Graphics& g, const ProductArt& art, const Fonts&)
{
    g.fillAll (art.palette.panel);
    g.setColour (Colour (0xFF16191D));
    g.fillRoundedRectangle (Rectangle<float> (16.0f, 6.0f, (float) width - 32.0f, 48.0f) * (float) scale, 4.0f * scale);
}

/** The X, Y, Z captions over the three coordinate knobs in cartesian mode (the polar captions
    are in the background). */
void drawXyz (Graphics& g, const ProductArt& art, const Fonts& fonts)
{
    // The section's fill under the captions of the three coordinates (box x 13, 189, 365).
    g.fillAll (art.palette.panel.interpolatedWith (art.palette.panelLight, 0.55f));
    g.setColour (art.palette.textDim);
    g.setFont (headingFont (fonts, 13.0f * scale));
    // Left edges of the captions in this picture's own coordinates. The last one ends at 365 + 90
    // = 455, within the 489 units of the picture's width.
    const int xs[] = { 13, 189, 365 };
    const char* names[] = { "X", "Y", "Z" };
    for (int i = 0; i < 3; ++i)
        g.drawText (names[i], xs[i] * scale, 0, 90 * scale, 15 * scale, juce::Justification::centredLeft, false);
}
} // namespace

// The only function here that is visible outside this source. It builds the description and paints
// nothing itself; the painters are just stored in the lists.
ProductArt makeSelvaneArt()
{
    ProductArt sv;
    sv.productName = "Selvane 7";
    // Only the accent is set for this product, and the other colours keep the values a new
    // ProductArt starts with. The painters read the accent from the palette they are given, so
    // this one line recolours them all.
    sv.palette.accent = Colour (0xFF4AA8E8);
    sv.width = width;
    sv.height = height;
    // An entry holds the file name, the kind, two counts, the width and height of a frame and a
    // caption. Entries of kind custom add their painter. The toggle's count of 8 has to agree with
    // the rows that drawToggleFrame tells apart.
    sv.strips = {
        { "3d_switch.png", StripKind::button, 1, 8, 42, 26, "3D" },
        { "arrow_left.png", StripKind::arrow, 1, 4, 18, 26, "<" },
        { "arrow_right.png", StripKind::arrow, 1, 4, 18, 26, ">" },
        { "a_b_button.png", StripKind::button, 1, 8, 36, 26, "A/B" },
        { "cart_switch.png", StripKind::button, 1, 8, 82, 26, "XYZ" },
        { "copy_bank_button.png", StripKind::button, 1, 8, 44, 26, "COPY" },
        { "dotted_quarter_note.png", StripKind::button, 1, 8, 26, 26, "1/4." },
        { "drop_down_button.png", StripKind::arrow, 1, 4, 20, 27, "v" },
        { "knob_2col.png", StripKind::knob, 2, 128, 45, 45, "" },
        { "beats_switch.png", StripKind::button, 1, 8, 60, 26, "BEATS" },
        { "lfo_switch.png", StripKind::button, 1, 8, 60, 26, "LFO" },
        { "logo.png", StripKind::makerLogo, 1, 1, 120, 40, "" },
        { "minus_button.png", StripKind::button, 1, 4, 26, 26, "-" },
        { "plus_button.png", StripKind::button, 1, 4, 26, 26, "+" },
        { "polar_switch.png", StripKind::button, 1, 8, 82, 26, "POLAR" },
        { "power_button.png", StripKind::button, 1, 8, 26, 26, "power" },
        { "quarter_note.png", StripKind::button, 1, 8, 26, 26, "1/4" },
        { "rear_switch.png", StripKind::button, 1, 8, 42, 26, "REAR" },
        { "redo_button.png", StripKind::button, 1, 4, 44, 26, "REDO" },
        { "sequencer_switch.png", StripKind::button, 1, 8, 82, 26, "SEQUENCER" },
        { "setting_button.png", StripKind::button, 1, 8, 50, 26, "TOOLS" },
        { "side_switch.png", StripKind::button, 1, 8, 42, 26, "SIDE" },
        { "spatializer_switch.png", StripKind::button, 1, 8, 82, 26, "SPATIAL" },
        { "Selvane_7.png", StripKind::logo, 1, 4, 130, 34, "SELVANE 7" },
        { "toggle_switch.png", StripKind::custom, 1, 8, 12, 14, "", drawToggleFrame },
        { "top_switch.png", StripKind::button, 1, 8, 42, 26, "TOP" },
        { "triplet_quarter_note.png", StripKind::button, 1, 8, 26, 26, "1/4t" },
        { "undo_button.png", StripKind::button, 1, 4, 44, 26, "UNDO" },
        { "slider_cap.png", StripKind::custom, 1, 1, 16, 22, "", drawSliderCap },
        { "slider_scale.png", StripKind::custom, 1, 1, 110, 5, "", drawSliderScale },
        { "slider_back.png", StripKind::custom, 1, 1, 106, 4, "", drawSliderTrack },
        // Wide enough for the longest track that draws it (the wall distances').
        { "slider_fill.png", StripKind::custom, 1, 1, 120, 4, "", drawSliderTrack },
        // Drawn at its own pixel size (no artwork scaling) under the four view buttons.
        { "top_side_rear_3d_switch_back.png", StripKind::custom, 1, 1, 81, 12, "", drawViewSwitchBack },
        { "head_up.png", StripKind::custom, 1, 1, 100, 100, "", drawHeadFrame },
        { "head_side_right.png", StripKind::custom, 1, 1, 100, 100, "", drawHeadFrame },
        { "head_back.png", StripKind::custom, 1, 1, 100, 100, "", drawHeadFrame },
        { "head_up_headphone.png", StripKind::custom, 1, 1, 50, 50, "", drawHeadFrame },
        { "speaker_front.png", StripKind::custom, 1, 1, 30, 30, "", drawSpeaker },
        { "cursor.png", StripKind::custom, 1, 1, 35, 35, "", drawCursor },
        { "cursor_m_over.png", StripKind::custom, 1, 1, 35, 35, "", drawCursor },
        { "stereo_speakers_l.png", StripKind::custom, 1, 1, 30, 30, "", drawSpeaker },
        { "stereo_speakers_r.png", StripKind::custom, 1, 1, 30, 30, "", drawSpeaker },
    };
    // Eight points with three looks each, 24 names. The number must stay right after "point_" and
    // the words "m_over" and "select" must stay in the names, because drawPoint reads its digit
    // and colours from them.
    static const char* const pointNames[] = {
        "point_1_normal.png", "point_1_m_over.png", "point_1_select.png", "point_2_normal.png", "point_2_m_over.png",
        "point_2_select.png", "point_3_normal.png", "point_3_m_over.png", "point_3_select.png", "point_4_normal.png",
        "point_4_m_over.png", "point_4_select.png", "point_5_normal.png", "point_5_m_over.png", "point_5_select.png",
        "point_6_normal.png", "point_6_m_over.png", "point_6_select.png", "point_7_normal.png", "point_7_m_over.png",
        "point_7_select.png", "point_8_normal.png", "point_8_m_over.png", "point_8_select.png",
    };
    // This has to come after the assignment to strips, which replaces the whole list and would
    // drop points added before it.
    for (const char* name : pointNames)
        sv.strips.push_back ({ name, StripKind::custom, 1, 1, 15, 15, "", drawPoint });
    // These are single pictures without frames. Both backgrounds share one size and differ only in
    // the panels on the right below y 205.
    sv.images = {
        { "background_1.png", width, height, drawBackground1 },
        { "background_2.png", width, height, drawBackground2 },
        { "info_bar.png", width, infoHeight, drawInfoBar },
        { "xyz.png", 489, 15, drawXyz },
        { "vu_meter_fill.png", 10, 146, drawMeterFill },
    };
    return sv;
}
} // namespace artgen
