/*
 * Maps values to positions from 0 to 1 and on to pixels, linearly or logarithmically, and draws
 * axis ticks, labels and grid lines with that mapping. A tick gets its position from tickPosition
 * and its pixel from positionToPixel; reversed mirrors the position, flip the pixel. AxisGridView
 * derives the bounds and spans of its two axes from one plot rectangle and draws its lines from
 * their scales, so lines and ticks meet.
 */
#include "KvPlotScale.h"

#include <cmath>

float KvPlotScale::positionToValue (float p) const
{
    if (reversed)
        p = 1.0f - p;
    // Equal steps in p multiply the value by equal factors: 20 to 20000 gives about 632 at p =
    // 0.5. Both limits must be nonzero and have the same sign.
    if (log)
        return min * std::exp (std::log (max / min) * p);
    return min + (max - min) * p;
}

float KvPlotScale::valueToPosition (float x) const
{
    // Inverse of positionToValue; min and max must differ. Values outside the range are not
    // clamped and give positions below 0 or above 1.
    float p = log ? (float) (std::log ((double) x / (double) min) / std::log ((double) max / (double) min))
                  : (x - min) / (max - min);
    return reversed ? 1.0f - p : p;
}

float KvPlotScale::valueToPixelF (float x) const
{
    const float p = valueToPosition (x);
    return flip ? (float) pixels - p * (float) pixels : p * (float) pixels;
}

int KvPlotScale::valueToPixel (float x) const
{
    // Rounding comes before flipping, so a flipped axis exactly mirrors an unflipped one: 50.5 of
    // 101 pixels becomes 51, or 50 when flipped.
    const int r = (int) std::round (valueToPosition (x) * (float) pixels);
    return flip ? pixels - r : r;
}

int KvPlotScale::positionToPixel (float p) const
{
    const int r = (int) std::round ((float) pixels * p);
    return flip ? pixels - r : r;
}

float KvPlotScale::pixelToValue (int px) const
{
    // Undoes the flip first, since positions do not include it; pixels must be nonzero.
    return positionToValue ((float) (flip ? pixels - px : px) / (float) pixels);
}

void KvPlotScale::set (float newMin, float newMax, bool newLog, int newPixels, bool newFlip)
{
    min = newMin;
    max = newMax;
    log = newLog;
    pixels = newPixels;
    flip = newFlip;
    // A caller that wants a reversed scale has to set this after the call.
    reversed = false;
}

float KvTickScale::tickPosition (int i) const
{
    i = juce::jlimit (0, juce::jmax (0, tickCount - 1), i);
    if (tickValues != nullptr)
        return valueToPosition (tickValues[i]);
    // Without tick values the ticks spread evenly by position: 5 ticks stand at 0, 0.25, 0.5, 0.75
    // and 1. A lone tick stands at 0, which avoids a division by zero.
    return tickCount > 1 ? (float) i / (float) (tickCount - 1) : 0.0f;
}

//==============================================================================
AxisView::AxisView (const AxisViewLayout& l) : horizontal (l.side < 2), layout (l)
{
    // Pixel 0 is at the top, so sides above 1 count from the bottom and larger values stand
    // higher.
    layout.scale.flip = layout.side > 1;
    font = juce::Font (juce::jlimit (0.1f, 10000.0f, layout.fontHeight));
    setInterceptsMouseClicks (false, false);
}

void AxisView::setValueRange (float min, float max)
{
    layout.scale.min = min;
    layout.scale.max = max;
    repaint();
}

// Leaves flip as the side set it, and keeps the ticks and labels.
void AxisView::setScale (const KvPlotScale& s)
{
    layout.scale.min = s.min;
    layout.scale.max = s.max;
    layout.scale.log = s.log;
    layout.scale.pixels = s.pixels;
    layout.scale.reversed = s.reversed;
    repaint();
}

void AxisView::setTicks (const float* values, const char* const* labels, int count)
{
    layout.scale.setTicks (count, values);
    layout.labels = labels;
    repaint();
}

void AxisView::setPlotSpan (int start, int length)
{
    plotStart = start;
    plotLength = length;
    layout.scale.pixels = length;
    repaint();
}

void AxisView::setLabelColour (juce::Colour c)
{
    labelColourOverride = c;
    hasLabelColourOverride = true;
    repaint();
}

juce::String AxisView::getLabelText (int i) const
{
    if (layout.labels != nullptr)
        return layout.labels[i];
    // Going through the position gives evenly spread ticks a number too: from -60 to 0 with 5
    // ticks, tick 1 reads -45.
    const float v = layout.scale.positionToValue (layout.scale.tickPosition (i));
    return juce::String::formatted (layout.labelFormat != nullptr ? layout.labelFormat : "%.0f", (double) v);
}

juce::Colour AxisView::getLabelColour (int i) const
{
    if (layout.labelColours != nullptr)
        return juce::Colour (layout.labelColours[i]);
    return hasLabelColourOverride ? labelColourOverride : juce::Colour (layout.labelColour);
}

bool AxisView::showTick (int i) const
{
    const int last = layout.scale.tickCount - 1;
    return showTicks && ! (i == 0 && layout.skipFirstTick) && ! (i == last && layout.skipLastTick);
}

bool AxisView::showLabel (int i) const
{
    const int last = layout.scale.tickCount - 1;
    return showLabels && ! (i == 0 && layout.skipFirstLabel) && ! (i == last && layout.skipLastLabel);
}

void AxisView::paint (juce::Graphics& g)
{
    g.setFont (font);
    const int W = getWidth(), H = getHeight();
    const int t = layout.tickLength, g2 = layout.labelGap, tw = layout.tickWidth;
    const int labelHeight = 2 * (int) font.getHeight();
    for (int i = 0; i < layout.scale.tickCount; ++i)
    {
        const int c = plotStart + layout.scale.positionToPixel (layout.scale.tickPosition (i));
        if (showTick (i))
        {
            g.setColour (juce::Colour (layout.tickColour));
            switch (layout.side)
            {
                case 0: g.fillRect (c, 0, tw, t); break;
                case 1: g.fillRect (c, H - t, tw, t); break;
                case 5: g.fillRect (c, 0, tw, t); g.fillRect (c, H - t, tw, t); break;
                case 3: g.fillRect (W - t, c, t, tw); break;
                case 2: g.fillRect (0, c, t, tw); break;
                default: g.fillRect (0, c, t, tw); g.fillRect (W - t, c, t, tw); break;
            }
        }
        if (! showLabel (i))
            continue;
        const juce::String text = getLabelText (i);
        g.setColour (getLabelColour (i));
        juce::Rectangle<int> box;
        // JUCE justification flags: 1 left, 2 right, 8 top, 16 bottom, 36 centred both ways. Sides
        // 0 to 3 push the text towards their ticks.
        int just = 36;
        if (horizontal || layout.side == 5)
        {
            // A box only just wider than the text centres it on the tick without a horizontal
            // flag: 18 pixels of text at c = 100 start at x = 90.
            const int tw2 = font.getStringWidth (text) + 2;
            const int x = c - tw2 / 2 + labelOffsetX;
            if (layout.side == 0)
                box = { x, t + g2 + labelOffsetY, tw2, H - t - g2 }, just = 8;
            else if (layout.side == 1)
                box = { x, labelOffsetY, tw2, H - g2 - t }, just = 16;
            else
                box = { x, t + g2 + labelOffsetY, tw2, H - 2 * (t + g2) }, just = 36;
        }
        else
        {
            const int y = c - labelHeight / 2 + labelOffsetY;
            if (layout.side == 3)
                box = { labelOffsetX, y, W - g2 - t, labelHeight }, just = 2;
            else if (layout.side == 2)
                box = { labelOffsetX + t + g2, y, W - t - g2, labelHeight }, just = 1;
            else
                box = { labelOffsetX + t + g2, y, W - 2 * (t + g2), labelHeight }, just = 36;
        }
        g.drawText (text, box, customJustification ? justification : juce::Justification (just), true);
    }
}

//==============================================================================
AxisGridView::AxisGridView (const AxisGridLayout& l) : firstAxis (l.first), secondAxis (l.second), layout (l)
{
    addAndMakeVisible (firstAxis);
    addAndMakeVisible (secondAxis);
    setInterceptsMouseClicks (false, false);
}

void AxisGridView::setPlotRect (juce::Rectangle<int> r)
{
    plot = r;
    // Called directly because a new plot rectangle leaves this component's bounds alone, so JUCE
    // would not call it.
    resized();
}

void AxisGridView::resized()
{
    const int W = getWidth(), H = getHeight(), inset = layout.inset;
    const int px = plot.getX(), py = plot.getY(), pw = plot.getWidth(), ph = plot.getHeight();
    if (layout.first.side == 1)
        firstAxis.setBounds (0, 0, W, py - inset);
    else
    {
        const int y0 = py + ph + inset;
        firstAxis.setBounds (0, y0, W, H - y0);
    }
    // The axis starts at x = 0 here, so plot coordinates hold in it unchanged. Starting inset
    // pixels early puts the end ticks just outside the plot: with px 40, pw 200 and inset 1 they
    // fall on 39 and 240, around pixels 40 to 239.
    firstAxis.setPlotSpan (px - inset, pw + inset);
    if (layout.second.side == 3)
        secondAxis.setBounds (0, 0, px - inset, H);
    else
    {
        const int x0 = px + pw + inset;
        secondAxis.setBounds (x0, 0, W - x0, H);
    }
    secondAxis.setPlotSpan (py - inset, ph + inset);
}

void AxisGridView::paint (juce::Graphics& g)
{
    const int inset = layout.inset, iw = layout.innerWidth;
    const int px = plot.getX(), py = plot.getY(), pw = plot.getWidth(), ph = plot.getHeight();
    auto& s1 = firstAxis.getScale();
    for (int i = 0; i < s1.tickCount; ++i)
    {
        const int d = s1.positionToPixel (s1.tickPosition (i));
        // The first and last ticks form the frame whatever their values, so they must lie at the
        // ends of the range for it to enclose the plot. Frame lines run on over the corners; inner
        // lines stop at the plot's edge.
        if (i == 0 || i == s1.tickCount - 1)
        {
            g.setColour (juce::Colour (layout.edgeColour));
            g.fillRect (d + px - inset, py - inset, inset, ph + 2 * inset);
        }
        else
        {
            g.setColour (juce::Colour (layout.innerColour));
            g.fillRect (d + px - inset, py, iw, ph);
        }
    }
    auto& s2 = secondAxis.getScale();
    for (int i = 0; i < s2.tickCount; ++i)
    {
        // On a flipped axis position 0 gives d = ph + inset, so its line starts at py + ph,
        // directly below the plot.
        const int d = s2.positionToPixel (s2.tickPosition (i));
        if (i == 0 || i == s2.tickCount - 1)
        {
            g.setColour (juce::Colour (layout.edgeColour));
            g.fillRect (px - inset, d + py - inset, pw + 2 * inset, inset);
        }
        else
        {
            g.setColour (juce::Colour (layout.innerColour));
            g.fillRect (px, d + py - inset, pw, iw);
        }
    }
}
