/*
 * Paints one product's window layouts, meters and control strips with JUCE calls and describes
 * them for the artwork list. makeQuorvexArt stores the drawers as function pointers next to file
 * names, grids and sizes, and a caller runs them later. One function paints all four window
 * backgrounds, steered by two flags for the control area and the dynamics view. The strip drawers
 * take the state from the row and, where one function serves several strips, the shape from the
 * label. Sizes are unscaled pixels until px or a factor of scale converts them.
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
// The unnamed namespace keeps this colour and helpers such as px, drawWell and drawThumb private
// to the file. Other product files can use the same names with different values and bodies.
const Colour well (0xFF15191D);

/** Quorvex 7: six-band dynamics, 1020 x 820 (870 with the information bar). */
Rectangle<float> px (int x, int y, int w, int h)
{
    return Rectangle<int> (x, y, w, h).toFloat() * (float) scale;
}

void drawWell (Graphics& g, int x, int y, int w, int h)
{
    g.setColour (well);
    g.fillRoundedRectangle (px (x, y, w, h), 3.0f * scale);
}

/** The window background for one view layout: the band display, the dynamics view and the
    control area as the layout shows them. */
void drawLayout (Graphics& g, const ProductArt& art, const Fonts& fonts, bool controls, bool dyn)
{
    const auto& pal = art.palette;
    g.fillAll (pal.panel);
    // Takes the width from the art object, so makeQuorvexArt has to set it even though it has no
    // single background.
    drawMenuBarStrip (g, pal, art.width, 50);
    // Without the control area the views grow downwards. The well ends at 54 + 411 = 465 or 54 +
    // 702 = 756, and the button row below starts at 472 or 762, so the two pairs of numbers must
    // change together.
    const int viewHeight = controls ? 411 : 702;
    // Band display and dynamics view frames (the views draw their own plots inside).
    drawSection (g, pal, fonts, { 12, 52, dyn ? 656 : 998, viewHeight + 4 }, nullptr);
    // The display leaves room on the right when the dynamics view is shown: its well then ends at
    // 17 + 647 = 664, before the other well at 670. Otherwise it runs to 1005.
    drawWell (g, 17, 54, dyn ? 647 : 988, viewHeight);
    if (dyn)
    {
        drawSection (g, pal, fonts, { 666, 52, 344, viewHeight + 4 }, nullptr);
        drawWell (g, 670, 54, 330, viewHeight);
    }
    const int buttonsY = controls ? 472 : 762;
    drawSection (g, pal, fonts, { 12, buttonsY, 998, 42 }, nullptr);
    // In the tall layouts the views already fill the space below, so the panels that follow would
    // be painted over them.
    if (! controls)
        return;

    // Band controls: knobs, value boxes and wheels of the current band.
    drawSection (g, pal, fonts, { 12, 518, 664, 206 }, nullptr);
    for (int i = 0; i < 6; ++i)
    {
        // Six columns 102 apart, from 49 to 559. Each has a value box and, further down, a well
        // for the wheel.
        const int x = 49 + 102 * i;
        drawWell (g, x, 579, 72, 24);
        // Two pixels larger on each side than the 72 x 32 wheel frame, so a rim shows around a
        // wheel placed at x, 638.
        drawWell (g, x - 2, 636, 76, 36);
    }
    // Knee and key source combo wells.
    drawWell (g, 278, 691, 124, 24);
    drawWell (g, 482, 691, 124, 24);
    // Crossover row (and, on its panel, the side-chain EQ group).
    drawSection (g, pal, fonts, { 12, 730, 664, 76 }, nullptr);
    // The columns are 153 apart, and the well after the loop continues the step at 508. That one
    // is 126 x 26, the frame size of the side-chain monitor button.
    for (int x : { 49, 202, 355 })
        drawWell (g, x, 752, 124, 24);
    drawWell (g, 508, 752, 126, 26);
    // Meters: limiter, input and output, each a pair of bars with read-outs above.
    drawSection (g, pal, fonts, { 684, 518, 326, 288 }, nullptr);
    // Three pairs of bars, 48 apart within a pair. The grooves are as wide as the 14 x 173 meter
    // images and one pixel taller.
    for (int x : { 704, 752, 804, 852, 906, 954 })
    {
        g.setColour (pal.groove);
        g.fillRect (px (x, 561, 14, 174));
    }
    // Each read-out spans its pair: 696 to 774 covers the bars from 704 to 766. It ends at 537 +
    // 24 = 561, where the grooves begin.
    for (int x : { 696, 796, 898 })
        drawWell (g, x, 537, 78, 24);
    drawWell (g, 805, 737, 60, 18);
    drawWell (g, 908, 737, 60, 18);
}

// The image table takes functions without extra arguments, so each flag pair needs a wrapper.
// Layout 1 has controls and dynamics, 2 controls alone, 3 neither, and 4 dynamics alone. The order
// is not a binary count, so check it before adding a layout.
void drawLayout1 (Graphics& g, const ProductArt& art, const Fonts& fonts)
{
    drawLayout (g, art, fonts, true, true);
}
void drawLayout2 (Graphics& g, const ProductArt& art, const Fonts& fonts)
{
    drawLayout (g, art, fonts, true, false);
}
void drawLayout3 (Graphics& g, const ProductArt& art, const Fonts& fonts)
{
    drawLayout (g, art, fonts, false, false);
}
void drawLayout4 (Graphics& g, const ProductArt& art, const Fonts& fonts)
{
    drawLayout (g, art, fonts, false, true);
}

void drawInfoBar (Graphics& g, const ProductArt& art, const Fonts&)
{
    g.fillAll (art.palette.panel);
    g.setColour (well);
    // The panel is 988 wide in a 1020 wide picture, which leaves 16 pixels on either side. The
    // accent line above it uses the same margins.
    g.fillRoundedRectangle (px (16, 6, 988, 44), 4.0f * scale);
    g.setColour (art.palette.accent.withAlpha (0.5f));
    g.fillRect (px (16, 0, 988, 1));
}

void drawScEqBackground (Graphics& g, const ProductArt& art, const Fonts&)
{
    g.setColour (art.palette.panelLight);
    // The picture is not filled first, so the small areas outside the rounded corners stay as they
    // were.
    g.fillRoundedRectangle (px (0, 0, 321, 65), 4.0f * scale);
    g.setColour (art.palette.accent.withAlpha (0.6f));
    // Half a pixel of inset keeps the one pixel outline wholly inside the picture; on the edge
    // itself, half of it would be cut off.
    g.drawRoundedRectangle (px (0, 0, 321, 65).reduced (0.5f * scale), 4.0f * scale, 1.0f * scale);
    g.setColour (well);
    g.fillRoundedRectangle (px (78, 12, 66, 24), 3.0f * scale);
    g.fillRoundedRectangle (px (231, 12, 66, 24), 3.0f * scale);
}

/** A vertical bar lit bottom to top: colours over positions (0 bottom .. 1 top). */
void drawVerticalBar (Graphics& g, int w, int h, std::initializer_list<std::pair<float, Colour>> bands)
{
    // Each entry gives the upper end of its colour, and from remembers where the one before it
    // stopped. The entries must therefore rise, and the last has to be 1 to light the bar up to
    // the top.
    float from = 0.0f;
    for (const auto& b : bands)
    {
        g.setColour (b.second);
        // The bar's height is measured from the top, so a band starts at 1 minus its upper end. On
        // 173 pixels a first band up to 4 / 7 starts at y 74.1 and is 98.9 high.
        g.fillRect (0.0f, (float) (h * scale) * (1.0f - b.first), (float) (w * scale),
                    (float) (h * scale) * (b.first - from));
        from = b.first;
    }
    g.setColour (Colour (0xFF13171B));
    // Dark lines one pixel high, every 3 pixels, painted over the colours. Counting from the
    // bottom keeps the segments in step with the low end.
    for (float y = (float) (h * scale) - 2.0f * scale; y > 0.0f; y -= 3.0f * scale)
        g.fillRect (0.0f, y, (float) (w * scale), 1.0f * scale);
}

void drawLevelBar (Graphics& g, const ProductArt&, const Fonts&)
{
    // Green up to -6 dB, amber to 0 dB, red above (the level scale's positions 4/7 and 6/7).
    drawVerticalBar (
        g, 14, 173,
        { { 4.0f / 7.0f, Colour (0xFF5BBB5A) }, { 6.0f / 7.0f, Colour (0xFFF3AF25) }, { 1.0f, Colour (0xFFEE2C24) } });
}

void drawLimiterBar (Graphics& g, const ProductArt& art, const Fonts&)
{
    // A single band up to 1 lights the whole bar in one colour, half way between the accent and an
    // orange red, so it follows a changed accent.
    drawVerticalBar (g, 14, 173, { { 1.0f, art.palette.accent.interpolatedWith (Colour (0xFFE0603A), 0.5f) } });
}

void drawHorizontalBar (Graphics& g, const ProductArt&, const Fonts&)
{
    const float w = 270.0f * scale, h = 14.0f * scale;
    // The gradient is tied to the full length of the bar, so a colour stands for a fixed position.
    // A caller that shows part of the picture should crop it and not squeeze it.
    g.setGradientFill (juce::ColourGradient (Colour (0xFF5BBB5A), 0.0f, 0.0f, Colour (0xFFF3AF25), w, 0.0f, false));
    g.fillRect (0.0f, 0.0f, w, h);
    g.setColour (Colour (0xFF13171B));
    // Two lit pixels, then one dark. The width of 270 is a multiple of 3, so the last segment is
    // complete and ends in a dark line.
    for (float x = 2.0f * scale; x < w; x += 3.0f * scale)
        g.fillRect (x, 0.0f, 1.0f * scale, h);
}

void drawHorizontalBack (Graphics& g, const ProductArt& art, const Fonts&)
{
    g.setColour (art.palette.outline);
    g.fillRoundedRectangle (0.0f, 0.0f, 274.0f * scale, 18.0f * scale, 2.0f * scale);
    g.setColour (art.palette.groove);
    // Leaves a rim of 2 pixels on all sides; the opening is exactly the 270 x 14 of the horizontal
    // meter image.
    g.fillRect (px (2, 2, 270, 14));
}

//==============================================================================
// Frames of the product's own widgets.

juce::Colour stateFill (const Palette& pal, int state)
{
    // Handles hover and pressed. States 0 and 3 come back unchanged, and the caller fades state 3
    // through the alpha.
    Colour fill = pal.panelLight;
    if (state == 1)
        fill = fill.brighter (0.12f);
    if (state == 2)
        fill = fill.darker (0.25f);
    return fill;
}

/** A small square button with an icon: undo, redo, copy, tools, menu (state = row for 4-frame
    strips, row % 4 and on = row >= 4 for 8-frame strips). */
void drawIconButton (Graphics& g, Rectangle<float> r, int, int row, const StripSpec& spec, const Palette& pal,
                     const Fonts&)
{
    // The strip's row count decides how a row is read. Row 3 of the 4-row undo strip is disabled,
    // while row 7 of the 8-row copy strip is disabled and on. A strip with another row count would
    // be read like a 4-row one.
    const int state = spec.rows == 8 ? row % 4 : row;
    const bool on = spec.rows == 8 && row >= 4;
    auto body = r.reduced (1.0f * scale);
    g.setColour (on ? pal.accent.darker (0.15f)
                    : stateFill (pal, state).withMultipliedAlpha (state == 3 ? 0.45f : 1.0f));
    g.fillRoundedRectangle (body, 3.0f * scale);
    g.setColour (on ? pal.accent.brighter (0.3f) : pal.outline);
    g.drawRoundedRectangle (body, 3.0f * scale, 1.0f * scale);
    g.setColour ((on ? Colour (0xFF0E1114) : pal.text).withMultipliedAlpha (state == 3 ? 0.4f : 1.0f));
    const auto c = body.getCentre();
    // Half the icon's size, from the shorter side. A 26 pixel button has a 24 pixel body, so s is
    // 6.72 before scaling, and the icon shapes below are multiples of it.
    const float s = std::min (body.getWidth(), body.getHeight()) * 0.28f;
    const juce::String icon (spec.label);
    const juce::PathStrokeType stroke (1.6f * scale, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    if (icon == "undo" || icon == "redo")
    {
        // Mirrors the drawing, so one piece of code serves both arrows. Undo has its head on the
        // left, redo on the right.
        const float dir = icon == "undo" ? 1.0f : -1.0f;
        juce::Path arc;
        // For undo the arc runs clockwise from -90 degrees, the left side, over the top to 108
        // degrees. Redo has both signs flipped and runs the other way.
        arc.addCentredArc (c.x, c.y + s * 0.2f, s, s, 0.0f, -0.5f * pi * dir, 0.6f * pi * dir, true);
        g.strokePath (arc, stroke);
        juce::Path head;
        // The head sits at the arc's start, at the height of the arc's centre, and points down. It
        // has to use the same 0.2 offset as the arc, or the two come apart.
        const float hx = c.x - dir * s, hy = c.y + s * 0.2f;
        head.addTriangle (hx - dir * s * 0.55f, hy - s * 0.1f, hx + dir * s * 0.55f, hy - s * 0.1f, hx, hy + s * 0.65f);
        g.fillPath (head);
    }
    else if (icon == "copy")
    {
        // Two sheets shifted against each other by half of s. Together they span 0.9 s to either
        // side and s up and down, so the pair stays centred.
        g.drawRoundedRectangle (c.x - s * 0.9f, c.y - s, s * 1.3f, s * 1.5f, 1.0f * scale, 1.4f * scale);
        g.drawRoundedRectangle (c.x - s * 0.4f, c.y - s * 0.5f, s * 1.3f, s * 1.5f, 1.0f * scale, 1.4f * scale);
    }
    else if (icon == "tools")
    {
        g.drawEllipse (c.x - s * 0.55f, c.y - s * 0.55f, s * 1.1f, s * 1.1f, 1.6f * scale);
        // Eight teeth at 45 degree steps, from just outside the ring at 0.55 s out to 1.05 s.
        for (int k = 0; k < 8; ++k)
        {
            const float a = (float) k * pi / 4.0f;
            g.drawLine (c.x + std::cos (a) * s * 0.6f, c.y + std::sin (a) * s * 0.6f, c.x + std::cos (a) * s * 1.05f,
                        c.y + std::sin (a) * s * 1.05f, 1.8f * scale);
        }
    }
    else // menu: three lines
        for (int k = -1; k <= 1; ++k)
            g.drawLine (c.x - s, c.y + (float) k * s * 0.6f, c.x + s, c.y + (float) k * s * 0.6f, 1.6f * scale);
}

/** The endless wheel: ribs that move a 24th of a turn each frame. */
void drawWheelFrame (Graphics& g, Rectangle<float> r, int, int row, const StripSpec& spec, const Palette& pal,
                     const Fonts&)
{
    auto body = r.reduced (2.0f * scale, 4.0f * scale);
    // Dark at both sides and light in the middle, which makes the flat rectangle look like a drum.
    juce::ColourGradient shade (pal.groove, body.getX(), 0.0f, pal.groove, body.getRight(), 0.0f, false);
    shade.addColour (0.5, pal.panelLight.brighter (0.25f));
    g.setGradientFill (shade);
    g.fillRoundedRectangle (body, 4.0f * scale);
    // Ribs on a drum seen from the front: x = centre + radius sin (angle).
    const float phase = (float) row / (float) spec.rows;
    const int ribs = 16;
    for (int k = 0; k < ribs; ++k)
    {
        // Spreads the ribs over the visible half, from -90 to 90 degrees. With phase 0, rib 8 is
        // in the middle at angle 0.
        const float a = ((float) k + phase) / (float) ribs * pi - 0.5f * pi;
        // Ribs at the very edge are left out, where they would crowd together. In row 0 this drops
        // rib 0 at -90 degrees, and by row 12 it has come far enough in to be drawn.
        if (std::abs (a) > 0.47f * pi)
            continue;
        const float x = body.getCentreX() + std::sin (a) * body.getWidth() * 0.48f;
        // Ribs are solid in the middle and fade to about half strength at the sides.
        g.setColour (pal.groove.withAlpha (0.5f + 0.5f * std::cos (a)));
        g.fillRect (x - 0.5f * scale, body.getY() + 2.0f * scale, 1.2f * scale, body.getHeight() - 4.0f * scale);
    }
    g.setColour (pal.accent.withAlpha (0.55f));
    g.drawRoundedRectangle (body, 4.0f * scale, 1.0f * scale);
}

/** A slide switch (off in frames 0..3, on in 4..7). */
void drawSwitchFrame (Graphics& g, Rectangle<float> r, int, int row, const StripSpec&, const Palette& pal, const Fonts&)
{
    const bool on = row >= 4;
    auto body = r.reduced (2.0f * scale);
    g.setColour (on ? pal.accent.darker (0.2f) : pal.groove);
    g.fillRoundedRectangle (body, body.getHeight() * 0.5f);
    const float d = body.getHeight() - 4.0f * scale;
    // The knob keeps 2 pixels of space to the body's end. In a 40 x 20 frame the body is 36 x 16
    // and the knob 12 wide, so switching moves it by 36 - 12 - 4 = 20 pixels.
    const float x = on ? body.getRight() - d - 2.0f * scale : body.getX() + 2.0f * scale;
    g.setColour (row % 4 == 1 ? pal.text : pal.text.darker (0.15f));
    g.fillEllipse (x, body.getY() + 2.0f * scale, d, d);
}

/** Handles of the band display: gain arrows (up: the high gain, its tip 5 pixels below the top;
    down: the low gain, its tip 20 pixels down), the threshold point and the side-chain EQ point;
    frame 2 marks the current band. */
void drawHandle (Graphics& g, Rectangle<float> r, int, int row, const StripSpec& spec, const Palette& pal, const Fonts&)
{
    const juce::String kind (spec.label);
    const float s = (float) scale;
    const float cx = r.getCentreX();
    // The label picks colour and shape. The two arrows share the accent, so they are told apart by
    // their direction.
    Colour fill = kind == "thresh" ? Colour (0xFFFF9900) : kind == "sceq" ? Colour (0xFFE04848) : pal.accent;
    if (row == 1)
        fill = fill.brighter (0.3f);
    const Colour rim = row == 2 ? pal.text : Colour (0xFF0E1114);
    juce::Path p;
    if (kind == "up")
        p.addTriangle (cx, r.getY() + 5.0f * s, cx - 8.0f * s, r.getY() + 17.0f * s, cx + 8.0f * s,
                       r.getY() + 17.0f * s);
    else if (kind == "down")
        p.addTriangle (cx, r.getY() + 20.0f * s, cx - 8.0f * s, r.getY() + 8.0f * s, cx + 8.0f * s,
                       r.getY() + 8.0f * s);
    else
    {
        // The two points have frames of different size, 26 and 18 pixels. The factors make them
        // nearly equal on screen: 26 * 0.42 = 10.9 and 18 * 0.62 = 11.2.
        const float d = r.getWidth() * (kind == "sceq" ? 0.62f : 0.42f);
        p.addEllipse (r.getCentreX() - d / 2, r.getCentreY() - d / 2, d, d);
    }
    g.setColour (fill);
    g.fillPath (p);
    g.setColour (rim);
    // The current band's handle has a thicker outline in the text colour, so it stands out without
    // a change of fill.
    g.strokePath (p, juce::PathStrokeType ((row == 2 ? 1.6f : 1.0f) * s));
}

/** The gain sliders' thumb and the dynamics view's threshold pointer. */
void drawThumb (Graphics& g, Rectangle<float> r, int, int, const StripSpec& spec, const Palette& pal, const Fonts&)
{
    const juce::String kind (spec.label);
    const float s = (float) scale;
    if (kind == "thresh")
    {
        juce::Path p;
        // A pointer facing down, 14 pixels wide. In its 20 pixel frame the base is at y 6 and the
        // tip at 18.
        p.addTriangle (r.getCentreX(), r.getBottom() - 2.0f * s, r.getCentreX() - 7.0f * s, r.getY() + 6.0f * s,
                       r.getCentreX() + 7.0f * s, r.getY() + 6.0f * s);
        g.setColour (Colour (0xFFFF9900));
        g.fillPath (p);
        g.setColour (Colour (0xFF0E1114));
        g.strokePath (p, juce::PathStrokeType (1.0f * s));
        return;
    }
    auto body = r.reduced (1.0f * s, 1.0f * s);
    g.setColour (pal.text.darker (0.1f));
    g.fillRoundedRectangle (body, 2.0f * s);
    g.setColour (pal.accent);
    // The grip line across the thumb's middle marks the value. On the 30 x 12 slider it is 22 long
    // and 2 high.
    g.fillRect (body.getX() + 3.0f * s, body.getCentreY() - 1.0f * s, body.getWidth() - 6.0f * s, 2.0f * s);
}
} // namespace

ProductArt makeQuorvexArt()
{
    ProductArt qx;
    qx.productName = "Quorvex 7";
    qx.palette.accent = Colour (0xFF9B7BE0);
    // Set although drawBackground is null, because drawLayout reads the width for the menu bar.
    // The image table below repeats both numbers, so they must be kept equal.
    qx.width = 1020;
    qx.height = 820;
    qx.drawBackground = nullptr; // four layout backgrounds instead
    // The entries are positional: file, kind, columns, rows, frame width, frame height, label and
    // drawer. For the custom strips here the label selects an icon or a handle shape and must
    // match the text compared in the drawer.
    qx.strips = {
        { "power_button.png", StripKind::button, 1, 8, 26, 26, "power" },
        { "logo.png", StripKind::makerLogo, 1, 1, 150, 44, "" },
        { "Quorvex_7.png", StripKind::logo, 1, 4, 152, 34, "QUORVEX 7" },
        { "undo_button.png", StripKind::custom, 1, 4, 26, 26, "undo", drawIconButton },
        { "redo_button.png", StripKind::custom, 1, 4, 26, 26, "redo", drawIconButton },
        { "arrow_left.png", StripKind::arrow, 1, 4, 18, 26, "<" },
        { "arrow_right.png", StripKind::arrow, 1, 4, 18, 26, ">" },
        { "a_b_button.png", StripKind::button, 1, 8, 32, 26, "A/B" },
        { "copy_bank_button.png", StripKind::custom, 1, 8, 26, 26, "copy", drawIconButton },
        { "setting_button.png", StripKind::custom, 1, 8, 26, 26, "tools", drawIconButton },
        { "switch.png", StripKind::custom, 1, 8, 40, 20, "", drawSwitchFrame },
        { "drop_down_button.png", StripKind::arrow, 1, 4, 22, 26, "v" },
        { "knob_2col.png", StripKind::knob, 2, 128, 55, 55, "" },
        { "knob_small_2col.png", StripKind::knob, 2, 128, 45, 45, "" },
        { "wheel.png", StripKind::custom, 1, 24, 72, 32, "", drawWheelFrame },
        { "plus_button.png", StripKind::button, 1, 4, 26, 26, "+" },
        { "minus_button.png", StripKind::button, 1, 4, 26, 26, "-" },
        { "byp_button.png", StripKind::button, 1, 8, 50, 26, "BYPASS" },
        { "solo_button.png", StripKind::button, 1, 8, 26, 26, "S" },
        { "mute_button.png", StripKind::button, 1, 8, 26, 26, "M" },
        { "spect_button.png", StripKind::button, 1, 8, 50, 26, "SPECT" },
        { "menu_button.png", StripKind::custom, 1, 8, 26, 26, "menu", drawIconButton },
        { "dyn_button.png", StripKind::button, 1, 8, 50, 26, "DYN" },
        { "sc_eq_button.png", StripKind::button, 1, 8, 50, 26, "SC EQ" },
        { "view_button.png", StripKind::button, 1, 8, 78, 26, "VIEW" },
        { "learn_button.png", StripKind::button, 1, 8, 74, 26, "LEARN" },
        { "limiter_button.png", StripKind::button, 1, 8, 67, 26, "LIMITER" },
        { "sc_monitor_button.png", StripKind::button, 1, 8, 126, 26, "SC MONITOR" },
        { "up_arrow.png", StripKind::custom, 1, 3, 26, 26, "up", drawHandle },
        { "down_arrow.png", StripKind::custom, 1, 3, 26, 26, "down", drawHandle },
        { "orange_point.png", StripKind::custom, 1, 3, 26, 26, "thresh", drawHandle },
        { "slider.png", StripKind::custom, 1, 1, 30, 12, "gain", drawThumb },
        { "threshold_arrow_normal.png", StripKind::custom, 1, 1, 20, 20, "thresh", drawThumb },
        { "red_point.png", StripKind::custom, 1, 3, 18, 18, "sceq", drawHandle },
    };
    // The sizes for the meters and the two panels are repeated inside their drawers. Change both,
    // or the drawing will no longer fill its picture.
    qx.images = {
        { "background_1.png", 1020, 820, drawLayout1 },
        { "background_2.png", 1020, 820, drawLayout2 },
        { "background_3.png", 1020, 820, drawLayout3 },
        { "background_4.png", 1020, 820, drawLayout4 },
        { "info_bar.png", 1020, 63, drawInfoBar },
        { "eq_background.png", 321, 65, drawScEqBackground },
        { "vu_meter.png", 14, 173, drawLevelBar },
        { "vu_meter_limiter.png", 14, 173, drawLimiterBar },
        { "vu_meter_hor.png", 270, 14, drawHorizontalBar },
        { "vu_meter_hor_background.png", 274, 18, drawHorizontalBack },
    };
    return qx;
}
} // namespace artgen
