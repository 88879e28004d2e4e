// The band view and the dynamics-curve view of Quorvex 7's window: what they draw matches
// the parameters and the engine's own curves (band edges at the crossover frequencies, the
// summed response from the container's display curves, the band curve of the band engines),
// and dragging edges, bands, thresholds and gains writes the parameters as one host gesture.

#include "QxEditorProbe.h"
#include "QxEditorTestSupport.h"
#include "QxdGainCurve.h"

using namespace qxed;
using namespace QxLayout;

namespace
{
// Opens the editor on a real processor, moves its two curve views with made-up mouse events, and
// compares their layout, curves and parameter writes with the processor and the gain-curve code.
// The fixture sets three bands before a test opens its editor. A test then lays the view out with
// computeLayout or paintView, reads the geometry from it, and drags or clicks at those
// coordinates. Afterwards it reads plain parameter values back, while a HostLog and the undo depth
// show how the edit reached the host.
struct QxEditorBandViewTest : ::testing::Test
{
    // The pixel and decibel numbers in the tests rest on these settings: gain runs from -18 to +18
    // dB, input level from -72 to 0 dB, and two edges make three bands. Changing one here moves
    // the expected handle positions below.
    QxEditorBandViewTest()
    {
        p.setViewControls (true);
        p.setViewDynResp (true);
        p.setGainRange (18);
        p.setInputRange (72);
        setBands (p, { 200.0f, 2000.0f });
        setPlain (p, QxParams::xoverSlope, 2.0f);
    }

    /** Paints a view into an image, which lays out its bands and curves as on screen. */
    static void paintView (juce::Component& c)
    {
        // The image is at least one pixel each way, because JUCE does not accept an empty one.
        // Calling paint directly needs no window, and it draws the component alone without its
        // children.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
        juce::Graphics g (image);
        c.paint (g);
    }

    float plain (int band, int offset) { return p.getParamValue (bandParam (band, offset)); }

    std::unique_ptr<QxProcessor> processor = makeProcessor();
    // Bound to the object above, so the declaration order matters: members are initialised from
    // top to bottom, and processor has to exist first.
    QxProcessor& p = *processor;
};

// Gives the column relative to the left of the gain area, not of the component. That makes it a
// direct index into the view's curve arrays, while mouse positions need the area's x added.
int columnOf (BandView& v, float hz)
{
    return v.getFreqScale().valueToPixel (hz);
}
} // namespace

TEST_F (QxEditorBandViewTest, BandEdgesStandAtTheCrossoverFrequenciesOnTheLogAxis)
{
    OpenEditor e (p);
    auto& v = e.bands();
    EXPECT_EQ (v.getGainArea(), juce::Rectangle<int> (29, 46, 589, 210));
    EXPECT_EQ (v.getThreshLane(), juce::Rectangle<int> (29, 297, 589, 68));
    v.computeLayout();
    EXPECT_EQ (v.getNumBands(), 3);
    // 200 Hz is a third of the way from 20 Hz to 20 kHz, 2 kHz two thirds.
    EXPECT_EQ (v.getEdgeX (1), 29 + 196);
    // Two thirds of 589 pixels is 392.67, so 393 also pins down rounding; truncation would give
    // 392.
    EXPECT_EQ (v.getEdgeX (2), 29 + 393);
    // Edge b is the lower edge of band b counted from 0, and b + 1 its upper one, so with three
    // bands edge 3 is the right end of the axis at 20 kHz.
    EXPECT_EQ (v.getEdgeX (3), 29 + 589);
    const struct
    {
        float hz;
        const char* text;
    } labels[] = { { 250.0f, "250 Hz" }, { 2500.0f, "2.50 kHz" }, { 12500.0f, "12.5 kHz" }, { 999.0f, "999 Hz" } };
    // From 1 kHz up the text keeps three significant digits, so the number of decimals changes
    // between 2.50 and 12.5; 999 Hz checks the last whole value before the unit switches.
    for (const auto& l : labels)
        EXPECT_EQ (BandView::formatEdgeFreq (l.hz), juce::String (l.text));

    // One band: no edges to grab, and the band area still selects.
    setBands (p, {});
    // No computeLayout comes between setBands and this call: the hit test itself has to notice
    // that the bands have changed.
    v.findHandle ({ 300, 100 });
    EXPECT_EQ (v.getNumBands(), 1);
    EXPECT_EQ (v.getHitType(), BandView::bandArea);
    // With one band, edge 1 is the fixed right end of the axis, which must not be offered as a
    // crossover to drag.
    v.findHandle ({ v.getEdgeX (1), 100 });
    EXPECT_NE (v.getHitType(), BandView::edgeHandle);
}

TEST_F (QxEditorBandViewTest, TheGainRangesAreTheSummedResponseOfTheBandsThroughTheCrossover)
{
    setPlain (p, bandParam (1, QxParams::loGain), 6.0f);
    setPlain (p, bandParam (1, QxParams::hiGain), -9.0f);
    OpenEditor e (p);
    auto& v = e.bands();
    const struct
    {
        const char* what;
        // The changes add up, because nothing is reset between cases: band 1 is still muted when
        // band 2 is bypassed, which is why band1Heard is false in the last row too.
        std::function<void()> set;
        bool band1Heard;
        float at632Top, at632Bottom;
    } cases[] = {
        { "plateaus", [] {}, true, 6.0f, -9.0f },
        { "band 1 muted", [&] { setPlain (p, bandParam (0, QxParams::enable), 1.0f); }, false, 6.0f, -9.0f },
        { "band 2 bypassed", [&] { setPlain (p, bandParam (1, QxParams::dynEnable), 0.0f); }, false, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.set();
        paintView (v);
        // 632 Hz is the geometric middle of 200 and 2000 Hz, where band 2 is least affected by its
        // neighbours and its own gains can be read off.
        const int lowColumn = columnOf (v, 60.0f), midColumn = columnOf (v, 632.0f);
        // At 60 Hz band 1 alone, or (muted) only band 2's skirt 1.7 octaves down at 30 dB/oct.
        for (const auto* curve : { &v.getTopCurve(), &v.getBottomCurve() })
        {
            // The skirt is about 1.74 x 30 = 52 dB down at 60 Hz. Even with band 2's 6 dB low gain
            // on top it stays near -46 dB, clear of the -40 dB limit.
            if (c.band1Heard)
                EXPECT_NEAR ((*curve)[(size_t) lowColumn], 0.0f, 0.05f);
            else
                EXPECT_LT ((*curve)[(size_t) lowColumn], -40.0f);
        }
        // The top curve carries the larger of the band's two gains and the bottom curve the
        // smaller. A bypassed band still passes its signal, so both fall to 0 dB instead of
        // vanishing as a muted band does.
        EXPECT_NEAR (v.getTopCurve()[(size_t) midColumn], c.at632Top, 0.05f);
        EXPECT_NEAR (v.getBottomCurve()[(size_t) midColumn], c.at632Bottom, 0.05f);
    }
}

TEST_F (QxEditorBandViewTest, DraggingAnEdgeMovesTheCrossoverWhichTheEngineTakesOnItsGridAndStopsNearItsNeighbours)
{
    OpenEditor e (p);
    auto& v = e.bands();
    Player play (p);
    const int y = v.getGainArea().getY() + 10; // above the gain handles
    // An eighth of an octave is a factor of about 1.09, so the two limits below are roughly 1834
    // Hz and 21.8 Hz.
    const float k = std::pow (2.0f, 1.0f / 8.0f);
    const struct
    {
        int dx;
        float limit; // 0: wherever the pointer goes
    } cases[] = {
        { 60, 0.0f },
        { -30, 0.0f },
        { 400, 2000.0f / k }, // an eighth of an octave below the next edge
        { -400, 20.0f * k },  // the lowest edge
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dx);
        // Each case starts from where the last drag left the edge, so it has to be laid out again.
        // The axis has about 59 pixels an octave, so 60 pixels move the edge by roughly one octave
        // and 400 run past either limit.
        v.computeLayout();
        const int from = v.getEdgeX (1);
        HostLog log (p);
        const int undo = e.undoDepth();
        // The press lands 2 pixels right of the edge and the expected value leaves those 2 pixels
        // out: the edge keeps its distance from the pointer and does not jump to it.
        drag (v, { from + 2, y }, { from + 2 + c.dx, y });
        const float hi = plain (0, QxParams::hi);
        const float expected =
            c.limit > 0.0f ? c.limit : v.getFreqScale().pixelToValue (from + c.dx - v.getGainArea().getX());
        // One pixel is about 1.2 % in frequency, so a tolerance of 0.2 % still catches an error of
        // a single pixel.
        EXPECT_NEAR (hi, expected, expected * 2e-3f);
        EXPECT_EQ (log.of (bandParam (0, QxParams::hi)), "bve");
        // A crossover is stored once, as the upper edge of the band below it. Moving it therefore
        // touches one parameter although two bands change.
        EXPECT_EQ (log.touched().size(), 1u);
        EXPECT_EQ (e.undoDepth(), undo + 1);
        // The engine snaps the crossover to its third-octave grid as it does for any value.
        play.noise (20, 0.1f);
        // The processor has to run some blocks before its loaded grid can be compared. The
        // parameter keeps the dragged frequency; only the engine's crossover is on the grid, and
        // the view draws the parameter.
        const auto points = qxprobe::loadedGridPoints (p);
        EXPECT_NE (std::find (points.begin(), points.end(), qxprobe::gridPointFor (p, hi)), points.end());
        e->tick();
        v.computeLayout();
        EXPECT_EQ (v.getEdgeX (1), v.getGainArea().getX() + v.getFreqScale().valueToPixel (hi)) << "drawn where it is";
    }
}

TEST_F (QxEditorBandViewTest, HandlesAndTheBandStripWriteTheirParameters)
{
    OpenEditor e (p);
    auto& v = e.bands();
    setPlain (p, bandParam (1, QxParams::loGain), 3.0f);
    setPlain (p, bandParam (1, QxParams::hiGain), -6.0f);
    v.computeLayout();
    // A copy of the mark's coordinates, taken before the first drag. The threshold drag leaves the
    // gain marks where they are, so the next block can still use it.
    const auto m = v.getBandMark (1);
    auto& gain = v.getGainScale();
    const auto& area = v.getGainArea();

    {
        HostLog log (p);
        drag (v, { m.cx, m.yThr }, { m.cx, m.yThr + 10 });
        EXPECT_NEAR (plain (1, QxParams::thresh),
                     v.getLevelScale().pixelToValue (m.yThr + 10 - v.getThreshLane().getY()), 0.01f);
        EXPECT_EQ (log.of (bandParam (1, QxParams::thresh)), "bve");
        EXPECT_EQ (e->getCurrentBand(), 1) << "grabbing a band's handle selects it";
    }
    {
        HostLog log (p);
        // Grabbed 3 pixels below the mark, on the side away from the low gain's mark, which stands
        // higher at +3 dB. The 3 pixels must not show up in the result.
        drag (v, { m.cx, m.yHi + 3 }, { m.cx, m.yHi + 3 - 20 });
        EXPECT_NEAR (plain (1, QxParams::hiGain), gain.pixelToValue (m.yHi - 20 - area.getY()), 0.01f);
        EXPECT_EQ (plain (1, QxParams::loGain), 3.0f);
        EXPECT_EQ (log.touched().size(), 1u);
    }
    {
        // With Shift both gains move, keeping their difference.
        v.computeLayout();
        const auto m2 = v.getBandMark (1);
        const float span = plain (1, QxParams::hiGain) - plain (1, QxParams::loGain);
        HostLog log (p);
        // Fifteen pixels down are about 2.6 dB on the 36 dB, 210 pixel scale. Both gains stay well
        // inside the range, so neither is clamped and the difference can hold.
        drag (v, { m2.cx, m2.yLo - 10 }, { m2.cx, m2.yLo - 10 + 15 }, shift);
        EXPECT_NEAR (plain (1, QxParams::hiGain) - plain (1, QxParams::loGain), span, 0.01f);
        EXPECT_EQ (log.of (bandParam (1, QxParams::hiGain)), "bve");
        EXPECT_EQ (log.of (bandParam (1, QxParams::loGain)), "bve");
    }
    {
        // The middle band's strip moves both of its edges, keeping their ratio.
        v.computeLayout();
        const float ratio = plain (1, QxParams::hi) / plain (0, QxParams::hi);
        const int x = (v.getEdgeX (1) + v.getEdgeX (2)) / 2;
        const int y = v.getBandStripArea().getCentreY();
        v.findHandle ({ x, y });
        ASSERT_EQ (v.getHitType(), BandView::bandStrip);
        HostLog log (p);
        // Forty pixels multiply a frequency by about 1.6, taking 200 and 2000 Hz to roughly 320
        // and 3200 Hz. Neither edge reaches a limit, which would break the ratio of 10.
        drag (v, { x, y }, { x + 40, y });
        EXPECT_GT (plain (0, QxParams::hi), 200.0f);
        EXPECT_NEAR (plain (1, QxParams::hi) / plain (0, QxParams::hi), ratio, ratio * 2e-3f);
        EXPECT_TRUE (log.eachOneGesture());
        EXPECT_EQ (log.touched().size(), 2u);
    }
}

TEST_F (QxEditorBandViewTest, ClicksSelectAndShiftBypassesAndAltSolosTheOtherBands)
{
    OpenEditor e (p);
    auto& v = e.bands();
    v.computeLayout();
    const int y = v.getGainArea().getY() + 30;
    auto inBand = [&] (int b) { return juce::Point<int> ((v.getEdgeX (b) + v.getEdgeX (b + 1)) / 2 + 20, y); };
    v.findHandle (inBand (2));
    // Stops the test here if the chosen point hits a handle, since a click there would check
    // something other than selection.
    ASSERT_EQ (v.getHitType(), BandView::bandArea);

    click (v, inBand (2));
    EXPECT_EQ (e->getCurrentBand(), 2);

    HostLog log (p);
    int undo = e.undoDepth();
    // The shift click acts first and selects afterwards: band 3, current until now, is the one
    // spared, and the clicked band 1 is bypassed and then becomes current.
    click (v, inBand (0), shift);
    EXPECT_EQ (plain (0, QxParams::dynEnable), 0.0f);
    EXPECT_EQ (plain (1, QxParams::dynEnable), 0.0f);
    EXPECT_EQ (plain (2, QxParams::dynEnable), 1.0f) << "the band current before the click stays";
    EXPECT_EQ (e->getCurrentBand(), 0);
    EXPECT_TRUE (log.eachOneGesture());
    EXPECT_EQ (e.undoDepth(), undo + 1);

    log.clear();
    undo = e.undoDepth();
    // Here the clicked band itself is the target, unlike with Shift. It goes to 3 (solo) and the
    // others to 1 (muted); a second click on the soloed band puts them back to 2 (on).
    click (v, inBand (1), alt);
    EXPECT_EQ (plain (0, QxParams::enable), 1.0f);
    EXPECT_EQ (plain (1, QxParams::enable), 3.0f);
    EXPECT_EQ (plain (2, QxParams::enable), 1.0f);
    EXPECT_TRUE (log.eachOneGesture());
    EXPECT_EQ (e.undoDepth(), undo + 1);
    click (v, inBand (1), alt);
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ (plain (b, QxParams::enable), 2.0f) << b;
}

TEST_F (QxEditorBandViewTest, TheFrequencyPopupAppearsOnlyWithItsPreference)
{
    OpenEditor e (p);
    auto& v = e.bands();
    v.computeLayout();
    const juce::Point<int> overEdge (v.getEdgeX (1) + 2, v.getGainArea().getCentreY());
    v.mouseMove (mouseAt (v, overEdge, overEdge));
    EXPECT_EQ (v.getHitType(), BandView::edgeHandle);
    EXPECT_FALSE (v.hasPopup());
    // The preference is changed without telling the editor, so the next mouse move has to read it
    // afresh.
    p.setBoolPref ("ShowFreqPopup", true);
    v.mouseMove (mouseAt (v, overEdge, overEdge));
    EXPECT_TRUE (v.hasPopup());
    v.mouseExit (mouseAt (v, overEdge, overEdge));
    EXPECT_FALSE (v.hasPopup());
}

//==============================================================================
TEST_F (QxEditorBandViewTest, TheDynamicsViewDrawsTheBandEnginesCurveWithItsHandles)
{
    const int b = 1;
    setPlain (p, bandParam (b, QxParams::thresh), -30.0f);
    setPlain (p, bandParam (b, QxParams::loGain), 0.0f);
    setPlain (p, bandParam (b, QxParams::hiGain), -12.0f);
    setPlain (p, bandParam (b, QxParams::ratio), 4.0f);
    setPlain (p, bandParam (b, QxParams::knee), 0.0f); // soft, 24 dB
    OpenEditor e (p);
    e->selectBand (b);
    auto& view = e.dyn().getCurveView();
    // Painting fills the column gains and places the handles; both are read below, so it comes
    // first.
    paintView (view);
    const auto& plot = view.getPlotArea();
    EXPECT_EQ (plot, juce::Rectangle<int> (30, 46, 270, 210));

    QxdGainCurveSettings s { -30.0f, 0.0f, -12.0f, 4.0f, 24.0f };
    QxdGainCurve curve;
    QxdGainCurve::build (s, curve);
    const auto& gains = view.getColumnGains (b);
    ASSERT_EQ ((int) gains.size(), plot.getWidth());
    for (int j = 0; j < plot.getWidth(); j += 15)
    {
        // Column j stands for the level at its left side, j / width of the way along the axis, so
        // the reference curve has to be evaluated at that same level.
        const float level = view.getInputScale().positionToValue ((float) j / (float) plot.getWidth());
        EXPECT_NEAR (gains[(size_t) j], QxdGainCurve::gainAt (curve, level), 1e-4f) << level;
    }
    // The plateaus at the ends of the input axis.
    EXPECT_NEAR (gains.front(), 0.0f, 0.01f);
    EXPECT_NEAR (gains.back(), -12.0f, 0.01f);

    // Handles: the low gain at the left edge, the high gain at the right, the threshold between.
    EXPECT_EQ (view.getLoHandle().y, plot.getHeight() / 2);
    EXPECT_EQ (view.getHiHandle().x, plot.getWidth());
    // Pixels count down from +18 dB, so -12 dB lies 30 of 36 dB below the top: 210 x 30 / 36 =
    // 175.
    EXPECT_EQ (view.getHiHandle().y, (int) std::lround (plot.getHeight() * (12.0f + 18.0f) / 36.0f));
    // -30 dB is 42 dB above the left end, which gives 270 x 42 / 72 = 157.5 and rounds up to 158.
    EXPECT_EQ (view.getThreshHandle().x, (int) std::lround (plot.getWidth() * 42.0f / 72.0f));
    EXPECT_TRUE (view.getThreshHandle().visible);

    // Outside the plot a handle is neither drawn nor grabbed; the slider hides below the range.
    setPlain (p, bandParam (b, QxParams::thresh), -80.0f);
    // The slider follows at the poll and the handle at the paint, so both are needed before the
    // checks.
    e->tick();
    paintView (view);
    EXPECT_FALSE (view.getThreshHandle().visible);
    EXPECT_FALSE (e.dyn().getThresholdSlider().isVisible());
    // A threshold of -80 dB would map to 30 pixels left of the plot. The point tested is 20 pixels
    // left, close to that place, and -1 means that no handle was hit.
    EXPECT_EQ (view.hitTestHandles (plot.getPosition() + juce::Point<int> (-20, 100)), -1);
}

TEST_F (QxEditorBandViewTest, DraggingTheThresholdHandleMovesThresholdAndBothGainsOfTheBandItStartedOn)
{
    setPlain (p, bandParam (1, QxParams::thresh), -30.0f);
    setPlain (p, bandParam (1, QxParams::loGain), 0.0f);
    setPlain (p, bandParam (1, QxParams::hiGain), -6.0f);
    OpenEditor e (p);
    e->selectBand (1);
    auto& view = e.dyn().getCurveView();
    paintView (view);
    const auto plot = view.getPlotArea();
    const auto t = view.getThreshHandle();
    // Handles are given relative to the plot, mouse events relative to the component.
    const juce::Point<int> at = plot.getPosition() + juce::Point<int> (t.x, t.y);
    HostLog log (p);
    const int undo = e.undoDepth();
    view.mouseDown (mouseAt (view, at, at));
    e->selectBand (2); // the drag stays with band 2's handle
    view.mouseDrag (mouseAt (view, at + juce::Point<int> (30, 35), at));
    view.mouseUp (mouseAt (view, at + juce::Point<int> (30, 35), at));
    // 35 of 210 pixels downward on a 36 dB scale are -6 dB, so the gains end near -6 and -12 dB.
    // The 30 pixels sideways add 8 dB to the threshold.
    const float shift = -2.0f * 18.0f * 35.0f / (float) plot.getHeight();
    EXPECT_NEAR (plain (1, QxParams::thresh), view.getInputScale().pixelToValue (t.x + 30), 0.05f);
    EXPECT_NEAR (plain (1, QxParams::loGain), 0.0f + shift, 0.05f);
    EXPECT_NEAR (plain (1, QxParams::hiGain), -6.0f + shift, 0.05f);
    // Band 3 is current by now, yet its threshold keeps the value it had before the drag.
    EXPECT_EQ (plain (2, QxParams::thresh), -18.0f);
    for (int o : { QxParams::thresh, QxParams::loGain, QxParams::hiGain })
        EXPECT_EQ (log.of (bandParam (1, o)), "bve") << o;
    EXPECT_EQ (e.undoDepth(), undo + 1);
}

TEST_F (QxEditorBandViewTest, TheThresholdSliderFollowsTheCurrentBandOnTheMetersScale)
{
    setPlain (p, bandParam (0, QxParams::thresh), -36.0f);
    OpenEditor e (p);
    auto& slider = e.dyn().getThresholdSlider();
    EXPECT_NEAR (slider.getValue(), 0.5f, 1e-4f) << "-36 dB is half way on -72 .. 0";
    p.setInputRange (48);
    e->sendSettingChanged ("InputRange");
    // The slider holds a position from 0 to 1, not decibels. The same -36 dB is now (48 - 36) / 48
    // = 0.25 of the way up, with no poll in between.
    EXPECT_NEAR (slider.getValue(), 0.25f, 1e-4f);
    EXPECT_EQ (e.dyn().getLevelMeter().getMinValue(), -48.0f);

    HostLog log (p);
    // The callbacks are called by hand in the order of a real drag: the start opens the host
    // gesture, the change writes the value and the end closes it. Position 0.75 on -48 .. 0 dB is
    // -12 dB.
    e.dyn().imageSliderDragStarted (&slider);
    slider.setValue (0.75f);
    e.dyn().imageSliderValueChanged (&slider);
    e.dyn().imageSliderDragEnded (&slider);
    EXPECT_NEAR (plain (0, QxParams::thresh), -12.0f, 0.01f);
    EXPECT_EQ (log.of (bandParam (0, QxParams::thresh)), "bve");
}
