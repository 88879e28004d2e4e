// Quorvex 7's band display repaints only what moved: the spectrum and the live gain curve by
// strips of columns, the level bars by the pixels a level moved. Painted there over the last
// picture, as a window does, each frame gives what a whole paint gives; and what the displays
// keep between frames (their grid images, the curve outlines, the levels they took) follows
// automation and settings.

#include "KvMeters.h"
#include "QxEditorTestSupport.h"
#include "RepaintTestSupport.h"

#include <functional>

using namespace qxed;

namespace
{
double fakeNow = 1000.0;
double fakeClock()
{
    return fakeNow;
}

struct QxEditorRepaintTest : ::testing::Test
{
    QxEditorRepaintTest() { kvSetMeterClock (fakeClock); }
    ~QxEditorRepaintTest() override { kvSetMeterClock (nullptr); }

    std::unique_ptr<QxProcessor> processor = makeProcessor();
};

/** A pixel of the live gain curve's colour within two rows of y. */
bool gainCurveNear (const juce::Image& image, int x, int y)
{
    for (int dy = -2; dy <= 2; ++dy)
    {
        const auto c = image.getPixelAt (x, y + dy);
        if (std::abs (c.getRed() - 0x95) < 12 && std::abs (c.getGreen() - 0xFF) < 12
            && std::abs (c.getBlue() - 0x9C) < 12)
            return true;
    }
    return false;
}
} // namespace

TEST_F (QxEditorRepaintTest, LiveValuesRepaintOnlyWhereTheyMovedAndThatMatchesAWholePaint)
{
    OpenEditor e (*processor);
    auto& p = *processor;
    setBands (p, { 150.0f, 1200.0f, 5000.0f });
    for (int b = 0; b < 4; ++b)
    {
        setPlain (p, bandParam (b, QxParams::thresh), -40.0f);
        setPlain (p, bandParam (b, QxParams::hiGain), -8.0f);
    }
    auto& d = e.display();
    auto& spect = d.getSpectView();
    Player play (p);
    std::vector<float> bins ((size_t) spect.getNumBins());
    float* dst[] = { bins.data() };
    auto frame = [&]
    {
        play.noise (8, 0.5f);
        fakeNow += 0.05;
        e->tick();
        if (d.getFetcher().fetch (spect.getKey(), dst))
            spect.addSpectrum (bins.data(), 50);
    };
    frame();
    auto picture = kvrepaint::paintWhole (d);
    int spectrumMoved = 0, gainsMoved = 0, levelsMoved = 0;
    for (int n = 0; n < 12; ++n)
    {
        frame();
        juce::RectangleList<int> dirty;
        for (const auto& r : spect.getLastDirty())
            dirty.add (r + spect.getPosition());
        dirty.add (e.bands().getLastLevelDirty());
        dirty.add (e.bands().getLastGainDirty());
        spectrumMoved += spect.getLastDirty().isEmpty() ? 0 : 1;
        gainsMoved += e.bands().getLastGainDirty().isEmpty() ? 0 : 1;
        levelsMoved += e.bands().getLastLevelDirty().isEmpty() ? 0 : 1;
        EXPECT_LT (kvrepaint::areaOf (dirty), d.getWidth() * d.getHeight() / 2) << n;
        kvrepaint::paintRegion (picture, d, dirty);
        EXPECT_EQ (kvrepaint::differingPixels (picture, kvrepaint::paintWhole (d), 3), 0) << "frame " << n;
    }
    EXPECT_GT (spectrumMoved, 6);
    EXPECT_GT (gainsMoved, 0);
    EXPECT_GT (levelsMoved, 0);
}

TEST_F (QxEditorRepaintTest, AutomationLevelsAndTheGainRangeReachTheScreenThroughWhatTheDisplayKeeps)
{
    OpenEditor e (*processor);
    auto& p = *processor;
    setBands (p, { 1000.0f });
    e->tick();
    auto& d = e.display();
    auto& bands = e.bands();
    const auto area = bands.getGainArea();
    const int x = area.getX() + bands.getFreqScale().valueToPixel (100.0f); // inside band 0
    auto curveRow = [&] (float dB) { return area.getY() + bands.getGainScale().valueToPixel (dB); };
    const auto before = kvrepaint::paintWhole (d);
    ASSERT_TRUE (gainCurveNear (before, x, curveRow (0.0f)));

    // Host automation of the low gains (no signal: the curve stands at them).
    for (int b = 0; b < 2; ++b)
        setPlain (p, bandParam (b, QxParams::loGain), -4.0f);
    e->tick();
    const auto automated = kvrepaint::paintWhole (d);
    EXPECT_TRUE (gainCurveNear (automated, x, curveRow (-4.0f)));
    EXPECT_FALSE (gainCurveNear (automated, x, curveRow (0.0f)));

    // Another gain range: the grid image and the curve are drawn again on the new scale.
    const auto grid = d.getGridLayer().createCopy();
    p.setGainRange (6);
    e->sendSettingChanged ("GainRange");
    e->tick();
    const auto rescaled = kvrepaint::paintWhole (d);
    EXPECT_NE (curveRow (-4.0f), area.getY() + (int) std::round (area.getHeight() * (18.0f + 4.0f) / 36.0f));
    EXPECT_TRUE (gainCurveNear (rescaled, x, curveRow (-4.0f)));
    EXPECT_GT (kvrepaint::differingPixels (grid, d.getGridLayer()), 0) << "the grid's labels changed";

    // A live level the timer takes is drawn; the bar goes when the level falls back.
    const auto lane = bands.getThreshLane();
    const int levelRow = lane.getY() + bands.getLevelScale().valueToPixel (-12.0f) + 3;
    e->getBandLevelValue (0)->setValue (-12.0f, true);
    e->tick();
    EXPECT_FALSE (bands.getLastLevelDirty().isEmpty());
    const auto level = kvrepaint::paintWhole (d);
    EXPECT_NE (level.getPixelAt (x, levelRow), rescaled.getPixelAt (x, levelRow));
    fakeNow += 1.0; // past the hold
    e->tick();
    EXPECT_EQ (kvrepaint::paintWhole (d).getPixelAt (x, levelRow), rescaled.getPixelAt (x, levelRow));
}

TEST_F (QxEditorRepaintTest, TheDynamicsGridIsDrawnOnceAndFollowsTheRanges)
{
    OpenEditor e (*processor);
    auto& p = *processor;
    auto& dyn = e.dyn();
    p.setGainRange (18);
    p.setInputRange (72);
    for (const char* key : { "GainRange", "InputRange" })
        e->sendSettingChanged (key);
    e->tick();
    auto picture = kvrepaint::paintWhole (dyn);
    const auto layer = dyn.getGridLayer();
    ASSERT_TRUE (layer.isValid());

    // The level meter below the plot moves: what it repaints, painted over the last picture,
    // gives the whole picture (the scaled meter artwork can come out a level apart at the edge
    // of the repaint), and the grid image is the one drawn before.
    e->getBandLevelValue (0)->setValue (-20.0f, true);
    e->tick();
    const auto meter = dyn.getLevelMeter().getLastDirty();
    ASSERT_FALSE (meter.isEmpty());
    kvrepaint::paintRegion (picture, dyn, meter + dyn.getLevelMeter().getPosition());
    EXPECT_EQ (kvrepaint::differingPixels (picture, kvrepaint::paintWhole (dyn), 2), 0);
    EXPECT_TRUE (dyn.getGridLayer().getPixelData() == layer.getPixelData()) << "drawn once";

    // Other gain and input ranges: the grid is drawn again with the new axis labels.
    const std::function<void()> changes[] = { [&]
                                              {
                                                  p.setGainRange (6);
                                                  e->sendSettingChanged ("GainRange");
                                              },
                                              [&]
                                              {
                                                  p.setInputRange (48);
                                                  e->sendSettingChanged ("InputRange");
                                              } };
    for (const auto& change : changes)
    {
        const auto before = kvrepaint::paintWhole (dyn);
        const auto drawn = dyn.getGridLayer().createCopy();
        change();
        const auto after = kvrepaint::paintWhole (dyn);
        EXPECT_GT (kvrepaint::differingPixels (drawn, dyn.getGridLayer()), 0) << "the labels changed";
        EXPECT_GT (kvrepaint::differingPixels (before, after), 0);
    }
}
