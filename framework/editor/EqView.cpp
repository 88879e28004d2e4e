/*
 * Stacks the parts of an equaliser plot, a grid, pre and post spectra, a level axis and the band
 * layer, and keeps their geometry and ranges in step. resized() derives one plot rectangle and
 * hands it to the layers, then sets the gain and frequency scales to its size. Editor settings
 * arrive by key in editorSettingChanged(), which passes each to the parts it affects, while
 * parameter changes only mark the response curves for recomputing. The view listens to the editor
 * from construction to destruction.
 */
#include "EqView.h"

#include "KvProcessor.h"

namespace
{
const float freqTicks[] = { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };
// Labels pair with freqTicks by index, so both arrays must keep the same length and order.
const char* const freqLabels[] = { "20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k" };

AxisGridLayout makeGridLayout()
{
    KvPlotScale freq;
    // The ranges and the 100 pixel lengths here are starting values; resized() supplies the real
    // plot size.
    freq.set (20.0f, 20000.0f, true, 100, false);
    KvPlotScale gain;
    gain.set (-24.0f, 24.0f, false, 100, false);
    AxisViewLayout first { 0, KvTickScale (freq, 10, freqTicks), 2, 1, 1, 12.0f, "%.0f", freqLabels,
                           0xFF535558, 0xFF898989, false, false, false, false, nullptr };
    AxisViewLayout second { 3, KvTickScale (gain, 5, nullptr), 2, 1, 1, 12.0f, "%.0f", nullptr,
                            0xFF535558, 0xFF95FF9C, false, false, false, false, nullptr };
    return { first, second, 0xFF535558, 0xFF535558, 1, 1 };
}

AxisViewLayout makeSpectAxisLayout()
{
    KvPlotScale level;
    level.set (-96.0f, 0.0f, false, 100, false);
    return { 2, KvTickScale (level, 7, nullptr), 2, 1, 1, 10.0f, "%.0f", nullptr, 0xFF535558, 0xFF898989,
             false, false, false, false, nullptr };
}
} // namespace

EqView::EqView (KvEditor* e, const EqViewSetup& s)
    : setup (s), editor (e), grid (makeGridLayout()), spectAxis (makeSpectAxisLayout()), bandView (e, this, s)
{
    SpectViewStyle style;
    style.drawFill = true;
    style.fillColour = 0xFF808080;
    style.lineColour = 0xFFD3D3D3;
    style.textColour = 0xFFD3D3D3;
    style.opacity = 0.5f;
    style.lineThickness = 0.0f;
    style.fontHeight = 18.0f;
    style.idleClearMs = 250;
    const float rate = editor->getProcessor()->getContextSampleRate();
    for (auto* v : { &preView, &postView })
    {
        v->setStyle (style);
        v->setSampleRate (rate);
    }
    preView.setFetcher (setup.preFetcher);
    postView.setFetcher (setup.postFetcher);
    // Later children lie on top, so the band layer comes last to draw over the spectra and receive
    // the mouse first.
    addAndMakeVisible (grid);
    addAndMakeVisible (preView);
    addAndMakeVisible (postView);
    addAndMakeVisible (spectAxis);
    addAndMakeVisible (bandView);
    editor->addListener (this);
}

EqView::~EqView()
{
    // The editor holds a pointer to this view, which must be gone before the view is.
    editor->removeListener (this);
}

void EqView::resized()
{
    const int W = getWidth(), H = getHeight();
    // Each margin is capped by the space left, so sizes never go negative: a width of 500 leaves a
    // 456 pixel plot, a width of 30 leaves 0.
    const int left = std::min (W, 22), top = std::min (H, 10);
    const int w = (W - left) - std::min (W - left, 22);
    const int h = (H - top) - std::min (H - top, 18);
    plot = { left, top, w, h };
    preView.setBounds (plot);
    postView.setBounds (plot);
    // The band layer covers the whole view, so handles at the plot's edge are not clipped there;
    // it gets the plot rectangle separately.
    bandView.setBounds (0, 0, W, H);
    bandView.setPlotRect (plot);
    grid.setBounds (0, 0, W, H);
    grid.setPlotRect (plot);
    const int x = std::min (W, plot.getRight());
    spectAxis.setBounds (x, 0, W - x, H);
    spectAxis.setPlotSpan (plot.getY() - 1, plot.getHeight());
    const float g = (float) setup.editor->getEqGainRange();
    auto& gs = getGainScale();
    // The scale needs the new height as well as the range, since it maps gain to pixels.
    gs.set (-g, g, false, plot.getHeight(), true);
    grid.getSecondAxis().repaint();
    getFreqScale().pixels = plot.getWidth();
}

void EqView::visibilityChanged()
{
    if (isVisible())
        setup.editor->setSpectSource (setup.type);
    else
    {
        // Clearing on hide keeps an old spectrum from showing when the view returns.
        preView.clear();
        postView.clear();
    }
}

void EqView::parameterChanged (int paramIndex)
{
    if (setup.editor->isBandParameter (setup.type, paramIndex))
        bandView.invalidateCurves();
}

void EqView::editorSettingChanged (juce::String key)
{
    auto* ed = setup.editor;
    if (key == "SpectEnable")
    {
        const bool on = ed->getSpectEnable();
        preView.setEnabled (on);
        postView.setEnabled (on);
        spectAxis.setVisible (on);
    }
    else if (key == "FFTLen" || key == "FFTStepDiv")
    {
        SpectParams p;
        ed->getSpectParams (p);
        const float rate = editor->getProcessor()->getContextSampleRate();
        // Time between frames in ms; a zero divisor counts as 1 and an unknown rate gives 0. A
        // window of 65536 with divisor 1 at 48000 Hz gives 1365.
        const int hopMs = rate > 0.0f ? (int) ((double) ((int) (p.winLen / juce::jmax (1, p.stepDiv)) * 1000) / rate) : 0;
        // Two hops must fit before a spectrum is cleared as idle, or long windows would blink
        // between frames: 1365 ms gives 2730, while short hops keep 250.
        const int idle = std::max (250, hopMs * 2);
        for (auto* v : { &preView, &postView })
        {
            v->setKey (SpectKey (p.fftLen, 1));
            v->setIdleClearMsec (idle);
        }
    }
    else if (key == "SpectRange")
    {
        const float r = (float) ed->getSpectRange();
        preView.setLevelRange (-r, 0.0f);
        postView.setLevelRange (-r, 0.0f);
        spectAxis.setValueRange (-r, 0.0f);
    }
    else if (key == "SpectSmooth")
    {
        const int s = ed->getSpectSmooth();
        // A setting of 3 becomes a width of 1/3; 0 turns smoothing off and must not reach the
        // division.
        for (auto* v : { &preView, &postView })
            v->setSmoothing (s != 0 ? 1.0f / (float) s : 0.0f, 1);
    }
    else if (key == "SpectDecay")
    {
        const int d = ed->getSpectDecay();
        preView.setDecay (d != 0, (float) d);
        postView.setDecay (d != 0, (float) d);
    }
    else if (key == "EqGainRange")
    {
        const float g = (float) ed->getEqGainRange();
        grid.getSecondAxis().setValueRange (-g, g);
        // The curves are drawn against the gain axis, so a new range makes the drawn ones stale.
        bandView.invalidateCurves();
    }
    else if (key == "EqSelectedBands" || key == "EqCurBand" || key == "DrawEqBandFills" || key == "DrawEqBandFillsDuringEqMatch")
    {
        // Selection and fills change only the drawing, not the response, so a repaint is enough.
        bandView.repaint();
    }
}
