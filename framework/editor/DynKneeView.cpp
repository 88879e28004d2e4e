/*
 * Draws a dynamics curve from four processor parameters and turns drags on its handles back into
 * writes to them. Layout sets the plot rectangle and the two scales that the pixel and level
 * conversions share. Each paint recomputes the curve, draws it and then places the handles from
 * the current parameters. The mouse code tests against those painted positions, so handles can
 * only be grabbed where the last paint put them. A press opens a gesture on the processor, drags
 * write inside it, and the release closes it.
 */
#include "DynKneeView.h"

#include "DynFx.h"
#include "KvEditor.h"
#include "KvImageStrip.h"
#include "KvMeters.h"
#include "KvProcessor.h"

#include <cmath>
#include <limits>

namespace
{
constexpr juce::uint32 thresholdColour = 0xFFF5F5F5;
constexpr juce::uint32 lightColour = 0xFF95FF9C;
constexpr juce::uint32 darkColour = 0xFF008000;
constexpr float areaOpacity = 0.25f;
constexpr float lineWidth = 2.5f;
// The dynamics views' margins: left, top, right, bottom.
constexpr int marginLeft = 44, marginTop = 10, marginRight = 25, marginBottom = 18;
// Distances from kneeParam in the parameter table. isCurveParam covers the same span of 0 to 3, so
// the two have to change together.
enum Offset
{
    kneeOffset = 0,
    threshOffset = 1,
    ratioOffset = 2,
    gainOffset = 3
};
} // namespace

DynKneeView::DynKneeView (KvEditor& e, bool gate, int knee, KvMeterVal* meter, int dotStripIndex, int sliderStripIndex)
    : editor (e),
      processor (*e.getProcessor()),
      isGate (gate),
      kneeParam (knee),
      inputMeter (meter),
      dotStrip (e.getImageStrip (dotStripIndex)),
      sliderStrip (e.getImageStrip (sliderStripIndex))
{
    // Gives both scales a usable range of 100 pixels until resized sets the real sizes.
    xScale.set (minLevel, 0.0f, false, 100, false);
    yScale.set (minLevel, 0.0f, false, 100, false);
}

float DynKneeView::kneeWidthOf (float kneeValue)
{
    // The first limit works on the float, because converting a huge value to int is undefined; NaN
    // and infinity become 0. The second limit pulls the ends back into range: 1.7 gives 1, while 9
    // gives 3 and then 2.
    const int index = std::isfinite (kneeValue) ? (int) juce::jlimit (-1.0f, 3.0f, kneeValue) : 0;
    return DynFx::kneeDbFromIndex (juce::jlimit (0, 2, index));
}

float DynKneeView::param (int offset) const
{
    return processor.getParamValue (kneeParam + offset);
}

void DynKneeView::write (int offset, float plain)
{
    // The processor skips an index it has no parameter for.
    processor.setParamValueNotifyingHost (kneeParam + offset, plain);
}

//==============================================================================
void DynKneeView::resized()
{
    const int w = getWidth(), h = getHeight();
    // Each margin takes at most the space that is left, so a tiny view gets an empty plot and not
    // a negative size. At width 60 the left margin takes 44, the right one the remaining 16, and
    // the plot is 0 wide.
    const int x = juce::jmin (w, marginLeft);
    const int y = juce::jmin (h, marginTop);
    plotRect = { x, y, w - x - juce::jmin (w - x, marginRight), h - y - juce::jmin (h - y, marginBottom) };
    // Stretches the input range by the plot's proportions, so that a dB is equally long on both
    // axes and a 1:1 slope runs at 45 degrees. A plot of 200 by 100 pixels starts at -72 * 200 /
    // 100 = -144 dB.
    minX = plotRect.getHeight() > 0 ? minLevel * (float) plotRect.getWidth() / (float) plotRect.getHeight() : minLevel;
    xScale.set (minX, 0.0f, false, plotRect.getWidth(), false);
    yScale.set (minLevel, 0.0f, false, plotRect.getHeight(), false);
    curve.assign ((size_t) plotRect.getWidth(), 0.0f);
}

float DynKneeView::xPixel (float level) const
{
    return (float) (plotRect.getX() + xScale.valueToPixel (level));
}

float DynKneeView::yPixel (float level) const
{
    // Levels grow upwards but pixels grow downwards, so the distance is taken from the bottom
    // edge; yValue reverses the same flip.
    return (float) (plotRect.getY() + plotRect.getHeight() - yScale.valueToPixel (level));
}

float DynKneeView::xValue (float pixel) const
{
    return xScale.positionToValue ((pixel - (float) plotRect.getX()) / (float) juce::jmax (1, xScale.pixels));
}

float DynKneeView::yValue (float pixel) const
{
    return yScale.positionToValue (((float) (plotRect.getY() + plotRect.getHeight()) - pixel)
                                   / (float) juce::jmax (1, yScale.pixels));
}

DynCurve DynKneeView::buildCurve() const
{
    const float r = param (ratioOffset);
    DynCurveSettings settings {};
    settings.reserved = 0;
    // The curve model gets a gate's ratio as its reciprocal: 4 becomes 0.25. A ratio of 0 stays 0
    // and is not divided by.
    settings.ratio = isGate ? (r != 0.0f ? 1.0f / r : 0.0f) : r;
    settings.threshDb = param (threshOffset);
    settings.gainDb = param (gainOffset);
    settings.kneeDb = kneeWidthOf (param (kneeOffset));
    DynCurve c {};
    settings.buildCurve (c);
    return c;
}

void DynKneeView::computeCurve()
{
    const DynCurve c = buildCurve();
    for (size_t i = 0; i < curve.size(); ++i)
        curve[i] = c.outputDb (xScale.pixelToValue ((int) i));
}

int DynKneeView::getSplitColumn() const
{
    const int n = (int) curve.size();
    const float level = inputMeter != nullptr ? inputMeter->getValue() : 0.0f;
    // Limiting the level to 1000 dB either way keeps the pixel value within what the cast to int
    // below can hold.
    const float s =
        xPixel (std::isfinite (level) ? juce::jlimit (-1000.0f, 1000.0f, level) : minLevel) - (float) plotRect.getX();
    return juce::jlimit (0, juce::jmax (0, n - 1), (int) s);
}

void DynKneeView::placeHandles()
{
    const float t = param (threshOffset), r = param (ratioOffset), g = param (gainOffset);
    // A compressor's ratio handle marks the output at 0 dB input: threshold -20, ratio 4 and gain
    // 0 give (1 - 0.25) * -20 = -15 dB.
    float ratioIn = 0.0f, ratioOut = (1.0f - (r != 0.0f ? 1.0f / r : 0.0f)) * t + g;
    if (isGate)
    {
        // Where the gate's lower segment leaves the plot: the left edge, or the bottom.
        const float atLeft = (minX - t) * r + t + g;
        // With minX at -72, threshold -40, ratio 2 and gain 0 the segment would reach -104 dB at
        // the left edge. The handle then moves to the bottom, at the input level (-72 + 40) / 2 -
        // 40 = -56 dB.
        if (minLevel > atLeft && r != 0.0f)
        {
            ratioIn = (minLevel - (t + g)) / r + t;
            ratioOut = minLevel;
        }
        else
        {
            ratioIn = minX;
            ratioOut = atLeft;
        }
    }
    const auto at = [] (float x, float y) { return juce::Point<int> ((int) x, (int) y); };
    handles[ratioHandle] = at (xPixel (ratioIn), yPixel (ratioOut));
    handles[thresholdHandle] = at (xPixel (0.0f) + 10.0f, yPixel (t));
    handles[kneeHandle] = at (xPixel (t), yPixel (t + g));
}

void DynKneeView::drawHandle (juce::Graphics& g, const KvImageStrip* strip, juce::Point<int> at) const
{
    if (strip == nullptr || ! strip->isValid())
        return;
    // Frame 0 at half its pixel size (the artwork's scale), centred on the handle.
    const int w = strip->frameWidth / 2, h = strip->frameHeight / 2;
    strip->drawFrame (g, 0, { at.x - strip->frameWidth / 4, at.y - strip->frameHeight / 4, w, h });
}

void DynKneeView::paint (juce::Graphics& g)
{
    computeCurve();
    const int n = (int) curve.size();
    const float left = (float) plotRect.getX();
    const float bottom = (float) plotRect.getBottom();
    const float height = (float) plotRect.getHeight();
    auto yOf = [&] (int i) { return bottom - yScale.valueToPosition (curve[(size_t) i]) * height; };

    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (plotRect);

        g.setColour (juce::Colour (thresholdColour));
        g.fillRect (juce::Rectangle<float> (left, yPixel (param (threshOffset)), (float) plotRect.getWidth(), 1.0f));

        if (n > 0)
        {
            // Columns on a straight part of the curve add nothing to a path but its cost: a
            // column is left out while the line past it stays within a tenth of a pixel of
            // every column it skips (the slopes that do form a narrowing window).
            auto pathOf = [&] (int from, int to, bool continueLast)
            {
                constexpr float tolerance = 0.1f;
                juce::Path path;
                juce::Point<float> anchor, last;
                int count = 0;
                float lo = 0.0f, hi = 0.0f;
                // The window lo..hi holds the slopes from anchor that pass close enough to the
                // skipped points. With anchor (0, 0) and last (1, 0) it is -0.1..0.1: a point (2,
                // 0.1) has slope 0.05 and replaces last, while (2, 0.3) has slope 0.15, so the
                // line is drawn to last, which becomes the new anchor.
                auto add = [&] (juce::Point<float> p)
                {
                    if (count >= 2)
                    {
                        const float dx = last.x - anchor.x, dy = last.y - anchor.y;
                        lo = juce::jmax (lo, (dy - tolerance) / dx);
                        hi = juce::jmin (hi, (dy + tolerance) / dx);
                        const float slope = (p.y - anchor.y) / (p.x - anchor.x);
                        if (lo <= slope && slope <= hi)
                        {
                            last = p;
                            return;
                        }
                        path.lineTo (last);
                    }
                    else if (count == 1)
                        path.startNewSubPath (last);
                    anchor = count == 0 ? p : last;
                    last = p;
                    lo = -std::numeric_limits<float>::max();
                    hi = std::numeric_limits<float>::max();
                    ++count;
                };
                for (int i = from; i < to; ++i)
                    add ({ left + (float) i, yOf (i) });
                if (continueLast)
                {
                    // Extends the last step by one column, so that the stroke reaches the plot's
                    // right edge and not just the last column's left side.
                    const float end = yOf (n - 1);
                    add ({ left + (float) n, n > 1 ? 2.0f * end - yOf (n - 2) : end });
                }
                if (count == 1)
                    path.startNewSubPath (last);
                else if (count > 1)
                    path.lineTo (last);
                return path;
            };

            juce::Path area = pathOf (0, n, false);
            area.lineTo (left + (float) n, bottom);
            area.lineTo (left, bottom);
            area.closeSubPath();
            g.setColour (juce::Colour (lightColour).withAlpha (areaOpacity));
            g.fillPath (area);

            const juce::PathStrokeType stroke (lineWidth, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
            const int s = getSplitColumn();
            if (s > 0)
            {
                g.setColour (juce::Colour (lightColour));
                g.strokePath (pathOf (0, s, false), stroke);
            }
            g.setColour (juce::Colour (darkColour));
            g.strokePath (pathOf (s, n, true), stroke);
        }
    }

    // Done after the clip is restored, since handles on the plot's edge and the threshold handle
    // 10 pixels beside it would otherwise be cut off.
    placeHandles();
    drawHandle (g, dotStrip, handles[ratioHandle]);
    drawHandle (g, sliderStrip, handles[thresholdHandle]);
    drawHandle (g, dotStrip, handles[kneeHandle]);
}

//==============================================================================
int DynKneeView::handleAt (juce::Point<float> p)
{
    int hit = noHandle;
    // The enum's order decides between overlapping handles: ratio first, then knee, then
    // threshold.
    for (int h = 0; h < numHandles && hit == noHandle; ++h)
    {
        const auto c = handles[h].toFloat();
        if (c.x - hitRadius <= p.x && p.x < c.x + hitRadius && c.y - hitRadius <= p.y && p.y < c.y + hitRadius)
            hit = h;
    }
    const juce::String name = isGate ? "gate" : "compressor";
    switch (hit)
    {
        case ratioHandle:
            setInfoText ("Drag " + juce::String (isGate ? "left-right" : "up-down") + " to change the " + name
                         + " ratio.");
            break;
        case kneeHandle:
            setInfoText ("Drag left-right to change the " + name + " threshold. Drag up-down to change the gain.");
            break;
        case thresholdHandle:
            setInfoText ("Drag up-down to change the " + name + " threshold.");
            break;
        default:
            setInfoText ({});
            break;
    }
    return hit;
}

void DynKneeView::mouseMove (const juce::MouseEvent& e)
{
    handleAt (e.position);
}

void DynKneeView::mouseDown (const juce::MouseEvent& e)
{
    const int hit = handleAt (e.position);
    if (hit == noHandle)
        return;
    dragHandle = hit;
    dragging = true;
    altDrag = false;
    // Keeps the distance between the pointer and the handle's centre, so the handle does not jump
    // to the pointer on the first drag.
    dragOffset = handles[hit] - juce::Point<int> ((int) e.position.x, (int) e.position.y);
    if (processor.isGestureOpen())
        processor.endGestures();
    // The gesture has to name each parameter the drag may write. The knee handle includes the
    // ratio even without Alt, because Alt can be pressed in the middle of a drag.
    if (hit == ratioHandle || hit == kneeHandle)
        processor.addGestureParam (kneeParam + ratioOffset);
    if (hit == kneeHandle || hit == thresholdHandle)
        processor.addGestureParam (kneeParam + threshOffset);
    if (hit == kneeHandle)
        processor.addGestureParam (kneeParam + gainOffset);
    processor.beginGestures();
}

juce::Point<int> DynKneeView::targetOf (const juce::MouseEvent& e) const
{
    return { (int) (e.position.x + (float) dragOffset.x), (int) (e.position.y + (float) dragOffset.y) };
}

void DynKneeView::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    auto p = targetOf (e);
    const float t = param (threshOffset), r = param (ratioOffset), g = param (gainOffset);
    switch (dragHandle)
    {
        case thresholdHandle:
            write (threshOffset, juce::jlimit (minLevel, 0.0f, yValue ((float) p.y)));
            break;
        case kneeHandle:
            if (isGate || ! e.mods.isAltDown())
            {
                if (altDrag)
                {
                    // Back from holding the output: go on from where the handle is now.
                    altDrag = false;
                    dragOffset = handles[kneeHandle] - juce::Point<int> ((int) e.position.x, (int) e.position.y);
                    p = targetOf (e);
                }
                const float thresh = juce::jlimit (minLevel, 0.0f, xValue ((float) p.x));
                write (threshOffset, thresh);
                // The gain is the handle's output level minus the threshold: output -10 with
                // threshold -20 gives 10 dB. A gate subtracts the threshold read back from the
                // processor, a compressor the one just computed.
                const float written = isGate ? param (threshOffset) : thresh;
                write (gainOffset, juce::jlimit (-maxGainDb, maxGainDb, yValue ((float) p.y) - written));
            }
            else
            {
                // The output at 0 dB input stays; the knee moves along the ratios 1..50.
                altDrag = true;
                const float y0 = g + t - (r != 0.0f ? t / r : 0.0f);
                // Keeps the threshold at -3 dB or lower, so the division for the ratio below has a
                // distance to work with. The second bound leaves room for a ratio of 50 without
                // the gain falling under -24 dB, which keeps lo from passing hi.
                const float newT = juce::jmin (juce::jmin (-3.0f, juce::jlimit (minLevel, 0.0f, xValue ((float) p.x))),
                                               (-maxGainDb - y0) * 50.0f / -49.0f);
                const float lo = y0 < -maxGainDb ? newT - maxGainDb : y0 + newT;
                float hi = newT / maxRatio + y0;
                if (hi > newT + maxGainDb)
                    hi = newT + maxGainDb;
                float y = yValue ((float) p.y);
                y = juce::jmin (juce::jmax (y, lo), hi);
                // With y0 = 0 and newT = -20, y may run from -20 (ratio 1) to -0.4 (ratio 50).
                // Dragging to y = -10 gives ratio 20 / 10 = 2 and gain 10, and the output at 0 dB
                // input is still -20 + 10 + 10 = 0.
                write (ratioOffset, juce::jlimit (minRatio, maxRatio, -newT / (y0 - y)));
                write (threshOffset, newT);
                write (gainOffset, y - newT);
            }
            break;
        case ratioHandle:
            if (isGate)
            {
                const float kneeY = yValue ((float) handles[kneeHandle].y);
                // The gate's ratio is the slope from the pointer up to the knee: 20 dB of output
                // over 10 dB of input gives 2. A pointer level with the knee or right of it gives
                // the steepest ratio.
                const float dx = t - xValue ((float) p.x);
                write (ratioOffset,
                       dx > 0.0f ? juce::jlimit (minRatio, maxRatio, (kneeY - yValue ((float) p.y)) / dx) : maxRatio);
            }
            else
            {
                // Solves the handle's position for the ratio: with threshold -20, gain 0 and the
                // pointer at -10 dB, d is 10 and the ratio 20 / 10 = 2. At or below the knee's
                // output the curve can only be flattest, so maxRatio is written.
                const float d = yValue ((float) p.y) - (g + t);
                write (ratioOffset, d > 0.0f ? juce::jlimit (minRatio, maxRatio, -t / d) : maxRatio);
            }
            break;
        default:
            break;
    }
}

void DynKneeView::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;
    dragging = false;
    altDrag = false;
    processor.endGestures();
}
