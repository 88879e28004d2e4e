/*
 * Draws the bands over a shared frequency axis, with gains in the upper area and input levels and
 * thresholds in a lane below, and lets the mouse edit them. computeLayout turns the band
 * parameters into the pixel positions that painting, level refresh and hit testing all read, so it
 * runs before each of them. The refresh methods compare new levels and gains with those last shown
 * and repaint just the strips that moved. A mouse press picks a handle and opens a gesture,
 * dragging writes host parameters, and the release closes the gesture.
 */
#include "BandView.h"

#include "KvDirtyStrips.h"
#include "KvLog.h"
#include "KvParameter.h"
#include "KvPlotScale.h"
#include "QxEditor.h"
#include "QxEngineAccess.h"
#include "QxProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
const char* const tag = "BandView.h";
constexpr juce::uint32 currentBandColour = 0xFF0088FF;
constexpr juce::uint32 gainColour = 0xFF95FF9C;
constexpr juce::uint32 levelColour = 0xFF98880E;
constexpr juce::uint32 edgeDotColour = 0xFF7A7A7A;
constexpr juce::uint32 edgeTextColour = 0xFF898989;
constexpr juce::uint32 thresholdColour = 0xFFFF9900;
// Values of the enable parameter that get special treatment here; another nonzero value counts as
// a band that is simply on.
constexpr int bandOff = 0, bandMute = 1, bandSolo = 3;
// The factor is about 1.0905, so above an edge at 1000 Hz the next one can be dragged no lower
// than about 1090.5 Hz.
const float edgeStep = std::pow (2.0f, 1.0f / 8.0f); // neighbouring edges stay 1/8 octave apart

// A NaN or infinity would otherwise reach conversions from float to int, where the result is
// undefined.
float finiteOr (float v, float fallback)
{
    return std::isfinite (v) ? v : fallback;
}
} // namespace

/** The edge frequency in a bubble beside the hovered or dragged edge. */
class BandView::FreqPopup : public juce::BubbleComponent
{
public:
    explicit FreqPopup (const juce::Font& f) : font (f)
    {
        setAllowedPlacement (juce::BubbleComponent::left | juce::BubbleComponent::right);
        // The bubble lets the mouse through to the view. If it took the pointer, the view would
        // get a mouseExit and hide the popup again.
        setInterceptsMouseClicks (false, false);
    }

    void setText (const juce::String& t)
    {
        if (logGetLevel() >= 3)
            logInfo (tag, "setText: %s", t.toRawUTF8());
        text = t;
        repaint();
    }

    // BubbleComponent asks for this size inside setPosition, so the text must be set before the
    // bubble is placed.
    void getContentSize (int& w, int& h) override
    {
        w = (int) std::ceil (font.getStringWidthFloat (text)) + 18;
        h = (int) (font.getHeight() * 1.6f);
        if (logGetLevel() >= 3)
            logInfo (tag, "getContentSize w %d h %d", w, h);
    }

    void paintContent (juce::Graphics& g, int w, int h) override
    {
        if (logGetLevel() >= 3)
            logInfo (tag, "painting popup");
        g.setFont (font);
        g.setColour (juce::Colours::white);
        g.drawText (text, 0, 0, w, h, juce::Justification::centred, false);
    }

private:
    juce::Font font;
    juce::String text;
};

BandView::BandView (QxEditor& e, AxisGridView& gain, AxisGridView& input)
    : editor (e),
      processor (e.getQxProcessor()),
      gainGrid (gain),
      inputGrid (input),
      font (e.makeInfoFont())
{
    // The scales start with a length of 1 pixel; resized gives them their real lengths once the
    // view has bounds.
    freqScale.set (20.0f, 20000.0f, true, 1, false);
    const float gr = (float) processor.getGainRange();
    gainScale.set (-gr, gr, false, 1, true);
    levelScale.set (-(float) processor.getInputRange(), 0.0f, false, 1, true);
    upArrow.setStrip (editor.getImageStrip (QxLayout::upArrowStrip));
    downArrow.setStrip (editor.getImageStrip (QxLayout::downArrowStrip));
    thresholdPoint.setStrip (editor.getImageStrip (QxLayout::orangePointStrip));
    editor.addListener (this);
}

BandView::~BandView()
{
    // A drag cut short by the window closing still ends its gestures.
    if (dragging && processor.isGestureOpen())
        processor.endGestures();
    editor.removeListener (this);
    popup = nullptr;
}

float BandView::param (int band, int offset)
{
    return processor.getParamValue (QxParams::bandParam (band, offset));
}

// A value that is not finite counts as off, which also ends the row of bands in computeLayout. The
// fraction is cut off, so 1.9 reads as 1.
int BandView::enableOf (int band)
{
    const float v = param (band, QxParams::enable);
    return std::isfinite (v) ? (int) v : bandOff;
}

// Takes the value in the parameter's own unit, Hz or dB, not as a 0 to 1 position. Nothing is
// written when the host parameter is not a KvParameter.
void BandView::writePlain (int band, int offset, float value)
{
    if (auto* p = dynamic_cast<KvParameter*> (processor.getHostParameter (QxParams::bandParam (band, offset))))
        p->setPlainValueNotifyingHost (value);
}

void BandView::setShowDynamics (bool show)
{
    showDynamics = show;
    repaint();
}

//==============================================================================
// Layout

void BandView::resized()
{
    const int W = getWidth(), H = getHeight();
    // The margins shrink to half the size in a tiny view, so the plot gets empty but never
    // negative.
    const int mx = juce::jmin (29, W / 2), my = juce::jmin (46, H / 2);
    const int PW = juce::jmax (0, W - 2 * mx), PH = juce::jmax (0, H - 2 * my);
    // The lane takes 21.4 % of the plot height. In a view 500 high the margins leave 408, the lane
    // gets 87 and the remaining 321 hold the gain area and the band strip.
    const int lane = (int) ((float) PH * 0.214f);
    const int U = PH - lane;
    gainArea = { mx, my, PW, juce::jmax (0, U - stripHeight) };
    threshLane = { mx, my + U, PW, lane };

    if ((int) freqPoints.size() != PW)
    {
        freqPoints.assign ((size_t) PW, 0.0f);
        topCurve.assign ((size_t) PW, 0.0f);
        bottomCurve.assign ((size_t) PW, 0.0f);
        gainCurve.assign ((size_t) PW, 0.0f);
        // One entry more than there are columns: the curve also needs a point at the right side of
        // the last column.
        gainY.assign ((size_t) PW + 1, 0.0f);
        nextGainY.assign ((size_t) PW + 1, 0.0f);
    }
    gainShown = false; // a resize repaints everything
    if (PW > 0)
        QxEngineAccess::makeLogFrequencyAxis (processor, freqPoints.data(), 20.0f, 20000.0f, PW);
    // Remembers the rate the axis was made for, so that computeRangeCurves can tell when to make
    // it again.
    pointsRate = processor.getContextSampleRate();

    const float gr = (float) processor.getGainRange();
    gainScale.set (-gr, gr, false, gainArea.getHeight(), true);
    freqScale.pixels = PW;
    gainGrid.setPlotRect (gainArea);
    gainGrid.getSecondAxis().setValueRange (-gr, gr);
    inputGrid.setBounds (getBounds());
    const float ir = (float) processor.getInputRange();
    levelScale.set (-ir, 0.0f, false, lane, true);
    inputGrid.setPlotRect (threshLane);
    inputGrid.getSecondAxis().setValueRange (-ir, 0.0f);
}

// The ranges are editor settings, not band parameters, so the scales have to be told here. The
// pixel length is passed again because set replaces the whole scale.
void BandView::editorSettingChanged (juce::String key)
{
    if (key == "GainRange")
    {
        const float gr = (float) processor.getGainRange();
        gainScale.set (-gr, gr, false, gainArea.getHeight(), true);
        gainGrid.getSecondAxis().setValueRange (-gr, gr);
        gainGrid.repaint();
        repaint();
    }
    else if (key == "InputRange")
    {
        const float ir = (float) processor.getInputRange();
        levelScale.set (-ir, 0.0f, false, threshLane.getHeight(), true);
        repaint();
    }
}

void BandView::computeLayout()
{
    // One pixel left of the plot, because fills start at edgeX[b] + 1: band 0 then starts exactly
    // on the first plot column, and the other bands just right of their edge line.
    edgeX[0] = gainArea.getX() - 1;
    int n = 0;
    // Counting stops at the first band that is off. With bands 0 to 2 on, 3 off and 4 on, three
    // bands are shown and band 4 is left out.
    while (n < QxParams::numBands && enableOf (n) != bandOff)
    {
        const float hi = juce::jlimit (20.0f, 20000.0f, finiteOr (param (n, QxParams::hi), 20000.0f));
        edgeX[n + 1] = gainArea.getX() + freqScale.valueToPixel (hi);
        ++n;
    }
    numBands = n;
    for (int b = 0; b < n; ++b)
    {
        auto& m = bandMarks[b];
        m.cx = (edgeX[b] + edgeX[b + 1]) / 2;
        // The limit of 1000 dB either way keeps the pixel within int range, yet lets a mark fall
        // outside the plot. Such a mark is not pulled back to the border but flagged as not
        // visible below.
        m.yHi =
            gainArea.getY()
            + gainScale.valueToPixel (juce::jlimit (-1000.0f, 1000.0f, finiteOr (param (b, QxParams::hiGain), 0.0f)));
        m.yLo =
            gainArea.getY()
            + gainScale.valueToPixel (juce::jlimit (-1000.0f, 1000.0f, finiteOr (param (b, QxParams::loGain), 0.0f)));
        m.yThr =
            threshLane.getY()
            + levelScale.valueToPixel (juce::jlimit (-1000.0f, 1000.0f, finiteOr (param (b, QxParams::thresh), 0.0f)));
        // The bottom row counts as inside, unlike in Rectangle::contains, so a mark at the lowest
        // value of the range stays visible.
        auto inside = [] (int y, const juce::Rectangle<int>& r) { return y >= r.getY() && y <= r.getBottom(); };
        m.visHi = inside (m.yHi, gainArea);
        m.visLo = inside (m.yLo, gainArea);
        m.visThr = inside (m.yThr, threshLane);
    }
}

// Compares exactly, without tolerance, so the smallest parameter change gives a new curve. A NaN
// is unequal even to itself, so a key holding one never matches and its curve is computed each
// time.
bool BandView::CurveKey::operator== (const CurveKey& o) const
{
    return std::equal (std::begin (gains), std::end (gains), std::begin (o.gains))
           && std::equal (std::begin (enables), std::end (enables), std::begin (o.enables))
           && std::equal (std::begin (edges), std::end (edges), std::begin (o.edges)) && slope == o.slope
           && rate == o.rate && width == o.width;
}

// The gains come from the caller, so one key type serves the upper, lower and live curves. All six
// bands go in, including those computeLayout leaves out.
BandView::CurveKey BandView::makeKey (const float* gains)
{
    CurveKey k;
    for (int b = 0; b < 6; ++b)
    {
        k.gains[b] = gains[b];
        k.enables[b] = param (b, QxParams::enable);
        k.edges[b] = param (b, QxParams::hi);
    }
    k.slope = processor.getParamValue (QxParams::xoverSlope);
    k.rate = pointsRate;
    k.width = (int) freqPoints.size();
    return k;
}

void BandView::computeRangeCurves()
{
    const int PW = (int) freqPoints.size();
    if (PW < 1)
        return;
    // A new sample rate needs a new axis. It also enters the keys through pointsRate, so both
    // responses are computed again below.
    if (processor.getContextSampleRate() != pointsRate)
    {
        pointsRate = processor.getContextSampleRate();
        QxEngineAccess::makeLogFrequencyAxis (processor, freqPoints.data(), 20.0f, 20000.0f, PW);
    }
    float top[6], bottom[6];
    for (int b = 0; b < 6; ++b)
    {
        // Either gain may be the larger one, so they are sorted: loGain 0 and hiGain -12 give top
        // 0 and bottom -12.
        const float lo = finiteOr (param (b, QxParams::loGain), 0.0f);
        const float hi = finiteOr (param (b, QxParams::hiGain), 0.0f);
        top[b] = std::max (lo, hi);
        bottom[b] = std::min (lo, hi);
        // Mute is tested before bypass, so a band that is both stays at -144 dB. In both states
        // top and bottom are equal, and the band adds no range of its own.
        if (enableOf (b) == bandMute)
            top[b] = bottom[b] = -144.0f;
        else if (param (b, QxParams::dynEnable) == 0.0f)
            top[b] = bottom[b] = 0.0f;
    }
    // Computed again only when what they follow changed.
    const CurveKey topNow = makeKey (top), bottomNow = makeKey (bottom);
    if (! (topNow == topKey))
    {
        QxEngineAccess::bandResponseDb (processor, freqPoints.data(), topCurve.data(), top, PW);
        topKey = topNow;
    }
    if (! (bottomNow == bottomKey))
    {
        QxEngineAccess::bandResponseDb (processor, freqPoints.data(), bottomCurve.data(), bottom, PW);
        bottomKey = bottomNow;
    }
}

//==============================================================================
// Painting

void BandView::paint (juce::Graphics& g)
{
    // Parameters may have changed since the last paint, and everything below reads edgeX and
    // bandMarks.
    computeLayout();
    const int n = numBands;
    const int c = editor.getCurrentBand();
    // Most repaints are of one part (the lane for levels, the gain area for gains or the
    // spectrum): the work of the other parts is skipped.
    const auto clip = g.getClipBounds();
    // The margin of two rows also counts a clip that only touches the border of the gain area.
    const bool gainPart = showDynamics && clip.intersects (gainArea.expanded (0, 2));

    // Translucent layer: the current band's column and every band's gain range.
    if (c < n)
    {
        g.setColour (juce::Colour (currentBandColour).withMultipliedAlpha (0.25f));
        // Leaves both edge pixels free for the white lines: edges at 100 and 200 give x 101 and
        // width 99.
        const int x = edgeX[c] + 1, w = edgeX[c + 1] - edgeX[c] - 1;
        if (showDynamics)
            g.fillRect (x, gainArea.getY(), w, gainArea.getHeight());
        g.fillRect (x, threshLane.getY(), w, threshLane.getHeight());
    }
    if (gainPart && ! freqPoints.empty())
    {
        computeRangeCurves();
        // One bar per column, and only the columns this paint reaches.
        g.setColour (juce::Colour (gainColour).withMultipliedAlpha (0.25f));
        const int PW = (int) freqPoints.size();
        // Converts the clip to column numbers: with the plot at x 29, a clip from 129 to 139
        // covers columns 100 to 109. The limits keep the index within the curves when the clip
        // reaches into the margins.
        const int first = juce::jlimit (0, PW, clip.getX() - gainArea.getX());
        const int end = juce::jlimit (0, PW, clip.getRight() - gainArea.getX());
        for (int i = first; i < end; ++i)
        {
            // Gains beyond the scale, such as -144 dB of a muted band, are held at the border of
            // the area. A bar with both ends on the same border has no height and is skipped.
            const int yTop = juce::jlimit (gainArea.getY(), gainArea.getBottom(),
                                           gainArea.getY() + gainScale.valueToPixel (topCurve[(size_t) i]));
            const int yBottom = juce::jlimit (gainArea.getY(), gainArea.getBottom(),
                                              gainArea.getY() + gainScale.valueToPixel (bottomCurve[(size_t) i]));
            if (yBottom > yTop)
                g.fillRect (gainArea.getX() + i, yTop, 1, yBottom - yTop);
        }
        paintGainCurve (g);
    }
    if (clip.intersects (threshLane))
        paintLevelBars (g);

    if (n >= 2)
    {
        const juce::Rectangle<int> strip = getBandStripArea();
        // Starts at 1 and stops before n, so only edges between two bands get a line; the outer
        // sides of the plot have none.
        for (int i = 1; i < n; ++i)
        {
            const int x = edgeX[i];
            g.setColour (juce::Colours::white);
            if (showDynamics)
                g.fillRect (x, gainArea.getY(), 1, gainArea.getHeight());
            g.fillRect (x, threshLane.getY(), 1, threshLane.getHeight());
            // The dotted part through the band strip, only where the repaint reaches it.
            if (! g.clipRegionIntersects ({ x, strip.getY() + 2, 1, threshLane.getY() - strip.getY() - 2 }))
                continue;
            g.setColour (juce::Colour (edgeDotColour));
            for (int y = strip.getY() + 2; y < threshLane.getY(); y += 2)
                g.fillRect (x, y, 1, 1);
        }
        const int fh = (int) font.getHeight();
        using Rect = juce::Rectangle<int>;
        // The labels sit in two rows. The second rectangle covers the lower row, which would begin
        // above the strip if the font were taller than the strip.
        if (clip.intersects (Rect (0, gainArea.getBottom(), getWidth(), threshLane.getY() - gainArea.getBottom()))
            || clip.intersects (Rect (0, threshLane.getY() - fh, getWidth(), fh)))
            paintEdgeLabels (g);
    }
    if (gainPart)
        paintBandStates (g);
    if (clip.intersects (threshLane))
        paintKeyLabels (g);
    g.setColour (juce::Colour (thresholdColour));
    for (int b = 0; b < n; ++b)
        if (bandMarks[b].visThr)
            g.fillRect (edgeX[b] + 1, bandMarks[b].yThr, edgeX[b + 1] - edgeX[b] - 1, 2);
    // Drawn last, so the handles lie on top of curves, lines and labels.
    paintHandles (g);
}

// Brings the stored stroke up to date and adds to dirty the parts of the view where old and new
// curve differ. When nothing changed it returns early and adds nothing. Both the refresh and the
// paint call it, so whichever comes first does the work and the other finds it done.
void BandView::updateGainCurve (juce::RectangleList<int>& dirty)
{
    const int PW = (int) freqPoints.size();
    if (PW < 1 || gainArea.isEmpty())
    {
        gainShown = false;
        return;
    }
    float gains[6];
    for (int b = 0; b < 6; ++b)
    {
        auto* live = editor.getBandGainValue (b);
        const float value = live->getValue(); // runs out its hold time first
        // Order of precedence: mute, then bypass, then the live gain while it is held. Without a
        // live value the band shows loGain, its gain for input below the threshold.
        if (enableOf (b) == bandMute)
            gains[b] = -144.0f;
        else if (param (b, QxParams::dynEnable) == 0.0f)
            gains[b] = 0.0f;
        else if (live->isHolding())
            gains[b] = value;
        else
            gains[b] = finiteOr (param (b, QxParams::loGain), 0.0f);
    }
    const CurveKey now = makeKey (gains);
    // The key knows nothing of the vertical scale or the place of the plot, so area and range are
    // compared as well. Otherwise a new gain range would keep the old stroke.
    const juce::Point<float> range (gainScale.getMin(), gainScale.getMax());
    if (gainShown && now == gainKey && strokeArea == gainArea && strokeRange == range)
        return;
    QxEngineAccess::bandResponseDb (processor, freqPoints.data(), gainCurve.data(), gains, PW);
    gainKey = now;
    const float x0 = (float) gainArea.getX(), y0 = (float) gainArea.getY(), h = (float) gainArea.getHeight();
    // Gives a fractional y instead of a whole pixel, so small gain changes move the line smoothly.
    // With a range of -24 to 24, y0 46 and h 200, 0 dB lands at 146.
    auto yOf = [&] (float dB) { return y0 + (1.0f - gainScale.valueToPosition (dB)) * h; };
    for (int i = 0; i < PW; ++i)
        nextGainY[(size_t) i] = yOf (gainCurve[(size_t) i]);
    const float last = gainCurve[(size_t) PW - 1];
    const float previous = PW > 1 ? gainCurve[(size_t) PW - 2] : last;
    // Extends the curve in a straight line to the right side of the last column: after -4 and -3
    // dB comes -2. With a single column, previous equals last and the line is flat.
    nextGainY[(size_t) PW] = yOf (2.0f * last - previous);

    // Where it moved: strips around the old and the new curve, within the area it is drawn in.
    juce::RectangleList<int> strips;
    // The old curve is passed only if it was drawn in the same area; otherwise its y values say
    // nothing about what is on screen now, and null is passed instead.
    kvdirty::addChangedStrips (gainShown && strokeArea == gainArea ? gainY.data() : nullptr, nextGainY.data(), PW + 1,
                               (float) gainArea.getBottom(), 8.0f, 32, strips); // a 2-pixel line's miters
    for (auto r : strips)
    {
        // The strips count x from the first curve point, while repaint wants view coordinates.
        // Cropping drops what the line is not allowed to cover anyway.
        r = r.translated (gainArea.getX(), 0).getIntersection (gainArea);
        if (! r.isEmpty())
            dirty.add (r);
    }
    // Has to follow the comparison, which needs both curves, and precede the path, which reads
    // gainY. The old storage serves as nextGainY next time, without a new allocation.
    std::swap (gainY, nextGainY);

    // The stroke's outline is made once per curve; every repaint only fills it.
    gainLine.clear();
    gainLine.startNewSubPath (x0, gainY[0]);
    for (int i = 1; i <= PW; ++i)
        gainLine.lineTo (x0 + (float) i, gainY[(size_t) i]);
    gainStroke.clear();
    juce::PathStrokeType (2.0f).createStrokedPath (gainStroke, gainLine);
    strokeArea = gainArea;
    strokeRange = range;
    gainShown = true;
}

void BandView::refreshGainCurve()
{
    gainDirty.clear();
    if (! showDynamics)
        return; // the gain area is not drawn
    updateGainCurve (gainDirty);
    for (const auto& r : gainDirty)
        repaint (r);
}

void BandView::paintGainCurve (juce::Graphics& g)
{
    if (freqPoints.empty() || gainArea.isEmpty())
        return;
    // Band parameters changed (a whole repaint is on its way), or a hold ran out since the
    // timer looked: what this paint does not reach is repainted next.
    juce::RectangleList<int> late;
    updateGainCurve (late);
    // A clip that contains the whole area already paints the new curve everywhere, so nothing is
    // left to ask for.
    if (! late.isEmpty() && ! g.getClipBounds().contains (gainArea))
        for (const auto& r : late)
            repaint (r);
    juce::Graphics::ScopedSaveState save (g);
    // Cuts off the parts of the stroke beyond the gain range, for instance where a muted band
    // pulls the curve far down. The saved state brings back the wider clip for what is painted
    // next.
    g.reduceClipRegion (gainArea);
    g.setColour (juce::Colour (gainColour));
    g.fillPath (gainStroke);
}

// A level that is not finite becomes -144 dB, and the result is held within the lane: a level
// above the range gives the top row, one below it the bottom row.
int BandView::levelY (float level) const
{
    return juce::jlimit (threshLane.getY(), threshLane.getBottom(),
                         threshLane.getY()
                             + levelScale.valueToPixel (juce::jlimit (-1000.0f, 1000.0f, finiteOr (level, -144.0f))));
}

void BandView::refreshLevels()
{
    levelDirty.clear();
    computeLayout();
    for (int b = 0; b < 6; ++b)
    {
        const float level = editor.getBandLevelValue (b)->getValue();
        if (b < numBands)
        {
            // Only the rows between the old and the new bar top change. A bar rising from y 400 to
            // 380 repaints 20 rows from 380; a change smaller than a pixel repaints none.
            const int y0 = levelY (levelShown[b]), y1 = levelY (level);
            if (y0 != y1)
                levelDirty.add ({ edgeX[b] + 1, juce::jmin (y0, y1), edgeX[b + 1] - edgeX[b] - 1, std::abs (y1 - y0) });
        }
        // Stored for hidden bands too, so a band switched on later starts from a recent level.
        levelShown[b] = level;
    }
    for (const auto& r : levelDirty)
        repaint (r);
}

void BandView::paintLevelBars (juce::Graphics& g)
{
    // The levels the timer took (refreshLevels), so that a partial repaint matches the rest.
    g.setColour (juce::Colour (levelColour).withMultipliedAlpha (0.5f));
    for (int b = 0; b < numBands; ++b)
    {
        const int y = levelY (levelShown[b]);
        // The bar hangs from the level down to the bottom of the lane, so a level at or below the
        // range gives a height of 0.
        g.fillRect (edgeX[b] + 1, y, edgeX[b + 1] - edgeX[b] - 1, threshLane.getBottom() - y);
    }
}

// Precision falls as the frequency rises, which keeps the labels short: 440 gives "440 Hz", 2500
// gives "2.50 kHz" and 12500 gives "12.5 kHz".
juce::String BandView::formatEdgeFreq (float hz)
{
    if (hz < 1000.0f)
        return juce::String::formatted ("%.0f Hz", (double) hz);
    if (hz < 10000.0f)
        return juce::String::formatted ("%.2f kHz", (double) hz / 1000.0);
    return juce::String::formatted ("%.1f kHz", (double) hz / 1000.0);
}

void BandView::paintEdgeLabels (juce::Graphics& g)
{
    g.setFont (font);
    g.setColour (juce::Colour (edgeTextColour));
    const int fh = (int) font.getHeight();
    const int stripTop = gainArea.getBottom();
    // Label i belongs to the upper edge of band i, so the last band has none.
    for (int i = 0; i + 1 < numBands; ++i)
    {
        const juce::String text = formatEdgeFreq (finiteOr (param (i, QxParams::hi), 0.0f));
        const int w = (int) std::ceil (font.getStringWidthFloat (text));
        const int x = edgeX[i + 1];
        // Goes left of the line if it fits there, else right. With the plot at x 29 and a text 40
        // wide, an edge at 100 puts it at 58, but an edge at 60 has only 31 pixels of room and
        // puts it at 62.
        const int left = w + 2 < x - gainArea.getX() ? x - 2 - w : x + 2;
        // Neighbouring labels take turns between the row above the lane and the top of the strip,
        // so close edges do not write over each other.
        const int top = (i % 2) == 0 ? threshLane.getY() - fh : stripTop + 1;
        g.drawText (text, left, top, w, fh, juce::Justification::centred, false);
    }
}

void BandView::paintBandStates (juce::Graphics& g)
{
    g.setFont (font);
    const int fh = (int) font.getHeight();
    for (int b = 0; b < numBands; ++b)
    {
        const int cx = bandMarks[b].cx;
        const int e = enableOf (b);
        if (e == bandMute || e == bandSolo)
        {
            g.setColour (juce::Colour (e == bandMute ? 0xFFFF0000 : 0xFFFFA500));
            g.drawText (e == bandMute ? "MUTE" : "SOLO", cx - 40, gainArea.getY() + 1, 80, fh,
                        juce::Justification::centredTop, false);
        }
        // Tested apart from mute and solo: a band can show one of those at the top and BYP at the
        // bottom.
        if (param (b, QxParams::dynEnable) == 0.0f)
        {
            g.setColour (juce::Colour (0xFFADD8E6));
            g.drawText ("BYP", cx - 40, gainArea.getBottom() - 1 - fh, 80, fh, juce::Justification::centredBottom,
                        false);
        }
    }
}

void BandView::paintKeyLabels (juce::Graphics& g)
{
    static const char* const names[6] = { "", "Wide", "EQ", "Ext", "ExtWide", "ExtEQ" };
    g.setFont (font);
    g.setColour (juce::Colours::white);
    const int fh = (int) font.getHeight();
    for (int b = 0; b < numBands; ++b)
    {
        // The limits keep the index within names whatever the parameter holds. The fraction is
        // dropped, so 2.7 shows "EQ", and 0 shows no label.
        const int k = juce::jlimit (0, 5, (int) std::floor (finiteOr (param (b, QxParams::sideChain), 0.0f)));
        if (k > 0)
            g.drawText (names[k], bandMarks[b].cx - 40, threshLane.getBottom() - 1 - fh, 80, fh,
                        juce::Justification::centredBottom, false);
    }
}

void BandView::paintHandles (juce::Graphics& g)
{
    auto draw = [&] (KvScaledStrip& strip, int frame, int x, int y) { strip.drawFrame (g, frame, x, y); };
    const int c = editor.getCurrentBand();
    for (int b = 0; b < numBands; ++b)
    {
        const auto& m = bandMarks[b];
        const int frame = b == c ? 2 : 0;
        // The offsets of the three handles match the 26 by 26 rectangles in findHandle. Change
        // them together, or the mouse will miss what is drawn.
        if (showDynamics && m.visHi)
            draw (upArrow, frame, m.cx - 13, m.yHi - 5);
        if (showDynamics && m.visLo)
            draw (downArrow, frame, m.cx - 13, m.yLo - 20);
        if (m.visThr)
            draw (thresholdPoint, frame, m.cx - 13, m.yThr - 13);
    }
}

//==============================================================================
// Hit testing and dragging

int BandView::areaTop() const
{
    // Without dynamics the gain area is not drawn, so the part that reacts to the mouse begins at
    // the band strip.
    return showDynamics ? gainArea.getY() : gainArea.getBottom();
}

int BandView::areaHeight() const
{
    return threshLane.getBottom() - areaTop();
}

void BandView::setHit (int band, int kind, juce::MouseCursor cursor, const juce::String& info, juce::Point<int> a,
                       juce::Point<int> mouse)
{
    hitBand = band;
    hitType = kind;
    // The anchor is the place of the mark itself, not of the mouse. A drag adds the mouse's
    // movement to it, so a handle at y 150 grabbed at 155 and moved to 165 goes to 160 and does
    // not jump to the pointer first.
    anchor = a;
    dragOffset = mouse - a;
    setMouseCursor (cursor);
    setInfoText (info);
}

// The first match wins: bands from left to right and, within a band, the handles before the strip
// and the strip before the plain area. Testing the area earlier would hide everything that lies on
// it.
void BandView::findHandle (juce::Point<int> p)
{
    computeLayout();
    const int top = areaTop(), height = areaHeight();
    const juce::Rectangle<int> strip = getBandStripArea();
    for (int b = 0; b < numBands; ++b)
    {
        const auto& m = bandMarks[b];
        if (showDynamics && m.visHi && juce::Rectangle<int> (m.cx - 13, m.yHi - 5, 26, 26).contains (p))
            return setHit (b, hiGainHandle, juce::MouseCursor::UpDownResizeCursor,
                           "Sets the band gain when input is above threshold.", { m.cx, m.yHi }, p);
        if (showDynamics && m.visLo && juce::Rectangle<int> (m.cx - 13, m.yLo - 20, 26, 26).contains (p))
            return setHit (b, loGainHandle, juce::MouseCursor::UpDownResizeCursor,
                           "Sets the band gain when input is below threshold.", { m.cx, m.yLo }, p);
        if (juce::Rectangle<int> (m.cx - 13, m.yThr - 13, 26, 26).contains (p))
            return setHit (b, threshHandle, juce::MouseCursor::UpDownResizeCursor,
                           "Sets the input threshold for the band.", { m.cx, m.yThr }, p);
        // The line at the left of band b is the hi parameter of band b - 1, so that band is
        // reported as the hit.
        if (b > 0 && juce::Rectangle<int> (edgeX[b] - 7, top, 15, height).contains (p))
            return setHit (b - 1, edgeHandle, juce::MouseCursor::LeftRightResizeCursor,
                           "Click and drag to change the band edge frequency.", { edgeX[b], p.y }, p);
        const juce::Rectangle<int> column (edgeX[b], 0, edgeX[b + 1] - edgeX[b], 0);
        // Moving a whole band needs a movable edge on both sides. The first band has no lower one
        // and the last no upper one, so neither offers this.
        if (b > 0 && b < numBands - 1
            && juce::Rectangle<int> (column.getX(), strip.getY(), column.getWidth(), strip.getHeight()).contains (p))
            return setHit (b, bandStrip, juce::MouseCursor::PointingHandCursor,
                           "Click and drag to move both band edges.", { edgeX[b], p.y }, p);
        if (juce::Rectangle<int> (column.getX(), top, column.getWidth(), height).contains (p))
            return setHit (b, bandArea, juce::MouseCursor::NormalCursor, {}, p, p);
    }
    hitBand = -1;
    hitType = none;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    setInfoText ({});
}

// Lowest value the upper edge of this band may take, measured from the edge below it. Band 0
// measures from 20 Hz, which gives about 21.8 Hz.
float BandView::lowerEdgeLimit (int band)
{
    return edgeStep * (band <= 0 ? 20.0f : finiteOr (param (band - 1, QxParams::hi), 20.0f));
}

// Highest value for the same edge, measured from the next edge up: with that at 4000 Hz the limit
// is about 3668 Hz. The last shown band measures from 20000 Hz. It relies on numBands, so
// computeLayout must have run.
float BandView::upperEdgeLimit (int band)
{
    if (band >= numBands - 1 || band >= QxParams::numBands - 1)
        return 20000.0f / edgeStep;
    return finiteOr (param (band + 1, QxParams::hi), 20000.0f) / edgeStep;
}

void BandView::mouseMove (const juce::MouseEvent& e)
{
    findHandle (e.getPosition());
    if (hitType == edgeHandle)
        showFreqPopup();
    else
        hideFreqPopup();
}

void BandView::mouseExit (const juce::MouseEvent&)
{
    hideFreqPopup();
}

void BandView::mouseDown (const juce::MouseEvent& e)
{
    // Looks again instead of trusting the last mouseMove, since parameters may have moved the
    // handles under a resting mouse.
    findHandle (e.getPosition());
    if (hitType == none)
        return;
    const int b = hitBand;
    downPos = e.getPosition();
    shiftDown = e.mods.isShiftDown();
    // One edit from press to release: Shift's bypass, Alt's solo, the drag and the side-chain
    // monitor following the band picked, each parameter in one gesture, one undo step.
    const bool inBand = hitType == bandArea || hitType == bandStrip;
    // Shift and Alt have these meanings only on the strip or the plain area; on a gain handle
    // Shift ties the two gains together instead.
    const bool bypassOthers = inBand && e.mods.isShiftDown(), solo = inBand && e.mods.isAltDown();
    std::vector<int> params;
    if (bypassOthers)
        params = editor.otherBandsBypassParams();
    if (solo)
        for (int p : editor.soloBandParams (b))
            params.push_back (p);
    auto add = [&params, b] (int band, int offset) { params.push_back (QxParams::bandParam (band, offset)); };
    // Collects just the parameters the drag will write. They must be known before beginGestures,
    // so the edits themselves wait until after it.
    switch (hitType)
    {
        case edgeHandle:
            add (b, QxParams::hi);
            showFreqPopup();
            break;
        case threshHandle:
            add (b, QxParams::thresh);
            break;
        case loGainHandle:
            add (b, QxParams::loGain);
            if (shiftDown)
                add (b, QxParams::hiGain);
            break;
        case hiGainHandle:
            add (b, QxParams::hiGain);
            if (shiftDown)
                add (b, QxParams::loGain);
            break;
        case bandStrip:
            add (b, QxParams::hi);
            // Band b - 1 exists here, because findHandle offers the strip only for b above 0.
            add (b - 1, QxParams::hi);
            break;
        default:
            break;
    }
    // Selecting a band can move the side-chain monitor with it. An edge drag selects no band, so
    // the monitor is left out there.
    if (hitType != edgeHandle && editor.monitorFollows (b))
        params.push_back (QxParams::scMonitor);

    // Closes a gesture left open, so that its parameters do not mix with the ones added next.
    if (processor.isGestureOpen())
        processor.endGestures();
    for (int p : params)
        processor.addGestureParam (p);
    if (! params.empty())
        processor.beginGestures();
    // Bypass and solo come after beginGestures and before the early return below, so they fall
    // inside the gesture even when the press is a mere click.
    if (bypassOthers)
        editor.toggleOtherBandsBypass();
    if (solo)
        editor.soloBand (b);
    // A press on the plain area drags nothing. The gesture ends at once, and as dragging stays
    // false, mouseDrag and mouseUp ignore the rest of the press.
    if (hitType == bandArea)
    {
        editor.selectBand (b);
        if (processor.isGestureOpen())
            processor.endGestures();
        return;
    }
    dragging = true;
    if (hitType != edgeHandle)
        editor.selectBand (b);
    // Keeps the width of the band as a ratio, which is constant on a logarithmic axis: edges at
    // 500 and 2000 Hz give 4. The lower bound of 1 Hz prevents a division by zero.
    if (hitType == bandStrip)
        edgeRatio = param (b, QxParams::hi) / juce::jmax (1.0f, param (b - 1, QxParams::hi));
    if ((hitType == loGainHandle || hitType == hiGainHandle) && shiftDown)
        gainSpan = param (b, QxParams::hiGain) - param (b, QxParams::loGain);
}

void BandView::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    const int b = hitBand;
    // Measured from the press, not from the last event, so rounding does not add up and a handle
    // held at its limit picks up the mouse again where it left it.
    const int dx = e.getPosition().x - downPos.x, dy = e.getPosition().y - downPos.y;
    const bool shift = e.mods.isShiftDown();
    // Shift pressed in the middle of a drag ties the gains at the distance they have now, not the
    // one at the press.
    if (shift && ! shiftDown && (hitType == loGainHandle || hitType == hiGainHandle))
        gainSpan = param (b, QxParams::hiGain) - param (b, QxParams::loGain);
    shiftDown = shift;
    switch (hitType)
    {
        case edgeHandle:
        {
            const float f = freqScale.pixelToValue (anchor.x + dx - gainArea.getX());
            // The upper limit is applied last, so it wins should the neighbouring edges stand too
            // close for both limits to hold.
            writePlain (b, QxParams::hi, juce::jmin (upperEdgeLimit (b), juce::jmax (lowerEdgeLimit (b), f)));
            showFreqPopup();
            break;
        }
        case threshHandle:
            writePlain (b, QxParams::thresh, levelScale.pixelToValue (anchor.y + dy - threshLane.getY()));
            break;
        case hiGainHandle:
        {
            const float v = gainScale.pixelToValue (anchor.y + dy - gainArea.getY());
            writePlain (b, QxParams::hiGain, v);
            // The other gain follows at a fixed distance. With hiGain -6 and loGain 0 the span is
            // -6, so dragging hiGain to -10 writes -4 to loGain.
            if (shift)
                writePlain (b, QxParams::loGain, v - gainSpan);
            break;
        }
        case loGainHandle:
        {
            const float v = gainScale.pixelToValue (anchor.y + dy - gainArea.getY());
            writePlain (b, QxParams::loGain, v);
            if (shift)
                writePlain (b, QxParams::hiGain, v + gainSpan);
            break;
        }
        case bandStrip:
        {
            // The anchor of a strip drag is the band's lower edge, so g is where that edge would
            // go without limits.
            const float g = freqScale.pixelToValue (anchor.x + dx - gainArea.getX());
            float lower, upper;
            if (dx < 0)
            {
                // Moving left, the lower edge is the one that meets its neighbour, so it is
                // limited and the upper edge follows by the ratio.
                lower = juce::jmax (lowerEdgeLimit (b - 1), g);
                upper = edgeRatio * lower;
            }
            else
            {
                // Moving right, the upper edge meets its neighbour first. With ratio 4 and the
                // next edge at 4000 Hz, upper stops at about 3668 and lower at 917, so the band
                // keeps its width.
                upper = juce::jmin (upperEdgeLimit (b), edgeRatio * g);
                lower = upper / edgeRatio;
            }
            writePlain (b - 1, QxParams::hi, lower);
            writePlain (b, QxParams::hi, upper);
            break;
        }
        default:
            break;
    }
    repaint();
}

void BandView::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;
    // The gesture may not be open, so this is checked before ending it; dragging is cleared either
    // way.
    if (processor.isGestureOpen())
        processor.endGestures();
    dragging = false;
}

//==============================================================================
// Frequency popup (only with the preference "ShowFreqPopup")

void BandView::showFreqPopup()
{
    // A negative hitBand means nothing is hit, and it would give a wrong parameter index below.
    if (! processor.getShowFreqPopup() || hitBand < 0)
        return;
    if (popup == nullptr)
    {
        if (logGetLevel() >= 3)
            logInfo (tag, "creating popup");
        popup = std::make_unique<FreqPopup> (font);
        addChildComponent (*popup);
    }
    auto* p = dynamic_cast<KvParameter*> (processor.getHostParameter (QxParams::bandParam (hitBand, QxParams::hi)));
    if (p == nullptr)
        return;
    const float v = p->getValue();
    // The 0 to 1 value of the parameter is used directly as the position along the frequency axis.
    const int x = gainArea.getX() + freqScale.positionToPixel (v);
    if (logGetLevel() >= 3)
        logInfo (tag, "setPosition: %d %d", x, anchor.y);
    // The text comes before the position, because placing the bubble measures it.
    popup->setText (p->getText (v, 32));
    popup->setPosition ({ x, anchor.y, 1, 1 }, 10, 1);
    popup->setVisible (true);
}

void BandView::hideFreqPopup()
{
    if (popup == nullptr)
        return;
    if (logGetLevel() >= 3)
        logInfo (tag, "deleting popup");
    // Deletes the bubble instead of hiding it; the next hover over an edge builds a new one. The
    // early return above spares mouse moves without a popup a full repaint.
    popup = nullptr;
    repaint();
}
