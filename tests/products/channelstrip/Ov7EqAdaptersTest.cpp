// What the shared EQ views see of the channel strip: the main and side-chain band adapters,
// the drawn response against the processed one, and the panel's EQ-editor answers (gestures,
// images, colours, parameter ownership).

#include "Ov7EqAdapters.h"
#include "ButterworthTables.h"
#include "EqBandView.h"
#include "KvOv7C.h"
#include "Ov7EditorLayout.h"
#include "Ov7EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace ov7test;

namespace
{
// Flat parameter index of field k of an EQ band. The tests below use k as 0 enable, 1 type, 2 mode
// (route), 3 frequency, 4 width and 5 gain. The expected gesture lists imply a layout of 6 + 6 *
// band + k: band 4's frequency is 6 + 24 + 3 = 33, and band 11's gain is 6 + 66 + 5 = 77.
int bandParam (int band, int k)
{
    return Ov7Params::eqBandParam (band, k);
}

/** Everything but the EQ off, every band off. */
void isolateEq (Ov7Processor& p)
{
    for (int enable : { 78, 93, 108, 112, 1 })
        setPlain (p, enable, 0.0f);
    // Parameter 3 goes to 1 while the others go to 0, because the EQ itself has to keep running
    // for a single band to be measured.
    setPlain (p, 3, 1.0f);
    // Clears the enables alone. Type, frequency, width and gain keep what an earlier case wrote,
    // so a caller has to set the fields it depends on after switching a band on.
    for (int b = 0; b < Ov7Params::numEqBands; ++b)
        setPlain (p, bandParam (b, 0), 0.0f);
}

/** Gain in dB of a steady sine through the processor. */
float measuredGainDb (Ov7Processor& p, float frequency)
{
    // Settling takes 96 * 512 = 49152 samples, about one second at 48 kHz, so the filter's
    // start-up and any parameter ramps have died away. The measurement then covers 16384 samples,
    // about 19 cycles at the lowest frequency used here (56 Hz).
    constexpr int block = 512, settle = 96, measure = 32;
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    double phase = 0.0, in = 0.0, out = 0.0;
    const double step = 2.0 * juce::MathConstants<double>::pi * frequency / 48000.0;
    for (int b = 0; b < settle + measure; ++b)
    {
        // The input energy is summed while the buffer is filled, since processBlock overwrites the
        // same buffer with the output.
        double blockIn = 0.0;
        for (int i = 0; i < block; ++i)
        {
            const float s = 0.25f * (float) std::sin (phase);
            // The phase runs on across blocks. Restarting it would put a step at each block start
            // and spread energy away from the measured frequency.
            phase += step;
            blockIn += (double) s * s;
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, s);
        }
        p.processBlock (buffer, midi);
        if (b >= settle)
        {
            in += blockIn;
            for (int i = 0; i < block; ++i)
                out += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
        }
    }
    // These are energies, hence the factor 10 rather than 20. Both sums cover the same samples, so
    // the length cancels. The output is read from channel 0, which is enough because both channels
    // carry the same sine.
    return (float) (10.0 * std::log10 (out / in));
}

// A logarithmic frequency grid with its precomputed unit-circle points and room for one response
// curve. The values start at 0, so a curve of ones can only come from the adapter writing it.
struct Grid
{
    explicit Grid (int n, float fLow = 20.0f, float fHigh = 20000.0f) : points ((size_t) n), values ((size_t) n)
    {
        grid = { 48000.0f, fLow, fHigh, n };
        computeUnitCirclePoints (grid.sampleRate, fLow, fHigh, points.data(), n);
    }
    float frequency (int i) const
    {
        // The exponent divides by count, not count - 1, so the last point lies just below fHigh:
        // with 400 points from 20 Hz to 20 kHz, index 399 is about 19.66 kHz. This spacing has to
        // agree with computeUnitCirclePoints, or the drawn and measured gains would be compared at
        // different frequencies.
        return grid.fLow * std::pow (grid.fHigh / grid.fLow, (float) i / (float) grid.count);
    }

    EqFreqGrid grid;
    std::vector<UnitCirclePoint> points;
    std::vector<float> values;
};
} // namespace

// Writes a band's settings through the host parameters, asks the adapter for its curve, then
// compares points of that curve with the gain of a real sine through the same processor.
TEST (Ov7EqAdapters, TheDrawnResponseIsTheProcessedOne)
{
    // Prepared for 512 samples because measuredGainDb sends blocks of that size; the default of
    // 256 would be too small.
    auto p = makeProcessor (512);
    NormEqBandIFace bands (*p);
    Grid g (400);
    const struct
    {
        int band, type, mode;
        float freq, width, gain;
    } cases[] = {
        { 0, 0, 0, 1000.0f, 1.0f, 6.0f },   // parametric
        { 3, 1, 0, 120.0f, 0.707f, -5.0f }, // low shelf
        { 4, 2, 0, 6000.0f, 0.707f, 4.0f }, // high shelf
        { 7, 4, 0, 3000.0f, 1.0f, 3.0f },   // vintage high shelf
        { 9, 5, 0, 2000.0f, 0.5f, 0.0f },   // notch
        { 10, 1, 0, 200.0f, 2.0f, 0.0f },   // the high-pass band
        { 11, 0, 0, 5000.0f, 4.0f, 0.0f },  // the low-pass band
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.band);
        isolateEq (*p);
        setPlain (*p, bandParam (c.band, 0), 2.0f);
        // Bands 10 and 11 are the fixed high-pass and low-pass, so the type and gain columns of
        // their rows are not written.
        if (c.band < 10)
            setPlain (*p, bandParam (c.band, 1), (float) c.type);
        setPlain (*p, bandParam (c.band, 2), (float) c.mode);
        setPlain (*p, bandParam (c.band, 3), c.freq);
        setPlain (*p, bandParam (c.band, 4), c.width);
        if (c.band < 10)
            setPlain (*p, bandParam (c.band, 5), c.gain);
        bands.getResponse (c.band, g.grid, g.points.data(), g.values.data());
        // Spread over the audible range: on this grid the indices are about 56, 267, 1062, 2992
        // and 8434 Hz.
        for (int i : { 60, 150, 230, 290, 350 })
        {
            const float f = g.frequency (i);
            const float drawn = toDb (g.values[(size_t) i]);
            EXPECT_NEAR (measuredGainDb (*p, f), drawn, 0.05f) << f << " Hz";
        }
    }
}

TEST (Ov7EqAdapters, BandsWithoutGainReportAndTakeNone)
{
    auto p = makeProcessor();
    NormEqBandIFace bands (*p);
    const struct
    {
        int band, type;
        bool hasGain;
    } cases[] = { { 0, 0, true },  { 1, 1, true },   { 2, 4, true },  { 3, 5, false },
                  { 4, 6, false }, { 10, 1, false }, { 11, 0, false } };
    for (const auto& c : cases)
    {
        if (c.band < 10)
            setPlain (*p, bandParam (c.band, 1), (float) c.type);
        // The gain parameter is written even where the type has no gain, so that a reported 0
        // shows the adapter hiding the stored value.
        setPlain (*p, bandParam (c.band, 5), 5.0f);
        EXPECT_EQ (bands.hasGain (c.band), c.hasGain) << c.band;
        EXPECT_EQ (bands.getGain (c.band, false), c.hasGain ? p->getParamValue (bandParam (c.band, 5)) : 0.0f)
            << c.band;
        if (! c.hasGain)
        {
            EXPECT_EQ (bands.getGain (c.band, true), 0.0f) << c.band;
        }
        // Read back first, so the check below can tell an ignored setGain from one that wrote -3
        // or cleared the parameter.
        const float before = p->getParamValue (bandParam (c.band, 5));
        bands.setGain (c.band, false, -3.0f);
        EXPECT_EQ (p->getParamValue (bandParam (c.band, 5)), c.hasGain ? -3.0f : before) << c.band;
        // Bandwidths are in octaves only for peaks, notches and band-passes.
        EXPECT_EQ (bands.isBandwidth (c.band), c.band < 10 && (c.type == 0 || c.type == 5 || c.type == 6)) << c.band;
    }
}

// The cases sit on both sides of the limits: 40 Hz gives a low shelf and 41 Hz a peak, 9999 Hz a
// peak and 10000 Hz a high shelf. Shelves start with a width of 0.707, peaks with 1 octave.
TEST (Ov7EqAdapters, ANewBandTakesItsTypeFromItsFrequency)
{
    auto p = makeProcessor();
    NormEqBandIFace bands (*p);
    const struct
    {
        float freq;
        int type;
        float width;
    } cases[] = { { 40.0f, 1, 0.70710677f }, { 41.0f, 0, 1.0f }, { 9999.0f, 0, 1.0f }, { 10000.0f, 2, 0.70710677f } };
    for (const auto& c : cases)
    {
        // A leftover gain from earlier use of the band, which createBand has to reset to 0.
        setPlain (*p, bandParam (3, 5), 7.0f);
        bands.createBand (3, 2, c.freq);
        EXPECT_EQ (bands.getEnable (3), 2) << c.freq;
        EXPECT_EQ (bands.getType (3), c.type) << c.freq;
        EXPECT_EQ (bands.getRoute (3), 2) << c.freq;
        EXPECT_NEAR (bands.getFreq (3, false), c.freq, c.freq * 1e-3f);
        EXPECT_NEAR (bands.getWidth (3, false), c.width, 1e-3f) << c.freq;
        EXPECT_EQ (p->getParamValue (bandParam (3, 5)), 0.0f) << c.freq;
    }
    // Indices outside the menu are clamped to its ends: -3 gives the first name and 9 the last.
    EXPECT_EQ (bands.getTypeName (-3), "Parametric");
    EXPECT_EQ (bands.getTypeName (5), "Notch");
    EXPECT_EQ (bands.getTypeName (9), "Bandpass");
}

TEST (Ov7EqAdapters, OnlyAnActiveBandShapesTheResponse)
{
    auto p = makeProcessor();
    NormEqBandIFace bands (*p);
    Grid g (300, 100.0f, 10000.0f);
    setPlain (*p, bandParam (2, 1), 5.0f); // notch
    setPlain (*p, bandParam (2, 3), 1234.0f);
    // Enable has three states, and 1 still leaves the band out of the curve. The adapter has to
    // fill in the ones itself.
    for (int enable : { 0, 1 })
    {
        setPlain (*p, bandParam (2, 0), (float) enable);
        bands.getResponse (2, g.grid, g.points.data(), g.values.data());
        for (float v : g.values)
            ASSERT_EQ (v, 1.0f) << "enable " << enable;
    }
    setPlain (*p, bandParam (2, 0), 2.0f);
    bands.getResponse (2, g.grid, g.points.data(), g.values.data());
    // 1234 Hz falls between grid points 163 and 164, where a sampled notch would miss its full
    // depth. The adapter therefore writes the floor of 1e-12 at the centre's own grid index. The
    // frequency is read back from the parameter so that both sides use the stored value.
    EXPECT_FLOAT_EQ (g.values[(size_t) gridIndexOf (g.grid, p->getParamValue (bandParam (2, 3)))], 1e-12f);
    // A centre outside the grid lands on its end points.
    setPlain (*p, bandParam (2, 3), 50.0f);
    bands.getResponse (2, g.grid, g.points.data(), g.values.data());
    EXPECT_FLOAT_EQ (g.values[0], 1e-12f);
    setPlain (*p, bandParam (2, 1), 0.0f); // a peak: its gain at the centre
    setPlain (*p, bandParam (2, 5), 6.0f);
    // Above the grid's 10 kHz top, so the last point has to show the full 6 dB although the curve
    // there is off centre.
    setPlain (*p, bandParam (2, 3), 15000.0f);
    bands.getResponse (2, g.grid, g.points.data(), g.values.data());
    EXPECT_NEAR (toDb (g.values.back()), 6.0f, 1e-4f);
}

TEST (Ov7EqAdapters, ASideChainBandIsAlwaysOnWithoutGainOrMode)
{
    auto p = makeProcessor();
    for (bool gate : { true, false })
    {
        ScEqBandIFace band (*p, gate);
        // The first of three consecutive parameters: type, frequency and width.
        const int first = gate ? 90 : 105;
        EXPECT_EQ (band.typeParam(), first);
        EXPECT_EQ (band.getEnable (0), 2);
        EXPECT_EQ (band.getRoute (0), 0);
        EXPECT_EQ (band.getGain (0, false), 0.0f);
        // Unlike a main band without gain, which answers 0 for this form, the side-chain band
        // answers 0.5.
        EXPECT_EQ (band.getGain (0, true), 0.5f);
        EXPECT_FALSE (band.hasGain (0));
        EXPECT_FALSE (band.isBandwidth (0));

        // Only type, frequency and width reach the processor.
        HostLog log (*p);
        // These four calls have to be accepted and ignored, since the shared views may make them
        // on any band.
        band.setGain (0, false, 6.0f);
        band.setEnable (0, 0);
        band.setRoute (0, 3);
        band.createBand (0, 1, 500.0f);
        EXPECT_TRUE (log.touched().empty());
        band.setType (0, 2);
        band.setFreq (0, false, 700.0f);
        band.setWidth (0, false, 1.5f);
        EXPECT_EQ (band.getType (0), 2);
        EXPECT_NEAR (band.getFreq (0, false), 700.0f, 1.0f);
        EXPECT_NEAR (band.getWidth (0, false), 1.5f, 0.01f);
        EXPECT_EQ (log.touched(), (std::vector<int> { first, first + 1, first + 2 }));

        // Its response is the side-chain filter's cascade (slope index 4).
        Grid g (200);
        band.getResponse (0, g.grid, g.points.data(), g.values.data());
        // Starts at 1 because multiplyCascadeMagSquared multiplies into the array.
        std::vector<float> expected ((size_t) g.grid.count, 1.0f);
        // Frequency and width come from the adapter, not from the 700 and 1.5 written above,
        // because the stored values may differ slightly and the curves are compared almost
        // exactly.
        const auto* cascade = lookupBwBiquadCoeffs (2, 48000.0f, band.getFreq (0, false), band.getWidth (0, false), 4);
        ASSERT_NE (cascade, nullptr);
        multiplyCascadeMagSquared (*cascade, g.points.data(), expected.data(), g.grid.count);
        for (int i = 0; i < g.grid.count; ++i)
            ASSERT_FLOAT_EQ (g.values[(size_t) i], expected[(size_t) i]) << i;
        EXPECT_EQ (band.getTypeName (-1), "Lowpass");
        EXPECT_EQ (band.getTypeName (3), "Notch");
        EXPECT_EQ (band.getTypeName (8), "Notch");
    }
}

TEST (Ov7EqAdapters, ThePanelAnswersTheViewsByViewType)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& panel = editor.panel();

    // Each range is probed at its edges. View type 1 owns 6 to 77 (12 bands of 6), type 2 owns 90
    // to 92 and type 3 owns 105 to 107; types 0 and 4 own nothing in these cases.
    const struct
    {
        int type, param;
        bool owned;
    } owns[] = { { 1, 5, false },  { 1, 6, true },   { 1, 77, true },  { 1, 78, false },  { 2, 89, false },
                 { 2, 90, true },  { 2, 92, true },  { 2, 93, false }, { 3, 104, false }, { 3, 105, true },
                 { 3, 107, true }, { 4, 50, false }, { 0, 10, false } };
    for (const auto& o : owns)
        EXPECT_EQ (panel.isBandParameter (o.type, o.param), o.owned) << o.type << " " << o.param;

    EXPECT_EQ (panel.getRouteBadgeStrip (1, 0), nullptr);
    for (int mode = 1; mode <= 4; ++mode)
        EXPECT_EQ (panel.getRouteBadgeStrip (1, mode), editor->getImageStrip (18 + mode));
    for (int b = 0; b < 12; ++b)
        EXPECT_EQ (panel.getBandHandleStrip (1, b), editor->getImageStrip (7 + b));
    EXPECT_EQ (panel.getBandHandleStrip (1, 12), nullptr);
    // The side-chain views share handle images with main bands 2 and 4: 7 + 2 = 9 and 7 + 4 = 11.
    EXPECT_EQ (panel.getBandHandleStrip (2, 0), editor->getImageStrip (9));
    EXPECT_EQ (panel.getBandHandleStrip (3, 0), editor->getImageStrip (11));
    EXPECT_EQ (panel.getBandColour (2, 5), juce::Colour (0xFF00C5FD));
    EXPECT_EQ (panel.getBandColour (3, 5), juce::Colour (0xFFF58B11));
    EXPECT_EQ (panel.getBandColour (1, 6), juce::Colour (0xFF1E869D));
    EXPECT_EQ (panel.getCurveColour (1, 0), juce::Colour (0xFF90EE90));
    EXPECT_EQ (panel.getCurveColour (3, 4), juce::Colour (0xFFE55149));
    EXPECT_EQ (panel.getEqGainParamRange(), 24);

    // Band gestures: the band's frequency, width and gain, or the side chain's two, or none.
    const struct
    {
        int type, band;
        std::vector<int> params;
    } gestures[] = {
        { 1, 4, { 33, 34, 35 } }, { 2, 0, { 91, 92 } }, { 3, 0, { 106, 107 } }, { 0, 0, {} }, { 4, 0, {} }
    };
    for (const auto& g : gestures)
    {
        HostLog log (*p);
        panel.beginBandGesture (g.type, g.band);
        // A view type without bands opens no gesture, yet the endBandGesture that follows still
        // has to be harmless.
        EXPECT_EQ (p->isGestureOpen(), ! g.params.empty()) << g.type;
        panel.endBandGesture();
        EXPECT_EQ (log.touched(), g.params) << g.type;
        EXPECT_FALSE (p->isGestureOpen());
    }
    HostLog log (*p);
    panel.beginBandsGesture (1, { 11, 2 });
    panel.endBandGesture();
    // The expected list is in parameter order, although band 11 was passed before band 2.
    EXPECT_EQ (log.touched(), (std::vector<int> { 21, 22, 23, 75, 76, 77 }));
    // Each parameter's log has to read as one begin followed by one end, so the host sees balanced
    // gestures.
    for (int param : log.touched())
        EXPECT_EQ (log.of (param), "be");
}

// The processor is prepared but has processed no block, so both fetchers have to report failure.
TEST (Ov7EqAdapters, TheSpectrumFetchersGetNothingBeforeTheAnalysersRan)
{
    auto p = makeProcessor();
    PreSpectFetcher pre (*p);
    PostSpectFetcher post (*p);
    SpectParams params;
    // The qualified call runs the base class's version even if Ov7Processor overrides or hides it.
    p->KvProcessor::getSpectParams (params);
    // A real FFT of length N has N / 2 + 1 bins, for example 513 for 1024.
    std::vector<float> a ((size_t) params.fftLen / 2 + 1), b = a;
    float* buffers[] = { a.data(), b.data() };
    EXPECT_FALSE (pre.fetch (SpectKey (params.fftLen, 1), buffers));
    EXPECT_FALSE (post.fetch (SpectKey (params.fftLen, 1), buffers));
}
