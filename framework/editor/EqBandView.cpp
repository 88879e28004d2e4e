/*
 * Draws an equaliser's response curves and band handles, and edits the bands with the mouse. The
 * frequency grid has one entry per plot column; updateCurves fills the band curves and the summed
 * curves from it when curvesDirty is set, and both painting and hit testing call it first. A press
 * stores what it hit and then selects, creates a band or starts a rubber band. The first drag on a
 * handle opens a gesture and records start values, later drags compute from those, and the release
 * closes the gesture. Changes of the selection are announced through the editor as setting
 * changes.
 */
#include "EqBandView.h"

#include "KvLog.h"
#include "KvProcessor.h"

#include <cmath>

namespace
{
const char* const tag = "EqView";
} // namespace

// Treats the input as a power ratio, hence the factor 10: 100 gives 20 dB. Zero and negative
// values give -144 dB, so the logarithm does not put an infinity into the summed curves.
float toDb (float p)
{
    return p > 0.0f ? 10.0f * std::log10 (p) : -144.0f;
}

void toDbArray (const float* src, float* dst, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = toDb (src[i]);
}

// Finds the column of a frequency on the logarithmic grid. With 300 columns from 20 to 20000 Hz,
// 200 Hz lies a third of the way along and gives 100. Frequencies outside the grid land on its
// first or last column; f and the grid's limits must be positive for the logarithm.
int gridIndexOf (const EqFreqGrid& grid, float f)
{
    const int i = (int) std::round (std::log (f / grid.fLow) * (float) grid.count / std::log (grid.fHigh / grid.fLow));
    return juce::jlimit (0, juce::jmax (0, grid.count - 1), i);
}

bool isBandwidthDesign (int type)
{
    return type == EqParametric || type == EqNotch || type == EqBandPass;
}

//==============================================================================
EqBandView::EqBandView (KvEditor* e, EqAxisHost* h, const EqViewSetup& s)
    : setup (s), editor (e), host (h), eqEditor (s.editor), numCurves (s.singleCurve ? 1 : 5)
{
    bandPoints.resize ((size_t) juce::jmax (0, setup.numBands));
    bandCurveDb.resize ((size_t) juce::jmax (0, setup.numBands));
    curves.resize ((size_t) numCurves);
    // A missing strip is stored as null, so that the list's index stays equal to the band number.
    for (int b = 0; b < setup.numBands; ++b)
        handleStrips.push_back (eqEditor != nullptr ? eqEditor->getBandHandleStrip (setup.type, b) : nullptr);
    for (int r = 0; r < 5; ++r)
        badgeStrips[r] = eqEditor != nullptr ? eqEditor->getRouteBadgeStrip (setup.type, r) : nullptr;
    // The destructor takes the view off the list again, so the editor has to outlive the view.
    editor->addListener (this);
    if (setup.singleCurve)
        setCurBand (0, true);
}

EqBandView::~EqBandView()
{
    editor->removeListener (this);
}

float EqBandView::xToFreq (int x) const
{
    return host->getFreqScale().positionToValue ((float) x / (float) juce::jmax (1, plot.getWidth()));
}

// Gives a distance from the plot's top edge. Drawing code adds plot.getY(), while findHit compares
// the result with a y that is already relative to the plot.
float EqBandView::gainToY (float dB) const
{
    return (1.0f - host->getGainScale().valueToPosition (dB)) * (float) plot.getHeight();
}

void EqBandView::setPlotRect (juce::Rectangle<int> r)
{
    plot = r;
    rebuildFreqGrid();
    curvesDirty = true;
}

void EqBandView::resized()
{
    rebuildFreqGrid();
    curvesDirty = true;
}

void EqBandView::invalidateCurves()
{
    curvesDirty = true;
    repaint();
}

// Sizes the grid, the response points and the curve buffers together, because the loops over them
// rely on grid.count fitting each one. The curves are zeroed, so a caller has to set curvesDirty
// as well. Without any plot width the previous grid stays.
void EqBandView::rebuildFreqGrid()
{
    if (plot.getWidth() < 1)
        return;
    grid.fLow = 20.0f;
    grid.fHigh = 20000.0f;
    grid.count = plot.getWidth();
    grid.sampleRate = editor->getProcessor()->getContextSampleRate();
    points.resize ((size_t) grid.count);
    computeUnitCirclePoints (grid.sampleRate, grid.fLow, grid.fHigh, points.data(), grid.count);
    for (auto& c : curves)
        c.assign ((size_t) grid.count, 0.0f);
    for (auto& c : bandCurveDb)
        c.assign ((size_t) grid.count, 0.0f);
    scratch.assign ((size_t) grid.count, 0.0f);
}

void EqBandView::updateBandPoints()
{
    auto& fs = host->getFreqScale();
    auto& gs = host->getGainScale();
    for (int b = 0; b < setup.numBands; ++b)
    {
        auto& p = bandPoints[(size_t) b];
        const int enable = setup.bands->getEnable (b);
        p.inUse = enable != 0;
        p.route = setup.bands->getRoute (b);
        // A band that is not in use gets fixed values, and drawing and hit testing skip it by its
        // inUse flag.
        const float f = p.inUse ? setup.bands->getFreq (b, false) : 20.0f;
        const float g = p.inUse ? setup.bands->getGain (b, false) : 0.0f;
        p.x = fs.valueToPixel (f);
        p.y = gs.valueToPixel (g);
    }
}

void EqBandView::updateCurves()
{
    // The response depends on the sample rate, so a change is looked for on each call and needs no
    // notification.
    if (grid.sampleRate != editor->getProcessor()->getContextSampleRate())
    {
        rebuildFreqGrid();
        curvesDirty = true;
    }
    // Runs even when the curves are clean, so the handles follow the current parameters on each
    // paint and hit test.
    if (setup.bands != nullptr)
        updateBandPoints();
    if (! curvesDirty || grid.count < 1 || setup.bands == nullptr)
        return;
    for (int i = 0; i < numCurves; ++i)
    {
        std::fill (curves[(size_t) i].begin(), curves[(size_t) i].end(), 0.0f);
        curveValid[i] = false;
    }
    for (int b = 0; b < setup.numBands; ++b)
    {
        // Computed for each band whether it is switched on or not; only the sum below depends on
        // the enable state.
        setup.bands->getResponse (b, grid, points.data(), scratch.data());
        auto& db = bandCurveDb[(size_t) b];
        toDbArray (scratch.data(), db.data(), grid.count);
        // Only state 2 adds to a curve, while state 1 still shows a handle and 0 marks a free
        // band. Filters in series multiply their responses, so their dB values are added: +6 and
        // -2 give +4. The route picks the curve, limited to those that exist.
        if (setup.bands->getEnable (b) == 2)
        {
            const int route = juce::jlimit (0, numCurves - 1, setup.bands->getRoute (b));
            auto& curve = curves[(size_t) route];
            for (int i = 0; i < grid.count; ++i)
                curve[(size_t) i] += db[(size_t) i];
            curveValid[route] = true;
        }
    }
    // Curve 0 is shown even with no band on it, as a flat line at 0 dB. It is therefore also the
    // fallback when the current curve has lost its last band.
    curveValid[0] = true;
    if (! curveValid[juce::jlimit (0, numCurves - 1, curCurve)])
        curCurve = 0;
    curvesDirty = false;
}

juce::Path EqBandView::curvePath (const float* v) const
{
    juce::Path p;
    const float x0 = (float) plot.getX(), y0 = (float) plot.getY();
    const int n = grid.count;
    p.startNewSubPath (x0, y0 + gainToY (v[0]));
    for (int i = 1; i < n; ++i)
        p.lineTo (x0 + (float) i, y0 + gainToY (v[i]));
    // Continues the last step by one column to reach the plot's right edge: values ending in -3
    // and -4 dB go on to -5. The caller must make sure that the grid has at least one column,
    // since v[0] is read unconditionally.
    const float extra = n > 1 ? 2.0f * v[n - 1] - v[n - 2] : v[n - 1];
    p.lineTo (x0 + (float) n, y0 + gainToY (extra));
    return p;
}

void EqBandView::paintResponsePath (juce::Graphics& g, const float* v, juce::Colour c)
{
    g.setColour (c);
    g.strokePath (curvePath (v), juce::PathStrokeType (2.5f));
}

void EqBandView::paintBandMarker (juce::Graphics& g, const float* v, juce::Colour c)
{
    juce::Path p = curvePath (v);
    // The area closes along the 0 dB line, so a boost is filled above it and a cut below.
    const float zero = (float) plot.getY() + gainToY (0.0f);
    p.lineTo ((float) (plot.getX() + grid.count), zero);
    p.lineTo ((float) plot.getX(), zero);
    p.closeSubPath();
    g.setColour (c);
    g.fillPath (p);
}

void EqBandView::paintBandHandles (juce::Graphics& g)
{
    auto drawOne = [&] (int b) {
        const auto& p = bandPoints[(size_t) b];
        if (! p.inUse)
            return;
        KvImageStrip* strip = handleStrips[(size_t) b];
        const int cx = plot.getX() + p.x, cy = plot.getY() + p.y;
        const int hw = strip != nullptr ? strip->getWidth() : setup.handleSize;
        const int hh = strip != nullptr ? strip->getHeight() : setup.handleSize;
        const int hx = cx - hw / 2, hy = cy - hh / 2;
        if (p.route >= 1 && p.route <= 4 && badgeStrips[p.route] != nullptr)
        {
            auto* badge = badgeStrips[p.route];
            // Finds the box of handleSize inside artwork that may be larger, with a border on each
            // side. With a strip 40 wide and a handle of 20, the box starts 10 pixels in.
            const int off = (hw - setup.handleSize) / 2;
            // Routes 1 and 3 put the badge's right edge on the handle's middle, routes 2 and 4 its
            // left edge. The handle is drawn afterwards and covers the overlap.
            const int x = (p.route == 1 || p.route == 3) ? hx + off + setup.handleSize / 2 - badge->getWidth()
                                                         : hx + off + setup.handleSize / 2;
            badge->drawFrame (g, 0, { x, hy + off, badge->getWidth(), badge->getHeight() });
        }
        if (strip != nullptr)
        {
            g.setOpacity (1.0f);
            strip->drawFrame (g, selectedBands.contains (b) ? 2 : 0, { hx, hy, hw, hh });
        }
    };
    for (int b = 0; b < setup.numBands; ++b)
        if (b != curBand)
            drawOne (b);
    // The current band goes last, so its handle lies on top of the others; findHit tests it first
    // to match.
    if (curBand >= 0 && curBand < setup.numBands)
        drawOne (curBand);
}

void EqBandView::paint (juce::Graphics& g)
{
    updateCurves();
    if (grid.count < 1 || setup.bands == nullptr)
        return;
    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (plot);
        if (eqEditor->getDrawEqBandFills())
        {
            if (setup.singleCurve)
            {
                juce::Path p = curvePath (bandCurveDb[0].data());
                p.lineTo ((float) (plot.getX() + grid.count), (float) plot.getBottom());
                p.lineTo ((float) plot.getX(), (float) plot.getBottom());
                p.closeSubPath();
                g.setColour (juce::Colour (0xFF95FF9C).withAlpha ((juce::uint8) 64));
                g.fillPath (p);
            }
            else if (! (eqEditor->getEqMatchMode() && ! eqEditor->getDrawEqBandFillsDuringEqMatch()))
            {
                auto fillBand = [&] (int b) {
                    if (setup.bands->getEnable (b) != 2)
                        return;
                    const float alpha = selectedBands.contains (b) ? 0.6f : 0.3f;
                    paintBandMarker (g, bandCurveDb[(size_t) b].data(), eqEditor->getBandColour (setup.type, b).withAlpha (alpha));
                };
                for (int b = 0; b < setup.numBands; ++b)
                    if (b != curBand)
                        fillBand (b);
                if (curBand >= 0 && curBand < setup.numBands)
                    fillBand (curBand);
            }
        }
        // curCurve is drawn last (on top): swap it with the last index.
        std::vector<int> order;
        for (int i = 0; i < numCurves; ++i)
            order.push_back (i);
        std::swap (order[(size_t) juce::jlimit (0, numCurves - 1, curCurve)], order.back());
        for (int i : order)
            if (curveValid[i])
                paintResponsePath (g, curves[(size_t) i].data(), eqEditor->getCurveColour (setup.type, i));
        // hoverX dates from the last mouse move, so it is checked against the grid again in case
        // the plot has become narrower since.
        if (! bandDragActive && hovering && curveValid[hoverCurve] && hoverX >= 0 && hoverX < grid.count)
        {
            g.setColour (eqEditor->getCurveColour (setup.type, hoverCurve));
            const float cy = (float) plot.getY() + gainToY (curves[(size_t) hoverCurve][(size_t) hoverX]);
            g.fillEllipse ((float) (plot.getX() + hoverX) - 5.0f, cy - 5.0f, 10.0f, 10.0f);
        }
    }
    paintBandHandles (g);
    if (rubberBand)
    {
        g.setColour (juce::Colour (0xFFD3D3D3).withMultipliedAlpha (0.5f));
        g.drawRect (rubberRect, 1.0f);
    }
}

//==============================================================================
int EqBandView::findFreeBand()
{
    if (setup.bands == nullptr)
        return -1;
    for (int b = 0; b < setup.numBands; ++b)
        if (setup.bands->getEnable (b) == 0)
            return b;
    return -1;
}

// Looks for a band handle first (kind 1) and then for a curve (kind 2), so a handle lying on a
// curve wins. The position in the result is relative to the plot. Each call also updates the
// information text.
EqBandView::Hit EqBandView::findHit (int mx, int my)
{
    updateCurves();
    Hit hit;
    hit.x = mx - plot.getX();
    hit.y = my - plot.getY();
    std::vector<int> order;
    for (int b = 0; b < setup.numBands; ++b)
        order.push_back (b);
    if (curBand > 0 && curBand < setup.numBands)
        std::swap (order[0], order[(size_t) curBand]);
    // The area that reacts is handleSize wide, whatever the size of the strip's artwork.
    const int hs = setup.handleSize;
    for (int b : order)
    {
        const auto& p = bandPoints[(size_t) b];
        if (! p.inUse)
            continue;
        const int left = p.x - hs / 2, top = p.y - hs / 2;
        if (hit.x >= left && hit.x < left + hs && hit.y >= top && hit.y < top + hs)
        {
            hit.kind = 1;
            hit.index = b;
            refreshInfo (hit);
            return hit;
        }
    }
    // The column is checked against the grid as well as the plot, because it indexes the curves
    // below. The distance to a curve is measured vertically in that one column.
    if (hit.x >= 0 && hit.x < plot.getWidth() && hit.x < grid.count)
    {
        std::vector<int> corder;
        for (int i = 0; i < numCurves; ++i)
            corder.push_back (i);
        if (curCurve > 0 && curCurve < numCurves)
            std::swap (corder[0], corder[(size_t) curCurve]);
        for (int c : corder)
            if (curveValid[c]
                && std::abs ((int) std::round (gainToY (curves[(size_t) c][(size_t) hit.x])) - hit.y) < setup.curveHitTolerance)
            {
                hit.kind = 2;
                hit.index = c;
                refreshInfo (hit);
                return hit;
            }
    }
    refreshInfo (hit);
    return hit;
}

// Chooses the hint for what lies under the pointer. A curve hit while no band can be created
// leaves the previous text in place.
void EqBandView::refreshInfo (const Hit& hit)
{
    if (! editingEnabled)
        return;
    const bool canCreate = canCreateBand();
    if (hit.kind == 0)
    {
        juce::String text;
        if (canCreate)
            text << "Click on EQ curve to create a new band. ";
        text << "Click and drag region to select multiple bands. ";
        if (! selectedBands.isEmpty())
            text << " Click in unsed space to deselect bands.";
        setInfoText (text);
    }
    else if (hit.kind == 2)
    {
        if (canCreate)
            setInfoText ("Click to create a new " + setup.bands->getTypeName (setup.bands->getDefaultType (xToFreq (hit.x)))
                         + " band.");
    }
    else if (! selectedBands.contains (hit.index))
        setInfoText ("Click to select this band, and drag to adjust.");
    else if (selectedBands.size() == 1)
        setInfoText (juce::String ("Drag left-right to change frequency")
                     + (setup.bands->hasGain (curBand) ? ", up-down to change gain" : "")
                     + ". Hold CTRL and drag up-down to change width/Q/slope, or use mousewheel. Hold SHIFT for fine tune.");
    else
        setInfoText ("Drag left-right to change frequency, up-down to scale gains. Hold CTRL and drag up-down to change "
                     "width/Q/slope, or use mousewheel. Hold SHIFT for fine tune.");
}

void EqBandView::setEditingDisabled()
{
    setInfoText ("EQ editing is disabled.");
}

//==============================================================================
void EqBandView::mouseMove (const juce::MouseEvent& e)
{
    if (! editingEnabled)
        return;
    const Hit hit = findHit (e.x, e.y);
    if (hit.kind == 2)
    {
        if (canCreateBand())
        {
            hoverCurve = hit.index;
            hoverX = hit.x;
            hovering = true;
            repaint();
        }
    }
    else if (hovering)
    {
        hovering = false;
        repaint();
    }
}

void EqBandView::mouseExit (const juce::MouseEvent&)
{
    if (! editingEnabled)
        return;
    if (hovering)
    {
        hovering = false;
        repaint();
    }
}

void EqBandView::mouseDown (const juce::MouseEvent& e)
{
    if (! editingEnabled)
        return;
    const auto mods = e.mods;
    dragged = false;
    dragArmed = false;
    ctrlAtPress = mods.isCtrlDown();
    pressHit = findHit (e.x, e.y);
    if (pressHit.kind == 1)
    {
        // Shift extends the selection from the current band. Ctrl leaves it alone for now, because
        // the press can still become a width drag; mouseUp toggles the band if no drag followed.
        if (mods.isShiftDown() && curBand >= 0)
            selectRangeTo (pressHit.index);
        else if (! mods.isCtrlDown())
            setCurBand (pressHit.index, false);
        refreshInfo (pressHit);
        originX = (float) e.x;
        originY = (float) e.y;
        dragArmed = true;
    }
    else if (pressHit.kind == 2 && canCreateBand())
    {
        const int b = findFreeBand();
        auto* processor = editor->getProcessor();
        // Brackets the creation so that the parameters it writes belong to one edit. Arming the
        // drag afterwards lets the same press go on to move the new band.
        processor->beginParamEdit();
        setup.bands->createBand (b, pressHit.index, xToFreq (pressHit.x));
        processor->endParamEdit();
        curvesDirty = true;
        setCurBand (b, true);
        originX = (float) e.x;
        originY = (float) e.y;
        dragArmed = true;
        repaint();
    }
    else if (pressHit.kind != 1)
    {
        // A plain press clears the selection before it is copied, so the rubber band starts from
        // nothing. With Shift or Ctrl the copy keeps the bands selected so far.
        if (! mods.isShiftDown() && ! mods.isCtrlDown())
            setCurBand (-1, false);
        rubberBand = true;
        rubberStartSelection = selectedBands;
        rubberRect = { (float) e.x, (float) e.y, 0.0f, 0.0f };
    }
}

// Records the values a drag computes from. The lists run parallel to selectedBands and are read by
// the same index, so they have to be captured again if the selection changes during a drag.
void EqBandView::captureStartValues()
{
    startGainDb.clear();
    startGainNorm.clear();
    startWidthNorm.clear();
    startFreqNorm.clear();
    for (int b : selectedBands)
    {
        startGainDb.push_back (setup.bands->getGain (b, false));
        startGainNorm.push_back (setup.bands->getGain (b, true));
        startWidthNorm.push_back (setup.bands->getWidth (b, true));
        startFreqNorm.push_back (setup.bands->getFreq (b, true));
    }
}

void EqBandView::beginBandDrag (const juce::MouseEvent& e)
{
    bandDragActive = true;
    lastShift = lastCtrl = false;
    captureStartValues();
    multiGain = selectedBands.size() > 1;
    if (multiGain)
    {
        // The pivot is how many pixels of movement double the gains or bring them to zero. It is
        // the distance of the press from the 0 dB line, but at least 100, so that a drag starting
        // near the line is not too sensitive.
        gainPivot = std::max (100.0f, std::abs ((float) pressHit.y - gainToY (0.0f)));
        // Makes a drag away from the 0 dB line enlarge the gains: upwards when the current band
        // boosts, downwards when it cuts.
        gainSign = (curBand >= 0 && setup.bands->getGain (curBand, false) < 0.0f) ? 1.0f : -1.0f;
    }
    if (setup.numBands < 2)
        eqEditor->beginBandGesture (setup.type, curBand);
    else
        eqEditor->beginBandsGesture (setup.type, selectedBands);
    repaint();
    dragArmed = false;
    juce::ignoreUnused (e);
}

void EqBandView::mouseDrag (const juce::MouseEvent& e)
{
    if (! editingEnabled)
        return;
    dragged = true;
    if (dragArmed)
        beginBandDrag (e);
    if (bandDragActive)
    {
        const auto mods = juce::ModifierKeys::getCurrentModifiers().withFlags (e.mods.getRawFlags());
        const bool shift = mods.isShiftDown(), ctrl = mods.isCtrlDown();
        // A change of Shift or Ctrl starts over from the present values and pointer position.
        // Otherwise 100 pixels already dragged would suddenly count as 10 when Shift is pressed,
        // and the bands would jump.
        if (shift != lastShift || ctrl != lastCtrl)
        {
            captureStartValues();
            originX = (float) e.x;
            originY = (float) e.y;
        }
        const float dx = (float) e.x - originX, dy = (float) e.y - originY;
        const float k = shift ? 0.1f : 1.0f;
        for (int i = 0; i < selectedBands.size(); ++i)
        {
            const int b = selectedBands[i];
            if (ctrl)
            {
                // Dragging 50 pixels up adds 0.5 to the normalised width of a bandwidth band and
                // takes 0.5 from that of any other band. With Shift it is 0.05.
                const float sign = setup.bands->isBandwidth (b) ? 1.0f : -1.0f;
                setup.bands->setWidth (b, true, juce::jlimit (0.0f, 1.0f, startWidthNorm[(size_t) i] + sign * k * (dy / -100.0f)));
            }
            else if (multiGain)
            {
                // Scales the gains together, so their proportions stay. With pivot 100 and sign
                // -1, a drag of 50 pixels up gives (50 + 100) / 100 = 1.5, which turns 6 dB into 9
                // and -2 dB into -3.
                setup.bands->setGain (b, false, startGainDb[(size_t) i] * (k * gainSign * dy + gainPivot) / gainPivot);
            }
            else
            {
                const float h = (float) juce::jmax (1, plot.getHeight());
                // Up is negative in pixels, hence the minus. With gainDragScale 0.5, a drag over
                // the full plot height changes the normalised gain by 0.5.
                setup.bands->setGain (b, true, juce::jlimit (0.0f, 1.0f, startGainNorm[(size_t) i] - (dy * gainDragScale / h) * k));
            }
            const float w = (float) juce::jmax (1, plot.getWidth());
            // Applies in each of the modes above, so a Ctrl drag moves the frequency too if the
            // pointer goes sideways.
            setup.bands->setFreq (b, true, juce::jlimit (0.0f, 1.0f, startFreqNorm[(size_t) i] + (dx / w) * k));
        }
        lastShift = shift;
        lastCtrl = ctrl;
        curvesDirty = true;
        repaint();
    }
    else if (rubberBand)
    {
        rubberRect = juce::Rectangle<float> (juce::Point<float> ((float) e.getMouseDownX(), (float) e.getMouseDownY()),
                                             e.position);
        // Starts again from the selection at the press on each drag, so a band that the rectangle
        // no longer covers drops out, while those selected before stay. A band counts as covered
        // when its handle's centre is inside.
        juce::Array<int> selection (rubberStartSelection);
        updateBandPoints();
        for (int b = 0; b < setup.numBands; ++b)
        {
            const auto& p = bandPoints[(size_t) b];
            const float x = (float) (plot.getX() + p.x), y = (float) (plot.getY() + p.y);
            if (p.inUse && x >= rubberRect.getX() && x < rubberRect.getRight() && y >= rubberRect.getY()
                && y < rubberRect.getBottom())
                selection.addIfNotAlreadyThere (b);
        }
        // each band once, in band order
        juce::Array<int> ordered;
        for (int b = 0; b < setup.numBands; ++b)
            if (selection.contains (b))
                ordered.add (b);
        setSelectedBands (ordered);
        repaint();
    }
}

void EqBandView::mouseUp (const juce::MouseEvent&)
{
    if (! editingEnabled)
        return;
    // The selection toggles on release, and only if the pointer did not drag, so a Ctrl drag that
    // changes the width keeps the selection.
    if (! dragged && pressHit.kind == 1 && ctrlAtPress)
        toggleSelectedBand (pressHit.index);
    if (bandDragActive)
    {
        bandDragActive = false;
        eqEditor->endBandGesture();
        lastShift = false;
    }
    dragArmed = false;
    if (rubberBand)
    {
        rubberBand = false;
        repaint();
    }
}

void EqBandView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! editingEnabled || curBand < 0)
        return;
    const auto mods = e.mods;
    const float dy = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    // A wheel movement of 0.5 changes the normalised width by 0.05, or by 0.005 with Shift, Ctrl
    // or the right button held.
    const float step = (mods.isShiftDown() || mods.isCtrlDown() || mods.isRightButtonDown()) ? dy / 100.0f : dy / 10.0f;
    // A drag in progress already has its gesture open, so the wheel opens and closes one of its
    // own only outside a drag.
    if (! bandDragActive)
        eqEditor->beginBandsGesture (setup.type, selectedBands);
    for (int b : selectedBands)
    {
        const float sign = setup.bands->isBandwidth (b) ? 1.0f : -1.0f;
        setup.bands->setWidth (b, true, juce::jlimit (0.0f, 1.0f, setup.bands->getWidth (b, true) + sign * step));
    }
    if (! bandDragActive)
        eqEditor->endBandGesture();
    curvesDirty = true;
    repaint();
}

//==============================================================================
void EqBandView::logSelection (const char* msg)
{
    if (logGetLevel() < 3)
        return;
    juce::String list;
    for (int b : selectedBands)
        list << juce::String::formatted ("%d ", b);
    logInfo (tag, "%s: curBand %d, selectedBands: %s", msg, curBand, list.toRawUTF8());
}

// Makes a band current, or none with -1, which also clears the selection. With select false, a
// band that is already selected keeps the whole selection, so pressing one handle of a group can
// drag the group; otherwise the band becomes the only one selected. If the band is already
// current, the selection is left as it is.
void EqBandView::setCurBand (int band, bool select)
{
    if (logGetLevel() > 2)
        logInfo (tag, "setCurBand %d, setSelected %d", band, (int) select);
    if (band != curBand)
    {
        curBand = band;
        if (band == -1)
        {
            selectedBands.clear();
            editor->sendSettingChanged ("EqSelectedBands");
        }
        else if (! (! select && selectedBands.contains (band)))
        {
            selectedBands.clearQuick();
            selectedBands.add (band);
            editor->sendSettingChanged ("EqSelectedBands");
        }
        // The current curve follows the band's route, so the curve the band belongs to is drawn on
        // top and is hit first.
        curCurve = band >= 0 && setup.bands != nullptr ? setup.bands->getRoute (band) : 0;
        if (curCurve >= numCurves)
            curCurve = 0;
        editor->sendSettingChanged ("EqCurBand");
    }
    logSelection ("after setCurBand");
    repaint();
}

void EqBandView::toggleSelectedBand (int band)
{
    if (logGetLevel() > 2)
        logInfo (tag, "toggleSelectedBand %d", band);
    if (selectedBands.contains (band))
    {
        selectedBands.removeFirstMatchingValue (band);
        editor->sendSettingChanged ("EqSelectedBands");
        // The current band has to be a selected one. With 2 and 5 selected and 5 current, toggling
        // 5 leaves 2 selected and makes it current; removing the last band leaves none current.
        if (band == curBand)
            setCurBand (selectedBands.isEmpty() ? -1 : selectedBands.getLast(), false);
    }
    else if (selectedBands.isEmpty())
        setCurBand (band, true);
    else
    {
        // The band is added before it becomes current: setCurBand would otherwise not find it in
        // the selection and would replace the others with it.
        selectedBands.add (band);
        editor->sendSettingChanged ("EqSelectedBands");
        setCurBand (band, false);
    }
    logSelection ("after toggleSelectedBand");
    repaint();
}

// Unlike toggling, this leaves the current band as it is, unless the selection was empty.
void EqBandView::addSelectedBand (int band)
{
    if (selectedBands.isEmpty())
    {
        setCurBand (band, true);
        return;
    }
    if (selectedBands.addIfNotAlreadyThere (band))
        editor->sendSettingChanged ("EqSelectedBands");
    repaint();
}

void EqBandView::removeSelectedBand (int band)
{
    if (! selectedBands.contains (band))
        return;
    selectedBands.removeFirstMatchingValue (band);
    editor->sendSettingChanged ("EqSelectedBands");
    if (band == curBand)
        setCurBand (selectedBands.isEmpty() ? -1 : selectedBands.getLast(), false);
    repaint();
}

// Selects by frequency and not by band number: from a current band at 100 Hz to one at 1000 Hz, a
// band at 500 Hz is included and one at 2000 Hz is not. Bands in use count even if they add
// nothing to a curve. The current band is in the list, so it stays current.
void EqBandView::selectRangeTo (int band)
{
    if (curBand < 0)
    {
        setCurBand (band, true);
        return;
    }
    const float f0 = setup.bands->getFreq (curBand, false), f1 = setup.bands->getFreq (band, false);
    const float lo = std::min (f0, f1), hi = std::max (f0, f1);
    juce::Array<int> list;
    list.add (curBand);
    for (int b = 0; b < setup.numBands; ++b)
    {
        if (b == curBand || b == band || setup.bands->getEnable (b) == 0)
            continue;
        const float f = setup.bands->getFreq (b, false);
        if (f >= lo && f <= hi)
            list.add (b);
    }
    list.add (band);
    setSelectedBands (list);
}

void EqBandView::setSelectedBands (juce::Array<int> bands)
{
    selectedBands = bands;
    editor->sendSettingChanged ("EqSelectedBands");
    if (! selectedBands.contains (curBand))
    {
        // Keeps the current band inside the selection: if the new list does not contain it, the
        // first entry takes over, or none if the list is empty.
        curBand = selectedBands.isEmpty() ? -1 : selectedBands[0];
        editor->sendSettingChanged ("EqCurBand");
    }
    logSelection ("after setSelectedBands");
    repaint();
}

void EqBandView::editorSettingChanged (juce::String key)
{
    // Makes the first band in state 2 current. If there is none, or no band source, first stays -1
    // and the selection is cleared.
    if (key == "PresetLoadEQ")
    {
        int first = -1;
        for (int b = 0; b < setup.numBands && setup.bands != nullptr; ++b)
            if (setup.bands->getEnable (b) == 2)
            {
                first = b;
                break;
            }
        setCurBand (first, true);
    }
    else if (key == "EqGainRange")
    {
        // Relates the gain range the editor reports to the parameter's range, so that a drag
        // follows the plot's scale: 12 against 24 gives 0.5. The divisor is at least 1 to avoid
        // dividing by zero.
        gainDragScale = (float) eqEditor->getEqGainRange() / (float) juce::jmax (1, eqEditor->getEqGainParamRange());
        repaint();
    }
}
