/*
 * Checks the EQ display against the running processor: the drawn curve against gain measured with
 * sine tones, mouse editing against the parameters and host gestures it produces, and preferences
 * against the spectrum views. Each test makes its own processor and then opens an editor on it, so
 * the editor closes first. Parameters and preferences are set on the processor directly. The tests
 * then refresh the view by hand, through updateCurves or sendSettingChanged, before reading its
 * state.
 */
#include "EditorTestSupport.h"
#include "EqView.h"
#include "KvProcessor.h"
#include "TpfxC.h"

#include <cmath>

namespace
{
/** The EQ's gain at a frequency, measured: a sine through the processor and, after the filter
    settled, the amplitudes of input and output at that frequency (projections on sine and
    cosine, which do not care for a partial last period). */
float measuredGainDb (TpProcessor& p, double hz)
{
    // The first 16 blocks (8192 samples) only let the filter settle; the other 24 (12288 samples)
    // are summed.
    constexpr int block = 512, blocks = 40, settle = 16;
    juce::AudioBuffer<float> buffer (juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), block);
    juce::MidiBuffer midi;
    double phase = 0.0, inS = 0.0, inC = 0.0, outS = 0.0, outC = 0.0;
    const double step = 2.0 * juce::MathConstants<double>::pi * hz / 48000.0;
    p.reset();
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        // processBlock overwrites the input in place, so the phases are kept to project the output
        // on the same sine and cosine as the input.
        std::vector<double> phases (block);
        for (int i = 0; i < block; ++i)
        {
            phases[(size_t) i] = phase;
            const float x = (float) (0.25 * std::sin (phase));
            phase += step;
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
            if (b >= settle)
            {
                inS += x * std::sin (phases[(size_t) i]);
                inC += x * std::cos (phases[(size_t) i]);
            }
        }
        p.processBlock (buffer, midi);
        if (b >= settle)
            for (int i = 0; i < block; ++i)
            {
                outS += buffer.getSample (0, i) * std::sin (phases[(size_t) i]);
                outC += buffer.getSample (0, i) * std::cos (phases[(size_t) i]);
            }
    }
    // Adding the squares of both projections drops any phase shift or delay from the filter. Both
    // sums cover the same samples, so their scale cancels. The ratio is of powers, hence 10 log10:
    // a doubled amplitude gives 4, or 6.02 dB.
    return (float) (10.0 * std::log10 ((outS * outS + outC * outC) / (inS * inS + inC * inC)));
}

// One row of the response table: kind is written to the type parameter as a float, freq is in Hz
// and gain in dB.
struct BandSetting
{
    int kind;
    float freq, width, gain;
};
} // namespace

TEST (EqView, DrawnResponseEqualsTheMeasuredMagnitude)
{
    auto processor = edtest::makeProcessor();
    // The rate must stay at the 48000 that measuredGainDb uses for its phase step, or the tones
    // would fall at other frequencies than the grid's.
    processor->prepareToPlay (48000.0, 512);
    edtest::OpenEditor editor (*processor);
    auto& view = editor->getEqView();
    view.setSize (560, 240);
    auto& bands = view.getBandView();
    const BandSetting settings[] = {
        { 0, 1000.0f, 1.0f, 12.0f },  // peaking boost
        { 0, 200.0f, 0.3f, -18.0f },  // narrow cut
        { 1, 120.0f, 1.0f, 9.0f },    // low shelf
        { 2, 6000.0f, 1.0f, -6.0f },  // high shelf
        { 6, 2000.0f, 2.0f, 0.0f },   // band-pass
    };
    for (const auto& s : settings)
    {
        processor->setParamValue (TpfxC::eqEnableIndex, 2.0f);
        processor->setParamValue (TpfxC::eqTypeIndex, (float) s.kind);
        processor->setParamValue (TpfxC::eqFreqIndex, s.freq);
        processor->setParamValue (TpfxC::eqWidthIndex, s.width);
        processor->setParamValue (TpfxC::eqGainIndex, s.gain);
        // No messages are dispatched in this loop, so the curve is recomputed by hand after the
        // parameters change.
        bands.markCurvesDirty();
        bands.updateCurves();
        const auto& grid = bands.getGrid();
        ASSERT_EQ (grid.count, view.getPlotRect().getWidth());
        // The grid has one point per pixel column, spaced evenly in log frequency over the three
        // decades from 20 Hz to 20 kHz. Every 41st column is enough, as each check runs 40 blocks.
        const double ratio = std::pow (1000.0, 1.0 / grid.count);
        for (int i = 5; i < grid.count; i += 41)
        {
            const double hz = 20.0 * std::pow (ratio, i);
            EXPECT_NEAR (bands.getCurve (0)[i], measuredGainDb (*processor, hz), 0.1f)
                << "kind " << s.kind << " at " << hz << " Hz";
        }
    }
    processor->releaseResources();
}

namespace
{
// Collects the broadcast setting keys in order of arrival, repeats included.
struct KeyLog : KvEditor::Listener
{
    void editorSettingChanged (juce::String key) override { keys.add (key); }
    juce::StringArray keys;
};
} // namespace

TEST (EqBandView, CreateSelectDragAndDeselectWithGestures)
{
    auto processor = edtest::makeProcessor();
    edtest::OpenEditor editor (*processor);
    auto& view = editor->getEqView();
    view.setSize (560, 240);
    auto& bands = view.getBandView();
    KeyLog log;
    editor->addListener (&log);
    edtest::ParamRecorder freqRec (processor->getHostParameter (TpfxC::eqFreqIndex));
    edtest::ParamRecorder gainRec (processor->getHostParameter (TpfxC::eqGainIndex));
    const auto plot = view.getPlotRect();
    ASSERT_EQ (processor->getParamValue (TpfxC::eqEnableIndex), 0.0f); // the band is free

    // A click on the 0 dB curve at the geometric middle puts the band there.
    const int x = plot.getX() + plot.getWidth() / 2;
    // gainToY counts from the top of the plot, while mouse positions are in the component's
    // coordinates.
    const int y0 = plot.getY() + juce::roundToInt (bands.gainToY (0.0f));
    bands.mouseDown (edtest::mouseAt (bands, (float) x, (float) y0));
    EXPECT_EQ (processor->getParamValue (TpfxC::eqEnableIndex), 2.0f);
    // Halfway along the log axis is 20 x sqrt (1000) = 632.5 Hz; the tolerance covers x being a
    // whole pixel.
    EXPECT_NEAR (processor->getParamValue (TpfxC::eqFreqIndex), 632.5f, 632.5f * 0.01f);
    EXPECT_EQ (bands.getCurBand(), 0);
    EXPECT_TRUE (log.keys.contains ("EqSelectedBands"));
    EXPECT_TRUE (log.keys.contains ("EqCurBand"));
    bands.mouseUp (edtest::mouseAt (bands, (float) x, (float) y0));

    // All bands in use: no more creation, and the curve's text stays.
    EXPECT_FALSE (bands.canCreateBand());

    // Dragging the handle right and up: frequency and gain move in one gesture each.
    freqRec.events.clear();
    // The creating click may have left events of its own, so both recorders start empty for the
    // drag.
    gainRec.events.clear();
    bands.updateCurves();
    const auto& p = bands.getBandPoints()[0];
    // A copy, so the drag's start stays fixed while the band moves.
    const juce::Point<float> handle ((float) (plot.getX() + p.x), (float) (plot.getY() + p.y));
    bands.mouseDown (edtest::mouseAt (bands, handle.x, handle.y));
    for (int step = 1; step <= 4; ++step)
        bands.mouseDrag (edtest::mouseEvent (bands, handle + juce::Point<float> (10.0f * step, -10.0f * step), handle));
    bands.mouseUp (edtest::mouseEvent (bands, handle + juce::Point<float> (40.0f, -40.0f), handle));
    // Four drag steps may send many values, but they must share one begin and one end; a gesture
    // per step would read "bvebve" and so on.
    EXPECT_EQ (freqRec.folded(), "bve");
    EXPECT_EQ (gainRec.folded(), "bve");
    // 40 pixels up on a 48 dB span of the plot's height.
    EXPECT_NEAR (processor->getParamValue (TpfxC::eqGainIndex), 40.0f * 48.0f / (float) plot.getHeight(), 0.2f);
    // Equal pixel steps multiply the frequency: on a plot 480 pixels wide, 40 pixels are a factor
    // of 1000^(1/12) = 1.78, giving about 1125 Hz.
    const double expectedHz = 632.5 * std::pow (1000.0, 40.0 / plot.getWidth());
    EXPECT_NEAR (processor->getParamValue (TpfxC::eqFreqIndex), expectedHz, expectedHz * 0.01);

    // A click in empty space deselects; the broadcast says so.
    log.keys.clear();
    bands.mouseDown (edtest::mouseAt (bands, (float) plot.getX() + 5.0f, (float) plot.getBottom() - 5.0f));
    bands.mouseUp (edtest::mouseAt (bands, (float) plot.getX() + 5.0f, (float) plot.getBottom() - 5.0f));
    EXPECT_EQ (bands.getCurBand(), -1);
    EXPECT_TRUE (bands.getSelectedBands().isEmpty());
    EXPECT_TRUE (log.keys.contains ("EqSelectedBands"));

    // Editing off: presses change nothing.
    bands.editingEnabled = false;
    // This is where the drag left the handle, so the press would pick up the band if editing were
    // on.
    bands.mouseDown (edtest::mouseAt (bands, handle.x + 40.0f, handle.y - 40.0f));
    EXPECT_EQ (bands.getCurBand(), -1);
    // The log is destroyed before the editor, which must not keep a pointer to it.
    editor->removeListener (&log);
}

TEST (EqBandView, SelectionOperations)
{
    auto processor = edtest::makeProcessor();
    edtest::OpenEditor editor (*processor);
    auto& bands = editor->getEqView().getBandView();
    bands.setCurBand (0, true);
    EXPECT_EQ (bands.getSelectedBands(), juce::Array<int> ({ 0 }));
    bands.toggleSelectedBand (0); // removing the current band leaves no current band
    EXPECT_EQ (bands.getCurBand(), -1);
    // Adding to an empty selection also makes the band current, the reverse of the removal above.
    bands.addSelectedBand (0);
    EXPECT_EQ (bands.getCurBand(), 0);
    bands.removeSelectedBand (0);
    EXPECT_TRUE (bands.getSelectedBands().isEmpty());
    EXPECT_EQ (bands.getCurBand(), -1);
}

TEST (EqView, SettingsReachTheSpectrumViews)
{
    auto processor = edtest::makeProcessor();
    edtest::OpenEditor editor (*processor);
    auto& view = editor->getEqView();
    processor->setIntPref ("FFTLen", 32768);
    processor->setIntPref ("FFTStepDiv", 2);
    // The hop's length in time depends on the sample rate, so the rate is set before the broadcast
    // that makes the views recompute.
    processor->prepareToPlay (44100.0, 512);
    editor->sendSettingChanged ("FFTLen");
    EXPECT_EQ (view.getPreView().getKey().fftLen, 32768);
    // 32768 / 2 = 16384 samples at 44100 Hz last 371.5 ms, cut to 371 before doubling; doubling
    // first would give 743.
    EXPECT_EQ (view.getPreView().getIdleClearMsec(), 742); // hop of 371 ms, twice
    processor->setIntPref ("FFTLen", 8192);
    processor->prepareToPlay (48000.0, 512);
    editor->sendSettingChanged ("FFTStepDiv");
    // The step divisor is still 2: 4096 samples at 48000 Hz last 85 ms, and twice that, 170, is
    // below the floor of 250.
    EXPECT_EQ (view.getPostView().getIdleClearMsec(), 250); // 2 x 85 ms, raised to 250
    editor->sendSettingChanged ("SpectRange");
    EXPECT_EQ (view.getPreView().getLevelScale().min, -96.0f);
    processor->setBoolPref ("SpectEnable", false);
    editor->sendSettingChanged ("SpectEnable");
    EXPECT_FALSE (view.getPreView().isViewEnabled());
    // The level axis goes away together with the spectra it belongs to.
    EXPECT_FALSE (view.getSpectAxis().isVisible());
    processor->releaseResources();
}
