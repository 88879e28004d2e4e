/*
 * Renders editor artwork into JUCE images and graphics contexts: multi-frame strips for widgets,
 * the maker's logo, and the pieces a product's background is built from. drawStrip allocates a
 * transparent image, walks its frames down each column, clips to one frame at a time and hands it
 * to the drawing function chosen by the spec's kind, with row and column telling it which value or
 * state to show. The frame functions work in image pixels, while the section, caption and menu-bar
 * helpers take screen pixels and multiply by scale themselves. Palette and fonts arrive as
 * arguments and nothing is kept between calls.
 */
#include "ArtStyle.h"

#include <cmath>

namespace artgen
{
namespace
{
using juce::Colour;
using juce::Graphics;
using juce::Rectangle;

constexpr float pi = juce::MathConstants<float>::pi;
// Knob travel: 7 o'clock to 5 o'clock.
constexpr float startAngle = -0.75f * pi;
// JUCE measures arc angles clockwise from 12 o'clock, so the two limits are symmetric about
// straight up and the travel is 1.5 pi, or 270 degrees.
constexpr float endAngle = 0.75f * pi;

} // namespace

juce::Font headingFont (const Fonts& f, float height)
{
    // The height is in image pixels, so callers multiply by scale first. Without a heading
    // typeface the text falls back to JUCE's default font in bold, so artwork can still be drawn.
    return f.heading != nullptr ? juce::Font (f.heading).withHeight (height) : juce::Font (height, juce::Font::bold);
}

juce::Font textFont (const Fonts& f, float height)
{
    return f.text != nullptr ? juce::Font (f.text).withHeight (height) : juce::Font (height);
}

void drawSection (Graphics& g, const Palette& pal, const Fonts& fonts, Rectangle<int> r, const char* title)
{
    // r is in screen pixels; the rectangle, corner radius and line width are all multiplied here,
    // so a caller must not scale them beforehand.
    const auto s = (float) scale;
    g.setColour (pal.panelLight.withAlpha (0.55f));
    g.fillRoundedRectangle (r.toFloat() * s, 4.0f * s);
    g.setColour (pal.outline);
    g.drawRoundedRectangle (r.toFloat() * s, 4.0f * s, 1.0f * s);
    // A null title gives a plain box. The title's own box starts 10 pixels in and 4 down from the
    // section's corner.
    if (title != nullptr)
    {
        g.setColour (pal.textDim);
        g.setFont (headingFont (fonts, 15.0f * s));
        g.drawText (title, (r.getX() + 10) * scale, (r.getY() + 4) * scale, 300 * scale, 16 * scale,
                    juce::Justification::centredLeft, false);
    }
}

void drawCaption (Graphics& g, const Palette& pal, const Fonts& fonts, int cx, int y, const char* text)
{
    g.setColour (pal.text);
    g.setFont (headingFont (fonts, 14.0f * scale));
    // The 120-pixel box is centred by starting it 60 to the left: cx 124 spans x 64 to 184.
    g.drawText (text, (cx - 60) * scale, y * scale, 120 * scale, 16 * scale, juce::Justification::centred, false);
}

void drawMenuBarStrip (Graphics& g, const Palette& pal, int width, int height)
{
    g.setColour (Colour (0xFF16191D));
    g.fillRect (0, 0, width * scale, height * scale);
    g.setColour (pal.accent.withAlpha (0.7f));
    // The accent line is the strip's own last screen row, not an extra one below it: height 50
    // puts it on image rows 98 and 99.
    g.fillRect (0, (height - 1) * scale, width * scale, 1 * scale);
}

void drawKnobFrame (Graphics& g, Rectangle<float> r, float p, bool highlight, const Palette& pal)
{
    // All sizes derive from the shorter side, so the knob stays round in any frame. The arc's
    // outer edge lies at 0.42 + 0.035 = 0.455 of d, inside the frame's half width of 0.5, and its
    // inner edge at 0.385 clears the body's radius of 0.31.
    const float d = std::min (r.getWidth(), r.getHeight());
    const auto c = r.getCentre();
    const float arcRadius = d * 0.42f, arcWidth = d * 0.07f;
    const float bodyRadius = d * 0.31f;
    juce::Path track;
    track.addCentredArc (c.x, c.y, arcRadius, arcRadius, 0.0f, startAngle, endAngle, true);
    g.setColour (pal.groove);
    g.strokePath (track, juce::PathStrokeType (arcWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    // p runs from 0 to 1 over the whole travel; 0.5 gives angle 0, the pointer straight up.
    const float angle = startAngle + p * (endAngle - startAngle);
    // At zero the value arc is skipped, so the lowest position shows only the bare track.
    if (p > 0.0f)
    {
        juce::Path value;
        value.addCentredArc (c.x, c.y, arcRadius, arcRadius, 0.0f, startAngle, angle, true);
        g.setColour (highlight ? pal.accent.brighter (0.35f) : pal.accent);
        g.strokePath (value, juce::PathStrokeType (arcWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    g.setColour (highlight ? pal.panelLight.brighter (0.15f) : pal.panelLight);
    g.fillEllipse (c.x - bodyRadius, c.y - bodyRadius, 2.0f * bodyRadius, 2.0f * bodyRadius);
    g.setColour (pal.outline);
    g.drawEllipse (c.x - bodyRadius, c.y - bodyRadius, 2.0f * bodyRadius, 2.0f * bodyRadius, d * 0.02f);
    const float inner = bodyRadius * 0.25f, outer = bodyRadius * 0.9f;
    // Turns a clockwise angle from 12 o'clock into a direction on a surface whose y grows
    // downwards, hence the negated cosine: angle 0 gives (0, -1), which is up.
    const float sx = std::sin (angle), sy = -std::cos (angle);
    g.setColour (pal.text);
    g.drawLine (c.x + sx * inner, c.y + sy * inner, c.x + sx * outer, c.y + sy * outer, d * 0.05f);
}

/** state: 0 normal, 1 over, 2 down, 3 disabled; on: the toggle is on. */
void drawButtonFrame (Graphics& g, Rectangle<float> r, int state, bool on, const char* label, const Palette& pal,
                      const Fonts& fonts)
{
    // The outline is stroked centred on the body's edge, so half its width falls outside the body.
    // This margin keeps it within the frame.
    auto body = r.reduced (1.0f * scale);
    // The on state picks the base colour first and the mouse state then shifts it, so over, down
    // and disabled work the same way for both toggle positions.
    Colour fill = on ? pal.accent.darker (0.15f) : pal.panelLight;
    if (state == 1)
        fill = fill.brighter (0.12f);
    if (state == 2)
        fill = fill.darker (0.25f);
    if (state == 3)
        fill = fill.withMultipliedAlpha (0.45f);
    g.setColour (fill);
    g.fillRoundedRectangle (body, 3.0f * scale);
    g.setColour (on ? pal.accent.brighter (0.3f) : pal.outline);
    g.drawRoundedRectangle (body, 3.0f * scale, 1.0f * scale);
    // A lit button carries dark ink because its fill is the accent colour; an unlit one uses the
    // palette's light text.
    Colour ink = on ? Colour (0xFF0E1114) : pal.text;
    if (state == 3)
        ink = ink.withMultipliedAlpha (0.4f);
    g.setColour (ink);
    // The label also selects a symbol: "<", ">", "v" and "power" are drawn as shapes and never
    // appear as words. Anything else is printed as text.
    const juce::String text (label);
    if (text == "<" || text == ">" || text == "v")
    {
        const auto c = body.getCentre();
        const float s = std::min (body.getWidth(), body.getHeight()) * 0.22f;
        juce::Path chevron;
        if (text == "<")
            chevron.addTriangle (c.x + s * 0.6f, c.y - s, c.x + s * 0.6f, c.y + s, c.x - s * 0.7f, c.y);
        else if (text == ">")
            chevron.addTriangle (c.x - s * 0.6f, c.y - s, c.x - s * 0.6f, c.y + s, c.x + s * 0.7f, c.y);
        else
            chevron.addTriangle (c.x - s, c.y - s * 0.5f, c.x + s, c.y - s * 0.5f, c.x, c.y + s * 0.7f);
        g.fillPath (chevron);
        return;
    }
    if (text == "power")
    {
        const auto c = body.getCentre();
        const float rad = std::min (body.getWidth(), body.getHeight()) * 0.26f;
        juce::Path ring;
        // The ring runs clockwise from 0.2 pi to 1.8 pi, which leaves a gap of 0.4 pi (72 degrees)
        // centred at the top for the vertical bar to pass through.
        ring.addCentredArc (c.x, c.y, rad, rad, 0.0f, 0.2f * pi, 1.8f * pi, true);
        g.strokePath (ring, juce::PathStrokeType (1.6f * scale, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.drawLine (c.x, c.y - rad * 1.25f, c.x, c.y - rad * 0.2f, 1.6f * scale);
        return;
    }
    g.setFont (headingFont (fonts, body.getHeight() * 0.72f));
    // Kept to one line; a long label may be squeezed to 70 percent of its width before it is
    // shortened.
    g.drawFittedText (text, body.toNearestInt(), juce::Justification::centred, 1, 0.7f);
}

namespace
{
void drawHandleFrame (Graphics& g, Rectangle<float> r, int state, const Palette& pal)
{
    // The dot takes 60 percent of the frame's width. The selected state first fills a disc of 84
    // percent in the text colour, so it shows as a ring around the dot.
    auto dot = r.reduced (r.getWidth() * 0.2f);
    if (state == 2)
    {
        g.setColour (pal.text);
        g.fillEllipse (r.reduced (r.getWidth() * 0.08f));
    }
    g.setColour (state == 1 ? pal.accent.brighter (0.3f) : pal.accent);
    g.fillEllipse (dot);
    g.setColour (juce::Colour (0xFF0E1114));
    g.drawEllipse (dot, 1.0f * scale);
}

void drawMeter (Graphics& g, Rectangle<float> r, bool lit, const Palette& pal)
{
    // Green to -12 dB, yellow to -3 dB, red above on the bar's own scale (bottom to top).
    const float h = r.getHeight();
    struct Band { float from, to; Colour colour; };
    // Bands are fractions of the height from the bottom and must join without gaps. In a frame 448
    // image pixels high, green fills the lowest 336 and yellow continues up to 403.2.
    const Band bands[] = { { 0.0f, 0.75f, Colour (0xFF5FD068) }, { 0.75f, 0.9f, Colour (0xFFF2D04B) },
                           { 0.9f, 1.0f, Colour (0xFFF0584B) } };
    g.setColour (pal.groove);
    g.fillRect (r);
    for (const auto& b : bands)
    {
        g.setColour (lit ? b.colour : b.colour.withMultipliedAlpha (0.18f));
        g.fillRect (r.getX(), r.getBottom() - h * b.to, r.getWidth(), h * (b.to - b.from));
    }
    // Segment gaps every 2 screen pixels, for a calm look at any height.
    g.setColour (pal.groove);
    // Painted last so the gaps cut through every band. At scale 2 they are 2 image pixels high and
    // repeat every 6, counted from the bottom, so the lit and unlit images line up when one is
    // laid over the other.
    for (float y = r.getBottom() - 2.0f * scale; y > r.getY(); y -= 3.0f * scale)
        g.fillRect (r.getX(), y, r.getWidth(), 1.0f * scale);
}

void drawLogoFrame (Graphics& g, Rectangle<float> r, const char* label, int state, const Palette& pal, const Fonts& fonts)
{
    // Over brightens the accent and disabled drops to the dim text colour; normal and down look
    // alike.
    g.setColour (state == 1 ? pal.accent.brighter (0.3f) : (state == 3 ? pal.textDim : pal.accent));
    g.setFont (headingFont (fonts, r.getHeight() * 0.8f));
    g.drawFittedText (label, r.toNearestInt(), juce::Justification::centredLeft, 1, 0.6f);
}
} // namespace

juce::Image drawStrip (const StripSpec& spec, const Palette& pal, const Fonts& fonts)
{
    const int fw = spec.width * scale, fh = spec.height * scale;
    juce::Image image (juce::Image::ARGB, fw * spec.columns, fh * spec.rows, true);
    Graphics g (image);
    const int frames = spec.columns * spec.rows;
    for (int i = 0; i < frames; ++i)
    {
        // Frames run down the first column, then down the second.
        const int column = i / spec.rows, row = i % spec.rows;
        const Rectangle<float> r ((float) (column * fw), (float) (row * fh), (float) fw, (float) fh);
        // Restores the clip after each frame. Without it the clip regions would intersect, and
        // every frame after the first would come out empty.
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (r.toNearestInt());
        switch (spec.kind)
        {
            case StripKind::knob:
                // The row sets the value and the second column the highlight: row 64 of 128 gives
                // 0.5.
                drawKnobFrame (g, r, (float) row / (float) spec.rows, column == 1, pal);
                break;
            case StripKind::button:
            case StripKind::arrow:
                // Four frames hold the mouse states of an untoggled button. With eight, rows 4 to
                // 7 repeat them switched on, so row 6 is down and on.
                if (frames == 4)
                    drawButtonFrame (g, r, row, false, spec.label, pal, fonts);
                else
                    drawButtonFrame (g, r, row % 4, row >= 4, spec.label, pal, fonts);
                break;
            case StripKind::handle:
                drawHandleFrame (g, r, row, pal);
                break;
            case StripKind::meterBar:
                drawMeter (g, r, true, pal);
                break;
            case StripKind::meterBack:
                drawMeter (g, r, false, pal);
                break;
            case StripKind::logo:
                drawLogoFrame (g, r, spec.label, row, pal, fonts);
                break;
            case StripKind::makerLogo:
                // Leaves the frame transparent, since this logo comes from drawMakerLogo.
                break;
            case StripKind::custom:
                if (spec.drawFrame != nullptr)
                    spec.drawFrame (g, r, column, row, spec, pal, fonts);
                break;
        }
    }
    return image;
}

// Unlike a strip's frame size, width and height are image pixels here and are not multiplied by
// scale.
juce::Image drawMakerLogo (int width, int height, const Fonts& fonts)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    Graphics g (image);
    const Rectangle<float> r (0.0f, 0.0f, (float) width, (float) height);
    // A K of two strokes in a ring, then the name.
    const float d = (float) height * 0.8f;
    // Everything follows from the height: at 80 the mark is 64 across, from x 8 to 72, and the
    // name starts at 84.
    const Rectangle<float> mark (r.getX() + (float) height * 0.1f, r.getCentreY() - d * 0.5f, d, d);
    g.setColour (Colour (0xFF3FB7C9));
    g.drawEllipse (mark.reduced (d * 0.04f), d * 0.06f);
    const auto c = mark.getCentre();
    g.setColour (Colour (0xFFE8ECEF));
    const float s = d * 0.24f;
    g.drawLine (c.x - s * 0.8f, c.y - s * 1.3f, c.x - s * 0.8f, c.y + s * 1.3f, d * 0.08f);
    g.drawLine (c.x - s * 0.7f, c.y, c.x + s * 0.9f, c.y - s * 1.3f, d * 0.08f);
    g.drawLine (c.x - s * 0.4f, c.y - s * 0.25f, c.x + s * 0.9f, c.y + s * 1.3f, d * 0.08f);
    g.setFont (headingFont (fonts, (float) height * 0.62f));
    g.drawText ("KORVANE", Rectangle<float> (mark.getRight() + (float) height * 0.15f, r.getY(), r.getRight() - mark.getRight(), r.getHeight()),
                juce::Justification::centredLeft, false);
    return image;
}
} // namespace artgen
