/*
 * Turns mouse positions on a rectangle into normalised values of three host parameters, and
 * parameter values back into the place of a dot. A press opens the gesture, stores the two sizes
 * as they stand and goes through dragTo, which feeds setSizePosition and setTimePosition; these
 * keep the new position, write to the processor and ask for a repaint. updateFromParameters is the
 * way back from the host. posX and posY are shared by both directions, and comparing with them
 * first stops a value already shown from causing another write or repaint.
 */
#include "RvbCtlComp.h"

#include "Hk7Editor.h"
#include "Hk7EditorLayout.h"
#include "Hk7Processor.h"
#include "HkParamTable.h"

#include <algorithm>

namespace
{
const char* const hoverText = "This control simultaneously adjusts the decay time and room size. Drag the control "
                              "up-down to scale reverb time, drag left-right to scale reverb and early relection size.";
}

RvbCtlComp::RvbCtlComp (Hk7Editor& e) : editor (e), processor (e.getHkProcessor())
{
    // If the strip index does not exist, dot stays null and paint leaves the dot out.
    if (editor.getNumImageStrips() > hkStripRedDot)
        dot = editor.getImageStrip (hkStripRedDot);
}

// The excess is moved across so that the average still equals b. With sizes 0.9 and 0.5 and b =
// 0.9, delta is 0.2 and gives 1.1 and 0.7; the 0.1 above the end goes to c, ending at 1.0 and 0.8.
void RvbCtlComp::transferSizes (float s2, float s10, float b, float& a, float& c)
{
    const float delta = b - (s2 + s10) / 2.0f;
    a = s2 + delta;
    c = s10 + delta;
    if (a > 1.0f)
    {
        c += a - 1.0f;
        a = 1.0f;
    }
    else if (a < 0.0f)
    {
        // a is negative here, so adding it lowers c: sizes 0.1 and 0.5 with b = 0.1 give -0.1 and
        // 0.3, then 0.0 and 0.2.
        c += a;
        a = 0.0f;
    }
    if (c > 1.0f)
    {
        a += c - 1.0f;
        c = 1.0f;
    }
    else if (c < 0.0f)
    {
        a += c;
        c = 0.0f;
    }
    // For b within 0 to 1 the transfer already lands in range apart from rounding; the clamps also
    // cover a b outside it.
    a = std::clamp (a, 0.0f, 1.0f);
    c = std::clamp (c, 0.0f, 1.0f);
}

void RvbCtlComp::updateFromParameters()
{
    const float x = std::clamp (
        (processor.getParamNormalized (HkParams::reflSize) + processor.getParamNormalized (HkParams::lateSize)) / 2.0f,
        0.0f, 1.0f);
    const float y = std::clamp (processor.getParamNormalized (HkParams::lateDecay), 0.0f, 1.0f);
    // NaN from a broken value stays out: the dot keeps its place.
    const bool moved = (x == x && x != posX) || (y == y && y != posY);
    // Each axis is tested by itself, so a NaN in one still lets the other follow its parameter.
    if (x == x)
        posX = x;
    if (y == y)
        posY = y;
    if (moved)
        requestRepaint();
}

void RvbCtlComp::setSizePosition (float x, bool notify)
{
    const float b = std::clamp (x, 0.0f, 1.0f);
    // Dragging on past the edge keeps b at the same end, so no further writes go to the host.
    if (b == posX)
        return;
    posX = b;
    if (notify)
    {
        // Working from the sizes at the press lets a drag undo itself: 0.9 and 0.5 become 1.0 and
        // 1.0 at b = 1, and return to 0.9 and 0.5 at b = 0.7.
        float a, c;
        transferSizes (start2, start10, b, a, c);
        processor.setParamNormalizedNotifyingHost (HkParams::reflSize, a);
        processor.setParamNormalizedNotifyingHost (HkParams::lateSize, c);
    }
    requestRepaint();
}

void RvbCtlComp::setTimePosition (float y, bool notify)
{
    const float v = std::clamp (y, 0.0f, 1.0f);
    if (v == posY)
        return;
    posY = v;
    if (notify)
        processor.setParamNormalizedNotifyingHost (HkParams::lateDecay, v);
    requestRepaint();
}

juce::Point<int> RvbCtlComp::dotCentre() const
{
    // Pixel y grows downwards, hence 1 - posY: in a 100 x 200 rectangle at (19, 24), position
    // (0.5, 0.25) is pixel (69, 174).
    return { (int) ((float) control.getX() + (float) control.getWidth() * posX),
             (int) ((float) control.getY() + (1.0f - posY) * (float) control.getHeight()) };
}

void RvbCtlComp::requestRepaint()
{
    ++repaintRequests;
    repaint();
}

void RvbCtlComp::resized()
{
    // Leaves 19 pixels left, 31 right, 24 above and 27 below, where paint puts the title and the
    // axis names.
    control = { 19, 24, getWidth() - 50, getHeight() - 51 };
}

void RvbCtlComp::paint (juce::Graphics& g)
{
    const int x0 = control.getX(), y0 = control.getY(), w = control.getWidth(), h = control.getHeight();
    g.setColour (editor.getNamedColour (isHot() ? "axisGridHighlight" : "axisGrid"));
    g.drawRect (control.expanded (1), 1);
    g.setColour (editor.getNamedColour ("axisGrid"));
    g.fillRect (x0 + w / 2, y0, 1, h);
    g.fillRect (x0, y0 + h / 2, w, 1);

    const juce::Colour titleColour = editor.getNamedColour ("plotTitleFont");
    g.setFont (editor.getTitleFont());
    g.setColour (titleColour);
    g.drawText ("CHARACTER", x0 - 1, y0 - 14, w, 10, juce::Justification::centredLeft, true);

    const juce::Font axisFont = editor.getTitleFont().withHeight (14.0f).withHorizontalScale (1.2f);
    // "TIME" reads upwards, centred on the rectangle's middle, just left of it.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (axisFont, "TIME", 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath (outline);
    const float textWidth = outline.getBounds().getWidth();
    // Turned by a quarter, the text's width becomes its height, so starting half of it below the
    // middle centres it.
    outline.applyTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi)
                                .translated ((float) (x0 - 5), (float) (y0 + h / 2) + textWidth / 2.0f));
    if (! g.getClipBounds().isEmpty() && ! outline.isEmpty())
        g.fillPath (outline);
    g.setFont (axisFont);
    g.drawText ("SIZE", x0 + (w - 32) / 2, y0 + h + 6, 32, 7, juce::Justification::centred, true);

    if (dot != nullptr)
    {
        const int fw = dot->getWidth(), fh = dot->getHeight();
        const auto c = dotCentre();
        dot->drawFrame (g, 0, { c.x - fw / 2, c.y - fh / 2, fw, fh });
    }
}

void RvbCtlComp::mouseMove (const juce::MouseEvent& e)
{
    const bool inside = control.contains (e.getPosition());
    setInfoText (inside ? hoverText : "");
    if (inside != hover)
    {
        hover = inside;
        repaint();
    }
}

void RvbCtlComp::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void RvbCtlComp::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void RvbCtlComp::mouseDown (const juce::MouseEvent& e)
{
    // A second button pressed during a drag must not open the gesture again.
    if (! control.contains (e.getPosition()) || dragging)
        return;
    dragging = true;
    // The decay time is written by the same drag, so it belongs to the same gesture.
    processor.addGestureParam (HkParams::reflSize);
    processor.addGestureParam (HkParams::lateSize);
    processor.addGestureParam (HkParams::lateDecay);
    processor.beginGestures();
    // Both sizes must be read before dragTo, which already moves the dot to the pressed point and
    // overwrites them.
    start2 = processor.getParamNormalized (HkParams::reflSize);
    start10 = processor.getParamNormalized (HkParams::lateSize);
    dragTo (e.getPosition());
}

void RvbCtlComp::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging)
        dragTo (e.getPosition());
}

void RvbCtlComp::dragTo (juce::Point<int> p)
{
    // A component 50 pixels wide or less leaves no positive width; the minimum of 1 avoids
    // dividing by zero.
    const float w = (float) std::max (1, control.getWidth()), h = (float) std::max (1, control.getHeight());
    setSizePosition ((float) (p.x - control.getX()) / w, true);
    setTimePosition (1.0f - (float) (p.y - control.getY()) / h, true);
}

void RvbCtlComp::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;
    dragging = false;
    // The gesture may already be closed by now, so it is ended only if still open.
    if (processor.isGestureOpen())
        processor.endGestures();
}
