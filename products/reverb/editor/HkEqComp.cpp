/*
 * Draws a damping curve over frequency with three handles that can be dragged to change the bands.
 * HkEqComp holds the grid and the two scales, and HkEqResp reads those scales through AxisHost to
 * turn values into pixels and mouse positions back into values. The curve comes from an
 * HkEqRespFetcher, a role the early and late classes fill themselves by asking the reverb effect.
 * A drag only writes parameters and requests a repaint; the next paint fetches the curve again and
 * places the handles from the parameters.
 */
#include "HkEqComp.h"

#include "Hk7Editor.h"
#include "Hk7EditorLayout.h"
#include "Hk7Processor.h"
#include "HkParamTable.h"
#include "KvHKC.h"

#include <cmath>

namespace
{
constexpr juce::uint32 gridColour = 0xFF535558;
constexpr juce::uint32 labelColour = 0xFF898989;
constexpr juce::uint32 titleColour = 0xFFBFBFBF;

const float freqTicks[4] = { 20.0f, 200.0f, 2000.0f, 20000.0f };
const char* const freqLabels[4] = { "20", "200", "2k", "20k" };
const char* const scaleLabels[3] = { "/4", "x1", "x4" };

AxisGridLayout makeLayout (bool early)
{
    KvPlotScale freq;
    freq.set (20.0f, 20000.0f, true, 100, false);
    KvPlotScale level;
    // The early panel shows levels from -24 to 0, the late panel factors from 0.25 to 4, which is
    // why only the late one needs the /4, x1 and x4 labels.
    if (early)
        level.set (-24.0f, 0.0f, false, 100, false);
    else
        level.set (0.25f, 4.0f, true, 100, false);
    const AxisViewLayout first { 0,          KvTickScale (freq, 4, freqTicks),
                                 2,          1,
                                 1,          12.0f,
                                 "%.0f",     freqLabels,
                                 gridColour, labelColour,
                                 false,      false,
                                 false,      false,
                                 nullptr };
    const AxisViewLayout second { 3,          KvTickScale (level, 3, nullptr),
                                  2,          1,
                                  1,          12.0f,
                                  "%.0f",     early ? nullptr : scaleLabels,
                                  gridColour, labelColour,
                                  false,      false,
                                  false,      false,
                                  nullptr };
    return { first, second, gridColour, gridColour, 1, 1 };
}

/** Half away from zero. */
int roundHalfAway (double v)
{
    // Mirroring negative values keeps the rounding symmetric: 2.5 gives 3 and -2.5 gives -3, where
    // a plain floor (v + 0.5) would give -2.
    return (int) (v < 0.0 ? -std::floor (-v + 0.5) : std::floor (v + 0.5));
}
} // namespace

//==============================================================================
HkEqResp::HkEqResp (Hk7Editor& e, AxisHost& a, const HkEqBandConfig& c, HkEqRespFetcher& f)
    : editor (e),
      processor (e.getHkProcessor()),
      axes (a),
      config (c),
      fetcher (f)
{
    handleStrips[low] = editor.getImageStrip (hkStripLightGreenDot);
    handleStrips[mid] = editor.getImageStrip (hkStripLightBlueDot);
    handleStrips[high] = editor.getImageStrip (hkStripBlueDot);
    updateInfoText (-1);
}

// The fallback applies while the processor reports no rate. A zero here would reach the logarithm
// in visibleColumns.
float HkEqResp::currentGraphRate() const
{
    const float rate = processor.getContextSampleRate();
    return rate > 0.0f ? rate : 48000.0f;
}

void HkEqResp::setPlotRect (juce::Rectangle<int> r)
{
    plot = r;
    updatePoints();
    updateHandleCentres();
}

// Builds one point per plot column, so it has to run again when the plot width or the sample rate
// changes. points and values are sized together because fetchCurve passes a single count for both.
// The values start at 1 and stay there if the fetcher writes nothing.
void HkEqResp::updatePoints()
{
    sampleRate = currentGraphRate();
    const int count = std::max (0, plot.getWidth());
    points.assign ((size_t) count, HkUnitPoint {});
    HkResponse::unitCirclePoints (points.data(), sampleRate, fmin, fmax, count);
    values.assign ((size_t) count, 1.0f);
}

void HkEqResp::fetchCurve()
{
    // The points belong to one sample rate, so a changed rate is picked up here, at the next
    // paint.
    if (currentGraphRate() != sampleRate)
        updatePoints();
    if (! values.empty())
        fetcher.fetch (values.data(), points.data(), (int) values.size());
}

// Counts the columns up to the Nyquist frequency on a logarithmic axis. If fmin were 20 and fmax
// 20000, a 32 kHz rate and 300 columns would give 300 * log (800) / log (1000), about 290. When
// Nyquist lies above fmax the result is limited to the full count.
int HkEqResp::visibleColumns() const
{
    const int count = (int) values.size();
    const float half = 0.5f * sampleRate / fmin;
    const double n = (double) count * std::log ((double) half) / std::log ((double) (fmax / fmin));
    return std::max (0, std::min (count, roundHalfAway (n)));
}

float HkEqResp::columnFrequency (int column) const
{
    // The points are stepped by repeated multiplication in single precision.
    const int count = std::max (1, (int) values.size());
    // The ratio divides the range into count steps, so column 0 is fmin and the last column lies
    // one step below fmax.
    const float ratio = std::pow (fmax / fmin, 1.0f / (float) count);
    float f = fmin;
    for (int i = 0; i < column; ++i)
        f *= ratio;
    return f;
}

// The plot's top is added because this component covers the whole panel. With the flipped scale, a
// plot top of 24 and a length of 200, position 0.25 gives y = 174.
float HkEqResp::valueToY (float value) const
{
    const KvPlotScale& v = axes.getVerticalScale();
    const float length = (float) v.pixels;
    const float pos = v.valueToPosition (value);
    return (float) plot.getY() + (v.flip ? length - pos * length : pos * length);
}

// x goes through the frequency scale, but y uses the level parameter's normalized value: 0.75 in a
// plot 200 high puts the handle 50 pixels below the top. The middle band has a fixed frequency, so
// its handle moves only vertically.
void HkEqResp::updateHandleCentres()
{
    const KvPlotScale& h = axes.getHorizontalScale();
    const float freqs[numHandles] { processor.getParamValue (config.lowFreqParam), midFrequency,
                                    processor.getParamValue (config.highFreqParam) };
    const int levels[numHandles] { config.lowLevelParam, config.midLevelParam, config.highLevelParam };
    for (int b = 0; b < numHandles; ++b)
    {
        const float u = processor.getParamNormalized (levels[b]);
        handleX[b] = plot.getX() + roundHalfAway ((double) plot.getWidth() * (double) h.valueToPosition (freqs[b]));
        handleY[b] = plot.getY() + roundHalfAway ((1.0 - (double) u) * (double) plot.getHeight());
    }
}

// The target is a 16 x 16 square, from 8 pixels before the centre to 7 after it. Where handles
// overlap, the lowest index wins. The centres must be current, which is why hitTestHandle updates
// them first.
int HkEqResp::handleAt (juce::Point<int> p) const
{
    for (int b = 0; b < numHandles; ++b)
        if (handleX[b] - 8 <= p.x && p.x < handleX[b] + 8 && handleY[b] - 8 <= p.y && p.y < handleY[b] + 8)
            return b;
    return -1;
}

// Five parameters, not six, because the middle frequency is not a parameter.
bool HkEqResp::isBandParam (int index) const
{
    return index == config.lowFreqParam || index == config.lowLevelParam || index == config.midLevelParam
           || index == config.highFreqParam || index == config.highLevelParam;
}

void HkEqResp::requestRepaint()
{
    ++repaintRequests;
    repaint();
}

void HkEqResp::paint (juce::Graphics& g)
{
    // Must come before visibleColumns, which uses the sample rate that this call may refresh.
    fetchCurve();
    const int n = visibleColumns();
    const float px = (float) plot.getX(), pw = (float) plot.getWidth();
    if (n > 0)
    {
        curve.clear();
        float yPrev = 0.0f, yLast = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            const float y = valueToY (values[(size_t) i]);
            if (i == 0)
                curve.startNewSubPath (px, y);
            else
                curve.lineTo (px + (float) i, y);
            // Keeps the heights of the last two columns, from which the line to the right edge is
            // extended: 100 then 104 continues to 108.
            yPrev = yLast;
            yLast = y;
        }
        // The last segment's slope carries on to the right edge (the curve may stop at the
        // Nyquist frequency short of it).
        curve.lineTo (px + pw, 2.0f * yLast - (n > 1 ? yPrev : 0.0f));
        g.setColour (juce::Colour (curveColour));
        g.strokePath (curve, juce::PathStrokeType (2.5f));

        // The shaded area: one fill of whole-column rectangles at 30 %, over the stroke.
        const KvPlotScale& v = axes.getVerticalScale();
        const int ph = plot.getHeight();
        // Each column has its own x, so the rectangles cannot overlap and need no merging.
        shade.clear();
        for (int j = 0; j < n; ++j)
        {
            // The height is cut to whole pixels and measured up from the bottom of the plot:
            // position 0.5 in a plot 99 high gives 49. Columns of zero height are left out.
            const int h = (int) (v.valueToPosition (values[(size_t) j]) * (float) ph);
            if (h > 0)
                shade.addWithoutMerging ({ plot.getX() + j, plot.getY() + ph - h, 1, h });
        }
        g.setColour (juce::Colour (curveColour).withAlpha (0.3f));
        g.fillRectList (shade);
    }

    // Parameters can change without the mouse, so the centres are taken afresh before drawing. The
    // handles come last to lie above the curve and its shading.
    updateHandleCentres();
    for (int b = 0; b < numHandles; ++b)
    {
        KvImageStrip* strip = handleStrips[b];
        if (strip == nullptr)
            continue;
        // Frame 1 is the highlighted image. hoverHandle is also 0 when nothing is hovered, so
        // hoverOver has to be tested with it.
        const int frame = hoverOver && hoverHandle == b ? 1 : 0;
        const int fw = strip->getWidth(), fh = strip->getHeight();
        strip->drawFrame (g, frame, { handleX[b] - fw / 2, handleY[b] - fh / 2, fw, fh });
    }
}

void HkEqResp::updateInfoText (int handle)
{
    const juce::String d = config.isEarly != 0 ? "early damping" : "late damping";
    if (handle < 0)
    {
        setInfoText ("Click on band control to adjust reverb " + d + ".");
        return;
    }
    static const char* const names[numHandles] = { "low", "mid", "high" };
    juce::String text = juce::String ("Drag up-down to adjust ") + names[handle] + " frequency " + d + ".";
    // The middle handle has no frequency to drag, so it gets only the first sentence.
    if (handle != mid)
        text += " Drag left-right to adjust frequency.";
    setInfoText (text);
}

void HkEqResp::hitTestHandle (juce::Point<int> p)
{
    updateHandleCentres();
    const int hit = handleAt (p);
    updateInfoText (hit);
    const bool over = hit >= 0;
    const int index = over ? hit : 0;
    // Repaints only when the highlight changes, not on each mouse move. repaint() is deferred, so
    // the new state stored just below is what gets painted.
    if (over != hoverOver || index != hoverHandle)
        requestRepaint();
    hoverOver = over;
    hoverHandle = index;
}

void HkEqResp::mouseMove (const juce::MouseEvent& e)
{
    hitTestHandle (e.getPosition());
}

// first is -1 for the middle handle, which has no frequency parameter, and callers must test it.
// second is the level parameter and is set for each handle.
void HkEqResp::gestureParams (int handle, int& first, int& second) const
{
    first = handle == low ? config.lowFreqParam : (handle == high ? config.highFreqParam : -1);
    second = handle == low ? config.lowLevelParam : (handle == high ? config.highLevelParam : config.midLevelParam);
}

void HkEqResp::mouseDown (const juce::MouseEvent& e)
{
    // A press may arrive without a preceding move, so the hover state is refreshed before it is
    // used.
    hitTestHandle (e.getPosition());
    // Ignoring a press during a drag keeps a second set of gestures from being opened.
    if (! hoverOver || dragging)
        return;
    dragging = true;
    // The handle is fixed for the whole drag, so passing over another one does not switch bands.
    dragHandle = hoverHandle;
    int first, second;
    gestureParams (dragHandle, first, second);
    // The parameters are registered before beginGestures, the same ones that mouseDrag will write.
    if (first >= 0)
        processor.addGestureParam (first);
    processor.addGestureParam (second);
    processor.beginGestures();
    // Remembers how far from the centre the handle was grabbed, so that it does not jump. Pressing
    // at x = 103 on a centre of 100 stores -3, and moving to 113 then means a centre of 110.
    grabOffset = { handleX[dragHandle] - e.x, handleY[dragHandle] - e.y };
}

void HkEqResp::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    const KvPlotScale& h = axes.getHorizontalScale();
    const KvPlotScale& v = axes.getVerticalScale();
    const float hx = (float) (e.x + grabOffset.x - plot.getX());
    const float hy = (float) (e.y + grabOffset.y - plot.getY());
    // A length of at least 1 avoids a division by zero while the plot is empty.
    const float lh = (float) std::max (1, h.pixels), lv = (float) std::max (1, v.pixels);
    const float f = h.positionToValue (h.flip ? (lh - hx) / lh : hx / lh);
    // On the flipped axis, 50 pixels below the top of a 200 pixel plot is position 0.75.
    const float l = v.positionToValue (v.flip ? (lv - hy) / lv : hy / lv);
    int first, second;
    gestureParams (dragHandle, first, second);
    if (first >= 0)
        processor.setParamValueNotifyingHost (first, f);
    processor.setParamValueNotifyingHost (second, l);
    requestRepaint();
}

void HkEqResp::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;
    dragging = false;
    // The drag ends in any case, but the gestures are ended only if the processor still has them
    // open.
    if (processor.isGestureOpen())
        processor.endGestures();
}

//==============================================================================
HkEqComp::HkEqComp (Hk7Editor& e, const AxisGridLayout& layout, const HkEqBandConfig& c, HkEqRespFetcher& f)
    : editor (e),
      processor (e.getHkProcessor()),
      grid (layout),
      resp (e, *this, c, f),
      early (c.isEarly != 0)
{
    horizontal = grid.getFirstAxis().getScale();
    vertical = grid.getSecondAxis().getScale();
    vertical.flip = true;
    addAndMakeVisible (grid);
    addAndMakeVisible (resp);
}

HkEqComp::~HkEqComp() = default;

void HkEqComp::resized()
{
    const bool detailed = processor.getDetailedView();
    // The right margin is 13 pixels in the detailed view and 8 in the normal one: a 300 pixel
    // panel gets a plot 263 or 268 wide.
    plot = { 24, 24, getWidth() - (detailed ? 37 : 32), getHeight() - 48 };
    horizontal.pixels = plot.getWidth();
    vertical.pixels = plot.getHeight();
    grid.setBounds (getLocalBounds());
    grid.setPlotRect (plot);
    // The response covers the whole panel, not just the plot, so that a handle centred on the
    // plot's edge is neither clipped nor out of the mouse's reach.
    resp.setBounds (getLocalBounds());
    resp.setPlotRect (plot);
}

void HkEqComp::paint (juce::Graphics& g)
{
    g.setFont (editor.getTitleFont());
    g.setColour (juce::Colour (titleColour));
    g.drawText (early ? "EARLY DAMPING" : "LATE DAMPING", plot.getX() - 1, plot.getY() - 14, plot.getWidth(), 10,
                juce::Justification::centredLeft, true);
}

//==============================================================================
const HkEqBandConfig HkEqEarlyResp::config {
    1, HkParams::edLoFreq, HkParams::edLoGain, HkParams::edMidGain, HkParams::edHiFreq, HkParams::edHiGain
};

// The base class receives this object as its fetcher before construction has finished. It may only
// keep the reference; the first fetch comes from painting, once the object is complete.
HkEqEarlyResp::HkEqEarlyResp (Hk7Editor& e) : HkEqComp (e, makeLayout (true), config, *this) {}

void HkEqEarlyResp::fetch (float* values, const HkUnitPoint* points, int count)
{
    // With another kind of effect the values are left untouched, so the curve keeps what the array
    // already held.
    if (auto* c = dynamic_cast<KvHKC*> (processor.getEffect()))
        c->getEarlyDampingCurve (values, points, count);
}

const HkEqBandConfig HkEqLateResp::config {
    0, HkParams::ldLoFreq, HkParams::ldLoScale, HkParams::ldMidScale, HkParams::ldHiFreq, HkParams::ldHiScale
};

HkEqLateResp::HkEqLateResp (Hk7Editor& e) : HkEqComp (e, makeLayout (false), config, *this) {}

void HkEqLateResp::fetch (float* values, const HkUnitPoint* points, int count)
{
    // The late panel reads the decay curve, whose values are drawn on the 0.25 to 4 scale.
    if (auto* c = dynamic_cast<KvHKC*> (processor.getEffect()))
        c->getLateDecayCurve (values, points, count);
}
