/*
 * Draws the gain curves of the bands up to the first disabled one, with three draggable handles
 * for the current band, and below them a level meter with a threshold slider. DynView reads the
 * parameters afresh for each paint and hit test, and a drag writes them back through the processor
 * inside one gesture group. DynViewComp paints the grid from a cached image behind the curves and
 * lays out the meter row from DynView's plot area. On a change of range DynView updates the scales
 * and the grid's axes, while DynViewComp updates the meter and discards the image. The plot's
 * threshold handle and the slider edit the same parameter, and parameterChanged() keeps the slider
 * in step.
 */
#include "DynViewComp.h"

#include "KvDirtyStrips.h"

#include "QxEditor.h"
#include "QxEngineAccess.h"
#include "QxProcessor.h"
#include "QxdGainCurve.h"

#include <cmath>

namespace
{
constexpr juce::uint32 tickColour = 0xFF535558;
constexpr juce::uint32 axisLabelColour = 0xFF898989;
constexpr juce::uint32 curveColour = 0xFF95FF9C;

AxisViewLayout evenAxis (int side, float lo, float hi, bool skipEndTicks)
{
    return { side,
             KvTickScale ({ lo, hi, false, 100, false, false }, 7, nullptr),
             2,
             1,
             1,
             0.0f,
             "%.0f",
             nullptr,
             tickColour,
             axisLabelColour,
             skipEndTicks,
             false,
             skipEndTicks,
             false,
             nullptr };
}

const AxisGridLayout dynGridLayout {
    evenAxis (1, -72.0f, 0.0f, false), evenAxis (3, -18.0f, 18.0f, false), tickColour, tickColour, 1, 1
};
const AxisViewLayout dynMeterAxisLayout = evenAxis (0, -72.0f, 0.0f, true);
// Two rows of position and level: position 0 stands for -72 dB, position 1 for 0 dB.
const float initialMeterRows[] = { 0.0f, -72.0f, 1.0f, 0.0f };
const KvMeterScaleSpec horizontalMeterSpec { true, false, initialMeterRows, 2, true, 0, 0 };

// Has to run before a clamp, because jlimit() lets NaN through. Infinities take the fallback as
// well: with a fallback of 0, minus infinity becomes 0 and not the lower limit.
float finiteOr (float v, float fallback)
{
    return std::isfinite (v) ? v : fallback;
}
} // namespace

DynView::DynView (QxEditor& e, AxisGridView& g) : editor (e), processor (e.getQxProcessor()), grid (g)
{
    // Sets just the value ranges; the pixel lengths follow in resized().
    inputScale.set (-(float) processor.getInputRange(), 0.0f, false, 1, false);
    const float gr = (float) processor.getGainRange();
    gainScale.set (-gr, gr, false, 1, true);
    upArrow.setStrip (editor.getImageStrip (QxLayout::upArrowStrip));
    downArrow.setStrip (editor.getImageStrip (QxLayout::downArrowStrip));
    thresholdPoint.setStrip (editor.getImageStrip (QxLayout::orangePointStrip));
    editor.addListener (this);
}

DynView::~DynView()
{
    // If the view goes away in the middle of a drag, mouseUp() never comes, so the gesture group
    // is closed here.
    if (dragging && processor.isGestureOpen())
        processor.endGestures();
    editor.removeListener (this);
    columnLevels.clear();
}

float DynView::param (int band, int offset)
{
    return processor.getParamValue (QxParams::bandParam (band, offset));
}

void DynView::resized()
{
    // Cuts the margins off one after another, each limited to what is left so that no size turns
    // negative. For 600 by 400: 540 wide; the height goes 400 - 46 = 354, - 46 = 308, - 65 (21.4
    // percent, cut to whole pixels) = 243, - 41 = 202. The plot is then at 30, 46 with 540 by 202
    // pixels.
    const int w = getWidth(), h = getHeight();
    const int left = juce::jmin (w, 30);
    const int right = juce::jmin (w - left, 30);
    const int top = juce::jmin (h, 46);
    const int h1 = h - top;
    const int h2 = h1 - juce::jmin (h1, 46);
    const int h3 = h2 - juce::jmin (h2, (int) ((float) h2 * 0.214f));
    const int plotHeight = h3 - juce::jmin (h3, 41);
    const int plotWidth = w - left - right;
    plotArea = { left, top, plotWidth, plotHeight };
    grid.setPlotRect (plotArea);
    inputScale.pixels = plotWidth;
    gainScale.pixels = plotHeight;
    // One entry per plot column; paintCurve() draws nothing unless this size matches the plot
    // width.
    if ((int) columnLevels.size() != plotWidth)
        columnLevels.assign ((size_t) juce::jmax (0, plotWidth), 0.0f);
}

void DynView::editorSettingChanged (juce::String key)
{
    if (key == "GainRange")
    {
        const float gr = (float) processor.getGainRange();
        // Only the ends of the scale change, so the pixel length from resized() stays valid. The
        // grid's axis must get the same range, or its labels would no longer fit the curves.
        gainScale.min = -gr;
        gainScale.max = gr;
        grid.getSecondAxis().setValueRange (-gr, gr);
        grid.repaint();
        repaint();
    }
    else if (key == "InputRange")
    {
        inputScale.min = -(float) processor.getInputRange();
        inputScale.max = 0.0f;
        grid.getFirstAxis().setValueRange (inputScale.min, 0.0f);
        grid.repaint();
        repaint();
    }
}

int DynView::yOf (float gainDb) const
{
    return gainScale.valueToPixel (gainDb);
}

int DynView::xOf (float levelDb) const
{
    return inputScale.valueToPixel (levelDb);
}

void DynView::computeHandles()
{
    const int b = editor.getCurrentBand();
    // The wide limits keep the conversion to whole pixels within range for extreme values; handles
    // that land outside the plot are hidden by the check below.
    const float lo = juce::jlimit (-1000.0f, 1000.0f, finiteOr (param (b, QxParams::loGain), 0.0f));
    const float hi = juce::jlimit (-1000.0f, 1000.0f, finiteOr (param (b, QxParams::hiGain), 0.0f));
    const float th = juce::jlimit (-1000.0f, 1000.0f, finiteOr (param (b, QxParams::thresh), 0.0f));
    const int W = plotArea.getWidth(), H = plotArea.getHeight();
    auto place = [W, H] (Handle& handle, int x, int y)
    {
        handle.x = x;
        handle.y = y;
        // Both ends count as inside, which the high gain handle needs: it always sits at x = W.
        handle.visible = x >= 0 && x <= W && y >= 0 && y <= H;
    };
    place (loHandle, 0, yOf (lo));
    place (hiHandle, W, yOf (hi));
    // Halfway between the two gain handles: with gains of -6 and +6 dB it sits at the height of 0
    // dB.
    place (threshHandle, xOf (th), (yOf (lo) + yOf (hi)) / 2);
}

void DynView::paint (juce::Graphics& g)
{
    // The view spans the panel, so the meter below the plot repaints through it: the curves
    // are computed and stroked only when the repaint reaches the plot.
    const bool plotPart = g.getClipBounds().intersects (plotArea);
    for (int b = 0; plotPart && b < QxParams::numBands; ++b)
    {
        const float e = param (b, QxParams::enable);
        // The finite check comes first because converting NaN to int is undefined. The first
        // disabled band ends the loop, so bands have to be enabled from the front without gaps.
        if (! std::isfinite (e) || (int) e == 0)
            break;
        paintCurve (g, b);
    }
    // Computed again for each paint, since the parameters and the current band can change without
    // a mouse event here.
    computeHandles();
    auto draw = [&] (KvScaledStrip& strip, const Handle& h, int dx, int dy)
    {
        if (h.visible)
            strip.drawFrame (g, 0, plotArea.getX() + h.x + dx, plotArea.getY() + h.y + dy);
    };
    // These offsets are the same as those of the 26 pixel squares in hitTestHandles(); change both
    // together, or the handles no longer react where they are drawn.
    draw (upArrow, hiHandle, -13, -5);
    draw (downArrow, loHandle, -13, -20);
    draw (thresholdPoint, threshHandle, -13, -13);
}

void DynView::paintCurve (juce::Graphics& g, int band)
{
    const int W = plotArea.getWidth();
    // Without a column there is no first point to start the path from, and the loops below rely on
    // the buffer having W entries.
    if (W < 1 || (int) columnLevels.size() != W)
        return;
    QxdGainCurveSettings s;
    s.threshDb = juce::jlimit (-200.0f, 50.0f, finiteOr (param (band, QxParams::thresh), 0.0f));
    s.loGainDb = juce::jlimit (-100.0f, 100.0f, finiteOr (param (band, QxParams::loGain), 0.0f));
    s.hiGainDb = juce::jlimit (-100.0f, 100.0f, finiteOr (param (band, QxParams::hiGain), 0.0f));
    s.ratio = juce::jlimit (1.0f, 1000.0f, finiteOr (param (band, QxParams::ratio), 1.0f));
    s.kneeDb = QxEngineAccess::kneeRadiusDb (param (band, QxParams::knee));
    QxdGainCurve curve;
    QxdGainCurve::build (s, curve);
    for (int j = 0; j < W; ++j)
        columnLevels[(size_t) j] = inputScale.positionToValue ((float) j / (float) W);
    // Works in place: the buffer goes in holding levels and comes out holding gains, so it has to
    // be filled again for every band.
    QxdGainCurve::evaluate (curve, columnLevels.data(), W);
    // Keeps this band's gains, as the next band overwrites the shared buffer.
    columnGains[band].assign (columnLevels.begin(), columnLevels.end());

    const float x0 = (float) plotArea.getX(), y0 = (float) plotArea.getY();
    juce::Path path;
    path.startNewSubPath (x0, y0 + gainScale.valueToPixelF (columnLevels[0]));
    for (int j = 1; j < W; ++j)
        path.lineTo (x0 + (float) j, y0 + gainScale.valueToPixelF (columnLevels[(size_t) j]));
    // The last column starts one pixel before the plot's right edge, so the line is carried on to
    // the edge with the slope of the last two points: 3.0 then 3.5 dB gives 4.0. With a single
    // column it runs on level.
    const float last = columnLevels[(size_t) W - 1];
    const float previous = W > 1 ? columnLevels[(size_t) W - 2] : last;
    path.lineTo (x0 + (float) W, y0 + gainScale.valueToPixelF (2.0f * last - previous));
    // The clip keeps the stroke and gains beyond the range inside the plot. It has to be undone
    // afterwards, because the handles are drawn next and overlap the plot's edges.
    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (plotArea);
    g.setColour (juce::Colour (curveColour).withMultipliedAlpha (band == editor.getCurrentBand() ? 1.0f : 0.25f));
    g.strokePath (path, juce::PathStrokeType (2.0f));
}

int DynView::hitTestHandles (juce::Point<int> p)
{
    // Positions are refreshed first so that the test fits the current parameters, not those of the
    // last paint. Besides returning the mode, a hit sets the cursor and info text and stores the
    // start position for a drag. Where handles overlap, low gain wins over high gain, and both win
    // over the threshold.
    computeHandles();
    const juce::Point<int> q = p - plotArea.getPosition();
    if (loHandle.visible && juce::Rectangle<int> (loHandle.x - 13, loHandle.y - 20, 26, 26).contains (q))
    {
        dragStart = { loHandle.x, loHandle.y };
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
        setInfoText ("Sets the band gain when input is below threshold.");
        return loGainMode;
    }
    if (hiHandle.visible && juce::Rectangle<int> (hiHandle.x - 13, hiHandle.y - 5, 26, 26).contains (q))
    {
        dragStart = { hiHandle.x, hiHandle.y };
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
        setInfoText ("Sets the band gain when input is above threshold.");
        return hiGainMode;
    }
    if (threshHandle.visible && juce::Rectangle<int> (threshHandle.x - 13, threshHandle.y - 13, 26, 26).contains (q))
    {
        dragStart = { threshHandle.x, threshHandle.y };
        const int b = editor.getCurrentBand();
        // A threshold drag moves both gains by the same amount, so their values at the start are
        // kept as the base.
        dragLoGain = param (b, QxParams::loGain);
        dragHiGain = param (b, QxParams::hiGain);
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        setInfoText ("Drag left-right to change threshold, up-down to change both lo and hi gains.");
        return threshMode;
    }
    // Off the handles, the cursor and text of the last hit are taken back.
    setMouseCursor (juce::MouseCursor::NormalCursor);
    setInfoText ({});
    return -1;
}

void DynView::mouseMove (const juce::MouseEvent& e)
{
    hitTestHandles (e.getPosition());
}

void DynView::mouseDown (const juce::MouseEvent& e)
{
    // Also fills dragStart and, for the threshold handle, the two start gains that mouseDrag()
    // builds on.
    const int mode = hitTestHandles (e.getPosition());
    if (mode < 0)
        return;
    // A group that is still open is closed first, so that its parameters don't mix with those of
    // this drag.
    if (processor.isGestureOpen())
        processor.endGestures();
    dragging = true;
    dragMode = mode;
    // The band is fixed for the whole drag; a change of the current band meanwhile doesn't send
    // the writes to another one.
    dragBand = editor.getCurrentBand();
    downPos = e.getPosition();
    auto add = [this] (int offset) { processor.addGestureParam (QxParams::bandParam (dragBand, offset)); };
    if (mode == loGainMode)
        add (QxParams::loGain);
    else if (mode == hiGainMode)
        add (QxParams::hiGain);
    else
    {
        // This handle writes three parameters, and all of them have to be in the group before
        // beginGestures().
        add (QxParams::thresh);
        add (QxParams::loGain);
        add (QxParams::hiGain);
    }
    processor.beginGestures();
}

void DynView::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    // Measured from the press and not from the last event, so rounding doesn't add up over a long
    // drag.
    const int dx = e.getPosition().x - downPos.x, dy = e.getPosition().y - downPos.y;
    auto write = [this] (int offset, float v)
    { processor.setParamValueNotifyingHost (QxParams::bandParam (dragBand, offset), v); };
    if (dragMode == loGainMode || dragMode == hiGainMode)
    {
        // Moves the handle's own start pixel by the mouse distance, so it doesn't jump to the
        // pointer when gripped off centre.
        write (dragMode == loGainMode ? QxParams::loGain : QxParams::hiGain, gainScale.pixelToValue (dragStart.y + dy));
    }
    else
    {
        const float h = (float) juce::jmax (1, plotArea.getHeight());
        // The middle of the symmetrical gain scale is 0 dB, so the distance from it is the shift:
        // 50 pixels up in a plot 200 high gives position 0.75, which is +9 dB for a range of 18.
        const float shift = gainScale.positionToValue (0.5f - (float) dy / h);
        write (QxParams::thresh, inputScale.pixelToValue (dragStart.x + dx));
        write (QxParams::loGain, dragLoGain + shift);
        write (QxParams::hiGain, dragHiGain + shift);
    }
    repaint();
}

void DynView::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;
    // The group may have been closed elsewhere in the meantime, for instance by a press on the
    // threshold slider.
    if (processor.isGestureOpen())
        processor.endGestures();
    dragging = false;
}

//==============================================================================
DynViewComp::DynViewComp (QxEditor& e)
    : editor (e),
      grid (dynGridLayout),
      curveView (e, grid),
      levelMeter (horizontalMeterSpec, e.getBandLevelValue (0), nullptr),
      meterAxis (dynMeterAxisLayout)
{
    editor.loadNamedImage ("vu_meter_hor_background.png", meterBackgroundImage);
    meterBackground.setImage (meterBackgroundImage);
    meterBackground.setImagePlacement (juce::RectanglePlacement::stretchToFit);
    meterBackground.setInterceptsMouseClicks (false, false);
    // The bar image is used at half its pixel size; if it can't be loaded, none is set.
    if (editor.loadNamedImage ("vu_meter_hor.png", meterImage))
        levelMeter.setBarImage (meterImage.rescaled (juce::jmax (1, meterImage.getWidth() / 2),
                                                     juce::jmax (1, meterImage.getHeight() / 2)));
    levelMeter.setScale (meterRows, 2, true);
    levelMeter.setInterceptsMouseClicks (false, false);
    levelMeter.setRepaintChangedSpans (true);
    thresholdSlider.horizontal = true;
    // The strip is fetched only if the loaded set reaches that far.
    if (editor.getNumImageStrips() > QxLayout::thresholdArrowStrip)
        thresholdSlider.setStripImage (editor.getImageStrip (QxLayout::thresholdArrowStrip));
    thresholdSlider.setInfoText ("Sets the input threshold for the current band.");
    const juce::Font info = editor.makeInfoFont();
    grid.getFirstAxis().setFont (info);
    grid.getSecondAxis().setFont (info);
    meterAxis.setFont (info);
    // The order sets what lies in front: the background comes before the meter it frames, and the
    // slider comes after the curve view, which spans the whole panel and would otherwise take its
    // mouse events.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &grid, &curveView, &meterBackground,
                                                                        &levelMeter, &meterAxis, &thresholdSlider })
        addAndMakeVisible (c);
    thresholdSlider.addListener (this);
    editor.addListener (this);
    // The grid and its labels change rarely while the meter below the plot repaints many times a
    // second: they are drawn once into an image that only the parts repainted take from.
    grid.setVisible (false);
    // Allowed because paint() begins by filling the whole area.
    setOpaque (true);
}

void DynViewComp::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF15191D)); // the artwork's display well
    // Made as a component's cached image is made (its size and scale), so it looks the same.
    const float physical = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto size = getLocalBounds() * physical;
    if (gridLayerDirty || gridLayer.getBounds() != size.withZeroOrigin())
    {
        // Starts transparent, unlike an opaque layer, so the well colour filled above shows
        // between the grid lines.
        gridLayer =
            juce::Image (juce::Image::ARGB, juce::jmax (1, size.getWidth()), juce::jmax (1, size.getHeight()), true);
        juce::Graphics layer (gridLayer);
        layer.addTransform (juce::AffineTransform::scale (physical));
        grid.paintEntireComponent (layer, true);
        gridLayerDirty = false;
    }
    // Off whole pixels the image is stretched to the component's size, which undoes the physical
    // scale: 900 pixels for a width of 600 are drawn at 2/3.
    if (kvdirty::onWholePixels (g))
        KvScaledImage::blit (g, gridLayer, getLocalBounds()); // only what the repaint reaches
    else
        g.drawImageTransformed (gridLayer,
                                juce::AffineTransform::scale ((float) getWidth() / (float) gridLayer.getWidth(),
                                                              (float) getHeight() / (float) gridLayer.getHeight()));
}

void DynViewComp::invalidateGridLayer()
{
    // Nothing is drawn here: the next paint makes the image again, so several calls in a row cost
    // one redraw.
    gridLayerDirty = true;
    repaint();
}

DynViewComp::~DynViewComp()
{
    // sliderGroup tells that the open group was started by the slider; a group opened elsewhere is
    // left alone.
    if (sliderGroup && editor.getQxProcessor().isGestureOpen())
        editor.getQxProcessor().endGestures();
    editor.removeListener (this);
}

void DynViewComp::resized()
{
    grid.setBounds (getLocalBounds());
    curveView.setBounds (getLocalBounds());
    // Called directly because setBounds() skips it when the size is unchanged. It sets the plot
    // area read on the next line, and the grid's plot rectangle with it.
    curveView.resized();
    const auto P = curveView.getPlotArea();
    levelMeter.setBounds (P.getX(), P.getBottom() + 58, 270, 14);
    const auto M = levelMeter.getBounds();
    // Two pixels larger than the meter on every side: 270 + 4 by 14 + 4.
    meterBackground.setBounds (M.getX() - 2, M.getY() - 2, 274, 18);
    thresholdSlider.setBounds (M.getX() - 10, M.getY() - 22, M.getWidth() + 20, 20);
    meterAxis.setBounds (M.getX() - 14, M.getBottom() + 2, 298, 24);
    // The axis begins 14 pixels left of the meter, so its pixel 12 is 2 left of it. The span of
    // 274 then covers exactly the width of the meter's background.
    meterAxis.setPlotSpan (12, 274);
    updateThresholdSlider();
    // The plot rectangle in the grid may have moved even if the panel's size, and so the image's,
    // stayed the same.
    invalidateGridLayer();
}

void DynViewComp::editorSettingChanged (juce::String key)
{
    if (key == "InputRange")
    {
        const int r = editor.getQxProcessor().getInputRange();
        meterAxis.setValueRange (-(float) r, 0.0f);
        // The lower end of the meter's scale; ranges other than 96 and 72 use 48 dB.
        meterRows[1] = r == 96 || r == 72 ? -(float) r : -48.0f;
        levelMeter.setScale (meterRows, 2, true);
        // The slider holds a position and not a level, so it moves with the range: -24 dB is at
        // 0.67 for 72 dB but at 0.5 for 48 dB.
        updateThresholdSlider();
        invalidateGridLayer();
    }
    else if (key == "GainRange")
    {
        // DynView gives the grid its new gain range; the image made from the grid has to follow.
        invalidateGridLayer();
    }
    else if (key == "CurBand")
        updateThresholdSlider();
}

void DynViewComp::parameterChanged (int index)
{
    // The slider shows the current band's threshold alone, so changes to other parameters and
    // bands are ignored.
    if (index == QxParams::bandParam (editor.getCurrentBand(), QxParams::thresh))
        updateThresholdSlider();
}

void DynViewComp::setLevelValue (KvMeterVal* value)
{
    levelMeter.setMeterVal (value);
    // The new source may differ from the old one anywhere along the bar, so the whole meter is
    // painted again.
    levelMeter.repaint();
}

void DynViewComp::updateThresholdSlider()
{
    auto& p = editor.getQxProcessor();
    const float t = p.getParamValue (QxParams::bandParam (editor.getCurrentBand(), QxParams::thresh));
    const auto& scale = meterAxis.getScale();
    // A threshold that isn't finite is replaced by the scale's lower end to keep the position
    // valid. The slider is then hidden, as it is for a level below the axis, such as -60 dB with a
    // range of 48.
    thresholdSlider.setValue (scale.valueToPosition (std::isfinite (t) ? t : scale.min));
    thresholdSlider.setVisible (std::isfinite (t) && t >= scale.min);
}

void DynViewComp::imageSliderDragStarted (KvImageSlider*)
{
    auto& p = editor.getQxProcessor();
    if (p.isGestureOpen())
        p.endGestures();
    p.addGestureParam (QxParams::bandParam (editor.getCurrentBand(), QxParams::thresh));
    p.beginGestures();
    // Marks the group as the slider's own, so the value changes that follow join it and don't open
    // one each.
    sliderGroup = true;
}

void DynViewComp::imageSliderValueChanged (KvImageSlider* slider)
{
    auto& p = editor.getQxProcessor();
    const int index = QxParams::bandParam (editor.getCurrentBand(), QxParams::thresh);
    const float value = meterAxis.getScale().positionToValue (slider->getValue());
    // A change that arrives outside a drag, with no group open, gets a group of its own around
    // this one write. If some group is open already, the value is written without starting or
    // ending one.
    const bool ownGroup = ! sliderGroup && ! p.isGestureOpen();
    if (ownGroup)
    {
        p.addGestureParam (index);
        p.beginGestures();
    }
    p.setParamValueNotifyingHost (index, value);
    if (ownGroup)
        p.endGestures();
}

void DynViewComp::imageSliderDragEnded (KvImageSlider*)
{
    auto& p = editor.getQxProcessor();
    if (sliderGroup && p.isGestureOpen())
        p.endGestures();
    // Cleared even if the group was closed elsewhere, so that later single changes open their own
    // again.
    sliderGroup = false;
}
