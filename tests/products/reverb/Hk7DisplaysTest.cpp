// Halvesk 7's displays against the processing they show: the damping curves against the
// measured response of the filters the graph runs, their band handles as host gestures, the
// time response against the delays, taps and envelope times of the graph (tempo-synced at a
// host tempo), the decay relief's strips and its response against the parameters, and the
// character pad.

#include "DelayLine.h"
#include "EqObjInterp.h"
#include "Hk7EditorTestSupport.h"
#include "HkFx.h"
#include "HkLateClassFx.h"
#include "HkLateFx.h"
#include "KvHKC.h"
#include "MultiChannelDelay.h"

#include <complex>

using namespace hk7test;
using namespace HkParams;

namespace
{
// Common setup: a processor prepared at the given rate with its editor open. Each test builds its
// own, and some build one per case, so no parameter value, zoom range or undo step carries over
// from another fixture.
struct Fixture
{
    explicit Fixture (double rate = 48000.0, bool detailed = false)
    {
        p = makeProcessor (rate);
        // The view is chosen before the editor is created, so the editor opens already laid out
        // for it: the detailed view gives 143 plot columns where the plain one gives 227.
        p->setDetailedView (detailed);
        editor = std::make_unique<OpenEditor> (*p);
    }
    Hk7EditComp& comp() { return editor->comp(); }
    // Relies on the processor's effect being a KvHKC, since the cast result is dereferenced
    // directly.
    KvHKC& container() { return *dynamic_cast<KvHKC*> (p->getEffect()); }
    // Looked up afresh at each call. Preparing the processor again builds a new graph, so a
    // reference kept from before that would no longer be the running one.
    HkFx& graph() { return *container().getGraph(); }
    /** Pending values applied and every glide run to its end. */
    void settle() { processBlocks (*p, 40, 0.0f); }

    // Declaration order matters. Members are destroyed in reverse, so the editor goes before the
    // processor it was built on, and the JUCE initialiser, which must outlive both, goes last.
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<Hk7Processor> p;
    std::unique_ptr<OpenEditor> editor;
};

/** |DFT| at f of an impulse response. */
double magnitudeAt (const std::vector<double>& h, double f, double rate)
{
    // A direct sum rather than an FFT, so f can be any frequency and need not fall on a bin. It
    // costs one pass over h per frequency, and h must have died away by its last sample, or the
    // cut-off tail shows up as an error in the result.
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < h.size(); ++i)
        sum += h[i] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f * (double) i / rate);
    return std::abs (sum);
}

/** The impulse response of one of the graph's early shelves, run through a section of the
    same kind set to the design and type the graph settled on. */
std::vector<double> shelfImpulse (const EqObjInterp& running, int n)
{
    // A separate section is used so that the impulse never passes through the filter the graph is
    // running, whose state would otherwise mix into the result. Only the settled design and type
    // are taken over, so the caller must let the graph settle first.
    EqObjInterp section {};
    section.init (1, running.settledType());
    section.setTarget (running.settledDesign(), running.settledType(), false);
    std::vector<float> x ((size_t) n, 0.0f), y ((size_t) n, 0.0f);
    // A unit impulse at sample 0, so y is the impulse response itself and needs no scaling.
    x[0] = 1.0f;
    const float* in[1] { x.data() };
    float* out[1] { y.data() };
    section.process (in, out, (uint64_t) n);
    section.freeStates();
    return { y.begin(), y.end() };
}

/** The impulse response of a double-precision biquad. */
std::vector<double> biquadImpulse (const BiquadCoeffs& c, int n)
{
    std::vector<double> y ((size_t) n);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (int i = 0; i < n; ++i)
    {
        const double x = i == 0 ? 1.0 : 0.0;
        const double v = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        // The older value is moved on before the newer one overwrites it. Swapping either pair of
        // lines would make both delays hold the same sample.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = v;
        y[(size_t) i] = v;
    }
    return y;
}

/** The column of a plot nearest a frequency. */
int columnOf (const HkEqResp& r, float f)
{
    // Distance is measured as the ratio of the frequencies, through the logarithm, so being an
    // octave below counts the same as an octave above. The strict comparison keeps the lower
    // column on a tie.
    int best = 0;
    for (int i = 0; i < r.getColumnCount(); ++i)
        if (std::abs (std::log (r.columnFrequency (i) / f)) < std::abs (std::log (r.columnFrequency (best) / f)))
            best = i;
    return best;
}
} // namespace

//==============================================================================
TEST (HkDampingDisplays, EarlyCurveIsTheMeasuredGainOfTheShelvesTheGraphRuns)
{
    // The fields stand in the order of the parameters from edLoFreq on, because the loop below
    // addresses them as edLoFreq + k. The order here and in the parameter list must stay the same.
    struct Setting
    {
        float loFreq, loGain, midGain, hiFreq, hiGain;
    };
    // Three shapes: both shelves and the middle cut, a low band left at 0 dB, and shelves only 100
    // Hz apart (600 and 700 Hz), where the two transitions overlap and neither reaches its end
    // before the other starts.
    for (const Setting& s :
         { Setting { 200.0f, -12.0f, -3.0f, 4000.0f, -18.0f }, Setting { 80.0f, 0.0f, -6.0f, 12000.0f, -24.0f },
           Setting { 600.0f, -24.0f, 0.0f, 700.0f, -9.0f } })
    {
        Fixture f;
        const float values[5] { s.loFreq, s.loGain, s.midGain, s.hiFreq, s.hiGain };
        for (int k = 0; k < 5; ++k)
            setPlain (*f.p, edLoFreq + k, values[k]);
        // The shelves must have reached their final design before the measurement, because
        // shelfImpulse copies the settled design while the curve is drawn for the parameters.
        f.settle();
        auto& resp = f.comp().getEarlyDamping().getResp();
        // Nothing has been painted at this point, so the curve is fetched by hand.
        resp.fetchCurve();
        ASSERT_EQ (resp.getColumnCount(), 227);
        // 16384 samples are 341 ms at 48 kHz, long enough for the response of even the 80 Hz shelf
        // to die away.
        const auto low = shelfImpulse (f.graph().getEarlyShelf (0), 16384);
        const auto high = shelfImpulse (f.graph().getEarlyShelf (1), 16384);
        for (float freq : { 25.0f, 150.0f, 1000.0f, 5000.0f, 18000.0f })
        {
            // The probe frequency is only a wish. The measurement is made at the exact frequency
            // of the nearest column, so the spacing of the columns adds no error to a comparison
            // with a 0.02 dB tolerance.
            const int column = columnOf (resp, freq);
            const double fc = resp.columnFrequency (column);
            // The shelves run one after the other, so their magnitudes multiply. Only these two
            // sections are measured, so the mid gain has to be contained in their product for the
            // drawn value to match.
            const double measuredDb =
                20.0 * std::log10 (magnitudeAt (low, fc, 48000.0) * magnitudeAt (high, fc, 48000.0));
            EXPECT_NEAR (resp.getValue (column), measuredDb, 0.02) << s.loFreq << " at " << fc;
            // Drawn where that level lies on the -24..0 dB axis.
            const auto plot = resp.getPlotRect();
            // Checks the drawn height apart from the value. A level of -6 dB, for example, lies
            // 6/24 of the plot height below its top, which is 27 of 108 pixels. The tolerance is a
            // twentieth of a pixel.
            EXPECT_NEAR (resp.valueToY (resp.getValue (column)),
                         plot.getY() + plot.getHeight() * (float) (-measuredDb / 24.0), 0.05)
                << fc;
        }
    }
}

TEST (HkDampingDisplays, LateCurveIsTheDecayFactorOfTheLoopFiltersTheGraphRuns)
{
    // As in the early test, the field order follows the parameters, here from ldLoFreq on.
    struct Setting
    {
        float loFreq, loScale, midScale, hiFreq, hiScale;
    };
    // Both late algorithms are run, since each supplies its own damping coefficients, delay scale
    // and loop gain. One setting lengthens the lows and the other shortens them.
    for (int alg : { 0, 1 })
        for (const Setting& s :
             { Setting { 100.0f, 2.0f, 1.0f, 6000.0f, 0.5f }, Setting { 40.0f, 0.5f, 1.5f, 2500.0f, 0.35f } })
        {
            Fixture f;
            setPlain (*f.p, lateAlg, (float) alg);
            // Every band's time within what the loop can give (its gain stays inside its limits).
            setPlain (*f.p, lateDecay, 4.0f);
            setPlain (*f.p, lateSize, 1.0f);
            const float values[5] { s.loFreq, s.loScale, s.midScale, s.hiFreq, s.hiScale };
            for (int k = 0; k < 5; ++k)
                setPlain (*f.p, ldLoFreq + k, values[k]);
            // Two runs, 80 blocks in all. The coefficients below come from whichever algorithm is
            // current, so the switch made by lateAlg has to be complete before it is read.
            f.settle();
            f.settle();
            HkLateClassFx* running = f.graph().getLateFx()->getCurrentAlgorithm();
            ASSERT_NE (running, nullptr);
            const auto low = biquadImpulse (running->getDampingCoeffs (0), 16384);
            const auto high = biquadImpulse (running->getDampingCoeffs (1), 16384);
            // The 1.0 here and the 4.0 in the next line repeat the lateSize and lateDecay set
            // above. If one is changed without the other, the reference describes a different loop
            // from the one the curve is drawn for.
            const float scale = running->getDelayScale (1.0f);
            const float loop = running->getLoopGain (4.0f, scale);

            auto& resp = f.comp().getLateDamping().getResp();
            resp.fetchCurve();
            // Where the shelves have settled, the drawn factor is the loop's own: the decay
            // time the graph gives that frequency over Late Decay.
            for (float freq : { 21.0f, std::sqrt (s.loFreq * s.hiFreq), 19500.0f })
            {
                const int column = columnOf (resp, freq);
                const double fc = resp.columnFrequency (column);
                // The gain of one pass through the loop is the plain loop gain times both shelves
                // at this frequency.
                const double gain = loop * magnitudeAt (low, fc, 48000.0) * magnitudeAt (high, fc, 48000.0);
                // Turns that gain back into a decay time and divides by the 4 s of Late Decay,
                // which gives the unit the curve is drawn in. A band that decays in 8 s has the
                // factor 2.
                const double factor = running->getDecayForGain ((float) gain, scale) / 4.0;
                // Compared as a ratio, so the 5 % tolerance is equally strict for a factor of 0.35
                // and a factor of 2.
                EXPECT_NEAR (resp.getValue (column) / factor, 1.0, 0.05) << alg << " " << s.loFreq << " at " << fc;
            }
        }
}

TEST (HkDampingDisplays, FlatSettingsDrawFlatLinesAndTheCurveStopsAtNyquist)
{
    {
        Fixture f;
        // Equal gains in all three bands leave no step between them, so the shelf frequencies do
        // not matter and the whole curve must lie at -6 dB.
        for (int k : { edLoGain, edMidGain, edHiGain })
            setPlain (*f.p, k, -6.0f);
        for (int k : { ldLoScale, ldMidScale, ldHiScale })
            setPlain (*f.p, k, 1.0f);
        f.settle();
        auto& early = f.comp().getEarlyDamping().getResp();
        auto& late = f.comp().getLateDamping().getResp();
        early.fetchCurve();
        late.fetchCurve();
        const auto ep = early.getPlotRect(), lp = late.getPlotRect();
        EXPECT_EQ (ep, juce::Rectangle<int> (24, 24, 227, 108));
        // Every ninth column is enough for a flat line: 26 of the 227, from column 0 to column
        // 225.
        for (int i = 0; i < early.getColumnCount(); i += 9)
        {
            EXPECT_NEAR (early.getValue (i), -6.0f, 0.01f) << i;
            EXPECT_NEAR (early.valueToY (early.getValue (i)), ep.getY() + ep.getHeight() / 4.0f, 0.05f) << i;
            EXPECT_NEAR (late.getValue (i), 1.0f, 1e-4f) << i;
            // The neutral factor 1 lies halfway up the plot, which leaves room above it for longer
            // decays and below it for shorter ones. On the early plot -6 dB is a quarter of the
            // way down.
            EXPECT_NEAR (late.valueToY (late.getValue (i)), lp.getY() + lp.getHeight() / 2.0f, 0.05f) << i;
        }
        EXPECT_EQ (early.visibleColumns(), 227);
    }
    {
        // At 32 kHz the Nyquist frequency is 16 kHz, 800 times the 20 Hz at the left edge, while
        // the full axis to 20 kHz spans a ratio of 1000. That gives 227 x 6.685 / 6.908 = 219.7
        // columns, rounded to 220.
        Fixture f (32000.0);
        auto& early = f.comp().getEarlyDamping().getResp();
        early.fetchCurve();
        EXPECT_EQ (early.getSampleRate(), 32000.0f);
        EXPECT_EQ (early.visibleColumns(), 220); // round (227 x ln 800 / ln 1000)
    }
    {
        // The detailed view's smaller panels.
        Fixture f (48000.0, true);
        EXPECT_EQ (f.comp().getEarlyDamping().getResp().getPlotRect(), juce::Rectangle<int> (24, 24, 143, 104));
        EXPECT_EQ (f.comp().getLateDamping().getResp().getColumnCount(), 143);
    }
}

TEST (HkDampingDisplays, AHostPreparingAnotherRateRebuildsTheCurvesAtIt)
{
    Fixture f;
    // These references stay valid through the loop below: preparing again replaces the graph, not
    // the editor's components.
    auto& early = f.comp().getEarlyDamping().getResp();
    auto& relief = f.comp().getDecayRelief();
    early.fetchCurve();
    relief.updateResponse();
    const float before = early.getValue (140); // 1.4 kHz, between the shelves
    // The host re-prepares while the window stays open: the graph is built anew under the
    // container lock, and the next paint builds its points for the new rate.
    for (double rate : { 96000.0, 44100.0, 192000.0 })
    {
        // Follows the order a JUCE host uses. This call sets the rate and block size the processor
        // reports, and prepareToPlay then builds for them.
        f.p->setRateAndBufferSizeDetails (rate, 512);
        f.p->prepareToPlay (rate, 512);
        processBlocks (*f.p, 8, 0.1f, 120.0, 512);
        // Taking a snapshot forces a paint without a visible window. No fetchCurve is called in
        // this loop, so the new rate can only have reached the curve through the paint.
        early.createComponentSnapshot (early.getLocalBounds());
        EXPECT_EQ (early.getSampleRate(), (float) rate);
        // The lowest rate here, 44.1 kHz, still has its Nyquist frequency at 22.05 kHz, above the
        // end of the axis, so no column is hidden.
        EXPECT_EQ (early.visibleColumns(), early.getColumnCount());
        EXPECT_NEAR (early.getValue (140), before, 0.05f) << rate; // the same filters at any rate
        relief.createComponentSnapshot (relief.getLocalBounds());
        // Each rate must give usable numbers at every point, because a NaN, an infinity or a decay
        // time of zero would go straight into the relief's geometry.
        for (int i = 0; i < EdrComp::numPoints; ++i)
            EXPECT_TRUE (std::isfinite (relief.getLevels()[i]) && relief.getDecays()[i] > 0.0f) << rate << " " << i;
    }
}

TEST (HkDampingDisplays, DraggingAHandleIsOneGestureOnItsParameters)
{
    Fixture f;
    struct Drag
    {
        bool early;
        int handle;
        juce::Point<int> by;
        std::vector<int> params;
    };
    // The drags run in this order on one fixture, and the checks after the loop read the values
    // they leave behind. Several go far past the plot, such as 400 pixels on one 227 wide, to
    // reach the limits. The mid handle is also pulled sideways, which must change nothing but its
    // level.
    const Drag drags[] = {
        { true, HkEqResp::low, { 400, 20 }, { edLoFreq, edLoGain } },
        { true, HkEqResp::mid, { 60, 30 }, { edMidGain } },
        { true, HkEqResp::high, { -30, -200 }, { edHiFreq, edHiGain } },
        { false, HkEqResp::high, { -400, 400 }, { ldHiFreq, ldHiScale } },
        { false, HkEqResp::low, { -20, -15 }, { ldLoFreq, ldLoScale } },
    };
    for (const Drag& d : drags)
    {
        auto& resp = d.early ? f.comp().getEarlyDamping().getResp() : f.comp().getLateDamping().getResp();
        // Handle positions are refreshed by hand because nothing paints between drags, and an
        // earlier drag has already moved its parameters.
        resp.updateHandleCentres();
        // A new log for each drag, made before the pointer moves, so it holds the changes of this
        // drag alone.
        HostLog log (*f.p);
        const int undo = undoDepth (*f.editor->editor);
        const auto from = resp.getHandleCentre (d.handle);
        dragOn (resp, from, from + d.by);
        EXPECT_EQ (log.touched(), d.params) << d.early << " " << d.handle;
        for (int index : d.params)
            EXPECT_EQ (log.of (index), "bve") << index;
        // One step is added even where a drag changes both frequency and level, so a single undo
        // takes both back.
        EXPECT_EQ (undoDepth (*f.editor->editor), undo + 1);
        EXPECT_FALSE (f.p->isGestureOpen());
    }
    // Far to the right the low handle stops at 640 Hz, the mid handle's column; far down and
    // left the late high handle stops at 640 Hz and x1/4.
    EXPECT_FLOAT_EQ (f.p->getParamValue (edLoFreq), 640.0f);
    EXPECT_FLOAT_EQ (f.p->getParamValue (ldHiFreq), 640.0f);
    EXPECT_NEAR (f.p->getParamValue (ldHiScale), 0.25f, 1e-5f);
    auto& early = f.comp().getEarlyDamping().getResp();
    early.updateHandleCentres();
    // 640 Hz is the column of the mid handle, so a low handle stopped at its upper limit stands
    // exactly above or below it. The overlap check further down depends on this.
    EXPECT_EQ (early.getHandleCentre (HkEqResp::low).x, early.getHandleCentre (HkEqResp::mid).x);
    // The mid handle dragged sideways and down: its level followed the pointer, 30 pixels of
    // the 108-pixel plot over a 24 dB axis.
    EXPECT_NEAR (f.p->getParamValue (edMidGain), -2.28571f - 30.0f * 24.0f / 108.0f, 0.3f);

    // Overlapping handles: a press takes the first of low, mid, high.
    setPlain (*f.p, edLoGain, f.p->getParamValue (edMidGain));
    // The low handle already shares the mid handle's column, so giving it the same level as well
    // puts both on one point.
    early.updateHandleCentres();
    ASSERT_EQ (early.getHandleCentre (HkEqResp::low), early.getHandleCentre (HkEqResp::mid));
    EXPECT_EQ (early.handleAt (early.getHandleCentre (HkEqResp::mid)), HkEqResp::low);
}

TEST (HkDampingDisplays, HoverRepaintsOnlyOnAChangeAndTellsWhatADragDoes)
{
    Fixture f;
    auto& early = f.comp().getEarlyDamping().getResp();
    auto& late = f.comp().getLateDamping().getResp();
    for (auto* r : { &early, &late })
        r->updateHandleCentres();
    // Calls the mouse handler directly with a made-up event, so the test needs neither a real
    // pointer nor a running message loop.
    auto moveTo = [] (HkEqResp& r, juce::Point<int> p) { r.mouseMove (mouseAt (r, p.toFloat(), p.toFloat(), {})); };

    // The counts are relative to this value. Entering the low handle adds one, moving within it
    // none, going over to the high handle one more, and leaving for an empty spot a third.
    const int before = early.getRepaintRequests();
    const auto low = early.getHandleCentre (HkEqResp::low);
    moveTo (early, low);
    EXPECT_EQ (early.getRepaintRequests(), before + 1);
    moveTo (early, low + juce::Point<int> (3, -2)); // the same handle
    EXPECT_EQ (early.getRepaintRequests(), before + 1);
    EXPECT_EQ (early.getHoverHandle(), HkEqResp::low);
    EXPECT_EQ (early.getInfoText(),
               "Drag up-down to adjust low frequency early damping. Drag left-right to adjust frequency.");
    // Going straight from one handle to another is a single change and costs one repaint, not one
    // for leaving and one for entering.
    moveTo (early, early.getHandleCentre (HkEqResp::high));
    EXPECT_EQ (early.getRepaintRequests(), before + 2);
    moveTo (early, { 2, 2 });
    EXPECT_EQ (early.getRepaintRequests(), before + 3);
    EXPECT_EQ (early.getInfoText(), "Click on band control to adjust reverb early damping.");
    moveTo (late, late.getHandleCentre (HkEqResp::mid));
    EXPECT_EQ (late.getInfoText(), "Drag up-down to adjust mid frequency late damping.");
    moveTo (late, late.getHandleCentre (HkEqResp::high));
    EXPECT_EQ (late.getInfoText(),
               "Drag up-down to adjust high frequency late damping. Drag left-right to adjust frequency.");
    // A press off every handle starts nothing.
    clickOn (late, { 2, 2 });
    EXPECT_FALSE (f.p->isGestureOpen());
    EXPECT_FALSE (late.isDragging());
}

//==============================================================================
TEST (HkTimeResponse, LevelsAndPlacesFollowTheMixesDecayAndEnvelope)
{
    Fixture f;
    auto& resp = f.comp().getTimeResponse().getResp();
    // The checks express places as fractions of W, the 250 ms the display spans at first, and of
    // H.
    const float W = (float) resp.getWidth(), H = (float) resp.getHeight();
    ASSERT_EQ (resp.getWidth(), 675);
    ASSERT_EQ (resp.getHeight(), 79);
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, float>> plain;
        std::function<void (const Hk7TimeGeometry&)> check;
    };
    // The cases build on one another: the fixture is shared and nothing is reset between them.
    // "late mix 1", for instance, still has the wet mix of 0.5 from the case before it, and the
    // envelope case keeps the mixes, delay and decay of the rise case. Adding or moving a case can
    // change the ones after it.
    const Case cases[] = {
        { "all wet: no dry spike",
          { { wetMix, 1.0f } },
          [&] (const Hk7TimeGeometry& g)
          {
              // A gain of zero has no finite level in dB, so it is held at a floor of -96 dB.
              EXPECT_FLOAT_EQ (g.dryDb, -96.0f);
              EXPECT_FALSE (g.dryVisible);
              EXPECT_FALSE (g.spikes.empty());
          } },
        { "all dry: only the dry spike, to the top",
          { { wetMix, 0.0f } },
          [&] (const Hk7TimeGeometry& g)
          {
              EXPECT_TRUE (g.dryVisible);
              EXPECT_FLOAT_EQ (g.dryTop.y, 0.0f);
              EXPECT_FLOAT_EQ (g.dryTop.x, 0.75f);
              EXPECT_TRUE (g.spikes.empty());
              // An absent late region is not an empty path. It lies at or below the bottom edge,
              // where none of it shows.
              EXPECT_GE (g.region.getBounds().getY(), H);
          } },
        { "late mix 0: early spikes at the wet level, no late region",
          { { wetMix, 0.5f }, { lateMix, 0.0f } },
          [&] (const Hk7TimeGeometry& g)
          {
              // With no late share the early reflections get the whole wet level: 0.5 is -6.02 dB.
              EXPECT_NEAR (g.earlyDb, 20.0f * std::log10 (0.5f), 1e-4f);
              EXPECT_GE (g.region.getBounds().getY(), H);
              EXPECT_FALSE (g.spikes.empty());
          } },
        { "late mix 1: no early spikes",
          { { lateMix, 1.0f } },
          [&] (const Hk7TimeGeometry& g)
          {
              EXPECT_TRUE (g.spikes.empty());
              EXPECT_LT (g.region.getBounds().getY(), H);
          } },
        { "a rise of 20 ms, then a fall over the decay time",
          { { lateMix, 0.5f }, { wetMix, 1.0f }, { wetDelay, 40.0f }, { lateDecay, 0.5f } },
          [&] (const Hk7TimeGeometry& g)
          {
              // Worked out for the width of 675: the 40 ms delay lies at 108 pixels, the 20 ms
              // rise takes 54, and the decay of 0.5 s takes 1350. The region therefore ends at
              // 1458, well beyond the right edge, because the geometry is not cut to the
              // component.
              EXPECT_FLOAT_EQ (g.xw, W * 0.04f / 0.25f);
              EXPECT_FLOAT_EQ (g.rise, W * 0.02f / 0.25f);
              EXPECT_FLOAT_EQ (g.xd, W * 0.5f / 0.25f);
              EXPECT_NEAR (g.region.getBounds().getRight(), g.xw + g.xd, 1e-3f);
              // The height covers 60 dB, so a late level of -6 dB would put the peak 7.9 pixels
              // below the top.
              EXPECT_NEAR (g.region.getBounds().getY(), -H * g.lateDb / 60.0f, 1e-3f);
              EXPECT_FLOAT_EQ (g.envA + g.envH + g.envR, 0.0f);
          } },
        { "the envelope's attack, hold and release",
          { { envEnable, 1.0f }, { envSync, 0.0f }, { envAttack, 10.0f }, { envHold, 50.0f }, { envRelease, 100.0f } },
          [&] (const Hk7TimeGeometry& g)
          {
              EXPECT_TRUE (g.envelopeOn);
              // With envSync at 0 the times are the free values in milliseconds. 10, 50 and 100 ms
              // become 27, 135 and 270 pixels.
              EXPECT_NEAR (g.envA, W * 0.01f / 0.25f, 1e-3f);
              EXPECT_NEAR (g.envH, W * 0.05f / 0.25f, 1e-3f);
              EXPECT_NEAR (g.envR, W * 0.1f / 0.25f, 1e-3f);
              EXPECT_NEAR (g.region.getBounds().getY(), 1.0f, 1e-4f);
          } },
    };
    Hk7TimeGeometry g;
    for (const Case& k : cases)
    {
        for (const auto& [index, value] : k.plain)
            setPlain (*f.p, index, value);
        // No audio is processed in this loop, so the geometry has to come from the parameters as
        // they stand and not from values the graph has taken up.
        resp.computeGeometry (g);
        SCOPED_TRACE (k.what);
        k.check (g);
    }
}

TEST (HkTimeResponse, PlacesDelaysTapsAndEnvelopeWhereTheGraphHasThemAtTheHostTempo)
{
    struct Case
    {
        double bpm;
        float sync, scale, freeMs;
        float expectedMs;
    };
    // Sync 0 uses the free 30 ms. An eighth note at 150 BPM is 400 / 2 = 200 ms. A sixteenth at 90
    // BPM is 166.7 ms, doubled by the scale to 333.3. A quarter at 60 BPM would be 1000 ms, but
    // the wet delay stops at 500.
    for (const Case& k :
         { Case { 120.0, 0.0f, 1.0f, 30.0f, 30.0f }, Case { 150.0, 4.0f, 1.0f, 0.0f, 200.0f },
           Case { 90.0, 5.0f, 2.0f, 0.0f, 1000.0f / 1.5f * 0.5f }, Case { 60.0, 3.0f, 1.0f, 0.0f, 500.0f } })
    {
        Fixture f;
        // Sets the display range that tmax below repeats as 1.25 s. The range has to hold the
        // longest wet delay, 500 ms, plus the first reflection after it.
        f.comp().getTimeResponse().setMaxTime (1250);
        for (const auto& [index, value] : std::vector<std::pair<int, float>> { { wetMix, 1.0f },
                                                                               { lateMix, 0.0f },
                                                                               { diffusion, 0.0f },
                                                                               { reflType, 4.0f },
                                                                               { wetDelay, k.freeMs },
                                                                               { wetDelaySync, k.sync },
                                                                               { wetDelayScale, k.scale },
                                                                               { dryDelay, 0.0f },
                                                                               { envEnable, 1.0f },
                                                                               { envSync, k.sync },
                                                                               { envAttack, 20.0f },
                                                                               { envHold, 40.0f },
                                                                               { envRelease, 80.0f },
                                                                               { envAttScale, 0.5f },
                                                                               { envHoldScale, 1.0f },
                                                                               { envRelScale, 2.0f } })
            setPlain (*f.p, index, value);
        // These blocks carry the host tempo into the processor and also let the graph take up the
        // parameters, so the delay and envelope times read from it below are current.
        processBlocks (*f.p, 10, 0.0f, k.bpm);
        auto& resp = f.comp().getTimeResponse().getResp();
        // Called by hand, because the display takes over a new host tempo only when it checks for
        // one.
        resp.checkTempo();
        EXPECT_EQ (resp.getTempo(), k.bpm);

        // The wet delay the graph's line holds.
        const double graphMs = (double) f.graph().getWetDelay()->lines[0]->delay * 1000.0 / 48000.0;
        Hk7TimeGeometry g;
        resp.computeGeometry (g);
        // Compared with the calculated time to 0.01 ms. The graph's delay line gets one sample of
        // tolerance, about 0.021 ms, since its delay is read in samples.
        EXPECT_NEAR (g.wetDelaySec * 1000.0, std::min (500.0f, k.expectedMs), 0.01) << k.bpm;
        EXPECT_NEAR (g.wetDelaySec * 1000.0, graphMs, 1000.0 / 48000.0) << k.bpm;

        // The envelope times the graph's envelope runs with.
        const auto& env = f.graph().getEnvelope();
        const float tmax = 1.25f, W = (float) resp.getWidth();
        // Undoes the drawing scale: pixels times the range over the width give seconds, and times
        // 1000 milliseconds.
        EXPECT_NEAR (g.envA * tmax / W * 1000.0f, env.attackMs, 0.05f);
        EXPECT_NEAR (g.envH * tmax / W * 1000.0f, env.holdMs, 0.05f);
        // The graph keeps the release as a time constant, while the display shows the time of a 60
        // dB fall. One time constant is 20 / ln 10 = 8.686 dB, so 60 dB takes 6.908 of them, and a
        // release of 80 ms goes with a constant of about 11.6 ms.
        EXPECT_NEAR (g.envR * tmax / W * 1000.0f, env.releaseTauMs * 60.0f / (20.0f / std::log (10.0f)), 0.05f);

        // The first early spike where the first reflection leaves the reverb: an impulse
        // through the whole graph (wet only, early only).
        float first = 1e9f;
        // Searches for the smallest x, so nothing depends on the order in which the spikes were
        // added.
        for (const auto& s : g.spikes)
            first = std::min (first, s.x * tmax / W);
        // The envelope has been checked by now and would spoil the measurement: its attack would
        // hold the first reflection down and move the moment the output crosses the threshold.
        setPlain (*f.p, envEnable, 0.0f);
        processBlocks (*f.p, 4, 0.0f, k.bpm);
        // Comes after the four blocks that take up the envelope switch, so the impulse is the
        // first input after the reset.
        f.p->reset();
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        int onset = -1;
        // At most 200 blocks of 256 samples, about 1.07 s, which covers the longest delay with
        // room for the first tap. The search ends at the first sample above 0.001 in either
        // channel, since the earliest tap may be on either side.
        for (int b = 0; b < 200 && onset < 0; ++b)
        {
            buffer.clear();
            if (b == 0)
                buffer.setSample (0, 0, 1.0f), buffer.setSample (1, 0, 1.0f);
            f.p->processBlock (buffer, midi);
            for (int i = 0; i < 256 && onset < 0; ++i)
                if (std::abs (buffer.getSample (0, i)) > 1e-3f || std::abs (buffer.getSample (1, i)) > 1e-3f)
                    onset = b * 256 + i;
        }
        // An onset of -1 means the output never crossed the threshold. Stopping here keeps that
        // from being compared as a time.
        ASSERT_GE (onset, 0);
        // The tolerance of 1.5 ms is 72 samples at 48 kHz.
        EXPECT_NEAR (first, (double) onset / 48000.0, 0.0015) << k.bpm;
    }
}

TEST (HkTimeResponse, ZoomStepsThroughItsRangesAndTheTempoRepaintsOnlyOnAChange)
{
    Fixture f;
    auto& panel = f.comp().getTimeResponse();
    EXPECT_EQ (panel.getMaxTimeMs(), 250);
    // Zooming in at the shortest range must leave it where it is.
    panel.zoom (true);
    EXPECT_EQ (panel.getMaxTimeMs(), 250);
    // The last step appears twice because zooming out at the longest range must change nothing
    // either. Each step is also stored in the processor.
    for (int ms : { 500, 1250, 2500, 5000, 5000 })
    {
        panel.zoom (false);
        EXPECT_EQ (panel.getMaxTimeMs(), ms);
        EXPECT_EQ (f.p->getMaxTimeMsec(), ms);
        EXPECT_FLOAT_EQ (panel.getHorizontalScale().max, ms / 1000.0f);
    }
    EXPECT_EQ (panel.getGrid().getFirstAxis().getLabelText (1), "1.0");
    // The button takes the same path as zoom (true): from 5000 back to 2500 ms, which is index 3
    // of 250, 500, 1250, 2500 and 5000.
    clickOn (panel.getZoomIn(), { 8, 8 });
    EXPECT_EQ (panel.getMaxTimeMs(), 2500);
    EXPECT_EQ (panel.getZoomIndex(), 3);
    // A range off the steps keeps its own span, reads the 250 ms row and snaps at the next step.
    f.p->setMaxTimeMsec (300);
    // The range was written to the processor directly, so the editor has to be told by the
    // setting's name before the panel follows.
    f.editor->editor->sendSettingChanged ("MaxTimeMsec");
    EXPECT_EQ (panel.getZoomIndex(), 0);
    EXPECT_FLOAT_EQ (panel.getHorizontalScale().max, 0.3f);
    EXPECT_EQ (panel.getGrid().getFirstAxis().getLabelText (0), "0 ms");
    // From 300 ms, zooming out goes to the next step above the actual range, which is 500.
    panel.zoom (false);
    EXPECT_EQ (panel.getMaxTimeMs(), 500);

    auto& resp = panel.getResp();
    EXPECT_EQ (resp.getTempo(), 120.0);
    // Blocks at an unchanged tempo must not add to this count. The change to 97.5 BPM adds exactly
    // one, and a second check at the same tempo adds none.
    int requests = resp.getRepaintRequests();
    processBlocks (*f.p, 2, 0.0f, 120.0);
    resp.checkTempo();
    EXPECT_EQ (resp.getRepaintRequests(), requests);
    processBlocks (*f.p, 2, 0.0f, 97.5);
    resp.checkTempo();
    EXPECT_EQ (resp.getTempo(), 97.5);
    EXPECT_EQ (resp.getRepaintRequests(), requests + 1);
    resp.checkTempo();
    EXPECT_EQ (resp.getRepaintRequests(), requests + 1);
}

//==============================================================================
TEST (HkDecayRelief, StripsFollowTheLevelAndDecayOfEachFrequency)
{
    // One strip lies between each pair of neighbouring frequencies, so 19 points give at most 18
    // strips.
    constexpr int n = EdrComp::numPoints;
    auto same = [] (float v) { return std::vector<float> (n, v); };
    EdrStrip strips[n - 1];
    // The expected values show the units of the relief. Frequency runs from 0 to 3 over the 18
    // strips, so one strip is 1/6 wide. Time is twice the seconds, ending at 5 for 2.5 s. Level is
    // one unit per 10 dB above a floor at -30 dB, so 0 dB is 3.
    const float p1 = 3.0f / 18.0f;

    // Flat 0 dB, 2 s everywhere: 18 strips reaching the floor at 1 s (e = 2).
    ASSERT_EQ (EdrComp::buildStrips (same (0.0f).data(), same (2.0f).data(), strips), 18);
    for (int i = 0; i < 18; ++i)
    {
        const auto& s = strips[i];
        ASSERT_EQ (s.count, 4);
        // The corners go round the strip: the start of this frequency's line at time 0, its end,
        // the end of the next frequency's line, and that line's start. With 2 s for 60 dB, the 30
        // dB down to the floor take 1 s, which is 2 in time units.
        EXPECT_NEAR (s.v[0].l, 3.0f, 1e-5f);
        EXPECT_NEAR (s.v[1].t, 2.0f, 1e-5f);
        EXPECT_NEAR (s.v[1].l, 0.0f, 1e-5f);
        EXPECT_NEAR (s.v[2].p, (float) (i + 1) * p1, 1e-5f);
        EXPECT_NEAR (s.colourPosition, (float) i / 18.0f, 1e-5f);
    }
    // 5 s: the floor exactly at 2.5 s, not cut; 6 s: cut at 2.5 s at half a unit (-25 dB).
    EdrComp::buildStrips (same (0.0f).data(), same (5.0f).data(), strips);
    EXPECT_NEAR (strips[0].v[1].t, 5.0f, 1e-5f);
    EXPECT_NEAR (strips[0].v[1].l, 0.0f, 1e-5f);
    EdrComp::buildStrips (same (0.0f).data(), same (6.0f).data(), strips);
    // At 6 s per 60 dB the line has fallen 25 dB by 2.5 s. It is 5 dB above the floor there, half
    // a unit, and is cut at that point.
    EXPECT_NEAR (strips[0].v[1].t, 5.0f, 1e-5f);
    EXPECT_NEAR (strips[0].v[1].l, 0.5f, 1e-5f);

    // Nothing when 20 Hz is at or below the floor.
    EXPECT_EQ (EdrComp::buildStrips (same (-30.0f).data(), same (2.0f).data(), strips), 0);

    // The time-0 edge reaching the floor ends the surface with a triangle, even when later
    // frequencies rise again.
    auto levels = same (0.0f);
    // -40 dB is one unit below the floor, so the edge falls from 3 to -1 across strip 4 and meets
    // the floor three quarters of the way along, at 4/6 + 0.75/6 = 0.792. The points after it are
    // back at 0 dB but give no strips.
    levels[5] = -40.0f;
    ASSERT_EQ (EdrComp::buildStrips (levels.data(), same (2.0f).data(), strips), 5);
    EXPECT_EQ (strips[4].count, 3);
    EXPECT_NEAR (strips[4].v[2].p, 4.0f * p1 + p1 * 3.0f / 4.0f, 1e-5f);
    EXPECT_NEAR (strips[4].v[2].l, 0.0f, 1e-5f);

    // Where one line is cut and the next is not, the strip takes in the corner on the floor at 2.5 s.
    auto decays = same (4.0f);
    // In these units a line that starts at 0 dB reaches the floor at a time equal to its decay in
    // seconds. Between 6 and 4 the value 5, the end of the time axis, is met halfway, so the extra
    // corner lies at half a strip, 0.083.
    decays[0] = 6.0f; // e = 6: cut; the next e = 4
    EdrComp::buildStrips (same (0.0f).data(), decays.data(), strips);
    ASSERT_EQ (strips[0].count, 5);
    EXPECT_NEAR (strips[0].v[2].t, 5.0f, 1e-5f);
    EXPECT_NEAR (strips[0].v[2].l, 0.0f, 1e-5f);
    EXPECT_NEAR (strips[0].v[2].p, p1 * (5.0f - 6.0f) / (4.0f - 6.0f), 1e-5f);
}

TEST (HkDecayRelief, ColoursCameraAndProjection)
{
    struct Colour
    {
        float x;
        juce::uint32 argb;
    };
    // Positions outside 0 to 1 take the colour of the nearer end, which the first and last entries
    // check.
    for (const Colour& c : { Colour { -1.0f, 0xFF00B331 }, Colour { 0.0f, 0xFF00B331 }, Colour { 0.0825f, 0xFF00C131 },
                             Colour { 1.0f / 3.0f, 0xFF16EC8F }, Colour { 0.5f, 0xFF21F3EE },
                             Colour { 1.0f, 0xFF2153FF }, Colour { 2.0f, 0xFF2153FF } })
        EXPECT_EQ (EdrComp::colourForPosition (c.x).getARGB(), c.argb) << c.x;
    EXPECT_NEAR (EdrComp::positionToFrequency (EdrComp::frequencyToPosition (640.0f)), 640.0f, 1e-2f);
    EXPECT_NEAR (EdrComp::frequencyToPosition (20000.0f), 1.0f, 1e-6f);

    for (bool detailed : { false, true })
    {
        Fixture f (48000.0, detailed);
        const auto& camera = f.comp().getDecayRelief().getCamera();
        const auto m = camera.getScreenMapping();
        // Both offsets and the scale derive from the width alone, the vertical offset included.
        // For 360 they come to a scale of 189 and offsets of 150 and 148.
        const float w = detailed ? 360.0f : 581.0f;
        EXPECT_FLOAT_EQ (m.scaleX, w * (detailed ? 0.525f : 0.55f));
        EXPECT_FLOAT_EQ (m.offsetX, w / 2.0f - (detailed ? 30.0f : 60.0f));
        EXPECT_FLOAT_EQ (m.offsetY, w / 2.0f - (detailed ? 32.0f : 73.0f));
        if (! detailed)
        {
            EXPECT_FLOAT_EQ (m.scaleX, 319.55f);
            EXPECT_FLOAT_EQ (m.offsetX, 230.5f);
            EXPECT_FLOAT_EQ (m.offsetY, 217.5f);
        }
        // The origin of the plot lies on the projection centre's side, the top above the floor.
        const auto floor = camera.project ({ 0.0f, 0.0f, 0.0f });
        const auto top = camera.project ({ 0.0f, 0.0f, 80.0f });
        // Screen y grows downwards, so the higher point has the smaller value.
        EXPECT_LT (top.y, floor.y);
        EXPECT_TRUE (EdrComp::frameFor (detailed).contains (juce::Point<float> (floor.x, floor.y).toInt()));
    }
}

TEST (HkDecayRelief, LevelsAndDecayTimesFollowTheDampingParameters)
{
    Fixture f;
    auto& relief = f.comp().getDecayRelief();
    // Settles the graph, refreshes the relief and returns copies. The copies matter: the flat
    // reading is compared with every later one, and the relief's own arrays are overwritten by the
    // next update.
    auto read = [&]
    {
        f.settle();
        relief.updateResponse();
        return std::make_pair (std::vector<float> (relief.getLevels(), relief.getLevels() + EdrComp::numPoints),
                               std::vector<float> (relief.getDecays(), relief.getDecays() + EdrComp::numPoints));
    };
    // The reference setting: all decay scales at 1 and all early gains at 0 dB. With equal bands
    // the shelf frequencies have no effect, so they need not be set here.
    for (int k : { ldLoScale, ldMidScale, ldHiScale })
        setPlain (*f.p, k, 1.0f);
    for (int k : { edLoGain, edMidGain, edHiGain })
        setPlain (*f.p, k, 0.0f);
    setPlain (*f.p, lateDecay, 3.0f);
    const auto [flatLevels, flatDecays] = read();
    // Flat damping: the Late Decay time at every frequency.
    for (int i = 0; i < EdrComp::numPoints; ++i)
        EXPECT_NEAR (flatDecays[(size_t) i], 3.0f, 0.03f) << i;

    struct Case
    {
        const char* what;
        std::vector<std::pair<int, float>> plain;
        std::function<void (int i, float freq, float dL, float decay)> check; // dL against the flat setting
    };
    const Case cases[] = {
        { "every early gain -6 dB lowers every level by 6 dB",
          { { edLoGain, -6.0f }, { edMidGain, -6.0f }, { edHiGain, -6.0f } },
          [] (int, float, float dL, float decay)
          {
              // The early gains act on the level alone; the decay time has to stay at the
              // reference of 3 s.
              EXPECT_NEAR (dL, -6.0f, 0.05f);
              EXPECT_NEAR (decay, 3.0f, 0.03f);
          } },
        { "the early low shelf lowers only the lows",
          { { edLoFreq, 100.0f }, { edLoGain, -12.0f } },
          [] (int, float freq, float dL, float)
          {
              // Only the two ends are checked. Below 40 Hz at least 9 of the 12 dB must have
              // arrived, above 2 kHz nothing may change, and the slope between them is left open.
              if (freq < 40.0f)
              {
                  EXPECT_LT (dL, -9.0f);
              }
              if (freq > 2000.0f)
              {
                  EXPECT_NEAR (dL, 0.0f, 0.1f);
              }
          } },
        { "late scales set the decay per band",
          { { ldLoFreq, 100.0f },
            { ldLoScale, 2.0f },
            { ldMidScale, 1.0f },
            { ldHiFreq, 6000.0f },
            { ldHiScale, 0.5f } },
          [] (int, float freq, float, float decay)
          {
              // Each band's time is its scale times the 3 s of Late Decay: 6 s for the lows, 3 s
              // in the middle and 1.5 s at the top. Frequencies near the shelves are skipped
              // because they lie between two bands.
              if (freq < 30.0f)
              {
                  EXPECT_NEAR (decay, 6.0f, 0.4f);
              }
              if (freq > 500.0f && freq < 1500.0f)
              {
                  EXPECT_NEAR (decay, 3.0f, 0.25f);
              }
              if (freq > 19000.0f)
              {
                  EXPECT_NEAR (decay, 1.5f, 0.1f);
              }
          } },
        { "a longer decay raises the tail's level",
          { { lateDecay, 12.0f } },
          [] (int, float, float dL, float decay)
          {
              EXPECT_NEAR (decay, 12.0f, 0.12f);
              // Four times the reference decay leaves more energy in the tail, so the level has to
              // rise although no gain was changed.
              EXPECT_GT (dL, 3.0f);
          } },
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE (k.what);
        for (const auto& [index, value] : k.plain)
            setPlain (*f.p, index, value);
        const auto [levels, decays] = read();
        // Levels are passed on as differences from the flat reading, while decay times are passed
        // on as they are.
        for (int i = 0; i < EdrComp::numPoints; ++i)
            k.check (i, relief.getFrequencies()[i], levels[(size_t) i] - flatLevels[(size_t) i], decays[(size_t) i]);
        // Back to the flat setting for the next case.
        for (int index : { edLoFreq, ldLoFreq, ldHiFreq })
            setPlain (*f.p, index, index == ldHiFreq ? 2000.0f : 200.0f);
        for (int index : { ldLoScale, ldMidScale, ldHiScale })
            setPlain (*f.p, index, 1.0f);
        // The flat reading is taken only once, so a gain, scale or decay left over from one case
        // would show up in the differences of the next.
        for (int index : { edLoGain, edMidGain, edHiGain })
            setPlain (*f.p, index, 0.0f);
        setPlain (*f.p, lateDecay, 3.0f);
    }

    // A paint reads the response anew: no other call needed.
    f.settle();
    relief.updateResponse();
    // Point 9 is the middle of the 19, between the two shelves, where the mid gain has nearly its
    // full effect. Hence the 0.5 dB of tolerance on the 12 dB step.
    const float before = relief.getLevels()[9];
    setPlain (*f.p, edMidGain, -12.0f);
    f.settle();
    // The only trigger here is the paint; updateResponse is not called again after the gain was
    // changed.
    relief.createComponentSnapshot (relief.getLocalBounds());
    EXPECT_NEAR (relief.getLevels()[9], before - 12.0f, 0.5f);
}

//==============================================================================
TEST (HkCharacterControl, SizesMoveTogetherAndPassOnWhatTheyCannotTake)
{
    struct Case
    {
        float s2, s10, b, a, c;
    };
    // Both sizes move by the same amount until their mean is the requested value, and what one
    // cannot take goes to the other. From 0.9 and 0.1 to a mean of 0.8, each should rise by 0.3;
    // the first stops at 1.0 and hands on 0.2, so the second reaches 0.6. The fourth case does the
    // same at the lower limit.
    for (const Case& k : { Case { 0.9f, 0.5f, 1.0f, 1.0f, 1.0f }, Case { 0.9f, 0.1f, 0.5f, 0.9f, 0.1f },
                           Case { 0.9f, 0.1f, 0.8f, 1.0f, 0.6f }, Case { 0.1f, 0.5f, 0.05f, 0.0f, 0.1f },
                           Case { 0.2f, 0.1f, 0.0f, 0.0f, 0.0f }, Case { 0.5f, 0.5f, 0.7f, 0.7f, 0.7f } })
    {
        float a, c;
        RvbCtlComp::transferSizes (k.s2, k.s10, k.b, a, c);
        EXPECT_NEAR (a, k.a, 1e-6f) << k.s2 << " " << k.s10 << " " << k.b;
        EXPECT_NEAR (c, k.c, 1e-6f) << k.s2 << " " << k.s10 << " " << k.b;
    }
}

TEST (HkCharacterControl, ADragSetsDecayAndSizesInOneGesture)
{
    Fixture f;
    auto& pad = f.comp().getCharacter();
    const auto r = pad.getControlRect();
    EXPECT_EQ (r, juce::Rectangle<int> (19, 24, 79, 79));
    HostLog log (*f.p);
    // Read before the press in the margin, so the final check for one added step also shows that
    // the press added none.
    const int undo = undoDepth (*f.editor->editor);

    // A press in the margin starts nothing.
    dragOn (pad, { 5, 5 }, { 60, 60 });
    EXPECT_TRUE (log.touched().empty());
    EXPECT_FALSE (f.p->isGestureOpen());

    setNormalized (*f.p, reflSize, 0.9f);
    setNormalized (*f.p, lateSize, 0.1f);
    // Lets the editor take in the two sizes before the drag. The log is then cleared so that it
    // holds only what the drag does.
    f.editor->editor->pollParameters();
    log.clear();
    // 0.8 and 0.25 of 79 pixels are cut to 63 and 19, so the expected values below are computed
    // from the whole pixel and not from the fractions.
    const juce::Point<int> target (r.getX() + (int) (0.8f * 79.0f), r.getY() + (int) (0.25f * 79.0f));
    dragOn (pad, r.getCentre(), target);
    EXPECT_EQ (log.touched(), (std::vector<int> { reflSize, lateDecay, lateSize }));
    for (int index : { reflSize, lateDecay, lateSize })
        EXPECT_EQ (log.of (index), "bve") << index;
    EXPECT_EQ (undoDepth (*f.editor->editor), undo + 1);
    const float x = (float) (target.x - r.getX()) / 79.0f;
    // The horizontal position sets the mean of both sizes, here 63/79 = 0.797. From 0.9 and 0.1
    // each should rise by 0.297, but the first stops at 1.0, so the second takes the rest and ends
    // near 0.595.
    EXPECT_NEAR ((f.p->getParamNormalized (reflSize) + f.p->getParamNormalized (lateSize)) / 2.0f, x, 1e-5f);
    EXPECT_NEAR (f.p->getParamNormalized (reflSize), 1.0f, 1e-5f);
    // Up means longer: 19 of 79 pixels from the top give a normalised decay of about 0.76.
    EXPECT_NEAR (f.p->getParamNormalized (lateDecay), 1.0f - (float) (target.y - r.getY()) / 79.0f, 1e-5f);

    // The dot follows the parameters: top at the longest decay, left at the smallest sizes.
    setNormalized (*f.p, lateDecay, 1.0f);
    setNormalized (*f.p, reflSize, 0.0f);
    setNormalized (*f.p, lateSize, 0.0f);
    // The dot is placed from the values the editor last polled, so the poll has to come before its
    // position is read.
    f.editor->editor->pollParameters();
    EXPECT_EQ (pad.dotCentre(), juce::Point<int> (r.getX(), r.getY()));

    // The information text while over the pad, and none in its margin.
    auto moveTo = [&] (juce::Point<int> p) { pad.mouseMove (mouseAt (pad, p.toFloat(), p.toFloat(), {})); };
    moveTo (r.getCentre());
    EXPECT_TRUE (pad.isHot());
    EXPECT_TRUE (pad.getInfoText().startsWith ("This control simultaneously adjusts the decay time and room size."));
    moveTo ({ 4, 4 });
    EXPECT_FALSE (pad.isHot());
    EXPECT_TRUE (pad.getInfoText().isEmpty());
}
