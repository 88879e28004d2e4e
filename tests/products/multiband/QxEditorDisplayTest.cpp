// Quorvex 7's band display and display choices: the panel follows the display settings, the
// spectrum fetcher hands over only matching new spectra, the menus store their preferences
// and a new window reads them back, the spectrum source follows the current band's key, and
// the side-chain EQ band edits the key filter the container draws.

#include "QxEditorProbe.h"
#include "QxEditorTestSupport.h"

using namespace qxed;
using namespace QxLayout;

namespace
{
// GoogleTest builds a new fixture object for each test, so each test starts with its own processor
// and opens its own windows on it.
struct QxEditorDisplayTest : ::testing::Test
{
    std::unique_ptr<QxProcessor> processor = makeProcessor();
    // Members are initialised in the order they are declared, so the owning pointer has to stay
    // above this reference.
    QxProcessor& p = *processor;
};

// Reads one label per tick in scale order and keeps the empty ones. Joined with commas, an
// unlabelled tick shows as two commas in a row: "-72,,-48,,-24,,0" is seven ticks with four
// labels, so the checks cover the number of ticks as well as their text.
juce::StringArray labelsOf (AxisView& axis)
{
    juce::StringArray labels;
    for (int i = 0; i < axis.getScale().getTickCount(); ++i)
        labels.add (axis.getLabelText (i));
    return labels;
}
} // namespace

TEST_F (QxEditorDisplayTest, ThePanelFollowsTheDisplaySettings)
{
    OpenEditor e (p);
    auto& d = e.display();

    for (const auto& c : { std::pair<int, int> { 5, 20 }, { 1000, 500 }, { 80, 80 } })
    {
        p.setMeterUpdateMsec (c.first);
        e->sendSettingChanged ("MeterUpdateMsec");
        // The stored preference itself is limited to the framework's range first.
        EXPECT_EQ (d.getSpectView().getPollIntervalMsec(), juce::jlimit (20, 500, p.getMeterUpdateMsec())) << c.first;
        EXPECT_GE (d.getSpectView().getPollIntervalMsec(), 20);
        EXPECT_LE (d.getSpectView().getPollIntervalMsec(), 500);
    }

    // The bottom is the negated range, but the lowest label need not sit on it: a range of 60
    // keeps the labels of range 48, so the last one is at -48 while the scale runs on to -60.
    const struct
    {
        int range;
        const char* labels;
        float bottom;
    } inputs[] = { { 96, "-96,-72,-48,-24,0", -96.0f },
                   { 72, "-72,,-48,,-24,,0", -72.0f },
                   { 48, "-48,-36,-24,-12,0", -48.0f },
                   { 60, "-48,-36,-24,-12,0", -60.0f } };
    for (const auto& c : inputs)
    {
        p.setInputRange (c.range);
        e->sendSettingChanged ("InputRange");
        auto& axis = d.getInputGrid().getSecondAxis();
        EXPECT_EQ (labelsOf (axis).joinIntoString (","), juce::String (c.labels)) << c.range;
        EXPECT_EQ (axis.getScale().getMin(), c.bottom);
        EXPECT_EQ (d.getBandView().getLevelScale().getMin(), c.bottom);
        EXPECT_EQ (e.dyn().getMeterAxis().getScale().getMin(), c.bottom);
    }

    p.setGainRange (6);
    e->sendSettingChanged ("GainRange");
    EXPECT_EQ (labelsOf (d.getGainGrid().getSecondAxis()).joinIntoString (","), "-6,-4,-2,0,2,4,6");
    EXPECT_EQ (d.getBandView().getGainScale().getMax(), 6.0f);
    // The drag scale is the gain range divided by 24, so a range of 6 gives 0.25.
    EXPECT_FLOAT_EQ (d.getScEqView().getGainDragScale(), 6.0f / 24.0f) << "the side-chain EQ view heard EqGainRange";

    p.setSpectRange (48);
    e->sendSettingChanged ("SpectRange");
    EXPECT_EQ (labelsOf (d.getSpectAxis()).joinIntoString (","), "-48,-40,-32,-24,-16,-8,0");
    EXPECT_EQ (d.getSpectView().getLevelScale().getMin(), -48.0f);

    for (auto* grid : { &d.getGainGrid(), &d.getInputGrid() })
        EXPECT_EQ (labelsOf (grid->getFirstAxis()).joinIntoString (","), "20,50,100,200,500,1k,2k,5k,10k,20k");

    p.setSpectEnable (false);
    e->sendSettingChanged ("SpectEnable");
    EXPECT_FALSE (d.getSpectAxis().isVisible());
    EXPECT_FALSE (d.getSpectView().isViewEnabled());
    EXPECT_FALSE (d.getSpectView().hasCurve());
    EXPECT_FALSE (e->getButton (spectButton)->getToggleState());
    p.setSpectEnable (true);
    e->sendSettingChanged ("SpectEnable");
    EXPECT_TRUE (d.getSpectAxis().isVisible());
}

TEST_F (QxEditorDisplayTest, TheFetcherHandsOverOnlyANewSpectrumThatMatchesItsRequest)
{
    OpenEditor e (p);
    Player play (p);
    auto& fetcher = e.display().getFetcher();
    // A real FFT of length N has N / 2 + 1 bins, here 4097. The fetcher takes one buffer pointer
    // per channel of the key, so the two-channel request needs a second buffer even though it has
    // to fail.
    std::vector<float> bins (8192 / 2 + 1), second (8192 / 2 + 1);
    float* one[] = { bins.data() };
    float* two[] = { bins.data(), second.data() };
    play.noise (100, 0.3f);
    // The mismatched requests must come before the matching one. A successful fetch uses up the
    // new spectrum, so after it they would return false for want of data and prove nothing about
    // the key.
    EXPECT_FALSE (fetcher.fetch (SpectKey (8192, 2), two)) << "two channels against a mono analyser";
    EXPECT_FALSE (fetcher.fetch (SpectKey (4096, 1), one)) << "another length";
    EXPECT_TRUE (fetcher.fetch (SpectKey (8192, 1), one)) << "the mismatches left the new spectrum waiting";
    EXPECT_FALSE (fetcher.fetch (SpectKey (8192, 1), one)) << "nothing new since";
    double sum = 0.0;
    for (float v : bins)
        sum += v;
    EXPECT_GT (sum, 0.0);
}

TEST_F (QxEditorDisplayTest, MenuChoicesAreStoredAndANewWindowStartsFromThem)
{
    {
        OpenEditor e (p);
        // One id for each of the eight preferences checked below. The window closes at the end of
        // this scope, so those checks read the processor and not a living window.
        for (int id : { 1, 7, 9, 12, 18, 23, 28, 31 })
            e->onDisplayOptionsResult (id);
        e->onDisplayOptionsResult (0); // dismissed: nothing
    }
    EXPECT_EQ (p.getGainRange(), 6);
    EXPECT_EQ (p.getInputRange(), 96);
    EXPECT_EQ (p.getSpectSource(), 1);
    EXPECT_EQ (p.getSpectRange(), 48);
    EXPECT_EQ (p.getFFTLen(), 16384);
    EXPECT_EQ (p.getFFTStepDiv(), 4);
    EXPECT_EQ (p.getSpectSmooth(), 6);
    EXPECT_EQ (p.getSpectDecay(), 15);

    OpenEditor e (p);
    auto& d = e.display();
    EXPECT_EQ (d.getBandView().getGainScale().getMax(), 6.0f);
    EXPECT_EQ (e.dyn().getCurveView().getGainScale().getMax(), 6.0f);
    EXPECT_EQ (d.getInputGrid().getSecondAxis().getScale().getMin(), -96.0f);
    EXPECT_EQ (d.getSpectView().getLevelScale().getMin(), -48.0f);
    EXPECT_EQ (d.getSpectView().getKey().fftLen, 16384);
    // The preference is stored as the divisor 6, while the view works with its reciprocal.
    EXPECT_FLOAT_EQ (d.getSpectView().getSmoothing(), 1.0f / 6.0f);
    EXPECT_EQ (d.getSpectCaption(), "Output");
    EXPECT_EQ (qxprobe::spectTap (p), 1);

    // The menus tick what is stored.
    const auto menu = e->buildDisplayOptionsMenu();
    juce::Array<int> ticked;
    // Held in a std::function so that the lambda can call itself by name for submenus. An entry
    // that opens a submenu is descended into and not counted itself, so the list holds the ids of
    // ticked choices alone.
    std::function<void (const juce::PopupMenu&)> walk = [&] (const juce::PopupMenu& m)
    {
        juce::PopupMenu::MenuItemIterator it (m);
        while (it.next())
        {
            if (it.getItem().subMenu != nullptr)
                walk (*it.getItem().subMenu);
            else if (it.getItem().isTicked)
                ticked.add (it.getItem().itemID);
        }
    };
    walk (menu);
    // Array equality covers length and order, so exactly these ids must be ticked, in menu order.
    // A second tick in one group would fail here too.
    EXPECT_EQ (ticked, juce::Array<int> ({ 1, 7, 9, 12, 18, 23, 28, 31 }));
}

TEST_F (QxEditorDisplayTest, TheViewMenuSetsTheLayoutAndTheInfoBarIsIndependent)
{
    OpenEditor e (p);
    p.setViewInfo (true);
    e->onViewMenuResult (4); // full view
    EXPECT_FALSE (p.getViewControls());
    EXPECT_FALSE (p.getViewDynResp());
    EXPECT_EQ (e.display().getBounds(), juce::Rectangle<int> (17, 54, 988, 702));
    EXPECT_TRUE (p.getViewInfo());
    e->onViewMenuResult (3);
    EXPECT_FALSE (p.getViewInfo());
    EXPECT_EQ (e->getHeight(), 820);
    // The default view brings back the two panels that the full view hid, but leaves the info bar
    // off as choice 3 set it.
    e->onViewMenuResult (5); // default view
    EXPECT_TRUE (p.getViewControls());
    EXPECT_TRUE (p.getViewDynResp());
    EXPECT_FALSE (p.getViewInfo());
    e->onViewMenuResult (0);
    EXPECT_TRUE (p.getViewControls());
}

TEST_F (QxEditorDisplayTest, TheSideChainSourceFollowsTheCurrentBandsKey)
{
    setBands (p, { 200.0f, 2000.0f });
    setPlain (p, bandParam (1, QxParams::sideChain), 3.0f); // band 2 listens to the external key
    // Source 3 names no fixed tap: it is resolved from the key of the selected band each time the
    // selection changes. It is set before the window opens, so the window starts with it.
    p.setSpectSource (3);
    OpenEditor e (p);
    // Band index 1 comes up twice with index 0 between, so the tap is seen to switch to the
    // external key, back to the input and out again.
    const struct
    {
        int band;
        int tap;
        const char* caption;
    } cases[] = { { 1, 2, "ExtSC" }, { 0, 0, "Input" }, { 1, 2, "ExtSC" }, { 2, 0, "Input" } };
    for (const auto& c : cases)
    {
        e->selectBand (c.band);
        EXPECT_EQ (qxprobe::spectTap (p), c.tap) << c.band;
        EXPECT_EQ (p.getSpectTapChoice(), c.tap);
        EXPECT_EQ (e.display().getSpectCaption(), juce::String (c.caption));
    }
    EXPECT_EQ (p.getSpectSource(), 3) << "the preference stays";
}

TEST_F (QxEditorDisplayTest, PreferenceRowsWriteTheGainRangeAndTheLearnBias)
{
    OpenEditor e (p);
    juce::OwnedArray<juce::Value> values;
    juce::Array<juce::PropertyComponent*> rows;
    e->addPreferenceRows (values, rows, false);
    ASSERT_EQ (rows.size(), 2);
    EXPECT_EQ (rows[0]->getName(), "Gain display range");
    EXPECT_EQ (rows[1]->getName(), "Learn bias, dB");
    values[0]->setValue (24);
    values[1]->setValue (-4.5);
    e->applyPreferenceRows (values);
    // juce::Array does not delete the pointers it holds, so the test frees the rows itself. The
    // values belong to the OwnedArray and go with it at the end of the test.
    for (auto* r : rows)
        delete r;
    EXPECT_EQ (p.getGainRange(), 24);
    EXPECT_FLOAT_EQ (p.getLearnBias(), -4.5f);
    e->applyPreferences();
    EXPECT_EQ (e.display().getBandView().getGainScale().getMax(), 24.0f);
}

TEST_F (QxEditorDisplayTest, DraggingTheSideChainBandMovesFrequencyAndWidthInOneGestureAndTheDrawnKeyFilter)
{
    setPlain (p, QxParams::scEqType, 3.0f); // band-pass
    setPlain (p, QxParams::scEqFreq, 1000.0f);
    setPlain (p, QxParams::scEqWidth, 1.0f);
    OpenEditor e (p);
    e->setPanel (true);
    auto& view = e.display().getScEqView();
    view.updateCurves();
    const auto& point = view.getBandPoints()[0];
    ASSERT_TRUE (point.inUse);
    // The point nearest 1 kHz of 1000 from 20 Hz to 20 kHz.
    const auto k = (size_t) std::lround (1000.0 * std::log (50.0) / std::log (1000.0));
    // Computes the curve anew from the processor on each call, so the same lambda gives the level
    // before and after the drag.
    auto at1k = [&] { return qxprobe::scEqCurveDb (p, 20.0f, 20000.0f, 1000)[k]; };
    const float atCentre = at1k();
    EXPECT_NEAR (atCentre, 0.0f, 0.01f) << "a band-pass is unity at its centre";

    HostLog log (p);
    const int undo = e.undoDepth();
    // Band points are measured from the plot's corner, while the drag takes positions in the view,
    // so the plot's origin is added.
    const juce::Point<int> handle (view.getPlotRect().getX() + point.x, view.getPlotRect().getY() + point.y);
    drag (view, handle, handle + juce::Point<int> (80, 0));
    EXPECT_GT (p.getParamValue (QxParams::scEqFreq), 1500.0f);
    EXPECT_EQ (log.of (QxParams::scEqFreq), "bve");
    // Only the ends of the width's gesture are checked, because a purely horizontal drag need not
    // change its value. The single undo step below shows that both parameters are undone together.
    EXPECT_EQ (log.of (QxParams::scEqWidth).front(), 'b');
    EXPECT_EQ (log.of (QxParams::scEqWidth).back(), 'e');
    EXPECT_EQ (e.undoDepth(), undo + 1);
    EXPECT_LT (at1k(), atCentre - 3.0f) << "the key filter moved away from 1 kHz";

    // What the view draws is the container's own curve.
    view.updateCurves();
    const auto& grid = view.getGrid();
    const auto drawn = qxprobe::scEqCurveDb (p, grid.fLow, grid.fHigh, grid.count);
    // The reference is computed at the view's own frequencies, so the indices match. The view's
    // curve stops at -144 dB, so the reference gets the same floor before the two are compared.
    for (int i = 0; i < grid.count; i += 37)
        EXPECT_NEAR (view.getBandCurveDb (0)[i], std::max (drawn[(size_t) i], -144.0f), 0.01f) << i;
}
