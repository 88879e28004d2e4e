#include "EditorTestSupport.h"
#include "KvMeters.h"
#include "KvPeakText.h"
#include "RepaintTestSupport.h"

namespace
{
double clockNow = 0.0;
double fakeClock()
{
    return clockNow;
}
struct ScopedClock
{
    ScopedClock()
    {
        clockNow = 100.0;
        kvSetMeterClock (fakeClock);
    }
    ~ScopedClock() { kvSetMeterClock (nullptr); }
};
} // namespace

TEST (PwlTable, LookupsInterpolateAndClamp)
{
    const float rows[] = { 0.0f, -96.0f, 0.5f, -24.0f, 1.0f, 0.0f };
    const PwlTable t { rows, 3 };
    struct Case
    {
        float x, y;
    } cases[] = { { -1.0f, -96.0f }, { 0.0f, -96.0f }, { 0.25f, -60.0f }, { 0.5f, -24.0f }, { 0.75f, -12.0f }, { 2.0f, 0.0f } };
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (t.lookupOrIdentity (c.x), c.y);
        if (c.x >= 0.0f && c.x <= 1.0f)
        {
            EXPECT_FLOAT_EQ (t.lookupInverse (c.y), c.x);
        }
    }
    const PwlTable identity;
    EXPECT_EQ (identity.lookupOrIdentity (3.5f), 3.5f);
}

TEST (KvMeterBar, ValueToPositionThroughThePiecewiseScale)
{
    KvMeterVal v;
    KvImageMeterBar bar (kvDefaultMultiMeterSpec, &v, nullptr);
    struct Case
    {
        float dB, position;
    } cases[] = { { -96.0f, 0.0f }, { -48.0f, 1.0f / 7 }, { -36.0f, 1.5f / 7 }, { 0.0f, 6.0f / 7 }, { 3.0f, 1.0f }, { 9.0f, 1.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (bar.valueToPos (c.dB), c.position, 1e-6f) << c.dB;
    EXPECT_EQ (bar.getMinValue(), -96.0f);
    EXPECT_EQ (bar.getMaxValue(), 3.0f);
}

TEST (KvMeterBar, RepaintsOnlyWhenAValueChanged)
{
    KvMeterVal level;
    KvPeakIndMeterVal peak (-144.0f, 24.0f);
    KvImageMeterBar bar (kvDefaultMultiMeterSpec, &level, &peak);
    bar.refresh();
    EXPECT_EQ (bar.getRepaintRequests(), 0);
    level.setValue (-144.0f, true); // unchanged
    bar.refresh();
    EXPECT_EQ (bar.getRepaintRequests(), 0);
    level.setValue (-12.0f, true);
    level.setValue (-10.0f, true); // two changes between ticks: one repaint
    bar.refresh();
    bar.refresh();
    EXPECT_EQ (bar.getRepaintRequests(), 1);
    level.setValue (-20.0f, false); // not valid: ignored
    bar.refresh();
    EXPECT_EQ (bar.getRepaintRequests(), 1);
    peak.setValue (-6.0f, true);
    bar.refresh();
    EXPECT_EQ (bar.getRepaintRequests(), 2);
    // Level and peak changed in the same tick: one repaint, and none at the next tick.
    level.setValue (-3.0f, true);
    peak.setValue (-3.0f, true);
    bar.refresh();
    bar.refresh();
    EXPECT_EQ (bar.getRepaintRequests(), 3);
}

TEST (KvMeterBar, WithChangedSpansARefreshRepaintsOnlyThePixelsThatMovedAndThatMatchesAWholePaint)
{
    ScopedClock clock;
    // A bar image with a different colour in every pixel row and column, so that any pixel
    // drawn from the wrong place shows.
    auto gradient = [] (int w, int h)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixelAt (
                    x, y, juce::Colour ((juce::uint8) (40 + 3 * x), (juce::uint8) (255 - y), (juce::uint8) (y / 2)));
        return image;
    };
    const float rows[] = { 0.0f, -60.0f, 1.0f, 0.0f }; // 140 pixels for 60 dB: a pixel is 0.43 dB
    const KvMeterScaleSpec vertical { false, false, rows, 2, true, 2, 3 };
    const KvMeterScaleSpec horizontalFromFar { true, true, rows, 2, true, 2, 3 };
    for (const auto* spec : { &vertical, &horizontalFromFar })
    {
        KvMeterVal level, held;
        KvPeakIndMeterVal peak (-144.0f, 24.0f);
        KvImageMeterBar bar (*spec, &level, &peak);
        bar.setPeakIndVal (&held);
        bar.setShowPeakInd (true);
        spec->horizontal ? bar.setSize (140, 10) : bar.setSize (10, 140);
        bar.setBarImage (gradient (bar.getWidth(), bar.getHeight()));
        bar.setMarkerColour (juce::Colours::white);
        bar.setRepaintChangedSpans (true);
        bar.refresh(); // the first look repaints all of it
        EXPECT_EQ (bar.getLastDirty(), bar.getLocalBounds());
        auto picture = kvrepaint::paintWhole (bar);

        struct Step
        {
            float level, peak, held;
            bool repaints;
            const char* what;
        } steps[] = {
            { -30.0f, -30.0f, -40.0f, true, "level, peak and hold marker rise" },
            { -30.1f, -30.0f, -40.0f, false, "less than a pixel" },
            { -20.0f, -20.0f, -40.0f, true, "up" },
            { -45.0f, -20.0f, -40.0f, true, "down under the peak marker" },
            { -45.0f, -20.0f, -12.0f, true, "the hold marker alone" },
            { -144.0f, -20.0f, -144.0f, true, "silence: the bar and the hold marker go" },
        };
        int requests = bar.getRepaintRequests();
        for (const auto& st : steps)
        {
            level.setValue (st.level, true);
            peak.setValue (st.peak, true);
            held.setValue (st.held, true);
            bar.refresh();
            EXPECT_EQ (bar.getRepaintRequests() > requests, st.repaints) << st.what;
            requests = bar.getRepaintRequests();
            juce::RectangleList<int> dirty;
            if (st.repaints)
                dirty.add (bar.getLastDirty());
            EXPECT_LT (dirty.getBounds().getHeight() * dirty.getBounds().getWidth(), 140 * 10) << st.what;
            kvrepaint::paintRegion (picture, bar, dirty);
            EXPECT_EQ (kvrepaint::differingPixels (picture, kvrepaint::paintWhole (bar)), 0) << st.what;
        }
        // A changed scale repaints all of it at once, with the new marks.
        bar.setScale (kvDefaultMultiMeterSpec.rows, kvDefaultMultiMeterSpec.rowCount, true);
        picture = kvrepaint::paintWhole (bar);
        level.setValue (-6.0f, true);
        bar.refresh();
        juce::RectangleList<int> dirty (bar.getLastDirty());
        kvrepaint::paintRegion (picture, bar, dirty);
        EXPECT_EQ (kvrepaint::differingPixels (picture, kvrepaint::paintWhole (bar)), 0);
    }
}

TEST (KvMeterVal, HoldsAndFallsBackOverTime)
{
    ScopedClock clock;
    KvValidMeterVal valid (-144.0f, false);
    valid.setValue (-10.0f, true);
    clockNow += 0.15;
    valid.setValue (-99.0f, false); // an invalid write does not refresh the hold
    EXPECT_EQ (valid.getValue(), -10.0f);
    clockNow += 0.051;
    EXPECT_EQ (valid.getValue(), -144.0f);

    KvPeakIndMeterVal peak (-144.0f, 24.0f);
    peak.setValue (-6.0f, true);
    clockNow += 1.9;
    peak.setValue (-20.0f, true); // lower: not a new peak
    EXPECT_EQ (peak.getValue(), -6.0f);
    clockNow += 0.2; // hold over: the fall starts from here
    EXPECT_EQ (peak.getValue(), -6.0f);
    clockNow += 0.5;
    EXPECT_NEAR (peak.getValue(), -18.0f, 1e-3f); // 24 dB/s for 0.5 s
    peak.setValue (-3.0f, true); // a higher peak restarts the hold
    clockNow += 1.0;
    EXPECT_EQ (peak.getValue(), -3.0f);
    clockNow += 1.1;
    EXPECT_EQ (peak.getValue(), -3.0f); // the hold ran out at this read: the fall starts now
    clockNow += 10.0;
    EXPECT_EQ (peak.getValue(), -144.0f); // fell to the reset value

    KvPeakIndMeterVal gr (0.0f, 24.0f, true); // gain reduction: lower is the peak
    gr.setValue (-6.0f, true);
    gr.setValue (-3.0f, true);
    EXPECT_EQ (gr.getValue(), -6.0f);
}

TEST (KvMeterVal, AGainReductionPeakHoldsThenReturnsToItsResetValue)
{
    // Lower is the peak: the hold keeps the deepest reduction for 2000 ms, then the value
    // moves back at 24 dB/s towards the reset value 0 dB and stops there.
    ScopedClock clock;
    KvPeakIndMeterVal gr (0.0f, 24.0f, true);
    gr.setValue (-12.0f, true);
    struct Step
    {
        double after;  // seconds since the previous step
        float written; // 0: nothing written
        float value;
        int state;
    } steps[] = {
        { 1.9, -4.0f, -12.0f, 1 }, // a smaller reduction is no new peak
        { 0.2, 0.0f, -12.0f, 2 },  // the hold ran out at this read: the return starts now
        { 0.25, 0.0f, -6.0f, 2 },  // 24 dB/s for 0.25 s
        { 0.0, -9.0f, -9.0f, 1 },  // a deeper reduction restarts the hold
        { 1.0, 0.0f, -9.0f, 1 },   // held
        { 1.1, 0.0f, -9.0f, 2 },   // the second hold ran out
        { 0.2, 0.0f, -4.2f, 2 },   // returning
        { 0.2, 0.0f, 0.0f, 0 },    // would pass 0 dB: stops at the reset value
        { 5.0, 0.0f, 0.0f, 0 },    // and stays
    };
    for (const auto& step : steps)
    {
        clockNow += step.after;
        if (step.written != 0.0f)
            gr.setValue (step.written, true);
        EXPECT_NEAR (gr.getValue(), step.value, 1e-3f) << "at " << clockNow - 100.0;
        EXPECT_EQ (gr.getState(), step.state) << "at " << clockNow - 100.0;
    }

    // Without the fall the value goes back to 0 dB at once when the hold ends.
    KvPeakIndMeterVal jump (0.0f, 24.0f, true);
    jump.decayAfterHold = false;
    jump.setValue (-12.0f, true);
    clockNow += 2.01;
    EXPECT_EQ (jump.getValue(), 0.0f);
    EXPECT_TRUE (jump.takeChanged());
}

TEST (KvMultiMeterBar, KModesOffsetTheLevel)
{
    KvMeterVal peak, peakHold, rms, rmsHold;
    KvMultiMeterBar bar (&peak, &peakHold, &rms, &rmsHold);
    bar.setSize (10, 140);
    bar.setMode (3); // before the scales are loaded: previous scale, K offset all the same
    EXPECT_EQ (bar.getKOffset(), 12);
    EXPECT_EQ (bar.getMaxValue(), 3.0f);
    bar.loadModeScales();
    bar.setMode (5);
    EXPECT_EQ (bar.getKOffset(), 20);
    // -20 dBFS is shown at the scale's 0 point.
    // 0 dB on the K-20 scale: 4/15 + 24/44 of the way to 1, that is 2/3.
    EXPECT_NEAR (bar.valueToPos (-20.0f + (float) bar.getKOffset()), 2.0f / 3.0f, 1e-5f);
    const auto image = bar.renderBarImage (1.0f);
    EXPECT_EQ (image.getPixelAt (5, 139), juce::Colour (0xFF90EE90));
    EXPECT_EQ (image.getPixelAt (5, 0), juce::Colour (0xFFFF0000));
}

TEST (KvPeakText, KeepsTheMaximumAndResetsOnClick)
{
    KvPeakText plain (-144.0f, false, false, false);
    EXPECT_EQ (plain.getText(), "-Inf");
    struct Case
    {
        float v;
        const char* text;
    } cases[] = { { -30.0f, "-30" }, { -10.0f, "-10" }, { -9.96f, "-10.0" }, { 0.5f, "0.5" }, { 9.96f, "10.0" }, { 12.0f, "12" } };
    for (const auto& c : cases)
    {
        plain.update (c.v);
        EXPECT_EQ (plain.getText(), c.text) << c.v;
    }
    plain.update (3.0f); // lower: kept
    EXPECT_EQ (plain.getText(), "12");
    EXPECT_EQ (plain.findColour (juce::Label::textColourId), juce::Colour (0xFFFF0000));
    plain.mouseDown (edtest::mouseAt (plain, 1, 1));
    EXPECT_EQ (plain.getText(), "-Inf");
    EXPECT_EQ (plain.findColour (juce::Label::textColourId), juce::Colour (0xFFFFFFFF));

    // Overs only; a click also asks the editor to reset its peak holds.
    auto processor = edtest::makeProcessor();
    struct Counting : TpEditor
    {
        using TpEditor::TpEditor;
        void resetPeakHold (int which) override { resets.push_back (which); }
        std::vector<int> resets;
    } editor (*processor);
    KvResetPeakText overs (&editor, -144.0f);
    overs.update (-3.0f);
    EXPECT_EQ (overs.getText(), "");
    overs.update (0.5f);
    EXPECT_EQ (overs.getText(), "0.5");
    overs.mouseDown (edtest::mouseAt (overs, 1, 1));
    EXPECT_EQ (overs.getText(), "");
    KvPeakResetCtl area (&editor, 2);
    area.mouseDown (edtest::mouseAt (area, 1, 1));
    EXPECT_EQ (editor.resets, (std::vector<int> { 3, 2 }));

    KvPeakText gr (0.0f, false, true, false);
    gr.update (-6.0f);
    gr.update (-3.0f);
    EXPECT_EQ (gr.getText(), "-6.0");
    processor->editorBeingDeleted (&editor);

    juce::Component a, b, c;
    a.setBounds (10, 20, 30, 40);
    b.setBounds (70, 25, 30, 10);
    setBoundsBetween (c, a, b);
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (10, 20, 90, 40));
}
