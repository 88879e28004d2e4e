/*
 * Checks the conversions between a value, its position from 0 to 1 along an axis, and a pixel,
 * then the axis labels and the EQ view that rely on them. The scale tests stand alone, while the
 * frequency axis and the resize are checked on the view of an opened editor. Resizing that view
 * must pass the new plot size on to both of its scales.
 */
#include "EditorTestSupport.h"
#include "KvPlotScale.h"

TEST (KvPlotScale, ValueToPixelAndBackAtTheEdges)
{
    KvPlotScale lin, lg, flipped;
    lin.set (-24.0f, 24.0f, false, 200, false);
    lg.set (20.0f, 20000.0f, true, 500, false);
    flipped.set (-96.0f, 0.0f, false, 100, true);
    struct Case
    {
        // On the linear scale 0 is (0 + 24) / 48 = 0.5 of the way, so pixel 100 of 200. On the log
        // scale the middle is the square root of 20 * 20000, about 632.46, at pixel 250 of 500.
        const KvPlotScale* s;
        float value;
        int pixel;
    } cases[] = {
        { &lin, -24.0f, 0 }, { &lin, 24.0f, 200 }, { &lin, 0.0f, 100 },
        { &lg, 20.0f, 0 }, { &lg, 20000.0f, 500 }, { &lg, 632.45557f, 250 }, // geometric middle
        { &flipped, -96.0f, 100 }, { &flipped, 0.0f, 0 }, { &flipped, -48.0f, 50 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.s->valueToPixel (c.value), c.pixel) << c.value;
        // The tolerance grows with the value, about 0.2 at 20000, and the fixed part keeps it
        // above zero for the value 0.
        EXPECT_NEAR (c.s->pixelToValue (c.pixel), c.value, std::abs (c.value) * 1e-5f + 1e-4f) << c.pixel;
    }
    EXPECT_NEAR (lg.valueToPosition (632.456f), 0.5f, 1e-6f);
    EXPECT_NEAR (lg.positionToValue (0.5f), 632.456f, 1e-2f);
    // Flipping changes only which pixel end a position falls on, whereas reversed, below, swaps
    // the values at the two ends.
    EXPECT_EQ (flipped.positionToPixel (0.0f), 100);
    EXPECT_EQ (flipped.positionToPixel (1.0f), 0);
    KvPlotScale rev = lin;
    rev.reversed = true;
    EXPECT_EQ (rev.positionToValue (0.0f), 24.0f);
    // (48 + 24) / 48 = 1.5: a value outside the range keeps its true position, so a caller that
    // needs 0 to 1 must limit it.
    EXPECT_FLOAT_EQ (lin.valueToPosition (48.0f), 1.5f); // unclamped
}

TEST (AxisView, LabelsOfLinearAndLogAxes)
{
    KvPlotScale gain;
    // Five ticks cut the span of 48 into four steps of 12.
    gain.set (-24.0f, 24.0f, false, 100, false);
    AxisView linear ({ 3, KvTickScale (gain, 5, nullptr), 2, 1, 1, 12.0f, "%.0f", nullptr, 0xFF535558, 0xFF95FF9C,
                       false, false, false, false, nullptr });
    juce::StringArray labels;
    for (int i = 0; i < 5; ++i)
        labels.add (linear.getLabelText (i));
    EXPECT_EQ (labels, juce::StringArray ("-24", "-12", "0", "12", "24"));

    // The EQ view's frequency axis: the ticks and labels it lists, at their log positions.
    auto processor = edtest::makeProcessor();
    edtest::OpenEditor editor (*processor);
    auto& axis = editor->getEqView().getGrid().getFirstAxis();
    juce::StringArray freqLabels;
    for (int i = 0; i < axis.getScale().getTickCount(); ++i)
        freqLabels.add (axis.getLabelText (i));
    EXPECT_EQ (freqLabels, juce::StringArray ({ "20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k" }));
    // Tick 5 is the 1k one: log (1000 / 20) / log (20000 / 20), about 0.566 of the way.
    EXPECT_NEAR (axis.getScale().tickPosition (5), std::log (50.0) / std::log (1000.0), 1e-5);

    // Skipped first and last ticks and labels, independently.
    AxisView skipping ({ 0, KvTickScale (gain, 5, nullptr), 2, 1, 1, 12.0f, "%.0f", nullptr, 0, 0, true, false, false, true, nullptr });
    // Ticks and labels are hidden separately: tick 0 goes while its label stays, and at the last
    // index, 4, it is the other way round.
    EXPECT_FALSE (skipping.showTick (0));
    EXPECT_TRUE (skipping.showLabel (0));
    EXPECT_TRUE (skipping.showTick (4));
    EXPECT_FALSE (skipping.showLabel (4));
}

TEST (AxisView, PlotSpanSetsThePixelCountAndAResizeRescales)
{
    auto processor = edtest::makeProcessor();
    edtest::OpenEditor editor (*processor);
    auto& view = editor->getEqView();
    view.setSize (400, 300);
    // The margins take 44 pixels of the width, 22 on each side, and 28 of the height, 10 above and
    // 18 below.
    EXPECT_EQ (view.getPlotRect(), juce::Rectangle<int> (22, 10, 356, 272));
    EXPECT_EQ (view.getFreqScale().pixels, 356);
    EXPECT_EQ (view.getGainScale().pixels, 272);
    // Pixels count downwards from the top, so the gain scale is flipped to put the highest gain at
    // pixel 0.
    EXPECT_EQ (view.getGainScale().valueToPixel (24.0f), 0);   // top
    EXPECT_EQ (view.getGainScale().valueToPixel (-24.0f), 272); // bottom
    view.setSize (600, 200);
    // The margins do not grow with the view: 600 - 44 = 556 and 200 - 28 = 172.
    EXPECT_EQ (view.getFreqScale().pixels, 556);
    EXPECT_EQ (view.getGainScale().pixels, 172);
    // A view smaller than its margins has an empty plot; the band layer keeps its grid.
    const int gridBefore = view.getBandView().getGrid().count;
    // Both 40 - 44 and 20 - 28 are below zero, so no room is left for the plot.
    view.setSize (40, 20);
    EXPECT_TRUE (view.getPlotRect().isEmpty());
    EXPECT_EQ (view.getBandView().getGrid().count, gridBefore);
}
