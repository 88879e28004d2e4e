#pragma once
// The band display: two axis grids (gain over frequency above, input level over frequency in
// the threshold lane), the live spectrum of the chosen tap with its level axis, the band view
// on top, and the side-chain EQ's band over the same axes for the side-chain EQ panel. It
// follows the editor's display settings.

#include "BandView.h"
#include "EqBandView.h"
#include "KvPlotScale.h"
#include "Spect.h"
#include "SpectView.h"

#include <memory>

class QxEditor;
class QxProcessor;

/** The spectrum view's source: the engine's analyser, read under the container lock. */
class QxSpectFetcher : public SpectFetcher
{
public:
    explicit QxSpectFetcher (QxProcessor* p) : processor (p) {}
    bool fetch (SpectKey key, float* const* dst) override;

private:
    QxProcessor* processor;
};

class BandViewComp : public juce::Component, public EqAxisHost, public KvEditor::Listener
{
public:
    explicit BandViewComp (QxEditor& editor);
    ~BandViewComp() override;

    void resized() override;
    void paint (juce::Graphics& g) override;
    KvPlotScale& getGainScale() override { return bandView.getGainScale(); }
    KvPlotScale& getFreqScale() override { return bandView.getFreqScale(); }
    void editorSettingChanged (juce::String key) override;

    void setShowDynamics (bool show);
    void setSpectCaption (const juce::String& text);
    juce::String getSpectCaption() const { return caption; }
    void refreshScEqView();
    void refreshSpectParams();
    /** After the host prepared the processor for another rate, the spectrum maps its bins
        again (the editor's timer asks). */
    void followSampleRate();

    /** The bands changed (parameters): only the band layer repaints. */
    void repaintBands() { bandView.repaint(); }
    /** Live band levels moved: the level bars that moved by a pixel. */
    void repaintLevels() { bandView.refreshLevels(); }
    /** Live band gains moved: the strips where the gain curve moved. */
    void repaintGains() { bandView.refreshGainCurve(); }

    BandView& getBandView() { return bandView; }
    SpectView& getSpectView() { return spectView; }
    AxisView& getSpectAxis() { return spectAxis; }
    AxisGridView& getGainGrid() { return gainGrid; }
    AxisGridView& getInputGrid() { return inputGrid; }
    EqBandView& getScEqView() { return *scEqView; }
    QxSpectFetcher& getFetcher() { return spectFetcher; }

    /** The grids and the well behind them, drawn once into an image (made again after a change). */
    void invalidateGridLayer()
    {
        gridLayerDirty = true;
        repaint();
    }
    const juce::Image& getGridLayer() const { return gridLayer; }

private:
    void applyInputRangeTicks();

    QxEditor& editor;
    AxisGridView gainGrid;
    AxisGridView inputGrid;
    BandView bandView;
    SpectView spectView;
    AxisView spectAxis;
    QxSpectFetcher spectFetcher;
    std::unique_ptr<EqBandView> scEqView;
    juce::String caption;
    juce::Image gridLayer;
    float spectRate = 0.0f;
    bool gridLayerDirty = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandViewComp)
};
