#pragma once
// An EQ view for an equaliser matched to a reference: besides the live spectra it shows the
// source spectrum (learned from the live input or loaded from a file), the reference spectrum
// and the target curve, and it can learn the source by averaging the live input for a set
// time. Fitting bands to the target is the product's (EQ-match fitting on its worker).

#include "EqView.h"
#include "SpectAccum.h"

struct SpectFile;

class EqMatchView : public EqView
{
public:
    EqMatchView (KvEditor* editor, const EqViewSetup& setup);
    ~EqMatchView() override;

    void resized() override;
    void editorSettingChanged (juce::String key) override;

    SpectView& getSourceView() { return srcView; }
    SpectView& getReferenceView() { return refView; }
    SpectView& getTargetView() { return targetView; }

    void getPlotCurve (SpectView& view, const SpectFile& file);
    void plotSourceSpectrum (const SpectFile& file) { getPlotCurve (srcView, file); }
    void plotReferenceSpectrum (const SpectFile& file) { getPlotCurve (refView, file); }
    void updateRange (SpectView& view);
    void updateRanges();
    void updateEqMatchMode();
    void showMatchViews (bool show);

    void setLearnEnabled (bool on);
    bool isLearning() const { return learnEnabled; }
    bool hasLearned() const { return learnedAny; }
    bool isLearnDone() const { return learnDone; }
    float getLearnProgress() const;
    float* getLearnedSpectrum() { return accum.getAverage(); }
    int getLearnFftLen() const { return accum.fftLen; }
    int getLearnFrames() const { return accum.count; }

    /** The pre spectrum's source: every fetch passes through the learner. */
    class EqMatchFetcher : public SpectFetcher
    {
    public:
        explicit EqMatchFetcher (EqMatchView& v) : view (v) {}
        bool fetch (SpectKey key, float* const* dst) override { return view.fetchAndLearn (key, dst); }

    private:
        EqMatchView& view;
    };

    bool fetchAndLearn (SpectKey key, float* const* dst);

private:
    SpectView srcView { "spectViewSrc" };
    SpectView refView { "spectViewRef" };
    SpectView targetView { "spectViewTarget" };
    SpectAccum accum { 1.0f };
    FreqSegments logTable;
    bool learnEnabled = false, learnedAny = false, learnDone = false;
    SpectFetcher* preSource;
    int learnLength = 0;
    EqMatchFetcher matchFetcher { *this };
    std::vector<float> plotBuffer;
};
