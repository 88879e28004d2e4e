/*
 * Adds source, reference and target plots to an EQ view and builds the source plot by averaging
 * live input. The base view's pre spectrum is fetched through the learner, so learning advances
 * only as that spectrum is fetched: fetchAndLearn() reads the real source, averages the frames
 * that are loud enough and ends the run once enough samples are counted. Spectra from files come
 * in through getPlotCurve() instead. The FFTLen setting sizes the accumulator, and frames of
 * another length are not learned.
 */
#include "EqMatchView.h"

#include "KvAlloc.h"
#include "KvProcessor.h"
#include "SpectFile.h"

#include <cmath>

EqMatchView::EqMatchView (KvEditor* e, const EqViewSetup& s) : EqView (e, s), preSource (s.preFetcher)
{
    const juce::uint32 colours[] = { 0xFFFFFFFF, 0xFF00BFFF, 0xFF32CD32 };
    SpectView* views[] = { &srcView, &refView, &targetView };
    const float rate = editor->getProcessor()->getContextSampleRate();
    for (int i = 0; i < 3; ++i)
    {
        SpectViewStyle style;
        style.drawFill = false;
        style.fillColour = 0xFF808080;
        style.lineColour = colours[i];
        style.textColour = 0xFFD3D3D3;
        style.opacity = 0.5f;
        style.lineThickness = 4.0f;
        style.fontHeight = 18.0f;
        style.idleClearMs = 250;
        views[i]->setStyle (style);
        views[i]->setSampleRate (rate);
        views[i]->setDecay (false, 0.0f);
        views[i]->setSmoothing (0.5f, 2);
        addAndMakeVisible (*views[i]);
        // Keeps the band handles above these plots.
        views[i]->toBehind (&bandView);
    }
    // Replaces the fetcher the base constructor set; preSource still holds the original, which
    // fetchAndLearn() reads.
    preView.setFetcher (&matchFetcher);
}

EqMatchView::~EqMatchView()
{
    // matchFetcher is destroyed before the base class's preView, so preView must let go of it
    // first.
    preView.setFetcher (nullptr);
}

void EqMatchView::resized()
{
    EqView::resized();
    srcView.setBounds (plot);
    refView.setBounds (plot);
    targetView.setBounds (plot);
}

void EqMatchView::getPlotCurve (SpectView& view, const SpectFile& file)
{
    const bool onEqAxis = setup.editor->getPlotEqMatchOnEqAxis();
    const auto& range = view.getFreqRange();
    const int n = view.getWidth();
    if (n < 1)
        return;
    float* db = file.toLogFreqDb (range.lower(), range.upper(), n, view.getSmoothing(), ! onEqAxis);
    if (db == nullptr)
        return;
    if (onEqAxis)
    {
        const float mean = file.meanLevel();
        if (mean > 0.0f)
        {
            // Moves the mean level to 0 dB, the middle of the gain axis: a mean of 0.01 gives a
            // shift of +20 dB.
            const float shift = 10.0f * std::log10 (1.0f / mean);
            for (int i = 0; i < n; ++i)
                db[i] += shift;
        }
    }
    view.setSpectrumDb (db);
    // The buffer from toLogFreqDb() belongs to the caller, so each path that gets one must free
    // it.
    kvFree (db);
}

void EqMatchView::updateRange (SpectView& view)
{
    const bool onEqAxis = setup.editor->getPlotEqMatchOnEqAxis();
    // The running average is plotted without the mean shift, so a source being learned keeps the
    // level range even when the EQ axis is chosen.
    if ((&view == &srcView && learnEnabled) || ! onEqAxis)
    {
        const float r = (float) setup.editor->getSpectRange();
        view.setLevelRange (-r, 0.0f);
    }
    else
    {
        const float g = (float) setup.editor->getEqGainRange();
        view.setLevelRange (-g, g);
    }
}

void EqMatchView::updateRanges()
{
    updateRange (srcView);
    srcView.updatePlot();
    updateRange (refView);
    refView.updatePlot();
}

void EqMatchView::showMatchViews (bool show)
{
    srcView.setVisible (show);
    refView.setVisible (show);
    targetView.setVisible (show);
}

void EqMatchView::updateEqMatchMode()
{
    const bool active = setup.editor->getEqMatchMode();
    if (! active)
    {
        accum.clear();
        srcView.clear();
        refView.clear();
        targetView.clear();
        learnedAny = learnDone = learnEnabled = false;
    }
    showMatchViews (active);
}

void EqMatchView::editorSettingChanged (juce::String key)
{
    if (key == "FFTLen")
    {
        SpectParams p;
        setup.editor->getSpectParams (p);
        for (auto* v : { &srcView, &refView, &targetView })
            v->setKey (SpectKey (p.fftLen, 1));
        accum.init (p.fftLen);
    }
    else if (key == "SpectRange" || key == "PlotEqMatchOnEqAxis")
        updateRanges();
    else if (key == "EqGainRange")
    {
        // The target stays on the gain axis whatever PlotEqMatchOnEqAxis says, and updateRanges()
        // leaves it out.
        const float g = (float) setup.editor->getEqGainRange();
        targetView.setLevelRange (-g, g);
        targetView.updatePlot();
        updateRanges();
    }
    else if (key == "EqMatchMode")
        updateEqMatchMode();
    EqView::editorSettingChanged (key);
}

void EqMatchView::setLearnEnabled (bool on)
{
    // Switching off only stops the run; the average and learnedAny survive until the next start or
    // until match mode ends.
    learnEnabled = on;
    if (! on)
        return;
    accum.setThreshDb ((float) setup.editor->getLearnThreshDb());
    const float rate = editor->getProcessor()->getContextSampleRate();
    // Seconds become samples: 10 at 48000 Hz gives 480000.
    learnLength = (int) ((float) setup.editor->getLearnTime() * rate);
    learnedAny = learnDone = false;
    accum.clear();
    logTable.init (rate, 20.0f, 20000.0f, juce::jmax (1, plot.getWidth()), accum.fftLen, 1.0f / (float) juce::jmax (1, accum.fftLen));
    plotBuffer.assign ((size_t) juce::jmax (1, plot.getWidth()), 0.0f);
}

float EqMatchView::getLearnProgress() const
{
    return learnLength > 0 ? (float) accum.count * (float) accum.fftLen / (float) learnLength : 0.0f;
}

bool EqMatchView::fetchAndLearn (SpectKey key, float* const* dst)
{
    if (preSource == nullptr)
        return false;
    const bool got = preSource->fetch (key, dst);
    if (! got || ! learnEnabled)
        return got;
    // Only the first channel is learned, and quiet frames add nothing, so silence holds the
    // progress still.
    if (accum.numBins > 0 && key.fftLen == accum.fftLen && accum.isAboveThreshold (dst[0]))
    {
        accum.add (dst[0]);
        srcView.addSpectrum (accum.getAverage(), 0);
        learnedAny = true;
    }
    // With 480000 samples and frames of 8192, 58 frames make 475136 and the 59th, at 483328, ends
    // the run.
    if (learnLength < accum.count * accum.fftLen)
    {
        learnEnabled = false;
        learnDone = true;
    }
    return got;
}
