// EQ matching on the main panel: the correction curve between the stored source and reference
// spectra goes to the fit worker, whose band sets come back on the panel timer and are written
// into the main EQ's bands, scaled by the amount; the amount shown beside its knob, the stored
// spectra in the main view, and the end of live learning. The fit's diagnostic files go to the
// process's working directory.

#include "EqMatchView.h"
#include "KvAlloc.h"
#include "KvPlatform.h"
#include "Ov7EditComp.h"
#include "Ov7Editor.h"
#include "Ov7ParamTable.h"
#include "Ov7Processor.h"
#include "SpectFile.h"

#include <cstdio>

namespace
{
SpectFile toSpectFile (const KvSpectrumRecord& record)
{
    SpectFile file;
    file.format = record.format;
    file.sampRate = record.sampRate;
    file.data = record.values;
    file.fftLen = record.fftLen;
    file.info = record.info;
    return file;
}

constexpr float sixthOctave = 1.0f / 6.0f;
constexpr int bandOff = 0;
constexpr int bandBypassed = 1;
constexpr int bandOn = 2;

/** The settings of a correction curve at the processor's rate: fit requests sample it six
    points per octave, the target view once per plot point. */
EqMatchSettings matchSettings (Ov7Processor& strip, int plotPoints)
{
    EqMatchSettings s (strip.getContextSampleRate());
    s.taperEdges = strip.getTaperEdges();
    s.numPoints = plotPoints > 0 ? plotPoints : s.pointsForSpacing (sixthOctave);
    return s;
}

/** The fitted bands of the chosen count; the bands after them are switched off. */
EqFitBandList bandsToWrite (Ov7Processor& strip, const EqFitSet& fit)
{
    const int n = juce::jlimit (1, Ov7Params::numEqBands, strip.getEqFitNumBands());
    EqFitBandList bands = fit.getList (n - 1);
    if (bands.size() > (size_t) n)
        bands.resize ((size_t) n);
    return bands;
}
} // namespace

void Ov7EditComp::showEqMatchAmount()
{
    valueBoxes[9]->setText (juce::String::formatted ("%.0f%%", (double) (strip.getEqMatchAmount() * 200.0f)), false);
}

void Ov7EditComp::showStoredSpectrum (bool source, bool clearWhenMissing)
{
    auto& view = source ? eqView->getSourceView() : eqView->getReferenceView();
    const bool stored = source ? strip.isSrcSpectStored() : strip.isRefSpectStored();
    if (! stored)
    {
        if (clearWhenMissing)
            view.clear();
        return;
    }
    eqView->updateRange (view);
    eqView->getPlotCurve (view, toSpectFile (source ? strip.getSrcSpect() : strip.getRefSpect()));
}

void Ov7EditComp::startEqMatch()
{
    // Outside the mode the bands are the user's: nothing to fit, nothing to switch off.
    if (! strip.getEqMatchFlag())
        return;
    // A fit still on its way, or one taken, belongs to the spectra before this call: it is
    // dropped, and until the new one comes OK has nothing to keep.
    fitWorker.cancelRequests();
    fitSpectraGeneration = strip.getSpectraGeneration();
    fitResultReady = false;
    updateMatchButtons();
    const bool source = strip.isSrcSpectStored();
    const bool reference = strip.isRefSpectStored();
    if (! source || ! reference)
    {
        if (! source)
            eqView->getSourceView().clear();
        if (! reference)
            eqView->getReferenceView().clear();
        eqView->getTargetView().clear();
        for (int b = 0; b < Ov7Params::numEqBands; ++b)
            strip.setParamValueNotifyingHost (Ov7Params::eqBandParam (b, 0), (float) bandOff);
        return;
    }

    const auto settings = matchSettings (strip, 0);
    float* curve =
        computeEqMatchCurve (toSpectFile (strip.getSrcSpect()), toSpectFile (strip.getRefSpect()), settings, true);
    float* omega = settings.makeOmegaGrid();
    if (curve == nullptr || omega == nullptr)
    {
        kvFree (curve);
        kvFree (omega);
        return;
    }
    dumpDebugValues ("targetDb.txt", curve, settings.numPoints);
    dumpDebugValues ("w.txt", omega, settings.numPoints);
    // The worker owns both arrays from here on.
    fitWorker.postRequest (curve, omega, settings.numPoints, settings.sampleRate);
    updateEqMatchTarget();
}

void Ov7EditComp::updateEqMatchTarget()
{
    if (! strip.isSrcSpectStored() || ! strip.isRefSpectStored())
        return;
    auto& target = eqView->getTargetView();
    const auto settings = matchSettings (strip, juce::jmax (1, target.getWidth()));
    float* curve =
        computeEqMatchCurve (toSpectFile (strip.getSrcSpect()), toSpectFile (strip.getRefSpect()), settings, false);
    if (curve == nullptr)
        return;
    if (target.isInitialized())
        target.setSpectrumDb (curve);
    kvFree (curve);
}

void Ov7EditComp::takeEqFitResult()
{
    EqFitSet result;
    if (! fitWorker.takeResult (result))
        return;
    // A fit that finishes after the mode was left would overwrite the EQ that OK kept or
    // Cancel restored; one asked for before a spectrum was replaced, cleared or refused (a
    // damaged file) was asked for spectra no longer there.
    if (! strip.getEqMatchFlag() || strip.getSpectraGeneration() != fitSpectraGeneration)
        return;
    fitResult = std::move (result);
    if (FILE* report = kv::openRegularFileForWriting ("eqSet.txt"))
        fitResult.print (report);
    fitResultReady = true;
    updateMatchButtons();
    applyEqMatch();
}

void Ov7EditComp::beginEqMatchGesture()
{
    const size_t fitted = bandsToWrite (strip, fitResult).size();
    for (int b = 0; b < Ov7Params::numEqBands; ++b)
        for (int k = 0; k < ((size_t) b < fitted ? Ov7Params::paramsPerBand : 1); ++k)
            strip.addGestureParam (Ov7Params::eqBandParam (b, k));
    strip.beginGestures();
}

void Ov7EditComp::applyEqMatch()
{
    if (! fitResultReady)
        return;
    // An amount drag that began before the first fit keeps the gesture opened here until it
    // ends, so the drag stays one gesture.
    const bool ownGesture = ! strip.isGestureOpen();
    if (ownGesture)
        beginEqMatchGesture();
    const float factor = strip.getEqMatchAmount() * 2.0f;
    const EqFitBandList bands = bandsToWrite (strip, fitResult);
    const float enable = (float) (buttons[25]->getToggleState() ? bandBypassed : bandOn);
    for (int b = 0; b < Ov7Params::numEqBands; ++b)
    {
        if ((size_t) b >= bands.size())
        {
            strip.setParamValueNotifyingHost (Ov7Params::eqBandParam (b, 0), (float) bandOff);
            continue;
        }
        const auto& band = bands[(size_t) b];
        strip.setParamValueNotifyingHost (Ov7Params::eqBandParam (b, 0), enable);
        strip.setParamValueNotifyingHost (Ov7Params::eqBandParam (b, 1), 0.0f);
        strip.setParamValueNotifyingHost (Ov7Params::eqBandParam (b, 2), 0.0f);
        strip.setParamValueNotifyingHost (Ov7Params::eqBandParam (b, 3), band.freq);
        strip.setParamValueNotifyingHost (Ov7Params::eqBandParam (b, 4), band.width);
        strip.setParamValueNotifyingHost (Ov7Params::eqBandParam (b, 5), factor * band.gainDb);
    }
    if (ownGesture && ! amountDragging)
        strip.endGestures();
}

void Ov7EditComp::finishLearn()
{
    if (eqView->hasLearned())
    {
        auto& record = strip.getSrcSpect();
        record.format = SpectFile::formatRawMagSquared;
        record.sampRate = strip.getContextSampleRate();
        record.fftLen = eqView->getLearnFftLen();
        record.count = 1;
        const float* average = eqView->getLearnedSpectrum();
        record.values.assign (average, average + (average != nullptr ? record.fftLen / 2 + 1 : 0));
        record.info.clear();
        strip.setSrcSpectStored (true);
        showStoredSpectrum (true);
    }
    startEqMatch();
    endLearn();
}

void Ov7EditComp::endLearn()
{
    learnProgress.setVisible (false);
    strip.setSpectEnable (strip.getEqMatchSnapshot().spectEnableBefore);
    owner.sendSettingChanged ("SpectEnable");
    buttons[12]->setEnabled (true);
}

void Ov7EditComp::abandonLearn()
{
    if (! buttons[22]->getToggleState())
        return;
    eqView->setLearnEnabled (false);
    buttons[22]->setToggleState (false, juce::dontSendNotification);
    endLearn();
}
