// EQ matching on the main panel: the amount shown beside its knob, the stored source and
// reference spectra in the main view, and the end of live learning. The correction curve, the
// fit requests to the worker and writing the fitted bands are built in their own step: until
// then startEqMatch, updateEqMatchTarget, takeEqFitResult and applyEqMatch do nothing, so EQ-match
// mode keeps its snapshot, OK and Cancel but designs no EQ.

#include "EqMatchView.h"
#include "Ov7EditComp.h"
#include "Ov7Editor.h"
#include "Ov7Processor.h"
#include "SpectFile.h"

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

void Ov7EditComp::startEqMatch() {}

void Ov7EditComp::updateEqMatchTarget() {}

void Ov7EditComp::takeEqFitResult() {}

void Ov7EditComp::applyEqMatch() {}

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
    learnProgress.setVisible (false);
    strip.setSpectEnable (strip.getEqMatchSnapshot().spectEnableBefore);
    owner.sendSettingChanged ("SpectEnable");
    buttons[12]->setEnabled (true);
}
