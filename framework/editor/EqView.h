#pragma once
// The shared display of one equaliser: a frequency/gain plot with grid and axes, the live
// spectra before and after processing behind it, and the band layer on top. It reaches the
// product only through EqEditor, EqBandIFace and the spectrum fetchers of its setup, and
// follows the editor's named settings.

#include "EqBandView.h"
#include "SpectView.h"

class EqView : public juce::Component, public EqAxisHost, public KvEditor::Listener
{
public:
    EqView (KvEditor* editor, const EqViewSetup& setup);
    ~EqView() override;

    void resized() override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override {}
    void editorSettingChanged (juce::String key) override;

    KvPlotScale& getGainScale() override { return grid.getSecondAxis().getScale(); }
    KvPlotScale& getFreqScale() override { return grid.getFirstAxis().getScale(); }

    EqBandView& getBandView() { return bandView; }
    juce::Rectangle<int> getPlotRect() const { return plot; }
    SpectView& getPreView() { return preView; }
    SpectView& getPostView() { return postView; }
    AxisView& getSpectAxis() { return spectAxis; }
    AxisGridView& getGrid() { return grid; }

    /** The product calls this when one of its parameters changed (editor poll). */
    void parameterChanged (int paramIndex);

protected:
    EqViewSetup setup;
    KvEditor* editor;
    juce::Rectangle<int> plot;
    AxisGridView grid;
    AxisView spectAxis;
    SpectView preView { "spectViewPre" };
    SpectView postView { "spectViewPost" };
    EqBandView bandView;
};
