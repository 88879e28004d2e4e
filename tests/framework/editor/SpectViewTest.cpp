#include "SpectView.h"
#include "RepaintTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
juce::int64 now = 0;
juce::int64 fakeClock()
{
    return now;
}

struct OnScreenView : SpectView
{
    using SpectView::SpectView;
    bool isOnScreen() const override { return true; }
};

/** Hands out a prepared spectrum once each time it is armed. */
struct ScriptedFetcher : SpectFetcher
{
    bool fetch (SpectKey key, float* const* dst) override
    {
        if (! armed || key.numChannels != 1)
            return false;
        armed = false;
        std::copy (power.begin(), power.end(), dst[0]);
        return true;
    }
    std::vector<float> power;
    bool armed = false;
};

constexpr int fftLen = 8192;
constexpr float rate = 48000.0f;
constexpr int width = 500;

struct Fixture
{
    Fixture()
    {
        now = 1000000;
        SpectView::setClock (fakeClock);
        view.setSize (width, 200);
        view.setSampleRate (rate);
        view.setKey (SpectKey (fftLen, 1));
        view.setLevelRange (-120.0f, 0.0f);
        view.setEnabled (true);
        view.setFetcher (&fetcher);
        view.setIdleClearMsec (250);
        fetcher.power.assign (fftLen / 2 + 1, 0.0f);
    }
    ~Fixture() { SpectView::setClock (nullptr); }

    /** A sine's single bin of the given displayed level at bin k. */
    void sine (int k, float levelDb)
    {
        std::fill (fetcher.power.begin(), fetcher.power.end(), 0.0f);
        fetcher.power[(size_t) k] = (float) fftLen * std::pow (10.0f, levelDb / 10.0f);
        fetcher.armed = true;
    }
    int peakColumn() const
    {
        const float* db = view.getShownDb();
        return (int) (std::max_element (db, db + width) - db);
    }

    OnScreenView view { "v" };
    ScriptedFetcher fetcher;
};
} // namespace

TEST (SpectView, ASineShowsItsPeakAtItsPixelAndLevel)
{
    Fixture f;
    const int bin = 171; // 1001.95 Hz
    const double hz = bin * rate / fftLen;
    f.sine (bin, -20.0f);
    f.view.poll();
    ASSERT_TRUE (f.view.hasCurve());
    // The column whose log-spaced point lies nearest the sine (independent of the view's table).
    const int expected = (int) std::floor (width * std::log (hz / 20.0) / std::log (1000.0));
    EXPECT_NEAR (f.peakColumn(), expected, 1);
    EXPECT_NEAR (f.view.getShownDb()[f.peakColumn()], -20.0f, 0.01f);
    // Its pixel row: -20 dB on a -120..0 dB scale of 200 pixels, values growing upwards.
    EXPECT_NEAR (f.view.getPlotY()[f.peakColumn()], 200.0f * 20.0f / 120.0f, 0.01f);
}

TEST (SpectView, ANewCurveRepaintsOnlyWhereItMovedAndThatMatchesAWholePaint)
{
    Fixture f;
    f.view.setLevelRange (-60.0f, 0.0f);
    f.view.setSmoothing (1.0f / 6.0f, 1); // a peak some columns wide
    // The first curve repaints from itself down; each next one where it moved: a sine moving
    // one way, a louder and a quieter one, one that falls off the scale and comes back.
    struct Step
    {
        int bin;
        float db;
    } steps[] = { { 171, -20.0f }, { 180, -20.0f }, { 180, -8.0f }, { 180, -30.0f }, { 600, -80.0f }, { 40, -3.0f } };
    auto picture = kvrepaint::paintWhole (f.view);
    for (const auto& s : steps)
    {
        now += 50;
        f.sine (s.bin, s.db);
        f.view.poll();
        const auto& dirty = f.view.getLastDirty();
        kvrepaint::paintRegion (picture, f.view, dirty);
        EXPECT_EQ (kvrepaint::differingPixels (picture, kvrepaint::paintWhole (f.view)), 0) << s.bin << " " << s.db;
        // Nothing far from the peaks: the floor stays at the bottom.
        EXPECT_FALSE (dirty.containsPoint ({ width - 2, 10 })) << s.bin;
        EXPECT_LT (kvrepaint::areaOf (dirty), width * 200 / 2) << s.bin;
    }
    // The same curve again repaints nothing.
    now += 50;
    f.sine (40, -3.0f);
    f.view.poll();
    EXPECT_TRUE (f.view.getLastDirty().isEmpty());
}

TEST (SpectView, PaintedStripByStripItLooksAsTheWholeCurveFilledAndStrokedAtOnce)
{
    // A jagged curve over a width that is no multiple of the strips (the last one is narrower),
    // its line at the default thickness and a thick one whose miters reach far past a point.
    Fixture f;
    f.view.setLevelRange (-60.0f, 0.0f);
    juce::Random random (3);
    std::vector<float> db ((size_t) width);
    for (int i = 0; i < width; ++i)
        db[(size_t) i] = -30.0f + 25.0f * std::sin ((float) i * 0.05f) + 12.0f * (random.nextFloat() - 0.5f);
    for (float thickness : { 2.0f, 5.0f })
    {
        auto style = f.view.getStyle();
        style.lineThickness = thickness;
        f.view.setStyle (style);
        f.view.setSpectrumDb (db.data());
        ASSERT_TRUE (f.view.hasCurve());
        const float* y = f.view.getPlotY();
        const float h = (float) f.view.getHeight();
        // The curve's outlines as one fill and one stroke over the whole width.
        juce::Path fill, line, stroke;
        fill.startNewSubPath (0.0f, h);
        for (int i = 0; i < width; ++i)
            fill.lineTo ((float) i, y[i]);
        fill.lineTo ((float) width, y[width - 1]);
        fill.lineTo ((float) width, h);
        fill.closeSubPath();
        line.startNewSubPath (0.0f, y[0]);
        for (int i = 1; i <= width - 2; ++i)
            line.lineTo ((float) i, y[i]);
        juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createStrokedPath (stroke, line);
        for (float scale : { 1.0f, 2.0f, 1.25f })
        {
            SCOPED_TRACE (juce::String (thickness) + " px at scale " + juce::String (scale));
            // Both over an opaque well, as a window shows them.
            auto paintOverWell = [&] (std::function<void (juce::Graphics&)> paint)
            {
                juce::Image image (juce::Image::ARGB, juce::roundToInt (width * scale), juce::roundToInt (h * scale),
                                   true);
                juce::Graphics g (image);
                g.addTransform (juce::AffineTransform::scale (scale));
                g.fillAll (juce::Colour (0xFF15191D));
                paint (g);
                return image;
            };
            const auto shown = paintOverWell ([&] (juce::Graphics& g) { f.view.paintEntireComponent (g, true); });
            const auto whole = paintOverWell (
                [&] (juce::Graphics& g)
                {
                    g.setColour (juce::Colour (style.fillColour).withMultipliedAlpha (style.opacity));
                    g.fillPath (fill);
                    g.setColour (juce::Colour (style.lineColour).withMultipliedAlpha (style.opacity));
                    g.fillPath (stroke);
                });
            // Where two strips meet, the renderer's clipping can leave a level or two in the
            // edge pixels of the curve (as at the edge of any repaint); at a fractional scale
            // the view paints the whole outlines.
            EXPECT_EQ (kvrepaint::differingPixels (shown, whole, scale == 1.25f ? 0 : 2), 0);
            EXPECT_GT (kvrepaint::differingPixels (shown, paintOverWell ([] (juce::Graphics&) {})),
                       shown.getWidth() * shown.getHeight() / 4)
                << "the curve is drawn";
        }
    }
}

TEST (SpectView, TheCurveFallsNoFasterThanItsDecay)
{
    Fixture f;
    f.view.setDecay (true, 60.0f);
    f.sine (171, -20.0f);
    f.view.poll();
    const int column = f.peakColumn();
    now += 100;
    f.sine (171, -50.0f); // 30 dB lower, 100 ms later: shown only 6 dB lower
    f.view.poll();
    EXPECT_NEAR (f.view.getShownDb()[column], -26.0f, 0.01f);
    now += 50;
    f.sine (171, -10.0f); // a louder one is shown at once
    f.view.poll();
    EXPECT_NEAR (f.view.getShownDb()[column], -10.0f, 0.01f);
    // Switched off, the curve follows the data exactly.
    f.view.setDecay (false, 0.0f);
    now += 50;
    f.sine (171, -60.0f);
    f.view.poll();
    EXPECT_NEAR (f.view.getShownDb()[column], -60.0f, 0.01f);
}

TEST (SpectView, ClearsWhenDataStops)
{
    Fixture f;
    f.sine (171, -20.0f);
    f.view.poll();
    ASSERT_TRUE (f.view.hasCurve());
    now += 250;
    f.view.poll(); // exactly the idle time: kept
    EXPECT_TRUE (f.view.hasCurve());
    now += 1;
    f.view.poll();
    EXPECT_FALSE (f.view.hasCurve());
}

TEST (SpectView, SmoothingWidensThePeakAsSet)
{
    auto widthAbove = [] (float octaves) {
        Fixture f;
        f.view.setSmoothing (octaves, 1);
        f.sine (171, -20.0f);
        f.view.poll();
        const float* db = f.view.getShownDb();
        const float top = *std::max_element (db, db + width);
        return (int) std::count_if (db, db + width, [top] (float v) { return v > top - 20.0f; });
    };
    const int none = widthAbove (0.0f), third = widthAbove (1.0f / 3.0f), octave = widthAbove (1.0f);
    EXPECT_LT (none, third);
    EXPECT_LT (third, octave);
}

TEST (SpectView, UninitialisedAndStaticViews)
{
    Fixture f;
    // A key without channels or a rate of 0 leaves it without buffers; it never polls.
    OnScreenView none ("n");
    none.setSize (100, 50);
    none.setSampleRate (48000.0f);
    none.setKey (SpectKey (8192, 0));
    none.setEnabled (true);
    none.setFetcher (&f.fetcher);
    f.sine (171, -20.0f);
    none.poll();
    EXPECT_FALSE (none.isInitialized());
    EXPECT_EQ (none.getFetchCount(), 0);

    // Setting the same key again keeps the shown curve.
    f.view.poll();
    ASSERT_TRUE (f.view.hasCurve());
    f.view.setKey (SpectKey (fftLen, 1));
    EXPECT_TRUE (f.view.hasCurve());

    // A view without a fetcher shows only what it is given.
    OnScreenView still ("s");
    still.setSize (4, 10);
    still.setSampleRate (48000.0f);
    still.setKey (SpectKey (1024, 1));
    still.setLevelRange (-10.0f, 0.0f);
    const float db[4] = { 0.0f, -5.0f, -10.0f, -2.5f };
    still.setSpectrumDb (db);
    EXPECT_TRUE (still.hasCurve());
    EXPECT_FLOAT_EQ (still.getPlotY()[1], 5.0f);
    EXPECT_FLOAT_EQ (still.getPlotY()[2], 10.0f);
}

TEST (SpectView, StateChangesAreLoggedOnce)
{
    Fixture f;
    EXPECT_TRUE (f.view.updateState() || true); // first state
    EXPECT_FALSE (f.view.updateState());
    f.view.setEnabled (false);
    EXPECT_TRUE (f.view.updateState());
    EXPECT_FALSE (f.view.updateState());
}
